"""Writes the Windows-side JNIEnv function table of the jvm.dll bridge.

Usage: gen_env_table.py [--i386] <jni.h> <output.c>

Every slot of the JDK's struct JNINativeInterface_ gets a function with the
Windows calling convention (x64, or with --i386 __stdcall) that calls the
same slot of the real (Linux) environment:
  - plain functions pass their arguments through unchanged;
  - on x86_64, variadic functions (Call...Method, NewObject) and their
    va_list forms read the Windows argument list by the method's signature
    into a jvalue array and call the ...A form, since a Windows argument
    list cannot be handed to a System V function;
  - on i386 both conventions pass a variadic call's arguments on the stack
    alike and a va_list is a pointer to them, so a variadic function (cdecl
    on Windows too) hands its list to the ...V form, and a va_list form
    passes its list through;
  - a few functions that need more than a call (see HAND_WRITTEN) are written
    by hand in bridge.c under the name bridge_<slot>.
"""

import re
import sys

# Slots bridge.c implements itself: they record method signatures, hand out
# the wrapped JavaVM, or refuse what cannot cross the conventions.
HAND_WRITTEN = {"GetMethodID", "GetStaticMethodID", "GetJavaVM", "RegisterNatives"}


def slots(header):
    """Yields None for a reserved slot, else (return type, name, params),
    params being a list of (type, name) with "..." for the variadic tail."""
    match = re.search(r"struct JNINativeInterface_ \{(.*?)\n\};", header, re.S)
    if not match:
        raise SystemExit("no struct JNINativeInterface_ in the header")
    body = re.sub(r"/\*.*?\*/", "", match.group(1), flags=re.S)
    for declaration in body.split(";"):
        declaration = " ".join(declaration.split())
        if not declaration:
            continue
        if re.fullmatch(r"void \*reserved\d+", declaration):
            yield None
            continue
        m = re.fullmatch(r"(.+?) ?\(JNICALL \*(\w+)\) ?\((.*)\)", declaration)
        if not m:
            raise SystemExit("cannot read slot: " + declaration)
        params = []
        for param in m.group(3).split(","):
            param = param.strip()
            if param == "...":
                params.append(("...", "..."))
                continue
            name = re.search(r"(\w+)$", param).group(1)
            params.append((param[:-len(name)].strip(), name))
        yield m.group(1).strip(), m.group(2), params


def call_through(ret, name, args):
    """The statement that calls slot name of the real environment."""
    call = "(*real)->%s(%s);" % (name, ", ".join(["real"] + args))
    return ("    " + call) if ret == "void" else ("    return " + call)


def read_arguments(ret, name, params, source, variadic):
    """Body of a variadic or va_list slot: read the Windows arguments by the
    method's signature, then call the jvalue-array form."""
    names = [n for _, n in params]
    cls = next((n for t, n in params if t == "jclass"), "NULL")
    obj = "obj" if "obj" in names else "NULL"
    static = "1" if name.startswith("CallStatic") else "0"
    lines = ["    jvalue values[BRIDGE_MAX_ARGS];"]
    if variadic:
        # GCC spills the register arguments of a variadic ms_abi function to
        # their home slots, so the list is one run of 8-byte slots, as a
        # Windows va_list is.
        lines += ["    __builtin_ms_va_list list;",
                  "    __builtin_ms_va_start(list, methodID);"]
    lines.append("    int read = bridge_read_arguments(real, methodID, %s, %s, %s, (const char *)%s, values);"
                 % (cls, obj, static, source))
    if variadic:
        lines.append("    __builtin_ms_va_end(list);")
    lines += ["    if (!read)", "        return;" if ret == "void" else "        return 0;",
              call_through(ret, name + "A", names + ["values"])]
    return lines


def list_through(ret, name, params):
    """Body of a variadic slot on i386: its list to the va_list form."""
    names = [n for _, n in params]
    lines = ["    va_list list;", "    va_start(list, %s);" % names[-1]]
    call = "(*real)->%sV(%s);" % (name, ", ".join(["real"] + names + ["list"]))
    if ret == "void":
        return lines + ["    " + call, "    va_end(list);"]
    return lines + ["    %s result = %s" % (ret, call), "    va_end(list);", "    return result;"]


def wrapper(ret, name, params, i386):
    """C source of the Windows-convention function for one slot."""
    named = [(t, n) for t, n in params[1:] if n not in ("...",)]
    variadic = params[-1][0] == "..."
    valist = params[-1][0] == "va_list"
    decl = ["JNIEnv *env"]
    for type_, n in named:
        if type_ == "va_list" and not i386:
            decl.append("__builtin_ms_va_list " + n)
        else:
            decl.append(type_ + (" " if not type_.endswith("*") else "") + n)
    if variadic:
        decl.append("...")
    # A variadic function is cdecl on Windows whatever it is declared.
    convention = "__cdecl" if variadic and i386 else "WINAPI"
    lines = ["static %s %s w_%s(%s)" % (ret, convention, name, ", ".join(decl)), "{",
             "    JNIEnv *real = bridge_real_env(env);"]
    if variadic and i386:
        lines += list_through(ret, name, named)
    elif valist and i386:
        lines.append(call_through(ret, name, [n for _, n in named]))
    elif variadic:
        lines += read_arguments(ret, name, named, "list", True)
    elif valist:
        lines += read_arguments(ret, name[:-1], named[:-1], named[-1][1], False)
    else:
        lines.append(call_through(ret, name, [n for _, n in named]))
    lines.append("}")
    return "\n".join(lines)


def generate(header, i386):
    out = ["/* Generated by gen_env_table.py from the JDK's jni.h; do not edit. */",
           '#include "bridge.h"', ""]
    entries = []
    for slot in slots(header):
        if slot is None:
            entries.append("    NULL,")
            continue
        ret, name, params = slot
        if name in HAND_WRITTEN:
            entries.append("    (void *)bridge_%s," % name)
            continue
        out.append(wrapper(ret, name, params, i386))
        out.append("")
        entries.append("    (void *)w_%s," % name)
    out.append("/* The table a Windows caller's JNIEnv points at. */")
    out.append("const void *const bridge_env_table[] = {")
    out += entries
    out.append("};")
    out.append("_Static_assert(sizeof bridge_env_table == sizeof(struct JNINativeInterface_),")
    out.append('               "one entry for each slot of jni.h");')
    return "\n".join(out) + "\n"


def main():
    arguments = sys.argv[1:]
    i386 = arguments[:1] == ["--i386"]
    if i386:
        arguments = arguments[1:]
    if len(arguments) != 2:
        raise SystemExit("usage: gen_env_table.py [--i386] <jni.h> <output.c>")
    with open(arguments[0], encoding="ascii") as f:
        source = generate(f.read(), i386)
    with open(arguments[1], "w", encoding="ascii") as f:
        f.write(source)


if __name__ == "__main__":
    main()

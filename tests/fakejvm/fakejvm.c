/*
 * A stand-in "jvm.dll" for the launcher's Wine tests; never shipped.
 *
 * It exports the two JNI invocation entry points, implements the JNI
 * functions that the launcher calls, and writes what it was handed to a
 * log file that the tests read. Environment variables steer it:
 *   FAKEJVM_LOG              Windows path of the log file (no log if unset)
 *   FAKEJVM_FAIL             comma-separated steps to fail (see failing())
 *   FAKEJVM_CREATE_DELAY_MS  milliseconds to wait before creating the VM
 *   FAKEJVM_MAIN_WAIT_FILE   Windows path: main, called on the thread that
 *                            created the VM, returns only once this file
 *                            exists (so a test decides how long it runs)
 *   FAKEJVM_MAIN_THROW_ARG   a call of main whose first argument is this
 *                            text throws
 *   FAKEJVM_MAIN_SLOW_ARG    a call of main whose first argument is this
 *                            text takes FAKEJVM_MAIN_SLOW_MS (default 1000)
 *                            milliseconds before it returns
 *
 *   FAKEJVM_MAIN_KIND        how the launcher protocol of Java 25 and later
 *                            says main is called: static (the default),
 *                            static-noargs, instance or instance-noargs
 *   FAKEJVM_DEFAULT_STACK_KB the default thread stack size the VM reports
 *                            when asked as java asks (JNI 1.1 arguments);
 *                            0 (Windows' "system default") when unset
 *   FAKEJVM_MAIN_PRINT       main writes "<text> on System.out" and "<text> on
 *                            System.err" (each ending in CR LF) as Java's
 *                            System.out and System.err do: with WriteFile
 *                            on the standard output and error handles that
 *                            the process had when the VM was created; it
 *                            logs "print-out ok" or "print-out failed
 *                            <Windows error>", and the same for print-err
 *   FAKEJVM_MAIN_PRINT_LINES main then writes this many numbered lines on
 *                            System.out (see printLines)
 *
 *   FAKEJVM_MAIN_EXIT        main ends as System.exit(<this number>) ends:
 *                            through the "exit" hook the launcher passed,
 *                            if any (logged "exit-hook <n>"), then the
 *                            process ends with that status
 *   FAKEJVM_STOP_CLASS       the class (with '/') of a service's stop
 *                            method: FindClass finds it, GetStaticMethodID
 *                            finds its stop() and stop(String[]); calling
 *                            either logs "stop" and creates the
 *                            FAKEJVM_MAIN_WAIT_FILE, so that main returns
 *                            (unless FAKEJVM_STOP_IGNORED is set).
 *                            System.exit(int) is there too, and ends as
 *                            FAKEJVM_MAIN_EXIT does
 *
 *   FAKEJVM_LOG_CWD          when set, JNI_CreateJavaVM also logs "cwd", the
 *                            process's working folder
 *
 *   A file fakejvm.env beside the DLL sets further variables, one
 *   NAME=VALUE a line, when the VM is created: a service started by the
 *   service manager inherits no test's environment.
 *
 *   FAKEJVM_LOG_EXACT        when set, JNI_CreateJavaVM also logs
 *                            "PATH-exact" and "JAVA_HOME-exact": the
 *                            variables as the wide functions read them, in
 *                            UTF-8 (the narrow ones give "?" for what the
 *                            code page lacks)
 *   FAKEJVM_LOG_CALLERS      when set, each call of main also logs
 *                            "main-thread <role> <process id> <thread id>"
 *                            before its "main" line and "main-return
 *                            <thread id>" when it returns; role is
 *                            "creator" (the thread that created the VM),
 *                            "attached" (a thread that attached itself and
 *                            passes its own environment) or "foreign"
 *
 * The "main" and "arg" lines of one call are logged as one block that
 * other threads' lines do not interleave.
 *
 * Like a VM run with -Xcheck:jni it watches how it is called: a JNI call
 * other than the exception-safe ones made while an exception is pending
 * ends the process (status 98, "jni-call-with-exception-pending <function>"
 * in the log, a line on stderr); local references beyond a thread's
 * capacity (32, or what EnsureLocalCapacity asked for) are reported once
 * per thread ("local-refs-beyond-capacity <count> <capacity>" in the log
 * and HotSpot's warning on stderr).
 *
 * Log lines are "<key> <value>"; in values the bytes below 0x20, 0x7f and
 * '%' are written as %XX, so a value never spans lines. Texts that the
 * launcher hands over as ANSI bytes are logged as those bytes; Java
 * strings (the arguments of main) are logged as UTF-8.
 *
 * Class-path products: the stand-in answers System.getProperty for
 * java.class.path (the -Djava.class.path option it was given) and
 * path.separator, and plays the runtime's launcher helper
 * (sun.launcher.LauncherHelper, from Java 7 on): checkAndLoadMain logs
 * "checkAndLoadMain <printToStderr> <mode> <JAR name>" and returns the main class, or,
 * when FAKEJVM_FAIL names checkAndLoadMain, prints java's words for a
 * missing main class and ends the process with 1, as the helper does; from
 * Java 25 on it has the fields isStaticMain and noArgMain
 * (FAKEJVM_MAIN_KIND). With FAKEJVM_LOG_STACK set, the thread that
 * creates the VM logs "creator-stack <bytes>", the size reserved for its
 * stack. Without a launcher helper (Java 6 and older), FindClass finds the
 * class that FAKEJVM_MAIN_CLASS names as the main class. A thread
 * detached with an exception pending prints it, as a VM's
 * uncaught-exception handler does.
 *
 * Built with FAKEJVM_WITHOUT_CREATE it stands for a runtime library that
 * lacks an entry point: JNI_CreateJavaVM is exported under another name.
 * A module called jvm.dll other than this one, still loaded when the VM is
 * created, is logged as "other-jvm <path>".
 *
 * Built with FAKEJVM_NEEDS_DEP it imports a function from fakedep.dll, as
 * a real jvm.dll needs the DLLs of its runtime's bin folder, and logs
 * "dependency <path>" with the copy that was loaded.
 *
 * Generations: like a real runtime, the stand-in is the version its home
 * says. Its home is the folder above bin in <home>\bin\<vm>\jvm.dll; the
 * JAVA_VERSION line of <home>\release (or, for a JDK's own runtime in a
 * folder jre, of the JDK's release) gives the feature version. Without
 * one it plays Java 6 or older and refuses nothing of what follows:
 *   7 and later  DefineClass of a class that extends the final
 *                sun.awt.windows.WToolkit fails (java.lang.VerifyError)
 *   9 and later  JNI_CreateJavaVM refuses -Djava.ext.dirs=<non-empty>: the
 *                VM's line on standard output, JNI_EINVAL
 *   24 and later a -Djava.security.manager option (other than =disallow)
 *                ends the process at start with status 1, after the VM's
 *                error and its stack on standard output
 */
#define _JNI_IMPLEMENTATION_
#include <windows.h>
#include <tlhelp32.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jni.h>

/* ---- Objects ------------------------------------------------------------ */

enum Kind { KIND_CLASS, KIND_OBJECT, KIND_BYTE_ARRAY, KIND_STRING, KIND_OBJECT_ARRAY };

/* Every reference the stand-in hands out points at one of these; nothing
   is ever freed, the process is short. */
struct _jobject {
    enum Kind kind;
    char name[128];  /* class name in internal form, or a label */
    jsize length;    /* element count of an array or string */
    void *data;      /* jbyte[], jchar[] or jobject[] */
};

/* A method the stand-in knows: its class, name and descriptor. */
struct _jmethodID {
    const char *className;
    const char *name;
    const char *signature;
};

static struct _jmethodID getSystemClassLoaderMethod = {
    "java/lang/ClassLoader", "getSystemClassLoader", "()Ljava/lang/ClassLoader;"};
static struct _jmethodID loadMethod = {"Loader", "load", "([B)Ljava/lang/Class;"};
static struct _jmethodID mainMethod = {"MainClass", "main", "([Ljava/lang/String;)V"};
static struct _jmethodID mainNoArgsMethod = {"MainClass", "main", "()V"};
static struct _jmethodID instanceMainMethod = {"MainClass", "main", "([Ljava/lang/String;)V"};
static struct _jmethodID instanceMainNoArgsMethod = {"MainClass", "main", "()V"};
static struct _jmethodID constructorMethod = {"MainClass", "<init>", "()V"};
static struct _jmethodID getPropertyMethod = {
    "java/lang/System", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;"};
static struct _jmethodID checkAndLoadMainMethod = {
    "sun/launcher/LauncherHelper", "checkAndLoadMain", "(ZILjava/lang/String;)Ljava/lang/Class;"};

/* The launcher helper's fields that say how main is called (Java 25+). */
struct _jfieldID {
    const char *name;
};
/* A service's stop, in the class FAKEJVM_STOP_CLASS names (the class
   name is compared by serviceStopClass), and System.exit. */
static struct _jmethodID stopMethod = {"(stop class)", "", "()V"};
static struct _jmethodID stopArgsMethod = {"(stop class)", "", "([Ljava/lang/String;)V"};
static struct _jmethodID systemExitMethod = {"java/lang/System", "exit", "(I)V"};
static struct _jobject stopClass = {KIND_CLASS, "(stop class)", 0, NULL};
/* The "exit" hook the launcher passed, NULL when none. */
static void(JNICALL *exitHook)(jint) = NULL;
static struct _jfieldID isStaticMainField = {"isStaticMain"};
static struct _jfieldID noArgMainField = {"noArgMain"};

static struct _jobject classLoaderClass = {KIND_CLASS, "java/lang/ClassLoader", 0, NULL};
static struct _jobject stringClass = {KIND_CLASS, "java/lang/String", 0, NULL};
static struct _jobject systemClass = {KIND_CLASS, "java/lang/System", 0, NULL};
static struct _jobject launcherHelperClass = {KIND_CLASS, "sun/launcher/LauncherHelper", 0, NULL};
static struct _jobject mainInstance = {KIND_OBJECT, "MainClass instance", 0, NULL};
static struct _jobject systemLoader = {KIND_OBJECT, "system class loader", 0, NULL};
static struct _jobject mainClass = {KIND_CLASS, "MainClass", 0, NULL};
static struct _jobject pendingThrowable = {KIND_OBJECT, "java/lang/Throwable", 0, NULL};

/* Classes defined through DefineClass, looked up again by FindClass. */
static jclass definedClasses[16];
static int definedCount = 0;

/* ---- Environments and the VM -------------------------------------------- */

/* A JNIEnv of one thread: the function table first, as JNI requires, then
   that thread's pending exception ("" when none). */
typedef struct FakeEnv {
    const struct JNINativeInterface_ *functions;
    char pending[256];
    int localRefs;     /* live local references of this thread */
    int capacity;      /* local references allowed without a warning */
    int overCapacity;  /* already reported */
} FakeEnv;

/* Local references a thread may hold without EnsureLocalCapacity. */
enum { LOCAL_CAPACITY = 32 };

static struct JNINativeInterface_ envFunctions;
static struct JNIInvokeInterface_ vmFunctions;
static JavaVM theVm = {&vmFunctions};
static int vmCreated = 0;
static DWORD envSlot = TLS_OUT_OF_INDEXES;  /* this thread's FakeEnv */
static volatile LONG attachedThreads = 0;   /* besides the creating thread */
static DWORD creatorThread = 0;             /* the thread that created the VM */
/* The standard handles when the VM was created: a Java VM takes those of
   System.out and System.err then. */
static HANDLE vmStandardOutput = NULL;
static HANDLE vmStandardError = NULL;

static HMODULE thisModule = NULL;
static CRITICAL_SECTION logLock;
static int generation = 0;  /* feature version played; 0: 6 or older */
/* The value of the -Djava.class.path option the VM was created with. */
static char classPathProperty[4096];

#ifdef FAKEJVM_NEEDS_DEP
__declspec(dllimport) int fakeDepMark(void);
#endif

/* ---- Log ------------------------------------------------------------------ */

/* Writes bytes to f with control bytes, DEL and '%' as %XX. */
static void writeEscaped(FILE *f, const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x20 || c == 0x7f || c == '%')
            fprintf(f, "%%%02X", c);
        else
            fputc(c, f);
    }
}

/* Appends one line "<key> <value>" to the log; value may be NULL (key only). */
static void logBytes(const char *key, const char *value, size_t length)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    EnterCriticalSection(&logLock);
    FILE *f = fopen(path, "ab");
    if (f != NULL) {
        fputs(key, f);
        if (value != NULL) {
            fputc(' ', f);
            writeEscaped(f, value, length);
        }
        fputc('\n', f);
        fclose(f);
    }
    LeaveCriticalSection(&logLock);
}

/* Appends "<key> <text>" (text NUL-terminated, may be NULL). */
static void logText(const char *key, const char *text)
{
    logBytes(key, text, text == NULL ? 0 : strlen(text));
}

/* Appends "<key> <formatted value>". */
static void logFormat(const char *key, const char *format, ...)
{
    char value[512];
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof value, format, args);
    va_end(args);
    logText(key, value);
}

/* Logs an environment variable as the process has it now. */
static void logVariable(const char *name)
{
    DWORD needed = GetEnvironmentVariableA(name, NULL, 0);
    if (needed == 0) {
        logFormat(name, "(unset)");
        return;
    }
    char *value = malloc(needed);
    DWORD length = GetEnvironmentVariableA(name, value, needed);
    logBytes(name, value, length);
    free(value);
}

/* Logs an environment variable exactly, in UTF-8, under key. */
static void logVariableExact(const char *key, const wchar_t *name)
{
    DWORD needed = GetEnvironmentVariableW(name, NULL, 0);
    if (needed == 0) {
        logFormat(key, "(unset)");
        return;
    }
    wchar_t *value = malloc(needed * sizeof(wchar_t));
    DWORD length = GetEnvironmentVariableW(name, value, needed);
    int bytes = length == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, value, (int)length, NULL, 0,
                                                      NULL, NULL);
    char *utf8 = malloc((size_t)bytes + 1);
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, value, (int)length, utf8, bytes, NULL, NULL);
    logBytes(key, utf8, (size_t)bytes);
    free(utf8);
    free(value);
}

/* CRC-32 (the ZIP polynomial) of a byte block. */
static unsigned long crc32(const void *data, size_t length)
{
    const unsigned char *p = data;
    unsigned long crc = 0xFFFFFFFFUL;
    for (size_t i = 0; i < length; i++) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFUL;
}

/* ---- Failure control ------------------------------------------------------ */

/* True when FAKEJVM_FAIL names this step. Steps: create,
   FindClass:<name>, GetStaticMethodID:<method>, getSystemClassLoader (the
   call returns null), DefineClass:<name>, load (returns null with an
   exception pending), main (throws), NewByteArray, NewObjectArray,
   NewString, SetObjectArrayElement (throws ArrayStoreException). */
static int failing(const char *step)
{
    /* ",<list>," holds ",<step>," exactly when the list names the step;
       no strtok, since forwarding threads may ask at the same time. */
    char list[1024] = ",";
    char wanted[192];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_FAIL", list + 1, sizeof list - 2);
    if (n == 0 || n >= sizeof list - 2)
        return 0;
    strcat(list, ",");
    snprintf(wanted, sizeof wanted, ",%s,", step);
    return strstr(list, wanted) != NULL;
}

/* True when the environment variable name is set. */
static int variableSet(const char *name)
{
    return GetEnvironmentVariableA(name, NULL, 0) > 0;
}

/* True when the environment variable name holds exactly text. */
static int variableIs(const char *name, const char *text)
{
    char value[256];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value && strcmp(value, text) == 0;
}

/* Makes an exception pending on env: "<class>: <message>". */
static void throwNew(JNIEnv *env, const char *className, const char *message)
{
    FakeEnv *fake = (FakeEnv *)env;
    snprintf(fake->pending, sizeof fake->pending, "%s: %s", className, message);
}

/* Ends the process, as -Xcheck:jni refuses it, when function is called
   while an exception is pending on env; only the exception-safe functions
   (the Exception* ones and deleting references) may be. */
static void refusePending(JNIEnv *env, const char *function)
{
    FakeEnv *fake = (FakeEnv *)env;
    if (fake->pending[0] == '\0')
        return;
    logText("jni-call-with-exception-pending", function);
    fprintf(stderr, "fakejvm: %s called with an exception pending (%s)\n", function,
            fake->pending);
    fflush(stderr);
    ExitProcess(98);
}

/* Counts a local reference handed out through env (none for NULL) and
   reports the first time a thread holds more than its capacity. */
static void *newLocalRef(JNIEnv *env, void *reference)
{
    FakeEnv *fake = (FakeEnv *)env;
    if (reference == NULL)
        return NULL;
    fake->localRefs++;
    if (fake->localRefs > fake->capacity && !fake->overCapacity) {
        fake->overCapacity = 1;
        logFormat("local-refs-beyond-capacity", "%d %d", fake->localRefs, fake->capacity);
        fprintf(stderr, "WARNING: JNI local refs: %d, exceeds capacity: %d\n", fake->localRefs,
                fake->capacity);
        fflush(stderr);
    }
    return reference;
}

/* ---- Class files ---------------------------------------------------------- */

/* Reads a big-endian u2 at offset; 0 (and *ok cleared) beyond the end. */
static unsigned readU2(const unsigned char *b, jsize length, jsize offset, int *ok)
{
    if (offset < 0 || offset + 2 > length) {
        *ok = 0;
        return 0;
    }
    return (unsigned)(b[offset] << 8 | b[offset + 1]);
}

/* Copies the Utf8 text that Class entry index names into name; false
   when it is no such entry or does not fit. */
static int className(const unsigned char *b, jsize length, const jsize *entries,
                     unsigned count, unsigned index, char *name, size_t capacity)
{
    int ok = 1;
    if (index == 0 || index >= count || b[entries[index]] != 7)
        return 0;
    unsigned nameIndex = readU2(b, length, entries[index] + 1, &ok);
    if (!ok || nameIndex == 0 || nameIndex >= count || b[entries[nameIndex]] != 1)
        return 0;
    jsize start = entries[nameIndex] + 3;
    unsigned size = readU2(b, length, entries[nameIndex] + 1, &ok);
    if (!ok || start + (jsize)size > length || size >= capacity)
        return 0;
    memcpy(name, b + start, size);
    name[size] = '\0';
    return 1;
}

/* The internal names that a class file gives its own class (this_class)
   and its superclass (super_class; "" for none), copied into name and
   super. False for anything that is not a well-formed class file up to
   that point. */
static int classFileName(const unsigned char *b, jsize length, char *name, size_t capacity,
                         char *super, size_t superCapacity)
{
    if (b == NULL || length < 10 || b[0] != 0xCA || b[1] != 0xFE || b[2] != 0xBA || b[3] != 0xBE)
        return 0;
    int ok = 1;
    unsigned count = readU2(b, length, 8, &ok);
    if (count == 0)
        return 0;
    /* Offset of each constant-pool entry (index 1 .. count-1). */
    jsize *entries = calloc(count, sizeof *entries);
    jsize at = 10;
    for (unsigned i = 1; ok && i < count; i++) {
        if (at >= length) {
            ok = 0;
            break;
        }
        entries[i] = at;
        switch (b[at]) {
        case 1: at += 3 + (jsize)readU2(b, length, at + 1, &ok); break; /* Utf8 */
        case 3: case 4: at += 5; break;                            /* Integer, Float */
        case 5: case 6: at += 9; i++; break;                       /* Long, Double */
        case 7: case 8: case 16: case 19: case 20: at += 3; break; /* Class, String, ... */
        case 9: case 10: case 11: case 12: case 17: case 18: at += 5; break;
        case 15: at += 4; break;                                   /* MethodHandle */
        default: ok = 0; break;
        }
    }
    unsigned thisClass = readU2(b, length, at + 2, &ok);
    unsigned superClass = readU2(b, length, at + 4, &ok);
    int found = ok && className(b, length, entries, count, thisClass, name, capacity);
    super[0] = '\0';
    if (found && superClass != 0)
        found = className(b, length, entries, count, superClass, super, superCapacity);
    free(entries);
    return found;
}

/* ---- JNI functions -------------------------------------------------------- */

/* Slots of the function tables that the launcher is not expected to use. */
static void unexpectedCall(void)
{
    logText("unexpected-jni-call", NULL);
    fputs("fakejvm: unexpected JNI function called\n", stderr);
    ExitProcess(99);
}

/* A new object of the given kind. */
static jobject newObject(enum Kind kind, const char *name, jsize length, void *data)
{
    jobject object = calloc(1, sizeof *object);
    object->kind = kind;
    snprintf(object->name, sizeof object->name, "%s", name);
    object->length = length;
    object->data = data;
    return object;
}

/* A Java string of an ASCII or UTF-8 text. */
static jstring newString(JNIEnv *env, const char *text)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    jchar *copy = calloc((size_t)units + 1, sizeof *copy);
    MultiByteToWideChar(CP_UTF8, 0, text, -1, (LPWSTR)copy, units);
    return newLocalRef(env, newObject(KIND_STRING, "java/lang/String", units - 1, copy));
}

/* Finds a known class by internal name: the two library classes that the
   launcher uses and the classes defined so far. */
static jclass JNICALL fakeFindClass(JNIEnv *env, const char *name)
{
    refusePending(env, "FindClass");
    logText("FindClass", name);
    char step[160];
    snprintf(step, sizeof step, "FindClass:%s", name);
    if (failing(step)) {
        throwNew(env, "java.lang.NoClassDefFoundError", name);
        return NULL;
    }
    if (strcmp(name, classLoaderClass.name) == 0)
        return newLocalRef(env, &classLoaderClass);
    if (strcmp(name, stringClass.name) == 0)
        return newLocalRef(env, &stringClass);
    if (strcmp(name, systemClass.name) == 0)
        return newLocalRef(env, &systemClass);
    /* The launcher helper came with Java 7. */
    if (strcmp(name, launcherHelperClass.name) == 0 && generation >= 7)
        return newLocalRef(env, &launcherHelperClass);
    for (int i = 0; i < definedCount; i++)
        if (strcmp(name, definedClasses[i]->name) == 0)
            return newLocalRef(env, definedClasses[i]);
    if (generation < 7 && variableIs("FAKEJVM_MAIN_CLASS", name))
        return newLocalRef(env, &mainClass);
    if (variableIs("FAKEJVM_STOP_CLASS", name))
        return newLocalRef(env, &stopClass);
    throwNew(env, "java.lang.NoClassDefFoundError", name);
    return NULL;
}

/* Finds one of the three static methods that the launcher calls. */
static jmethodID JNICALL fakeGetStaticMethodID(JNIEnv *env, jclass clazz, const char *name,
                                           const char *signature)
{
    refusePending(env, "GetStaticMethodID");
    logFormat("GetStaticMethodID", "%s.%s%s", clazz == NULL ? "(null)" : clazz->name,
              name, signature);
    static struct _jmethodID *const known[] = {&getSystemClassLoaderMethod, &loadMethod,
                                               &mainMethod, &mainNoArgsMethod,
                                               &getPropertyMethod, &checkAndLoadMainMethod};
    char step[160];
    snprintf(step, sizeof step, "GetStaticMethodID:%s", name);
    if (clazz != NULL && clazz->kind == KIND_CLASS && !failing(step)) {
        for (size_t i = 0; i < sizeof known / sizeof known[0]; i++)
            if (strcmp(clazz->name, known[i]->className) == 0 &&
                strcmp(name, known[i]->name) == 0 && strcmp(signature, known[i]->signature) == 0)
                return known[i];
        if (clazz == &stopClass && strcmp(signature, stopMethod.signature) == 0)
            return &stopMethod;
        if (clazz == &stopClass && strcmp(signature, stopArgsMethod.signature) == 0)
            return &stopArgsMethod;
        if (clazz == &systemClass && strcmp(name, "exit") == 0 &&
            strcmp(signature, systemExitMethod.signature) == 0)
            return &systemExitMethod;
    }
    throwNew(env, "java.lang.NoSuchMethodError", name);
    return NULL;
}

/* Defines a class from a class file; fails as a VM does for bytes that are
   no class file or name another class. */
static jclass JNICALL fakeDefineClass(JNIEnv *env, const char *name, jobject loader,
                                  const jbyte *bytes, jsize length)
{
    refusePending(env, "DefineClass");
    const void *data = bytes;
    logFormat("DefineClass", "%s %ld %08lx", name == NULL ? "(null)" : name, (long)length,
              bytes == NULL || length <= 0 ? 0UL : crc32(data, (size_t)length));
    char step[160];
    snprintf(step, sizeof step, "DefineClass:%s", name == NULL ? "" : name);
    if (failing(step)) {
        throwNew(env, "java.lang.LinkageError", "refused by FAKEJVM_FAIL");
        return NULL;
    }
    char internal[128];
    char super[128];
    if (length < 0 ||
        !classFileName(data, length, internal, sizeof internal, super, sizeof super)) {
        throwNew(env, "java.lang.ClassFormatError", "not a class file");
        return NULL;
    }
    if (name == NULL || strcmp(internal, name) != 0) {
        throwNew(env, "java.lang.NoClassDefFoundError", internal);
        return NULL;
    }
    /* From Java 7 on the Windows toolkit is final. */
    if (generation >= 7 && strcmp(super, "sun/awt/windows/WToolkit") == 0) {
        throwNew(env, "java.lang.VerifyError", "Cannot inherit from final class");
        return NULL;
    }
    if (loader != &systemLoader || definedCount == 16) {
        throwNew(env, "java.lang.LinkageError", "unexpected loader");
        return NULL;
    }
    jclass defined = newObject(KIND_CLASS, internal, 0, NULL);
    definedClasses[definedCount++] = defined;
    return newLocalRef(env, defined);
}

/* The static object methods: getSystemClassLoader and Loader.load. */
static jobject JNICALL fakeCallStaticObjectMethodV(JNIEnv *env, jclass clazz, jmethodID method,
                                               va_list args)
{
    refusePending(env, "CallStaticObjectMethod");
    if (method == &getSystemClassLoaderMethod) {
        logText("call", "getSystemClassLoader");
        return failing("getSystemClassLoader") ? NULL : newLocalRef(env, &systemLoader);
    }
    if (method == &loadMethod) {
        jobject array = va_arg(args, jobject);
        if (array == NULL || array->kind != KIND_BYTE_ARRAY) {
            throwNew(env, "java.lang.NullPointerException", "load");
            return NULL;
        }
        logFormat("load", "%ld %08lx", (long)array->length,
                  crc32(array->data, (size_t)array->length));
        /* An empty image has no manifest, so no main class: the real
           loader ends with ClassNotFoundException too. */
        if (array->length == 0) {
            throwNew(env, "java.lang.ClassNotFoundException", "fakejvm: empty JAR image");
            return NULL;
        }
        if (failing("load")) {
            throwNew(env, "java.lang.ClassNotFoundException", "fakejvm: load refused");
            return NULL;
        }
        return newLocalRef(env, &mainClass);
    }
    if (method == &getPropertyMethod) {
        jobject key = va_arg(args, jobject);
        char name[64] = "";
        if (key != NULL && key->kind == KIND_STRING)
            WideCharToMultiByte(CP_UTF8, 0, key->data, key->length, name, sizeof name - 1,
                                NULL, NULL);
        logText("getProperty", name);
        const char *value = strcmp(name, "java.class.path") == 0  ? classPathProperty
                            : strcmp(name, "path.separator") == 0 ? ";"
                                                                  : NULL;
        return value == NULL ? NULL : newString(env, value);
    }
    if (method == &checkAndLoadMainMethod) {
        jboolean printToStderr = (jboolean)va_arg(args, int);
        jint mode = va_arg(args, jint);
        jobject what = va_arg(args, jobject);
        char name[1024] = "";
        if (what != NULL && what->kind == KIND_STRING)
            WideCharToMultiByte(CP_UTF8, 0, what->data, what->length, name, sizeof name - 1,
                                NULL, NULL);
        logFormat("checkAndLoadMain", "%d %ld %s", (int)printToStderr, (long)mode, name);
        if (failing("checkAndLoadMain")) {
            /* As the helper reports a main class it cannot load: its
               message, then System.exit(1). */
            fputs("Error: Could not find or load main class app.Main\n"
                  "Caused by: java.lang.ClassNotFoundException: app.Main\n", stderr);
            fflush(stderr);
            logText("exit", "1");
            ExitProcess(1);
        }
        if (failing("checkAndLoadMain-throws")) {
            throwNew(env, "java.lang.ExceptionInInitializerError", "fakejvm: static initialiser");
            return NULL;
        }
        return newLocalRef(env, &mainClass);
    }
    unexpectedCall();
    return NULL;
}

static jobject JNICALL fakeCallStaticObjectMethod(JNIEnv *env, jclass clazz, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    jobject result = fakeCallStaticObjectMethodV(env, clazz, method, args);
    va_end(args);
    return result;
}

/* Which thread calls main: the VM's creator, a thread attached with its
   own environment, or anything else. */
static const char *callerRole(JNIEnv *env)
{
    if (env != TlsGetValue(envSlot))
        return "foreign";
    return GetCurrentThreadId() == creatorThread ? "creator" : "attached";
}

/* Lets the creator's call of main wait for FAKEJVM_MAIN_WAIT_FILE. */
static void waitForReleaseFile(void)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_WAIT_FILE", path, sizeof path);
    if (n == 0 || n >= sizeof path || GetCurrentThreadId() != creatorThread)
        return;
    while (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        Sleep(20);
}

/* Writes text and suffix on handle, as a Java stream on a standard handle
   writes a line, and logs how that went under key. */
static void printLine(HANDLE handle, const char *key, const char *text, const char *suffix)
{
    char line[512];
    DWORD written = 0;
    int length = snprintf(line, sizeof line, "%s%s\r\n", text, suffix);
    if (length < 0 || (size_t)length >= sizeof line)
        length = 0;
    if (WriteFile(handle, line, (DWORD)length, &written, NULL) && written == (DWORD)length)
        logText(key, "ok");
    else
        logFormat(key, "failed %lu", (unsigned long)GetLastError());
}

/* Writes count numbered lines "<text> line <n>" (n from 1, six digits,
   each line ending in CR LF) on the handle, in writes of 4093 bytes that
   cut lines anywhere; logs "print-lines ok <count>" or "print-lines
   failed <Windows error>". */
static void printLines(HANDLE handle, const char *text, unsigned long count)
{
    char block[4093];
    size_t used = 0;
    for (unsigned long n = 1; n <= count; n++) {
        char line[600];
        int length = snprintf(line, sizeof line, "%s line %06lu\r\n", text, n);
        for (int i = 0; i < length; i++) {
            block[used++] = line[i];
            DWORD written = 0;
            if (used == sizeof block || (n == count && i == length - 1)) {
                if (!WriteFile(handle, block, (DWORD)used, &written, NULL) || written != used) {
                    logFormat("print-lines", "failed %lu", (unsigned long)GetLastError());
                    return;
                }
                used = 0;
            }
        }
    }
    logFormat("print-lines", "ok %lu", count);
}

/* Plays main: logs how it was called (kind, for all but a static
   main(String[])) and its arguments (takesArray false for a main without
   parameters), then waits, dawdles or throws as the test asks. */
static void playMain(JNIEnv *env, const char *kind, int takesArray, jobject array)
{
    /* The lock is re-entrant: the lines of one call stay together even
       when several threads call main at once. */
    EnterCriticalSection(&logLock);
    int logCallers = variableSet("FAKEJVM_LOG_CALLERS");
    if (logCallers)
        logFormat("main-thread", "%s %lu %lu", callerRole(env),
                  (unsigned long)GetCurrentProcessId(), (unsigned long)GetCurrentThreadId());
    if (kind != NULL)
        logText("main-kind", kind);
    if (!takesArray) {
        logText("main", "none");
        LeaveCriticalSection(&logLock);
        waitForReleaseFile();
        if (failing("main"))
            throwNew(env, "java.lang.IllegalStateException", "fakejvm: main threw");
        return;
    }
    if (array == NULL || array->kind != KIND_OBJECT_ARRAY) {
        logText("main", "(no array)");
        LeaveCriticalSection(&logLock);
        throwNew(env, "java.lang.NullPointerException", "main");
        return;
    }
    logFormat("main", "%ld", (long)array->length);
    jobject *elements = array->data;
    char first[256] = "";
    for (jsize i = 0; i < array->length; i++) {
        jobject s = elements[i];
        if (s == NULL || s->kind != KIND_STRING) {
            logText("arg", NULL);
            continue;
        }
        int bytes = WideCharToMultiByte(CP_UTF8, 0, s->data, s->length, NULL, 0, NULL, NULL);
        char *utf8 = malloc((size_t)bytes + 1);
        WideCharToMultiByte(CP_UTF8, 0, s->data, s->length, utf8, bytes, NULL, NULL);
        logBytes("arg", utf8, (size_t)bytes);
        if (i == 0 && (size_t)bytes < sizeof first) {
            memcpy(first, utf8, (size_t)bytes);
            first[bytes] = '\0';
        }
        free(utf8);
    }
    LeaveCriticalSection(&logLock);

    char print[256];
    DWORD printLength = GetEnvironmentVariableA("FAKEJVM_MAIN_PRINT", print, sizeof print);
    if (printLength > 0 && printLength < sizeof print) {
        printLine(vmStandardOutput, "print-out", print, " on System.out");
        printLine(vmStandardError, "print-err", print, " on System.err");
        char lines[32];
        DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_PRINT_LINES", lines, sizeof lines);
        if (n > 0 && n < sizeof lines)
            printLines(vmStandardOutput, print, strtoul(lines, NULL, 10));
    }
    waitForReleaseFile();
    if (array->length > 0 && variableIs("FAKEJVM_MAIN_SLOW_ARG", first)) {
        char delay[32];
        DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_SLOW_MS", delay, sizeof delay);
        Sleep(n > 0 && n < sizeof delay ? (DWORD)strtoul(delay, NULL, 10) : 1000);
    }
    if (failing("main") || (array->length > 0 && variableIs("FAKEJVM_MAIN_THROW_ARG", first)))
        throwNew(env, "java.lang.IllegalStateException", "fakejvm: main threw");
    if (logCallers)
        logFormat("main-return", "%lu", (unsigned long)GetCurrentThreadId());
}

/* Ends the process as System.exit(status) does: the exit hook first. */
static void systemExit(jint status)
{
    logFormat("system-exit", "%ld", (long)status);
    if (exitHook != NULL) {
        logFormat("exit-hook", "%ld", (long)status);
        exitHook(status);
    }
    ExitProcess((UINT)status);
}

/* A service's stop: logged, and main let go. */
static void playStop(const char *form)
{
    logText("stop", form);
    if (variableSet("FAKEJVM_STOP_IGNORED"))
        return;
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_WAIT_FILE", path, sizeof path);
    if (n > 0 && n < sizeof path) {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

/* The static void methods main(String[]) and main(), a service's stop and
   System.exit. */
static void JNICALL fakeCallStaticVoidMethodV(JNIEnv *env, jclass clazz, jmethodID method,
                                          va_list args)
{
    refusePending(env, "CallStaticVoidMethod");
    char exitStatus[16];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_EXIT", exitStatus, sizeof exitStatus);
    int exits = n > 0 && n < sizeof exitStatus;
    if (method == &mainMethod || method == &mainNoArgsMethod) {
        if (method == &mainMethod)
            playMain(env, NULL, 1, va_arg(args, jobject));
        else
            playMain(env, "static", 0, NULL);
        if (exits)
            systemExit((jint)strtol(exitStatus, NULL, 10));
    } else if (method == &stopMethod) {
        playStop("()");
    } else if (method == &stopArgsMethod) {
        jobject array = va_arg(args, jobject);
        playStop(array != NULL && array->kind == KIND_OBJECT_ARRAY ? "(String[])" : "(no array)");
    } else if (method == &systemExitMethod) {
        systemExit(va_arg(args, jint));
    } else {
        unexpectedCall();
    }
}

static void JNICALL fakeCallStaticVoidMethod(JNIEnv *env, jclass clazz, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    fakeCallStaticVoidMethodV(env, clazz, method, args);
    va_end(args);
}

/* An instance main, on the object that the main class's constructor made. */
static void JNICALL fakeCallVoidMethodV(JNIEnv *env, jobject object, jmethodID method,
                                        va_list args)
{
    refusePending(env, "CallVoidMethod");
    if (object != &mainInstance)
        unexpectedCall();
    else if (method == &instanceMainMethod)
        playMain(env, "instance", 1, va_arg(args, jobject));
    else if (method == &instanceMainNoArgsMethod)
        playMain(env, "instance", 0, NULL);
    else
        unexpectedCall();
}

static void JNICALL fakeCallVoidMethod(JNIEnv *env, jobject object, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    fakeCallVoidMethodV(env, object, method, args);
    va_end(args);
}

/* The main class's constructor and instance mains (Java 25 and later). */
static jmethodID JNICALL fakeGetMethodID(JNIEnv *env, jclass clazz, const char *name,
                                     const char *signature)
{
    refusePending(env, "GetMethodID");
    logFormat("GetMethodID", "%s.%s%s", clazz == NULL ? "(null)" : clazz->name, name, signature);
    static struct _jmethodID *const known[] = {&constructorMethod, &instanceMainMethod,
                                               &instanceMainNoArgsMethod};
    if (clazz == &mainClass && generation >= 25) {
        for (size_t i = 0; i < sizeof known / sizeof known[0]; i++)
            if (strcmp(name, known[i]->name) == 0 && strcmp(signature, known[i]->signature) == 0)
                return known[i];
    }
    throwNew(env, "java.lang.NoSuchMethodError", name);
    return NULL;
}

static jobject JNICALL fakeNewObjectV(JNIEnv *env, jclass clazz, jmethodID method, va_list args)
{
    refusePending(env, "NewObject");
    if (clazz != &mainClass || method != &constructorMethod) {
        unexpectedCall();
        return NULL;
    }
    logText("NewObject", clazz->name);
    return newLocalRef(env, &mainInstance);
}

static jobject JNICALL fakeNewObject(JNIEnv *env, jclass clazz, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    jobject result = fakeNewObjectV(env, clazz, method, args);
    va_end(args);
    return result;
}

/* The launcher helper's fields, from Java 25 on. */
static jfieldID JNICALL fakeGetStaticFieldID(JNIEnv *env, jclass clazz, const char *name,
                                         const char *signature)
{
    refusePending(env, "GetStaticFieldID");
    logFormat("GetStaticFieldID", "%s.%s %s", clazz == NULL ? "(null)" : clazz->name, name,
              signature);
    if (clazz == &launcherHelperClass && generation >= 25 && strcmp(signature, "Z") == 0) {
        if (strcmp(name, isStaticMainField.name) == 0)
            return &isStaticMainField;
        if (strcmp(name, noArgMainField.name) == 0)
            return &noArgMainField;
    }
    throwNew(env, "java.lang.NoSuchFieldError", name);
    return NULL;
}

/* isStaticMain and noArgMain as FAKEJVM_MAIN_KIND says. */
static jboolean JNICALL fakeGetStaticBooleanField(JNIEnv *env, jclass clazz, jfieldID field)
{
    refusePending(env, "GetStaticBooleanField");
    char kind[64] = "static";
    DWORD n = GetEnvironmentVariableA("FAKEJVM_MAIN_KIND", kind, sizeof kind);
    if (n == 0 || n >= sizeof kind)
        strcpy(kind, "static");
    if (field == &isStaticMainField)
        return strncmp(kind, "static", 6) == 0 ? JNI_TRUE : JNI_FALSE;
    if (field == &noArgMainField)
        return strstr(kind, "-noargs") != NULL ? JNI_TRUE : JNI_FALSE;
    unexpectedCall();
    return JNI_FALSE;
}

static jbyteArray JNICALL fakeNewByteArray(JNIEnv *env, jsize length)
{
    refusePending(env, "NewByteArray");
    if (failing("NewByteArray")) {
        throwNew(env, "java.lang.OutOfMemoryError", "fakejvm: byte array refused");
        return NULL;
    }
    if (length < 0) {
        throwNew(env, "java.lang.NegativeArraySizeException", "byte array");
        return NULL;
    }
    return newLocalRef(env, newObject(KIND_BYTE_ARRAY, "[B", length,
                                      calloc((size_t)length + 1, 1)));
}

static void JNICALL fakeSetByteArrayRegion(JNIEnv *env, jbyteArray array, jsize start, jsize length,
                                       const jbyte *bytes)
{
    refusePending(env, "SetByteArrayRegion");
    if (array == NULL || array->kind != KIND_BYTE_ARRAY || start < 0 || length < 0 ||
        start > array->length - length || (length > 0 && bytes == NULL)) {
        throwNew(env, "java.lang.ArrayIndexOutOfBoundsException", "byte array region");
        return;
    }
    if (length > 0)
        memcpy((jbyte *)array->data + start, bytes, (size_t)length);
}

static jobjectArray JNICALL fakeNewObjectArray(JNIEnv *env, jsize length, jclass elementClass,
                                           jobject initial)
{
    refusePending(env, "NewObjectArray");
    if (failing("NewObjectArray")) {
        throwNew(env, "java.lang.OutOfMemoryError", "fakejvm: object array refused");
        return NULL;
    }
    if (length < 0 || elementClass != &stringClass) {
        throwNew(env, "java.lang.IllegalArgumentException", "object array");
        return NULL;
    }
    jobject *elements = calloc((size_t)length + 1, sizeof *elements);
    for (jsize i = 0; i < length; i++)
        elements[i] = initial;
    return newLocalRef(env, newObject(KIND_OBJECT_ARRAY, "[Ljava/lang/String;", length,
                                      elements));
}

static void JNICALL fakeSetObjectArrayElement(JNIEnv *env, jobjectArray array, jsize index,
                                          jobject value)
{
    refusePending(env, "SetObjectArrayElement");
    if (failing("SetObjectArrayElement")) {
        throwNew(env, "java.lang.ArrayStoreException", "fakejvm: element refused");
        return;
    }
    if (array == NULL || array->kind != KIND_OBJECT_ARRAY || index < 0 || index >= array->length) {
        throwNew(env, "java.lang.ArrayIndexOutOfBoundsException", "object array");
        return;
    }
    ((jobject *)array->data)[index] = value;
}

static jstring JNICALL fakeNewString(JNIEnv *env, const jchar *units, jsize length)
{
    refusePending(env, "NewString");
    if (failing("NewString")) {
        throwNew(env, "java.lang.OutOfMemoryError", "fakejvm: string refused");
        return NULL;
    }
    if (length < 0 || (length > 0 && units == NULL)) {
        throwNew(env, "java.lang.NullPointerException", "string");
        return NULL;
    }
    jchar *copy = calloc((size_t)length + 1, sizeof *copy);
    if (length > 0)
        memcpy(copy, units, (size_t)length * sizeof *copy);
    return newLocalRef(env, newObject(KIND_STRING, "java/lang/String", length, copy));
}

static jstring JNICALL fakeNewStringUTF(JNIEnv *env, const char *text)
{
    refusePending(env, "NewStringUTF");
    if (text == NULL)
        return NULL;
    return newString(env, text);
}

static jsize JNICALL fakeGetStringLength(JNIEnv *env, jstring string)
{
    refusePending(env, "GetStringLength");
    return string != NULL && string->kind == KIND_STRING ? string->length : 0;
}

static const jchar *JNICALL fakeGetStringChars(JNIEnv *env, jstring string, jboolean *isCopy)
{
    refusePending(env, "GetStringChars");
    if (isCopy != NULL)
        *isCopy = JNI_FALSE;
    return string != NULL && string->kind == KIND_STRING ? string->data : NULL;
}

static void JNICALL fakeReleaseStringChars(JNIEnv *env, jstring string, const jchar *chars)
{
}

static jobject JNICALL fakeNewGlobalRef(JNIEnv *env, jobject object)
{
    refusePending(env, "NewGlobalRef");
    logText("NewGlobalRef", object == NULL ? "(null)" : object->name);
    return object;
}

static void JNICALL fakeDeleteGlobalRef(JNIEnv *env, jobject object)
{
}

static void JNICALL fakeDeleteLocalRef(JNIEnv *env, jobject object)
{
    FakeEnv *fake = (FakeEnv *)env;
    if (object != NULL && fake->localRefs > 0)
        fake->localRefs--;
}

/* Makes room for capacity more local references without a warning. */
static jint JNICALL fakeEnsureLocalCapacity(JNIEnv *env, jint capacity)
{
    refusePending(env, "EnsureLocalCapacity");
    FakeEnv *fake = (FakeEnv *)env;
    if (capacity < 0)
        return JNI_ERR;
    if (fake->localRefs + capacity > fake->capacity)
        fake->capacity = fake->localRefs + capacity;
    return JNI_OK;
}

static jboolean JNICALL fakeExceptionCheck(JNIEnv *env)
{
    return ((FakeEnv *)env)->pending[0] != '\0' ? JNI_TRUE : JNI_FALSE;
}

static jthrowable JNICALL fakeExceptionOccurred(JNIEnv *env)
{
    return fakeExceptionCheck(env) ? newLocalRef(env, &pendingThrowable) : NULL;
}

/* Prints the pending exception on standard error, as a VM does, and clears
   it; prints nothing when none is pending. */
static void JNICALL fakeExceptionDescribe(JNIEnv *env)
{
    FakeEnv *fake = (FakeEnv *)env;
    if (fake->pending[0] == '\0')
        return;
    fprintf(stderr, "Exception in thread \"main\" %s\n", fake->pending);
    fflush(stderr);
    fake->pending[0] = '\0';
}

static void JNICALL fakeExceptionClear(JNIEnv *env)
{
    ((FakeEnv *)env)->pending[0] = '\0';
}

static jint JNICALL fakeGetVersion(JNIEnv *env)
{
    refusePending(env, "GetVersion");
    return JNI_VERSION_1_2;
}

/* ---- Invocation interface ------------------------------------------------- */

/* A fresh environment for the calling thread. */
static JNIEnv *newEnv(void)
{
    FakeEnv *fake = calloc(1, sizeof *fake);
    fake->functions = &envFunctions;
    fake->capacity = LOCAL_CAPACITY;
    TlsSetValue(envSlot, fake);
    return (JNIEnv *)fake;
}

/* Waits, as a VM does, for the threads still attached, then ends the VM. */
static jint JNICALL fakeDestroyJavaVM(JavaVM *vm)
{
    logText("DestroyJavaVM", NULL);
    while (attachedThreads > 0)
        Sleep(5);
    logText("DestroyJavaVM-done", NULL);
    return JNI_OK;
}

static jint JNICALL fakeAttachCurrentThread(JavaVM *vm, void **penv, void *args)
{
    JNIEnv *env = TlsGetValue(envSlot);
    if (env == NULL) {
        env = newEnv();
        InterlockedIncrement(&attachedThreads);
        logText("AttachCurrentThread", NULL);
    }
    *penv = env;
    return JNI_OK;
}

/* Detaches the calling thread; an exception still pending goes to the
   thread's uncaught-exception handler, which prints it. The thread that
   created the VM may detach itself too, as java's main thread does. */
static jint JNICALL fakeDetachCurrentThread(JavaVM *vm)
{
    JNIEnv *env = TlsGetValue(envSlot);
    if (env == NULL)
        return JNI_EDETACHED;
    FakeEnv *fake = (FakeEnv *)env;
    if (fake->pending[0] != '\0') {
        logText("uncaught", fake->pending);
        fprintf(stderr, "Exception in thread \"main\" %s\n", fake->pending);
        fflush(stderr);
        fake->pending[0] = '\0';
    }
    TlsSetValue(envSlot, NULL);
    if (GetCurrentThreadId() == creatorThread) {
        logText("DetachCurrentThread", "creator");
    } else {
        logText("DetachCurrentThread", NULL);
        InterlockedDecrement(&attachedThreads);
    }
    return JNI_OK;
}

static jint JNICALL fakeGetEnv(JavaVM *vm, void **penv, jint version)
{
    *penv = TlsGetValue(envSlot);
    return *penv == NULL ? JNI_EDETACHED : JNI_OK;
}

/* Points every slot at unexpectedCall, then fills in what is implemented. */
static void setUpTables(void)
{
    void **slots = (void **)&envFunctions;
    for (size_t i = 0; i < sizeof envFunctions / sizeof *slots; i++)
        slots[i] = (void *)unexpectedCall;
    envFunctions.GetVersion = fakeGetVersion;
    envFunctions.DefineClass = fakeDefineClass;
    envFunctions.FindClass = fakeFindClass;
    envFunctions.ExceptionOccurred = fakeExceptionOccurred;
    envFunctions.ExceptionDescribe = fakeExceptionDescribe;
    envFunctions.ExceptionClear = fakeExceptionClear;
    envFunctions.ExceptionCheck = fakeExceptionCheck;
    envFunctions.NewGlobalRef = fakeNewGlobalRef;
    envFunctions.DeleteGlobalRef = fakeDeleteGlobalRef;
    envFunctions.DeleteLocalRef = fakeDeleteLocalRef;
    envFunctions.EnsureLocalCapacity = fakeEnsureLocalCapacity;
    envFunctions.GetStaticMethodID = fakeGetStaticMethodID;
    envFunctions.CallStaticObjectMethod = fakeCallStaticObjectMethod;
    envFunctions.CallStaticObjectMethodV = fakeCallStaticObjectMethodV;
    envFunctions.CallStaticVoidMethod = fakeCallStaticVoidMethod;
    envFunctions.CallStaticVoidMethodV = fakeCallStaticVoidMethodV;
    envFunctions.NewString = fakeNewString;
    envFunctions.NewObjectArray = fakeNewObjectArray;
    envFunctions.SetObjectArrayElement = fakeSetObjectArrayElement;
    envFunctions.NewByteArray = fakeNewByteArray;
    envFunctions.SetByteArrayRegion = fakeSetByteArrayRegion;
    envFunctions.NewStringUTF = fakeNewStringUTF;
    envFunctions.GetStringLength = fakeGetStringLength;
    envFunctions.GetStringChars = fakeGetStringChars;
    envFunctions.ReleaseStringChars = fakeReleaseStringChars;
    envFunctions.GetStaticFieldID = fakeGetStaticFieldID;
    envFunctions.GetStaticBooleanField = fakeGetStaticBooleanField;
    envFunctions.GetMethodID = fakeGetMethodID;
    envFunctions.NewObject = fakeNewObject;
    envFunctions.NewObjectV = fakeNewObjectV;
    envFunctions.CallVoidMethod = fakeCallVoidMethod;
    envFunctions.CallVoidMethodV = fakeCallVoidMethodV;

    slots = (void **)&vmFunctions;
    for (size_t i = 0; i < sizeof vmFunctions / sizeof *slots; i++)
        slots[i] = (void *)unexpectedCall;
    vmFunctions.DestroyJavaVM = fakeDestroyJavaVM;
    vmFunctions.AttachCurrentThread = fakeAttachCurrentThread;
    vmFunctions.AttachCurrentThreadAsDaemon = fakeAttachCurrentThread;
    vmFunctions.DetachCurrentThread = fakeDetachCurrentThread;
    vmFunctions.GetEnv = fakeGetEnv;
}

/* ---- Generation ------------------------------------------------------------ */

/* Feature version named by the JAVA_VERSION line of the release file in
   folder ("1.8.0_392" is 8, "17.0.9" 17); 0 when there is none. */
static int releaseFeature(const char *folder)
{
    char path[MAX_PATH + 16];
    char line[512];
    int feature = 0;
    snprintf(path, sizeof path, "%s\\release", folder);
    FILE *f = fopen(path, "rb");
    if (f == NULL)
        return 0;
    while (feature == 0 && fgets(line, sizeof line, f) != NULL) {
        const char *value = line + strlen("JAVA_VERSION=");
        if (strncmp(line, "JAVA_VERSION=", strlen("JAVA_VERSION=")) != 0)
            continue;
        if (*value == '"')
            value++;
        int first = atoi(value);
        const char *dot = strchr(value, '.');
        feature = first == 1 && dot != NULL ? atoi(dot + 1) : first;
    }
    fclose(f);
    return feature;
}

/* The generation this copy plays, from the home its own path shows. */
static int readGeneration(void)
{
    char home[MAX_PATH];
    DWORD n = GetModuleFileNameA(thisModule, home, sizeof home);
    if (n == 0 || n >= sizeof home)
        return 0;
    for (int up = 0; up < 2; up++) { /* jvm.dll, then <vm> */
        char *slash = strrchr(home, '\\');
        if (slash == NULL)
            return 0;
        *slash = '\0';
    }
    char *bin = strrchr(home, '\\');
    if (bin == NULL || _stricmp(bin, "\\bin") != 0)
        return 0;
    *bin = '\0';
    int feature = releaseFeature(home);
    char *jre = strrchr(home, '\\');
    if (feature == 0 && jre != NULL && _stricmp(jre, "\\jre") == 0) {
        *jre = '\0';
        feature = releaseFeature(home);
    }
    return feature;
}

/* What the played generation refuses at VM creation: JNI_OK, or the
   status to return. A refused security manager ends the process. */
static jint refusedOptions(const JavaVMInitArgs *args)
{
    for (jint i = 0; generation >= 9 && i < args->nOptions; i++) {
        const char *text = args->options[i].optionString;
        const char *value = text + strlen("-Djava.ext.dirs=");
        if (strncmp(text, "-Djava.ext.dirs=", strlen("-Djava.ext.dirs=")) == 0 &&
            *value != '\0' && strcmp(value, "\"\"") != 0) {
            printf("-Djava.ext.dirs=%s is not supported.  Use -classpath instead.\n", value);
            fflush(stdout);
            return JNI_EINVAL;
        }
    }
    for (jint i = 0; generation >= 24 && i < args->nOptions; i++) {
        const char *text = args->options[i].optionString;
        if ((strcmp(text, "-Djava.security.manager") == 0 ||
             strncmp(text, "-Djava.security.manager=", strlen("-Djava.security.manager=")) == 0) &&
            strcmp(text, "-Djava.security.manager=disallow") != 0) {
            logText("CreateJavaVM", "security manager refused");
            /* As Temurin 25 words it, less its version and line number. */
            fputs("Error occurred during initialization of VM\n"
                  "java.lang.Error: A command line option has attempted to allow or enable "
                  "the Security Manager. Enabling a Security Manager is not supported.\n"
                  "\tat java.lang.System.initPhase3(java.base/System.java)\n\n",
                  stdout);
            fflush(stdout);
            ExitProcess(1);
        }
    }
    return JNI_OK;
}

/* Logs "other-jvm <path>" for each module of the process called jvm.dll
   besides this one: one still loaded would be what a runtime's own DLLs
   bind to. */
static void logOtherJvms(void)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    MODULEENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        if (_stricmp(entry.szModule, "jvm.dll") == 0 && entry.hModule != thisModule)
            logText("other-jvm", entry.szExePath);
    }
    CloseHandle(snapshot);
}

/* ---- Exported entry points ------------------------------------------------ */

/* The leading fields of the JNI 1.1 arguments, through which a VM still
   tells java its default thread stack size. */
struct Jdk11InitArgs {
    jint version;
    char **properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
};

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void *argument)
{
    JavaVMInitArgs *args = argument;
    if (args->version == JNI_VERSION_1_1) {
        /* As HotSpot answers: no longer supported, but the default stack
           size is filled in and the version raised. */
        struct Jdk11InitArgs *old = argument;
        char kilobytes[32];
        DWORD n = GetEnvironmentVariableA("FAKEJVM_DEFAULT_STACK_KB", kilobytes, sizeof kilobytes);
        old->javaStackSize = n > 0 && n < sizeof kilobytes ? atoi(kilobytes) * 1024 : 0;
        old->version = JNI_VERSION_1_2;
        logFormat("GetDefaultJavaVMInitArgs", "version=%08lx javaStackSize=%ld",
                  (unsigned long)JNI_VERSION_1_1, (long)old->javaStackSize);
        return JNI_ERR;
    }
    logFormat("GetDefaultJavaVMInitArgs", "version=%08lx nOptions=%ld",
              (unsigned long)args->version, (long)args->nOptions);
    return args->version >= JNI_VERSION_1_2 ? JNI_OK : JNI_EVERSION;
}

/* Bytes reserved for the calling thread's stack: from the base of its
   allocation to the top of the committed pages that hold this frame. */
static unsigned long long stackReservation(void)
{
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(&region, &region, sizeof region) == 0)
        return 0;
    return (unsigned long long)((char *)region.BaseAddress + region.RegionSize -
                                (char *)region.AllocationBase);
}

/* Sets the variables of fakejvm.env beside this DLL, if there is one. */
static void readEnvironmentFile(void)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(thisModule, path, sizeof path);
    char *slash = length > 0 && length < sizeof path ? strrchr(path, '\\') : NULL;
    if (slash == NULL || (size_t)(slash + 1 - path) + sizeof "fakejvm.env" > sizeof path)
        return;
    strcpy(slash + 1, "fakejvm.env");
    FILE *file = fopen(path, "r");
    if (file == NULL)
        return;
    char line[1024];
    while (fgets(line, sizeof line, file) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        char *equals = strchr(line, '=');
        if (equals == NULL)
            continue;
        *equals = '\0';
        SetEnvironmentVariableA(line, equals + 1);
    }
    fclose(file);
}

#ifdef FAKEJVM_WITHOUT_CREATE
/* The twin exports this under another name: it lacks the entry point. */
#define JNI_CreateJavaVM JNI_CreateJavaVM_absent
#endif

/* Logs what the launcher hands over and what the process looks like, then
   creates the VM unless told to refuse. */
JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM **pvm, void **penv, void *argument)
{
    JavaVMInitArgs *args = argument;
    char delay[32];
    readEnvironmentFile();
    generation = readGeneration();
    if (GetEnvironmentVariableA("FAKEJVM_CREATE_DELAY_MS", delay, sizeof delay) > 0)
        Sleep((DWORD)strtoul(delay, NULL, 10));

    char module[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(thisModule, module, sizeof module);
    logBytes("module", module, length);
    logOtherJvms();
#ifdef FAKEJVM_NEEDS_DEP
    /* Where the DLL it needs was found. */
    fakeDepMark();
    length = GetModuleFileNameA(GetModuleHandleA("fakedep.dll"), module, sizeof module);
    logBytes("dependency", module, length);
#endif
    logVariable("PATH");
    logVariable("JAVA_HOME");
    if (variableSet("FAKEJVM_LOG_CWD")) {
        char folder[MAX_PATH * 4];
        DWORD units = GetCurrentDirectoryA(sizeof folder, folder);
        logBytes("cwd", folder, units < sizeof folder ? units : 0);
    }
    if (variableSet("FAKEJVM_LOG_EXACT")) {
        logVariableExact("PATH-exact", L"PATH");
        logVariableExact("JAVA_HOME-exact", L"JAVA_HOME");
    }
    logFormat("version", "%08lx", (unsigned long)args->version);
    logFormat("ignoreUnrecognized", "%d", (int)args->ignoreUnrecognized);
    logFormat("nOptions", "%ld", (long)args->nOptions);
    for (jint i = 0; i < args->nOptions; i++) {
        const char *text = args->options[i].optionString;
        logText(args->options[i].extraInfo == NULL ? "option" : "option-with-extra", text);
        if (strcmp(text, "exit") == 0)
            exitHook = (void(JNICALL *)(jint))args->options[i].extraInfo;
        if (strncmp(text, "-Djava.class.path=", strlen("-Djava.class.path=")) == 0)
            snprintf(classPathProperty, sizeof classPathProperty, "%s",
                     text + strlen("-Djava.class.path="));
    }

    if (vmCreated) {
        logText("CreateJavaVM", "exists");
        return JNI_EEXIST;
    }
    jint refused = refusedOptions(args);
    if (refused != JNI_OK) {
        logFormat("CreateJavaVM", "refused %ld", (long)refused);
        return refused;
    }
    if (failing("create")) {
        logText("CreateJavaVM", "refused");
        return JNI_ERR;
    }
    vmCreated = 1;
    creatorThread = GetCurrentThreadId();
    vmStandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    vmStandardError = GetStdHandle(STD_ERROR_HANDLE);
    if (variableSet("FAKEJVM_LOG_STACK"))
        logFormat("creator-stack", "%llu", stackReservation());
    *pvm = &theVm;
    *penv = newEnv();
    logText("CreateJavaVM", "ok");
    return JNI_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        InitializeCriticalSection(&logLock);
        envSlot = TlsAlloc();
        setUpTables();
    }
    return TRUE;
}

#!/usr/bin/env python3
"""What a Java 13-18 VM does with a dynamic class-data archive (prints
findings; not a test).

Usage: bench/cds/jdk17_cases.py [JAVA_HOME]   (default: Debian's JDK 17)

Builds a small application (a main JAR, a lib JAR on the class path, a few
dozen classes) in a temporary folder and runs plain `java` on Linux, as a
class-path product starts the VM: the class path given whole, the archive
written at exit by -XX:ArchiveClassesAtExit at a start that has none and read
by -XX:SharedArchiveFile at later starts. For each case it prints the
status, the output beside that of a start without an archive, what the VM
wrote on its own, whether the archive file is there afterwards, and whether
the start after it loads the main class from the archive ("shared objects
file (top)"). Each start also passes -Xlog:cds*=off, -Xlog:cds=off and
-Xlog:class+path=off when asked to (the quiet variant), so that both the
VM's defaults and the silenced form are shown.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

MAIN = """package app;
public class Main {
    public static void main(String[] args) throws Exception {
        int sum = 0;
        for (int i = 0; i < %d; i++) {
            sum += ((Runnable) Class.forName("app.C" + i).getDeclaredConstructor().newInstance()).hashCode() != 0 ? 1 : 0;
        }
        System.out.println("classes " + sum + " " + lib.Lib.greeting());
        System.err.println("done");
    }
}
"""
CLASSES = 40
QUIET = ["-Xlog:cds=off", "-Xlog:cds+dynamic=off", "-Xlog:class+path=off"]


def build(work, java_home):
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "app"))
    os.makedirs(os.path.join(src, "lib"))
    with open(os.path.join(src, "app", "Main.java"), "w") as f:
        f.write(MAIN % CLASSES)
    for i in range(CLASSES):
        with open(os.path.join(src, "app", "C%d.java" % i), "w") as f:
            f.write("package app; public class C%d implements Runnable { public void run() {} }\n" % i)
    with open(os.path.join(src, "lib", "Lib.java"), "w") as f:
        f.write('package lib; public class Lib { public static String greeting() { return "hello"; } }\n')
    classes = os.path.join(work, "classes")
    javac = os.path.join(java_home, "bin", "javac")
    files = [os.path.join(d, n) for d, _, ns in os.walk(src) for n in ns]
    subprocess.run([javac, "--release", "8", "-nowarn", "-d", classes] + files, check=True,
                   stderr=subprocess.DEVNULL)
    jar = os.path.join(java_home, "bin", "jar")
    os.makedirs(os.path.join(work, "lib"))
    subprocess.run([jar, "cfe", os.path.join(work, "app.jar"), "app.Main", "-C", classes, "app"], check=True)
    subprocess.run([jar, "cf", os.path.join(work, "lib", "lib.jar"), "-C", classes, "lib"], check=True)


def run(java, work, extra, archive_flag=None, archive=None, quiet=False, class_path=None):
    """(status, stdout, stderr) of one start; java is a command (a list) or
    the path of the java program."""
    command = list(java) if isinstance(java, list) else [java]
    if archive_flag:
        command.append("%s=%s" % (archive_flag, archive))
    if quiet:
        command += QUIET
    if class_path is None:
        class_path = [os.path.join(work, "app.jar"), os.path.join(work, "lib", "lib.jar")]
    command += extra + ["-cp", ":".join(class_path), "app.Main"]
    p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def from_archive(java, work, archive):
    _, out, _ = run(java, work, ["-Xlog:class+load=info"], "-XX:SharedArchiveFile", archive, quiet=True)
    return any("app.Main source: shared objects file (top)" in line for line in out.splitlines())


def report(name, result, plain, archive, java, work):
    status, out, err = result
    extra_out = [l for l in out.splitlines() if l not in plain[1].splitlines()]
    extra_err = [l for l in err.splitlines() if l not in plain[2].splitlines()]
    print("== %s" % name)
    print("   status %d (plain %d); stdout %s; stderr %s" % (
        status, plain[0], "same" if out == plain[1] else "DIFFERS",
        "same" if err == plain[2] else "DIFFERS"))
    for line in extra_out[:6]:
        print("   + stdout: %s" % line[:160])
    for line in extra_err[:6]:
        print("   + stderr: %s" % line[:160])
    exists = os.path.isfile(archive)
    print("   archive afterwards: %s" % ("%d bytes" % os.path.getsize(archive) if exists else "none"))
    if exists:
        print("   next start loads app.Main from it: %s" % from_archive(java, work, archive))


def main(argv):
    java_home = argv[1] if len(argv) > 1 else "/usr/lib/jvm/java-17-openjdk-amd64"
    other_home = "/usr/lib/jvm/temurin-25-jdk-amd64"
    java = os.path.join(java_home, "bin", "java")
    print(subprocess.run([java, "-version"], stderr=subprocess.PIPE).stderr.decode().splitlines()[0])
    work = tempfile.mkdtemp(prefix="cds17-")
    try:
        build(work, java_home)
        plain = run(java, work, [])
        dump, load = "-XX:ArchiveClassesAtExit", "-XX:SharedArchiveFile"
        for quiet in (False, True):
            print("\n######## %s" % ("with -Xlog:cds=off,cds+dynamic=off,class+path=off"
                                     if quiet else "VM defaults"))
            a = os.path.join(work, "a.jsa")

            def fresh():
                if os.path.exists(a):
                    os.chmod(a, 0o644)
                    os.remove(a)
                r = run(java, work, [], dump, a, quiet)
                return r

            report("first start, dump at exit", fresh(), plain, a, java, work)
            report("second start, archive read", run(java, work, [], load, a, quiet), plain, a, java, work)

            # Not writable at exit: a missing folder, a folder where the
            # file goes, a read-only folder and a read-only file (these two
            # mean nothing to root, so they run as nobody when root runs
            # this).
            ro = os.path.join(work, "ro")
            os.makedirs(ro, exist_ok=True)
            report("dump into a missing folder", run(java, work, [], dump, os.path.join(work, "no", "a.jsa"),
                                                     quiet), plain, os.path.join(work, "no", "a.jsa"), java, work)
            for name, inside in (("an empty folder", False), ("a folder with a file in it", True)):
                place = os.path.join(work, "folder")
                os.makedirs(place)
                if inside:
                    open(os.path.join(place, "x"), "w").close()
                report("dump where %s is" % name, run(java, work, [], dump, place, quiet), plain, place,
                       java, work)
                (shutil.rmtree if os.path.isdir(place) else os.remove)(place)
            if os.getuid() == 0 and shutil.which("setpriv"):
                nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", java]
                os.chmod(work, 0o755)
                if os.path.exists(os.path.join(ro, "a.jsa")):
                    os.remove(os.path.join(ro, "a.jsa"))
                os.chmod(ro, 0o555)
                report("dump into a read-only folder (as nobody)",
                       run(nobody, work, [], dump, os.path.join(ro, "a.jsa"), quiet),
                       plain, os.path.join(ro, "a.jsa"), java, work)
                os.chmod(ro, 0o777)
                fresh()
                shutil.move(a, os.path.join(ro, "a.jsa"))
                os.chmod(os.path.join(ro, "a.jsa"), 0o444)
                report("dump over a read-only archive in a writable folder (as nobody)",
                       run(nobody, work, [], dump, os.path.join(ro, "a.jsa"), quiet),
                       plain, os.path.join(ro, "a.jsa"), java, work)
                os.chmod(ro, 0o755)

            # A folder on the class path before the JAR the classes come
            # from (as a lib folder comes before its JARs).
            fresh()
            os.remove(a)
            report("dump with a non-empty folder before the JAR the main class comes from",
                   run(java, work, [], dump, a, quiet, class_path=[os.path.join(work, "lib"), os.path.join(work, "lib", "lib.jar"),
                                                                    os.path.join(work, "app.jar")]),
                   plain, a, java, work)

            # Stale: the main JAR rebuilt in place (newer time, same size), the lib JAR changed.
            fresh()
            t = os.path.getmtime(os.path.join(work, "app.jar"))
            os.utime(os.path.join(work, "app.jar"), (t + 10, t + 10))
            report("main JAR touched (rebuilt in place)", run(java, work, [], load, a, quiet), plain, a, java, work)
            fresh()
            with open(os.path.join(work, "lib", "lib.jar"), "ab") as f:
                f.write(b"\0")
            report("lib JAR changed (size)", run(java, work, [], load, a, quiet), plain, a, java, work)
            with open(os.path.join(work, "lib", "lib.jar"), "rb+") as f:
                f.truncate(os.path.getsize(os.path.join(work, "lib", "lib.jar")) - 1)
            fresh()
            report("dump at a start with a stale archive (ArchiveClassesAtExit over it)",
                   (os.utime(os.path.join(work, "app.jar"), (t + 20, t + 20)), run(java, work, [], dump, a, quiet))[1],
                   plain, a, java, work)

            # Damaged.
            fresh()
            size = os.path.getsize(a)
            with open(a, "rb+") as f:
                f.truncate(size // 2)
            report("archive truncated to half", run(java, work, [], load, a, quiet), plain, a, java, work)
            fresh()
            with open(a, "rb+") as f:
                f.truncate(100)
            report("archive truncated to 100 bytes", run(java, work, [], load, a, quiet), plain, a, java, work)
            for where in (8, 200, size // 2, size - 100):
                fresh()
                with open(a, "rb+") as f:
                    f.seek(where)
                    b = f.read(1)
                    f.seek(where)
                    f.write(bytes([b[0] ^ 0xFF]))
                report("one byte changed at %d of %d" % (where, size), run(java, work, [], load, a, quiet),
                       plain, a, java, work)
            with open(a, "wb") as f:
                f.write(b"garbage" * 100)
            report("garbage", run(java, work, [], load, a, quiet), plain, a, java, work)
            with open(a, "wb") as f:
                pass
            report("empty file", run(java, work, [], load, a, quiet), plain, a, java, work)

            # Another runtime's archive.
            other = os.path.join(other_home, "bin", "java")
            if os.path.exists(other):
                if os.path.exists(a):
                    os.remove(a)
                subprocess.run([other, "-XX:ArchiveClassesAtExit=" + a, "-Xlog:cds*=off", "-cp",
                                os.path.join(work, "app.jar") + ":" + os.path.join(work, "lib", "lib.jar"),
                                "app.Main"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
                report("Temurin 25's archive", run(java, work, [], load, a, quiet), plain, a, java, work)
            report("dump over another runtime's archive", run(java, work, [], dump, a, quiet), plain, a, java, work)

            # Two first starts writing at once.
            for rounds in range(3):
                if os.path.exists(a):
                    os.remove(a)
                results = [None, None]

                def start(k):
                    results[k] = run(java, work, [], dump, a, quiet)
                threads = [threading.Thread(target=start, args=(k,)) for k in range(2)]
                for th in threads:
                    th.start()
                for th in threads:
                    th.join()
                for k in range(2):
                    report("two first starts at once (round %d, start %d)" % (rounds, k), results[k], plain, a,
                           java, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)

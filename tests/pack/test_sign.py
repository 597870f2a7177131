#!/usr/bin/python3
"""Signing with quelvan-pack on the build machine: executables signed with
throwaway RSA and ECDSA keys (PEM files and PKCS#12), with and without a
timestamp from an RFC 3161 responder on loopback, checked by osslsigncode
verify, pefile and, for the executable that is also a JAR, by unzip,
zipfile and java -jar; the comment loop driven through a signer whose
table changes size; the failures, each with its one line; and the
password in no output and on no command line.

Run with Debian's Python (/usr/bin/python3), which sees python3-pefile:
    test_sign.py [unittest arguments]
Environment (CTest sets it): QUELVAN_PACK, JAVA.
"""
import hashlib
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import signing_fixtures  # noqa: E402
from signing_fixtures import PASSWORD  # noqa: E402

KEYS = None
TSA = None
WORK = None
MAIN_JAVA = (b"package app;\npublic class Main {\n  public static void main(String[] a) "
             b"{ System.out.println(\"ran\"); }\n}\n")


def env(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError("environment variable %s is not set" % name)
    return value


def read(path):
    with open(path, "rb") as f:
        return f.read()


def digest(path):
    return hashlib.sha256(read(path)).hexdigest()


def setUpModule():
    global KEYS, TSA, WORK
    WORK = tempfile.mkdtemp(prefix="quelvan-sign-")
    KEYS = signing_fixtures.Keys(os.path.join(WORK))
    TSA = signing_fixtures.TimestampServer(KEYS)
    # A JAR whose main class prints "ran", for java -jar.
    classes = os.path.join(WORK, "classes")
    source = os.path.join(WORK, "Main.java")
    with open(source, "wb") as f:
        f.write(MAIN_JAVA)
    javac = os.path.join(os.path.dirname(env("JAVA")), "javac")
    subprocess.run([javac, "--release", "8", "-d", classes, source], check=True,
                   capture_output=True, timeout=120)
    with zipfile.ZipFile(os.path.join(WORK, "app.jar"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
        z.write(os.path.join(classes, "app", "Main.class"), "app/Main.class")
        z.writestr("app/notes.txt", "a resource\n" * 50)
    with open(os.path.join(WORK, "password.txt"), "w") as f:
        f.write(PASSWORD + "\n")


def tearDownModule():
    TSA.stop()
    shutil.rmtree(WORK)


class SignCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(dir=WORK)
        # The same executable unsigned: the same name, which its version
        # record holds, in a folder of its own.
        self.unsigned_folder = tempfile.mkdtemp(dir=WORK)
        self.jar = os.path.join(WORK, "app.jar")
        self.outputs = []   # everything the tool printed, for the password check

    def tearDown(self):
        for text in self.outputs:
            self.assertNotIn(PASSWORD, text)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def unsigned(self):
        return os.path.join(self.unsigned_folder, "App.exe")

    def pack(self, *args, path_first=None, environ=None):
        """quelvan-pack with the JAR and these options; (status, stdout,
        stderr). The password's variable is always set, as a user's is."""
        run_env = dict(os.environ, SIGN_PASSWORD=PASSWORD)
        if path_first is not None:
            run_env["PATH"] = path_first + os.pathsep + run_env["PATH"]
        run_env.update(environ or {})
        run = subprocess.run([env("QUELVAN_PACK"), "--jar", self.jar] + [str(a) for a in args],
                             capture_output=True, timeout=300, env=run_env)
        out, err = run.stdout.decode("utf-8"), run.stderr.decode("utf-8")
        self.outputs += [out, err]
        return run.returncode, out, err

    def assertSignedPe(self, exe, unsigned, timestamped):
        """Signed as Authenticode wants it, and nothing but the three
        fields signing sets differs from the unsigned executable in front
        of the table; the size of the table."""
        passed, output = signing_fixtures.verify(exe, KEYS, timestamped)
        self.outputs.append(output)
        self.assertTrue(passed, output)
        pe = pefile.PE(exe)
        self.assertEqual(pe.get_warnings(), [])
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())
        security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        signed, before = read(exe), read(unsigned)
        pe.close()
        self.assertEqual(security.VirtualAddress, (len(before) + 7) // 8 * 8)
        self.assertEqual(security.VirtualAddress + security.Size, len(signed))
        # The WIN_CERTIFICATE's own length is the table's, unpadded inside.
        length, revision, kind = struct.unpack_from("<IHH", signed, security.VirtualAddress)
        self.assertEqual((length + 7) // 8 * 8, security.Size)
        self.assertEqual((revision, kind), (0x200, 2))
        changed = [i for i in range(len(before)) if signed[i] != before[i]]
        pe_at = struct.unpack_from("<I", before, 0x3C)[0]
        magic = struct.unpack_from("<H", before, pe_at + 24)[0]
        checksum_at = pe_at + 24 + 64
        entry_at = pe_at + 24 + (112 if magic == 0x20B else 96) + 8 * 4
        end_record = before.rfind(b"PK\x05\x06")
        allowed = set(range(checksum_at, checksum_at + 4)) | set(range(entry_at, entry_at + 8))
        allowed |= {end_record + 20, end_record + 21}
        self.assertEqual(sorted(set(changed) - allowed)[:8], [])
        return security.Size

    def assertStillAJar(self, exe):
        """unzip, zipfile and java -jar read the signed executable as the JAR."""
        signed = read(exe)
        end_record = signed.rfind(b"PK\x05\x06")
        comment = struct.unpack_from("<H", signed, end_record + 20)[0]
        self.assertEqual(end_record + 22 + comment, len(signed))
        unzip = subprocess.run(["unzip", "-t", exe], capture_output=True, timeout=120)
        # As for any archive with bytes in front: a warning, no error.
        self.assertEqual(unzip.returncode, 1, unzip)
        self.assertIn(b"No errors detected in compressed data of", unzip.stdout)
        with zipfile.ZipFile(exe) as packed, zipfile.ZipFile(self.jar) as jar:
            self.assertIsNone(packed.testzip())
            self.assertEqual(packed.namelist(), jar.namelist())
            for name in jar.namelist():
                self.assertEqual(packed.read(name), jar.read(name), name)
        run = subprocess.run([env("JAVA"), "-jar", exe], capture_output=True, timeout=120)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"ran\n", b""))

    def assertRefused(self, result, line):
        """Status 1, the one line, and nothing written beside the inputs."""
        self.assertEqual(result, (1, "", "quelvan-pack: " + line + "\n"))
        self.assertEqual(os.listdir(self.tmp), [])


# Each key as a certificate and key file, and as a PKCS#12 file whose
# password comes from the environment or from a file.
def key_options(name):
    keys = {
        "rsa pem": ["--sign-cert", KEYS.rsa_cert, "--sign-key", KEYS.rsa_key],
        "ecdsa pem": ["--sign-cert", KEYS.ec_cert, "--sign-key", KEYS.ec_key],
        "rsa p12": ["--sign-pkcs12", KEYS.rsa_p12, "--sign-password-env", "SIGN_PASSWORD"],
        "ecdsa p12": ["--sign-pkcs12", KEYS.ec_p12, "--sign-password-file",
                      os.path.join(WORK, "password.txt")],
    }
    return keys[name]


class SignedExecutableTest(SignCase):
    def test_signed_with_each_key_with_and_without_a_timestamp(self):
        for key in ("rsa pem", "ecdsa pem", "rsa p12", "ecdsa p12"):
            for timestamped in (False, True):
                with self.subTest(key=key, timestamped=timestamped):
                    unsigned, exe = self.unsigned(), self.path("App.exe")
                    self.assertEqual(self.pack("--out", unsigned)[0], 0)
                    options = key_options(key) + (["--timestamp", TSA.url] if timestamped else [])
                    status, out, err = self.pack("--out", exe, *options)
                    self.assertEqual((status, out), (0, ""), err)
                    self.assertNotIn("signing", err)
                    self.assertSignedPe(exe, unsigned, timestamped)
                    self.assertStillAJar(exe)
                    self.assertEqual(os.listdir(self.tmp), ["App.exe"])
                    os.remove(exe)
                    os.remove(unsigned)

    def test_an_in_memory_executable_and_a_32_bit_one(self):
        for options in (["--in-memory"], ["--arch", "x86"], ["--in-memory", "--gui"]):
            with self.subTest(options=options):
                unsigned, exe = self.unsigned(), self.path("App.exe")
                self.assertEqual(self.pack("--out", unsigned, *options)[0], 0)
                status, _, err = self.pack("--out", exe, *options,
                                           *key_options("rsa pem"), "--timestamp", TSA.url)
                self.assertEqual(status, 0, err)
                self.assertSignedPe(exe, unsigned, True)
                # Its JAR's comment counts the table too: unzip still reads it.
                self.assertStillAJar(exe)
                os.remove(exe)
                os.remove(unsigned)

    def test_a_classic_executable_is_signed_once(self):
        # Its JAR is a resource like any other, whose comment the tool
        # leaves as it is: one signing, no loop.
        signer = signing_fixtures.size_changing_signer(self.path("signer"), growing=True)
        os.makedirs(self.path("out"))
        unsigned, exe = self.unsigned(), self.path("out/App.exe")
        self.assertEqual(self.pack("--out", unsigned, "--classic")[0], 0)
        status, _, err = self.pack("--out", exe, "--classic", *key_options("rsa pem"),
                                   path_first=signer)
        self.assertEqual(status, 0, err)
        self.assertEqual(signing_fixtures.signings(signer), 1)
        self.assertSignedPe(exe, unsigned, False)

    def test_a_signature_replaces_the_earlier_file_and_keeps_the_link(self):
        target = self.path("real.exe")
        with open(target, "wb") as f:
            f.write(b"earlier")
        os.symlink("real.exe", self.path("link.exe"))
        status, _, err = self.pack("--out", self.path("link.exe"), *key_options("rsa pem"))
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.islink(self.path("link.exe")))
        self.assertStillAJar(target)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["link.exe", "real.exe"])
        self.assertTrue(os.access(target, os.X_OK))


class SignCommandTest(SignCase):
    """--sign-command: osslsigncode again, but as a user's template."""

    def test_in_and_out_and_in_place(self):
        real = shutil.which("osslsigncode")
        in_place = self.path("sign in place.sh")
        with open(in_place, "w") as f:
            f.write('#!/bin/sh\n"%s" sign -certs "%s" -key "%s" -in "$1" -out "$1.part" '
                    '&& mv "$1.part" "$1"\n' % (real, KEYS.ec_cert, KEYS.ec_key))
        os.chmod(in_place, 0o755)
        os.makedirs(self.path("out"))
        templates = [
            '%s sign -n "Test ""app"" signed" -certs %s -key %s -in {in} -out {out}'
            % (real, KEYS.rsa_cert, KEYS.rsa_key),
            '"%s" {file}' % in_place,
        ]
        for template in templates:
            with self.subTest(template=template):
                unsigned, exe = self.unsigned(), self.path("out/App.exe")
                self.assertEqual(self.pack("--out", unsigned)[0], 0)
                status, _, err = self.pack("--out", exe, "--sign-command", template)
                self.assertEqual(status, 0, err)
                self.assertSignedPe(exe, unsigned, False)
                self.assertStillAJar(exe)
                self.assertEqual(os.listdir(self.path("out")), ["App.exe"])
                os.remove(exe)
                os.remove(unsigned)


class CommentLoopTest(SignCase):
    """The loop, shown every time: a signer whose table is 48 bytes longer
    at the second signing than at the first, then the same; and one whose
    table grows at every signing."""

    def test_a_table_that_changes_once_takes_a_third_signing(self):
        for key in ("rsa pem", "rsa p12"):
            with self.subTest(key=key):
                signer = signing_fixtures.size_changing_signer(self.path("signer"), growing=False)
                unsigned, exe = self.unsigned(), self.path("App.exe")
                self.assertEqual(self.pack("--out", unsigned)[0], 0)
                status, _, err = self.pack("--out", exe, *key_options(key), path_first=signer)
                self.assertEqual(status, 0, err)
                # The first signing learns the size, the second finds it
                # changed, the third matches the second.
                self.assertEqual(signing_fixtures.signings(signer), 3)
                self.assertSignedPe(exe, unsigned, False)
                self.assertStillAJar(exe)
                shutil.rmtree(signer)
                os.remove(exe)
                os.remove(unsigned)

    def test_a_table_that_never_settles_is_given_up(self):
        signer = signing_fixtures.size_changing_signer(os.path.join(WORK, "growing"))
        result = self.pack("--out", self.path("App.exe"), *key_options("rsa p12"),
                           path_first=signer)
        self.assertEqual(signing_fixtures.signings(signer), 16)
        self.assertEqual(result[:2], (1, ""))
        self.assertRegex(result[2], r"^quelvan-pack: signing failed: the certificate table's size "
                                    r"changed at each of 16 signings \(last \d+ bytes\), so the "
                                    r"JAR's comment cannot count it\n$")
        self.assertEqual(os.listdir(self.tmp), [])
        shutil.rmtree(signer)


def closing_server():
    """A server on loopback that takes each connection and closes it at
    once; its port, and a function that stops it."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    stopped = threading.Event()

    def serve():
        listener.settimeout(0.2)
        while not stopped.is_set():
            try:
                connection, _ = listener.accept()
                connection.close()
            except OSError:
                pass

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()

    def stop():
        stopped.set()
        thread.join()
        listener.close()
    return listener.getsockname()[1], stop


def running(pid):
    """Whether the process runs (a zombie that nobody reaped has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def refusing_port():
    """A loopback port bound but not listening, so that a connection is
    refused and no other test's server can take it meanwhile; the port and
    its socket, to be closed."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    return s.getsockname()[1], s


class FailureTest(SignCase):
    def test_each_failure_has_its_line_and_leaves_nothing(self):
        wrong = os.path.join(WORK, "wrong-password.txt")
        with open(wrong, "w") as f:
            f.write("not " + PASSWORD)
        no_signer = os.path.join(WORK, "empty-path")
        os.makedirs(no_signer, exist_ok=True)
        closing_port, stop = closing_server()
        self.addCleanup(stop)
        port, refusing = refusing_port()
        self.addCleanup(refusing.close)
        silent = "http://127.0.0.1:%d/" % port
        closing = "http://127.0.0.1:%d/" % closing_port
        cases = [
            ("wrong password in the environment",
             ["--sign-pkcs12", KEYS.rsa_p12, "--sign-password-env", "OTHER"], {"OTHER": "nope"},
             "signing failed: the password does not open %s" % KEYS.rsa_p12),
            ("wrong password in a file",
             ["--sign-pkcs12", KEYS.ec_p12, "--sign-password-file", wrong], {},
             "signing failed: the password does not open %s" % KEYS.ec_p12),
            ("key of another certificate",
             ["--sign-cert", KEYS.rsa_cert, "--sign-key", KEYS.ec_key], {},
             "signing failed: the key %s does not belong to the certificate %s"
             % (KEYS.ec_key, KEYS.rsa_cert)),
            ("timestamp server not listening",
             key_options("rsa p12") + ["--timestamp", silent], {},
             "signing failed: the timestamp server %s did not answer" % silent),
            ("timestamp server closing at once",
             key_options("ecdsa pem") + ["--timestamp", closing], {},
             "signing failed: the timestamp server %s did not answer" % closing),
            ("no osslsigncode", key_options("rsa p12"), {"PATH": no_signer},
             "signing failed: no signer osslsigncode was found (install osslsigncode, or name "
             "another signer with --sign-command)"),
            ("no signer of the template",
             ["--sign-command", "no-such-signer-here {in} {out}"], {},
             "signing failed: no signer no-such-signer-here was found"),
            ("a signer that fails",
             ["--sign-command", "sh -c \"echo refused by policy; exit 3\" {in} {out}"], {},
             "signing failed: the signer ended with status 3 (refused by policy)"),
            ("a signer that writes nothing", ["--sign-command", "true {in} {out}"], {},
             None),
        ]
        inputs = [self.jar, KEYS.rsa_p12, KEYS.ec_p12, KEYS.rsa_key, KEYS.ec_key, KEYS.rsa_cert]
        before = [digest(p) for p in inputs]
        for name, options, environ, line in cases:
            with self.subTest(name):
                result = self.pack("--out", self.path("App.exe"), *options, environ=environ)
                if line is None:
                    self.assertEqual(result[:2], (1, ""))
                    self.assertRegex(result[2], r"^quelvan-pack: signing failed: the signer's "
                                                r"output cannot be read: [^\n]+\n$")
                    self.assertEqual(os.listdir(self.tmp), [])
                else:
                    self.assertRefused(result, line)
        self.assertEqual([digest(p) for p in inputs], before)

    def test_an_earlier_output_stays_when_signing_fails(self):
        out = self.path("App.exe")
        with open(out, "wb") as f:
            f.write(b"earlier")
        result = self.pack("--out", out, "--sign-cert", KEYS.rsa_cert, "--sign-key", KEYS.ec_key)
        self.assertEqual(result[0], 1)
        self.assertEqual(os.listdir(self.tmp), ["App.exe"])
        self.assertEqual(read(out), b"earlier")

    def test_the_password_is_on_no_command_line(self):
        # An osslsigncode first on the PATH that notes its arguments, then
        # signs with the real one.
        folder = self.path("signer")
        os.makedirs(folder)
        log = os.path.join(WORK, "arguments.log")
        with open(os.path.join(folder, "osslsigncode"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\nexec "%s" "$@"\n'
                    % (log, shutil.which("osslsigncode")))
        os.chmod(os.path.join(folder, "osslsigncode"), 0o755)
        for key in ("rsa p12", "ecdsa p12"):
            with self.subTest(key=key):
                status, _, err = self.pack("--out", self.path("App.exe"), *key_options(key),
                                           "--timestamp", TSA.url, path_first=folder)
                self.assertEqual(status, 0, err)
        arguments = read(log).decode()
        os.remove(log)
        self.assertIn("-readpass\n/dev/fd/", arguments)
        self.assertNotIn(PASSWORD, arguments)

    def test_an_interrupted_signing_leaves_no_temporary_file(self):
        # A signer that copies its input to its output and then waits: both
        # the unsigned and the partly signed file exist when the signal
        # comes, to the tool alone (as kill sends it), which ends the signer
        # too, lest it write after the clean-up.
        signer = self.path("slow.sh")
        with open(signer, "w") as f:
            f.write('#!/bin/sh\necho $$ > "$(dirname "$0")/signer.pid"\ncp "$1" "$2"\n'
                    'sleep 60\ncp "$1" "$2.late"\n')
        os.chmod(signer, 0o755)
        os.makedirs(self.path("out"))
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                tool = subprocess.Popen(
                    [env("QUELVAN_PACK"), "--jar", self.jar, "--out", self.path("out/App.exe"),
                     "--sign-command", "%s {in} {out}" % signer],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                deadline = time.monotonic() + 30
                while len(os.listdir(self.path("out"))) < 2 and time.monotonic() < deadline:
                    time.sleep(0.01)
                seen = sorted(os.listdir(self.path("out")))
                tool.send_signal(number)
                out, err = tool.communicate(timeout=30)
                self.outputs += [out.decode(), err.decode()]
                self.assertEqual(len(seen), 2, seen)
                self.assertEqual(tool.returncode, -number)
                with open(self.path("signer.pid")) as f:
                    pid = int(f.read())
                deadline = time.monotonic() + 10
                while running(pid) and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertFalse(running(pid), "the signer still runs")
                self.assertEqual(os.listdir(self.path("out")), [])

if __name__ == "__main__":
    unittest.main()

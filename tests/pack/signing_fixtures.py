"""Throwaway signing keys and a timestamp server, for the tests that sign
with quelvan-pack.

    Keys(folder)          RSA and ECDSA code-signing keys with self-signed
                          certificates, as PEM files and as PKCS#12 files
                          locked with PASSWORD, made by openssl
    TimestampServer(keys) an RFC 3161 responder on 127.0.0.1 (openssl ts
                          -reply behind a small HTTP server); .url, .stop()
    verify(path, keys)    osslsigncode verify of a signed file, trusting
                          the test certificates: (passed, output)
    size_changing_signer(folder)
                          a folder holding an "osslsigncode" that runs the
                          real one, with a description that grows at each
                          signing, so each signature's table differs in size
                          from the one before
"""
import http.server
import os
import shutil
import subprocess
import tempfile
import threading

# The password of the PKCS#12 files: a text that no message of the tool
# or of the signer would hold by chance.
PASSWORD = "Kx7-unguessable-Vq2"

OPENSSL_EXTENSIONS = """[ext]
basicConstraints = critical, CA:true
keyUsage = critical, %s
extendedKeyUsage = critical, %s
"""


def openssl(*args, **kwargs):
    return subprocess.run(["openssl"] + list(args), check=True, capture_output=True,
                          timeout=120, **kwargs)


def self_signed(folder, name, key_args, usage):
    """A key and a self-signed certificate for `usage`; their paths."""
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    config = os.path.join(folder, name + ".cnf")
    with open(config, "w") as f:
        # A timestamp signer's key signs nothing else (OpenSSL insists).
        key_usage = "digitalSignature" if usage == "timeStamping" else "digitalSignature, keyCertSign"
        f.write(OPENSSL_EXTENSIONS % (key_usage, usage))
    openssl("req", "-x509", "-newkey", *key_args, "-nodes", "-days", "3", "-subj",
            "/CN=Quelvan test %s" % name, "-keyout", key, "-out", cert, "-config", config,
            "-extensions", "ext")
    return key, cert


class Keys:
    def __init__(self, folder):
        self.folder = folder
        self.rsa_key, self.rsa_cert = self_signed(folder, "rsa", ["rsa:3072"], "codeSigning")
        self.ec_key, self.ec_cert = self_signed(
            folder, "ecdsa", ["ec", "-pkeyopt", "ec_paramgen_curve:P-256"], "codeSigning")
        self.tsa_key, self.tsa_cert = self_signed(folder, "tsa", ["rsa:2048"], "timeStamping")
        self.rsa_p12 = self.pkcs12("rsa", self.rsa_key, self.rsa_cert)
        self.ec_p12 = self.pkcs12("ecdsa", self.ec_key, self.ec_cert)
        self.trusted = os.path.join(folder, "trusted.pem")
        with open(self.trusted, "w") as out:
            for cert in (self.rsa_cert, self.ec_cert):
                with open(cert) as f:
                    out.write(f.read())

    def pkcs12(self, name, key, cert):
        path = os.path.join(self.folder, name + ".p12")
        openssl("pkcs12", "-export", "-inkey", key, "-in", cert, "-out", path, "-passout",
                "env:QUELVAN_TEST_PASSWORD",
                env=dict(os.environ, QUELVAN_TEST_PASSWORD=PASSWORD))
        return path


TSA_CONFIG = """[tsa]
default_tsa = tsa1
[tsa1]
dir = {dir}
serial = {dir}/serial
crypto_device = builtin
signer_cert = {cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimestampServer:
    """openssl ts -reply answering POSTs of timestamp queries on loopback."""

    def __init__(self, keys):
        self.folder = tempfile.mkdtemp(dir=keys.folder)
        self.config = os.path.join(self.folder, "tsa.cnf")
        with open(self.config, "w") as f:
            f.write(TSA_CONFIG.format(dir=self.folder, cert=keys.tsa_cert, key=keys.tsa_key))
        with open(os.path.join(self.folder, "serial"), "w") as f:
            f.write("01\n")
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                reply = server.reply(query)
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.http.server_address[1]
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def reply(self, query):
        with self.lock:
            path = os.path.join(self.folder, "query.tsq")
            with open(path, "wb") as f:
                f.write(query)
            answer = os.path.join(self.folder, "reply.tsr")
            openssl("ts", "-reply", "-config", self.config, "-queryfile", path, "-out", answer)
            with open(answer, "rb") as f:
                return f.read()

    def stop(self):
        self.http.shutdown()
        self.http.server_close()


def verify(path, keys, timestamped=False):
    """osslsigncode verify, trusting the test certificates (and the test
    timestamp server's); (passed, output)."""
    args = ["osslsigncode", "verify", "-in", path, "-CAfile", keys.trusted]
    if timestamped:
        args += ["-TSA-CAfile", keys.tsa_cert]
    run = subprocess.run(args, capture_output=True, timeout=120)
    out = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
    return run.returncode == 0 and "Signature verification: ok" in out, out


SIZE_CHANGING_SIGNER = """#!/bin/sh
# Signs with the real osslsigncode; each signing's description is 16 bytes
# longer than the one before, so no two tables have the same size.
if [ "$1" = sign ]; then
  shift
  count_file="$(dirname "$0")/signings"
  count=$(cat "$count_file" 2>/dev/null || echo 0)
  count=$((count + 1))
  echo $count > "$count_file"
  description=$(printf "%0$((count * 16))d" 0)
  exec {real} sign -n "$description" "$@"
fi
exec {real} "$@"
"""


def size_changing_signer(folder, growing=True):
    """A folder to put first on the PATH: its osslsigncode signs with the
    real one, a description growing at each signing when `growing` (else
    the same at every signing but the first). Its file "signings" counts
    the runs."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "osslsigncode")
    script = SIZE_CHANGING_SIGNER.replace("{real}", shutil.which("osslsigncode"))
    if not growing:
        script = script.replace("$((count * 16))", "$(( count == 1 ? 16 : 64 ))")
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)
    return folder


def signings(folder):
    """How many times the signer of size_changing_signer signed."""
    with open(os.path.join(folder, "signings")) as f:
        return int(f.read())

#!/usr/bin/python3
"""Counts the signings that quelvan-pack's comment loop needs when it signs
with a timestamp: packs and signs the same JAR RUNS times (default 50) with
each throwaway key (RSA-3072 and ECDSA P-256, made by openssl) and a
timestamp from openssl's RFC 3161 responder on loopback, and prints, per
key, how many runs took 1, 2, 3, ... signings, the table sizes seen, and
that every signed executable is still the JAR (its end record's comment
ends the file).

Usage: sign_loop.py QUELVAN_PACK JAR [RUNS]

The signings are counted by an osslsigncode put first on the PATH that
notes each "sign" and runs the real one. A measurement, not a test.
"""
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "pack"))

import signing_fixtures  # noqa: E402

COUNTER = """#!/bin/sh
if [ "$1" = sign ]; then echo sign >> "$(dirname "$0")/signings"; fi
exec {real} "$@"
"""


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    tool, jar = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    runs = int(argv[3]) if len(argv) == 4 else 50
    work = tempfile.mkdtemp(prefix="sign-loop-")
    try:
        keys = signing_fixtures.Keys(work)
        server = signing_fixtures.TimestampServer(keys)
        counter = os.path.join(work, "bin")
        os.makedirs(counter)
        with open(os.path.join(counter, "osslsigncode"), "w") as f:
            f.write(COUNTER.replace("{real}", shutil.which("osslsigncode")))
        os.chmod(os.path.join(counter, "osslsigncode"), 0o755)
        env = dict(os.environ, PATH=counter + os.pathsep + os.environ["PATH"])
        log = os.path.join(counter, "signings")
        out = os.path.join(work, "App.exe")
        for name, options in (("RSA-3072", ["--sign-cert", keys.rsa_cert, "--sign-key", keys.rsa_key]),
                              ("ECDSA P-256", ["--sign-cert", keys.ec_cert, "--sign-key", keys.ec_key])):
            counts, sizes = collections.Counter(), collections.Counter()
            for _ in range(runs):
                if os.path.exists(log):
                    os.remove(log)
                run = subprocess.run([tool, "--jar", jar, "--out", out, "--timestamp", server.url]
                                     + options, capture_output=True, env=env, timeout=300)
                if run.returncode != 0:
                    print("%s: quelvan-pack failed: %s" % (name, run.stderr.decode().strip()))
                    return 1
                with open(log) as f:
                    counts[len(f.read().split())] += 1
                with open(out, "rb") as f:
                    data = f.read()
                end = data.rfind(b"PK\x05\x06")
                if end + 22 + struct.unpack_from("<H", data, end + 20)[0] != len(data):
                    print("%s: the signed executable is no longer the JAR" % name)
                    return 1
                sizes[len(data)] += 1
                os.remove(out)
            total = sum(n * c for n, c in counts.items())
            print("%s, %d timestamped runs: %s; %d signings in all (%.2f a run); file sizes %s"
                  % (name, runs, ", ".join("%d run(s) took %d" % (c, n)
                                            for n, c in sorted(counts.items())),
                     total, total / runs,
                     ", ".join("%d (%d)" % (s, c) for s, c in sorted(sizes.items()))))
        server.stop()
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks the compile lines of the Octave package's Makefile for a 64-bit
and for a 32-bit x86 compiler: every source gets the exact-arithmetic flags
of the CMake build, and the SSE2 flags exactly when the compiler that
mkoctfile names targets 32-bit x86.  make runs with -n, under a stand-in
mkoctfile that names the compiler and otherwise answers as the real one.

  package_flags.py --tarball TGZ --mkoctfile MKOCTFILE --cxx32 CXX
                   --flags=FLAG,... --flags-x86-32=FLAG,...
"""
import argparse
import os
import subprocess
import sys
import tarfile
import tempfile

STAND_IN = """#!/bin/sh
case "$1 $2" in
  "-p CXX") echo "$TESSARY_TEST_CXX" ;;
  "-p CXXFLAGS") echo ;;
  *) exec {real} "$@" ;;
esac
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarball", required=True)
    ap.add_argument("--mkoctfile", required=True)
    ap.add_argument("--cxx32", required=True)
    ap.add_argument("--flags", required=True)
    ap.add_argument("--flags-x86-32", required=True)
    a = ap.parse_args()
    flags, flags_x86_32 = set(a.flags.split(",")), set(a.flags_x86_32.split(","))
    bad = []

    with tempfile.TemporaryDirectory() as tmp:
        with tarfile.open(a.tarball) as t:
            t.extractall(tmp)
        (top,) = os.listdir(tmp)
        src = os.path.join(tmp, top, "src")
        sources = sorted(os.path.relpath(os.path.join(d, f), src)
                         for d, _, files in os.walk(src) for f in files if f.endswith(".cpp"))
        fake = os.path.join(tmp, "mkoctfile")
        with open(fake, "w") as f:
            f.write(STAND_IN.format(real=a.mkoctfile))
        os.chmod(fake, 0o755)
        native = subprocess.run([a.mkoctfile, "-p", "CXX"], capture_output=True,
                                text=True, check=True).stdout.strip()

        for cxx, x86_32 in ((native, False), (a.cxx32, True)):
            out = subprocess.run(["make", "-n", "-C", src, f"MKOCTFILE={fake}"],
                                 env=dict(os.environ, TESSARY_TEST_CXX=cxx),
                                 capture_output=True, text=True, check=True).stdout
            compiles = [l.split() for l in out.splitlines() if " -c " in l]
            compiled = sorted(w for l in compiles for w in l if w.endswith(".cpp"))
            if compiled != sources:
                bad.append(f"{cxx}: compiles {compiled}, not {sources}")
            want = flags | {"-DTESSARY_UTF8_MESSAGES"} | (flags_x86_32 if x86_32 else set())
            for line in compiles:
                has = set(line)
                if not want <= has:
                    bad.append(f"{cxx}: without {sorted(want - has)}: {' '.join(line)}")
                if not x86_32 and flags_x86_32 & has:
                    bad.append(f"{cxx}: with {sorted(flags_x86_32 & has)}: {' '.join(line)}")

    for b in bad:
        print(b)
    print(f"package Makefile: {len(sources)} sources, 2 compilers, {len(bad)} problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

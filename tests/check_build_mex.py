#!/usr/bin/env python3
"""tools/build_mex.m under Octave's own mex, from a clean copy of the source
tree (no build folder, nothing of CMake's): it builds both modules into
build/mex below the copy, puts their help files beside them and prints the
line that adds them to the path; given a folder, it builds there instead.
The modules must then give, for every call of the case files, the bytes the
CMake build's native host gives (results bit for bit, sizes and messages).

  check_build_mex.py --octave OCTAVE --source SOURCE_DIR
                     --native HOST --cases FILE --batch-native HOST --batch-cases FILE
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import compare_hosts

FLAGS = ["--no-gui", "--norc", "--no-history", "--quiet"]
MODULE_FILES = ["tessary.m", "tessary.mex", "tessary_batch.m", "tessary_batch.mex"]


def clean_copy(source, dest):
    """The source tree without its build folders and version control."""
    def skip(folder, names):
        if os.path.samefile(folder, source):
            return [n for n in names if n.startswith("build") or n == ".git"]
        return []
    shutil.copytree(source, dest, ignore=skip)


def build(octave, tree, call):
    out = subprocess.run([octave, *FLAGS, "--eval", f"addpath('tools'); {call}"], cwd=tree,
                         capture_output=True, text=True, timeout=900)
    print(out.stdout, out.stderr[-3000:])
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--batch-native", required=True)
    ap.add_argument("--batch-cases", required=True)
    a = ap.parse_args()
    bad = []
    with tempfile.TemporaryDirectory(prefix="tessary-build-mex-") as d:
        tree = os.path.join(d, "tree")
        clean_copy(a.source, tree)
        default = os.path.join(tree, "build", "mex")
        chosen = os.path.join(d, "elsewhere")

        # build_mex with no argument, then with a folder of the caller's.
        for call, folder in (("build_mex", default), (f"build_mex('{chosen}')", chosen)):
            out = build(a.octave, tree, call)
            if out.returncode != 0:
                bad.append(f"{call} failed ({out.returncode})")
                continue
            if f"addpath('{folder}')" not in out.stdout.splitlines():
                bad.append(f"{call} did not print addpath('{folder}')")
            got = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            if got != MODULE_FILES:
                bad.append(f"{call} left {got} in {folder}, not {MODULE_FILES}")
            if not re.search(r"tessary_batch from .* and (\d+) core sources", out.stdout):
                bad.append(f"{call} did not report the core's sources")

        # Both modules against the CMake build's native host, bit for bit.
        if os.path.isdir(default):
            for function, native, cases in (("tessary", a.native, a.cases),
                                            ("tessary_batch", a.batch_native, a.batch_cases)):
                case_lines, calls, want = compare_hosts.read_cases(cases, native)
                got = compare_hosts.octave_lines(a.octave, f"addpath('{default}');", function,
                                                 calls)
                found = compare_hosts.differences(case_lines, calls, want, got, "octave")
                bad += [f"{function}: {b}" for b in found]
                print(f"{function}: {len(calls)} calls compared, {len(found)} differences")
    print("\n".join(bad) or "build_mex: all checks passed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

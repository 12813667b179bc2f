#!/usr/bin/env python3
"""The first run of a new user: `bash tools/build.sh demo` into a build
folder of its own prints tessary's and tessary_batch's lines, and leaves
both modules in its octave/ folder, each with its help file.  Then a
fresh build of one module alone (the target tessary_octave) leaves that
module and its help file there and nothing of the other: no help file
stands without its module, where Octave would take it for a script.

  check_demo.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

source = sys.argv[1]
bad = []


def run(cmd, **kw):
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=900, **kw)
    if out.returncode != 0:
        print(out.stdout[-4000:], out.stderr[-4000:])
        sys.exit(f"{' '.join(cmd[:3])} failed ({out.returncode})")
    return out.stdout


def octave_folder(build):
    return sorted(os.listdir(os.path.join(build, "octave")))


with tempfile.TemporaryDirectory(prefix="tessary-demo-") as d:
    demo = os.path.join(d, "demo")
    out = run(["bash", os.path.join(source, "tools", "build.sh"), "demo"],
              env=dict(os.environ, TESSARY_BUILD_DIR=demo))
    print(out[-600:])
    if not re.search(r"^y = 1\.4800$", out, re.M):
        bad.append("no line y = 1.4800")
    if not re.search(r"^Y =\s+1\.0900\s+2\.2500\s+3\.4700$", out, re.M):
        bad.append("no line Y = 1.0900 2.2500 3.4700")
    want = ["tessary.m", "tessary.mex", "tessary_batch.m", "tessary_batch.mex"]
    if octave_folder(demo) != want:
        bad.append(f"the demo's octave/ holds {octave_folder(demo)}, not {want}")

    one = os.path.join(d, "one")
    run(["cmake", "-S", source, "-B", one, "-DCMAKE_BUILD_TYPE=Release", "-DTESSARY_TESTS=OFF",
         "-DTESSARY_BENCH=OFF", "-DTESSARY_WINDOWS=OFF", "-DTESSARY_OCTAVE=ON"])
    if os.path.exists(os.path.join(one, "octave")) and octave_folder(one):
        bad.append(f"configuring alone puts {octave_folder(one)} in octave/")
    run(["cmake", "--build", one, "-j", str(os.cpu_count() or 2), "--target", "tessary_octave"])
    if octave_folder(one) != ["tessary.m", "tessary.mex"]:
        bad.append(f"building tessary alone puts {octave_folder(one)} in octave/")

print("\n".join(bad) or "first run: all checks passed")
sys.exit(1 if bad else 0)

#!/usr/bin/env python3
"""Runs a Rician noise example, examples/rician_noise.m (an image) or
examples/rician_volume.m (a volume), as a user would, without a display,
and checks its output: the picture is written beside the script, and sigma
estimated from the background lies within what sampling explains of the
true one.

  check_rician_noise.py OCTAVE SCRIPT --path MODULE_DIR
  check_rician_noise.py OCTAVE SCRIPT --eval CODE

The script is copied into a folder of its own and run there: with --path,
`octave-cli --path MODULE_DIR NAME.m`; with --eval, `octave-cli --eval
CODE` (say "pkg load tessary; rician_noise", or "rician_noise" alone for
the script to load the installed package itself).

The bound: the estimate mean(R) / sqrt(pi/2) over K Rayleigh(sigma) pixels
has standard deviation sigma sqrt((4 - pi) / pi) / sqrt(K) (the Rayleigh
variance (4 - pi) / 2 sigma^2 over pi / 2); allowed, 4 of them, plus
0.005 / sqrt(pi/2) for the grid (each draw within 0.005 + 5e-5 of the
exact quantile).
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

OCTAVE_FLAGS = ["--no-gui", "--norc", "--no-history", "--quiet"]


def run_example(octave, script, path=None, eval_code=None, env=None):
    """Runs a copy of script in a folder of its own, with --path path or
    --eval eval_code, and no display.  Returns the run and the picture's
    bytes (None when none was written)."""
    name = os.path.basename(script)
    with tempfile.TemporaryDirectory(prefix="tessary-example-") as d:
        shutil.copy(script, d)
        args = ["--path", path, name] if path else ["--eval", eval_code]
        env = dict(env or os.environ)
        env.pop("DISPLAY", None)
        out = subprocess.run([octave, *OCTAVE_FLAGS, *args], capture_output=True, text=True,
                             timeout=600, cwd=d, env=env)
        png = os.path.join(d, os.path.splitext(name)[0] + ".png")
        picture = open(png, "rb").read() if os.path.exists(png) else None
    print(out.stdout, out.stderr)
    return out, picture


def noise_problems(out, picture):
    """What is wrong with a Rician noise example's run."""
    if out.returncode != 0:
        return [f"the script failed ({out.returncode})"]
    bad = []
    found = re.findall(r"background: (\d+) (?:pixels|voxels), sigma estimated (\S+) "
                       r"\(true (\S+)\)", out.stdout)
    if len(found) != 1:
        bad.append(f"expected one estimate, found {found}")
    else:
        k, estimate, sigma = int(found[0][0]), float(found[0][1]), float(found[0][2])
        bound = (4 * sigma * math.sqrt((4 - math.pi) / math.pi) / math.sqrt(k)
                 + 0.00504 / math.sqrt(math.pi / 2))
        if k < 100 or abs(estimate - sigma) > bound:
            bad.append(f"{k} pixels: sigma estimated {estimate}, true {sigma}, "
                       f"bound {bound:.3f}")
    if not re.search(r"^(\d+)x\1 phantom, \d+ distinct values, sigma = |"
                     r"^\d+x\d+x\d+ volume, \d+ scaled phantoms, \d+ distinct values, sigma = ",
                     out.stdout, re.M):
        bad.append("no line on the phantom or the volume")
    if not (picture and len(picture) > 10000 and picture.startswith(b"\x89PNG")):
        bad.append("no picture beside the script")
    return bad


def example_main(problems):
    """The command line of an example's check: OCTAVE SCRIPT, run with
    --path FOLDER or --eval CODE, its output judged by problems(out,
    picture); exits 1 on any problem."""
    ap = argparse.ArgumentParser()
    ap.add_argument("octave")
    ap.add_argument("script")
    how = ap.add_mutually_exclusive_group(required=True)
    how.add_argument("--path")
    how.add_argument("--eval")
    a = ap.parse_args()
    bad = problems(*run_example(a.octave, a.script, a.path, a.eval))
    print("\n".join(bad) or f"{os.path.basename(a.script)}: all checks passed")
    return 1 if bad else 0


def main():
    return example_main(noise_problems)


if __name__ == "__main__":
    sys.exit(main())

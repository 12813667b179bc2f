#!/usr/bin/env python3
"""Runs examples/rician_noise.m on a small phantom and checks its output:
the picture is written, and sigma estimated from the background lies
within what sampling explains of the true one.

  check_rician_noise.py OCTAVE SCRIPT MODULE_DIR PNG N

The bound: the estimate mean(R) / sqrt(pi/2) over K Rayleigh(sigma) pixels
has standard deviation sigma sqrt((4 - pi) / pi) / sqrt(K) (the Rayleigh
variance (4 - pi) / 2 sigma^2 over pi / 2); allowed, 4 of them, plus
0.005 / sqrt(pi/2) for the grid (each draw within 0.005 + 5e-5 of the
exact quantile).
"""
import math
import os
import re
import subprocess
import sys

octave, script, module_dir, png, n = sys.argv[1:6]
if os.path.exists(png):
    os.remove(png)
out = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet",
                      "--path", module_dir, script, n, png],
                     capture_output=True, text=True, timeout=600)
print(out.stdout, out.stderr)
if out.returncode != 0:
    sys.exit("the script failed")
bad = []
found = re.findall(r"background: (\d+) pixels, sigma estimated (\S+) \(true (\S+)\)", out.stdout)
if len(found) != 1:
    bad.append(f"expected one estimate, found {found}")
else:
    k, estimate, sigma = int(found[0][0]), float(found[0][1]), float(found[0][2])
    bound = 4 * sigma * math.sqrt((4 - math.pi) / math.pi) / math.sqrt(k) + 0.00504 / math.sqrt(math.pi / 2)
    if k < 100 or abs(estimate - sigma) > bound:
        bad.append(f"{k} pixels: sigma estimated {estimate}, true {sigma}, bound {bound:.3f}")
if not re.search(rf"{n}x{n} phantom, \d+ distinct values, sigma = ", out.stdout):
    bad.append("no line on the phantom")
if not (os.path.exists(png) and os.path.getsize(png) > 10000):
    bad.append(f"no picture at {png}")
print("\n".join(bad) or "rician noise example: all checks passed")
sys.exit(1 if bad else 0)

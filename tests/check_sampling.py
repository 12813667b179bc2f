#!/usr/bin/env python3
"""Runs examples/rice_sampling.m on a small count and checks its output: the
picture is written, and each Kolmogorov-Smirnov distance is within what
sampling and the grid explain.

  check_sampling.py OCTAVE SCRIPT MODULE_DIR PNG N

The bound: 1.63/sqrt(N), the KS statistic's 1% critical value, plus the
grid's share, max density * 0.0051 (draws lie within 0.005 + 5e-5 of the
exact quantile; the densities' maxima are 0.61, 0.81 and 0.40 for the three
parameter sets of the script).
"""
import math
import os
import re
import subprocess
import sys

octave, script, module_dir, png, n = sys.argv[1:6]
n = int(n)
if os.path.exists(png):
    os.remove(png)
out = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet",
                      "--path", module_dir, script, str(n), png],
                     capture_output=True, text=True, timeout=600)
print(out.stdout, out.stderr)
if out.returncode != 0:
    sys.exit("the script failed")
peaks = {(0.0, 1.0): 0.61, (2.0, 0.5): 0.81, (10.0, 1.0): 0.40}
found = re.findall(r"nu = (\S+), sigma = (\S+): (\d+) draws, KS distance (\S+)", out.stdout)
bad = []
if len(found) != len(peaks):
    bad.append(f"expected {len(peaks)} samples, found {len(found)}")
for nu, sigma, draws, ks in found:
    bound = 1.63 / math.sqrt(n) + peaks[(float(nu), float(sigma))] * 0.0051
    if int(draws) != n or float(ks) > bound:
        bad.append(f"nu={nu} sigma={sigma}: {draws} draws, KS {ks} above {bound:.4f}")
if not os.path.getsize(png) > 10000:
    bad.append(f"no picture at {png}")
print("\n".join(bad) or "sampling example: all checks passed")
sys.exit(1 if bad else 0)

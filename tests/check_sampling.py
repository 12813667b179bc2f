#!/usr/bin/env python3
"""Runs examples/rice_sampling.m as a user would, without a display, and
checks its output: the picture is written beside the script, and each
Kolmogorov-Smirnov distance is within what sampling and the grid explain.

  check_sampling.py OCTAVE SCRIPT --path MODULE_DIR
  check_sampling.py OCTAVE SCRIPT --eval CODE

The script runs from a copy in a folder of its own, as
check_rician_noise.py runs its examples.

The bound: 1.63/sqrt(N), the KS statistic's 1% critical value for the N
draws the script reports, plus the grid's share, max density * 0.0051
(draws lie within 0.005 + 5e-5 of the exact quantile; the densities'
maxima are 0.61, 0.81 and 0.40 for the three parameter sets of the
script).
"""
import math
import re
import sys

from check_rician_noise import example_main

PEAKS = {(0.0, 1.0): 0.61, (2.0, 0.5): 0.81, (10.0, 1.0): 0.40}


def sampling_problems(out, picture):
    """What is wrong with the sampling example's run."""
    if out.returncode != 0:
        return [f"the script failed ({out.returncode})"]
    found = re.findall(r"nu = (\S+), sigma = (\S+): (\d+) draws, KS distance (\S+)", out.stdout)
    bad = []
    if len(found) != len(PEAKS):
        bad.append(f"expected {len(PEAKS)} samples, found {len(found)}")
    for nu, sigma, draws, ks in found:
        n = int(draws)
        bound = 1.63 / math.sqrt(n) + PEAKS[(float(nu), float(sigma))] * 0.0051
        if n < 1000 or float(ks) > bound:
            bad.append(f"nu={nu} sigma={sigma}: {draws} draws, KS {ks} above {bound:.4f}")
    if not (picture and len(picture) > 10000 and picture.startswith(b"\x89PNG")):
        bad.append("no picture beside the script")
    return bad


def main():
    return example_main(sampling_problems)


if __name__ == "__main__":
    sys.exit(main())

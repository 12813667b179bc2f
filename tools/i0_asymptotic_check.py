#!/usr/bin/env python3
"""Checks, in 50-digit arithmetic (mpmath), how far the 12-term asymptotic
expansion of e^-z I0(z) that rice_pdf's scaled form uses,

    e^-z I0(z) ~ (2 pi z)^-1/2 * sum_{k=0..11} ((2k-1)!!)^2 / (k! (8z)^k),

is from the true value over z in [Z_LO, 70], the range where the cheap
density uses it in place of the power series
(rice/density/rice_cheap_pdf.cpp).  The error falls as the first omitted
term does, like z^-12; the bound there assumes
a relative 1e-10 (Z_LO/z)^12.  The script prints the largest relative error
times (z/Z_LO)^12 on a dense grid and fails if it exceeds 1e-10.

Usage: python3 tools/i0_asymptotic_check.py
"""
import sys

import mpmath as mp

mp.mp.dps = 50
Z_LO = 15
BOUND = mp.mpf("1e-10")
TERMS = 12


def expansion(z):
    s, t = mp.mpf(1), mp.mpf(1)
    u = 1 / (8 * z)
    for k in range(1, TERMS):
        t = t * mp.mpf((2 * k - 1) ** 2) / k * u
        s += t
    return s / mp.sqrt(2 * mp.pi * z)


worst, at = mp.mpf(0), None
z = mp.mpf(Z_LO)
while z <= 70:
    exact = mp.besseli(0, z) * mp.exp(-z)
    err = abs(expansion(z) / exact - 1) * (z / Z_LO) ** 12
    if err > worst:
        worst, at = err, z
    z += mp.mpf("0.01") if z < 20 else mp.mpf("0.25")
print(f"largest relative error of the expansion times (z/{Z_LO})^12 on [{Z_LO}, 70]: "
      f"{mp.nstr(worst, 3)} at z = {mp.nstr(at, 6)} (bound {mp.nstr(BOUND, 2)})")
sys.exit(0 if worst <= BOUND else 1)

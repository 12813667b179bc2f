#!/usr/bin/env python3
"""Checks, in 50-digit arithmetic (mpmath), how far the 12-term asymptotic
expansion of e^-z I0(z) that rice_pdf's scaled form uses,

    e^-z I0(z) ~ (2 pi z)^-1/2 * sum_{k=0..11} ((2k-1)!!)^2 / (k! (8z)^k),

is from the true value over z in [Z_LO, 70], the range where the cheap
density uses it in place of the power series
(rice/density/rice_cheap_pdf.cpp).  The error falls as the first omitted
term does, like z^-12; the bound there assumes
a relative 1e-10 (Z_LO/z)^12.

Proof.  e^-z I0(z) = (1/pi) int_0^2 e^-zt (t (2 - t))^-1/2 dt
= c int_0^2 e^-zt t^-1/2 (1 - t/2)^-1/2 dt, c = 1/(pi sqrt 2), and
(1 - s)^-1/2 = sum_k b_k s^k with b_k = C(2k, k)/4^k, positive and
decreasing.  Integrating the first K = 12 terms over (0, inf) gives the
expansion E_K exactly, so
    e^-z I0(z) - E_K = c (A - C),
    A = int_0^2 e^-zt t^-1/2 R_K(t/2) dt,  C = int_2^inf e^-zt t^-1/2 P_K(t/2) dt,
with P_K the first K terms and R_K the rest, both >= 0: the error is at
most c (A + C).  As b_k decreases, R_K(s) <= b_K s^K / (1 - s) and
R_K(s) <= s^K sum_j b_j s^j = s^K (1 - s)^-1/2.  So A <= A0 + A1 with
    A0 = int_0^1: R_K <= 2 b_K s^K (s <= 1/2), at most
         2 b_K 2^-K Gamma(K + 1/2) z^-(K + 1/2) (the integral to infinity);
    A1 = int_1^2 e^-zt t^-1/2 (t/2)^K min(b_K/(1 - t/2), (1 - t/2)^-1/2) dt.
And e^-z I0(z) >= c int_0^2 e^-zt t^-1/2 dt = c sqrt(pi/z) erf(sqrt(2z)).
The relative error is thus at most B(z) = (A0 + A1 + C)/(sqrt(pi/z) erf),
and B(z) (z/15)^12 is non-increasing for z >= 15: A0 z^(K + 1/2) is
constant, erf grows, and A1 and C integrate e^-zt z^12.5 over t >= 1,
which falls with z once z > 12.5.  So B(z) <= B(15) (15/z)^12 for all
z >= 15: the script computes B(15) (quadrature of smooth integrands, the
end point singularity of (1 - t/2)^-1/2 integrable) and fails if it
exceeds 1e-10.  It also samples the true error on a dense grid (every
0.01 up to z = 20, every 0.25 beyond) and fails if that exceeds 1e-10.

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


def proved_bound(z):
    """B(z) of the proof above."""
    K = TERMS
    b = [mp.binomial(2 * k, k) / mp.mpf(4) ** k for k in range(K + 1)]
    half = mp.mpf(1) / 2
    a0 = 2 * b[K] * mp.mpf(2) ** -K * mp.gamma(K + half) * z ** -(K + half)
    switch = 2 * (1 - b[K] ** 2)  # where b_K/(1 - s) meets (1 - s)^-1/2

    def a1(t):
        s = t / 2
        return mp.exp(-z * t) * t ** -half * s ** K * min(b[K] / (1 - s), (1 - s) ** -half)

    def c(t):
        return mp.exp(-z * t) * t ** -half * sum(b[k] * (t / 2) ** k for k in range(K))

    total = a0 + mp.quad(a1, [1, switch, 2]) + mp.quad(c, [2, 3, mp.inf])
    return total / (mp.sqrt(mp.pi / z) * mp.erf(mp.sqrt(2 * z)))


proved = proved_bound(mp.mpf(Z_LO))
print(f"proved: relative error of the expansion at most {mp.nstr(proved, 3)} (z/{Z_LO})^-12 "
      f"for every z >= {Z_LO} (bound {mp.nstr(BOUND, 2)})")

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
sys.exit(0 if worst <= BOUND and proved <= BOUND else 1)

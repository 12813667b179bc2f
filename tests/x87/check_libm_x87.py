#!/usr/bin/env python3
"""Measures the Windows module's pow and exp (mingw-w64's, x87 code) under
Wine at an x87 precision control of 53 and of 64 bits, against correctly
rounded references from mpmath, and fails where their error exceeds what
the bounded walk's bound assumes (density/rice_cheap_pdf.cpp, step 1):

  pow(m, i)  relative error at most POW_REL (2^-44) where the result is
             normal, for the calls rice_pdf's series makes: m = z^2/4 for
             z in (0, 70), i = 1, 2, ... to the series' end;
  exp(-a)    relative error at most EXP_REL (2^-50) where the result is
             normal, absolute at most 2^-1074 where it is subnormal, for a
             in [0, 750].

  check_libm_x87.py WINE LIBM_X87_EXE [--native-pdf NATIVE_EXE]
                    [--seed N] [--series K] [--exps K] [--pdfs K]

Prints, for each precision, the number of calls, how many differ from the
correctly rounded result, and the largest error in ulps and as a relative
power of two.  With --native-pdf (the same program built natively) it also
counts the densities rice_pdf(x, nu, sigma) that differ from the native
build's in the series branch (z < 70), and by how many ulps at most: the
last bits that pow moves, which the quantiles do not show except for a p
within a few ulps of a grid sum.  Those counts are reported, not judged.
"""
import argparse
import math
import random
import struct
import subprocess
import sys

import mpmath

POW_REL = 2.0 ** -44
EXP_REL = 2.0 ** -50
SUBNORMAL_ABS = 2.0 ** -1074
mpmath.mp.prec = 400


def hexbits(x):
    return struct.pack(">d", x).hex()


def from_hex(h):
    return struct.unpack(">d", bytes.fromhex(h))[0]


def series_calls(z):
    """The pow calls rice_pdf's series makes at z, in double arithmetic."""
    m = z * z * 0.25
    calls, fact = [], 1.0
    for i in range(1, 1000):
        fact = i * fact
        try:
            pw = m ** i  # glibc's: close enough to find the end
        except OverflowError:
            break
        calls.append((m, i))
        sq = fact * fact
        term = pw / fact / fact if math.isinf(sq) else pw / sq
        if not abs(term) >= 1e-8:
            break
    return calls


def ulp(x):
    return math.ulp(x)


def measure(wine, exe, bits, pows, exps):
    lines = [f"pow {hexbits(m)} {i}" for m, i in pows] + [f"exp {hexbits(a)}" for a in exps]
    out = subprocess.run([wine, exe, str(bits)], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit(f"{exe} failed ({out.returncode}): {out.stderr}")
    got = [from_hex(l.strip()) for l in out.stdout.split()]
    if len(got) != len(lines):
        sys.exit(f"{len(got)} results for {len(lines)} calls")
    res = {"pow": [0, 0, 0.0, 0.0, 0], "exp": [0, 0, 0.0, 0.0, 0]}  # n, differ, ulps, rel, over
    for k, g in enumerate(got):
        if k < len(pows):
            m, i = pows[k]
            exact = mpmath.mpf(m) ** i
            kind, bound = "pow", POW_REL
        else:
            exact = mpmath.exp(-mpmath.mpf(exps[k - len(pows)]))
            kind, bound = "exp", EXP_REL
        r = res[kind]
        r[0] += 1
        rounded = float(exact)
        if g != rounded:
            r[1] += 1
        err = abs(mpmath.mpf(g) - exact)
        if rounded >= 2.2250738585072014e-308:
            rel = float(err / exact)
            r[2] = max(r[2], float(err / ulp(rounded)))
            r[3] = max(r[3], rel)
            r[4] += rel > bound
        else:
            r[4] += float(err) > SUBNORMAL_ABS
    return res


def pdf_lines(rng, n):
    """Densities in the series branch: x on the grid's scale, z < 70."""
    lines = []
    while len(lines) < n:
        nu = rng.uniform(0, 100)
        sigma = 0.02 * 500.0 ** rng.random()
        x = rng.uniform(0.01, nu + 8 * sigma)
        if abs(nu) * x / (sigma * sigma) < 70:
            lines.append(f"pdf {hexbits(x)} {hexbits(nu)} {hexbits(sigma)}")
    return lines


def pdf_differences(cmd, lines, native):
    out = subprocess.run(cmd, input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=600)
    got = [from_hex(l.strip()) for l in out.stdout.split()]
    differ, ulps = 0, 0.0
    for g, w in zip(got, native):
        if g != w:
            differ += 1
            ulps = max(ulps, abs(g - w) / math.ulp(w) if w else float("inf"))
    return differ, ulps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wine")
    ap.add_argument("exe")
    ap.add_argument("--seed", type=int, default=16)
    ap.add_argument("--series", type=int, default=400, help="random z, each a whole series")
    ap.add_argument("--exps", type=int, default=4000)
    ap.add_argument("--pdfs", type=int, default=4000)
    ap.add_argument("--native-pdf")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    pows = []
    for _ in range(a.series):
        pows += series_calls(rng.uniform(0.0, 70.0))
    for z in (69.0, 69.25, 69.3, 69.999):  # the series' end near its overflow
        pows += series_calls(z)
    exps = [rng.uniform(0.0, 750.0) for _ in range(a.exps)]
    exps += [rng.uniform(0.0, 1.0) for _ in range(a.exps // 4)]
    exps += [rng.uniform(700.0, 746.0) for _ in range(a.exps // 4)]
    failed = False
    for bits in (53, 64):
        res = measure(a.wine, a.exe, bits, pows, exps)
        for kind in ("pow", "exp"):
            n, differ, ulps, rel, over = res[kind]
            lg = math.log2(rel) if rel > 0 else float("-inf")
            print(f"x87 precision {bits}: {kind}: {n} calls, {differ} differ from the correctly "
                  f"rounded result, largest error {ulps:.2f} ulp (relative 2^{lg:.2f}), "
                  f"{over} beyond the bound")
            failed |= over > 0
    if a.native_pdf:
        lines = pdf_lines(rng, a.pdfs)
        out = subprocess.run([a.native_pdf, "64"], input="\n".join(lines) + "\n",
                             capture_output=True, text=True, timeout=600)
        native = [from_hex(l.strip()) for l in out.stdout.split()]
        for bits in (53, 64):
            differ, ulps = pdf_differences([a.wine, a.exe, str(bits)], lines, native)
            print(f"x87 precision {bits}: rice_pdf: {len(lines)} densities (z < 70), {differ} "
                  f"differ from the native build's, by at most {ulps:.1f} ulp")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

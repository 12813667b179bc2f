#!/usr/bin/env python3
"""Checks, in 40-digit arithmetic (mpmath), the constants and the formula
that the closed form's bound rests on (rice/crossing/rice_closed_form.cpp):

- the Euler-Maclaurin coefficients B_2m/(2m)! for m = 1, 2, 3 and the
  remainder's |B_8|/8! (twice it bounds |P_8 - B_8|/8!), and the
  remainder's factor R_EM;
- int_0^inf |He_9(t)| e^(-t^2/2) dt against its Cauchy-Schwarz bound 755.0;
- the derivatives g^(2m-1) = -s2^-m He_2m(t) e^(-t^2/2) of the Rayleigh
  density g(x) = (x/s2) e^(-x^2/(2 s2)), t = x/sqrt(s2);
- the maxima used in the rounding bounds;
- the closed form A_k against the rule's sum sum_{j<=k} c g(j c), with c the
  double nearest 0.01, for several k and s2: within R_EM w^4, w = c^2/s2;
- that every term up to T = 30 is normal and every later one below half an
  ulp of 1/2.

and, for the closed form at high SNR (rice/crossing/rice_closed_scaled.cpp),
its Gauss-Legendre nodes and weights and the constants of its bound.

Exits 1 if any fails.
"""
import sys

import mpmath as mp

mp.mp.dps = 40
C = mp.mpf(0.01)  # the double 0.01, exactly
U = mp.mpf(2) ** -53
R_EM = mp.mpf("1.25e-3")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def he(n, t):
    """Probabilists' Hermite polynomial He_n(t)."""
    return mp.hermite(n, t / mp.sqrt(2)) * mp.mpf(2) ** (-mp.mpf(n) / 2)


def close(a, b):
    return abs(a - b) <= mp.mpf(10) ** -35 * abs(b)


for m, inv in ((1, 12), (2, -720), (3, 30240)):
    b = mp.bernoulli(2 * m) / mp.factorial(2 * m)
    check(close(b, mp.mpf(1) / inv), f"B_{2*m}/{2*m}! = {'-' if inv < 0 else ''}1/{abs(inv)}")
b8 = abs(mp.bernoulli(8)) / mp.factorial(8)
check(close(b8, mp.mpf(1) / 1209600), "|B_8|/8! = 1/1209600")

he9 = mp.quad(lambda t: abs(he(9, t)) * mp.exp(-t * t / 2), [0, 0.7, 1.5, 2.3, 3.2, 4.5, 7, mp.inf])
cs = mp.sqrt(mp.sqrt(mp.pi / 2) ** 2 * mp.factorial(9))
check(he9 <= cs <= mp.mpf("755.0"), f"int |He_9| e^(-t^2/2) = {mp.nstr(he9, 6)} <= {mp.nstr(cs, 6)} <= 755.0")
check(2 * mp.mpf("755.0") * b8 < R_EM,
      f"R_EM: 2 * 755.0/1209600 = {mp.nstr(2 * 755 * b8, 6)} < 1.25e-3")

derivatives_ok = True
for s2 in (mp.mpf("0.25"), mp.mpf(3), mp.mpf(1000)):
    g = lambda x, s2=s2: x / s2 * mp.exp(-x * x / (2 * s2))
    for x in (mp.mpf("0.3"), mp.mpf(2), mp.mpf(17)):
        for m in (1, 2, 3):
            want = -s2 ** -m * he(2 * m, x / mp.sqrt(s2)) * mp.exp(-x * x / (2 * s2))
            got = mp.diff(g, x, 2 * m - 1)
            if abs(got - want) > mp.mpf(10) ** -25 * (1 + abs(want)):
                derivatives_ok = False
                print(f"     g^({2*m-1}) at x = {x}, s2 = {s2}: {got} for {want}")
check(derivatives_ok, "g^(2m-1) = -s2^-m He_2m(t) e^(-t^2/2), m = 1..3")

maxima = (
    ("t e^(-t^2/2) <= 0.607", lambda t: t * mp.exp(-t * t / 2), mp.mpf("0.607")),
    ("t^3 e^(-t^2/2) <= 1.16", lambda t: t ** 3 * mp.exp(-t * t / 2), mp.mpf("1.16")),
    ("|(1 - t^2) e^(-t^2/2)| <= 1", lambda t: abs((1 - t * t) * mp.exp(-t * t / 2)), mp.mpf(1)),
    ("x e^-x <= 1/e", lambda t: t * mp.exp(-t), 1 / mp.e),
)
for what, f, bound in maxima:
    top = max(f(mp.mpf(i) / 100) for i in range(0, 3001))
    check(top <= bound, f"{what} (largest on a grid of 0.01 up to 30: {mp.nstr(top, 6)})")


def closed_form(k, s2):
    x = k * C
    t2 = x * x / s2
    e = mp.exp(-t2 / 2)
    w = C * C / s2
    em = (w / 12 * ((t2 - 1) * e + 1) - w ** 2 / 720 * ((t2 ** 2 - 6 * t2 + 3) * e - 3)
          + w ** 3 / 30240 * ((t2 ** 3 - 15 * t2 ** 2 + 45 * t2 - 15) * e + 15))
    return (1 - e) + C / 2 * (x / s2) * e - em


worst = 0
for s2 in (mp.mpf("0.25"), mp.mpf("0.5625"), mp.mpf(2), mp.mpf(30)):
    w = C * C / s2
    rule = mp.mpf(0)
    kmax = int(30 * mp.sqrt(s2) / C)
    marks = {1, 2, 3, 10, 57, kmax // 3, kmax // 2, kmax}
    for k in range(1, kmax + 1):
        x = k * C
        rule += C * x / s2 * mp.exp(-x * x / (2 * s2))
        if k in marks:
            err = abs(rule - closed_form(k, s2))
            worst = max(worst, err / (R_EM * w ** 4))
            if err > R_EM * w ** 4:
                check(False, f"A_k at k = {k}, s2 = {s2}: off by {mp.nstr(err, 5)}")
check(worst <= 1, f"|G_k - A_k| <= R_EM w^4 (largest share {mp.nstr(worst, 4)})")

smallest = C * mp.exp(-451) * (C / mp.mpf(2) ** 60)
check(smallest > mp.mpf(2) ** -1022, f"terms up to T = 30 normal (above {mp.nstr(smallest, 4)})")
beyond = C * (30 / mp.mpf("0.5")) * mp.exp(-450) * (1 + mp.mpf("1e-12"))
check(beyond < mp.mpf("2e-194") < mp.mpf(2) ** -55,
      f"terms past T = 30 below 2e-194 < 2^-55 ({mp.nstr(beyond, 4)})")

# ---- the closed form at high SNR (rice/crossing/rice_closed_scaled.cpp) ----

# The 16-point Gauss-Legendre nodes and weights, as the source spells them.
src = open(__file__.replace("tools/closed_form_check.py",
                            "rice/crossing/rice_closed.h")).read()
def hex_list(name):
    body = src.split(f"constexpr double {name}[RICE_GL_HALF] = {{")[1].split("};")[0]
    return [float.fromhex(t.strip()) for t in body.split(",") if t.strip()]
xs, ws = hex_list("RICE_GL_X"), hex_list("RICE_GL_W")
n = 16
def leg(t):
    return mp.legendre(n, t)
def dleg(t):
    return n * (t * mp.legendre(n, t) - mp.legendre(n - 1, t)) / (t * t - 1)
nodes_ok = len(xs) == len(ws) == 8
for i in range(8 if nodes_ok else 0):
    x = mp.cos(mp.pi * (n // 2 - i - mp.mpf(1) / 4) / (n + mp.mpf(1) / 2))
    for _ in range(60):
        x = x - leg(x) / dleg(x)
    w = 2 / ((1 - x * x) * dleg(x) ** 2)
    if abs(mp.mpf(xs[i]) - x) > U * x or abs(mp.mpf(ws[i]) - w) > U * w:
        nodes_ok = False
        print(f"     node {i}: {xs[i]!r} {ws[i]!r} against {x} {w}")
check(nodes_ok, "16-point Gauss-Legendre nodes and weights within half an ulp")

r = 1 / mp.mpf(39)
growth = (1 + 13 * r) / mp.sqrt(1 - 13 * r)
check(growth <= mp.mpf("1.633"), f"(1 + 13/39)/sqrt(1 - 13/39) = {mp.nstr(growth, 6)} <= 1.633")
cauchy4 = 24 * mp.mpf("1.0002") * mp.e ** 0.5 * mp.mpf("1.633") * (2 + mp.sqrt(2 * mp.pi)) / mp.sqrt(2 * mp.pi)
check(cauchy4 <= mp.mpf("116.2"), f"int |f^(4)| factor {mp.nstr(cauchy4, 6)} <= 116.2")
h_ratio = (C + mp.mpf(2) ** -13) / C
r_em_s = 2 * mp.mpf(1) / 720 * h_ratio ** 3 * mp.mpf("116.2")
check(r_em_s < mp.mpf("0.34"), f"R_EM at high SNR: {mp.nstr(r_em_s, 5)} < 0.34")
m_rho = mp.e ** (mp.mpf("0.9375") ** 2 / 2) * mp.mpf("1.0002") * mp.mpf("1.64") / mp.sqrt(2 * mp.pi)
check(m_rho <= mp.mpf("1.016"), f"M_rho sd = {mp.nstr(m_rho, 6)} <= 1.016")
gl = mp.mpf(64) / 15 * mp.mpf("1.016") * mp.mpf(4) ** -32 / 15 / 2
c_over_h = C / (C - mp.mpf(2) ** -13)
check(c_over_h <= mp.mpf("1.0124"), f"c/h <= {mp.nstr(c_over_h, 6)} <= 1.0124 below 2^40")
check(gl * mp.mpf("1.0124") < mp.mpf("8e-21"),
      f"Gauss-Legendre per panel, times c/h: {mp.nstr(gl * mp.mpf('1.0124'), 5)} < 8e-21")
check(mp.mpf("0.5") * (4 + mp.mpf(1) / 4) / 2 <= mp.mpf("1.0625") and
      mp.mpf("0.5") * (4 - mp.mpf(1) / 4) / 2 <= mp.mpf("0.9375"),
      "the ellipse's half axes for rho = 4 on a panel of width sd: 1.0625 sd, 0.9375 sd")
ellipse = (1 + mp.mpf("13.5") * r) / mp.sqrt(1 - mp.mpf("12.5625") * r)
check(ellipse <= mp.mpf("1.64"),
      f"on the ellipses, |w|/sqrt(v Re w) <= (1 + 13.5/39)/sqrt(1 - 12.5625/39) = {mp.nstr(ellipse, 5)} <= 1.64")
fprime = mp.mpf("1.0002") * mp.e ** 0.5 * mp.mpf("1.633") / mp.sqrt(2 * mp.pi)
check(fprime <= mp.mpf("1.075"), f"|f'| s2 <= {mp.nstr(fprime, 5)} <= 1.075")
check(fprime <= mp.mpf("1.1") and mp.mpf("1.0002") * mp.mpf("1.633") / mp.sqrt(2 * mp.pi) <= mp.mpf("0.66"),
      "FPRIME_MAX_S2 = 1.1, F_MAX_SD = 0.66")
check(mp.mpf("1.01") / (8 * 1053) <= mp.mpf("1.2e-4"), "S'/(8 z S) x <= 1.2e-4 for z >= 1053")
s_max = 1 + mp.mpf("1.01") / (8 * mp.mpf("69.3"))
check(s_max <= mp.mpf("1.002"), f"S(1/(8z)) <= {mp.nstr(s_max, 6)} <= 1.002 for z >= 69.3")
tail = (1 + mp.mpf("1e-12")) * (C / mp.mpf("0.0098")) * (mp.mpf("1.002") * mp.ncdf(-12) +
                                                           C * mp.mpf("1.002") * mp.e ** -72)
check(tail < mp.mpf("1e-32"), f"the terms below nu - 12 sigma: {mp.nstr(tail, 4)} < 1e-32")
check(mp.mpf("38.7") ** 2 / 2 * (1 - 5 * U) > 746 and mp.mpf(39) ** 2 / 2 * (1 - 5 * U) > 746,
      "no term at or below nu - 38.7 sigma, nor in the series branch from nu = 39 sigma")
shift = 24 * mp.mpf("1.075") * mp.mpf("1.0124")
check(shift * 2 <= 27 * 2 and shift * (24 + 3) <= 27 * 27,
      f"NODE_SHIFT = 27 covers {mp.nstr(shift, 5)} (2u (v + 12 sd) + 3u sd)/u in units of 2 v/sd + 27")

print(f"closed form: {len(failures)} problems")
sys.exit(1 if failures else 0)

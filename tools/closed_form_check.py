#!/usr/bin/env python3
"""Checks, in 40-digit arithmetic (mpmath), the constants and the formula
that the closed form's bound rests on (rice/crossing/closed/rayleigh.cpp):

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

and, for the closed form at high SNR (rice/crossing/closed/high_snr.cpp),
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

# ---- the closed form at high SNR (rice/crossing/closed/high_snr.cpp) ----

# The 16-point Gauss-Legendre nodes and weights, as the source spells them.
src = open(__file__.replace("tools/closed_form_check.py",
                            "rice/crossing/closed/closed.h")).read()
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
gl = mp.mpf(64) / 15 * mp.mpf("1.016") * mp.mpf(4) ** -30 / 15 / 2
c_over_h = C / (C - mp.mpf(2) ** -13)
check(c_over_h <= mp.mpf("1.0124"), f"c/h <= {mp.nstr(c_over_h, 6)} <= 1.0124 below 2^40")
check(gl * mp.mpf("1.0124") < mp.mpf("1.3e-19"),
      f"Gauss-Legendre per panel, times c/h: {mp.nstr(gl * mp.mpf('1.0124'), 5)} < 1.3e-19")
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

# The wide rule (step 7): panels of 6 sd, rho = 3.75.
rho, hw = mp.mpf("3.75"), mp.mpf("3.0001")
axis_re, axis_im = hw * (rho + 1 / rho) / 2, hw * (rho - 1 / rho) / 2
check(3 * (1 + 2 * U) + mp.mpf(2) ** -14 <= hw and axis_re - hw <= mp.mpf("3.0252") and
      axis_im <= mp.mpf("5.2252"),
      f"wide panels: hw <= 3.0001 sd, the ellipse reaches {mp.nstr(axis_re - hw, 6)} sd past "
      f"an end and {mp.nstr(axis_im, 6)} sd off the axis")
check(39 * (39 - mp.mpf("10.5252")) > 1014, "wide rule: Re(v w/s2) > 1014 on its ellipses")
w_over_v = mp.sqrt((1 + mp.mpf("15.0252") * r) ** 2 + (mp.mpf("5.2252") * r) ** 2)
m_wide = mp.e ** (mp.mpf("5.2252") ** 2 / 2) * mp.mpf("1.0002") * mp.sqrt(mp.mpf("1.39173")) / mp.sqrt(2 * mp.pi)
check(w_over_v <= mp.mpf("1.39173") and m_wide <= mp.mpf("3.995e5"),
      f"wide rule: |w|/v <= {mp.nstr(w_over_v, 7)}, M_rho sd <= {mp.nstr(m_wide, 6)} <= 3.995e5")
gl_wide = mp.mpf(64) / 15 * mp.mpf("3.995e5") * rho ** -30 / (rho ** 2 - 1) * hw
check(gl_wide * mp.mpf("1.0124") < mp.mpf("2.4e-12"),
      f"wide rule per panel, times c/h: {mp.nstr(gl_wide * mp.mpf('1.0124'), 5)} < 2.4e-12")
wide_shift = mp.mpf("19.5") * mp.mpf("1.075") * mp.mpf("1.0124")
check(wide_shift <= mp.mpf("21.23") and mp.mpf("21.23") * mp.mpf("31.5") <= 669 <= 27 * 27,
      f"wide rule's node shifts: {mp.nstr(wide_shift, 5)} (2 v/sd + 31.5) <= 27 (2 v/sd + 27)")

# and its panels measured: 16-point Gauss-Legendre on panels of 6 sd of
# the density it models (S cut after a_11), at v = 39 sd, sd = 1, against
# the integral, within the per-panel bound 2.4e-12 (the panel centred on
# v the worst).
def gl16(fn, a, b):
    m, h = (a + b) / 2, (b - a) / 2
    return h * mp.fsum(mp.mpf(ws[i]) * (fn(m - h * mp.mpf(xs[i])) + fn(m + h * mp.mpf(xs[i])))
                       for i in range(8))
a_k = [mp.mpf(1)]
for k in range(1, 12):
    a_k.append(a_k[-1] * (2 * k - 1) ** 2 / k)
def f_high(x, v=mp.mpf(39)):
    z = v * x
    return mp.exp(-(x - v) ** 2 / 2) * x * mp.fsum(a * (1 / (8 * z)) ** k for k, a in enumerate(a_k)) / mp.sqrt(2 * mp.pi * z)
worst_wide = max(abs(gl16(f_high, 39 + lo, 39 + lo + 6) - mp.quad(f_high, [39 + lo, 39 + lo + 3, 39 + lo + 6]))
                 for lo in (-7.5, -4.5, -3, -1.5, 0, 1.5, 4.5))
check(worst_wide < mp.mpf("2.4e-12"),
      f"wide rule's panels at v = 39 sd measured: error {mp.nstr(worst_wide, 3)} < 2.4e-12")
# The theorem's form itself (n + 1 = 16 nodes: rho^-30) against the rule's
# error on e^(-t^2/2) over [-3, 3], with M the largest |e^(-w^2/2)| on the
# ellipse, e^(b^2/2): the bound must hold for every rho.
gauss_err = abs(gl16(lambda t: mp.exp(-t * t / 2), mp.mpf(-3), mp.mpf(3)) -
                mp.sqrt(2 * mp.pi) * (1 - 2 * mp.ncdf(-3)))
form_ok = all(mp.mpf(64) / 15 * mp.e ** ((3 * (x - 1 / x) / 2) ** 2 / 2) * x ** -30 /
              (x * x - 1) * 3 >= gauss_err
              for x in [mp.mpf(2) + mp.mpf(k) / 10 for k in range(41)])
check(form_ok, f"the bound's form with rho^-30 holds for e^(-t^2/2) on [-3, 3] "
               f"(error {mp.nstr(gauss_err, 4)}, rho from 2 to 6)")

# The deep rule's local parts (step 11, deep_local).
check(mp.mpf("0.50005") * (mp.mpf(17) / 8 - 1) < mp.mpf("0.5626"),
      "the ellipse (rho = 4) reaches less than 0.5626 sd past a panel's right end")
check(mp.mpf("1.002") / mp.sqrt(2 * mp.pi) < mp.mpf("0.4"), "f e^q sd <= 1.002/sqrt(2 pi) < 0.4")
check(2 + mp.sqrt(2 * mp.pi) <= mp.mpf("4.507"), "step 5's integral 2 + sqrt(2 pi) <= 4.507")
t_g_max = mp.sqrt(-2 * mp.log(mp.mpf(2) ** -1074 * mp.sqrt(2 * mp.pi)))
t_s_max = mp.sqrt(t_g_max ** 2 + 100)
check(t_s_max <= mp.mpf("39.9"), f"t_s <= {mp.nstr(t_s_max, 6)} <= 39.9 for p >= 2^-1074")
# x / sd >= r - t_s - 1.0625 >= max(1053/r, r - 39.9 - 1.0625), least where equal
r_eq = (mp.mpf("40.9625") + mp.sqrt(mp.mpf("40.9625") ** 2 + 4 * 1053)) / 2
check(1053 / r_eq >= mp.mpf("17.8") and mp.mpf("0.5") / mp.mpf("17.8") <= mp.mpf("0.0281"),
      f"x >= {mp.nstr(1053 / r_eq, 5)} sd >= 17.8 sd, so 1/(2x) <= 0.0281/sd")
mu_d = (mp.mpf("39.9") + mp.mpf("0.03")) * (mp.mpf(2) ** -12 + 3 * U)
check(mu_d < mp.mpf("0.0098") and mp.mpf("1.0124") * mp.e ** mp.mpf("0.0098") <= mp.mpf("1.023"),
      f"a node's shift: mu d <= {mp.nstr(mu_d, 5)} < 0.0098, 1.0124 e^0.0098 <= 1.023")

# ---- the closed form between (rice/crossing/closed/middle.cpp) ----

# rice_pdf's series truncation T(z) over z < 15, as rice_cheap_pdf.cpp
# bounds it per band (in doubles, as its constexpr code does).
def truncation_bound(z_lo, z_hi):
    m_lo = z_lo * z_lo * 0.25 * (1 - 1e-14)
    m_hi = z_hi * z_hi * 0.25 * (1 + 1e-14)
    term, i = 1.0, 0
    while not (term * (1 - 1e-10) < 1e-8) and i < 1000:
        i += 1
        term = term * m_lo / (float(i) * i)
    r = m_hi / ((i + 1.0) * (i + 1.0))
    r2 = m_hi / ((i + 2.0) * (i + 2.0))
    return 1e-8 * r / (1 - r2) / (1 + m_lo)
t_max = max(truncation_bound(b * 15 / 120, (b + 1) * 15 / 120) for b in range(120))
check(t_max <= 8.14e-11, f"rice_pdf's series truncation T <= {t_max:.4g} <= 8.14e-11")
series = (mp.mpf(t_max) + mp.mpf("1.1e-13") + 141 * U + mp.mpf(2) ** -44 +
          mp.mpf("3.02") * U * 746 + 4 * U)
scaled = (mp.mpf(2) ** -44 + 21 * U + mp.mpf("4.02") * U * 746 +
          mp.mpf("6.1e-11") * (15 / mp.mpf("69.3")) ** 12)
check(mp.mpf("3.02") * U * 746 <= mp.mpf("2.6e-13") and scaled <= mp.mpf("4e-13"),
      f"e^-a's 3.02 u a <= 2.6e-13 for a <= 746; the scaled terms {mp.nstr(scaled, 4)} <= 4e-13")
check(series <= mp.mpf("8.2e-11"), f"TH_TERM = 8.2e-11 covers the series' terms, {mp.nstr(series, 5)}")
rho_series = (mp.mpf(t_max) + mp.mpf("1.3e-12")) * (1 + mp.mpf("1e-8"))
node_scaled = (mp.mpf("6.1e-11") + 22 * U + 22 * U + mp.mpf("0.01") * U + 8 * U + 6000 * U +
               mp.mpf(2) ** -44 + mp.mpf("5.02") * U * mp.mpf("760.5"))
check(6000 * U >= mp.mpf("3.01") * 39 * 51 * U and node_scaled <= mp.mpf("6.3e-11"),
      f"the scaled nodes within {mp.nstr(node_scaled, 5)} <= 6.3e-11 of g")
rho_sliver = (mp.mpf("1e-10") * (1 + mp.mpf("1.3e-11")) + mp.mpf("2e-12"))  # F2 just below z = 15
node = mp.mpf("8.2e-11") + max(rho_series, rho_sliver) * (1 + mp.mpf("1e-9"))
check(rho_series <= mp.mpf("8.3e-11") and rho_sliver <= mp.mpf("1.021e-10") and
      max(node, node_scaled) <= mp.mpf("1.9e-10"),
      f"TH_NODE = 1.9e-10 covers {mp.nstr(node, 5)}")
# e^-y I0(y) <= K(y) = min(1, (2 pi y)^-1/2 (1 + 0.2072/y) + e^-y/2).
check((mp.sqrt(2) - 1) / 2 <= mp.mpf("0.2072"), "K's correction (sqrt 2 - 1)/2 <= 0.2072")
chord = all((1 - x) ** mp.mpf(-0.5) <= 1 + 2 * (mp.sqrt(2) - 1) * x
            for x in [mp.mpf(i) / 1000 for i in range(501)])
check(chord, "(1 - s)^-1/2 <= 1 + 2 (sqrt 2 - 1) s on [0, 1/2] (convexity, sampled)")
def k_bound(y):
    return min(1, (1 + mp.mpf("0.2072") / y) / mp.sqrt(2 * mp.pi * y) + mp.exp(-y) / 2)
worst = max(mp.exp(-y) * mp.besseli(0, y) / k_bound(y)
            for y in [mp.mpf(10) ** (k / mp.mpf(20)) for k in range(-80, 141)])
check(worst <= 1, f"e^-y I0(y)/K(y) <= {mp.nstr(worst, 6)} <= 1 for y in [1e-4, 1e7] (sampled)")
# The midpoint rule's remainder: |B_4(x) - B_4(1/2)| <= 1/16 on [0, 1].
def b4(x):
    return x ** 4 - 2 * x ** 3 + x ** 2 - mp.mpf(1) / 30
gap = max(abs(b4(mp.mpf(i) / 1000) - b4(mp.mpf("0.5"))) for i in range(1001))
check(mp.almosteq(b4(mp.mpf("0.5")), mp.mpf(7) / 240) and gap <= mp.mpf(1) / 16,
      f"B_4(1/2) = 7/240, |B_4(x) - B_4(1/2)| <= {mp.nstr(gap, 6)} <= 1/16")
gl4 = mp.mpf(64) / 15 / 15 * mp.mpf(4) ** -30
check(gl4 <= mp.mpf("2.5e-19"), f"GL_RHO4: 64/15/15 4^-30 = {mp.nstr(gl4, 5)} <= 2.5e-19")
check(mp.mpf("2.125") * mp.mpf("0.5") <= mp.mpf("0.5") + mp.mpf("1.01") and
      mp.mpf("1.875") * mp.mpf("0.5") <= 1,
      "the ellipse for rho = 4 on a panel of half width sd/2 lies in its box (1.01 sd, sd)")
gl375 = mp.mpf(64) / 15 * mp.mpf("3.75") ** -30 / (mp.mpf("3.75") ** 2 - 1)
check(gl375 <= mp.mpf("2e-18"), f"GL_RHO375: {mp.nstr(gl375, 5)} <= 2e-18")
hw3 = 3 * (1 + mp.mpf(2) ** -40)
check(hw3 * (mp.mpf("3.75") + 1 / mp.mpf("3.75")) / 2 - hw3 <= mp.mpf("3.03") and
      hw3 * (mp.mpf("3.75") - 1 / mp.mpf("3.75")) / 2 <= mp.mpf("5.23"),
      "the wide rule's ellipse (rho = 3.75, hw <= 3 sd) lies in its box (3.03 sd, 5.23 sd)")
# and a wide panel measured against its bound GL_RHO375 M_e hw, with M_e
# the box bound of step 5 (K = 1 where the box reaches 0), at v = 10, s2 = 1.
def g_mid(x, v=mp.mpf(10)):
    return x * mp.exp(-(x * x + v * v) / 2) * mp.besseli(0, v * x)
def m_box(lo, hi, t, v=mp.mpf(10)):
    l, h = max(lo, 0), max(hi, -lo)
    d = l - v if v < l else (v - h if v > h else 0)
    y = v * l
    k = 1 if y == 0 else min(1, (1 + mp.mpf("0.2072") / y) / mp.sqrt(2 * mp.pi * y) + mp.exp(-y) / 2)
    return (h + t) * mp.exp((t * t - d * d) / 2) * k
mid_ok, mid_share = True, 0
for al in (mp.mpf("0.005"), mp.mpf("2.5"), mp.mpf("6.005"), mp.mpf(7), mp.mpf(9)):
    be = al + 6
    err = abs(gl16(g_mid, al, be) - mp.quad(g_mid, [al, al + 2, al + 4, be]))
    bound = mp.mpf("2e-18") * m_box(al - mp.mpf("3.03"), be + mp.mpf("3.03"), mp.mpf("5.23")) * 3
    mid_ok = mid_ok and err <= bound
    mid_share = max(mid_share, err / bound)
check(mid_ok, f"between, wide panels measured: at most {mp.nstr(mid_share, 3)} of their bound")
tail_mid = 39 * mp.e ** -72 * (C / (12 * mp.mpf("0.0098")) + C / mp.mpf("0.5"))
check(tail_mid < mp.mpf("2.3e-31") < mp.mpf("1e-30"),
      f"the points below nu - 12 sigma, sigma >= 1/2: {mp.nstr(tail_mid, 4)} < 2.3e-31 < TAIL")
# The expansion itself: c sum g(j c) for j = 1..K against
# int_{c/2}^{(K+1/2) c} g - (c^2/24)(g'((K+1/2) c) - g'(c/2)), within the
# remainder bound c^3/384 int |g^(4)|, for the Rice density at v = 3, s2 = 1.
v, s2 = mp.mpf(3), mp.mpf(1)
def rice_g(x):
    return x / s2 * mp.exp(-(x * x + v * v) / (2 * s2)) * mp.besseli(0, v * x / s2)
K = 300
rule = C * mp.fsum(rice_g(j * C) for j in range(1, K + 1))
lo, hi = C / 2, (K + mp.mpf("0.5")) * C
em = mp.quad(rice_g, [lo, 1, 2, hi]) - C * C / 24 * (mp.diff(rice_g, hi) - mp.diff(rice_g, lo))
g4 = mp.quad(lambda x: abs(mp.diff(rice_g, x, 4)), [lo, 1, 2, 3, hi])
check(abs(rule - em) <= C ** 3 / 384 * g4,
      "midpoint expansion: |sum - A| = %s <= c^3/384 int |g^(4)| = %s"
      % (mp.nstr(abs(rule - em), 4), mp.nstr(C ** 3 / 384 * g4, 4)))

# rice_exp_neg (density/rice_exp_neg.h): its roundings term by term, for
# r of either sign, its reduction's and its tail's shares, in all below
# 9.8e-16; and between, K's e^-y/2 from y = 40 on.
rho = mp.log(2) / 2 + mp.mpf(2) ** -43
k_path = [4, 4, 6, 8, 9, 10, 11, 12] + [17] * 6
rounding = mp.fsum(k_path[i] * rho ** i / mp.factorial(i) for i in range(14)) * (1 + mp.mpf("1e-14"))
check(rounding < mp.mpf("5.81"), f"rice_exp_neg: sum k_i rho^i/i! = {mp.nstr(rounding, 6)} < 5.81")
exp_tail = rho ** 14 / mp.factorial(14)
check(exp_tail < mp.mpf("4.2e-18"), f"rice_exp_neg: tail {mp.nstr(exp_tail, 4)} < 4.2e-18")
exp_total = (mp.mpf("5.81") * U / mp.exp(-rho) + mp.mpf(2) ** -54 * mp.exp(mp.mpf(2) ** -54)
             + mp.mpf("4.2e-18") / mp.exp(-rho))
check(exp_total < mp.mpf("9.8e-16") < mp.mpf("1.5e-15"),
      f"rice_exp_neg: relative error below {mp.nstr(exp_total, 4)} < 9.8e-16")
check(mp.exp(-40) / 2 < mp.mpf("2.2e-18"), f"K's tail from y = 40: {mp.nstr(mp.exp(-40) / 2, 4)} < 2.2e-18")

print(f"closed form: {len(failures)} problems")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Prints the speed ratios of one benchmark run.

Usage: rice_bench --benchmark_format=json | python3 bench/ratios.py
With --benchmark_repetitions, the medians are used.
"""
import json
import sys

runs = json.load(sys.stdin)["benchmarks"]
if any(r.get("run_type") == "aggregate" for r in runs):
    runs = [r for r in runs if r.get("aggregate_name") == "median"]
time = {}
for r in runs:
    name, _, args = r.get("run_name", r["name"]).partition("/")
    args = "/".join(a for a in args.split("/") if a.lstrip("-").isdigit())
    time[(name, args)] = r["real_time"]

def label(args):
    p, nu, sigma = (int(a) / 1000 for a in args.split("/"))
    return f"p={p:g} nu={nu:g} sigma={sigma:g}"

print(f"{'case':32} {'one-pass us':>12} {'literal/one-pass':>17} "
      f"{'one-pass/floor':>15} {'literal/floor':>14}")
for (name, args), t in time.items():
    if name != "BM_quantile" or ("BM_literal", args) not in time:
        continue
    lit = time.get(("BM_literal", args))
    flo = time.get(("BM_floor", args))
    print(f"{label(args):32} {t:12.2f} {lit / t:17.1f} {t / flo:15.2f} {lit / flo:14.1f}")

print()
print(f"{'case':32} {'exact, skip us':>14} {'every point us':>15} {'ratio':>9} {'fast us':>9}")
for (name, args), t in time.items():
    if name != "BM_exact" or ("BM_every_point", args) not in time:
        continue
    every = time[("BM_every_point", args)]
    fast = time[("BM_quantile", args)]
    print(f"{label(args):32} {t:14.2f} {every:15.1f} {every / t:9.1f} {fast:9.2f}")

print()
print(f"{'case':32} {'fast us':>9} {'exact us':>9} {'exact/fast':>11} {'boost us':>9} {'boost/fast':>11}")
for (name, args), t in time.items():
    if name != "BM_quantile" or ("BM_boost", args) not in time:
        continue
    ex = time[("BM_exact", args)]
    bo = time[("BM_boost", args)]
    print(f"{label(args):32} {t:9.2f} {ex:9.2f} {ex / t:11.1f} {bo:9.2f} {bo / t:11.2f}")

print()
print(f"{'case':32} {'tessary us':>11} {'boost us':>10} {'tessary/boost':>14}")
for (name, args), t in time.items():
    if name != "BM_row" or ("BM_row_boost", args) not in time:
        continue
    bo = time[("BM_row_boost", args)]
    print(f"{label(args):32} {t:11.2f} {bo:10.2f} {t / bo:14.2f}")

print()
for r in runs:
    name, _, args = r.get("run_name", r["name"]).partition("/")
    if name == "BM_closed_undecided":
        sigma = int(args.split("/")[0]) / 1000
        print(f"closed form, nu = 0, sigma = {sigma:g}: {r['undecided']:.2g} of uniform p undecided")
    if name == "BM_closed_scaled_undecided":
        nu, sigma = (int(a) / 1000 for a in args.split("/")[:2])
        print(f"closed form at high SNR, nu = {nu:g}, sigma = {sigma:g}: "
              f"{r['undecided']:.2g} of uniform p undecided")
    if name == "BM_closed_middle_undecided":
        nu, sigma = (int(a) / 1000 for a in args.split("/")[:2])
        print(f"closed form between, nu = {nu:g}, sigma = {sigma:g}: "
              f"{r['undecided']:.2g} of uniform p undecided")

#!/usr/bin/env python3
"""Prints the timings of one rice_bench run as one table, and the shares of
uniform levels each closed form leaves undecided.

Usage: rice_bench --benchmark_repetitions=5 --benchmark_format=json |
       python3 bench/ratios.py [--markdown]

Each cell is the median over every repetition of the function at that row.
BM_row is BM_quantile and BM_row_boost is BM_boost under other names (the
rows of the cost table): their repetitions are pooled with those of the
same function, so that a row has one time for each function.
"""
import json
import statistics
import sys

ALIAS = {"BM_row": "BM_quantile", "BM_row_boost": "BM_boost"}
COLUMNS = [
    ("BM_quantile", "rice_quantile"),
    ("BM_boost", "Boost"),
    ("BM_exact", "exact walk"),
    ("BM_every_point", "every point"),
    ("BM_literal", "fresh-call"),
    ("BM_floor", "floor"),
]
COUNTERS = [
    ("BM_closed_undecided", "for nu = 0", 1),
    ("BM_closed_scaled_undecided", "at high SNR", 2),
    ("BM_closed_middle_undecided", "between", 2),
]

markdown = "--markdown" in sys.argv[1:]
runs = json.load(sys.stdin)["benchmarks"]
if any(r.get("run_type") == "iteration" for r in runs):
    runs = [r for r in runs if r.get("run_type", "iteration") == "iteration"]
else:  # --benchmark_report_aggregates_only: the medians
    runs = [r for r in runs if r.get("aggregate_name") == "median"]


def split(r):
    name, _, args = r.get("run_name", r["name"]).partition("/")
    return name, tuple(int(a) for a in args.split("/") if a.lstrip("-").isdigit())


times, counters = {}, {}
for r in runs:
    name, args = split(r)
    name = ALIAS.get(name, name)
    times.setdefault((name, args), []).append(r["real_time"])
    if "undecided" in r:
        counters.setdefault((name, args), []).append(r["undecided"])


def fmt(x):
    if x is None:
        return ""
    return f"{x:.0f}" if x >= 100 else f"{x:.3g}"


rows = []
for (name, args) in times:
    if name == "BM_quantile" and args not in rows:
        rows.append(args)
rows.sort(key=lambda a: (a[2], a[1], a[0]))  # by sigma, nu, p

head = ["p, nu, sigma"] + [c for _, c in COLUMNS] + ["Boost / rice_quantile"]
lines = []
for args in rows:
    cell = {f: statistics.median(times[(f, args)]) if (f, args) in times else None
            for f, _ in COLUMNS}
    q, b = cell["BM_quantile"], cell["BM_boost"]
    label = ", ".join(f"{a / 1000:g}".replace("e+0", "e").replace("e+", "e") for a in args)
    lines.append([label] + [fmt(cell[f]) for f, _ in COLUMNS] + [fmt(b / q if b else None)])

if markdown:
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for l in lines:
        print("| " + " | ".join(l) + " |")
else:
    print("microseconds per call, median of every repetition")
    print("  ".join(f"{h:>14}" for h in head))
    for l in lines:
        print("  ".join(f"{c:>14}" for c in l))

print()
for name, what, nargs in COUNTERS:
    for (n, args), v in sorted(counters.items()):
        if n != name:
            continue
        params = ([0] + [args[0]]) if nargs == 1 else list(args[:2])
        nu, sigma = (a / 1000 for a in params)
        share = statistics.median(v)
        if markdown:
            print(f"| {what} | {nu:g}, {sigma:g} | {share:.2g} |")
        else:
            print(f"closed form {what}, nu = {nu:g}, sigma = {sigma:g}: "
                  f"{share:.2g} of uniform p undecided")

#!/usr/bin/python3
"""Reads the 3-D grain statistics of a research run (example 2): the mean radius against
the step with its growth exponent, and the last step's size distribution.
    python3 examples/research.py ROOT"""
import csv
import math
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "runs/research"

with open(f"{root}/MC/grains/summary.csv", newline="") as f:
    summary = list(csv.DictReader(f))
for row in summary:
    print(f"step {row['step']:>4}: {row['grains']:>8} grains, <R> = {float(row['mean_radius']):.2f} sites, "
          f"<F> = {float(row['mean_faces']):.2f} faces")

# <R> ~ t^n over the later half of the output steps.
late = [(math.log(int(r["step"])), math.log(float(r["mean_radius"])))
        for r in summary[len(summary) // 2:]]
mx = sum(x for x, _ in late) / len(late)
my = sum(y for _, y in late) / len(late)
n = sum((x - mx) * (y - my) for x, y in late) / sum((x - mx) ** 2 for x, _ in late)
print(f"growth exponent of <R>: n = {n:.3f}")

# The R/<R> distribution of the last output step against Hillert's.
last = int(summary[-1]["step"])
with open(f"{root}/MC/grains/distributions_{last:04d}.csv", newline="") as f:
    for row in csv.DictReader(f):
        if row["distribution"] == "radius" and float(row["frequency"]) > 0.005:
            print(f"R/<R> {row['class_low']}: {float(row['frequency']):.3f} (Hillert {float(row['hillert']):.3f})")

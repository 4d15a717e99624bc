#!/usr/bin/python3
"""Reads a classic run's mean grain size file and its successes.csv (example 1).
    python3 examples/classic.py ROOT"""
import csv
import math
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "runs/classic"

# " Average grain size (micro meter) after iteration #   N=   D": step and D after '#'.
steps, sizes = [], []
with open(f"{root}/MC/size/mgsize.dat") as f:
    for line in f:
        step, size = line.split("#")[1].split("=")
        steps.append(int(step))
        sizes.append(float(size))

with open(f"{root}/successes.csv", newline="") as f:
    successes = {int(row["step"]): int(row["successes"]) for row in csv.DictReader(f)}

# Least squares of ln D on ln t over the later half of the steps.
half = [(math.log(t), math.log(d)) for t, d in zip(steps, sizes) if t > steps[-1] // 2]
mx = sum(x for x, _ in half) / len(half)
my = sum(y for _, y in half) / len(half)
n = sum((x - mx) * (y - my) for x, y in half) / sum((x - mx) ** 2 for x, _ in half)
print(f"D after step {steps[-1]}: {sizes[-1]:.1f} micrometres, "
      f"{successes[steps[-1]]} reorientations in that step, n = {n:.3f}")

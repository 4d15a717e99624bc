#!/usr/bin/python3
"""Reads an ensemble's files (example 3): DAVG with its standard error at a few steps,
and the growth exponent of every replica with their mean.
    python3 examples/ensemble.py ROOT"""
import csv
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "runs/ensemble"

with open(f"{root}/ensemble/growth.csv", newline="") as f:
    for row in csv.DictReader(f):
        if row["step"] in ("1", "20", "100", "200"):
            print(f"DAVG({row['step']}) = {float(row['davg_mean']):.2f} +- {float(row['davg_se']):.2f} "
                  f"micrometres over {row['replicas']} replicas")

with open(f"{root}/ensemble/exponent.csv", newline="") as f:
    for row in csv.DictReader(f):
        print(f"{row['replica']:>12}: n = {float(row['n']):.4f} +- {float(row['n_se']):.4f}")

#!/usr/bin/env bash
# Example 1: the classic run. The built-in parameter table ("Run Default": 100^3 sites,
# 48 orientations, 923 K, 200 Monte Carlo steps, an output step every 10) on the exact
# engine, seeded so that every machine writes the same files byte for byte.
#
#   examples/classic.sh [ROOT]        (default runs/classic; MCGRAIN names the program)
#
# It takes a few seconds and makes, below ROOT:
#   MC/size/mgsize.dat           the mean linear intercept after every step (micrometres)
#   MC/topol/Gsdist.dat ...      grain size and number-of-sides distributions, perimeter
#   MC/orien/OrienX33.dat ...    the six plane snapshots (Tecplot ASCII)
#   run.params                   the run's record: --params run.params repeats it
#   successes.csv                successful reorientations of every step
# and the report on standard output (here also kept in ROOT/report.txt).
set -euo pipefail
root=${1:-runs/classic}
mcgrain=${MCGRAIN:-mcgrain}
mkdir -p "$root"
"$mcgrain" --batch --default --seed 1 --root "$root" | tee "$root/report.txt" | tail -3
# The growth curve and the exponent n of D ~ t^n over the later half of the steps.
python3 "$(dirname "$0")/classic.py" "$root"

#!/usr/bin/env bash
# Example 2: a research run. A periodic 256^3 box on the parallel engine (every usable
# core; the same files for any thread count), 1000 orientations, at kT/J = 0.75, for
# 200 steps with an output step every 20, with the 3-D grain statistics and the
# pictures of the run view.
#
#   examples/research.sh [ROOT]       (default runs/research; MCGRAIN names the program)
#
# kT/J is the temperature over the bond energy J = GAMMA / (ATOMSPA x ZCOORD); --kT sets
# TEMPK from it (with the built-in GAMMA, ATOMSPA and ZCOORD, kT/J = 0.75 is TEMPK 167.2 K).
#
# About 10 s on 15 cores; some 350 MB of files. Below ROOT, besides the classic
# files of example 1:
#   MC/grains/summary.csv              one line per output step: grains, mean radius,
#                                      mean faces, the von Neumann-Mullins fit ...
#   MC/grains/grains_0020.csv ...      one line per grain: volume, faces, centroid ...
#   MC/grains/distributions_0020.csv   R/<R> (with Hillert's curve) and faces
#   MC/grains/vnm_0040.csv ...         mean dV/dt by number of faces
#   MC/images/growth_0200.png ...      the sections and plots of every output step
#                                      (the Qt build)
set -euo pipefail
root=${1:-runs/research}
mcgrain=${MCGRAIN:-mcgrain}
mkdir -p "$root"
sets=()
for s in NX=256 NY=256 NZ=256 NQ=1000 NITER=200 NOUTPUT=20 \
         IPLANE1=85 IPLANE2=85 IPLANE3=85 IPLANE4=171 IPLANE5=171 IPLANE6=171; do
  sets+=(--set "$s")
done
"$mcgrain" --batch --default --seed 1 --engine parallel --periodic --kT 0.75 "${sets[@]}" \
  --grains --images --root "$root" >"$root/report.txt"
tail -3 "$root/report.txt"
python3 "$(dirname "$0")/research.py" "$root"

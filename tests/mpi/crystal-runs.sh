#!/usr/bin/env bash
# Crystal orientations, textures and particles under mpirun: the trees of seeded runs
# on 1, 2 and 4 processes equal the one-process run's byte for byte.
#   crystal-runs.sh MPIEXEC MCGRAIN WORKDIR
set -uo pipefail
mpiexec=$1
mcgrain=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/run-helpers.sh"

planes=()
for n in 1 2 3 4 5 6; do planes+=(--set "IPLANE$n=$((n * 5))"); done
# 2 x 2 x 1 blocks of the parallel engine, so that 4 processes get one each.
base=(--batch --default --quiet --seed 7 --engine parallel --threads 2 --set NX=64 --set NY=64 --set NZ=32
      --set NITER=12 --set NOUTPUT=6 "${planes[@]}")

models=(
  "--orientations cubic"
  "--orientations hexagonal --texture fibre:1,1,1:10 --grains"
  "--particles 0.05:1"
  "--orientations cubic --particles 0.03:0 --set NQ=400 --periodic"
)
n=0
for model in "${models[@]}"; do
  n=$((n + 1))
  read -r -a extra <<< "$model"
  run "$work/$n-plain" 0 "${base[@]}" "${extra[@]}" || fail "$model: the one-process run failed: $(cat "$work/$n-plain/err")"
  for np in 1 2 4; do
    run "$work/$n-np$np" "$np" "${base[@]}" "${extra[@]}" ||
      fail "$model on $np processes: status $?: $(cat "$work/$n-np$np/err")"
    same "$work/$n-plain" "$work/$n-np$np" "$model on $np processes"
  done
done

[ "$failed" = 0 ] && echo "all crystal and particle runs agree"
exit "$failed"

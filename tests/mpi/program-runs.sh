#!/usr/bin/env bash
# The program under mpirun: the trees a seeded run writes on 1, 2 and 4 processes
# equal the one-process run's byte for byte (less the lines that tell the time and the
# lock's process id), and the refusals end every process with one status.
#   program-runs.sh MPIEXEC MCGRAIN WORKDIR
set -uo pipefail
mpiexec=$1
mcgrain=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
# fail and launch (and run and same, which this script has its own of).
source "$(dirname "$0")/run-helpers.sh"

planes=()
for n in 1 2 3 4 5 6; do planes+=(--set "IPLANE$n=$((n * 5))"); done
# 2 x 2 x 1 blocks of the parallel engine, so that 4 processes get one each.
base=(--batch --default --seed 7 --engine parallel --threads 2 --set NX=64 --set NY=64 --set NZ=32
      --set NITER=12 --set NOUTPUT=6 "${planes[@]}")

# The run's tree in DIR/tree, its report in DIR/report (the clock's lines left out).
run() {
  local dir=$1
  shift
  mkdir -p "$dir/tree"
  "$@" --root "$dir/tree" > "$dir/out" 2> "$dir/err"
  local rc=$?
  grep -v -i "the time" "$dir/out" > "$dir/report"
  rm -f "$dir/tree/MC/mcgrain.lock"
  sed -i '/^# written /d' "$dir/tree/run.params"
  return $rc
}

same() {
  local a=$1 b=$2 what=$3
  diff -r "$a/tree" "$b/tree" > /dev/null || fail "$what: the files differ"
  diff "$a/report" "$b/report" > /dev/null || fail "$what: the reports differ"
}

for boundary in clamped periodic; do
  extra=()
  [ "$boundary" = periodic ] && extra=(--periodic --grains --vtk)
  run "$work/$boundary-plain" "$mcgrain" "${base[@]}" "${extra[@]}" || fail "$boundary: the one-process run failed"
  [ -s "$work/$boundary-plain/tree/MC/energy.csv" ] || fail "$boundary: no energy.csv"
  for np in 1 2 4; do
    run "$work/$boundary-np$np" launch -np "$np" "$mcgrain" "${base[@]}" "${extra[@]}" ||
      fail "$boundary on $np processes: exit status $?: $(cat "$work/$boundary-np$np/err")"
    same "$work/$boundary-plain" "$work/$boundary-np$np" "$boundary on $np processes"
  done
done

# A refusal: the status every process returns (mpirun returns the first nonzero one,
# and with every process alike that is the status), its message once, nothing written.
refused() {
  local what=$1 status=$2 text=$3
  shift 3
  local dir="$work/refused-$what"
  mkdir -p "$dir"
  (cd "$dir" && "$@" > out 2> err)
  local rc=$?
  [ "$rc" = "$status" ] || fail "$what: exit status $rc, not $status: $(cat "$dir/err")"
  local lines
  lines=$(grep -c -F -- "$text" "$dir/err")
  [ "$lines" = 1 ] || fail "$what: '$text' $lines times on standard error"
  [ ! -e "$dir/tree" ] || fail "$what: files written: $(cd "$dir" && find tree -type f | tr '\n' ' ')"
}
refused exact 2 "only --batch --engine parallel runs" \
  launch -np 2 "$mcgrain" "${base[@]}" --engine exact --root tree
refused replicas 2 "only --batch --engine parallel runs" \
  launch -np 2 "$mcgrain" "${base[@]}" --replicas 2 --root tree
refused small 3 "every process needs at least one block along every axis" \
  launch -np 4 "$mcgrain" "${base[@]}" --set NX=32 --set NY=32 --root tree
refused initial 3 "cannot start from a lattice file" \
  launch -np 2 "$mcgrain" "${base[@]}" --initial "$work/periodic-plain/tree/MC/orien/lattice_0006.vti" --root tree
refused options 2 "started with different options" \
  "$mpiexec" --oversubscribe --bind-to none --allow-run-as-root -np 1 "$mcgrain" "${base[@]}" --root tree : \
  -np 1 "$mcgrain" "${base[@]}" --seed 8 --root tree

[ "$failed" = 0 ] && echo "all program runs agree"
exit "$failed"

#!/usr/bin/env bash
# Checkpoints and restarts under mpirun: the checkpoint a run writes on 2 and 4
# processes is the one-process run's byte for byte; a run checkpointed after step 10 on
# P processes and taken on to step 20 on Q gives the files of the uninterrupted
# one-process run; a checkpoint refused on processes is refused as on one, once, with
# one status everywhere.
#   restart-runs.sh MPIEXEC MCGRAIN WORKDIR
set -uo pipefail
mpiexec=$1
mcgrain=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/run-helpers.sh"

planes=()
for n in 1 2 3 4 5 6; do planes+=(--set "IPLANE$n=$((n * 5))"); done
# 4 x 2 x 1 blocks of the parallel engine, so that 2, 3 and 4 processes each get whole
# blocks; a side above 100, so that the box lives in the engine alone (no copy in IQ
# at checkpoint steps gathers it).
base=(--batch --default --quiet --seed 7 --engine parallel --threads 2 --set NX=128 --set NY=64 --set NZ=32
      "${planes[@]}")

# The last checkpoint (step 13, after the grain tracking's output step 12, whose lattice
# it keeps) and every file of the run.
ck=("${base[@]}" --set NITER=13 --set NOUTPUT=4 --checkpoint-every 5 --grains)
run "$work/ck-plain" 0 "${ck[@]}" || fail "checkpoints: the one-process run failed: $(cat "$work/ck-plain/err")"
[ -s "$work/ck-plain/tree/MC/restart/checkpoint.bin" ] || fail "checkpoints: none written on one process"
for np in 2 4; do
  run "$work/ck-np$np" "$np" "${ck[@]}" || fail "checkpoints on $np processes: status $?: $(cat "$work/ck-np$np/err")"
  cmp -s "$work/ck-plain/tree/MC/restart/checkpoint.bin" "$work/ck-np$np/tree/MC/restart/checkpoint.bin" ||
    fail "checkpoints on $np processes: the checkpoint differs"
  same "$work/ck-plain" "$work/ck-np$np" "checkpoints on $np processes"
done

# Restart on another number of processes (0: without mpirun), classic and with
# crystals and particles. The uninterrupted run's identity and the restarted one's
# differ (a run is named by its record, NITER included), so run.id is left out.
long=(--set NITER=20 --set NOUTPUT=3 --checkpoint-every 10 --grains --vtk)
for model in classic crystals; do
  extra=() again=()
  [ "$model" = crystals ] && extra=(--orientations cubic --particles 0.03:1 --periodic) again=(--periodic)
  run "$work/$model-plain" 0 "${base[@]}" "${long[@]}" "${extra[@]}" ||
    fail "$model: the uninterrupted run failed: $(cat "$work/$model-plain/err")"
  pairs=("0 2" "2 4" "4 0" "2 3")
  [ "$model" = crystals ] && pairs=("3 2")
  for pair in "${pairs[@]}"; do
    set -- $pair
    dir="$work/$model-$1-$2"
    run "$dir" "$1" "${base[@]}" "${long[@]}" "${extra[@]}" --set NITER=10 ||
      fail "$model on $1 processes: status $?: $(cat "$dir/err")"
    on "$2" --batch --quiet --engine parallel "${again[@]}" --restart "$dir/tree/MC/restart/checkpoint.bin" \
      --set NITER=20 --root "$dir/tree" > "$dir/out2" 2> "$dir/err2" ||
      fail "$model restarted on $2 processes: status $?: $(cat "$dir/err2")"
    settle "$dir"
    same "$work/$model-plain" "$dir" "$model from $1 processes to $2" restart run.id
  done
done

# A stop signal to the processes (as a batch system sends it to every one) ends the run
# after a step with a checkpoint of it, every process with the same status, and the run
# goes on from there on another number of processes to the uninterrupted run's files.
stop=("${base[@]}" --set NITER=400 --set NOUTPUT=50 --checkpoint-every 100000)
run "$work/stop-plain" 0 "${stop[@]}" || fail "stop: the uninterrupted run failed: $(cat "$work/stop-plain/err")"
mkdir -p "$work/stop/tree"
"$mpiexec" --oversubscribe --bind-to none --allow-run-as-root -np 2 "$mcgrain" "${stop[@]}" --root "$work/stop/tree" \
  > "$work/stop/out" 2> "$work/stop/err" &
launcher=$!
for _ in $(seq 2000); do
  sleep 0.01
  [ "$(cat "$work/stop/tree/MC/size/mgsize.dat" 2> /dev/null | wc -l)" -ge 20 ] && break
done
for p in $(pgrep -P "$launcher"); do kill -TERM "$p"; done
wait "$launcher"
rc=$?
[ "$rc" = 143 ] || fail "stop: exit status $rc, not 143: $(head -c 400 "$work/stop/err")"
grep -q "stopped by SIGTERM after step [0-9]*; every file is complete" "$work/stop/err" ||
  fail "stop: no stop after a step: $(head -c 400 "$work/stop/err")"
on 4 --batch --quiet --engine parallel --restart "$work/stop/tree/MC/restart/checkpoint.bin" --root "$work/stop/tree" \
  > "$work/stop/out2" 2> "$work/stop/err2" || fail "stop: the restart on 4 processes failed: $(cat "$work/stop/err2")"
settle "$work/stop"
same "$work/stop-plain" "$work/stop" "stopped on 2 processes, continued on 4" restart

# Refused as on one process: a damaged checkpoint and one the options contradict.
cp "$work/classic-plain/tree/MC/restart/checkpoint.bin" "$work/damaged.bin"
printf 'xx' | dd of="$work/damaged.bin" bs=1 seek=200 conv=notrunc 2> /dev/null
refused() {
  local what=$1
  shift
  local dir="$work/refused-$what"
  mkdir -p "$dir"
  cp -r "$work/classic-0-2/tree" "$dir/tree"
  (cd "$dir" && "$mcgrain" --batch --quiet --engine parallel "$@" --root tree > one.out 2> one.err)
  local status=$?
  [ "$status" != 0 ] || fail "$what: accepted on one process"
  local before
  before=$(cd "$dir/tree" && find . -type f -exec md5sum {} + | sort)
  (cd "$dir" && launch -np 2 "$mcgrain" --batch --quiet --engine parallel "$@" --root tree > out 2> err)
  local rc=$?
  [ "$rc" = "$status" ] || fail "$what: exit status $rc on 2 processes, $status on one"
  local line lines
  line=$(head -n 1 "$dir/one.err")
  lines=$(grep -c -F -- "$line" "$dir/err")
  [ "$lines" = 1 ] || fail "$what: '$line' $lines times on standard error"
  [ "$before" = "$(cd "$dir/tree" && find . -type f -exec md5sum {} + | sort)" ] || fail "$what: files changed"
}
refused damaged --restart "$work/damaged.bin"
refused seed --restart tree/MC/restart/checkpoint.bin --seed 8

[ "$failed" = 0 ] && echo "all checkpoint and restart runs agree"
exit "$failed"

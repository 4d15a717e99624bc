#!/usr/bin/env bash
# A process of a run under mpirun that fails (killed, refused an allocation, an
# exception) ends the run on every process within seconds, with one message naming it,
# and leaves every file a beginning of what the whole run writes; a run refused for
# what a process has (its CPUs, its memory) or for its box writes nothing.
#   fault-runs.sh MPIEXEC MCGRAIN WORKDIR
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
base=(--batch --default --seed 7 --engine parallel --threads 1 --quiet --set NX=64 --set NY=64 --set NZ=32
      --set NITER=30 --set NOUTPUT=10 "${planes[@]}")

# The whole run, whose files the failed runs' files must begin, and the same run
# ended at step 10, its first output step, which the files rewritten at output steps
# (the snapshots, the section tables) must equal after a fault in steps 11 to 19.
launch -np 4 "$mcgrain" "${base[@]}" --root "$work/whole" > /dev/null 2> "$work/whole.err" ||
  fail "the whole run failed: $(cat "$work/whole.err")"
launch -np 4 "$mcgrain" "${base[@]}" --set NITER=10 --root "$work/step10" > /dev/null 2> "$work/step10.err" ||
  fail "the run to step 10 failed: $(cat "$work/step10.err")"

# faulted NAME FAULT STATUS TEXT: the run with MCGRAIN_TEST_FAULT=FAULT ends within 20
# seconds with STATUS ("any" for any but 0), TEXT once on standard error, and every
# file it wrote (but the lock and the record) a beginning of the whole run's or the
# file of the run to step 10.
faulted() {
  local name=$1 fault=$2 status=$3 text=$4
  local dir="$work/$name"
  local start=$SECONDS
  MCGRAIN_TEST_FAULT=$fault timeout 60 "$mpiexec" --oversubscribe --bind-to none --allow-run-as-root -np 4 \
    "$mcgrain" "${base[@]}" --root "$dir" > "$dir.out" 2> "$dir.err"
  local rc=$?
  local took=$((SECONDS - start))
  [ "$rc" != 124 ] || { fail "$name: still running after 60 s"; return; }
  [ "$took" -le 20 ] || fail "$name: took $took s to end"
  if [ "$status" = any ]; then
    [ "$rc" != 0 ] || fail "$name: exit status 0"
  else
    [ "$rc" = "$status" ] || fail "$name: exit status $rc, not $status: $(cat "$dir.err")"
  fi
  local lines
  lines=$(grep -c -F -- "$text" "$dir.err")
  [ "$lines" = 1 ] || fail "$name: '$text' $lines times on standard error: $(cat "$dir.err")"
  [ "$(grep -c '^mcgrain:' "$dir.err")" = 1 ] || fail "$name: more than one message: $(grep '^mcgrain:' "$dir.err")"
  [ -d "$dir" ] || return
  (cd "$dir" && find . -type f ! -name mcgrain.lock ! -name run.params) | while read -r f; do
    if [ ! -f "$work/whole/$f" ]; then
      echo "FAIL: $name: $f is not a file of the whole run"
    elif ! cmp -s -n "$(stat -c %s "$dir/$f")" "$dir/$f" "$work/whole/$f" && ! cmp -s "$dir/$f" "$work/step10/$f"; then
      echo "FAIL: $name: $f is neither a beginning of the whole run's nor that of the run to step 10"
    fi
  done | grep FAIL && failed=1
}

faulted killed 2:12:kill any "mcgrain: process 2 of 4 ended without a word (killed by a signal, or by the system for want of memory); the run stops in step 12"
faulted killed0 0:13:kill any "mcgrain: process 0 of 4 ended without a word"
faulted alloc 1:0:alloc 1 "mcgrain: process 1 of 4 failed as the run started: cannot allocate"
faulted throw 3:17:throw 1 "mcgrain: process 3 of 4 failed in step 17: the test's planted fault at step 17"
# The run's files stand as step 16 left them: the successes of steps 1 to 16 below
# their heading line.
[ "$(wc -l < "$work/throw/successes.csv")" = 17 ] || fail "throw: successes.csv does not end at step 16"
# A root a killed run left goes on with a new run.
launch -np 4 "$mcgrain" "${base[@]}" --root "$work/killed" > /dev/null 2> "$work/again.err" ||
  fail "a run in the root of the killed run failed: $(cat "$work/again.err")"

# refused NAME STATUS TEXT COMMAND...: TEXT once, STATUS, nothing written.
refused() {
  local name=$1 status=$2 text=$3
  shift 3
  local dir="$work/refused-$name"
  mkdir -p "$dir"
  (cd "$dir" && "$@" > out 2> err)
  local rc=$?
  [ "$rc" = "$status" ] || fail "$name: exit status $rc, not $status: $(cat "$dir/err")"
  [ "$(grep -c -F -- "$text" "$dir/err")" = 1 ] || fail "$name: '$text' not once: $(cat "$dir/err")"
  [ ! -e "$dir/tree" ] || fail "$name: files written"
}
refused threads 3 "option --threads 2: more than the 1 CPU process 0 of 2 may use" \
  taskset -c 0 "$mpiexec" --oversubscribe --bind-to none --allow-run-as-root -np 2 "$mcgrain" "${base[@]}" \
  --threads 2 --root tree
# Process 1 alone is held to 1 GB of address space, short of its half of 1024 x 512 x
# 512 (process 0 needs 2.6 GiB, the box gathered, which the machine has).
refused memory 3 "on 2 MPI processes, process 1 needs 641.5 MiB (its share of the box with its ghost layers), more than three quarters of the" \
  launch -np 2 sh -c 'if [ "$OMPI_COMM_WORLD_RANK" = 1 ]; then ulimit -v 1000000; fi; exec "$@"' sh \
  "$mcgrain" "${base[@]}" --set NX=1024 --set NY=512 --set NZ=512 --set NITER=1 --root tree
refused gathered 3 "the box is gathered to process 0, which takes at most 2147483647 sites: 8192 x 512 x 512 is 2147483648" \
  launch -np 2 "$mcgrain" "${base[@]}" --set NX=8192 --set NY=512 --set NZ=512 --root tree
refused side 3 "NX (Number of X Grid Points): 8193 is outside the accepted range 1 to 8192" \
  launch -np 2 "$mcgrain" "${base[@]}" --set NX=8193 --root tree
refused side1 3 "NX (Number of X Grid Points): 4096 is outside the accepted range 1 to 2048" \
  "$mcgrain" "${base[@]}" --set NX=4096 --root tree
# Beyond one process's side, a long box runs on two.
launch -np 2 "$mcgrain" "${base[@]}" --set NX=4096 --set NITER=1 --set NOUTPUT=1 --root "$work/long" \
  > /dev/null 2> "$work/long.err" || fail "4096 x 64 x 32 on 2 processes: $(cat "$work/long.err")"

[ "$failed" = 0 ] && echo "every fault ends the run alike"
exit "$failed"

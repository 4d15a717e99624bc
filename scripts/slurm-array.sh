#!/usr/bin/env bash
#SBATCH --job-name=mcgrain
#SBATCH --cpus-per-task=1
# An ensemble on a cluster run by Slurm: one replica per task of a job array, the task
# id being the replica's seed, and a merge job that starts once every task has ended.
#
# On the login node:
#   scripts/slurm-array.sh [--time T] [SBATCH-OPTION=VALUE...] N ROOT [mcgrain options...]
#   e.g. scripts/slurm-array.sh --time=8:00:00 --partition=short --account=mat 100 \
#          $HOME/ens/T800 --default --set TEMPK=800
# gives ROOT/replica-001 ... ROOT/replica-N (seeds 1..N) and then ROOT/ensemble.
# --time (or -t) is each task's time limit (default 02:00:00); every other argument
# before N that begins with '-' goes to sbatch as it is, for the array and the merge
# job alike, so a scheduler option takes its value after '=' (--partition=short).
# FIRST=101 scripts/slurm-array.sh 100 ... takes the seeds 101..200 instead. ROOT/replicas.txt
# records every replica submitted to ROOT, so "mcgrain --merge ROOT" merges them all and
# names any that is missing ("mcgrain --merge --complete-only ROOT" merges those there).
# Each task's report is ROOT/replica-NNN/report.txt; its progress and messages go to
# the scheduler's log ROOT/slurm-JOB_TASK.out.
# MCGRAIN names the program when it is not on the PATH of the compute nodes.
set -euo pipefail
MCGRAIN=${MCGRAIN:-mcgrain}

if [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
  # One task of the array: the replica whose seed is the task id.
  root=$1
  shift
  seed=$SLURM_ARRAY_TASK_ID
  dir=$(printf '%s/replica-%03d' "$root" "$seed")
  mkdir -p "$dir"
  exec "$MCGRAIN" --batch "$@" --seed "$seed" --root "$dir" >"$dir/report.txt"
fi

usage() {
  echo "usage: $0 [--time T] [SBATCH-OPTION=VALUE...] N ROOT [mcgrain options...]" >&2
  exit 2
}
time_limit=02:00:00
scheduler=()
while [ $# -gt 0 ]; do
  case $1 in
    --time=*) time_limit=${1#--time=} ;;
    --time | -t)
      [ $# -ge 2 ] || usage
      time_limit=$2
      shift ;;
    -*) scheduler+=("$1") ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 2 ] || usage
n=$1
root=$2
shift 2
if ! [[ $n =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: N: \"$n\" is not a whole number of replicas, 1 or more (a scheduler option takes" \
       "its value after '=': --partition=short)" >&2
  exit 2
fi
first=${FIRST:-1}
if ! [[ $first =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: FIRST: \"$first\" is not a whole number, 1 or more (the first seed)" >&2
  exit 2
fi
last=$((first + n - 1))
mkdir -p "$root"
root=$(cd "$root" && pwd)

# The root records its replicas before any runs: those of earlier submissions and these.
list=$root/replicas.txt
{
  echo "# mcgrain replica root: its replica folders, one a line"
  {
    [ -f "$list" ] && grep -v '^#' "$list"
    for ((s = first; s <= last; s++)); do printf 'replica-%03d\n' "$s"; done
  } | sort -V -u
} >"$list.part"
mv "$list.part" "$list"

array=$(sbatch --parsable --time="$time_limit" "${scheduler[@]}" --array="$first-$last" \
  --output="$root/slurm-%A_%a.out" "$0" "$root" "$@")
# afterany: the merge also runs when a task failed, and then names the replica that is
# missing or incomplete instead of merging silently fewer.
sbatch --parsable "${scheduler[@]}" --dependency="afterany:${array%%;*}" --job-name=mcgrain-merge \
  --output="$root/merge-%j.out" --wrap="\"$MCGRAIN\" --merge \"$root\" --root \"$root\""
echo "submitted the replicas $first..$last as job $array and their merge after it"

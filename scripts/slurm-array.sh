#!/usr/bin/env bash
#SBATCH --job-name=mcgrain
#SBATCH --cpus-per-task=1
#SBATCH --time=02:00:00
# An ensemble on a cluster run by Slurm: one replica per task of a job array, the task
# id being the replica's seed, and a merge job that starts once every task has ended.
#
# On the login node:
#   scripts/slurm-array.sh N ROOT [mcgrain options...]
#   e.g. scripts/slurm-array.sh 100 $HOME/ens/T800 --default --set TEMPK=800
# gives ROOT/replica-001 ... ROOT/replica-N (seeds 1..N) and then ROOT/ensemble.
# FIRST=101 scripts/slurm-array.sh 100 ... takes the seeds 101..200 instead; a later
# "mcgrain --merge ROOT/replica-* --root ROOT" merges everything made so far.
# MCGRAIN names the program when it is not on the PATH of the compute nodes; add
# #SBATCH lines (partition, account) above as the cluster wants them.
set -euo pipefail
MCGRAIN=${MCGRAIN:-mcgrain}

if [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
  # One task of the array: the replica whose seed is the task id.
  root=$1
  shift
  seed=$SLURM_ARRAY_TASK_ID
  dir=$(printf '%s/replica-%03d' "$root" "$seed")
  mkdir -p "$dir"
  exec "$MCGRAIN" --batch "$@" --seed "$seed" --root "$dir" >"$dir/report.txt" 2>&1
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 N ROOT [mcgrain options...]" >&2
  exit 2
fi
n=$1
root=$2
shift 2
first=${FIRST:-1}
mkdir -p "$root"
root=$(cd "$root" && pwd)
array=$(sbatch --parsable --array="$first-$((first + n - 1))" --output="$root/slurm-%A_%a.out" \
  "$0" "$root" "$@")
# afterany: the merge also runs when a task failed, and then names the replica that is
# missing or incomplete instead of merging silently fewer.
sbatch --parsable --dependency="afterany:${array%%;*}" --job-name=mcgrain-merge \
  --output="$root/merge-%j.out" --wrap="\"$MCGRAIN\" --merge \"$root\"/replica-* --root \"$root\""
echo "submitted the replicas as job $array and their merge after it"

#!/usr/bin/env bash
# Example 3: an ensemble. Eight replicas of the classic run (seeds 1..8), as many at a
# time as there are cores, then their means with standard errors.
#
#   examples/ensemble.sh [ROOT]       (default runs/ensemble; MCGRAIN names the program)
#
# About 10 s on 8 cores. Below ROOT:
#   replica-001/ ... replica-008/      each a run of its own, as example 1 (with report.txt)
#   replicas.txt                       the replica folders this root holds
#   ensemble/growth.csv                DAVG after every step: mean and standard error
#   ensemble/exponent.csv              the growth exponent of each replica and their mean
#   ensemble/distributions.csv         the distributions of every output step
#   ensemble/growth.png                the mean growth curve with its band (the Qt build)
# A merge of the same root again (after a replica was added, say) is
#   mcgrain --merge ROOT
# which names any replica that is missing; --complete-only merges those that are there.
set -euo pipefail
root=${1:-runs/ensemble}
mcgrain=${MCGRAIN:-mcgrain}
"$mcgrain" --batch --default --replicas 8 --seed 1 --root "$root" | tail -2
python3 "$(dirname "$0")/ensemble.py" "$root"

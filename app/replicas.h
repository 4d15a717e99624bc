// --replicas N: N runs of this same program, each exactly the run it would be alone
// (same options, its own --root ROOT/replica-NNN and --seed S+i), J at a time as child
// processes, with a line per finished replica and the time left; then the ensemble
// statistics of those that finished. Seeds are chosen here, from the clock when no
// --seed is given, and each one is recorded in its replica's run.params.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ensemblemerge.h"
#include "app/options.h"

namespace mc {

// The argument list of replica `seed` in `root`: argv without --replicas, --jobs,
// --root, --seed and --fit-steps (and their values), with --batch, --root and --seed.
std::vector<std::string> replicaArguments(int argc, char** argv, const std::string& root, uint32_t seed);

// "replica-001": three digits or more.
std::string replicaFolderName(int32_t index);

// Threads one run keeps busy; the default number of jobs is the cores over this.
int32_t threadsPerRun(const Options& options);

// Exit status: 0 when every replica and the merge succeeded; 1 when any failed (the
// others still run); 3 when the record is refused before anything starts; 128 + the
// signal when stopped by one.
int runReplicas(const Options& options, int argc, char** argv, const GrowthPicture& picture);

}  // namespace mc

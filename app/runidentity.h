// The identity of a batch run, which its root holds in "run.id" and its checkpoints
// carry: a continued run is accepted only into the root of the run its checkpoint
// belongs to. A seeded run is named by its record, seed and the settings of its model
// as run.params keeps them (two such runs compute the same lattices, step for step); a
// run without a seed (one continued from an older checkpoint) is named by a number
// drawn at its start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/runconfig.h"
#include "model/runparams.h"

namespace mc {

// Sixteen hexadecimal digits.
std::string newRunIdentity(const RunParams& record, const RunConfig& config);

// The identity `root` holds; nothing when it has no run.id. A run.id that cannot be read
// or is no identity sets `error` to a line naming it.
std::optional<std::string> rootRunIdentity(const std::filesystem::path& root, std::string& error);

}  // namespace mc

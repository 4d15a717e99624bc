// The orientation snapshots of an output step, as Tecplot ASCII point files: the six
// chosen planes (each file rewritten with the latest snapshot and closed) and the
// three box faces (zones accumulating in files that stay open). Both forms write the
// same bytes for the same orientations.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/boxview.h"
#include "platform/files.h"

namespace mc {

// The three face files, which stay connected for the whole run.
inline constexpr std::string_view kFaceFileZ1 = "c:\\mc\\orien\\orienZ1.dat";
inline constexpr std::string_view kFaceFileY1 = "c:\\mc\\orien\\orienY1.dat";
inline constexpr std::string_view kFaceFileX1 = "c:\\mc\\orien\\orienX1.dat";

// NOUT is the number of this output step within the run (1 writes the variables line
// of the face files).
void writeSnapshots(const RunParams& p, const Lattice& IQ, int32_t NOUT, Files& files);
// The same files of a box of any size, read through a view of the engine's lattice.
void writeSnapshots(const RunParams& p, const BoxView& IQ, int32_t NOUT, Files& files);

// writeSnapshots in three parts, so that the records can be written on another thread
// while the one that owns `files` goes on with other files: connectSnapshots connects
// the nine files (the six plane files from their beginning) on the owning thread;
// writeSnapshotRecords writes them through these channels alone, touching nothing else
// of `files`; closeSnapshots closes the six plane files, again on the owning thread.
struct SnapshotChannels {
  std::array<Channel*, 9> files{};  // in the order the files are written
};
SnapshotChannels connectSnapshots(const RunParams& p, Files& files);
void writeSnapshotRecords(const RunParams& p, const Lattice& IQ, int32_t NOUT,
                          const SnapshotChannels& ch);
void writeSnapshotRecords(const RunParams& p, const BoxView& IQ, int32_t NOUT,
                          const SnapshotChannels& ch);
void closeSnapshots(Files& files);

}  // namespace mc

// The orientation snapshots of an output step, as Tecplot ASCII point files: the six
// chosen planes (each file rewritten with the latest snapshot and closed) and the
// three box faces (zones accumulating in files that stay open).
#pragma once

#include <cstdint>
#include <string_view>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "platform/files.h"

namespace mc {

// The three face files, which stay connected for the whole run.
inline constexpr std::string_view kFaceFileZ1 = "c:\\mc\\orien\\orienZ1.dat";
inline constexpr std::string_view kFaceFileY1 = "c:\\mc\\orien\\orienY1.dat";
inline constexpr std::string_view kFaceFileX1 = "c:\\mc\\orien\\orienX1.dat";

// NOUT is the number of this output step within the run (1 writes the variables line
// of the face files).
void writeSnapshots(const RunParams& p, const Lattice& IQ, int32_t NOUT, Files& files);

}  // namespace mc

// The checks made before a run, worded for the one who set the values: the dialogs name
// a field by its label as the dialog shows it, the command line by the option name as
// typed (NX, IPLANE4) with the label beside it.
#pragma once

#include <functional>
#include <string>

#include "app/dialogtexts.h"
#include "platform/memory.h"
#include "model/checkrunparams.h"
#include "model/memorymodel.h"
#include "model/runparams.h"
#include "runner/checkfilenames.h"

namespace mc {

// "" when the record can run; otherwise one line for a message box.
std::string dialogCheckMessage(const RunParams& p);

// "" when the record can run with box sides up to maxSide; otherwise one line for
// standard error.
std::string optionCheckMessage(const RunParams& p, int32_t maxSide = kMaxExactSide);

// "" when the record suits the parallel engine: orientations in 16-bit cells and a
// lattice (with the section tables of its output steps, if it has any) within three
// quarters of `memoryBytes`; otherwise one line for standard error. The pictures and
// the VTK files need no memory worth counting: those of a box beyond the classic
// lattice are made from the engine's lattice without a copy.
// `grains`: the run makes the grain statistics (--grains), whose buffers count too.
// The figures are those of runMemory (model/memorymodel.h).
std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes, bool grains = false);

// How parallelCheckMessage names things: a field by its PARAM index and the engine. The
// command line's wording is "NQ (Maximum Number of Orientations)" and
// "--engine parallel"; a dialog names its own labels.
struct ParallelWording {
  std::function<std::string(int)> field;
  std::string engine;
};
// `memoryWhat` names the figure after its size in the message ("of memory" for the
// machine's memory).
std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes,
                                 const ParallelWording& wording, bool grains = false,
                                 const std::string& memoryWhat = "of memory");

// The command line's check against what the run can really have (usableMemory), the
// limit that binds named in the message.
std::string parallelCheckMessage(const RunParams& p, const MemoryLimit& memory, bool grains);

// A file name refused before a run, with the field's dialog label.
std::string dialogFileNameMessage(const FileNameProblem& problem);

// A field as the command line names it, with its dialog label: "NX (Number of X Grid
// Points)", "IPLANE4 (Plane X, row 4)", "FNAME9 (Mean grain size)".
std::string optionFieldName(DialogField field, int index);

}  // namespace mc

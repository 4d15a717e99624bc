// The checks made before a run, worded for the one who set the values: the dialogs name
// a field by its label as the dialog shows it, the command line by the option name as
// typed (NX, IPLANE4) with the label beside it.
#pragma once

#include <functional>
#include <string>

#include "app/dialogtexts.h"
#include "model/checkrunparams.h"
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
std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes, bool grains = false);

// The bytes a site that the memory check counts for the grain statistics: the copy of
// the box and the previous step's labels (4 + 4), the labeller's orientation and first
// site per grain (up to 8 a site when every site is a grain, 16 on one thread), all
// taken before the budget is weighed; and the tables and lists of typical grains (about
// 3.5 a site for grains of 30 sites, 11.4 in all; the per-grain record alone is 48
// bytes). Grains of a few sites, early in a run, need several times that (98 a site at
// 1.2 sites a grain); the analysis then skips the step rather than exceed
// grainBudgetBytes.
inline constexpr uint64_t kGrainBytesPerSite = 24;

// What the grain statistics may hold, in bytes (the budget of GrainAnalysis): what the
// check above allows them, three quarters of `memoryBytes` less the lattice and the
// section tables; at least kGrainBytesPerSite a site of the box. 0 (no bound) when
// `memoryBytes` is 0 (not known).
uint64_t grainBudgetBytes(const RunParams& p, uint64_t memoryBytes);

// How parallelCheckMessage names things: a field by its PARAM index and the engine. The
// command line's wording is "NQ (Maximum Number of Orientations)" and
// "--engine parallel"; a dialog names its own labels.
struct ParallelWording {
  std::function<std::string(int)> field;
  std::string engine;
};
std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes,
                                 const ParallelWording& wording, bool grains = false);

// A file name refused before a run, with the field's dialog label.
std::string dialogFileNameMessage(const FileNameProblem& problem);

// A field as the command line names it, with its dialog label: "NX (Number of X Grid
// Points)", "IPLANE4 (Plane X, row 4)", "FNAME9 (Mean grain size)".
std::string optionFieldName(DialogField field, int index);

}  // namespace mc

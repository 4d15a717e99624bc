// The checks made before a run, worded for the one who set the values: the dialogs name
// a field by its label as the dialog shows it, the command line by the option name as
// typed (NX, IPLANE4) with the label beside it.
#pragma once

#include <string>

#include "app/dialogtexts.h"
#include "model/checkrunparams.h"
#include "model/runparams.h"
#include "runner/checkfilenames.h"

namespace mc {

// "" when the record can run; otherwise one line for a message box.
std::string dialogCheckMessage(const RunParams& p);

// "" when the record can run; otherwise one line for standard error.
std::string optionCheckMessage(const RunParams& p);

// A file name refused before a run, with the field's dialog label.
std::string dialogFileNameMessage(const FileNameProblem& problem);

// A field as the command line names it, with its dialog label: "NX (Number of X Grid
// Points)", "IPLANE4 (Plane X, row 4)", "FNAME9 (Mean grain size)".
std::string optionFieldName(DialogField field, int index);

}  // namespace mc

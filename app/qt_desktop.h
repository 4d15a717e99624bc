// The desktop program: the frame window, its menus and the dialog sequence.
#pragma once

#include "app/options.h"

namespace mc {

// Whether a window can be shown: a display, or a Qt platform chosen explicitly.
bool displayAvailable();

int runDesktop(const Options& options, int argc, char** argv);

}  // namespace mc

// The desktop program: the frame window, its menus and the dialog sequence.
#pragma once

#include "app/options.h"

namespace mc {

int runDesktop(const Options& options, int argc, char** argv);

}  // namespace mc

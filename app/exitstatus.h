// The exit statuses of mcgrain, one for each kind of ending; --help and the README list
// them. A run stopped by a signal ends with 128 + the signal's number.
#pragma once

namespace mc {

inline constexpr int kExitFinished = 0;   // the run (or the desktop session) ended normally
inline constexpr int kExitFailure = 1;    // a file could not be used, or the run failed
inline constexpr int kExitUsage = 2;      // the command line cannot be understood
inline constexpr int kExitParameter = 3;  // a parameter value or file name is refused
inline constexpr int kExitRootInUse = 4;  // another run holds the root folder
inline constexpr int kExitSignalBase = 128;

}  // namespace mc

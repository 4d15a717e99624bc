// The numbered channels through which the program's files are connected. A channel
// keeps its file connected between uses; the numbers only have to be distinct.
#pragma once

namespace mc::unit {

inline constexpr int kMeanGrainSize = 9;           // FNAME(9)
inline constexpr int kPlaneFirst = 10;             // FNAME(10..15): unit = slot
inline constexpr int kFaceZ1 = 17, kFaceY1 = 18, kFaceX1 = 19;
inline constexpr int kGridIndex = 20;              // FNAME(4)
inline constexpr int kIndexOut = 21;               // c:\MC\temp\Indexout.dat
inline constexpr int kPlaneRead = 22;              // plane file read back by the analysis
inline constexpr int kBoundGrns = 30, kGrnNum = 31, kNoGrns = 32;
inline constexpr int kSide = 33, kCorners = 34, kAveNeig = 35;
inline constexpr int kPerim = 36, kRbyr = 37, kAvgEdg = 38;
inline constexpr int kPerimeter = 40;              // FNAME(5)
inline constexpr int kGsDist = 41;                 // FNAME(16)
inline constexpr int kNoSides = 42;                // FNAME(6)
inline constexpr int kTrace1 = 1005, kTrace2 = 1006;  // never named: fort.1005, fort.1006

}  // namespace mc::unit

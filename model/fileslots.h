// The slots of the record's file names (FNAME) that a run writes, by what they hold.
// The six plane files take the slots kPlaneFirst..kPlaneLast, in the order of the six
// plane positions.
#pragma once

namespace mc::slot {

inline constexpr int kGridIndex = 4;        // grain serial numbers of every section
inline constexpr int kPerimeter = 5;        // perimeter per unit area
inline constexpr int kNoSides = 6;          // number-of-sides distribution
inline constexpr int kMeanGrainSize = 9;    // DAVG after every step
inline constexpr int kPlaneFirst = 10;      // plane snapshots 10..15
inline constexpr int kPlaneLast = 15;
inline constexpr int kGsDist = 16;          // grain size distribution
inline constexpr int kPlanes = kPlaneLast - kPlaneFirst + 1;

// The slots a run writes, in slot order.
inline constexpr int kWritten[] = {kGridIndex, kPerimeter, kNoSides, kMeanGrainSize,
                                   10, 11, 12, 13, 14, 15, kGsDist};

}  // namespace mc::slot

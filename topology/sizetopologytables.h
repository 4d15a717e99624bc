// Sizing the section analysis at run start: a classic run keeps the fixed 101 x 101
// grids and the per-grain tables of twice their points; a larger box gets fitted grids
// of its largest section's points, each section shaping them as its own, and per-grain
// tables to match, allocated once so that no section allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "topology/topologytables.h"

namespace mc {

// Every grid of `t` becomes a fixed side x side (all zero) and every per-grain table
// holds twice the points of such a section (plus the entries the compaction needs). The
// tables already of that size are kept as they are.
void sizeTopologyTables(TopologyTables& t, int32_t side);
// Fitted grids of `points` points, per-grain tables of twice as many (the diameter
// tables of one entry a point), and the table of extent sums for sums up to `sums`
// (the largest P + Q of a section).
void fitTopologyTables(TopologyTables& t, std::size_t points, int32_t sums);

// Gives the grids of `t` the shape of its section IQSEC (set where the section was
// put in); false when t.size does not fit them.
bool shapeSectionTables(TopologyTables& t);

}  // namespace mc

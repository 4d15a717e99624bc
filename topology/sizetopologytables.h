// Sizing the section analysis at run start: a classic run keeps the 101 x 101 grids and
// the per-grain tables of twice their points; a larger box gets grids of its largest
// side and per-grain tables to match, allocated once so that no section allocates.
#pragma once

#include <cstdint>

#include "topology/topologytables.h"

namespace mc {

// Every grid of `t` becomes side x side (all zero) and every per-grain table holds
// twice the points of such a section (plus the entries the compaction needs). The
// tables already of that size are kept as they are.
void sizeTopologyTables(TopologyTables& t, int32_t side);
// The same for sections of at most P rows and Q columns: grids of P x Q, per-grain
// tables of twice their points.
void sizeTopologyTables(TopologyTables& t, int32_t P, int32_t Q);

}  // namespace mc

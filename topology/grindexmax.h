// GRINDEXMAX: the largest grid index on a section.
#pragma once

#include "topology/section.h"

namespace mc {

// NGRAIN = 0, then the largest INDX(P, Q) over the section.
void GRINDEXMAX(int32_t& NGRAIN, const Section& INDX, SectionSize size);

}  // namespace mc

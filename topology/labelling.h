// Grain numbering of a section: the first four-neighbour pass, the two eight-neighbour
// relaxation sweeps and the compaction of the labels to 1..NGRAIN without gaps.
// Works on in-memory grids only; TOPOLOGY reads the section and writes the files.
#pragma once

#include <array>
#include <cstdint>

#include "topology/section.h"

namespace mc {

// Label table indexed by the label itself (entry 0 unused). Compaction may look one
// entry beyond twice the points of a full section.
using LabelTable = GrainTable<int32_t, 2>;

// First pass over P (outer) and Q (inner), comparing each point with its left and upper
// neighbour. LABEL is the last label issued and LOLD the value it is set back to when a
// new label is merged away. INDX must be 0 over the section except INDX(1, 1) = 1 and
// LABEL = 1 on entry.
void labelFirstPass(const Section& IQSEC, SectionSize size, Section& INDX, int32_t& LABEL,
                    int32_t& LOLD);

// Sweep A (Q outer, P inner) and sweep B (P outer, Q from the top down) of the
// eight-neighbour relaxation: points of equal orientation that touch along a side or
// at a corner take the smaller label.
void relaxLabels(const Section& IQSEC, SectionSize size, Section& INDX);

// Renames the labels 1..NGRAIN in use to 1..G in their order. USED(1..10201) is
// cleared here; RENAME is scratch. Each gap L takes the next label above it.
void compactLabels(Section& INDX, SectionSize size, int32_t NGRAIN, LabelTable& USED,
                   LabelTable& RENAME);

// The whole numbering: INDX cleared, first pass, both sweeps, compaction. Returns the
// number of grains G (the largest label after compaction).
int32_t numberGrains(const Section& IQSEC, SectionSize size, Section& INDX, LabelTable& USED,
                     LabelTable& RENAME, int32_t& LABEL, int32_t& LOLD);

}  // namespace mc

// The grid index file (a Tecplot point zone of each section with its orientations and
// grain numbers) and the printable index table written at the last step of a run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

inline constexpr std::string_view kIndexOutFile = "c:\\MC\\temp\\Indexout.dat";

// The TITLE and VARIABLES lines (only with `header`), the zone line and one record
// P, Q, IQSEC, INDX per point, P outer and Q inner.
void writeGridIndex(Channel& out, bool header, SectionSize size, const Section& IQSEC,
                    const Section& INDX);

// One fixed-format line of the printable table: the label, then 25 values in fields of
// three columns ("***" for a value that does not fit). Returns a view of `buf`.
using PrintableLine = std::array<char, 16 + 25 * 3>;
std::string_view formatPrintableLine(PrintableLine& buf, std::string_view label,
                                     const int32_t* values);

// The heading line, then for every row and every full block of 25 columns an empty
// line and the four lines I=, J=, niq(i,j)=, Grain(i,j)=.
void writePrintableIndex(Channel& out, SectionSize size, const Section& IQSEC,
                         const Section& INDX);

}  // namespace mc

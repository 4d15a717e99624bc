// Reading a plane snapshot back as a section: the zone line gives the section's
// extents, and the fourth value of every data record is the orientation of a point.
// A missing, short or damaged file is reported by name and line.
#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

// The extents of a zone line "Zone I=a,J=b,K=1,F=POINT" (blanks allowed before the
// numbers): NX = b rows (the outer record loop), NY = a columns (the inner loop).
std::optional<SectionSize> parseZoneLine(std::string_view line);

// The orientation (fourth value) of a data record of four integers.
std::optional<int32_t> parsePlaneRecord(std::string_view line);

// Reads the two header lines and the b x a records into IQSEC(P, Q), P = 1..b (outer),
// Q = 1..a (inner), and returns the extents. Throws IoError naming the channel's file.
SectionSize readPlaneFile(Channel& in, Section& IQSEC);

}  // namespace mc

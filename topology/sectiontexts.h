// The files the analysis of one section rewrites, held as text: the working files and
// the two result files aveneig.dat and avgedg.dat. Every section rewrites them from
// their beginning, so the files hold the last section's texts. The buffers keep their
// storage from one section to the next: once grown, a section allocates nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/freeform.h"

namespace mc {

struct SectionTexts {
  std::string boundgrns, grnnum, nogrns, side, corners, aveneig, perim, rbyr, avgedg;
  void clear();
};

// One record as a line of a text: the record, then a line feed.
inline void addLine(std::string& text, const Record& r) {
  text.append(r.view());
  text.push_back('\n');
}

// boundgrns.dat, grnnum.dat, nogrns.dat, side.dat, corners.dat, aveneig.dat, rbyr.dat,
// avgedg.dat and perim.dat rewritten with the texts of `x`, in the order their routines
// write them.
void writeSectionFiles(const SectionTexts& x, Files& files);

}  // namespace mc

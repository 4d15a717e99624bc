/*
 * Empties the nine text buffers of a section and rewrites the nine files from them; a file is
 * rewritten even when its text is empty, so no records of an earlier section stay behind.
 */
#include "topology/sectiontexts.h"

#include "topology/workfile.h"

namespace mc {

void SectionTexts::clear() {
  for (std::string* s : {&boundgrns, &grnnum, &nogrns, &side, &corners, &aveneig, &perim, &rbyr,
                         &avgedg})
    s->clear();
}

void writeSectionFiles(const SectionTexts& x, Files& files) {
  files.rewrite(kBoundGrnsFile, x.boundgrns);
  files.rewrite(kGrnNumFile, x.grnnum);
  files.rewrite(kNoGrnsFile, x.nogrns);
  files.rewrite(kSideFile, x.side);
  files.rewrite(kCornersFile, x.corners);
  files.rewrite(kAveNeigFile, x.aveneig);
  files.rewrite(kRbyrFile, x.rbyr);
  files.rewrite(kAvgEdgFile, x.avgedg);
  files.rewrite(kPerimFile, x.perim);
}

}  // namespace mc

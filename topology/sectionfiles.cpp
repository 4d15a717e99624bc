#include "topology/sectionfiles.h"

#include "model/units.h"

namespace mc {

SectionFiles::SectionFiles(Files& files)
    : units_(files, {unit::kBoundGrns, unit::kGrnNum, unit::kNoGrns, unit::kSide, unit::kCorners,
                     unit::kAveNeig, unit::kRbyr, unit::kAvgEdg, unit::kPerim}),
      boundgrns(connectFromStart(files, unit::kBoundGrns, kBoundGrnsFile)),
      grnnum(connectFromStart(files, unit::kGrnNum, kGrnNumFile)),
      nogrns(connectFromStart(files, unit::kNoGrns, kNoGrnsFile)),
      side(connectFromStart(files, unit::kSide, kSideFile)),
      corners(connectFromStart(files, unit::kCorners, kCornersFile)),
      aveneig(connectFromStart(files, unit::kAveNeig, kAveNeigFile)),
      rbyr(connectFromStart(files, unit::kRbyr, kRbyrFile)),
      avgedg(connectFromStart(files, unit::kAvgEdg, kAvgEdgFile)),
      perim(connectFromStart(files, unit::kPerim, kPerimFile)) {}

void SectionFiles::close() {
  // A file a section writes no record to (corners.dat of a section without corners)
  // is emptied, not left with the records of the section before.
  for (Channel* ch : {&boundgrns, &grnnum, &nogrns, &side, &corners, &aveneig, &rbyr, &avgedg, &perim})
    ch->endFile();
  units_.close();
}

}  // namespace mc

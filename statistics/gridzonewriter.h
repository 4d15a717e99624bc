// The grid index zones of an output step's sections, appended on a thread of their own
// while the next section is analysed (or at once, on the caller's, when told so). Each section's orientations and grain numbers are
// copied when it is handed over, and a zone is only started once the one before it is
// written, so the zones go to the file in the order of the sections, as if written in
// turn. Only the writing thread touches the grid index channel until finish().
#pragma once

#include <exception>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

struct GridZoneCopy {
  Section IQSEC;
  Section INDX;
  SectionSize size;
};

class GridZoneWriter {
 public:
  // `copy` holds one section of the run's size; it is the writer's until finish().
  GridZoneWriter(GridZoneCopy& copy, bool beside = true) : copy_(copy), beside_(beside) {}
  // Waits for the zone before, then starts this section's on `grid` (with the TITLE
  // and VARIABLES lines before it when `header`). Raises a failure of the zone before.
  void add(Channel& grid, bool header, SectionSize size, const Section& IQSEC,
           const Section& INDX);
  // Waits for the last zone and raises its failure, if any.
  void finish();
  ~GridZoneWriter();

 private:
  void wait();
  GridZoneCopy& copy_;
  bool beside_;
  std::jthread thread_;
  std::exception_ptr fault_;
};

}  // namespace mc

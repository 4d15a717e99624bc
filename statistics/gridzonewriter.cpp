/*
 * At most one writing thread exists at a time: add, finish and the destructor join it before the
 * copy is reused or given up.
 */
#include "statistics/gridzonewriter.h"

#include "topology/indexfiles.h"

namespace mc {

void GridZoneWriter::wait() {
  if (thread_.joinable()) thread_.join();
  // Read only after the join, since the thread sets fault_ without a lock; the exchange makes a
  // fault surface once.
  if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
}

void GridZoneWriter::add(Channel& grid, bool header, SectionSize size, const Section& IQSEC,
                         const Section& INDX) {
  wait();
  if (!beside_) {
    writeGridIndex(grid, header, size, IQSEC, INDX);
    return;
  }
  copy_.IQSEC.v = IQSEC.v;  // the same size: the storage stays
  copy_.INDX.v = INDX.v;
  copy_.IQSEC.side = IQSEC.side;
  copy_.INDX.side = INDX.side;
  copy_.IQSEC.columns = IQSEC.columns;
  copy_.INDX.columns = INDX.columns;
  copy_.size = size;
  thread_ = std::jthread([this, &grid, header] {
    try {
      writeGridIndex(grid, header, copy_.size, copy_.IQSEC, copy_.INDX);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is kept for the
      // next wait.
      fault_ = std::current_exception();
    }
  });
}

void GridZoneWriter::finish() { wait(); }

GridZoneWriter::~GridZoneWriter() {
  // Leaving because of another error: that one is reported.
  if (thread_.joinable()) thread_.join();
}

}  // namespace mc

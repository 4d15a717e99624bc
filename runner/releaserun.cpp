#include "runner/releaserun.h"

namespace mc {

void releaseRun(Program& prog) {
  prog.engine.reset();
  // Assigning fresh tables frees the run's buffers; resizing would keep their capacity.
  prog.analysis = AnalysisTables{};
}

}  // namespace mc

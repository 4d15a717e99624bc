/*
 * Settles the run parameters, built-in table before integer forms, then writes one notice.
 */
#include "engine/grainvort.h"

namespace mc {

void GRAINVORT(bool USEDEF, Program& prog) {
  if (USEDEF) loadBuiltinTable(prog.params);
  setIntegerForms(prog.params);
  prog.window.writeLine(" The simulation engine is not built yet.");
}

}  // namespace mc

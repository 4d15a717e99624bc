/*
 * Draws a crystalline run's orientations from its crystal settings and NQ, and puts them as one
 * text table below the root.
 */
#include "runner/orientationsfile.h"

#include "crystal/orientationtable.h"
#include "engine/crystalweights.h"
#include "platform/files.h"

namespace mc {

void writeOrientationsFile(const Program& prog) {
  if (!prog.config.crystals.crystalline()) return;
  const PathMapper& paths = prog.files.paths();
  const auto file = paths.resolve(kOrientationsFile, true);
  // Needs the crystal seed already settled, drawn or taken from the checkpoint.
  const std::string text = orientationTableText(drawRunOrientations(prog.config.crystals, prog.params.NQ));
  // An empty string means success.
  if (std::string problem = replaceFile(file, text, paths.root()); !problem.empty())
    throw IoError(kOrientationsFile, problem);
}

}  // namespace mc

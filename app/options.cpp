#include "app/options.h"

namespace mc {

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--batch") o.batch = true;
    else if (a == "--default") o.useDefault = true;
    else if (a == "--help") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--images") o.images = true;
    else if (a == "--vtk") o.vtk = true;
    else if (a == "--root" && i + 1 < argc) o.root = argv[++i];
    else { error = "unknown option: " + a; return std::nullopt; }
  }
  return o;
}

std::string usageText() { return "usage: mcgrain [--batch] [--default] [--root DIR] [--images] [--vtk]\n"; }

}  // namespace mc

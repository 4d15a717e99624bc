#include "app/mainprog.h"

namespace mc {

void createWorkingDirectories(const Files& files) {
  for (std::string_view dir : kWorkingDirectories) files.paths().createDirectory(dir);
}

std::string aboutText() {
  return "Monte Carlo Simulation of Grain Growth\n"
         "mcgrain " MCGRAIN_VERSION "\n"
         "Three-dimensional Potts model of normal grain growth at constant temperature,\n"
         "with mean grain size, plane sections and their topology.\n"
         "An open-source program.";
}

}  // namespace mc

// The files the analysis of one section rewrites: the working files and the two result
// files aveneig.dat and avgedg.dat. Each is connected from its beginning while the
// section is analysed and holds exactly that section's records once closed; as every
// section rewrites them, they end an output step with the last section's records.
#pragma once

#include "platform/files.h"
#include "topology/workfile.h"

namespace mc {

class SectionFiles {
  // First, so that the files connected before a failing connection are closed again.
  WorkUnits units_;

 public:
  // Connects the nine files from their beginning.
  explicit SectionFiles(Files& files);
  // Ends every file after what was written to it and closes it; a failure raises
  // IoError naming the file. Leaving early (an error), the destructor closes them.
  void close();

  Channel& boundgrns;
  Channel& grnnum;
  Channel& nogrns;
  Channel& side;
  Channel& corners;
  Channel& aveneig;
  Channel& rbyr;
  Channel& avgedg;
  Channel& perim;
};

}  // namespace mc

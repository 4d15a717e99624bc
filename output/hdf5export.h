// The lattice of every output step in one HDF5 file, "c:\MC\lattice.h5", with an XDMF
// description of it, "c:\MC\lattice.xdmf", which viewers open as a time series. Layout:
//   /step_NNNN (a group per output step, four digits or more), attributes
//     step (Int32), spacing (Float32[3], DX in m on z, y, x), kT_J (Float32, kT/J =
//     1 / BETAJ), seed (UInt32, when the run has one);
//   /step_NNNN/orientation, NZ x NY x NX (x fastest), UInt8 up to NQ 255, UInt16 up
//     to 65535, else UInt32;
//   /step_NNNN/grain_id (when the step's grains were labelled): the grain of every
//     site, the "grain" column of that step's grains_NNNN.csv, in the narrowest of the
//     same types that holds the number of grains;
//   every dataset chunked in whole z planes, or rows of one plane when a plane is
//   larger than 256 KiB (a chunk at most 256 KiB, dividing the box), and deflated (the
//   standard filter); the chunks are compressed on the run's team and written as they
//   are. The root group has the attributes spacing, kT_J and seed too.
// A run's first output step makes the file anew, written aside and renamed into place;
// later steps are appended to it and closed after each. A run continued from step S
// first rewrites the file (aside, renamed) from the steps up to S that it holds. The
// XDMF file is rewritten (aside, renamed) after every step. A failure is an IoError,
// at once on the engine thread, otherwise at the next output step or the run's end.
// A build without the HDF5 library has none of this (hdf5Available()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/compresscells.h"
#include "output/exportjob.h"
#include "output/labelrelay.h"
#include "output/xdmftext.h"
#include "runner/program.h"

namespace mc {

inline constexpr const char* kHdf5File = "c:\\MC\\lattice.h5";
inline constexpr const char* kXdmfFile = "c:\\MC\\lattice.xdmf";

// Whether this build writes HDF5 files, and why not when it does not.
bool hdf5Available();
inline constexpr const char* kHdf5Unavailable = "needs a build with the HDF5 library (libhdf5-dev)";

class Hdf5Exporter : public RunObserver {
 public:
  explicit Hdf5Exporter(std::shared_ptr<LabelRelay> relay = {});
  ~Hdf5Exporter() override;
  void runStarted(const RunSnapshot&) override;
  bool readsLatticeEveryStep() const override { return false; }
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { wait(); }
  void wait();
  const std::vector<Hdf5Step>& steps() const { return steps_; }

 private:
  struct Fixed;  // what every step's attributes hold
  std::shared_ptr<LabelRelay> relay_;
  bool fresh_ = true;               // the next step makes the file anew
  std::vector<Hdf5Step> steps_;     // run thread between jobs, the job during one
  ExportJob job_;  // last: waited for before the other members go
};

}  // namespace mc

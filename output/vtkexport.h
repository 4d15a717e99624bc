// The lattice as VTK image data: at every output step the whole box goes to
// "c:\MC\orien\lattice_<step>.vti", and "c:\MC\orien\lattice.pvd" lists the steps of
// the run so far, so that a viewer can play the coarsening back. Nothing else changes.
// A box in IQ is copied on the engine thread and its text made and written on a helper
// thread; a file that cannot be written is then reported (IoError) at the next output
// step or at the end of the run. A box beyond IQ is written on the engine thread
// straight from the engine's lattice, in pieces, without a copy; its failure is
// reported at once. Every file is written aside and renamed into place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/boxview.h"
#include "output/exportjob.h"
#include "platform/files.h"
#include "runner/program.h"

namespace mc {

// The program name of the image file of one output step ("c:\MC\orien\lattice_0010.vti").
std::string latticeFileName(int32_t MCSTEP);
inline constexpr const char* kLatticeCollection = "c:\\MC\\orien\\lattice.pvd";

// VTK XML ImageData of the box 1..NX x 1..NY x 1..NZ: one cell per site, cell data
// "IQ" (Int32, ASCII, one line per X row), spacing DX on every axis, origin 0.
// `box` holds the NX x NY x NZ values, X fastest, then Y, then Z. `out` is overwritten.
void latticeImageText(std::span<const int32_t> box, int32_t NX, int32_t NY, int32_t NZ,
                      float DX, std::string& out);
void latticeImageText(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ, float DX,
                      std::string& out);
// The same text of a box of any size read through `sites`, handed to `sink` in order in
// pieces of about 1 MiB, so that it is never held whole; the team's threads make the
// pieces, one each at a time (sites is read from them all at once, so it must not change).
void latticeImageText(const BoxView& sites, int32_t NX, int32_t NY, int32_t NZ, float DX,
                      const TextSink& sink, ThreadTeam& team);
// The box 1..NX x 1..NY x 1..NZ of the lattice in that order.
void copyBox(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ, std::vector<int32_t>& box);
// A VTK collection listing the image files of `steps`, each with its step as time.
std::string collectionText(const std::vector<int32_t>& steps);

// Writes `text` as the file `name` stands for (folders created), through a temporary
// file renamed into place, so a reader never sees half a file. IoError on failure.
void writeWholeFile(const PathMapper& paths, const std::string& name, const std::string& text);

class VtkExporter : public RunObserver {
 public:
  ~VtkExporter() override;
  void runStarted(const RunSnapshot&) override;
  // Reads the engine's lattice at output steps only.
  bool readsLatticeEveryStep() const override { return false; }
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot&) override { wait(); }
  // Waits until the files of the last output step are written; rethrows their IoError.
  void wait();
  const std::vector<int32_t>& steps() const { return steps_; }

 private:
  std::vector<int32_t> steps_;
  ExportJob job_;  // last: waited for before the other members go
};

}  // namespace mc

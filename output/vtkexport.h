// The lattice as VTK image data: at every output step the whole box goes to
// "c:\MC\orien\lattice_<step>.vti", and "c:\MC\orien\lattice.pvd" lists the steps of
// the run so far, so that a viewer can play the coarsening back. Nothing else changes.
// Two forms: compressed binary (compressedimage.h says its layout), made on the run's
// team straight from the engine's lattice on the engine thread, or, when the step's
// grains are labelled (LabelRelay), from the labels on the team's helper after the
// labelling, with the grain ids beside the orientations; and the classic ASCII text of
// Int32 cells, where a box in IQ is copied on the engine thread and its text made and
// written on a helper thread, and a box beyond IQ written on the engine thread from the
// engine's lattice in pieces. Either way no copy of a large lattice is made. A file
// that cannot be written is reported (IoError) at once on the engine thread, otherwise
// at the next output step or at the end of the run. Every file is written aside and
// renamed into place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/boxview.h"
#include "output/exportjob.h"
#include "output/labelrelay.h"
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

enum class VtkFormat { kCompressed, kAscii };

class VtkExporter : public RunObserver {
 public:
  // With `relay`, a step whose grains are labelled gets its grain ids too (compressed).
  explicit VtkExporter(VtkFormat format = VtkFormat::kCompressed, std::shared_ptr<LabelRelay> relay = {})
      : format_(format), relay_(std::move(relay)) {}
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
  void writeCompressed(const RunSnapshot& prog, int32_t MCSTEP);
  VtkFormat format_;
  std::shared_ptr<LabelRelay> relay_;
  std::vector<int32_t> steps_;
  ExportJob job_;  // last: waited for before the other members go
};

}  // namespace mc

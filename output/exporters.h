// The table of the exports a run can make besides its classic result files, one row
// each: its name, its command-line option, its item in the desktop's View menu and how
// it is made. The command line and the desktop both read it, so that a new format is an
// exporter file of its own and one row here. Invariant: names and options are unique,
// and the rows are in the order in which a headless run's exports hear of each step.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "grains/grainanalysis.h"
#include "model/runconfig.h"
#include "output/grainexport.h"
#include "output/labelrelay.h"
#include "runner/checkfilenames.h"
#include "runner/program.h"

namespace mc {

// One export made for a run. `outputSkipped`, when there is one, is told of the output
// steps the export does not make while the desktop has it switched off, for what it
// keeps of every step (the pictures keep the perimeter curve).
struct Exporter {
  std::unique_ptr<RunObserver> observer;  // nothing when it cannot be made here
  std::function<void(const RunSnapshot&, int32_t MCSTEP)> outputSkipped;
};

// What the makers take from the program around them.
struct ExportSettings {
  // The grains' connectivity; none: each run's own (defaultGrainConnectivity of its NNEIGH).
  std::optional<Connectivity> grainConnectivity;
  int32_t grainMinVolume = 1;  // the least volume of the grains the statistics take
  // The line of a skipped grain statistics step goes to standard error too (headless).
  bool echoToStderr = false;
  // Every per-grain table as plain text, however many grains (--grains-uncompressed).
  bool grainsUncompressed = false;
  // The lattice files as the classic ASCII text (--vtk-format ascii).
  bool vtkAscii = false;
  // Shared by the exports made with these settings: the grain labels of an output step
  // go from the grain statistics to the lattice files.
  std::shared_ptr<LabelRelay> labels = std::make_shared<LabelRelay>();
  // The pictures are drawn by the desktop layer, which hands in their maker; without
  // one (a build without Qt) there are none.
  std::function<Exporter()> makePictures;
  // Handed every output step's grain statistics once their files are written
  // (GrainExporter::onAnalysed): for the views and the plots of the statistics.
  std::function<void(const PathMapper&, std::shared_ptr<const GrainViewData>)> grainsAnalysed;
};

struct ExportRow {
  std::string_view name;        // how the options and the desktop name it: "vtk"
  std::string_view option;      // the command line's switch: "--vtk"
  std::string_view menuText;    // the desktop's View menu item: "Export &VTK"
  std::string_view menuObject;  // that item's object name: "exportVtkAction"
  int menuPlace;                // where the item stands among the exports' items, from 0
  // Why a run goes without it when its maker is missing ("needs the Qt build; no
  // pictures"), after the option in a line of standard error.
  std::string_view unavailable;
  Exporter (*make)(const ExportSettings&);
  // Adds the names of the files it writes in a run of this record and configuration,
  // for the name checks made before the run.
  void (*files)(const RunParams&, const RunConfig&, RunFiles&);
};

std::span<const ExportRow> exportRows();

// The row of a name or of an option as typed; nothing when there is none.
const ExportRow* exportRowNamed(std::string_view name);
const ExportRow* exportRowOfOption(std::string_view option);

}  // namespace mc

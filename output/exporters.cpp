/*
 * Pairs, for each export format, a function that builds its observer with one that lists the files
 * it writes, and keeps the pairs in a constant table searched by name or by option. A row's file
 * list is asked for without an observer, so the two functions must be kept in agreement by hand.
 * The grain, VTK and HDF5 makers hand on the label relay of the settings, so exports that share
 * labels must be made from the same settings. A maker that cannot deliver returns an Exporter
 * without an observer, which the caller has to test for.
 */
#include "output/exporters.h"

#include <array>

#include "grains/grainfiles.h"
#include "output/hdf5export.h"
#include "output/imagenames.h"
#include "output/misorientationexport.h"
#include "output/vtkexport.h"

namespace mc {

namespace {

Exporter makeVtk(const ExportSettings& s) {
  return {std::make_unique<VtkExporter>(s.vtkAscii ? VtkFormat::kAscii : VtkFormat::kCompressed, s.labels), {}};
}

Exporter makeHdf5(const ExportSettings& s) {
  if (!hdf5Available()) return {};
  return {std::make_unique<Hdf5Exporter>(s.labels), {}};
}

Exporter makeGrains(const ExportSettings& s) {
  auto grains = std::make_unique<GrainExporter>(s.grainConnectivity);
  grains->setMinVolume(s.grainMinVolume);
  grains->setEchoToStderr(s.echoToStderr);
  grains->setUncompressedTables(s.grainsUncompressed);
  grains->onAnalysed = s.grainsAnalysed;
  grains->setLabelRelay(s.labels);
  return {std::move(grains), {}};
}

Exporter makePictures(const ExportSettings& s) {
  if (!s.makePictures) return {};
  return s.makePictures();
}

// The name of step 0 cut around its step, which stands last in it.
RunFiles::PerStep perStep(const std::string& nameOfStep0) {
  // The search runs from the end so that an earlier 0000 stays in the prefix: a0000_0000.x gives
  // a0000_ and .x. The name must contain 0000.
  const std::size_t at = nameOfStep0.rfind("0000");
  return {nameOfStep0.substr(0, at), nameOfStep0.substr(at + 4)};
}

void vtkFiles(const RunParams&, const RunConfig&, RunFiles& f) {
  f.fixed.emplace_back(kLatticeCollection);
  f.perStep.push_back(perStep(latticeFileName(0)));
}

void hdf5Files(const RunParams&, const RunConfig&, RunFiles& f) {
  f.fixed.emplace_back(kHdf5File);
  f.fixed.emplace_back(kXdmfFile);
}

void grainFiles(const RunParams&, const RunConfig& c, RunFiles& f) {
  f.fixed.emplace_back(kGrainSummaryFile);
  f.perStep.push_back(perStep(grainTableFileName(0)));
  // Whether a step's table is compressed depends on its grain count, known only during the run, so
  // both names are listed.
  f.perStep.push_back(perStep(grainTableFileName(0) + ".gz"));
  f.perStep.push_back(perStep(grainDistributionsFileName(0)));
  f.perStep.push_back(perStep(grainVnmFileName(0)));
  if (c.crystals.crystalline()) f.perStep.push_back(perStep(misorientationFileName(0)));
}

void pictureFiles(const RunParams& p, const RunConfig& c, RunFiles& f) {
  static constexpr char kAxis[6] = {'X', 'Y', 'Z', 'X', 'Y', 'Z'};
  // The plane number n starts at 1 while kAxis counts from 0: n = 4 takes kAxis[3], X again, with
  // a plane of its own.
  for (int n = 1; n <= 6; ++n) f.perStep.push_back(perStep(sectionImageName(kAxis[n - 1], p.iplane(n), 0)));
  for (const char* plot : kRunPlotImages) f.perStep.push_back(perStep(plotImageName(plot, 0)));
  if (c.exports.contains("grains"))
    for (const char* plot : kGrainPlotImages) f.perStep.push_back(perStep(plotImageName(plot, 0)));
}

// The grain statistics come first: the lattice files of a step take its labels.
constexpr std::array kRows = {
    ExportRow{"grains", "--grains", "3-D &grain statistics", "grainStatisticsAction", 2, {}, makeGrains,
              grainFiles},
    ExportRow{"vtk", "--vtk", "Export &VTK", "exportVtkAction", 1, {}, makeVtk, vtkFiles},
    ExportRow{"hdf5", "--hdf5", "Export &HDF5", "exportHdf5Action", 3, kHdf5Unavailable, makeHdf5, hdf5Files},
    ExportRow{"images", "--images", "Save &pictures", "savePicturesAction", 0,
              "needs the Qt build; no pictures", makePictures, pictureFiles},
};

}  // namespace

std::span<const ExportRow> exportRows() { return kRows; }

const ExportRow* exportRowNamed(std::string_view name) {
  // The pointer returned goes into the constant table, so it stays valid and nobody has to free
  // it.
  for (const ExportRow& row : kRows)
    if (row.name == name) return &row;
  return nullptr;
}

const ExportRow* exportRowOfOption(std::string_view option) {
  for (const ExportRow& row : kRows)
    if (row.option == option) return &row;
  return nullptr;
}

}  // namespace mc

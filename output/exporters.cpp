#include "output/exporters.h"

#include <array>

#include "output/vtkexport.h"

namespace mc {

namespace {

Exporter makeVtk(const ExportSettings&) { return {std::make_unique<VtkExporter>(), {}}; }

Exporter makeGrains(const ExportSettings& s) {
  auto grains = std::make_unique<GrainExporter>(s.grainConnectivity);
  grains->setEchoToStderr(s.echoToStderr);
  grains->setUncompressedTables(s.grainsUncompressed);
  grains->onAnalysed = s.grainsAnalysed;
  return {std::move(grains), {}};
}

Exporter makePictures(const ExportSettings& s) {
  if (!s.makePictures) return {};
  return s.makePictures();
}

constexpr std::array kRows = {
    ExportRow{"vtk", "--vtk", "Export &VTK", "exportVtkAction", 1, {}, makeVtk},
    ExportRow{"grains", "--grains", "3-D &grain statistics", "grainStatisticsAction", 2, {}, makeGrains},
    ExportRow{"images", "--images", "Save &pictures", "savePicturesAction", 0,
              "needs the Qt build; no pictures", makePictures},
};

}  // namespace

std::span<const ExportRow> exportRows() { return kRows; }

const ExportRow* exportRowNamed(std::string_view name) {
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

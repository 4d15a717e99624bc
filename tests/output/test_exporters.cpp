// The table of exporters: each row's maker, and the lookups by name and by option.
#include "output/exporters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/grainexport.h"
#include "output/vtkexport.h"

namespace mc {
namespace {

TEST(ExportTable, RowsMakeTheirExportersAndAreFoundByNameAndOption) {
  ExportSettings settings;
  for (const ExportRow& row : exportRows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(exportRowNamed(row.name), &row);
    EXPECT_EQ(exportRowOfOption(row.option), &row);
    EXPECT_EQ(row.option, "--" + std::string(row.name));
    // Made here, or else said why not.
    const Exporter e = row.make(settings);
    EXPECT_TRUE(e.observer || !row.unavailable.empty());
  }
  EXPECT_EQ(exportRowNamed("png"), nullptr);
  EXPECT_EQ(exportRowOfOption("vtk"), nullptr);  // the option as typed, with its dashes
  EXPECT_NE(dynamic_cast<VtkExporter*>(exportRowNamed("vtk")->make(settings).observer.get()), nullptr);
  EXPECT_NE(dynamic_cast<GrainExporter*>(exportRowNamed("grains")->make(settings).observer.get()), nullptr);
}

// The desktop's menu items: one place each, none shared.
TEST(ExportTable, MenuItemsHaveTheirOwnPlacesAndNames) {
  std::vector<int> places;
  std::vector<std::string_view> objects;
  for (const ExportRow& row : exportRows()) {
    if (row.menuText.empty()) continue;
    EXPECT_FALSE(row.menuObject.empty()) << row.name;
    places.push_back(row.menuPlace);
    objects.push_back(row.menuObject);
  }
  std::sort(places.begin(), places.end());
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i));
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(std::adjacent_find(objects.begin(), objects.end()), objects.end());
}

// The pictures are the desktop layer's: made by the maker it hands in, with what it
// keeps of skipped output steps; without one, nothing.
TEST(ExportTable, PicturesComeFromTheMakerHandedIn) {
  const ExportRow& row = *exportRowNamed("images");
  ExportSettings settings;
  EXPECT_FALSE(row.make(settings).observer);
  EXPECT_EQ(row.unavailable, "needs the Qt build; no pictures");
  int made = 0;
  settings.makePictures = [&] {
    ++made;
    return Exporter{std::make_unique<RunObserver>(), [](const RunSnapshot&, int32_t) {}};
  };
  const Exporter e = row.make(settings);
  ASSERT_TRUE(e.observer);
  ASSERT_TRUE(e.outputSkipped);
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace mc

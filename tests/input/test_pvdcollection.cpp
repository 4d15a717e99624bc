/*
 * Checks the reading of VTK collection files, which list data sets by file name and optional
 * timestep, from XML text built in memory. A helper wraps DataSet elements in the surrounding
 * document and another views the text as bytes for the parser; none of the listed files has to
 * exist.
 */
#include "input/pvdcollection.h"

#include <gtest/gtest.h>

#include <string>

#include "input/latticeimage.h"

namespace mc {
namespace {

// The span does not own its bytes, so the string must outlive its use; a temporary lasts to the
// end of the full expression.
std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string collection(const std::string& sets) {
  return "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n<Collection>\n" + sets +
         "</Collection>\n</VTKFile>\n";
}

// The data sets in the order listed, with whole timesteps as steps.
TEST(PvdCollection, ListsTheDataSetsWithTheirSteps) {
  // The attributes come in both orders, the steps are not ascending, a comment stands between
  // elements and the last set has no timestep, which must give no step rather than 0.
  const std::string text = collection(
      "<DataSet timestep=\"20\" group=\"\" part=\"0\" file=\"lattice_0020.vti\"/>\n"
      "<!-- a comment --><DataSet file=\"/abs/first.vti\" timestep=\"0\"/>\n<DataSet file=\"b.vti\"/>\n");
  ASSERT_TRUE(looksLikeCollection(bytesOf(text)));
  const auto sets = parseCollection(bytesOf(text));
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].file, "lattice_0020.vti");
  EXPECT_EQ(sets[0].step, 20);
  EXPECT_EQ(sets[1].file, "/abs/first.vti");
  EXPECT_EQ(sets[1].step, 0);
  EXPECT_EQ(sets[2].step, std::nullopt);
  // The root element is the same for all VTK XML files, so its type has to decide.
  EXPECT_FALSE(looksLikeCollection(bytesOf("<VTKFile type=\"ImageData\">")));
}

// Each text is matched against a fragment of the message, so the wording around it may change. The
// last one stops within an attribute value, before its closing quote.
TEST(PvdCollection, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {collection("<DataSet timestep=\"2.5\" file=\"a.vti\"/>"), "the timestep \"2.5\" of a.vti is not a whole step"},
      {collection("<DataSet timestep=\"-1\" file=\"a.vti\"/>"), "is not a whole step"},
      {collection("<DataSet timestep=\"1\"/>"), "data set 1 names no file"},
      {collection(""), "lists no data set"},
      {"<VTKFile type=\"ImageData\"></VTKFile>", "is not a VTK collection"},
      {"<VTKFile type=\"Collection\"><Collection><DataSet file=\"a.vti", "the XML ends inside the attribute file"},
  };
  for (const auto& [text, says] : cases) {
    try {
      parseCollection(bytesOf(text));
      ADD_FAILURE() << says << ": accepted";
    } catch (const LatticeFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mc

/*
 * Renders the temporal collection by appending to one string, a grid per step in the order given.
 * Sizes and spacing are turned to text once, before the loop, since every step shares the box.
 * Each grid takes its group from hdf5StepGroup, so that its name and its dataset paths agree.
 */
#include "output/xdmftext.h"

#include <cstdio>

#include "platform/shortesttext.h"

namespace mc {

std::string hdf5StepGroup(int32_t step) {
  char buf[32];
  // Four digits are a minimum: step 10 gives "step_0010" and step 12345 gives "step_12345". Any
  // int32_t fits the buffer.
  std::snprintf(buf, sizeof buf, "step_%04d", static_cast<int>(step));
  return buf;
}

namespace {

// XDMF's number type and precision of a cell type.
std::string xdmfType(CellType t) {
  switch (t) {
    case CellType::kU8: return "NumberType=\"UChar\" Precision=\"1\"";
    case CellType::kU16: return "NumberType=\"UInt\" Precision=\"2\"";
    case CellType::kU32: break;
  }
  return "NumberType=\"UInt\" Precision=\"4\"";
}

}  // namespace

std::string xdmfText(const std::vector<Hdf5Step>& steps, int32_t NX, int32_t NY, int32_t NZ, float DX,
                     const std::string& h5) {
  // Dimensions run slowest axis first, as in the datasets. The topology counts grid points, one
  // more than cells on each axis: a box of 100 x 50 x 20 gives cells "20 50 100" and points "21 51
  // 101".
  const std::string cells = std::to_string(NZ) + " " + std::to_string(NY) + " " + std::to_string(NX);
  const std::string points = std::to_string(NZ + 1) + " " + std::to_string(NY + 1) + " " + std::to_string(NX + 1);
  const std::string dx = shortestText(DX);
  std::string out;
  out += "<?xml version=\"1.0\" ?>\n";
  out += "<!DOCTYPE Xdmf SYSTEM \"Xdmf.dtd\" []>\n";
  out += "<Xdmf Version=\"2.0\">\n";
  out += "  <Domain>\n";
  out += "    <Grid Name=\"lattice\" GridType=\"Collection\" CollectionType=\"Temporal\">\n";
  for (const Hdf5Step& s : steps) {
    const std::string group = hdf5StepGroup(s.step);
    out += "      <Grid Name=\"" + group + "\" GridType=\"Uniform\">\n";
    out += "        <Time Value=\"" + std::to_string(s.step) + "\"/>\n";
    out += "        <Topology TopologyType=\"3DCoRectMesh\" Dimensions=\"" + points + "\"/>\n";
    out += "        <Geometry GeometryType=\"ORIGIN_DXDYDZ\">\n";
    out += "          <DataItem Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\" Format=\"XML\">0 0 0</DataItem>\n";
    out += "          <DataItem Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\" Format=\"XML\">" + dx + " " + dx +
           " " + dx + "</DataItem>\n";
    out += "        </Geometry>\n";
    // The name serves as both the attribute's label and the dataset's name within the step's
    // group, so changing it here also changes the path that is read.
    auto attribute = [&](const char* name, CellType t) {
      out += std::string("        <Attribute Name=\"") + name + "\" AttributeType=\"Scalar\" Center=\"Cell\">\n";
      out += "          <DataItem Dimensions=\"" + cells + "\" " + xdmfType(t) + " Format=\"HDF\">" + h5 + ":/" +
             group + "/" + name + "</DataItem>\n";
      out += "        </Attribute>\n";
    };
    // Cell types are taken step by step, so widths may differ within one collection.
    attribute("orientation", s.orientation);
    if (s.hasGrainId) attribute("grain_id", s.grainId);
    out += "      </Grid>\n";
  }
  out += "    </Grid>\n";
  out += "  </Domain>\n";
  out += "</Xdmf>\n";
  return out;
}

}  // namespace mc

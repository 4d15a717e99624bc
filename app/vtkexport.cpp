/*
 * Writes the lattice as a VTK image at each output, then rewrites the collection that lists the
 * images by step. The image goes first, so the collection does not name a file still to be
 * written. Both pass through writeWholeFile, which fills a temporary file and renames it over the
 * target.
 */
#include "app/vtkexport.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace mc {

namespace {

// The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room
// and its error code is ignored.
void appendNumber(std::string& out, int32_t v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

void appendNumber(std::string& out, float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Only the part after the last separator: the collection sits beside its images.
std::string baseName(const std::string& name) {
  const auto cut = name.find_last_of("\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::string latticeFileName(int32_t MCSTEP) {
  // Four digits are a minimum: step 20 gives lattice_0020.vti, step 12345 gives lattice_12345.vti
  // uncut.
  char buf[64];
  std::snprintf(buf, sizeof buf, "c:\\MC\\orien\\lattice_%04d.vti", static_cast<int>(MCSTEP));
  return buf;
}

void latticeImageText(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ, float DX,
                      std::string& out) {
  // The caller's buffer is reused from output to output; a reserve that proves too small costs
  // only a reallocation.
  out.clear();
  // Orientation numbers have a few digits; five characters a site is a safe guess.
  out.reserve(static_cast<std::size_t>(NX) * NY * NZ * 5 + 1024);
  // Extents count the grid points that bound the cells, so 0 to NX spans NX cells, one for each
  // site.
  std::string extent = "0 ";
  appendNumber(extent, NX);
  extent += " 0 ";
  appendNumber(extent, NY);
  extent += " 0 ";
  appendNumber(extent, NZ);
  std::string spacing;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis) spacing += ' ';
    appendNumber(spacing, DX);
  }
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\">\n";
  out += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"0 0 0\" Spacing=\"" + spacing +
         "\">\n";
  out += "    <Piece Extent=\"" + extent + "\">\n";
  out += "      <PointData>\n      </PointData>\n";
  out += "      <CellData Scalars=\"IQ\">\n";
  out += "        <DataArray type=\"Int32\" Name=\"IQ\" format=\"ascii\">\n";
  // VTK orders cells with X fastest, then Y, then Z: the lattice's own order.
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j) {
      for (int32_t i = 1; i <= NX; ++i) {
        out += ' ';
        appendNumber(out, IQ(i, j, k));
      }
      out += '\n';
    }
  out += "        </DataArray>\n";
  out += "      </CellData>\n";
  out += "    </Piece>\n";
  out += "  </ImageData>\n";
  out += "</VTKFile>\n";
}

std::string collectionText(const std::vector<int32_t>& steps) {
  std::string out;
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <Collection>\n";
  for (int32_t s : steps) {
    out += "    <DataSet timestep=\"";
    appendNumber(out, s);
    out += "\" group=\"\" part=\"0\" file=\"" + baseName(latticeFileName(s)) + "\"/>\n";
  }
  out += "  </Collection>\n";
  out += "</VTKFile>\n";
  return out;
}

void writeWholeFile(const PathMapper& paths, const std::string& name, const std::string& text) {
  const std::filesystem::path path = paths.resolve(name, true);
  std::filesystem::path temp = path;
  // The temporary file lies beside its target, where a rename can replace the old file in one
  // step.
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw IoError(name, "cannot be opened for writing");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw IoError(name, "cannot be written");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw IoError(name, "cannot be replaced: " + ec.message());
  }
}

void VtkExporter::outputDone(const Program& prog, int32_t MCSTEP) {
  const RunParams& p = prog.params;
  latticeImageText(prog.IQ, p.NX, p.NY, p.NZ, p.param(kDX), buffer_);
  writeWholeFile(prog.files.paths(), latticeFileName(MCSTEP), buffer_);
  // A step put out twice in a row overwrites its image and is listed once.
  if (steps_.empty() || steps_.back() != MCSTEP) steps_.push_back(MCSTEP);
  writeWholeFile(prog.files.paths(), kLatticeCollection, collectionText(steps_));
}

}  // namespace mc

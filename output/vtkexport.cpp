#include "output/vtkexport.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <memory>
#include <cstdio>
#include <system_error>
#include <thread>

#include "output/compressedimage.h"

namespace mc {

namespace {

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
  char buf[64];
  std::snprintf(buf, sizeof buf, "c:\\MC\\orien\\lattice_%04d.vti", static_cast<int>(MCSTEP));
  return buf;
}

void copyBox(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ, std::vector<int32_t>& box) {
  box.resize(static_cast<std::size_t>(std::max(0, NX)) * std::max(0, NY) * std::max(0, NZ));
  std::size_t s = 0;
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j)
      for (int32_t i = 1; i <= NX; ++i) box[s++] = IQ(i, j, k);
}

void latticeImageText(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ, float DX,
                      std::string& out) {
  std::vector<int32_t> box;
  copyBox(IQ, NX, NY, NZ, box);
  latticeImageText(box, NX, NY, NZ, DX, out);
}

namespace {

// What comes before the first X row.
void appendImageHead(int32_t NX, int32_t NY, int32_t NZ, float DX, std::string& out) {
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
}

// What comes after the last one.
void appendImageTail(std::string& out) {
  out += "        </DataArray>\n";
  out += "      </CellData>\n";
  out += "    </Piece>\n";
  out += "  </ImageData>\n";
  out += "</VTKFile>\n";
}

// X rows [first, end) of the box, row r being (j, k) = (r mod NY + 1, r / NY + 1): VTK
// orders cells with X fastest, then Y, then Z, the lattice's own order.
template <class At>
void appendRows(const At& at, int32_t NX, int32_t NY, int64_t first, int64_t end, std::string& out) {
  for (int64_t r = first; r < end; ++r) {
    const auto j = static_cast<int32_t>(r % NY) + 1, k = static_cast<int32_t>(r / NY) + 1;
    for (int32_t i = 1; i <= NX; ++i) {
      out += ' ';
      appendNumber(out, at(i, j, k));
    }
    out += '\n';
  }
}

}  // namespace

void latticeImageText(std::span<const int32_t> box, int32_t NX, int32_t NY, int32_t NZ,
                      float DX, std::string& out) {
  out.clear();
  // Orientation numbers have a few digits; five characters a site is a safe guess.
  out.reserve(static_cast<std::size_t>(NX) * NY * NZ * 5 + 1024);
  const auto at = [&](int32_t i, int32_t j, int32_t k) {
    return box[static_cast<std::size_t>(i - 1) +
               static_cast<std::size_t>(NX) * ((j - 1) + static_cast<std::size_t>(NY) * (k - 1))];
  };
  appendImageHead(NX, NY, NZ, DX, out);
  appendRows(at, NX, NY, 0, static_cast<int64_t>(NY) * NZ, out);
  appendImageTail(out);
}

void latticeImageText(const BoxView& sites, int32_t NX, int32_t NY, int32_t NZ, float DX,
                      const TextSink& sink, ThreadTeam& team) {
  std::string head;
  appendImageHead(NX, NY, NZ, DX, head);
  sink(head);
  // Rounds of one piece of about 1 MiB (whole rows) a thread of the team, the pieces
  // made at once and handed out in order once the round is done.
  const int T = team.threads();
  const int64_t rows = static_cast<int64_t>(NY) * NZ;
  const int64_t rowsPerPiece =
      std::max<int64_t>(1, (int64_t(1) << 20) / (6 * static_cast<int64_t>(std::max(1, NX))));
  // Each thread's text on a cache line of its own: the lengths change with every number.
  struct alignas(64) Piece {
    std::string text;
  };
  std::vector<Piece> pieces(static_cast<std::size_t>(T));
  for (int64_t first = 0; first < rows; first += rowsPerPiece * T) {
    auto make = [&](int t) {
      std::string& out = pieces[static_cast<std::size_t>(t)].text;
      out.clear();
      const int64_t from = std::min(rows, first + rowsPerPiece * t);
      appendRows(sites, NX, NY, from, std::min(rows, from + rowsPerPiece), out);
    };
    const auto count = static_cast<int32_t>(std::min<int64_t>(T, (rows - first + rowsPerPiece - 1) / rowsPerPiece));
    team.run(count, make);
    for (Piece& piece : pieces) {
      if (!piece.text.empty()) sink(piece.text);
      piece.text.clear();
    }
  }
  std::string tail;
  appendImageTail(tail);
  sink(tail);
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
  if (std::string problem = replaceFile(paths.resolve(name, true), text, paths.root());
      !problem.empty())
    throw IoError(name, problem);
}

VtkExporter::~VtkExporter() { job_.settle(); }

void VtkExporter::wait() { job_.wait(); }

void VtkExporter::runStarted(const RunSnapshot& prog) {
  job_.settle();
  steps_.clear();
  // A run continued from a checkpoint lists the lattice files of its earlier output
  // steps as well, those that are there.
  const int32_t NOUTPUT = integerForm(prog.params.param(kNOUTPUT));
  for (int64_t s = NOUTPUT; NOUTPUT >= 1 && s <= prog.run.MCSTEP; s += NOUTPUT) {
    const auto step = static_cast<int32_t>(s);
    std::error_code ec;
    if (std::filesystem::is_regular_file(prog.paths.resolve(latticeFileName(step)), ec))
      steps_.push_back(step);
  }
  // An extended run may have another output interval than the part before it: the steps
  // the collection listed then stay listed.
  if (prog.run.MCSTEP <= 0) return;
  std::error_code ec;
  const std::filesystem::path collection = prog.paths.resolve(kLatticeCollection);
  if (!std::filesystem::is_regular_file(collection, ec)) return;
  std::ifstream in(collection, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kStep = "timestep=\"";
  for (std::size_t at = text.find(kStep); at != std::string::npos; at = text.find(kStep, at + 1)) {
    const long step = std::strtol(text.c_str() + at + kStep.size(), nullptr, 10);
    if (step < 1 || step > prog.run.MCSTEP) continue;
    const auto s = static_cast<int32_t>(step);
    if (std::find(steps_.begin(), steps_.end(), s) == steps_.end() &&
        std::filesystem::is_regular_file(prog.paths.resolve(latticeFileName(s)), ec))
      steps_.push_back(s);
  }
  std::sort(steps_.begin(), steps_.end());
}

void VtkExporter::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  wait();  // the previous output step's files, written long since as a rule
  const RunParams& p = prog.params;
  if (steps_.empty() || steps_.back() != MCSTEP) steps_.push_back(MCSTEP);
  if (format_ == VtkFormat::kCompressed) return writeCompressed(prog, MCSTEP);
  const BoxView sites = prog.lattice;
  if (std::max({p.NX, p.NY, p.NZ}) > kMaxExactSide) {
    // A box beyond 100 per side: a copy would double the lattice's memory (4 bytes a
    // site), and its text is larger still, so the file is written here from the
    // engine's lattice, piece by piece, before the run goes on.
    const std::string name = latticeFileName(MCSTEP);
    if (std::string problem = replaceFileStreamed(
            prog.paths.resolve(name, true),
            [&](const TextSink& sink) {
              latticeImageText(sites, p.NX, p.NY, p.NZ, p.param(kDX), sink, prog.team);
            },
            prog.paths.root());
        !problem.empty())
      throw IoError(name, problem);
    writeWholeFile(prog.paths, kLatticeCollection, collectionText(steps_));
    return;
  }
  struct Job {
    PathMapper paths;
    int32_t MCSTEP, NX, NY, NZ;
    float DX;
    std::vector<int32_t> box;
    std::vector<int32_t> steps;
  };
  auto job = std::make_shared<Job>(
      Job{prog.paths, MCSTEP, p.NX, p.NY, p.NZ, p.param(kDX), {}, steps_});
  job->box.resize(static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY) * static_cast<std::size_t>(p.NZ));
  const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
  for (int32_t k = 1; k <= p.NZ; ++k) sites.plane(k, std::span(job->box).subspan(plane * static_cast<std::size_t>(k - 1), plane));
  job_.start(prog.team, [job] {
    std::string text;
    latticeImageText(job->box, job->NX, job->NY, job->NZ, job->DX, text);
    writeWholeFile(job->paths, latticeFileName(job->MCSTEP), text);
    writeWholeFile(job->paths, kLatticeCollection, collectionText(job->steps));
  });
}

void VtkExporter::writeCompressed(const RunSnapshot& prog, int32_t MCSTEP) {
  const RunParams& p = prog.params;
  const float DX = p.param(kDX);
  if (const GrainAnalysis* a = relay_ ? relay_->analysisOf(MCSTEP) : nullptr) {
    // Made after the labelling job, from its labels, while the engine goes on.
    std::shared_ptr<LabelRelay> relay = relay_;
    const std::shared_future<void> job =
        job_.start(prog.team, [a, relay, paths = prog.paths, &team = prog.team, MCSTEP, DX,
                               NX = p.NX, NY = p.NY, NZ = p.NZ, NQ = p.NQ, steps = steps_] {
          if (!relay->made()) return;  // the labelling failed, and says so itself
          const FileCells cells =
              cellsOfLabels(a->labels(), a->grainOrientations(), a->labelledGrains(), NX, NY, NZ, NQ);
          const std::string name = latticeFileName(MCSTEP);
          if (std::string problem = replaceFileBeneath(paths.root(), paths.resolve(name, true), ".part", false,
                                                       [&](int fd) { return writeCompressedImage(fd, cells, DX, team); });
              !problem.empty())
            throw IoError(name, problem);
          writeWholeFile(paths, kLatticeCollection, collectionText(steps));
        });
    relay->reading(job);
    return;
  }
  const FileCells cells = cellsOfView(prog.lattice, p.NQ);
  const std::string name = latticeFileName(MCSTEP);
  if (std::string problem = replaceFileBeneath(prog.paths.root(), prog.paths.resolve(name, true), ".part", false,
                                               [&](int fd) { return writeCompressedImage(fd, cells, DX, prog.team); });
      !problem.empty())
    throw IoError(name, problem);
  writeWholeFile(prog.paths, kLatticeCollection, collectionText(steps_));
}

}  // namespace mc

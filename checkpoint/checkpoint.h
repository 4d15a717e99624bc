// A checkpoint: everything a run needs to go on after its last completed step in
// another process, and its byte form. The bytes are self-checking: a mark, a version,
// the engine kind, the announced length and a checksum over all of it, so that a
// damaged, cut or foreign file is refused before any of it is used. Invariant: a
// checkpoint that decodes is one that encodeCheckpoint could have written (lattice
// sized by the box, every cell in 1..NQ, the step within the run).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/boundary.h"
#include "model/crystalsettings.h"
#include "model/enginekind.h"
#include "model/runparams.h"
#include "platform/files.h"
#include "platform/random.h"

namespace mc {

inline constexpr std::string_view kCheckpointFile = "c:\\MC\\restart\\checkpoint.bin";
// The file beside run.params in a batch run's root that names the run: its identity.
inline constexpr std::string_view kRunIdFile = "run.id";
// Version 2 adds the run's identity, version 3 the exports, the grain connectivity and
// what the grain tracking keeps, version 4 the crystal model and the particles after
// the engine data, version 5 the forms of the grain and lattice files after those. A
// classic run (on the circle, without particles) whose files have no forms to record
// writes version 3, and a file without crystals is a classic run; with particles a cell
// may hold 0. Files of versions 1 to 4 are still read.
inline constexpr uint32_t kCheckpointVersion = 5;
inline constexpr uint32_t kCrystalCheckpointVersion = 4;
inline constexpr uint32_t kClassicCheckpointVersion = 3;

// The box in the byte width the orientations need (1 for NQ <= 255, 2 up to 65535,
// else 4), little-endian, X fastest, then Y, then Z.
struct LatticeCells {
  int32_t NX = 0, NY = 0, NZ = 0;
  uint8_t width = 4;
  std::vector<uint8_t> bytes;

  static uint8_t widthFor(int32_t NQ) { return NQ <= 255 ? 1 : NQ <= 65535 ? 2 : 4; }
  std::size_t count() const {
    return static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY) *
           static_cast<std::size_t>(NZ);
  }
  // Sizes `bytes` for the box.
  void resize(int32_t nx, int32_t ny, int32_t nz, uint8_t w);
  uint32_t get(std::size_t n) const;
  void set(std::size_t n, uint32_t v);
  bool operator==(const LatticeCells&) const = default;
};

struct Checkpoint {
  EngineKind engine = EngineKind::kExact;
  RunParams params;  // PARAM, IPLANE and FNAME; the integer forms follow from PARAM
  Boundary boundary = Boundary::kClamped;
  int32_t MCSTEP = 0;  // the last step completed
  int64_t NSUCC = 0;
  int32_t NOUT = 0;
  int32_t NSTART = 1;
  float DAVG = 0.0f;
  int32_t checkpointEvery = 0;  // the interval the run was writing checkpoints at
  // The identity of the run the checkpoint belongs to, as its root records it in
  // "run.id"; empty in a version 1 file, which has none.
  std::string runId;
  // The exports the run was writing (the names of the export table's rows) and its
  // grain connectivity (6, 18 or 26); a file of version 2 or older records neither.
  bool recordsExports = false;
  std::vector<std::string> exports;
  int32_t grainConnectivity = 6;
  // What the 3-D grain tracking keeps of the last output step analysed at or before
  // MCSTEP: its step (0: none, so the next output step tracks nothing) and, when that
  // step is not MCSTEP itself, its lattice in the byte form of `cells` (otherwise the
  // checkpoint's own lattice is that step's, and trackedCells is empty).
  int32_t trackedStep = 0;
  std::vector<uint8_t> trackedCells;
  SeederState seeder;
  std::vector<SeedPair> generators;  // the exact engine has one; a parallel one, one per stream
  LatticeCells cells;
  std::vector<ConnectedFile> files;  // the result files connected, with their lengths
  std::vector<uint8_t> engineData;   // what else an engine needs; empty for the exact one
  CrystalSettings crystals;          // the orientation model, texture and its seed
  // The forms of the grain and lattice files (version 5), recorded when the run counts
  // grains from more than one site, writes every grain table as text too, or writes
  // lattice files. A file without them counted from one site, compressed its grain
  // tables, and leaves the lattice files' form to the options.
  bool recordsForms = false;
  int32_t grainMinVolume = 1;
  bool grainsUncompressed = false;
  bool vtkAscii = false;
  bool operator==(const Checkpoint&) const = default;
};

// Why bytes are not a usable checkpoint: one short phrase ("truncated: ...").
class CheckpointError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> encodeCheckpoint(const Checkpoint& c);

// Takes the bytes of a checkpoint in order, piece by piece (a file, say).
using ByteSink = std::function<void(std::span<const uint8_t>)>;
// Hands the box cells to a sink in storage order and in the byte form of LatticeCells,
// exactly c.cells.count() * c.cells.width bytes in all, in pieces of any size.
using CellSource = std::function<void(const ByteSink&)>;
// The bytes encodeCheckpoint gives, handed to `sink` in pieces, with the cells taken
// from `cells` instead of c.cells.bytes (only its box and width count), so that a big
// lattice goes to the file without a copy of it in memory; with `tracked`, the tracked
// lattice likewise from it instead of c.trackedCells (as many bytes as the cells).
void encodeCheckpointTo(const Checkpoint& c, const CellSource& cells, const ByteSink& sink,
                        const CellSource& tracked = {});
// Throws CheckpointError when the bytes are not a whole, undamaged checkpoint of this
// version, or hold values no run can have. The bytes are read once: the checksum and
// the cells' orientations in one pass. Without `withCells` the cells are checked but
// not copied: c.cells has its box and width and no bytes, and `cells`, when given, is
// set to the cells' bytes inside `bytes`.
// `read`, when given, is told how many bytes the pass has gone over after each piece of
// the cells, so that a mapping can give their pages back as it goes.
Checkpoint decodeCheckpoint(std::span<const uint8_t> bytes, bool withCells = true,
                            std::span<const uint8_t>* cells = nullptr,
                            const std::function<void(std::size_t)>& read = {});
// The engine kind, the parameter record, the boundary, the counters, the seeder and the
// lattice's box and width, read from the first bytes alone (they stand before the
// cells) and NOT checked against the checksum: enough to refuse a box that would not fit
// the memory before reading the rest. Nothing when the frame or these fields cannot be
// read; decodeCheckpoint then says why.
std::optional<Checkpoint> peekCheckpoint(std::span<const uint8_t> bytes);

// What in the first fields of a checkpoint (as peekCheckpoint reads them) no checkpoint
// of this program has: a lattice whose cell width is not the one NQ needs, an exact
// engine run with other than one generator, on a periodic box or on a box beyond the
// exact engine's sides, a parallel one carrying generators. "" when none; otherwise a
// phrase saying which, for a message naming the file.
std::string checkpointHeadProblem(const Checkpoint& head);

// The checksum stored in the last 8 bytes: FNV-1a, 64-bit, over the 8-byte
// little-endian words of everything before it (a short last word padded with zeros).
uint64_t checkpointChecksum(std::span<const uint8_t> bytes);

}  // namespace mc

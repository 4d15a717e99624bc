/*
 * Turns a Checkpoint into bytes and back. Encoding builds the small parts in memory, streams the
 * lattice cells between them, and feeds each piece to a running checksum and to the sink in the
 * same order. Decoding checks the frame, reads the fields through a bounds-checked cursor, then
 * goes over the bytes for the checksum and the cells' values, and only then compares the fields
 * with one another. The fields carry no tags, so the order and width of writes and reads must
 * change together, and a field that older files lack has to be read under a version test.
 */
#include "checkpoint/checkpoint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "model/checkrunparams.h"

namespace mc {

namespace {

// The first 8 bytes of every checkpoint.
constexpr char kMark[8] = {'M', 'C', 'G', 'R', 'C', 'K', 'P', 'T'};
// Mark, version, engine kind, total length.
constexpr std::size_t kHeader = 8 + 4 + 4 + 8;
// Holds the checksum. The announced total counts these 8 bytes, but the checksum does not cover
// them.
constexpr std::size_t kTrailer = 8;

// Appends to a vector it only borrows, so the vector must outlive it. Integers go out lowest byte
// first by shifting, which gives the same bytes on any host: u32 of 0x01020304 appends 04 03 02
// 01.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u32(uint32_t v) {
    for (int b = 0; b < 4; ++b) out_.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  void u64(uint64_t v) {
    for (int b = 0; b < 8; ++b) out_.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  // Stores the bit pattern rather than a rounded text form, so the value read back is the same to
  // the last bit.
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // A 32-bit length and then the bare characters, without a terminator. The reader applies a limit
  // of its own to each kind of text.
  void text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }

 private:
  std::vector<uint8_t>& out_;
};

// A cursor over borrowed bytes. Every read goes through take, which moves pos_ only after its
// check, so pos_ never passes the end and left() cannot wrap around.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  std::size_t left() const { return in_.size() - pos_; }
  std::span<const uint8_t> take(std::size_t n) {
    // Comparing with what is left, instead of adding n to pos_, keeps a huge n from overflowing
    // the sum and slipping through.
    if (n > left()) throw CheckpointError("damaged: its contents end early");
    auto s = in_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  uint8_t u8() { return take(1)[0]; }
  uint32_t u32() {
    auto s = take(4);
    uint32_t v = 0;
    // Runs from the last byte to the first so that byte 0 ends up lowest: 04 03 02 01 gives
    // 0x01020304 again.
    for (int b = 3; b >= 0; --b) v = (v << 8) | s[static_cast<std::size_t>(b)];
    return v;
  }
  uint64_t u64() {
    auto s = take(8);
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | s[static_cast<std::size_t>(b)];
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  float f32() { return std::bit_cast<float>(u32()); }
  std::string text(std::size_t limit, std::string_view what) {
    const uint32_t n = u32();
    // Tested before take, so that an absurd length is reported under the field's name and nothing
    // is allocated for it.
    if (n > limit) throw CheckpointError("damaged: " + std::string(what) + " is too long");
    auto s = take(n);
    return std::string(s.begin(), s.end());
  }

 private:
  std::span<const uint8_t> in_;
  std::size_t pos_ = 0;
};

[[noreturn]] void damaged(const std::string& what) { throw CheckpointError("damaged: " + what); }

void encodeParams(Writer& w, const RunParams& p) {
  for (float v : p.PARAM) w.f32(v);
  for (int32_t v : p.IPLANE) w.i32(v);
  for (const std::string& name : p.FNAME) w.text(name);
}

RunParams decodeParams(Reader& r) {
  RunParams p;
  for (float& v : p.PARAM) v = r.f32();
  for (int32_t& v : p.IPLANE) v = r.i32();
  for (std::string& name : p.FNAME) name = r.text(RunParams::kNameLength, "a file name");
  // The integer forms are not in the bytes. Without this call the later checks against NX, NY, NZ,
  // NQ and NITER would not see the values that PARAM holds.
  setIntegerForms(p);
  return p;
}

// Values that no run can hold: a checkpoint made by this program never has them.
uint32_t cellValue(const uint8_t* b, uint8_t width) {
  // Builds the value byte by byte, so b needs no alignment. Any width other than 1 or 2 reads four
  // bytes; for decoded files readRecordAndBox has already refused widths other than 1, 2 and 4.
  switch (width) {
    case 1: return b[0];
    case 2: return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8;
    default:
      return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
}

// The first cell of `cells` outside lowest..NQ, if there is one (lowest 0 with
// particles, 1 without).
std::optional<uint32_t> firstStrayCell(std::span<const uint8_t> cells, uint8_t width, uint32_t NQ,
                                       uint32_t lowest) {
  // The step is the width, so it must not be 0. Bytes at the end that do not fill a cell are not
  // looked at, and an empty span has no stray cell.
  for (std::size_t n = 0; n + width <= cells.size(); n += width) {
    const uint32_t q = cellValue(cells.data() + n, width);
    // With NQ 48 and lowest 1, both 0 and 49 are strays while 1 and 48 pass; with lowest 0 a cell
    // of 0 passes too.
    if (q < lowest || q > NQ) return q;
  }
  return std::nullopt;
}

// The lowest orientation a site of the run may hold: 0 is a particle.
uint32_t lowestCell(const Checkpoint& c) { return c.crystals.particles.any() ? 0 : 1; }

// Everything but the cells, which the checksum pass checks as it goes by them.
void checkConsistent(const Checkpoint& c) {
  // decode calls this after the checksum has matched, so a complaint from here means that the
  // stored fields contradict one another. The first contradiction found is the one reported.
  const RunParams& p = c.params;
  if (c.cells.NX != p.NX || c.cells.NY != p.NY || c.cells.NZ != p.NZ)
    damaged("its lattice is " + std::to_string(c.cells.NX) + " x " + std::to_string(c.cells.NY) +
            " x " + std::to_string(c.cells.NZ) + " sites, its parameters say " +
            std::to_string(p.NX) + " x " + std::to_string(p.NY) + " x " + std::to_string(p.NZ));
  // Has to come before the tracked lattice is scanned below, where NQ is cast to unsigned and a
  // negative one would become a huge upper bound.
  if (p.NQ < 1) damaged("its number of orientations is below 1");
  // Both ends are allowed: step 0 and a run that has completed its last step.
  if (c.MCSTEP < 0 || c.MCSTEP > p.NITER)
    damaged("its step " + std::to_string(c.MCSTEP) + " lies outside the run's 0.." +
            std::to_string(p.NITER));
  if (c.NSUCC < 0 || c.NOUT < 0 || c.NSTART < 1 || c.checkpointEvery < 0)
    damaged("its run counters are negative");
  // The boundary was cast from a raw byte on reading, so it may hold a value that is neither
  // enumerator.
  if (c.boundary != Boundary::kClamped && c.boundary != Boundary::kPeriodic)
    damaged("its boundary is neither clamped nor periodic");
  for (const SeedPair& s : c.generators)
    if (s.s1 < 1 || s.s1 >= Lecuyer::kM1 || s.s2 < 1 || s.s2 >= Lecuyer::kM2)
      damaged("a generator state lies outside the generator's range");
  if (std::string e = checkpointHeadProblem(c); !e.empty()) damaged(e);
  if (c.grainConnectivity != 6 && c.grainConnectivity != 18 && c.grainConnectivity != 26)
    damaged("its grain connectivity " + std::to_string(c.grainConnectivity) + " is none of 6, 18 and 26");
  if (c.trackedStep < 0 || c.trackedStep > c.MCSTEP)
    damaged("its tracked output step " + std::to_string(c.trackedStep) + " lies outside 0.." +
            std::to_string(c.MCSTEP));
  // A step of 0 means nothing is tracked, and a step equal to MCSTEP means the checkpoint's own
  // cells serve. With 1000 sites of 1 byte and MCSTEP 50, a tracked step of 40 needs 1000 bytes
  // here, while 0 or 50 needs none.
  const bool ownLattice = c.trackedStep == 0 || c.trackedStep == c.MCSTEP;
  if (c.trackedCells.size() != (ownLattice ? 0 : c.cells.count() * c.cells.width))
    damaged("its tracked lattice holds " + std::to_string(c.trackedCells.size()) +
            " bytes, not those of its box");
  // The pass in decode looks only at the main cells, so the tracked ones are checked here, after
  // their size is known to be right.
  if (const auto q = firstStrayCell(c.trackedCells, c.cells.width, static_cast<uint32_t>(p.NQ), lowestCell(c)))
    damaged("a site of its tracked lattice holds orientation " + std::to_string(*q) + ", outside " +
            std::to_string(lowestCell(c)) + ".." + std::to_string(p.NQ));
}

}  // namespace

void LatticeCells::resize(int32_t nx, int32_t ny, int32_t nz, uint8_t w) {
  NX = nx;
  NY = ny;
  NZ = nz;
  width = w;
  // Every cell becomes 0; nothing of an earlier lattice is kept.
  bytes.assign(count() * w, 0);
}

// n counts cells, not bytes, and must be below count(); it is not checked here or in set.
uint32_t LatticeCells::get(std::size_t n) const { return cellValue(bytes.data() + n * width, width); }

void LatticeCells::set(std::size_t n, uint32_t v) {
  uint8_t* b = bytes.data() + n * width;
  // Keeps only the low `width` bytes, so the value must fit: 300 in a cell of width 1 would be
  // stored as 44.
  for (int i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The start value and the multiplier are repeated in RunningChecksum. Both places must stay equal,
// since files are written with the running form and decode uses both.
uint64_t checkpointChecksum(std::span<const uint8_t> bytes) {
  constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t h = 0xcbf29ce484222325ull;
  std::size_t n = 0;
  for (; n + 8 <= bytes.size(); n += 8) {
    uint64_t w = 0;
    std::memcpy(&w, bytes.data() + n, 8);
    // memcpy allows an unaligned address, and the swap makes a big-endian host see the same word,
    // so the sum does not depend on the machine.
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    h = (h ^ w) * kPrime;
  }
  // Of 11 bytes, the first 8 form one word and the other 3 the low part of a second. When the
  // length is a multiple of 8, no extra word is added.
  if (n < bytes.size()) {
    uint64_t w = 0;
    for (std::size_t b = 0; n + b < bytes.size(); ++b) w |= static_cast<uint64_t>(bytes[n + b]) << (8 * b);
    h = (h ^ w) * kPrime;
  }
  return h;
}

namespace {

// checkpointChecksum over bytes that arrive in pieces.
class RunningChecksum {
 public:
  // First completes a word left over from the last piece, then takes whole words straight from the
  // input, then keeps the rest. After 5 bytes, a piece of 14 gives 3 to the waiting word, forms
  // one whole word, and leaves 3 pending. This makes the result independent of where the pieces
  // are cut.
  void add(std::span<const uint8_t> b) {
    std::size_t n = 0;
    while (n < b.size() && pending_ != 0) {
      word_[pending_++] = b[n++];
      if (pending_ == 8) flush();
    }
    for (; n + 8 <= b.size(); n += 8) {
      uint64_t w = 0;
      std::memcpy(&w, b.data() + n, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      h_ = (h_ ^ w) * 0x100000001b3ull;
    }
    while (n < b.size()) word_[pending_++] = b[n++];
  }
  // Pads and folds in the unfinished word, so it belongs after the last add: bytes added later
  // would start a new word and give a different sum from the joined bytes.
  uint64_t value() {
    if (pending_ > 0) {
      std::memset(word_ + pending_, 0, 8 - pending_);
      pending_ = 8;
      flush();
    }
    return h_;
  }

 private:
  void flush() {
    uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = (w << 8) | word_[b];
    h_ = (h_ ^ w) * 0x100000001b3ull;
    pending_ = 0;
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
  uint8_t word_[8] = {};
  std::size_t pending_ = 0;
};

}  // namespace

void encodeCheckpointTo(const Checkpoint& c, const CellSource& cells, const ByteSink& sink,
                        const CellSource& tracked) {
  // Everything before the cells, between them and the tracked lattice, and after that:
  // small, so built in memory.
  std::vector<uint8_t> head, tail, last;
  head.reserve(4096);
  Writer w(head);
  w.bytes({reinterpret_cast<const uint8_t*>(kMark), sizeof kMark});
  // Picks the lowest version that can hold the contents: 5 when forms are recorded, otherwise 3
  // for a classic run and 4 for the rest. The choice also decides which blocks are written after
  // the engine data.
  const uint32_t version = c.recordsForms         ? kCheckpointVersion
                           : c.crystals.classic() ? kClassicCheckpointVersion
                                                  : kCrystalCheckpointVersion;
  w.u32(version);
  w.u32(static_cast<uint32_t>(c.engine));
  w.u64(0);  // the total length, filled in below

  encodeParams(w, c.params);
  w.u8(static_cast<uint8_t>(c.boundary));
  w.i32(c.MCSTEP);
  w.i64(c.NSUCC);
  w.i32(c.NOUT);
  w.i32(c.NSTART);
  w.f32(c.DAVG);
  w.i32(c.checkpointEvery);
  w.text(c.runId);
  w.u32(static_cast<uint32_t>(c.exports.size()));
  for (const std::string& e : c.exports) w.text(e);
  w.i32(c.grainConnectivity);
  w.i32(c.trackedStep);

  // The flag tells a missing seed from a seed of 0. The number is written either way, so the
  // fields after it stay in the same place.
  w.u8(c.seeder.seed ? 1 : 0);
  w.u32(c.seeder.seed.value_or(0));
  w.u64(c.seeder.counter);
  w.u64(c.seeder.base);
  w.u32(static_cast<uint32_t>(c.generators.size()));
  for (const SeedPair& s : c.generators) {
    w.i32(s.s1);
    w.i32(s.s2);
  }

  // The box ends the head, directly before the cells, so peekCheckpoint can learn the lattice's
  // size without going over them.
  w.i32(c.cells.NX);
  w.i32(c.cells.NY);
  w.i32(c.cells.NZ);
  w.u8(c.cells.width);

  Writer t(tail);
  t.u32(static_cast<uint32_t>(c.files.size()));
  for (const ConnectedFile& f : c.files) {
    t.i32(f.unit);
    t.text(f.name);
    t.u64(f.length);
    t.u8(f.written ? 1 : 0);
  }
  // Computed from the box and not from c.cells.bytes, which may be empty when the cells come from
  // a source.
  const uint64_t cellBytes = static_cast<uint64_t>(c.cells.count()) * c.cells.width;
  // The length is written ahead of the bytes, so it must be settled before the tracked source
  // runs; the count afterwards holds the source to it.
  const uint64_t trackedBytes = tracked ? cellBytes : c.trackedCells.size();
  t.u64(trackedBytes);
  Writer l(last);
  l.u64(c.engineData.size());
  l.bytes(c.engineData);
  // These blocks follow the engine data and have fixed sizes, kCrystalBytes and kFormBytes. A
  // field added here must be added to those constants and to readCrystals or readForms.
  if (version >= kCrystalCheckpointVersion) {
    l.u8(static_cast<uint8_t>(c.crystals.model));
    l.u8(static_cast<uint8_t>(c.crystals.texture.kind));
    for (double d : c.crystals.texture.direction) l.u64(std::bit_cast<uint64_t>(d));
    l.u64(std::bit_cast<uint64_t>(c.crystals.texture.spread));
    l.u64(c.crystals.seed);
    l.u64(std::bit_cast<uint64_t>(c.crystals.particles.fraction));
    l.i32(c.crystals.particles.radius);
  }
  if (version >= 5) {
    l.i32(c.grainMinVolume);
    l.u8(c.grainsUncompressed ? 1 : 0);
    l.u8(c.vtkAscii ? 1 : 0);
  }

  const uint64_t total = head.size() + cellBytes + tail.size() + trackedBytes + last.size() + kTrailer;
  // The total sits at offset 16, after 8 bytes of mark, 4 of version and 4 of engine kind. It is
  // filled in before the head is handed over, so the sink never has to go back.
  for (int b = 0; b < 8; ++b) head[16 + b] = static_cast<uint8_t>(total >> (8 * b));

  RunningChecksum sum;
  sum.add(head);
  sink(head);
  uint64_t given = 0;
  cells([&](std::span<const uint8_t> piece) {
    given += piece.size();
    sum.add(piece);
    sink(piece);
  });
  // The announced length is already out, so a source that gives more or fewer bytes makes the
  // output unreadable. The sink has taken the pieces by then, and the caller must discard them.
  if (given != cellBytes)
    throw std::logic_error("a checkpoint's cells came to " + std::to_string(given) + " bytes, not " +
                           std::to_string(cellBytes));
  sum.add(tail);
  sink(tail);
  if (tracked) {
    given = 0;
    tracked([&](std::span<const uint8_t> piece) {
      given += piece.size();
      sum.add(piece);
      sink(piece);
    });
    if (given != trackedBytes)
      throw std::logic_error("a checkpoint's tracked lattice came to " + std::to_string(given) +
                             " bytes, not " + std::to_string(trackedBytes));
  } else {
    sum.add(c.trackedCells);
    sink(c.trackedCells);
  }
  sum.add(last);
  sink(last);
  std::vector<uint8_t> trailer;
  Writer tw(trailer);
  // The sum is taken after the last piece and is not added to itself, matching the body that
  // decode checks.
  tw.u64(sum.value());
  sink(trailer);
}

std::vector<uint8_t> encodeCheckpoint(const Checkpoint& c) {
  std::vector<uint8_t> out;
  out.reserve(4096 + c.cells.bytes.size() + c.engineData.size());
  // No tracked source is given, so c.trackedCells is written. c.cells.bytes must fill the box
  // exactly, or the count check throws.
  encodeCheckpointTo(
      c, [&](const ByteSink& sink) { sink(c.cells.bytes); },
      [&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  return out;
}

namespace {

struct Frame {
  EngineKind engine;
  uint32_t version;
};

// Mark, version and the announced length; the engine kind. Throws for bytes that are
// no checkpoint of a version this program reads or not as long as announced.
Frame checkFrame(std::span<const uint8_t> bytes) {
  // Compares only as much of the mark as there is, so a file cut inside the mark is called
  // truncated instead of foreign. Empty input counts as no checkpoint.
  const std::size_t markBytes = bytes.size() < sizeof kMark ? bytes.size() : sizeof kMark;
  if (markBytes == 0 || std::memcmp(bytes.data(), kMark, markBytes) != 0)
    throw CheckpointError("not an mcgrain checkpoint (it does not begin with the checkpoint mark)");
  if (bytes.size() < kHeader + kTrailer)
    throw CheckpointError("truncated: " + std::to_string(bytes.size()) +
                          " bytes, fewer than any checkpoint has");
  Reader head(bytes.subspan(sizeof kMark));
  const uint32_t version = head.u32();
  if (version < 1 || version > kCheckpointVersion)
    throw CheckpointError("checkpoint version " + std::to_string(version) +
                          ", but this program reads versions 1 to " +
                          std::to_string(kCheckpointVersion));
  const auto engine = static_cast<EngineKind>(head.u32());
  const uint64_t total = head.u64();
  if (bytes.size() < total)
    throw CheckpointError("truncated: " + std::to_string(bytes.size()) + " of the " +
                          std::to_string(total) + " bytes its header announces");
  // Extra bytes are refused as well, because decode finds the checksum by counting back from the
  // end.
  if (bytes.size() > total)
    damaged(std::to_string(bytes.size()) + " bytes, but its header announces " +
            std::to_string(total));
  return {engine, version};
}

// The fields from the parameter record to the lattice's box, from `r` at the record.
// Every read is bounds-checked; nothing is verified against the checksum.
void readRecordAndBox(Reader& r, uint32_t version, Checkpoint& c) {
  c.params = decodeParams(r);
  c.boundary = static_cast<Boundary>(r.u8());
  c.MCSTEP = r.i32();
  c.NSUCC = r.i64();
  c.NOUT = r.i32();
  c.NSTART = r.i32();
  c.DAVG = r.f32();
  c.checkpointEvery = r.i32();
  // Fields that an older version lacks keep the defaults of Checkpoint: a version 1 file leaves
  // runId empty, and a version 2 file leaves the connectivity at 6.
  if (version >= 2) c.runId = r.text(64, "its run identity");
  if (version >= 3) {
    c.recordsExports = true;
    const uint32_t exports = r.u32();
    // Bounds the count before the resize, so that a damaged number cannot ask for a huge
    // allocation.
    if (exports > 16) damaged("its export list is too long");
    c.exports.resize(exports);
    for (std::string& e : c.exports) e = r.text(32, "an export's name");
    c.grainConnectivity = r.i32();
    c.trackedStep = r.i32();
  }

  const uint8_t seeded = r.u8();
  const uint32_t seed = r.u32();
  if (seeded > 1) damaged("its seed flag is neither 0 nor 1");
  if (seeded) c.seeder.seed = seed;
  c.seeder.counter = r.u64();
  c.seeder.base = r.u64();
  const uint32_t generators = r.u32();
  // A state takes two 4-byte numbers, so with 80 bytes left a count above 10 is refused before
  // anything is allocated.
  if (generators > r.left() / 8) damaged("its generator states end early");
  c.generators.resize(generators);
  for (SeedPair& s : c.generators) {
    s.s1 = r.i32();
    s.s2 = r.i32();
  }

  const int32_t NX = r.i32(), NY = r.i32(), NZ = r.i32();
  const uint8_t width = r.u8();
  if (NX < 1 || NY < 1 || NZ < 1) damaged("its lattice has a side below 1");
  // The later cell arithmetic relies on this: a width of 0 would keep firstStrayCell from
  // advancing.
  if (width != 1 && width != 2 && width != 4) damaged("its lattice cells are neither 1, 2 nor 4 bytes");
  c.cells.NX = NX;
  c.cells.NY = NY;
  c.cells.NZ = NZ;
  c.cells.width = width;
}

// The crystal model of a version 4 file: model, texture kind, direction, spread, seed,
// particle fraction and radius.
constexpr std::size_t kCrystalBytes = 2 + 4 * 8 + 8 + 8 + 4;
// The forms of a version 5 file: the least grain volume, the grain tables as text, the
// lattice files as text.
constexpr std::size_t kFormBytes = 4 + 1 + 1;

void readForms(Reader& r, Checkpoint& c) {
  // Set because the file has the block, whatever its values, so that encoding the result again
  // chooses version 5.
  c.recordsForms = true;
  c.grainMinVolume = r.i32();
  if (c.grainMinVolume < 1) damaged("its least grain volume " + std::to_string(c.grainMinVolume) + " is below 1");
  const uint8_t text = r.u8(), vtk = r.u8();
  if (text > 1 || vtk > 1) damaged("a file form flag is neither 0 nor 1");
  c.grainsUncompressed = text == 1;
  c.vtkAscii = vtk == 1;
}

void readCrystals(Reader& r, CrystalSettings& c) {
  const uint8_t model = r.u8(), kind = r.u8();
  // The raw numbers are tested before the casts, so that the enums receive only values in range.
  if (model > 2) damaged("its orientation model is none of circle, cubic, hexagonal");
  if (kind > 1) damaged("its texture is neither random nor a fibre");
  c.model = static_cast<OrientationModel>(model);
  c.texture.kind = static_cast<TextureKind>(kind);
  for (double& d : c.texture.direction) d = std::bit_cast<double>(r.u64());
  c.texture.spread = std::bit_cast<double>(r.u64());
  const auto& d = c.texture.direction;
  // The spread test is a negated range so that a NaN, which fails both comparisons, is refused
  // too. The direction must not be all zeros, and both rules apply whatever the texture kind is.
  if (!(d[0] != 0.0 || d[1] != 0.0 || d[2] != 0.0) || !(c.texture.spread >= 0.0 && c.texture.spread <= 180.0))
    damaged("its fibre texture is not one a run can have");
  c.seed = r.u64();
  c.particles.fraction = std::bit_cast<double>(r.u64());
  c.particles.radius = r.i32();
  // A fraction of 0 is allowed and 0.5 is not; the negation refuses a NaN here as well.
  if (!(c.particles.fraction >= 0.0 && c.particles.fraction < 0.5) || c.particles.radius < 0)
    damaged("its particles are not ones a run can have");
}

// Everything but the checksum and the cells' values.
void readFields(std::span<const uint8_t> body, uint32_t version, bool withCells, Checkpoint& c,
                std::span<const uint8_t>& cells) {
  Reader r(body.subspan(kHeader));
  readRecordAndBox(r, version, c);
  const uint64_t cellBytes = static_cast<uint64_t>(c.cells.count()) * c.cells.width;
  if (cellBytes > r.left()) damaged("its lattice ends early");
  // A view into the caller's bytes and not a copy, so it is valid only as long as they are.
  cells = r.take(static_cast<std::size_t>(cellBytes));
  if (withCells) c.cells.bytes.assign(cells.begin(), cells.end());

  const uint32_t files = r.u32();
  // An entry takes at least 17 bytes: 4 for the unit, 4 for the name's length, 8 for the file's
  // length and 1 for the flag. With 34 bytes left, at most 2 entries can be real.
  if (files > r.left() / 17) damaged("its file list ends early");
  c.files.resize(files);
  for (ConnectedFile& f : c.files) {
    f.unit = r.i32();
    f.name = r.text(4096, "a file name");
    f.length = r.u64();
    const uint8_t written = r.u8();
    if (written > 1) damaged("a file's written flag is neither 0 nor 1");
    f.written = written == 1;
  }
  if (version >= 3) {
    const uint64_t tracked = r.u64();
    if (tracked > r.left()) damaged("its tracked lattice ends early");
    const auto t = r.take(static_cast<std::size_t>(tracked));
    c.trackedCells.assign(t.begin(), t.end());
  }
  const uint64_t extra = r.u64();
  const std::size_t crystalBytes = (version >= 4 ? kCrystalBytes : 0) + (version >= 5 ? kFormBytes : 0);
  // The engine data must fill exactly what the fixed blocks leave: in a version 4 file with 154
  // bytes left, 54 belong to the crystals and the length must say 100. Testing for too few bytes
  // first keeps the subtraction from wrapping.
  if (r.left() < crystalBytes || extra != r.left() - crystalBytes)
    damaged("its engine data does not fill the rest of it");
  const auto data = r.take(static_cast<std::size_t>(extra));
  c.engineData.assign(data.begin(), data.end());
  if (version >= 4) readCrystals(r, c.crystals);
  if (version >= 5) readForms(r, c);
}

Checkpoint decode(std::span<const uint8_t> bytes, bool withCells, std::span<const uint8_t>* cellsOut,
                  const std::function<void(std::size_t)>& read) {
  Checkpoint c;
  const Frame frame = checkFrame(bytes);
  c.engine = frame.engine;
  const auto body = bytes.first(bytes.size() - kTrailer);
  const uint64_t stored = Reader(bytes.last(kTrailer)).u64();
  const char* const kMismatch = "the checksum does not match its contents";
  std::span<const uint8_t> cells;
  // A changed byte often shows first as an impossible field. The handler therefore takes the
  // checksum of the whole body, and the field's own message survives only when that matches.
  try {
    readFields(body, frame.version, withCells, c, cells);
  } catch (const CheckpointError&) {
    // Damage anywhere shows as the checksum's first.
    if (checkpointChecksum(body) != stored) damaged(kMismatch);
    throw;
  }
  // One pass over the bytes: the checksum, with the cells' orientations checked as it
  // goes by them, a piece at a time while the piece is in the cache.
  RunningChecksum sum;
  const auto before = static_cast<std::size_t>(cells.data() - body.data());
  sum.add(body.first(before));
  // A negative NQ turns into a large bound here, but checkConsistent refuses it before any stray
  // cell is reported.
  const auto NQ = static_cast<uint32_t>(c.params.NQ);
  const uint32_t lowest = c.crystals.particles.any() ? 0 : 1;
  const std::size_t piece = std::size_t(1) << 18;  // a whole number of cells of any width
  std::optional<uint32_t> stray;
  // Pieces must hold whole cells, or one split across two pieces would be read wrongly. A lattice
  // of 600000 bytes goes in pieces of 262144, 262144 and 75712.
  for (std::size_t at = 0; at < cells.size(); at += piece) {
    const auto part = cells.subspan(at, std::min(piece, cells.size() - at));
    sum.add(part);
    // The scan stops at the first stray, but the summing goes on, since the checksum's verdict has
    // to come first.
    if (!stray) stray = firstStrayCell(part, c.cells.width, NQ, lowest);
    // Counts from the start of the file, head included. It is called before the checksum is
    // judged, so it reports progress and says nothing about validity.
    if (read) read(before + at + part.size());
  }
  sum.add(body.subspan(before + cells.size()));
  // The order of the verdicts matters: checksum, then the fields against one another, then the
  // stray cell, whose bounds mean something only once NQ and the particles are accepted.
  if (sum.value() != stored) damaged(kMismatch);
  checkConsistent(c);
  if (stray)
    damaged("a lattice site holds orientation " + std::to_string(*stray) + ", outside " + std::to_string(lowest) + ".." +
            std::to_string(NQ));
  // Set only on success; when decoding throws, the caller's span stays as it was.
  if (cellsOut) *cellsOut = cells;
  return c;
}

}  // namespace

std::string checkpointHeadProblem(const Checkpoint& head) {
  // The width must be the exact one and not merely wide enough: 300 orientations take 2 bytes, and
  // cells of 4 are refused although they could hold them.
  const uint8_t width = LatticeCells::widthFor(head.params.NQ);
  if (head.cells.width != width)
    return "its lattice cells are " + std::to_string(head.cells.width) + " bytes wide, but its " +
           std::to_string(head.params.NQ) + " orientations take " + std::to_string(width);
  // Returns at the first problem found, so a head with several names only one.
  if (head.engine == EngineKind::kExact) {
    if (head.generators.size() != 1)
      return "it names the exact engine, but carries " + std::to_string(head.generators.size()) +
             " generator states, not the exact engine's one";
    if (head.boundary != Boundary::kClamped) return "it names the exact engine, which keeps a clamped box, on a periodic box";
    if (std::max({head.cells.NX, head.cells.NY, head.cells.NZ}) > kMaxExactSide)
      return "it names the exact engine on a box beyond its " + std::to_string(kMaxExactSide) + " sites a side";
  }
  if (head.engine == EngineKind::kParallel && !head.generators.empty())
    return "it names the parallel engine, but carries " + std::to_string(head.generators.size()) +
           " generator state" + (head.generators.size() == 1 ? "" : "s") +
           ", as only the exact engine does";
  return {};
}

Checkpoint decodeCheckpoint(std::span<const uint8_t> bytes, bool withCells,
                            std::span<const uint8_t>* cells,
                            const std::function<void(std::size_t)>& read) {
  return decode(bytes, withCells, cells, read);
}

// Pass the whole file: checkFrame compares the span's length with the announced total, although
// only the front is then read. What stands after the box, such as the files, engine data and
// crystals, keeps its defaults in the result.
std::optional<Checkpoint> peekCheckpoint(std::span<const uint8_t> bytes) {
  try {
    Checkpoint c;
    const Frame frame = checkFrame(bytes);
    c.engine = frame.engine;
    // The trailer is cut off so that a damaged length cannot make the fields run into the
    // checksum.
    Reader r(bytes.first(bytes.size() - kTrailer).subspan(kHeader));
    readRecordAndBox(r, frame.version, c);
    return c;
  } catch (const CheckpointError&) {
    return std::nullopt;
  }
}

}  // namespace mc

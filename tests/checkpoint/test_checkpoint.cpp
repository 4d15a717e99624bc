// The checkpoint's byte form: every field survives a round trip, and bytes that are
// damaged, cut, foreign or of another version are refused with what is wrong.
#include "checkpoint/checkpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "checkpoint/checkpointfile.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// A checkpoint with every field set to something other than its default.
Checkpoint sample(int32_t NQ = 48) {
  Checkpoint c;
  loadBuiltinTable(c.params);
  c.params.param(kNX) = 5;
  c.params.param(kNY) = 3;
  c.params.param(kNZ) = 2;
  c.params.param(kNQ) = static_cast<float>(NQ);
  c.params.param(kNITER) = 30;
  c.params.param(kMISPAR) = 0.1f;  // not exact in binary
  c.params.IPLANE = {1, 2, 1, 5, 3, 2};
  setIntegerForms(c.params);
  c.boundary = Boundary::kClamped;
  c.MCSTEP = 17;
  c.NSUCC = 5'000'000'000;  // beyond 32 bits
  c.NOUT = 3;
  c.NSTART = 16;
  c.DAVG = 12.345678f;
  c.checkpointEvery = 4;
  c.runId = "0123456789abcdef";
  c.recordsExports = true;
  c.exports = {"grains", "vtk"};
  c.grainConnectivity = 18;
  c.trackedStep = 10;
  c.seeder = {std::nullopt, 18, 0xFEDCBA9876543210ull};
  c.generators = {{2147483562, 2147483398}};
  c.cells.resize(5, 3, 2, LatticeCells::widthFor(NQ));
  for (std::size_t n = 0; n < c.cells.count(); ++n)
    c.cells.set(n, static_cast<uint32_t>(1 + (n * 7919) % static_cast<uint32_t>(NQ)));
  LatticeCells tracked = c.cells;
  for (std::size_t n = 0; n < tracked.count(); ++n) tracked.set(n, static_cast<uint32_t>(1 + n % 3));
  c.trackedCells = tracked.bytes;
  c.files = {{9, "c:\\MC\\size\\Mgsize.dat", 1234, true},
             {21, "c:\\MC\\temp\\Indexout.dat", 0, false}};
  c.engineData = {0, 255, 7};
  return c;
}

TEST(Checkpoint, EveryFieldSurvivesTheRoundTrip) {
  for (int32_t NQ : {48, 255, 256, 65535, 65536, 2000000}) {
    const Checkpoint c = sample(NQ);
    EXPECT_EQ(c.cells.width, NQ <= 255 ? 1 : NQ <= 65535 ? 2 : 4);
    EXPECT_EQ(c.cells.get(c.cells.count() - 1), 1 + ((c.cells.count() - 1) * 7919) % NQ);
    const Checkpoint d = decodeCheckpoint(encodeCheckpoint(c));
    EXPECT_TRUE(d == c) << NQ;
    EXPECT_EQ(d.NSUCC, 5'000'000'000);
    EXPECT_EQ(d.params.NX, 5);
  }
  Checkpoint seeded = sample();
  seeded.seeder.seed = 0;  // seed 0 is a seed, not "none"
  seeded.engine = EngineKind::kParallel;
  seeded.boundary = Boundary::kPeriodic;
  seeded.generators.clear();
  seeded.trackedStep = seeded.MCSTEP;  // the checkpoint's own lattice is the tracked one
  seeded.trackedCells.clear();
  seeded.engineData.clear();
  seeded.files.clear();
  const Checkpoint d = decodeCheckpoint(encodeCheckpoint(seeded));
  EXPECT_TRUE(d == seeded);
  ASSERT_TRUE(d.seeder.seed.has_value());
  EXPECT_EQ(engineName(d.engine), "parallel");
}

// Bytes with a new total length and checksum, as a writer of `version` would end them.
std::vector<uint8_t> asVersion(std::vector<uint8_t> bytes, uint8_t version) {
  bytes[8] = version;
  const uint64_t total = bytes.size();
  for (int b = 0; b < 8; ++b) bytes[16 + b] = static_cast<uint8_t>(total >> (8 * b));
  const uint64_t sum = checkpointChecksum(std::span<const uint8_t>(bytes).first(bytes.size() - 8));
  for (int b = 0; b < 8; ++b) bytes[bytes.size() - 8 + b] = static_cast<uint8_t>(sum >> (8 * b));
  return bytes;
}

// Where two encodings first differ after the header (whose total length may differ).
std::size_t firstDifferentByte(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin() + 24, a.end(), b.begin() + 24).first - a.begin());
}

// Files of versions 2 and 1, as the program wrote them before checkpoints recorded the
// exports and the tracking, and before they named their run: the same bytes without
// those fields. They are still read, without exports recorded and without identity.
TEST(Checkpoint, OlderVersionsAreReadWithoutTheFieldsTheyLack) {
  Checkpoint c = sample();
  c.exports.clear();
  c.grainConnectivity = 6;
  c.trackedStep = 0;
  c.trackedCells.clear();
  const std::vector<uint8_t> v3 = encodeCheckpoint(c);
  // The connectivity stands between the export count and the tracked step; the tracked
  // lattice's length word before the engine data's (8 + 3 bytes) and the checksum.
  Checkpoint other = c;
  other.grainConnectivity = 26;
  const std::size_t at = firstDifferentByte(v3, encodeCheckpoint(other));
  std::vector<uint8_t> v2 = v3;
  const std::size_t tail = v2.size() - 8 - 11 - 8;
  v2.erase(v2.begin() + static_cast<std::ptrdiff_t>(tail), v2.begin() + static_cast<std::ptrdiff_t>(tail) + 8);
  v2.erase(v2.begin() + static_cast<std::ptrdiff_t>(at) - 4, v2.begin() + static_cast<std::ptrdiff_t>(at) + 8);
  v2 = asVersion(v2, 2);
  c.recordsExports = false;
  EXPECT_TRUE(decodeCheckpoint(v2) == c);

  // Version 1 lacks the identity too: its length word and its 16 characters.
  std::vector<uint8_t> v1 = v2;
  std::size_t idAt = 0;
  for (std::size_t n = 28; n + 16 <= v1.size() && idAt == 0; ++n)
    if (std::memcmp(v1.data() + n, c.runId.data(), 16) == 0) idAt = n - 4;
  ASSERT_NE(idAt, 0u);
  v1.erase(v1.begin() + static_cast<std::ptrdiff_t>(idAt), v1.begin() + static_cast<std::ptrdiff_t>(idAt) + 20);
  v1 = asVersion(v1, 1);
  c.runId.clear();
  const Checkpoint d = decodeCheckpoint(v1);
  EXPECT_TRUE(d == c);
  EXPECT_EQ(d.runId, "");
  ASSERT_TRUE(peekCheckpoint(v1));
  EXPECT_EQ(peekCheckpoint(v1)->MCSTEP, c.MCSTEP);
  EXPECT_FALSE(peekCheckpoint(v1)->recordsExports);
  EXPECT_EQ(v3[8], 3);  // what is written now
}

// The message for bytes made from a good checkpoint by `change`.
struct Damage {
  const char* name;
  void (*change)(std::vector<uint8_t>&);
  const char* expected;  // a part of the message
};

// A run with crystal orientations or particles writes version 4 with the model,
// texture, seed and particles after the engine data; a classic run writes version 3.
TEST(Checkpoint, CrystalOrientationsSurviveTheRoundTrip) {
  Checkpoint c = sample();
  const std::vector<uint8_t> circle = encodeCheckpoint(c);
  EXPECT_EQ(circle[8], 3);
  c.crystals.model = OrientationModel::kHexagonal;
  c.crystals.texture = {TextureKind::kFibre, {1, 0, -1}, 12.5};
  c.crystals.seed = 0x123456789abcdefull;
  c.crystals.particles = {0.05, 2};
  const std::vector<uint8_t> bytes = encodeCheckpoint(c);
  EXPECT_EQ(bytes[8], 4);
  EXPECT_EQ(bytes.size(), circle.size() + 54);
  const Checkpoint d = decodeCheckpoint(bytes);
  EXPECT_TRUE(d == c);
  EXPECT_EQ(decodeCheckpoint(circle).crystals, CrystalSettings{});
  // Particles alone, on the circle, are version 4 too, and their sites (0) are cells.
  Checkpoint particles = sample();
  particles.crystals.particles = {0.1, 0};
  particles.cells.set(3, 0);
  EXPECT_TRUE(decodeCheckpoint(encodeCheckpoint(particles)) == particles);
  Checkpoint stray = sample();
  stray.cells.set(3, 0);
  EXPECT_THROW(decodeCheckpoint(encodeCheckpoint(stray)), CheckpointError);
  // An orientation model no run has is refused, even with a good checksum.
  std::vector<uint8_t> bad = bytes;
  bad[bad.size() - 8 - 54] = 7;
  const uint64_t sum = checkpointChecksum(std::span<const uint8_t>(bad).first(bad.size() - 8));
  for (int b = 0; b < 8; ++b) bad[bad.size() - 8 + b] = static_cast<uint8_t>(sum >> (8 * b));
  EXPECT_THROW(
      {
        try {
          decodeCheckpoint(bad);
        } catch (const CheckpointError& e) {
          EXPECT_NE(std::string(e.what()).find("orientation model"), std::string::npos) << e.what();
          throw;
        }
      },
      CheckpointError);
}

// The forms of the grain and lattice files make a version 5 file, crystals or not; a
// file without them reads as counting from one site with compressed tables.
TEST(Checkpoint, FileFormsSurviveTheRoundTrip) {
  Checkpoint c = sample();
  const std::vector<uint8_t> circle = encodeCheckpoint(c);
  c.recordsForms = true;
  c.grainMinVolume = 4;
  c.grainsUncompressed = true;
  c.vtkAscii = true;
  const std::vector<uint8_t> bytes = encodeCheckpoint(c);
  EXPECT_EQ(bytes[8], 5);
  EXPECT_EQ(bytes.size(), circle.size() + 54 + 6);
  EXPECT_TRUE(decodeCheckpoint(bytes) == c);
  c.crystals.model = OrientationModel::kCubic;
  c.crystals.particles = {0.05, 1};
  EXPECT_TRUE(decodeCheckpoint(encodeCheckpoint(c)) == c);
  const Checkpoint old = decodeCheckpoint(circle);
  EXPECT_FALSE(old.recordsForms);
  EXPECT_EQ(old.grainMinVolume, 1);
  EXPECT_FALSE(old.grainsUncompressed);
  // A least volume no run has is refused, even with a good checksum.
  std::vector<uint8_t> bad = bytes;
  bad[bad.size() - 8 - 6] = 0;
  const uint64_t sum = checkpointChecksum(std::span<const uint8_t>(bad).first(bad.size() - 8));
  for (int b = 0; b < 8; ++b) bad[bad.size() - 8 + b] = static_cast<uint8_t>(sum >> (8 * b));
  try {
    decodeCheckpoint(bad);
    ADD_FAILURE() << "a least grain volume of 0 was read";
  } catch (const CheckpointError& e) {
    EXPECT_NE(std::string(e.what()).find("least grain volume 0"), std::string::npos) << e.what();
  }
}

TEST(Checkpoint, DamagedForeignAndCutBytesAreRefused) {
  const Damage cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "not an mcgrain checkpoint"},
      {"another file", [](std::vector<uint8_t>& b) { b[0] = 'P'; }, "not an mcgrain checkpoint"},
      {"text", [](std::vector<uint8_t>& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); },
       "not an mcgrain checkpoint"},
      {"mark only", [](std::vector<uint8_t>& b) { b.resize(8); }, "truncated: 8 bytes"},
      {"cut to half", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, "truncated"},
      {"last byte lost", [](std::vector<uint8_t>& b) { b.pop_back(); }, "truncated"},
      {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }, "header announces"},
      {"version 6", [](std::vector<uint8_t>& b) { b[8] = 6; }, "checkpoint version 6"},
      {"version 0", [](std::vector<uint8_t>& b) { b[8] = 0; }, "checkpoint version 0"},
      {"parameter bit", [](std::vector<uint8_t>& b) { b[24] ^= 1; }, "checksum"},
      // The lattice's 30 cells end 141 bytes before the end: the two file records
      // (39 and 41 bytes), their count, the tracked lattice (8 + 30), the engine data
      // (8 + 3) and the checksum follow.
      {"lattice bit", [](std::vector<uint8_t>& b) { b[b.size() - 148] ^= 0x10; }, "checksum"},
      {"file length bit", [](std::vector<uint8_t>& b) { b[b.size() - 98] ^= 0x10; }, "checksum"},
      {"tracked lattice bit", [](std::vector<uint8_t>& b) { b[b.size() - 30] ^= 0x02; }, "checksum"},
      {"checksum bit", [](std::vector<uint8_t>& b) { b.back() ^= 0x80; }, "checksum"},
      {"engine kind", [](std::vector<uint8_t>& b) { b[12] = 9; }, "checksum"},
  };
  const std::vector<uint8_t> good = encodeCheckpoint(sample());
  for (const Damage& d : cases) {
    std::vector<uint8_t> bytes = good;
    d.change(bytes);
    try {
      decodeCheckpoint(bytes);
      ADD_FAILURE() << d.name << ": accepted";
    } catch (const CheckpointError& e) {
      EXPECT_NE(std::string(e.what()).find(d.expected), std::string::npos)
          << d.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << d.name;
    }
  }
}

// Values no run can have, written with a valid checksum (a foreign writer, say).
TEST(Checkpoint, ImpossibleContentsAreRefusedEvenWithAGoodChecksum) {
  struct Case {
    const char* name;
    void (*change)(Checkpoint&);
    const char* expected;
  };
  const Case cases[] = {
      {"cell 0", [](Checkpoint& c) { c.cells.set(3, 0); }, "holds orientation 0, outside 1..48"},
      {"cell above NQ", [](Checkpoint& c) { c.cells.set(0, 49); }, "orientation 49"},
      {"lattice of another box", [](Checkpoint& c) { c.cells.resize(5, 3, 3, 1); },
       "its lattice is 5 x 3 x 3 sites, its parameters say 5 x 3 x 2"},
      {"step beyond the run", [](Checkpoint& c) { c.MCSTEP = 31; }, "step 31"},
      {"negative counter", [](Checkpoint& c) { c.NSUCC = -1; }, "negative"},
      {"generator state 0", [](Checkpoint& c) { c.generators[0].s1 = 0; }, "generator"},
      {"boundary 5", [](Checkpoint& c) { c.boundary = static_cast<Boundary>(5); }, "boundary"},
      {"connectivity 7", [](Checkpoint& c) { c.grainConnectivity = 7; }, "grain connectivity 7"},
      {"tracked step beyond the checkpoint", [](Checkpoint& c) { c.trackedStep = 18; },
       "tracked output step 18 lies outside 0..17"},
      {"tracked lattice cut", [](Checkpoint& c) { c.trackedCells.pop_back(); }, "holds 29 bytes"},
      {"tracked lattice beside its own", [](Checkpoint& c) { c.trackedStep = 17; }, "holds 30 bytes"},
      {"tracked cell 0", [](Checkpoint& c) { c.trackedCells[4] = 0; }, "tracked lattice holds orientation 0"},
  };
  for (const Case& k : cases) {
    Checkpoint c = sample();
    k.change(c);
    if (c.cells.bytes.size() == 5 * 3 * 3) std::fill(c.cells.bytes.begin(), c.cells.bytes.end(), 1);
    try {
      decodeCheckpoint(encodeCheckpoint(c));
      ADD_FAILURE() << k.name << ": accepted";
    } catch (const CheckpointError& e) {
      EXPECT_NE(std::string(e.what()).find(k.expected), std::string::npos)
          << k.name << ": " << e.what();
    }
  }
}

TEST(Checkpoint, ChecksumSeesEveryWordAndTheShortTail) {
  std::vector<uint8_t> bytes(21, 0);
  const uint64_t base = checkpointChecksum(bytes);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    bytes[n] = 1;
    EXPECT_NE(checkpointChecksum(bytes), base) << n;
    bytes[n] = 0;
  }
  // Words, not bytes: two words swapped are seen.
  std::vector<uint8_t> a(16, 0), b(16, 0);
  a[0] = 1;
  b[8] = 1;
  EXPECT_NE(checkpointChecksum(a), checkpointChecksum(b));
}

// The head of the file read alone gives the record and the box, even where a cell
// further on is damaged (the memory check runs on it before the rest is read); bytes
// that are no checkpoint, or cut inside the record, give nothing. The one-pass decode
// hands out the cells inside the bytes and tells how far it has read.
TEST(Checkpoint, TheHeadAloneGivesTheRecordAndTheBox) {
  const Checkpoint c = sample(300);
  std::vector<uint8_t> bytes = encodeCheckpoint(c);
  std::span<const uint8_t> cells;
  std::size_t read = 0;
  const Checkpoint d = decodeCheckpoint(bytes, false, &cells, [&](std::size_t n) { read = n; });
  ASSERT_EQ(cells.size(), 5u * 3u * 2u * 2u);
  EXPECT_EQ(std::memcmp(cells.data(), c.cells.bytes.data(), cells.size()), 0);
  EXPECT_EQ(read, static_cast<std::size_t>(cells.data() + cells.size() - bytes.data()));
  EXPECT_TRUE(d.cells.bytes.empty());

  bytes[static_cast<std::size_t>(cells.data() - bytes.data()) + 3] ^= 0x40;
  EXPECT_THROW(decodeCheckpoint(bytes), CheckpointError);
  const auto head = peekCheckpoint(bytes);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->engine, c.engine);
  EXPECT_EQ(head->params.PARAM, c.params.PARAM);
  EXPECT_EQ(head->params.NX, 5);
  EXPECT_EQ(head->MCSTEP, 17);
  EXPECT_EQ(head->cells.NX, 5);
  EXPECT_EQ(head->cells.NZ, 2);
  EXPECT_EQ(head->cells.width, 2);
  EXPECT_TRUE(head->cells.bytes.empty());

  EXPECT_FALSE(peekCheckpoint(std::vector<uint8_t>{'M', 'C', 'G'}));
  std::vector<uint8_t> other = bytes;
  other[0] = 'X';
  EXPECT_FALSE(peekCheckpoint(other));
  // The announced length no longer matches: the frame is refused.
  EXPECT_FALSE(peekCheckpoint(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)));
}

// A head no checkpoint of this program has is named from the head alone: an exact
// checkpoint relabelled as parallel (it carries the exact engine's generator), a
// parallel one relabelled as exact, cells wider or narrower than NQ needs.
TEST(Checkpoint, AHeadNoRunHasIsNamedFromTheHeadAlone) {
  struct Case {
    const char* name;
    void (*change)(Checkpoint&);
    const char* expected;  // "" for a head that is fine
  };
  const Case cases[] = {
      {"exact", [](Checkpoint&) {}, ""},
      {"parallel, periodic", [](Checkpoint& c) {
         c.engine = EngineKind::kParallel;
         c.boundary = Boundary::kPeriodic;
         c.generators.clear();
       }, ""},
      {"exact relabelled as parallel", [](Checkpoint& c) { c.engine = EngineKind::kParallel; },
       "names the parallel engine, but carries 1 generator state"},
      {"parallel relabelled as exact", [](Checkpoint& c) { c.generators.clear(); },
       "names the exact engine, but carries 0 generator states"},
      {"exact on a periodic box", [](Checkpoint& c) { c.boundary = Boundary::kPeriodic; }, "periodic"},
      {"cells too wide", [](Checkpoint& c) { c.cells.resize(5, 3, 2, 2); },
       "cells are 2 bytes wide, but its 48 orientations take 1"},
      {"cells too narrow", [](Checkpoint& c) {
         c.params.param(kNQ) = 300;
         setIntegerForms(c.params);
       }, "cells are 1 bytes wide, but its 300 orientations take 2"},
  };
  for (const Case& k : cases) {
    Checkpoint c = sample();
    k.change(c);
    const std::vector<uint8_t> bytes = encodeCheckpoint(c);
    const auto head = peekCheckpoint(bytes);
    ASSERT_TRUE(head) << k.name;
    const std::string problem = checkpointHeadProblem(*head);
    if (*k.expected == 0) {
      EXPECT_EQ(problem, "") << k.name;
      EXPECT_NO_THROW(decodeCheckpoint(bytes)) << k.name;
      continue;
    }
    EXPECT_NE(problem.find(k.expected), std::string::npos) << k.name << ": " << problem;
    // A full decode refuses it as well.
    EXPECT_THROW(decodeCheckpoint(bytes), CheckpointError) << k.name;
  }
}

// The lattice and the tracked lattice handed over in pieces give the bytes of the
// checkpoint that holds them; a source that gives too few bytes is a fault, not a file.
TEST(Checkpoint, StreamedLatticesGiveTheSameBytes) {
  const Checkpoint c = sample(300);
  Checkpoint bare = c;
  bare.cells.bytes.clear();
  bare.trackedCells.clear();
  auto inPieces = [](const std::vector<uint8_t>& bytes, std::size_t cut) {
    return [&bytes, cut](const ByteSink& sink) {
      sink(std::span<const uint8_t>(bytes).first(cut));
      sink(std::span<const uint8_t>(bytes).subspan(cut));
    };
  };
  std::vector<uint8_t> out;
  const ByteSink collect = [&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); };
  encodeCheckpointTo(bare, inPieces(c.cells.bytes, 7), collect, inPieces(c.trackedCells, 13));
  EXPECT_TRUE(out == encodeCheckpoint(c));
  EXPECT_TRUE(decodeCheckpoint(out) == c);
  out.clear();
  const std::vector<uint8_t> shorter(c.trackedCells.begin(), c.trackedCells.end() - 2);
  EXPECT_THROW(encodeCheckpointTo(bare, inPieces(c.cells.bytes, 7), collect, inPieces(shorter, 3)),
               std::logic_error);
}

TEST(CheckpointFile, ReplacesTheFileWholeAndLeavesNothingAside) {
  testing::TempDir dir;
  const auto path = dir.path() / "checkpoint.bin";
  const Checkpoint first = sample();
  writeCheckpointFile(path, encodeCheckpoint(first), "c:\\MC\\restart\\checkpoint.bin");
  Checkpoint second = sample();
  second.MCSTEP = 18;
  writeCheckpointFile(path, encodeCheckpoint(second), "c:\\MC\\restart\\checkpoint.bin");
  EXPECT_TRUE(loadCheckpoint(path, "ck") == second);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(CheckpointFile, FailuresNameTheFileAndTheReason) {
  testing::TempDir dir;
  try {
    loadCheckpoint(dir.path() / "none.bin", "none.bin");
    ADD_FAILURE() << "a missing file was read";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "none.bin: No such file or directory");
  }
  testing::spit(dir.path() / "cut.bin", "MCGRCKPT\x01");
  try {
    loadCheckpoint(dir.path() / "cut.bin", "cut.bin");
    ADD_FAILURE() << "a cut file was read";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "cut.bin");
    EXPECT_NE(e.reason().find("truncated"), std::string::npos) << e.what();
  }
  try {
    writeCheckpointFile(dir.path() / "no" / "such" / "folder.bin", encodeCheckpoint(sample()),
                        "c:\\MC\\restart\\checkpoint.bin");
    ADD_FAILURE() << "written into a missing folder";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\MC\\restart\\checkpoint.bin");
    EXPECT_NE(e.reason().find("No such file or directory"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace mc

// The per-grain table of a labelled box: volume, faces (distinct neighbour grains across
// site faces), area (site faces on a grain boundary), centroid and contact with a
// clamped box face; and, given the labels of the previous output step, the overlap of
// every grain with the previous grains of the same orientation; on request the faces
// that a grain shares with grains of at least a minimum volume. Runs on the labeller's
// slabs, each taken by the next of the labeller's threads to come free; it may measure a
// selection of the grains only. Invariant: the table has entry 0 unused and one entry
// per grain measured, in label order.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "grains/labelgrains.h"
#include "grains/pairmap.h"

namespace mc {

struct Grain {
  int32_t orientation = 0;
  int32_t volume = 0;  // sites
  int32_t faces = 0;   // distinct other grains sharing a site face
  bool touchesBox = false;  // a site on a clamped box face
  int64_t area = 0;    // site faces bordering another grain
  // Centroid in site coordinates counted from 1; on a periodic axis the mean of the
  // nearest images as seen from the grain's first site, brought into 0.5 .. n + 0.5.
  double cx = 0, cy = 0, cz = 0;
};
// 48 bytes: the table of a box of small grains is the largest thing the analysis holds.
static_assert(sizeof(Grain) == 48);

// The sites that a current grain shares with a previous grain of its orientation.
struct Overlap {
  int32_t current = 0, previous = 0;
  int32_t sites = 0;  // at most the grain's volume
};

// The labels and orientations of the previous output step, for the overlaps.
struct PreviousLabels {
  std::span<const int32_t> labels;       // one per site, same box
  std::span<const int32_t> orientation;  // per previous label, entry 0 unused
};

// The grains a table holds when it holds only some: grain a is held when bit a of
// `bits` is set, at entry entryOf(a) (1, 2, ... in label order); `labels` lists them in
// that order (entry i at labels[i - 1]); `small` has the record (SmallGrainRecord) of
// every grain left out, already made. A pair of grains left out is never listed, and a
// face or an overlap counts only for the grains held.
struct GrainSelection {
  std::span<const uint64_t> bits;     // one bit a label, and one word beyond the last
  std::span<const uint32_t> before;   // per word: the grains held in the words before it
  std::span<const int32_t> labels;
  std::span<const uint64_t> small;    // per label
  bool has(int32_t a) const { return (bits[static_cast<std::size_t>(a) >> 6] >> (a & 63)) & 1u; }
  // 1 + the number of grains held below label a (a's entry when it is held).
  int32_t entryOf(int32_t a) const {
    const std::size_t w = static_cast<std::size_t>(a) >> 6;
    uint64_t m = bits[w] & ((uint64_t{1} << (a & 63)) - 1);
    // The bits set, without a population count instruction (the build targets processors
    // without one, where std::popcount is a library call).
    m = m - ((m >> 1) & 0x5555555555555555ull);
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int32_t>(before[w] + static_cast<uint32_t>((m * 0x0101010101010101ull) >> 56)) + 1;
  }
};

// The faces counted among the grains of at least `minVolume` sites: for every such grain
// a, faces[a] is the number of distinct such grains sharing a site face with it (0 for
// a smaller grain). `faces` has one entry per table entry, entry 0 unused.
struct LargeGrainFaces {
  int32_t minVolume = 1;
  std::span<int32_t> faces;
};

class GrainMeasurer {
 public:
  // Fills `table` (N + 1 entries) from `labels` as `labeller` left them; with `prev`,
  // also `overlaps` (every pair of a current and a previous grain of equal orientation
  // sharing sites, once).
  void run(std::span<const int32_t> labels, int32_t nx, int32_t ny, int32_t nz, Boundary b,
           const GrainLabeller& labeller, const PreviousLabels* prev, std::vector<Grain>& table,
           std::vector<Overlap>& overlaps, ThreadTeam* team = nullptr);
  // As run, with its lists of pairs and overlaps grown only while the bytes it holds
  // stay within `limit` (0: no limit). False when they would not: the table and the
  // overlaps are then incomplete, and neededBytes() tells what the lists would have
  // taken beyond what they hold. With `large`, also fills large->faces. With `only`, the
  // table holds the grains it selects alone (only->labels.size() + 1 entries), and the
  // overlaps are those of these grains.
  bool run(std::span<const int32_t> labels, int32_t nx, int32_t ny, int32_t nz, Boundary b,
           const GrainLabeller& labeller, const PreviousLabels* prev, std::vector<Grain>& table,
           std::vector<Overlap>& overlaps, std::size_t limit, ThreadTeam* team,
           const LargeGrainFaces* large = nullptr, const GrainSelection* only = nullptr);
  std::size_t neededBytes() const { return needed_; }
  // The bytes of the buffers it keeps from run to run.
  std::size_t heldBytes() const;

 private:
  void releaseLists();  // frees what only one step's run needs
  // A small direct-mapped cache in front of the pair lists: a boundary between two
  // grains is met at many site faces one after another, and is listed once.
  static constexpr int kMinCacheBits = 10, kMaxCacheBits = 16;
  struct Cached {
    uint64_t key = ~uint64_t{0};
    int64_t count = 0;
  };
  // Sites that one slab found a current grain to share with a previous one.
  struct OverlapPart {
    uint32_t current, previous, sites;
  };
  struct Slab {
    PairMap foreignIndex;
    std::vector<int32_t> foreignLabel;
    std::vector<Grain> foreign;  // the sums of its grains' parts, as addSum keeps them
    // Per destination slab (the one where the pair's first grain begins).
    std::vector<std::vector<uint64_t>> outPairs;
    std::vector<std::vector<OverlapPart>> outOverlap;
    std::vector<Overlap> overlaps;
    std::vector<std::size_t> lastPairs, lastParts;  // per list: its size at the last step
  };
  // What a thread needs while it works on a slab, emptied before its next.
  struct Scratch {
    std::vector<uint64_t> pairCache;  // pairs, smaller label first
    std::vector<Cached> overlapCache;
    std::vector<uint8_t> rowMask;  // per site of a row: faces across y and z on a boundary
    // A slab's own pairs and overlaps sorted by their first grain.
    std::vector<uint32_t> histogram;
    std::vector<uint32_t> sortedPairs;
    std::vector<std::pair<uint32_t, uint32_t>> sortedOverlap;  // previous grain, sites
  };
  std::vector<Slab> slabs_;
  std::vector<Scratch> scratch_;
  std::size_t needed_ = 0;
};

}  // namespace mc

#include "grains/measuregrains.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <barrier>
#include <new>
#include <bit>
#include <climits>
#include <cmath>
#include <type_traits>
#include <thread>

#include "grains/grainsums.h"
#include "grains/smallgrain.h"
#include "platform/threadteam.h"

namespace mc {

namespace {

// The number of bits set in a face mask of four bits (the build targets processors
// without a population count instruction, where std::popcount is a library call).
constexpr std::array<uint8_t, 16> kFacesOfMask = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The number of distinct values in [b0, b1), which it reorders. A grain's list is short
// as a rule, and a look back over the distinct values kept so far beats sorting it.
int32_t distinctCount(uint32_t* b0, uint32_t* b1) {
  if (b1 - b0 > 48) {
    std::sort(b0, b1);
    return static_cast<int32_t>(std::unique(b0, b1) - b0);
  }
  uint32_t* kept = b0;
  for (uint32_t* e = b0; e < b1; ++e) {
    const uint32_t v = *e;
    bool seen = false;
    for (uint32_t* d = b0; d < kept; ++d) seen |= *d == v;
    if (!seen) *kept++ = v;
  }
  return static_cast<int32_t>(kept - b0);
}

// Per site of a row, which of its four faces across y and z border another grain (bits
// 0..3: y - 1, y + 1, z - 1, z + 1). The mask cannot overlap the rows, so the compiler
// vectorises the loop; bytes written through a plain pointer might alias the rows and
// keep it one site at a time.
void boundaryMask(const int32_t* __restrict row, const int32_t* __restrict yM, const int32_t* __restrict yP,
                  const int32_t* __restrict zM, const int32_t* __restrict zP, uint8_t* __restrict m, int32_t n) {
  for (int32_t x = 0; x < n; ++x)
    m[x] = static_cast<uint8_t>((row[x] != yM[x]) | ((row[x] != yP[x]) << 1) | ((row[x] != zM[x]) << 2) |
                                ((row[x] != zP[x]) << 3));
}

// While the table is filled, a grain's cx, cy and cz hold the sums of its sites' offsets
// along each axis: whole numbers, kept exactly as the bits of the field.
inline void addSum(double& field, int64_t v) {
  field = std::bit_cast<double>(std::bit_cast<int64_t>(field) + v);
}
inline int64_t sumOf(double field) { return std::bit_cast<int64_t>(field); }

// The sums of `from`, a part of a grain counted in another slab, added to its entry.
void addSums(Grain& to, const Grain& from) {
  to.volume += from.volume;
  to.area += from.area;
  addSum(to.cx, sumOf(from.cx));
  addSum(to.cy, sumOf(from.cy));
  addSum(to.cz, sumOf(from.cz));
  to.touchesBox = to.touchesBox || from.touchesBox;
}

}  // namespace

std::size_t GrainMeasurer::heldBytes() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  std::size_t n = bytes(slabs_) + bytes(scratch_);
  for (const Slab& s : slabs_) {
    n += s.foreignIndex.heldBytes() + bytes(s.foreignLabel) + bytes(s.foreign) + bytes(s.outPairs) +
         bytes(s.outOverlap) + bytes(s.overlaps) +
         bytes(s.lastPairs) + bytes(s.lastParts);
    for (const auto& v : s.outPairs) n += bytes(v);
    for (const auto& v : s.outOverlap) n += bytes(v);
  }
  for (const Scratch& w : scratch_)
    n += bytes(w.pairCache) + bytes(w.overlapCache) + bytes(w.rowMask) + bytes(w.histogram) +
         bytes(w.sortedPairs) + bytes(w.sortedOverlap);
  return n;
}

void GrainMeasurer::releaseLists() {
  // The pair and overlap lists live only within one output step: the next step grows
  // them again, a few page faults against keeping them at their largest in between.
  auto release = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
  for (Slab& s : slabs_) {
    s.lastPairs.resize(s.outPairs.size());
    s.lastParts.resize(s.outOverlap.size());
    for (std::size_t j = 0; j < s.outPairs.size(); ++j) s.lastPairs[j] = s.outPairs[j].size();
    for (std::size_t j = 0; j < s.outOverlap.size(); ++j) s.lastParts[j] = s.outOverlap[j].size();
    for (auto& v : s.outPairs) release(v);
    for (auto& v : s.outOverlap) release(v);
    release(s.overlaps);
  }
  for (Scratch& w : scratch_) {
    release(w.sortedPairs);
    release(w.sortedOverlap);
  }
}

void GrainMeasurer::run(std::span<const int32_t> labels, int32_t nx, int32_t ny, int32_t nz,
                        Boundary b, const GrainLabeller& labeller, const PreviousLabels* prev,
                        std::vector<Grain>& table, std::vector<Overlap>& overlaps,
                        ThreadTeam* team) {
  run(labels, nx, ny, nz, b, labeller, prev, table, overlaps, 0, team);
}

bool GrainMeasurer::run(std::span<const int32_t> labels, int32_t nx, int32_t ny, int32_t nz,
                        Boundary b, const GrainLabeller& labeller, const PreviousLabels* prev,
                        std::vector<Grain>& table, std::vector<Overlap>& overlaps,
                        std::size_t limit, ThreadTeam* team, const LargeGrainFaces* large,
                        const GrainSelection* only) {
  const int32_t N = labeller.grains();
  needed_ = 0;
  // The table entry of label a, or of the first grain held from a on.
  auto entry = [only](int32_t a) { return only ? only->entryOf(a) : a; };
  auto held = [only](int32_t a) { return !only || only->has(a); };
  // Every slab clears its own grains' entries before it counts into them.
  // (grown to a little more than needed rather than to twice its size).
  const std::size_t entries = only ? only->labels.size() + 1 : static_cast<std::size_t>(N) + 1;
  if (table.capacity() < entries) table.reserve(entries + entries / 16);
  table.resize(entries);
  table[0] = Grain{};
  overlaps.clear();
  if (N == 0) return true;
  const bool periodic = b == Boundary::kPeriodic;
  const std::vector<int32_t>& slabZ = labeller.slabZ();
  const std::vector<int32_t>& start = labeller.labelStart();
  const std::vector<int32_t>& orient = labeller.orientation();
  const std::vector<int32_t>& first = labeller.firstSite();
  // The labeller's slabs, shared among its threads as they come free.
  const int slabs = static_cast<int>(slabZ.size()) - 1;
  const int T = std::clamp(team ? std::min(labeller.threads(), team->threads()) : labeller.threads(), 1, slabs);
  const int32_t plane = nx * ny;
  while (slabs_.size() < static_cast<std::size_t>(slabs)) {
    slabs_.emplace_back();
    const uint64_t salt = slabs_.size();
    slabs_.back().foreignIndex.setSalt(salt);
  }
  for (int k = 0; k < slabs; ++k) {
    Slab& s = slabs_[k];
    s.foreignIndex.clear();
    s.foreignLabel.clear();
    s.foreign.clear();
    s.outPairs.resize(slabs);
    s.outOverlap.resize(slabs);
    for (auto& v : s.outPairs) v.clear();
    for (auto& v : s.outOverlap) v.clear();
    s.overlaps.clear();
  }
  // Caches of one entry to some 32 to 64 of a slab's sites, at most 65536: each is emptied
  // after every slab, and one much larger than the boundaries a slab holds only costs
  // that emptying; in a large box one plane's boundaries must fit, or every pair comes
  // back from the next plane as a new entry in the lists.
  const std::size_t slabSites = static_cast<std::size_t>(plane) * static_cast<std::size_t>(nz) /
                                static_cast<std::size_t>(slabs);
  const int cacheBits = std::clamp(static_cast<int>(std::bit_width(slabSites / 64)), kMinCacheBits, kMaxCacheBits);
  const std::size_t cacheSize = std::size_t{1} << cacheBits;
  if (scratch_.size() < static_cast<std::size_t>(T)) scratch_.resize(T);
  for (int k = 0; k < T; ++k) {
    Scratch& w = scratch_[k];
    w.rowMask.resize(static_cast<std::size_t>(nx));
    w.pairCache.assign(cacheSize, ~uint64_t{0});
    w.overlapCache.assign(cacheSize, Cached{});
  }
  // The bytes the lists may still grow by; once one would grow beyond them, nothing
  // more is stored, only what it would have taken is counted.
  const int64_t kept = static_cast<int64_t>(heldBytes());
  std::atomic<int64_t> room{limit == 0 ? INT64_MAX : static_cast<int64_t>(limit) - kept};
  std::atomic<int64_t> wanted{0};
  std::atomic<bool> over{room.load() < 0};
  // Whether `v` may take `more` entries: its growth (doubling, as push_back would) is
  // taken from the room.
  auto mayGrow = [&](auto& v, std::size_t more) {
    using T = typename std::remove_reference_t<decltype(v)>::value_type;
    if (v.size() + more <= v.capacity()) return true;
    if (limit == 0) return true;
    const std::size_t to = std::max(v.size() + more, std::max<std::size_t>(16, 2 * v.capacity()));
    const auto grow = static_cast<int64_t>((to - v.capacity()) * sizeof(T));
    if (!over.load(std::memory_order_relaxed) && room.fetch_sub(grow, std::memory_order_relaxed) >= grow) {
      // The shares run on threads that meet at barriers, so a failed allocation must not
      // leave one of them: the machine having less than the budget counts as over it.
      try {
        v.reserve(to);
        return true;
      } catch (const std::bad_alloc&) {
      }
    }
    over.store(true, std::memory_order_relaxed);
    wanted.fetch_add(static_cast<int64_t>(more * sizeof(T)), std::memory_order_relaxed);
    return false;
  };
  const int32_t* lab = labels.data();
  // Whether some sites are left unlabelled (label 0): they count for no grain, and a
  // face against one is neither area nor a face of its neighbour.
  const bool unlabelled = labeller.unlabelledSites();
  auto owner = [&](int32_t label) {
    return static_cast<int>(std::upper_bound(start.begin(), start.end(), label) - start.begin()) - 1;
  };

  // The sums, the pairs and the overlaps of slab k's sites, on thread `thread`, handed
  // on to the slabs where their grains begin; the thread's caches are left empty. Made
  // twice, with a selection and without, so that the scan of a table of every grain
  // carries no test of a selection in its loop.
  auto scanSlab = [&]<bool kSelected>(int k, int thread) {
    auto held = [only](int32_t a) { return !kSelected || only->has(a); };
    auto entry = [only](int32_t a) { return kSelected ? only->entryOf(a) : a; };
    Slab& S = slabs_[k];
    Scratch& W = scratch_[thread];
    const int32_t lo = start[k], hi = start[k + 1];
    const int32_t z0 = slabZ[k], z1 = slabZ[k + 1];
    // Without a budget the lists are taken at the size the last step's took, in one
    // allocation each rather than doubling up to it (within a budget they grow as
    // counted, so that a step is never refused for a guess).
    if (limit == 0) {
      for (std::size_t j = 0; j < S.outPairs.size() && j < S.lastPairs.size(); ++j)
        S.outPairs[j].reserve(S.lastPairs[j]);
      for (std::size_t j = 0; j < S.outOverlap.size() && j < S.lastParts.size(); ++j)
        S.outOverlap[j].reserve(S.lastParts[j]);
    }
    int32_t current = 0;  // label of the grain whose sums `acc` points to
    Grain* acc = nullptr;
    std::fill(table.begin() + entry(lo), table.begin() + entry(hi), Grain{});
    int32_t fx = 0, fy = 0, fz = 0;
    auto slot = [cacheBits](uint64_t key) {
      return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - cacheBits));
    };
    auto emitPair = [&](uint64_t key) {
      auto& to = S.outPairs[owner(static_cast<int32_t>(PairMap::first(key)))];
      if (mayGrow(to, 1)) to.push_back(key);
    };
    auto emitOverlap = [&](uint64_t key, int64_t n) {
      auto& to = S.outOverlap[owner(static_cast<int32_t>(PairMap::first(key)))];
      if (mayGrow(to, 1)) to.push_back({PairMap::first(key), PairMap::second(key), static_cast<uint32_t>(n)});
    };
    // The last pair met along each direction: a boundary is met at many site faces one
    // after another.
    uint64_t lastX = ~uint64_t{0}, lastY = ~uint64_t{0}, lastZ = ~uint64_t{0};
    // Grains a and nb (different) share a site face. Each face is seen from one side
    // only (the site before it along x, y or z), so the pair is kept once, smaller label
    // first, and handed on to the slab where that grain begins, which counts it for both.
    auto pairWith = [&](int32_t a, int32_t nb, uint64_t& last) __attribute__((always_inline)) {
      const uint64_t key = a < nb ? PairMap::key(static_cast<uint32_t>(a), static_cast<uint32_t>(nb))
                                  : PairMap::key(static_cast<uint32_t>(nb), static_cast<uint32_t>(a));
      if (key == last) return;
      last = key;
      uint64_t& c = W.pairCache[slot(key)];
      if (c == key) return;
      if (c != ~uint64_t{0}) emitPair(c);
      c = key;
    };
    // The overlap being counted: current grain, previous grain, sites so far.
    uint64_t overlapKey = ~uint64_t{0};
    int64_t overlapCount = 0;
    int32_t lastA = 0, lastP = 0;
    bool lastMatch = false;
    auto flushOverlap = [&] {
      if (overlapCount == 0) return;
      Cached& c = W.overlapCache[slot(overlapKey)];
      if (c.key != overlapKey) {
        if (c.key != ~uint64_t{0}) emitOverlap(c.key, c.count);
        c.key = overlapKey;
        c.count = 0;
      }
      c.count += overlapCount;
      overlapCount = 0;
    };

    for (int32_t z = z0; z < z1; ++z)
      for (int32_t y = 0; y < ny; ++y) {
        const int32_t rowStart = nx * y + plane * z;
        const int32_t* row = lab + rowStart;
        // Steps to the rows beside this one, 0 where a clamped box ends.
        const int32_t yM = y > 0 ? -nx : periodic ? nx * (ny - 1) : 0;
        const int32_t yP = y < ny - 1 ? nx : periodic ? -nx * (ny - 1) : 0;
        const int32_t zM = z > 0 ? -plane : periodic ? plane * (nz - 1) : 0;
        const int32_t zP = z < nz - 1 ? plane : periodic ? -plane * (nz - 1) : 0;
        const bool rowOnFace = !periodic && (y == 0 || z == 0 || y == ny - 1 || z == nz - 1);
        // Which of the four faces across y and z border another grain, for the whole row
        // at once (a plain loop the compiler vectorises; a missing neighbour is the site
        // itself, which never differs).
        const int32_t* rYM = row + yM;
        const int32_t* rYP = row + yP;
        const int32_t* rZM = row + zM;
        const int32_t* rZP = row + zP;
        uint8_t* m = W.rowMask.data();
        boundaryMask(row, rYM, rYP, rZM, rZP, m, nx);
        for (int32_t x = 0; x < nx;) {
          const int32_t a = row[x];
          int32_t x1 = x;
          while (x1 + 1 < nx && row[x1 + 1] == a) ++x1;
          const int64_t len = x1 - x + 1;
          if (a == 0) {  // unlabelled sites (particles) are no grain
            x = x1 + 1;
            continue;
          }
          if (a != current) {
            current = a;
            if (!held(a)) {
              acc = nullptr;  // a grain left out: only its faces with grains held count
            } else if (a >= lo && a < hi) {
              acc = &table[static_cast<std::size_t>(entry(a))];
            } else {
              int64_t& slotOf = S.foreignIndex.at(PairMap::key(static_cast<uint32_t>(a), 0));
              if (slotOf == 0) {
                S.foreign.emplace_back();
                S.foreignLabel.push_back(a);
                slotOf = static_cast<int64_t>(S.foreign.size());
              }
              acc = &S.foreign[static_cast<std::size_t>(slotOf - 1)];
            }
            if (periodic) {  // offsets are taken from the grain's first site
              const int32_t f = first[a];
              fx = f % nx;
              fy = (f / nx) % ny;
              fz = f / plane;
            }
          }
          if (!acc) {
            // Its faces ahead with grains held, for their counts of faces.
            const int32_t right = x1 < nx - 1 ? row[x1 + 1] : periodic ? row[0] : a;
            if (right != a && right != 0 && held(right)) pairWith(a, right, lastX);
            for (int32_t xx = x; xx <= x1; ++xx) {
              const uint8_t bits = m[xx];
              if ((bits & 2) && rYP[xx] != 0 && held(rYP[xx])) pairWith(a, rYP[xx], lastY);
              if ((bits & 8) && rZP[xx] != 0 && held(rZP[xx])) pairWith(a, rZP[xx], lastZ);
            }
            x = x1 + 1;
            continue;
          }
          Grain& A = *acc;
          A.volume += static_cast<int32_t>(len);
          if (periodic) {
            int64_t sx = 0;
            for (int32_t xx = x; xx <= x1; ++xx) sx += nearestImage(xx - fx, nx);
            addSum(A.cx, sx);
            addSum(A.cy, len * nearestImage(y - fy, ny));
            addSum(A.cz, len * nearestImage(z - fz, nz));
          } else {
            addSum(A.cx, len * (x - fx) + len * (len - 1) / 2);
            addSum(A.cy, len * (y - fy));
            addSum(A.cz, len * (z - fz));
            if (rowOnFace || x == 0 || x1 == nx - 1) A.touchesBox = true;
          }
          // Site faces along x: only at the ends of the run (a missing neighbour is the
          // grain itself). Across y and z: the sites of the run with mask bits. The area
          // counts both sides of every face; the pairs come from the faces ahead.
          const int32_t left = x > 0 ? row[x - 1] : periodic ? row[nx - 1] : a;
          const int32_t right = x1 < nx - 1 ? row[x1 + 1] : periodic ? row[0] : a;
          int64_t area = (left != a && left != 0) + (right != a && right != 0);
          if (right != a && right != 0) pairWith(a, right, lastX);
          // With a selection, a pair of grains left out is never listed; one of this
          // grain's always is.
          for (int32_t xx = x; xx <= x1; ++xx) {
            const uint8_t bits = m[xx];
            if (!bits) continue;
            if (unlabelled) {
              // A face against an unlabelled site is no boundary with another grain.
              area += ((bits & 1) && rYM[xx] != 0) + ((bits & 2) && rYP[xx] != 0) +
                      ((bits & 4) && rZM[xx] != 0) + ((bits & 8) && rZP[xx] != 0);
              if ((bits & 2) && rYP[xx] != 0) pairWith(a, rYP[xx], lastY);
              if ((bits & 8) && rZP[xx] != 0) pairWith(a, rZP[xx], lastZ);
              continue;
            }
            area += kFacesOfMask[bits];
            if (bits & 2) pairWith(a, rYP[xx], lastY);
            if (bits & 8) pairWith(a, rZP[xx], lastZ);
          }
          A.area += area;
          if (prev) {
            const int32_t* before = prev->labels.data() + rowStart;
            for (int32_t xx = x; xx <= x1; ++xx) {
              const int32_t p = before[xx];
              if (p != lastP || a != lastA) {
                lastP = p;
                lastA = a;
                lastMatch = prev->orientation[static_cast<std::size_t>(p)] == orient[a];
                if (lastMatch) {
                  flushOverlap();
                  overlapKey = PairMap::key(static_cast<uint32_t>(a), static_cast<uint32_t>(p));
                }
              }
              if (lastMatch) ++overlapCount;
            }
          }
          x = x1 + 1;
        }
      }
    flushOverlap();
    for (uint64_t& c : W.pairCache)
      if (c != ~uint64_t{0}) {
        emitPair(c);
        c = ~uint64_t{0};
      }
    for (Cached& c : W.overlapCache)
      if (c.key != ~uint64_t{0}) {
        emitOverlap(c.key, c.count);
        c = Cached{};
      }
  };

  // The sums of slab k's grains completed from the parts other slabs counted; with the
  // large faces asked for, in a phase of its own, so that every volume is whole before
  // any pair is counted (and the large faces cleared).
  const int32_t minVolume = large ? large->minVolume : 1;
  int32_t* largeFaces = large ? large->faces.data() : nullptr;
  auto completeSlab = [&](int k) {
    const int32_t lo = start[k], hi = start[k + 1];
    for (int i = 0; i < slabs; ++i) {
      if (i == k) continue;
      const Slab& from = slabs_[i];
      for (std::size_t j = 0; j < from.foreign.size(); ++j) {
        const int32_t a = from.foreignLabel[j];
        if (a >= lo && a < hi) addSums(table[static_cast<std::size_t>(entry(a))], from.foreign[j]);
      }
    }
    if (largeFaces) std::fill(largeFaces + entry(lo), largeFaces + entry(hi), 0);
  };

  // The pairs whose first grain begins in slab k, from every slab, sorted by that grain
  // (counting sort), then counted per grain; the overlaps likewise; the sums of the
  // slab's grains completed (unless done before) and turned into the table's entries.
  auto collectSlab = [&](int k, int thread) {
    Slab& S = slabs_[k];
    Scratch& W = scratch_[thread];
    const int32_t lo = start[k], hi = start[k + 1];
    if (!largeFaces) completeSlab(k);
    const std::size_t own = static_cast<std::size_t>(hi - lo);
    W.histogram.assign(own + 1, 0);
    std::size_t total = 0;
    for (int i = 0; i < slabs; ++i) {
      for (uint64_t key : slabs_[i].outPairs[k]) ++W.histogram[PairMap::first(key) - lo + 1];
      total += slabs_[i].outPairs[k].size();
    }
    for (std::size_t j = 1; j <= own; ++j) W.histogram[j] += W.histogram[j - 1];
    if (!mayGrow(W.sortedPairs, total > W.sortedPairs.size() ? total - W.sortedPairs.size() : 0)) return;
    W.sortedPairs.resize(total);
    for (int i = 0; i < slabs; ++i)
      for (uint64_t key : slabs_[i].outPairs[k])
        W.sortedPairs[W.histogram[PairMap::first(key) - lo]++] = PairMap::second(key);
    // histogram[j] now ends grain lo + j's run: its neighbours of higher labels. Every
    // distinct one is a face of both; the other grain's count may be raised from several
    // slabs at once.
    // Only the grains held count faces; those left out count theirs themselves.
    auto addFace = [&](int32_t a, int32_t n) {
      if (!held(a)) return;
      std::atomic_ref<int32_t>(table[static_cast<std::size_t>(entry(a))].faces).fetch_add(n, std::memory_order_relaxed);
    };
    // Among the large grains likewise: a pair counts when both have the volume (whole
    // since the barrier before this phase).
    auto addLargeFace = [&](int32_t a, int32_t n) {
      if (!held(a)) return;
      std::atomic_ref<int32_t>(largeFaces[entry(a)]).fetch_add(n, std::memory_order_relaxed);
    };
    auto volumeOf = [&](int32_t a) {
      return held(a) ? table[static_cast<std::size_t>(entry(a))].volume
                     : SmallGrainRecord::volume(only->small[static_cast<std::size_t>(a)]);
    };
    for (std::size_t j = 0, begin = 0; j < own; ++j) {
      const std::size_t end = W.histogram[j];
      uint32_t* b0 = W.sortedPairs.data() + begin;
      uint32_t* b1 = W.sortedPairs.data() + end;
      const int32_t distinct = distinctCount(b0, b1);
      const int32_t a = lo + static_cast<int32_t>(j);
      if (distinct > 0) addFace(a, distinct);
      for (int32_t i = 0; i < distinct; ++i) addFace(static_cast<int32_t>(b0[i]), 1);
      if (largeFaces && distinct > 0 && volumeOf(a) >= minVolume) {
        int32_t n = 0;
        for (int32_t i = 0; i < distinct; ++i)
          if (volumeOf(static_cast<int32_t>(b0[i])) >= minVolume) {
            ++n;
            addLargeFace(static_cast<int32_t>(b0[i]), 1);
          }
        if (n > 0) addLargeFace(a, n);
      }
      begin = end;
    }
    // The overlaps likewise, summed per pair.
    if (prev) {
      W.histogram.assign(own + 1, 0);
      total = 0;
      for (int i = 0; i < slabs; ++i) {
        for (const OverlapPart& e : slabs_[i].outOverlap[k]) ++W.histogram[e.current - lo + 1];
        total += slabs_[i].outOverlap[k].size();
      }
      for (std::size_t j = 1; j <= own; ++j) W.histogram[j] += W.histogram[j - 1];
      if (!mayGrow(W.sortedOverlap, total > W.sortedOverlap.size() ? total - W.sortedOverlap.size() : 0)) return;
      W.sortedOverlap.resize(total);
      for (int i = 0; i < slabs; ++i)
        for (const OverlapPart& e : slabs_[i].outOverlap[k])
          W.sortedOverlap[W.histogram[e.current - lo]++] = {e.previous, e.sites};
      for (std::size_t j = 0, begin = 0; j < own; ++j) {
        const std::size_t end = W.histogram[j];
        auto* b0 = W.sortedOverlap.data() + begin;
        auto* b1 = W.sortedOverlap.data() + end;
        std::sort(b0, b1, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto* e = b0; e < b1;) {
          int64_t n = 0;
          const uint32_t p = e->first;
          for (; e < b1 && e->first == p; ++e) n += e->second;
          if (mayGrow(S.overlaps, 1))
            S.overlaps.push_back({lo + static_cast<int32_t>(j), static_cast<int32_t>(p), static_cast<int32_t>(n)});
        }
        begin = end;
      }
    }
    for (int32_t e = entry(lo), e1 = entry(hi); e < e1; ++e) {
      const int32_t a = only ? only->labels[static_cast<std::size_t>(e - 1)] : e;
      Grain& g = table[static_cast<std::size_t>(e)];  // not its faces: another slab may be counting them
      g.orientation = orient[a];
      const int32_t f = periodic ? first[a] : 0;  // clamped: plain sums from 0
      g.cx = grainCentroid(f % nx, sumOf(g.cx), g.volume, nx, periodic);
      g.cy = grainCentroid((f / nx) % ny, sumOf(g.cy), g.volume, ny, periodic);
      g.cz = grainCentroid(f / plane, sumOf(g.cz), g.volume, nz, periodic);
    }
  };

  std::barrier sync(T);
  std::array<std::atomic<int>, 3> next{};
  auto work = [&](int thread) {
    for (int k; (k = next[0].fetch_add(1, std::memory_order_relaxed)) < slabs;) {
      if (only) scanSlab.template operator()<true>(k, thread);
      else scanSlab.template operator()<false>(k, thread);
    }
    sync.arrive_and_wait();
    if (largeFaces) {
      for (int k; (k = next[2].fetch_add(1, std::memory_order_relaxed)) < slabs;) completeSlab(k);
      sync.arrive_and_wait();
    }
    // Lists that did not fit cannot be collected; what the sorted copies would take is
    // counted all the same.
    if (over.load(std::memory_order_relaxed)) {
      for (int k; (k = next[1].fetch_add(1, std::memory_order_relaxed)) < slabs;) {
        std::size_t pairs = 0, parts = 0;
        for (int i = 0; i < slabs; ++i) {
          pairs += slabs_[i].outPairs[k].size();
          parts += slabs_[i].outOverlap[k].size();
        }
        wanted.fetch_add(static_cast<int64_t>(pairs * sizeof(uint32_t) + parts * sizeof(Overlap)),
                         std::memory_order_relaxed);
      }
      return;
    }
    for (int k; (k = next[1].fetch_add(1, std::memory_order_relaxed)) < slabs;) collectSlab(k, thread);
  };
  std::optional<ThreadTeam> own;
  (team ? *team : own.emplace(T)).runShares(T, work);
  std::size_t total = 0;
  for (int k = 0; k < slabs; ++k) total += slabs_[k].overlaps.size();
  if (!over.load() && !mayGrow(overlaps, total)) over.store(true);
  if (over.load()) {
    needed_ = static_cast<std::size_t>(wanted.load());
    releaseLists();
    return false;
  }
  overlaps.reserve(total);
  for (int k = 0; k < slabs; ++k)
    overlaps.insert(overlaps.end(), slabs_[k].overlaps.begin(), slabs_[k].overlaps.end());
  releaseLists();
  return true;
}

}  // namespace mc

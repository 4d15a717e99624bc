#include "grains/labelgrains.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <barrier>
#include <stdexcept>
#include <thread>

#include "platform/threadteam.h"

namespace mc {

namespace {

struct Offset {
  int8_t dx, dy, dz;
};

// The offsets of a connectivity: in the plane (all, and the half that points back in
// storage order) and to the plane below (one bit each in a slab's face mask).
struct Offsets {
  std::vector<Offset> planeAll, planeBack, below;
};

Offsets offsetsOf(Connectivity c) {
  const int most = c == Connectivity::k6 ? 1 : c == Connectivity::k18 ? 2 : 3;
  Offsets o;
  for (int dz = -1; dz <= 0; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nonzero = (dx != 0) + (dy != 0) + (dz != 0);
        if (nonzero == 0 || nonzero > most) continue;
        const Offset off{static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz)};
        if (dz < 0) {
          o.below.push_back(off);
        } else {
          o.planeAll.push_back(off);
          if (dy < 0 || (dy == 0 && dx < 0)) o.planeBack.push_back(off);
        }
      }
  return o;
}

// Coordinate c + d on an axis of n sites; -1 when it leaves a clamped box.
inline int32_t step(int32_t c, int32_t d, int32_t n, bool periodic) {
  const int32_t r = c + d;
  if (r >= 0 && r < n) return r;
  if (!periodic) return -1;
  return r < 0 ? r + n : r - n;
}

// Union-find on the label array: a negative entry is a root (the bitwise complement of
// its orientation), any other entry the index of a site before it in storage order.
inline int32_t findRoot(int32_t* lab, int32_t x) {
  while (true) {
    const int32_t p = lab[x];
    if (p < 0) return x;
    const int32_t g = lab[p];
    if (g < 0) return p;
    lab[x] = g;  // path halving
    x = g;
  }
}

inline void unite(int32_t* lab, int32_t a, int32_t b) {
  a = findRoot(lab, a);
  b = findRoot(lab, b);
  if (a == b) return;
  if (a < b) lab[b] = a;
  else lab[a] = b;
}

}  // namespace

std::size_t GrainLabeller::heldBytes() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  std::size_t n = bytes(orientation_) + bytes(first_) + bytes(slabZ_) + bytes(labelStart_) + bytes(roots_) + bytes(renumber_) +
                  bytes(ring_) + bytes(spare_) + bytes(mask_);
  for (const auto& v : ring_) n += bytes(v);
  for (const auto& v : spare_) n += bytes(v);
  for (const auto& v : mask_) n += bytes(v);
  return n;
}

int32_t GrainLabeller::run(const GridView& in, Connectivity conn, int threads,
                           std::span<int32_t> labels, ThreadTeam* team) {
  const int32_t nx = in.nx, ny = in.ny, nz = in.nz;
  const std::size_t sites = in.sites();
  dropped_ = false;
  if (nx < 1 || ny < 1 || nz < 1) {
    N_ = 0;
    threads_ = 1;
    orientation_.assign(1, 0);
    first_.assign(1, 0);
    slabZ_.assign(1, 0);
    labelStart_.assign(1, 1);
    return 0;
  }
  if (sites > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("box too large to label");
  if (labels.size() < sites) throw std::length_error("label buffer smaller than the box");
  const bool periodic = in.boundary == Boundary::kPeriodic;
  // Made once for each connectivity; never changed.
  static const std::array<Offsets, 3> kOffsets = {offsetsOf(Connectivity::k6), offsetsOf(Connectivity::k18),
                                                  offsetsOf(Connectivity::k26)};
  const Offsets& offs = kOffsets[conn == Connectivity::k6 ? 0 : conn == Connectivity::k18 ? 1 : 2];
  // Several slabs a thread, taken from a common count as each thread comes free, so that
  // a thread slowed down by other work on its core delays its share of the work only.
  const int T = std::clamp(team ? std::min(threads, team->threads()) : threads, 1, static_cast<int>(nz));
  const int S = T == 1 ? 1 : std::min(static_cast<int>(nz), T * kSlabsPerThread);
  threads_ = T;
  const int32_t plane = nx * ny;

  slabZ_.resize(S + 1);
  for (int k = 0; k <= S; ++k) slabZ_[k] = static_cast<int32_t>(static_cast<int64_t>(nz) * k / S);
  roots_.assign(S, 0);
  labelStart_.assign(S + 1, 1);
  if (ring_.size() < static_cast<std::size_t>(S)) ring_.resize(S);
  if (spare_.size() < static_cast<std::size_t>(T)) spare_.resize(T);
  if (mask_.size() < static_cast<std::size_t>(S)) mask_.resize(S);
  for (int k = 0; k < S; ++k) {
    ring_[k].resize(static_cast<std::size_t>(plane));
    mask_[k].assign(static_cast<std::size_t>(plane), 0);
  }
  for (int k = 0; k < T; ++k) spare_[k].resize(static_cast<std::size_t>(plane));
  // One count per stage of the work below: 0 the planes below, 1 the slabs, 3
  // flattening, 4 numbering, 5 labels, 6 and on the merging rounds.
  std::array<std::atomic<int>, 6 + 32> next{};
  int32_t* lab = labels.data();

  auto boundaryPlane = [&](int k) {  // the plane below slab k's first one, or -1
    const int32_t z0 = slabZ_[k];
    return z0 > 0 ? z0 - 1 : periodic ? nz - 1 : -1;
  };

  // Joins slab k to the plane below it through its face mask.
  const uint16_t used = static_cast<uint16_t>((1u << offs.below.size()) - 1);
  auto mergeBelow = [&](int k) {
    const int32_t z0 = slabZ_[k];
    const int32_t zb = boundaryPlane(k);
    if (zb < 0) return;
    const uint16_t* m = mask_[k].data();
    for (int32_t y = 0; y < ny; ++y)
      for (int32_t x = 0; x < nx; ++x) {
        uint16_t bits = static_cast<uint16_t>(m[y * nx + x] & used);
        if (!bits) continue;
        const int32_t t = x + nx * y + plane * z0;
        for (std::size_t i = 0; bits; ++i, bits >>= 1) {
          if (!(bits & 1)) continue;
          const Offset o = offs.below[i];
          const int32_t xn = step(x, o.dx, nx, periodic), yn = step(y, o.dy, ny, periodic);
          unite(lab, t, xn + nx * yn + plane * zb);
        }
      }
  };

  // The same offsets as steps in storage order within a plane, for sites off the faces.
  const bool six = conn == Connectivity::k6;
  std::array<int32_t, 9> backBuf{}, belowBuf{};
  for (std::size_t i = 0; i < offs.planeBack.size(); ++i)
    backBuf[i] = offs.planeBack[i].dx + nx * offs.planeBack[i].dy;
  for (std::size_t i = 0; i < offs.below.size(); ++i)
    belowBuf[i] = offs.below[i].dx + nx * offs.below[i].dy;
  const std::span<const int32_t> backDelta(backBuf.data(), offs.planeBack.size());
  const std::span<const int32_t> belowDelta(belowBuf.data(), offs.below.size());

  std::barrier sync(T);
  // f(j) for every slab j, each taken by the first thread to come for it.
  auto eachSlab = [&](std::atomic<int>& count, auto&& f) {
    for (int j; (j = count.fetch_add(1, std::memory_order_relaxed)) < S;) f(j);
  };
  // 1. Slab k on its own, plane by plane, on thread `thread`.
  auto labelSlab = [&](int k, int thread) {
    const int32_t z0 = slabZ_[k], z1 = slabZ_[k + 1];
    // The plane below (the slab's own buffer, which holds the plane below its first)
    // and the current plane (the thread's), swapped from plane to plane.
    int32_t* below = ring_[k].data();
    int32_t* cur = spare_[thread].data();
    uint16_t* mask = mask_[k].data();
    for (int32_t z = z0; z < z1; ++z) {
      if (z > z0) std::swap(cur, below);
      for (int32_t y = 0; y < ny; ++y) {
        const int32_t* row = in.cells + y * in.strideY + z * in.strideZ;
        std::copy(row, row + nx, cur + nx * y);
      }
      const bool belowInSlab = z > z0;
      const bool belowExists = belowInSlab || boundaryPlane(k) >= 0;
      const int32_t zb = z > 0 ? z - 1 : nz - 1;
      for (int32_t y = 0; y < ny; ++y)
        for (int32_t x = 0; x < nx; ++x) {
          const int32_t p = x + nx * y;
          const int32_t t = p + plane * z;
          const int32_t o = cur[p];
          lab[t] = ~o;
          if (six && x > 0 && y > 0 && x < nx - 1 && y < ny - 1) {
            // Face neighbours left (L), back (U) and below (B), off the x and y faces.
            // Two of them that meet a common equal site already belong together.
            const bool L = cur[p - 1] == o;
            const bool U = cur[p - nx] == o;
            // A new site hangs from its neighbour's parent, not the neighbour itself,
            // so that runs of equal sites do not make long chains.
            auto hang = [&](int32_t n) { lab[t] = lab[n] >= 0 ? lab[n] : n; };
            if (L) hang(t - 1);
            if (U) {
              if (!L) hang(t - nx);
              else if (cur[p - nx - 1] != o) unite(lab, t, t - nx);
            }
            if (!belowExists) continue;
            const bool B = below[p] == o;
            if (!belowInSlab) {
              // Bit 1: the site below is equal; bit 0: join them at the merge, unless a
              // left or back neighbour of this grain joins the same grain below already.
              const bool implied = (L && (mask[p - 1] & 2)) || (U && (mask[p - nx] & 2));
              mask[p] = static_cast<uint16_t>(B ? (implied ? 2 : 3) : 0);
              continue;
            }
            if (B) {
              if (!L && !U) hang(t - plane);
              else if (!(L && below[p - 1] == o) && !(U && below[p - nx] == o))
                unite(lab, t, t - plane);
            }
            continue;
          }
          if (x > 0 && x < nx - 1 && y > 0 && y < ny - 1) {
            // Away from the box's x and y faces every offset stays in the plane.
            for (int32_t d : backDelta)
              if (cur[p + d] == o) unite(lab, t, t + d);
            if (!belowExists) continue;
            uint16_t bits = 0;
            for (std::size_t i = 0; i < belowDelta.size(); ++i) {
              const int32_t d = belowDelta[i];
              if (below[p + d] != o) continue;
              if (belowInSlab) unite(lab, t, t - plane + d);
              else bits = static_cast<uint16_t>(bits | (1u << i));
            }
            if (!belowInSlab) mask[p] = bits;
            continue;
          }
          const bool edge = periodic;  // on an x or y face of the box
          for (const Offset& off : edge ? offs.planeAll : offs.planeBack) {
            const int32_t xn = step(x, off.dx, nx, periodic);
            const int32_t yn = step(y, off.dy, ny, periodic);
            if (xn < 0 || yn < 0) continue;
            const int32_t pn = xn + nx * yn;
            if (pn >= p || cur[pn] != o) continue;
            unite(lab, t, pn + plane * z);
          }
          if (!belowExists) continue;
          uint16_t bits = 0;
          for (std::size_t i = 0; i < offs.below.size(); ++i) {
            const Offset& off = offs.below[i];
            const int32_t xn = step(x, off.dx, nx, periodic);
            const int32_t yn = step(y, off.dy, ny, periodic);
            if (xn < 0 || yn < 0) continue;
            const int32_t pn = xn + nx * yn;
            if (below[pn] != o) continue;
            if (belowInSlab) unite(lab, t, pn + plane * zb);
            else bits = static_cast<uint16_t>(bits | (1u << i));
          }
          if (six && bits) bits = 3;  // as above, joined at the merge
          if (!belowInSlab) mask[p] = bits;
        }
    }
    // The sites are not led straight to their slab roots here: that pass over the slab
    // cost more than the merges gain from it (they halve the paths they follow).
  };

  // 3. Slab k's sites straight to their roots; its number of roots.
  auto flatten = [&](int k) {
    const int32_t s0 = plane * slabZ_[k], s1 = plane * slabZ_[k + 1];
    int32_t roots = 0;
    for (int32_t t = s0; t < s1; ++t) {
      const int32_t v = std::atomic_ref<int32_t>(lab[t]).load(std::memory_order_relaxed);
      if (v < 0) {
        ++roots;
        continue;
      }
      int32_t r = v;
      if (v >= s0) {
        const int32_t w = std::atomic_ref<int32_t>(lab[v]).load(std::memory_order_relaxed);
        if (w >= 0) r = w;  // v was flattened already
      } else {
        int32_t w;
        while ((w = std::atomic_ref<int32_t>(lab[r]).load(std::memory_order_relaxed)) >= 0) r = w;
      }
      std::atomic_ref<int32_t>(lab[t]).store(r, std::memory_order_relaxed);
    }
    roots_[k] = roots;
  };
  // 4. Slab k's roots numbered in storage order, as the negated label.
  auto number = [&](int k) {
    const int32_t s0 = plane * slabZ_[k], s1 = plane * slabZ_[k + 1];
    int32_t label = labelStart_[k];
    for (int32_t t = s0; t < s1; ++t) {
      const int32_t v = lab[t];
      if (v >= 0) continue;
      orientation_[label] = ~v;
      first_[label] = t;
      lab[t] = -label;
      ++label;
    }
  };
  // 5. Slab k's roots made positive, and every other site takes its root's label. A
  // root in another slab may be made positive at the same time, and either sign gives
  // its label, so roots are read and written atomically (relaxed).
  auto assign = [&](int k) {
    const int32_t s0 = plane * slabZ_[k], s1 = plane * slabZ_[k + 1];
    for (int32_t t = s0; t < s1; ++t) {
      const int32_t v = lab[t];
      if (v < 0) {
        std::atomic_ref<int32_t>(lab[t]).store(-v, std::memory_order_relaxed);
      } else {
        const int32_t r = std::atomic_ref<int32_t>(lab[v]).load(std::memory_order_relaxed);
        lab[t] = r < 0 ? -r : r;
      }
    }
  };

  auto work = [&](int k) {
    // 0. The plane below every slab, before its owner overwrites it.
    eachSlab(next[0], [&](int j) {
      if (const int32_t zb = boundaryPlane(j); zb >= 0) {
        int32_t* ring = ring_[j].data();
        for (int32_t y = 0; y < ny; ++y) {
          const int32_t* row = in.cells + y * in.strideY + zb * in.strideZ;
          std::copy(row, row + nx, ring + nx * y);
        }
      }
    });
    sync.arrive_and_wait();
    eachSlab(next[1], [&](int j) { labelSlab(j, k); });
    sync.arrive_and_wait();

    // 2. Slabs joined in pairs, then pairs of pairs: each round touches disjoint trees.
    // Round r joins the slabs r, 3r, 5r, ... to the planes below them.
    for (int r = 1, round = 0; r < S; r *= 2, ++round) {
      for (int i; (i = next[6 + round].fetch_add(1, std::memory_order_relaxed)) * 2 * r + r < S;)
        mergeBelow(i * 2 * r + r);
      sync.arrive_and_wait();
    }
    if (k == 0 && periodic) mergeBelow(0);  // across the z faces of the box
    sync.arrive_and_wait();

    if (S == 1) {
      // One slab: every entry that is no root leads to a site before it, so one pass in
      // storage order numbers the roots and gives every other site the label that the
      // site it leads to has just been given.
      orientation_.assign(1, 0);
      first_.assign(1, 0);
      int32_t next = 1;
      for (int32_t t = 0; t < plane * nz; ++t) {
        const int32_t v = lab[t];
        if (v >= 0) {
          lab[t] = lab[v];
          continue;
        }
        orientation_.push_back(~v);
        first_.push_back(t);
        lab[t] = next++;
      }
      N_ = next - 1;
      labelStart_[1] = next;
      return;
    }

    // 3. Every site straight to its root. A chain may lead into a slab that another
    // thread is flattening at the same time; every value written there is still an
    // ancestor, so the entries are read and written atomically (relaxed).
    eachSlab(next[3], [&](int j) { flatten(j); });
    sync.arrive_and_wait();
    if (k == 0) {
      for (int j = 0; j < S; ++j) labelStart_[j + 1] = labelStart_[j] + roots_[j];
      N_ = labelStart_[S] - 1;
      orientation_.resize(static_cast<std::size_t>(N_) + 1);
      first_.resize(static_cast<std::size_t>(N_) + 1);
      orientation_[0] = first_[0] = 0;
    }
    sync.arrive_and_wait();
    eachSlab(next[4], [&](int j) { number(j); });
    sync.arrive_and_wait();
    eachSlab(next[5], [&](int j) { assign(j); });
  };

  std::optional<ThreadTeam> own;
  (team ? *team : own.emplace(T)).runShares(T, work);
  return N_;
}

int32_t GrainLabeller::dropOrientation(int32_t none, std::span<int32_t> labels, ThreadTeam* team) {
  if (std::find(orientation_.begin() + 1, orientation_.end(), none) == orientation_.end()) return N_;
  dropped_ = true;
  // New label of every old one (0 for the dropped), the tables compacted in place: a
  // grain's new label is never above its old one.
  renumber_.resize(static_cast<std::size_t>(N_) + 1);
  renumber_[0] = 0;
  int32_t n = 0;
  std::size_t slab = 0;
  for (int32_t a = 1; a <= N_; ++a) {
    while (slab < labelStart_.size() && labelStart_[slab] == a) labelStart_[slab++] = n + 1;
    if (orientation_[a] == none) {
      renumber_[a] = 0;
      continue;
    }
    renumber_[a] = ++n;
    orientation_[n] = orientation_[a];
    first_[n] = first_[a];
  }
  for (; slab < labelStart_.size(); ++slab) labelStart_[slab] = n + 1;
  N_ = n;
  orientation_.resize(static_cast<std::size_t>(n) + 1);
  first_.resize(static_cast<std::size_t>(n) + 1);
  const std::size_t sites = labels.size();
  const int T = std::max(1, threads_);
  auto share = [&](int k) {
    const std::size_t s0 = sites * static_cast<std::size_t>(k) / T, s1 = sites * static_cast<std::size_t>(k + 1) / T;
    for (std::size_t s = s0; s < s1; ++s) labels[s] = renumber_[static_cast<std::size_t>(labels[s])];
  };
  if (team && team->threads() >= T) team->runShares(T, share);
  else for (int k = 0; k < T; ++k) share(k);
  return N_;
}

}  // namespace mc

#include "grains/measuregrains.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <thread>

namespace mc {

namespace {

// The nearest image of the offset d on a periodic axis of n sites: -n/2 < d <= n/2.
inline int32_t nearest(int32_t d, int32_t n) {
  if (2 * d > n) return d - n;
  if (2 * d <= -n) return d + n;
  return d;
}

double centroid(int32_t first, int64_t sum, int64_t volume, int32_t n, bool periodic) {
  double c = first + static_cast<double>(sum) / static_cast<double>(volume);
  if (periodic) c -= n * std::floor((c + 0.5) / n);
  return c + 1.0;
}

}  // namespace

void GrainMeasurer::run(std::span<const int32_t> labels, int32_t nx, int32_t ny, int32_t nz,
                        Boundary b, const GrainLabeller& labeller, const PreviousLabels* prev,
                        std::vector<Grain>& table, std::vector<Overlap>& overlaps) {
  const int32_t N = labeller.grains();
  table.assign(static_cast<std::size_t>(N) + 1, Grain{});
  overlaps.clear();
  if (N == 0) return;
  const bool periodic = b == Boundary::kPeriodic;
  const std::vector<int32_t>& slabZ = labeller.slabZ();
  const std::vector<int32_t>& start = labeller.labelStart();
  const std::vector<int32_t>& orient = labeller.orientation();
  const std::vector<int32_t>& first = labeller.firstSite();
  const int T = static_cast<int>(slabZ.size()) - 1;
  const int32_t plane = nx * ny;
  sums_.assign(static_cast<std::size_t>(N) + 1, Sums{});
  if (slabs_.size() < static_cast<std::size_t>(T)) slabs_.resize(T);
  for (int k = 0; k < T; ++k) {
    Slab& s = slabs_[k];
    s.pairs.clear();
    s.overlap.clear();
    s.foreignIndex.clear();
    s.foreignLabel.clear();
    s.foreign.clear();
    s.outPairs.resize(T);
    s.outOverlap.resize(T);
    for (auto& v : s.outPairs) v.clear();
    for (auto& v : s.outOverlap) v.clear();
    s.overlaps.clear();
  }
  const int32_t* lab = labels.data();
  auto owner = [&](int32_t label) {
    return static_cast<int>(std::upper_bound(start.begin(), start.end(), label) - start.begin()) - 1;
  };

  std::barrier sync(T);
  auto work = [&](int k) {
    Slab& S = slabs_[k];
    const int32_t lo = start[k], hi = start[k + 1];
    const int32_t z0 = slabZ[k], z1 = slabZ[k + 1];
    int32_t current = 0;  // label of the grain whose sums `acc` points to
    Sums* acc = nullptr;
    int32_t fx = 0, fy = 0, fz = 0;
    uint64_t lastPair = ~uint64_t{0};
    uint64_t lastOverlap = ~uint64_t{0};
    int64_t pendingOverlap = 0;
    auto flushOverlap = [&] {
      if (pendingOverlap) S.overlap.add(lastOverlap, pendingOverlap);
      pendingOverlap = 0;
    };
    for (int32_t z = z0; z < z1; ++z)
      for (int32_t y = 0; y < ny; ++y)
        for (int32_t x = 0; x < nx; ++x) {
          const int32_t t = x + nx * y + plane * z;
          const int32_t a = lab[t];
          if (a != current) {
            current = a;
            if (a >= lo && a < hi) {
              acc = &sums_[a];
            } else {
              int64_t& slot = S.foreignIndex.at(PairMap::key(static_cast<uint32_t>(a), 0));
              if (slot == 0) {
                S.foreign.emplace_back();
                S.foreignLabel.push_back(a);
                slot = static_cast<int64_t>(S.foreign.size());
              }
              acc = &S.foreign[static_cast<std::size_t>(slot - 1)];
            }
            const int32_t f = first[a];
            fx = f % nx;
            fy = (f / nx) % ny;
            fz = f / plane;
          }
          Sums& A = *acc;
          ++A.volume;
          int32_t dx = x - fx, dy = y - fy, dz = z - fz;
          if (periodic) {
            dx = nearest(dx, nx);
            dy = nearest(dy, ny);
            dz = nearest(dz, nz);
          } else if (x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1) {
            A.touches = true;
          }
          A.sx += dx;
          A.sy += dy;
          A.sz += dz;
          // The six site faces.
          auto face = [&](int32_t n) {
            const int32_t nb = lab[n];
            if (nb == a) return;
            ++A.area;
            const uint64_t key = PairMap::key(static_cast<uint32_t>(a), static_cast<uint32_t>(nb));
            if (key != lastPair) {
              S.pairs.add(key, 1);
              lastPair = key;
            }
          };
          if (x > 0) face(t - 1);
          else if (periodic) face(t + nx - 1);
          if (x < nx - 1) face(t + 1);
          else if (periodic) face(t - (nx - 1));
          if (y > 0) face(t - nx);
          else if (periodic) face(t + nx * (ny - 1));
          if (y < ny - 1) face(t + nx);
          else if (periodic) face(t - nx * (ny - 1));
          if (z > 0) face(t - plane);
          else if (periodic) face(t + plane * (nz - 1));
          if (z < nz - 1) face(t + plane);
          else if (periodic) face(t - plane * (nz - 1));
          if (prev) {
            const int32_t p = prev->labels[static_cast<std::size_t>(t)];
            if (prev->orientation[static_cast<std::size_t>(p)] == orient[a]) {
              const uint64_t key = PairMap::key(static_cast<uint32_t>(a), static_cast<uint32_t>(p));
              if (key != lastOverlap) {
                flushOverlap();
                lastOverlap = key;
              }
              ++pendingOverlap;
            }
          }
        }
    flushOverlap();
    // Entries of grains that begin in an earlier slab go to that slab's thread.
    S.pairs.forEach([&](uint64_t key, int64_t) {
      const int32_t a = static_cast<int32_t>(PairMap::first(key));
      if (a < lo) S.outPairs[owner(a)].push_back(key);
    });
    S.overlap.forEach([&](uint64_t key, int64_t n) {
      const int32_t a = static_cast<int32_t>(PairMap::first(key));
      if (a < lo) S.outOverlap[owner(a)].emplace_back(key, n);
    });
    sync.arrive_and_wait();

    for (int i = 0; i < T; ++i) {
      if (i == k) continue;
      const Slab& from = slabs_[i];
      for (uint64_t key : from.outPairs[k]) S.pairs.add(key, 1);
      for (const auto& [key, n] : from.outOverlap[k]) S.overlap.add(key, n);
      for (std::size_t j = 0; j < from.foreign.size(); ++j) {
        const int32_t a = from.foreignLabel[j];
        if (a >= lo && a < hi) sums_[a].add(from.foreign[j]);
      }
    }
    S.pairs.forEach([&](uint64_t key, int64_t) {
      const int32_t a = static_cast<int32_t>(PairMap::first(key));
      if (a >= lo && a < hi) ++table[a].faces;
    });
    S.overlap.forEach([&](uint64_t key, int64_t n) {
      const int32_t a = static_cast<int32_t>(PairMap::first(key));
      if (a >= lo && a < hi)
        S.overlaps.push_back({a, static_cast<int32_t>(PairMap::second(key)), n});
    });
    for (int32_t a = lo; a < hi; ++a) {
      const Sums& s = sums_[a];
      Grain& g = table[a];
      g.orientation = orient[a];
      g.volume = static_cast<int32_t>(s.volume);
      g.area = s.area;
      g.touchesBox = s.touches;
      const int32_t f = first[a];
      g.cx = centroid(f % nx, s.sx, s.volume, nx, periodic);
      g.cy = centroid((f / nx) % ny, s.sy, s.volume, ny, periodic);
      g.cz = centroid(f / plane, s.sz, s.volume, nz, periodic);
    }
  };

  if (T == 1) {
    work(0);
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(T - 1);
    for (int k = 1; k < T; ++k) pool.emplace_back(work, k);
    work(0);
  }
  std::size_t total = 0;
  for (int k = 0; k < T; ++k) total += slabs_[k].overlaps.size();
  overlaps.reserve(total);
  for (int k = 0; k < T; ++k)
    overlaps.insert(overlaps.end(), slabs_[k].overlaps.begin(), slabs_[k].overlaps.end());
}

}  // namespace mc

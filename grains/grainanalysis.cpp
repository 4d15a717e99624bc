#include "grains/grainanalysis.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "grains/grainsums.h"
#include "grains/hillert.h"
#include "platform/usablecpus.h"

namespace mc {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// v resized to n entries; grown to a little more than n rather than to twice its size,
// since the tables per grain are a good part of what the analysis holds.
template <class V>
void fit(V& v, std::size_t n) {
  if (v.capacity() < n) v.reserve(n + n / 16);
  v.resize(n);
}

double sphereRadius(int32_t volume) {
  return std::cbrt(3.0 * volume / (4.0 * std::numbers::pi));
}

}  // namespace

GrainAnalysis::GrainAnalysis(Connectivity c, int threads)
    : GrainAnalysis(c, std::make_unique<ThreadTeam>(threads > 0 ? threads : usableCpus()), nullptr) {}

GrainAnalysis::GrainAnalysis(Connectivity c, ThreadTeam& team) : GrainAnalysis(c, nullptr, &team) {}

GrainAnalysis::GrainAnalysis(Connectivity c, std::unique_ptr<ThreadTeam> own, ThreadTeam* team)
    : connectivity_(c), ownTeam_(std::move(own)), team_(team ? team : ownTeam_.get()) {
  radius_.resize(kRadiusTable);
  for (std::size_t v = 0; v < radius_.size(); ++v) radius_[v] = sphereRadius(static_cast<int32_t>(v));
  for (int j = 0; j < kRadiusClasses; ++j) {
    const double lo = j * kRadiusClassWidth;
    const double hi = j + 1 == kRadiusClasses ? 1e9 : (j + 1) * kRadiusClassWidth;
    hillert_[j] = hillertFraction(lo, hi);
  }
}

std::span<int32_t> GrainAnalysis::input(int32_t nx, int32_t ny, int32_t nz) {
  if (analysed_) {
    // The step just analysed becomes the previous one; its input buffer is free.
    // Its table and orientations stay where they are until the next analysis takes
    // what the tracking needs of them.
    std::swap(current_, previous_);
    previousPending_ = true;
    pnx_ = nx_;
    pny_ = ny_;
    pnz_ = nz_;
    havePrevious_ = true;
    analysed_ = false;
  }
  nx_ = std::max(0, nx);
  ny_ = std::max(0, ny);
  nz_ = std::max(0, nz);
  sites_ = static_cast<std::size_t>(nx_) * ny_ * nz_;
  if (current_.size() < sites_) current_.resize(sites_);
  return {current_.data(), sites_};
}

void GrainAnalysis::copyIn(const GridView& grid) {
  std::span<int32_t> box = input(grid.nx, grid.ny, grid.nz);
  const std::size_t rowLength = static_cast<std::size_t>(std::max(0, grid.nx));
  auto copyPlanes = [&](int32_t z0, int32_t z1) {
    std::size_t s = rowLength * static_cast<std::size_t>(std::max(0, grid.ny)) * static_cast<std::size_t>(z0);
    for (int32_t z = z0; z < z1; ++z)
      for (int32_t y = 0; y < grid.ny; ++y) {
        const int32_t* row = grid.cells + y * grid.strideY + z * grid.strideZ;
        std::copy(row, row + rowLength, box.data() + s);
        s += rowLength;
      }
  };
  // The box is copied by the team, planes in equal shares, one share to every 2^17 sites
  // (the threads are kept, so even 100^3 gains from several; a tiny box takes one).
  const int T = static_cast<int>(std::clamp<std::size_t>(sites_ / kCopySitesPerThread, 1,
                                                         static_cast<std::size_t>(std::max(1, std::min(threads(), grid.nz)))));
  const int32_t nz = std::max(0, grid.nz);
  auto share = [&](int k) { return static_cast<int32_t>(static_cast<int64_t>(nz) * k / T); };
  team_->runShares(T, [&](int k) { copyPlanes(share(k), share(k + 1)); });
}

double GrainAnalysis::radiusOf(int32_t volume) const {
  const auto v = static_cast<std::size_t>(volume);
  return v < radius_.size() ? radius_[v] : sphereRadius(volume);
}

LabelledBox GrainAnalysis::analysedBox() const {
  const std::vector<int32_t>& labels = previousPending_ ? previous_ : current_;
  const std::size_t sites = static_cast<std::size_t>(anx_) * static_cast<std::size_t>(any_) * static_cast<std::size_t>(anz_);
  return LabelledBox{{labels.data(), std::min(sites, labels.size())}, anx_, any_, anz_, boundary_, connectivity_};
}

int32_t GrainAnalysis::probedFaces(const GrainProbe& p, int32_t volume, int32_t faces) const {
  const int32_t V = measuredMinVolume_;
  if (V <= 1) return faces;
  if (volume < V) return 0;
  int32_t n = 0;
  for (const int32_t nb : p.neighbours()) n += volumeOf(static_cast<std::size_t>(nb)) >= V;
  return n;
}

int32_t GrainAnalysis::statisticsFaces(std::size_t a, GrainProbe& probe) const {
  if (held(a)) {
    const std::size_t e = entryOf(a);
    return measuredMinVolume_ > 1 ? largeFaces_[e] : table_[e].faces;
  }
  if (measuredMinVolume_ <= 1) return SmallGrainRecord::faces(small_[a]);
  // Among the large grains: its neighbours found again.
  const int32_t first = labeller_.firstSite()[a];
  probe.fill(static_cast<int32_t>(a), first, kProbedGrainSites);
  const Grain g = probe.measure(static_cast<int32_t>(a), first);
  return probedFaces(probe, g.volume, g.faces);
}

int32_t GrainAnalysis::statisticsFaces(std::size_t a) const {
  GrainProbe p = probe();
  return statisticsFaces(a, p);
}

Grain GrainAnalysis::record(std::size_t a) const {
  if (held(a)) return heldRecord(a);
  const int32_t f = labeller_.firstSite()[a];
  const int32_t first[3] = {f % anx_, (f / anx_) % any_, f / (anx_ * any_)};
  const int32_t n[3] = {anx_, any_, anz_};
  const uint64_t r = small_[a];
  const bool periodic = boundary_ == Boundary::kPeriodic;
  Grain g;
  g.orientation = labeller_.orientation()[a];
  g.volume = SmallGrainRecord::volume(r);
  g.faces = SmallGrainRecord::faces(r);
  g.area = SmallGrainRecord::area(r);
  g.touchesBox = SmallGrainRecord::touches(r);
  // On a clamped box the measuring sums plain coordinates, on a periodic one offsets.
  double* c[3] = {&g.cx, &g.cy, &g.cz};
  for (int i = 0; i < 3; ++i)
    *c[i] = periodic ? grainCentroid(first[i], SmallGrainRecord::sum(r, i), g.volume, n[i], true)
                     : grainCentroid(0, SmallGrainRecord::sum(r, i) + int64_t{g.volume} * first[i], g.volume, n[i], false);
  return g;
}

const std::vector<Grain>& GrainAnalysis::table() const {
  if (fullTableMade_) return fullTable_;
  fullTableMade_ = true;
  fullTable_.assign(1, Grain{});
  if (!recordsValid_) return fullTable_;
  const std::size_t N = static_cast<std::size_t>(labeller_.grains());
  fullTable_.resize(N + 1);
  for (std::size_t a = 1; a <= N; ++a) fullTable_[a] = record(a);
  return fullTable_;
}

void GrainAnalysis::keepPrevious() {
  // What the tracking needs of the previous step's grains, before the tables are refilled.
  const std::size_t P = static_cast<std::size_t>(labeller_.grains()) + 1;
  fit(prevOrientation_, P);
  fit(prevGrains_, P);
  const std::vector<int32_t>& orientation = labeller_.orientation();
  prevOrientation_[0] = 0;
  prevGrains_[0] = PreviousGrain{0, ~0};
  const int T = static_cast<int>(std::clamp<std::size_t>(P / kGrainsPerThread, 1, static_cast<std::size_t>(threads())));
  team_->runShares(T, [&](int k) {
    GrainProbe p = probe();
    for (std::size_t a = shareStart(P, k, T), a1 = shareStart(P, k + 1, T); a < a1; ++a) {
      const int32_t v = volumeOf(a);
      const int32_t faces = statisticsFaces(a, p);
      prevOrientation_[a] = orientation[a];
      prevGrains_[a] = PreviousGrain{touches(a) ? -v : v, v >= measuredMinVolume_ ? faces : ~faces};
    }
  });
  previousPending_ = false;
}

std::size_t GrainAnalysis::heldBytes() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return bytes(previous_) + bytes(table_) + bytes(largeFaces_) + bytes(prevGrains_) + bytes(prevOrientation_) +
         bytes(overlaps_) + bytes(radius_) + bytes(vnm_) + bytes(bestPrev_) + bytes(bestCur_) +
         bytes(counts_) + bytes(small_) + bytes(heldBits_) + bytes(heldBefore_) +
         bytes(heldLabels_) + bytes(fullTable_) +
         labeller_.heldBytes() + measurer_.heldBytes();
}

std::size_t GrainAnalysis::grainTableBytes(std::size_t N, std::size_t P, bool tracking) const {
  // Each grown as fit() grows it, to a sixteenth more than asked.
  auto size = [](const auto& v, std::size_t n) {
    return std::max(v.capacity(), n + n / 16) * sizeof(v[0]);
  };
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  const std::size_t words = (N + 1) / 64 + 1;
  // The records and bits per label; the copies the next step's tracking takes of them
  // (made before that step counts anything); the tracking's tables.
  return size(small_, N + 1) + size(heldBits_, words) + size(heldBefore_, words) + size(counts16_, N + 1) +
         size(prevGrains_, N + 1) + size(prevOrientation_, N + 1) +
         (tracking ? size(bestPrev_, N + 1) + size(bestCur_, P) : bytes(bestPrev_) + bytes(bestCur_));
}

std::size_t GrainAnalysis::heldTableBytes(std::size_t B) const {
  auto size = [](const auto& v, std::size_t n) {
    return std::max(v.capacity(), n + n / 16) * sizeof(v[0]);
  };
  return size(table_, B + 1) + size(heldLabels_, B) +
         (minVolume_ > 1 ? size(largeFaces_, B + 1) : largeFaces_.capacity() * sizeof(int32_t));
}

void GrainAnalysis::clearBest() {
  const std::size_t N = static_cast<std::size_t>(labeller_.grains()) + 1, P = prevGrains_.size();
  // Grown, never shrunk, and cleared on all threads: one thread alone would take as
  // long as the search for the overlaps.
  if (bestPrev_.size() < N) fit(bestPrev_, N);
  if (bestCur_.size() < P) fit(bestCur_, P);
  const int Z = static_cast<int>(std::clamp<std::size_t>(std::max(N, P) / kGrainsPerThread, 1, static_cast<std::size_t>(threads())));
  team_->runShares(Z, [&](int k) {
    std::fill(bestPrev_.begin() + static_cast<std::ptrdiff_t>(N * k / Z), bestPrev_.begin() + static_cast<std::ptrdiff_t>(N * (k + 1) / Z), 0);
    std::fill(bestCur_.begin() + static_cast<std::ptrdiff_t>(P * k / Z), bestCur_.begin() + static_cast<std::ptrdiff_t>(P * (k + 1) / Z), 0);
  });
}

void GrainAnalysis::raisePrevious(int32_t previous, uint64_t r) {
  std::atomic_ref<uint64_t> theirs(bestCur_[static_cast<std::size_t>(previous)]);
  uint64_t seen = theirs.load(std::memory_order_relaxed);
  while (r > seen && !theirs.compare_exchange_weak(seen, r, std::memory_order_relaxed)) {
  }
}

void GrainAnalysis::overlapSmall(std::size_t a, const GrainProbe& p, std::vector<std::pair<int32_t, int32_t>>& shared) {
  const int32_t orientation = labeller_.orientation()[a];
  shared.clear();
  for (const GrainProbe::Site& site : p.sites()) {
    const int32_t was = previous_[static_cast<std::size_t>(site.index)];
    if (prevOrientation_[static_cast<std::size_t>(was)] != orientation) continue;
    auto it = std::find_if(shared.begin(), shared.end(), [was](const auto& e) { return e.first == was; });
    if (it == shared.end()) shared.emplace_back(was, 1);
    else ++it->second;
  }
  uint64_t& mine = bestPrev_[a];
  for (const auto& [was, n] : shared) {
    mine = std::max(mine, rank(n, was));
    raisePrevious(was, rank(n, static_cast<int32_t>(a)));
  }
}

void GrainAnalysis::selectGrains(bool tracking) {
  const std::size_t N = static_cast<std::size_t>(labeller_.grains());
  const std::size_t words = (N + 1) / 64 + 1;
  fit(small_, N + 1);
  small_[0] = 0;
  if (allHeld_) {
    // Every grain in the table: no records, no bits.
    const int T = static_cast<int>(std::clamp<std::size_t>(N / kGrainsPerThread, 1, static_cast<std::size_t>(threads())));
    team_->runShares(T, [&](int k) {
      std::fill(small_.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, (N + 1) * static_cast<std::size_t>(k) / static_cast<std::size_t>(T))),
                small_.begin() + static_cast<std::ptrdiff_t>((N + 1) * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(T)), SmallGrainRecord::kHeld);
    });
    heldBits_.clear();
    heldBefore_.clear();
    heldLabels_.clear();
    return;
  }
  fit(heldBits_, words);
  fit(heldBefore_, words);
  const std::vector<int32_t>& first = labeller_.firstSite();
  // Every grain's sites counted up to just beyond the largest small grain, run by run
  // along x, so that a large grain is never searched. A count is raised only while it
  // is small, by at most that much at a time, so that 16 bits hold it.
  constexpr int32_t kBeyond = kProbedGrainSites + 1;
  fit(counts16_, N + 1);
  const int32_t planes = anz_, rows = any_ * anz_;
  const int P = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(sites_) / static_cast<int64_t>(kCopySitesPerThread), 1,
                                                     std::min<int64_t>(threads(), std::max(1, planes))));
  team_->runShares(P, [&](int k) {
    const std::size_t a0 = (N + 1) * static_cast<std::size_t>(k) / static_cast<std::size_t>(P);
    const std::size_t a1 = (N + 1) * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(P);
    std::fill(counts16_.begin() + static_cast<std::ptrdiff_t>(a0), counts16_.begin() + static_cast<std::ptrdiff_t>(a1), 0);
  });
  team_->runShares(P, [&](int k) {
    const int32_t r0 = static_cast<int32_t>(static_cast<int64_t>(rows) * k / P);
    const int32_t r1 = static_cast<int32_t>(static_cast<int64_t>(rows) * (k + 1) / P);
    for (int32_t r = r0; r < r1; ++r) {
      const int32_t* row = current_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(anx_);
      for (int32_t x = 0; x < anx_;) {
        const int32_t a = row[x];
        int32_t x1 = x + 1;
        while (x1 < anx_ && row[x1] == a) ++x1;
        uint16_t& count = counts16_[static_cast<std::size_t>(a)];
        const auto more = static_cast<uint16_t>(std::min(x1 - x, kBeyond));
        if (P == 1) {  // alone: no other share counts into the same grain
          if (a != 0 && count < kBeyond) count = static_cast<uint16_t>(count + more);
        } else if (std::atomic_ref<uint16_t> n(count); a != 0 && n.load(std::memory_order_relaxed) < kBeyond) {
          n.fetch_add(more, std::memory_order_relaxed);
        }
        x = x1;
      }
    }
  });
  const int T = static_cast<int>(std::clamp<std::size_t>(N / kProbesPerThread, 1, static_cast<std::size_t>(threads())));
  // Shares of whole words: every word of bits is written by one share alone.
  team_->runShares(T, [&](int k) {
    const std::size_t a0 = shareStart(N + 1, k, T), a1 = shareStart(N + 1, k + 1, T);
    std::fill(heldBits_.begin() + static_cast<std::ptrdiff_t>(a0 >> 6),
              heldBits_.begin() + static_cast<std::ptrdiff_t>(k + 1 == T ? words : a1 >> 6), 0);
    GrainProbe p = probe();
    std::vector<std::pair<int32_t, int32_t>> shared;  // previous grain, sites
    for (std::size_t a = a0; a < a1; ++a) {
      if (Grain g; counts16_[a] < kBeyond && p.fillAndMeasure(static_cast<int32_t>(a), first[a], kProbedGrainSites, g)) {
        small_[a] = SmallGrainRecord::pack(g.volume, g.faces, g.area, g.touchesBox, p.offsetSums());
        if (tracking) overlapSmall(a, p, shared);
      } else {
        small_[a] = SmallGrainRecord::kHeld;  // the measured table's
        heldBits_[a >> 6] |= uint64_t{1} << (a & 63);
      }
    }
  });
  std::vector<uint16_t>().swap(counts16_);  // made again at the next step
  uint32_t held = 0;
  for (std::size_t w = 0; w < words; ++w) {
    heldBefore_[w] = held;
    held += static_cast<uint32_t>(std::popcount(heldBits_[w]));
  }
  fit(heldLabels_, held);
  std::size_t i = 0;
  for (std::size_t w = 0; w < words; ++w)
    for (uint64_t m = heldBits_[w]; m; m &= m - 1)
      heldLabels_[i++] = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m)));
}

bool GrainAnalysis::analyse(int32_t step, Boundary b) {
  if (previousPending_) keepPrevious();
  recordsValid_ = false;
  fullTableMade_ = false;
  std::vector<Grain>().swap(fullTable_);
  anx_ = nx_;
  any_ = ny_;
  anz_ = nz_;
  boundary_ = b;
  const GridView grid = compactGrid(current_.data(), nx_, ny_, nz_, b);
  labeller_.run(grid, connectivity_, threads(), {current_.data(), sites_}, team_);
  // Particles (orientation 0) are no grain: their sites keep label 0.
  labeller_.dropOrientation(0, {current_.data(), sites_}, team_);
  const bool track = havePrevious_ && pnx_ == nx_ && pny_ == ny_ && pnz_ == nz_ && step > prevStep_;
  PreviousLabels prev{{previous_.data(), sites_}, prevOrientation_};
  const auto N = static_cast<std::size_t>(labeller_.grains());
  // Within the budget: the two label buffers (the one analysed now is kept for the next
  // step's tracking), the labeller's work space, the tables per grain, and what the
  // measurer's lists may take of the rest. The tables are counted before they grow: the
  // ones per label first, then the measured table of the grains that the selection
  // finds too large to be made again.
  needed_ = 0;
  bool fits = true;
  std::size_t fixed = 0;
  if (budget_ > 0) {
    auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    fixed = std::max(bytes(current_), sites_ * sizeof(int32_t)) +
            std::max(bytes(previous_), sites_ * sizeof(int32_t)) + bytes(radius_) + labeller_.heldBytes() +
            grainTableBytes(N, prevGrains_.size(), track) + bytes(overlaps_) + bytes(counts_);
    if (fixed >= budget_) {
      fits = false;
      needed_ = fixed + heldTableBytes(0) + measurer_.heldBytes();
    }
  }
  // The grains selected (every one in a box of coarse grains, where that fits), then
  // measured; false beyond the budget.
  measuredMinVolume_ = minVolume_;
  if (minVolume_ == 1) std::vector<int32_t>().swap(largeFaces_);
  auto selectAndMeasure = [&](std::size_t fixedBefore) {
    std::size_t limit = 0;
    fixed = fixedBefore;
    selectGrains(track);
    if (budget_ > 0) {
      fixed += heldTableBytes(heldGrains());
      if (fixed >= budget_) {
        needed_ = fixed + measurer_.heldBytes();
        return false;
      }
      limit = budget_ - fixed;
    }
    // Faces among the large grains only when some grains are left out; otherwise they
    // are the table's.
    LargeGrainFaces large{minVolume_, {}};
    if (minVolume_ > 1) {
      fit(largeFaces_, heldGrains() + 1);
      large.faces = largeFaces_;
    }
    const GrainSelection only = selection();
    if (!measurer_.run({current_.data(), sites_}, nx_, ny_, nz_, b, labeller_, track ? &prev : nullptr, table_,
                       overlaps_, limit, team_, minVolume_ > 1 ? &large : nullptr, allHeld_ ? nullptr : &only)) {
      // Beyond the budget by what the lists would have grown, or already by what the
      // measurer kept from the last step.
      needed_ = std::max(budget_ + measurer_.neededBytes(), fixed + measurer_.heldBytes() + measurer_.neededBytes());
      return false;
    }
    return true;
  };
  allHeld_ = false;
  if (fits) {
    if (track) clearBest();
    const std::size_t fixedBefore = fixed;
    allHeld_ = static_cast<uint64_t>(N) * static_cast<uint64_t>(tableSitesPerGrain_) <= sites_ &&
               (budget_ == 0 || fixed + heldTableBytes(N) < budget_);
    fits = selectAndMeasure(fixedBefore);
    if (!fits && allHeld_) {
      // The table of every grain and its lists did not fit: the small grains' records
      // take less (the best overlaps are untouched so far).
      allHeld_ = false;
      std::vector<Grain>().swap(table_);
      std::vector<int32_t>().swap(largeFaces_);
      needed_ = 0;
      fits = selectAndMeasure(fixedBefore);
    }
  }
  if (!fits) {
    // Nothing of this step is kept: the next one has nothing to track from.
    summary_ = GrainSummary{};
    summary_.step = step;
    summary_.grains = static_cast<int32_t>(N);
    summary_.minVolume = minVolume_;
    measuredMinVolume_ = 1;  // the large faces may not have been made: the table's stand
    vnm_.clear();
    std::vector<Overlap>().swap(overlaps_);
    havePrevious_ = analysed_ = previousPending_ = false;
    return false;
  }
  recordsValid_ = true;
  if (budget_ > 0) counted_ = fixed + measurer_.heldBytes();
  summary_ = GrainSummary{};
  summary_.step = step;
  summary_.minVolume = minVolume_;
  summarise();
  vnm_.clear();
  summary_.vnmK = summary_.vnmF0 = kNaN;
  if (track) this->track(step);
  // The overlaps serve this step's tracking only.
  std::vector<Overlap>().swap(overlaps_);
  prevStep_ = step;
  analysed_ = true;
  return true;
}

void GrainAnalysis::summarise() {
  GrainSummary& s = summary_;
  const int32_t N = labeller_.grains();
  const int32_t V = measuredMinVolume_;
  GrainDistributions& d = dist_;
  d = GrainDistributions{};
  d.hillert = hillert_;
  // The counts on all threads (whole numbers, summed in any order); the sums of the
  // radii then in label order on one thread, since their rounding depends on the order.
  const std::size_t entries = static_cast<std::size_t>(std::max(0, N)) + 1;
  const int T = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, N)) / kGrainsPerThread, 1,
                                                         static_cast<std::size_t>(threads())));
  counts_.assign(static_cast<std::size_t>(T), Counts{});
  team_->runShares(T, [&](int k) {
    const std::size_t a0 = shareStart(entries, k, T), a1 = shareStart(entries, k + 1, T);
    Counts& c = counts_[static_cast<std::size_t>(k)];
    GrainProbe p = probe();  // for the faces of small grains among the large ones
    for (std::size_t a = a0; a < a1; ++a) {
      const int32_t v = volumeOf(a);
      c.single += v == 1;
      if (v < V) {
        ++c.small;
        continue;
      }
      c.sites += v;
      if (touches(a)) continue;
      ++c.interior;
      const int32_t faces = statisticsFaces(a, p);
      c.faces += faces;
      if (faces >= 1) {
        ++c.faceCount[std::min(kFaceClasses, faces)];
        ++c.withFaces;
      }
    }
  });
  Counts all;
  for (const Counts& c : counts_) {
    all.sites += c.sites;
    all.single += c.single;
    all.small += c.small;
    all.interior += c.interior;
    all.faces += c.faces;
    all.withFaces += c.withFaces;
    for (int f = 1; f <= kFaceClasses; ++f) d.faceCount[f] += c.faceCount[f];
  }
  // The sums in label order take the small grains' radii from tables by volume and
  // contact with the box, a zero (which changes no sum) for a grain left out.
  constexpr int kClasses = 2 * SmallGrainRecord::kMaxSites;
  auto classOf = [](uint64_t r) { return static_cast<std::size_t>(SmallGrainRecord::volume(r) - 1) +
                                         (SmallGrainRecord::touches(r) ? SmallGrainRecord::kMaxSites : 0); };
  std::array<double, kClasses> anyRadius{}, inside{};
  for (int32_t v = 1; v <= SmallGrainRecord::kMaxSites; ++v) {
    if (v < V) continue;
    anyRadius[static_cast<std::size_t>(v - 1)] = anyRadius[static_cast<std::size_t>(v - 1 + SmallGrainRecord::kMaxSites)] =
        inside[static_cast<std::size_t>(v - 1)] = radiusOf(v);
  }
  double radius = 0, interiorRadius = 0;
  for (int32_t a = 1; a <= N; ++a) {
    const uint64_t r = small_[static_cast<std::size_t>(a)];
    if (r != SmallGrainRecord::kHeld) {
      radius += anyRadius[classOf(r)];
      interiorRadius += inside[classOf(r)];
      continue;
    }
    const Grain& g = heldRecord(static_cast<std::size_t>(a));
    if (g.volume < V) continue;
    const double R = radiusOf(g.volume);
    radius += R;
    if (!g.touchesBox) interiorRadius += R;
  }
  const int64_t interior = all.interior;
  // The grains of at least the minimum volume; the single sites are a fraction of all.
  const int32_t large = std::max(0, N) - static_cast<int32_t>(all.small);
  s.grains = large;
  s.smallGrains = static_cast<int32_t>(all.small);
  s.interior = static_cast<int32_t>(interior);
  s.meanVolume = large > 0 ? static_cast<double>(all.sites) / large : kNaN;
  s.meanRadius = large > 0 ? radius / large : kNaN;
  s.singleSiteFraction = N > 0 ? static_cast<double>(all.single) / N : kNaN;
  s.meanFaces = interior > 0 ? static_cast<double>(all.faces) / interior : kNaN;

  const double meanR = interior > 0 ? interiorRadius / interior : 0.0;
  auto classIndex = [](double r) { return std::min(kRadiusClasses - 1, static_cast<int>(r / kRadiusClassWidth)); };
  std::array<double, kClasses> square{};
  std::array<int64_t, kClasses> inClass{};
  for (std::size_t c = 0; c < SmallGrainRecord::kMaxSites; ++c) {
    // (no grain takes them without an interior grain, when meanR is 0)
    const double r = inside[c] / meanR;
    if (inside[c] > 0 && interior > 0) square[c] = r * r;
  }
  double moment = 0;
  for (int32_t a = 1; a <= N; ++a) {
    const uint64_t rec = small_[static_cast<std::size_t>(a)];
    if (rec != SmallGrainRecord::kHeld) {
      moment += square[classOf(rec)];
      ++inClass[classOf(rec)];
      continue;
    }
    const Grain& g = heldRecord(static_cast<std::size_t>(a));
    if (g.volume < V || g.touchesBox) continue;
    const double r = radiusOf(g.volume) / meanR;
    moment += r * r;
    ++d.radiusCount[classIndex(r)];
  }
  for (std::size_t c = 0; c < SmallGrainRecord::kMaxSites; ++c)
    if (inside[c] > 0 && inClass[c] > 0) d.radiusCount[classIndex(inside[c] / meanR)] += inClass[c];
  s.radiusMoment2 = interior > 0 ? moment / interior : kNaN;
  for (int j = 0; j < kRadiusClasses; ++j)
    d.radiusFrequency[j] = interior > 0 ? static_cast<double>(d.radiusCount[j]) / interior : 0.0;
  for (int f = 1; f <= kFaceClasses; ++f)
    d.faceFrequency[f] = all.withFaces > 0 ? static_cast<double>(d.faceCount[f]) / all.withFaces : 0.0;
}

void GrainAnalysis::track(int32_t step) {
  const std::size_t N = static_cast<std::size_t>(labeller_.grains()) + 1;
  // The largest overlap on either side; a tie goes to the smaller label. Overlap and
  // label in one number, the overlap above, so that the largest number is the best.
  auto labelOf = [](uint64_t r) { return r == 0 ? 0 : static_cast<int32_t>(0xffffffffu - static_cast<uint32_t>(r)); };
  // The best overlaps of the small grains were found with their sites (bestPrev_ and
  // bestCur_ cleared before); those of the grains held come from the list.
  // The overlaps of a current grain are listed together, so each share of the list
  // is the only one to write the current grains' entries; a previous grain's entry
  // may be raised from several at once.
  const std::size_t M = overlaps_.size();
  const int T = static_cast<int>(std::clamp<std::size_t>(M / kGrainsPerThread, 1, static_cast<std::size_t>(threads())));
  auto cut = [&](int k) {
    std::size_t i = M * static_cast<std::size_t>(k) / T;
    while (i > 0 && i < M && overlaps_[i].current == overlaps_[i - 1].current) ++i;
    return i;
  };
  team_->runShares(T, [&](int k) {
    const std::size_t i1 = cut(k + 1);
    for (std::size_t i = cut(k); i < i1; ++i) {
      const Overlap& o = overlaps_[i];
      uint64_t& mine = bestPrev_[static_cast<std::size_t>(o.current)];
      mine = std::max(mine, rank(o.sites, o.previous));
      raisePrevious(o.previous, rank(o.sites, o.current));
    }
  });
  // Every tracked interior grain's volume change and previous faces (plus one, so that
  // 0 marks a grain not tracked) in place of its best overlap, on all threads; the sums
  // then in label order on one thread, since their rounding depends on the order.
  const int U = static_cast<int>(std::clamp<std::size_t>(N / kGrainsPerThread, 1, static_cast<std::size_t>(threads())));
  team_->runShares(U, [&](int k) {
    const std::size_t c0 = std::max<std::size_t>(1, N * static_cast<std::size_t>(k) / U);
    const std::size_t c1 = N * static_cast<std::size_t>(k + 1) / U;
    for (std::size_t c = c0; c < c1; ++c) {
      const int32_t p = labelOf(bestPrev_[c]);
      bestPrev_[c] = 0;
      if (touches(c) || p == 0 || labelOf(bestCur_[static_cast<std::size_t>(p)]) != static_cast<int32_t>(c)) continue;
      const PreviousGrain& was = prevGrains_[static_cast<std::size_t>(p)];
      if (was.touchesBox() || !was.large()) continue;
      bestPrev_[c] = (static_cast<uint64_t>(static_cast<uint32_t>(volumeOf(c) - was.sites())) << 32) |
                     static_cast<uint32_t>(was.faceCount() + 1);
    }
  });
  const double dt = step - prevStep_;
  std::array<VnmRow, kFaceClasses + 1> rows{};
  double sf = 0, sr = 0, sff = 0, sfr = 0;
  int64_t n = 0;
  for (std::size_t c = 1; c < N; ++c) {
    const uint64_t v = bestPrev_[c];
    if (v == 0) continue;
    const int32_t change = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
    const int32_t faces = static_cast<int32_t>(static_cast<uint32_t>(v)) - 1;
    const double rate = change / dt;
    const double F = faces;
    VnmRow& row = rows[std::min(kFaceClasses, faces)];
    ++row.grains;
    row.meanRate += rate;
    sf += F;
    sr += rate;
    sff += F * F;
    sfr += F * rate;
    ++n;
  }
  summary_.tracked = static_cast<int32_t>(n);
  for (int f = 0; f <= kFaceClasses; ++f)
    if (rows[f].grains > 0) vnm_.push_back({f, rows[f].grains, rows[f].meanRate / rows[f].grains});
  if (n >= 2) {
    const double varF = sff - sf * sf / n;
    const double cov = sfr - sf * sr / n;
    if (varF > 0) {
      const double k = cov / varF;
      summary_.vnmK = k;
      if (k != 0) summary_.vnmF0 = sf / n - (sr / n) / k;
    }
  }
}

}  // namespace mc

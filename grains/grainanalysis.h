// The 3-D grain analysis of one output step after another: labels, the per-grain table,
// the summary, the distributions of R / <R> and of the number of faces, and the tracking
// of grains from the previous output step with the von Neumann-Mullins fit. The box is
// copied into the analysis' own buffer, which the labelling then overwrites with the
// labels; the labels of the previous step are kept for the tracking. Those two buffers
// (4 bytes a site each), the per-grain tables and the work space of the labelling and
// the measuring are all it holds, reused from step to step; heldBytes() counts them
// (all but the input buffer). The results do not depend on the number of threads.
// A grain of at most kProbedGrainSites sites has no entry in the measured table: its
// record, made from the labels around its first site, is kept in 8 bytes (a box of tiny
// grains early in a run then holds some 16 bytes a grain, the labeller's included,
// instead of 64), and its best overlaps are found from its sites.
// A box of coarse grains (at least tableSitesPerGrain() sites a grain on average, where
// the table of every grain takes no more than a buffer of labels) keeps every grain in
// the table instead: no count of sites, no search of small grains.
// With a minimum volume V, the summary, the distributions and the tracking take only
// grains of at least V sites, and their faces are counted among those grains alone;
// the per-grain table keeps every grain with all its faces.
// Sites of orientation 0 (particles) are no grain: they keep label 0, count in no
// grain's volume, area or faces, and so in none of the statistics.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "grains/grainprobe.h"
#include "grains/gridview.h"
#include "grains/labelgrains.h"
#include "grains/measuregrains.h"
#include "grains/smallgrain.h"
#include "platform/threadteam.h"

namespace mc {

// Classes of R / <R>, 0.1 wide from 0; the last also holds every larger value.
inline constexpr int kRadiusClasses = 40;
inline constexpr double kRadiusClassWidth = 0.1;
// Classes of the number of faces, 1..60; the last also holds every larger number.
inline constexpr int kFaceClasses = 60;
// The largest grain that the analysis makes from its labels rather than keeping.
inline constexpr int32_t kProbedGrainSites = SmallGrainRecord::kMaxSites;
// The mean sites a grain from which a box keeps every grain in the measured table: its
// 48 bytes a grain are then at most 4 bytes a site.
inline constexpr int32_t kTableSitesPerGrain = 12;

// "The grains" below are those of at least minVolume sites; their faces are the
// neighbours of at least minVolume sites.
struct GrainSummary {
  int32_t step = 0;
  int32_t grains = 0;
  int32_t interior = 0;       // grains touching no clamped box face
  double meanVolume = 0;      // sites, all grains
  double meanRadius = 0;      // equivalent-sphere radius (3V / 4 pi)^(1/3), all grains
  double meanFaces = 0;       // interior grains; NaN without any
  double radiusMoment2 = 0;   // mean (R / <R>)^2 of the interior grains, <R> theirs; NaN without any
  double singleSiteFraction = 0;  // of every grain, the small ones included
  int32_t tracked = 0;        // interior grains followed from the previous output step
  double vnmK = 0, vnmF0 = 0; // dV/dt = k (F - F0); NaN without a fit
  int32_t minVolume = 1;
  int32_t smallGrains = 0;    // grains of fewer than minVolume sites, left out above
  // The fraction of the grain-boundary area whose crystal disorientation is below 15
  // degrees; NaN without crystal orientations (the analysis leaves it so).
  double lowAngleFraction = std::numeric_limits<double>::quiet_NaN();
};

struct GrainDistributions {
  std::array<int64_t, kRadiusClasses> radiusCount{};
  std::array<double, kRadiusClasses> radiusFrequency{}, hillert{};
  std::array<int64_t, kFaceClasses + 1> faceCount{};  // index 1..60
  std::array<double, kFaceClasses + 1> faceFrequency{};
};

// Tracked grains with F faces at the previous output step: their number and mean
// volume change per Monte Carlo step.
struct VnmRow {
  int32_t faces = 0;
  int64_t grains = 0;
  double meanRate = 0;
};

class GrainAnalysis {
 public:
  // On a team of its own of `threads` threads (0: every CPU the process may use).
  explicit GrainAnalysis(Connectivity c = Connectivity::k6, int threads = 0);
  // On `team`, which must outlive it (the run's team, shared with the engine).
  GrainAnalysis(Connectivity c, ThreadTeam& team);

  // From now on on `team` (which must outlive the analysis or the next useTeam).
  void useTeam(ThreadTeam& team) {
    ownTeam_.reset();
    team_ = &team;
  }
  // The threads an output step is shared out to at most: its team's.
  int threads() const { return team_->threads(); }
  // The team it shares an output step out to, for work on its results (the files).
  ThreadTeam& team() const { return *team_; }

  Connectivity connectivity() const { return connectivity_; }
  // The least volume (sites, at least 1) of the grains the statistics take, from the
  // next output step on.
  void setMinVolume(int32_t v) { minVolume_ = v < 1 ? 1 : v; }
  int32_t minVolume() const { return minVolume_; }
  // From the next output step on, a box of at least `sites` sites a grain on average
  // keeps every grain in the measured table (0: every box; a huge value: none), as long
  // as that fits the budget. The results are the same either way.
  void setTableSitesPerGrain(int32_t sites) { tableSitesPerGrain_ = sites < 0 ? 0 : sites; }
  int32_t tableSitesPerGrain() const { return tableSitesPerGrain_; }
  // Forgets the previous output step: the next one is the first of a run.
  void reset() { havePrevious_ = analysed_ = previousPending_ = false; }
  // The buffer of the next box, nx * ny * nz sites, x fastest.
  std::span<int32_t> input(int32_t nx, int32_t ny, int32_t nz);
  // Copies the box of `grid` into the input buffer.
  void copyIn(const GridView& grid);
  // Analyses the box in the input buffer as output step `step`. False when the step's
  // grains would need more memory than the budget: then its results are not made (the
  // summary holds only the step and the number of grains), neededBytes() says what it
  // would have taken, and the next step is analysed as the first of a run (nothing to
  // track from).
  bool analyse(int32_t step, Boundary b);
  // The bytes the analysis may hold in all, the copy of the box included; 0: no bound.
  void setBudget(std::size_t bytes) { budget_ = bytes; }
  std::size_t budget() const { return budget_; }
  std::size_t neededBytes() const { return needed_; }
  // With a budget, what the last analysis that fitted counted beforehand: its buffers
  // and tables, the copy of the box included, and what its measurer's lists took.
  std::size_t countedBytes() const { return counted_; }

  std::span<const int32_t> labels() const { return {current_.data(), sites_}; }
  // After analyse(), within the budget or not: the grains labelled and the orientation
  // of grain 1..labelledGrains() (entry 0 unused), until the next analyse().
  int32_t labelledGrains() const { return labeller_.grains(); }
  std::span<const int32_t> grainOrientations() const { return labeller_.orientation(); }
  // Every grain's record, entry 0 unused, made on the first call after an analysis (a
  // copy of 48 bytes a grain: the files take record() instead). Not while another
  // thread asks for it.
  const std::vector<Grain>& table() const;
  // Grain a's record, 1 <= a <= labelledGrains(), as table()[a]; safe on several threads.
  Grain record(std::size_t a) const;
  // Grain a's faces as the statistics count them: among the grains of at least
  // minVolume() sites (0 for a smaller grain); table()[a].faces when that is 1.
  int32_t statisticsFaces(std::size_t a) const;
  const GrainSummary& summary() const { return summary_; }
  // The summary's low-angle fraction, measured by the caller (the analysis knows no
  // crystal); until the next analyse().
  void setLowAngleFraction(double f) { summary_.lowAngleFraction = f; }
  const GrainDistributions& distributions() const { return dist_; }
  const std::vector<VnmRow>& vnm() const { return vnm_; }
  // The output step analysed last, while its labels are the ones held (until the next
  // input()); 0 when there is none or it did not fit the budget.
  int32_t analysedStep() const { return analysed_ ? prevStep_ : 0; }
  // The orientation of site n (x fastest) of that step, from its label.
  int32_t analysedOrientation(std::size_t n) const { return labeller_.orientation()[static_cast<std::size_t>(current_[n])]; }
  // The bytes of every buffer and table it keeps from step to step besides the input
  // buffer (the copy of the box): the previous step's labels, the per-grain tables,
  // the labeller's and the measurer's work space.
  std::size_t heldBytes() const;

 private:
  void summarise();
  // The equivalent-sphere radius of a grain of `volume` sites, from a table for the
  // common small grains.
  double radiusOf(int32_t volume) const;
  static constexpr std::size_t kRadiusTable = 16384;
  static constexpr std::size_t kCopySitesPerThread = std::size_t{1} << 17;
  void track(int32_t step);
  void keepPrevious();
  // The labels the records come from: the step analysed last (in the previous step's
  // buffer once input() has been called for the next one).
  LabelledBox analysedBox() const;
  GrainProbe probe() const { return GrainProbe(analysedBox()); }
  bool held(std::size_t a) const { return allHeld_ || ((heldBits_[a >> 6] >> (a & 63)) & 1u); }
  // The table entry of a grain held.
  std::size_t entryOf(std::size_t a) const {
    return allHeld_ ? a : static_cast<std::size_t>(selection().entryOf(static_cast<int32_t>(a)));
  }
  const Grain& heldRecord(std::size_t a) const { return table_[entryOf(a)]; }
  // The grains held in the table.
  std::size_t heldGrains() const { return allHeld_ ? static_cast<std::size_t>(labeller_.grains()) : heldLabels_.size(); }
  int32_t volumeOf(std::size_t a) const { return held(a) ? heldRecord(a).volume : SmallGrainRecord::volume(small_[a]); }
  bool touches(std::size_t a) const { return held(a) ? heldRecord(a).touchesBox : SmallGrainRecord::touches(small_[a]); }
  // Faces as the statistics count them, of a grain the probe has just measured.
  int32_t probedFaces(const GrainProbe& p, int32_t volume, int32_t faces) const;
  int32_t statisticsFaces(std::size_t a, GrainProbe& probe) const;
  // Finds the grains of more than kProbedGrainSites sites and the records of the others
  // (with `tracking`, also their best overlaps); with allHeld_, holds every grain.
  void selectGrains(bool tracking);
  // The tracking's rank of an overlap of n sites with a grain: the overlap above, so
  // that the largest rank is the best; a tie goes to the smaller label.
  static uint64_t rank(int64_t n, int32_t label) {
    return (static_cast<uint64_t>(n) << 32) | (0xffffffffu - static_cast<uint32_t>(label));
  }
  void clearBest();  // bestPrev_ and bestCur_ sized for this step and cleared
  void raisePrevious(int32_t previous, uint64_t r);  // bestCur_[previous] up to r, from any thread
  // The best overlaps of small grain a, whose sites `p` has just found, with the grains
  // of the previous step.
  void overlapSmall(std::size_t a, const GrainProbe& p, std::vector<std::pair<int32_t, int32_t>>& shared);
  // The first label of share k of T of the labels 1 .. end - 1, each share but the last
  // ending on a whole 64-bit word of bits.
  static std::size_t shareStart(std::size_t end, int k, int T) {
    if (k >= T) return end;
    return std::max<std::size_t>(1, (end * static_cast<std::size_t>(k) / static_cast<std::size_t>(T)) & ~std::size_t{63});
  }
  // Fewer grains than this a thread are not worth sharing out.
  static constexpr std::size_t kGrainsPerThread = 65536;
  // Fewer grains than this a thread whose sites are searched are not worth sharing out.
  static constexpr std::size_t kProbesPerThread = 4096;
  // What the tracking needs of a grain of the previous output step.
  // The volume negated for a grain on the box; the faces as the statistics counted
  // them, complemented for a grain below that step's minimum volume.
  struct PreviousGrain {
    int32_t volume = 0, faces = 0;
    bool touchesBox() const { return volume < 0; }
    bool large() const { return faces >= 0; }
    int32_t sites() const { return volume < 0 ? -volume : volume; }
    int32_t faceCount() const { return faces < 0 ? ~faces : faces; }
  };

  // The bytes that the tables of N grains take, the previous step's P grains and the
  // tracking's tables included.
  std::size_t grainTableBytes(std::size_t N, std::size_t P, bool tracking) const;
  // The bytes of the measured table of B grains and what goes with it.
  std::size_t heldTableBytes(std::size_t B) const;
  GrainAnalysis(Connectivity c, std::unique_ptr<ThreadTeam> own, ThreadTeam* team);
  Connectivity connectivity_;
  int32_t minVolume_ = 1;
  int32_t measuredMinVolume_ = 1;  // the one the table and largeFaces_ were made with
  int32_t tableSitesPerGrain_ = kTableSitesPerGrain;
  std::size_t budget_ = 0, needed_ = 0, counted_ = 0;
  std::unique_ptr<ThreadTeam> ownTeam_;
  ThreadTeam* team_;  // the threads of every share of an output step
  int32_t nx_ = 0, ny_ = 0, nz_ = 0;
  std::size_t sites_ = 0;
  std::vector<int32_t> current_, previous_;
  GrainLabeller labeller_;
  GrainMeasurer measurer_;
  std::vector<Grain> table_;  // the grains held, in label order
  std::vector<int32_t> largeFaces_;  // per table entry, with a minimum volume above 1
  // Per label: the record of a small grain (0 for one held) and whether its grain is
  // held in table_; per word of heldBits_ the grains held in the words before it; the
  // labels held in order.
  std::vector<uint64_t> small_;
  std::vector<uint16_t> counts16_;  // while the grains are selected: their sites, up to 17
  std::vector<uint64_t> heldBits_;
  std::vector<uint32_t> heldBefore_;
  std::vector<int32_t> heldLabels_;
  // Every grain of the step analysed last is held, at the entry of its label (the bits
  // and the labels held are then left empty).
  bool allHeld_ = false;
  GrainSelection selection() const { return {heldBits_, heldBefore_, heldLabels_, small_}; }
  Boundary boundary_ = Boundary::kClamped;  // of the step analysed last
  bool recordsValid_ = false;
  mutable std::vector<Grain> fullTable_;
  mutable bool fullTableMade_ = false;
  std::vector<PreviousGrain> prevGrains_;
  std::vector<int32_t> prevOrientation_;
  std::vector<Overlap> overlaps_;
  bool havePrevious_ = false, analysed_ = false;
  bool previousPending_ = false;  // table_ and the labeller's orientations are the previous step's
  int32_t prevStep_ = 0;
  int32_t pnx_ = 0, pny_ = 0, pnz_ = 0;
  int32_t anx_ = 0, any_ = 0, anz_ = 0;  // the box of the step analysed last
  GrainSummary summary_;
  GrainDistributions dist_;
  std::array<double, kRadiusClasses> hillert_{};
  std::vector<double> radius_;  // radius_[v] = the radius of v sites, v < kRadiusTable
  std::vector<VnmRow> vnm_;
  // Per current and per previous grain: the best overlap on the other side and its
  // label, as track() ranks them.
  std::vector<uint64_t> bestPrev_, bestCur_;
  // One thread's share of the summary's counts.
  struct Counts {
    int64_t sites = 0, single = 0, small = 0, interior = 0, faces = 0, withFaces = 0;
    std::array<int64_t, kFaceClasses + 1> faceCount{};
  };
  std::vector<Counts> counts_;
};

}  // namespace mc

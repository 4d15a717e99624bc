#include "grains/grainfiles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/gzipmember.h"
#include "platform/threadteam.h"

namespace mc {

namespace {

// Callers widen int32_t values explicitly, since a plain int32_t would convert equally well to
// int64_t or double and make the call ambiguous.
void put(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Six significant digits, nothing for a value that does not exist.
void put(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  (void)ec;
  out.append(buf, end);
}

// A centroid as put(double) writes it. Most centroids of the small grains early in a run
// are whole or half numbers of sites, written here without the general conversion (with
// six significant digits a number below 10^5 keeps its one decimal).
void putCoordinate(std::string& out, double v) {
  if (v >= 0 && v < 1e5) {
    const double twice = v * 2;
    const auto whole = static_cast<int64_t>(twice);
    if (static_cast<double>(whole) == twice) {
      put(out, whole / 2);
      if (whole & 1) out += ".5";
      return;
    }
  }
  put(out, v);
}

std::string stepName(const char* stem, int32_t step) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s\\%s_%04d.csv", kGrainFolder, stem, static_cast<int>(step));
  return buf;
}

}  // namespace

std::string grainTableFileName(int32_t step) { return stepName("grains", step); }
std::string grainDistributionsFileName(int32_t step) { return stepName("distributions", step); }
std::string grainVnmFileName(int32_t step) { return stepName("vnm", step); }

namespace {

void putRow(std::size_t a, const Grain& g, std::string& out) {
    put(out, static_cast<int64_t>(a));
    out += ',';
    put(out, static_cast<int64_t>(g.orientation));
    out += ',';
    put(out, static_cast<int64_t>(g.volume));
    out += ',';
    put(out, static_cast<int64_t>(g.faces));
    out += ',';
    put(out, g.area);
    out += ',';
    putCoordinate(out, g.cx);
    out += ',';
    putCoordinate(out, g.cy);
    out += ',';
    putCoordinate(out, g.cz);
    out += g.touchesBox ? ",1\n" : ",0\n";
}

}  // namespace

void grainTableRows(const std::vector<Grain>& table, std::size_t a0, std::size_t a1, std::string& out) {
  for (std::size_t a = a0; a < a1 && a < table.size(); ++a) putRow(a, table[a], out);
}

void grainTableRows(const GrainAnalysis& g, std::size_t a0, std::size_t a1, std::string& out) {
  const auto N = static_cast<std::size_t>(g.labelledGrains());
  for (std::size_t a = a0; a < a1 && a <= N; ++a) putRow(a, g.record(a), out);
}

void grainTableText(const std::vector<Grain>& table, const TextSink& sink) {
  // Handed out some 4096 grains at a time: the text of a table of millions of small
  // grains is larger than the table itself.
  constexpr std::size_t kGrainsAPiece = 4096;
  std::string out;
  out.reserve(kGrainsAPiece * 64 + 64);
  out += kGrainTableHeader;
  out += '\n';
  for (std::size_t a = 1; a < table.size(); a += kGrainsAPiece) {
    grainTableRows(table, a, a + kGrainsAPiece, out);
    sink(out);
    out.clear();
  }
  if (table.size() <= 1) sink(out);
}

namespace {

// The table's text in pieces of kGrainsAMember grains (the header line goes with the
// first), each deflated to a gzip member when `compress`, made by the team and handed
// on in order: the bytes do not depend on the number of threads. Each thread takes the
// next piece as it comes free, at most 2T pieces ahead of the last one handed on, and
// whichever thread finds the next pieces made hands them on; so a thread slowed down
// by other work on its core holds up the others only once they are that far ahead,
// and only 2T pieces are held at once.
// `rows(share, a0, a1, out)` appends the lines of grains a0 .. a1 - 1.
template <class Rows>
void tableInPieces(std::size_t grains, const Rows& rows, ThreadTeam& team, const TextSink& sink, bool compress) {
  const std::size_t pieces = std::max<std::size_t>(1, (grains + kGrainsAMember - 1) / kGrainsAMember);
  const int T = static_cast<int>(std::clamp<std::size_t>(pieces, 1, static_cast<std::size_t>(std::max(1, team.threads()))));
  const std::size_t window = std::min(pieces, 2 * static_cast<std::size_t>(T));
  std::vector<std::string> text(static_cast<std::size_t>(T)), made(window);
  std::vector<char> ready(window, 0);
  std::mutex mutex;
  std::condition_variable handedOn;
  std::size_t written = 0;  // pieces handed to the sink
  bool handing = false, failed = false;
  std::exception_ptr failure;
  std::atomic<std::size_t> next{0};
  // Hands on the pieces made in order, unless another thread is at it.
  auto handOn = [&](std::unique_lock<std::mutex>& lock) {
    if (handing) return;
    handing = true;
    while (!failed && written < pieces && ready[written % window]) {
      std::string& piece = made[written % window];
      lock.unlock();
      try {
        sink(piece);
      } catch (...) {
        lock.lock();
        failed = true;
        failure = std::current_exception();
        break;
      }
      lock.lock();
      piece.clear();
      ready[written % window] = 0;
      ++written;
      handedOn.notify_all();
    }
    handing = false;
    if (failed) handedOn.notify_all();
  };
  team.runShares(T, [&](int k) {
    for (std::size_t m; (m = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      {
        std::unique_lock lock(mutex);
        handedOn.wait(lock, [&] { return failed || m < written + window; });
        if (failed) return;
      }
      try {
        std::string& t = compress ? text[static_cast<std::size_t>(k)] : made[m % window];
        t.clear();
        if (m == 0) {
          t += kGrainTableHeader;
          t += '\n';
        }
        rows(static_cast<std::size_t>(k), 1 + m * kGrainsAMember, 1 + (m + 1) * kGrainsAMember, t);
        if (compress) {
          std::string& p = made[m % window];
          p.clear();
          appendGzipMember(t, p, 1);
        }
      } catch (...) {
        std::unique_lock lock(mutex);
        if (!failed) failure = std::current_exception();
        failed = true;
        handedOn.notify_all();
        return;
      }
      std::unique_lock lock(mutex);
      ready[m % window] = 1;
      handOn(lock);
    }
    // The last pieces may have been made after their turn came.
    std::unique_lock lock(mutex);
    handOn(lock);
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

namespace {

std::size_t grainsOf(const std::vector<Grain>& table) { return table.size() > 1 ? table.size() - 1 : 0; }

auto rowsOf(const std::vector<Grain>& table) {
  return [&table](std::size_t, std::size_t a0, std::size_t a1, std::string& out) { grainTableRows(table, a0, a1, out); };
}

auto rowsOf(const GrainAnalysis& g) {
  return [&g](std::size_t, std::size_t a0, std::size_t a1, std::string& out) { grainTableRows(g, a0, a1, out); };
}

}  // namespace

void grainTableText(const std::vector<Grain>& table, ThreadTeam& team, const TextSink& sink) {
  tableInPieces(grainsOf(table), rowsOf(table), team, sink, false);
}

void grainTableCompressed(const std::vector<Grain>& table, ThreadTeam& team, const TextSink& sink) {
  tableInPieces(grainsOf(table), rowsOf(table), team, sink, true);
}

void grainTableText(const GrainAnalysis& g, ThreadTeam& team, const TextSink& sink) {
  tableInPieces(static_cast<std::size_t>(std::max(0, g.labelledGrains())), rowsOf(g), team, sink, false);
}

void grainTableCompressed(const GrainAnalysis& g, ThreadTeam& team, const TextSink& sink) {
  tableInPieces(static_cast<std::size_t>(std::max(0, g.labelledGrains())), rowsOf(g), team, sink, true);
}

void grainTableText(const std::vector<Grain>& table, std::string& out) {
  out.clear();
  grainTableText(table, [&out](std::string_view piece) { out += piece; });
}

void grainDistributionsText(const GrainDistributions& d, std::string& out) {
  out.clear();
  out += kGrainDistributionsHeader;
  out += '\n';
  for (int j = 0; j < kRadiusClasses; ++j) {
    out += "radius,";
    // Six digits hide the rounding of the product: 3 * 0.1 prints as 0.3.
    put(out, j * kRadiusClassWidth);
    out += ',';
    // The last class is open above, so its row starts at 3.9 and has no upper bound.
    if (j + 1 < kRadiusClasses) put(out, (j + 1) * kRadiusClassWidth);
    out += ',';
    put(out, d.radiusCount[j]);
    out += ',';
    put(out, d.radiusFrequency[j]);
    out += ',';
    put(out, d.hillert[j]);
    out += '\n';
  }
  for (int f = 1; f <= kFaceClasses; ++f) {
    out += "faces,";
    put(out, static_cast<int64_t>(f));
    out += ',';
    if (f < kFaceClasses) put(out, static_cast<int64_t>(f));
    out += ',';
    put(out, d.faceCount[f]);
    out += ',';
    put(out, d.faceFrequency[f]);
    // The trailing comma leaves the hillert column empty, keeping six fields in each row.
    out += ",\n";
  }
}

void grainVnmText(const std::vector<VnmRow>& rows, std::string& out) {
  out.clear();
  out += kGrainVnmHeader;
  out += '\n';
  for (const VnmRow& r : rows) {
    put(out, static_cast<int64_t>(r.faces));
    out += ',';
    put(out, r.grains);
    out += ',';
    put(out, r.meanRate);
    out += '\n';
  }
}

std::string grainSummaryLine(const GrainSummary& s) {
  std::string out;
  put(out, static_cast<int64_t>(s.step));
  out += ',';
  put(out, static_cast<int64_t>(s.grains));
  out += ',';
  put(out, static_cast<int64_t>(s.interior));
  for (double v : {s.meanVolume, s.meanRadius, s.meanFaces, s.radiusMoment2, s.singleSiteFraction}) {
    out += ',';
    put(out, v);
  }
  out += ',';
  put(out, static_cast<int64_t>(s.tracked));
  out += ',';
  put(out, s.vnmK);
  out += ',';
  put(out, s.vnmF0);
  out += ',';
  put(out, static_cast<int64_t>(s.minVolume));
  out += ',';
  put(out, static_cast<int64_t>(s.smallGrains));
  out += ',';
  put(out, s.lowAngleFraction);
  out += '\n';
  return out;
}

}  // namespace mc

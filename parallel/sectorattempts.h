// The attempts of one sector of one block in one step: as many as the sector has
// sites, each at a site drawn at random inside the sector, by the exact engine's site
// rule (a candidate from a random neighbour-list entry, both energies over entries
// 1..NNEIGH, downhill accepted, uphill by the threshold table). Draw order per attempt:
// x, y, z inside the sector, the entry and the acceptance number (drawn for every
// attempt, so that the plain Potts attempt needs no branch on its outcome).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/runstate.h"
#include "engine/thresholds.h"
#include "parallel/blocklayout.h"
#include "parallel/blockstream.h"
#include "parallel/celllattice.h"

namespace mc {

// What every attempt needs besides the lattice: the threshold table, the entry count
// and, with misorientation weighting, the pair weight by |a - b| (W[0] = 0).
struct SiteRule {
  RunState run;  // NNEIGH, BETAJ and PTAB
  bool weighted = false;
  std::vector<float> W;
  // Entries 1..NNEIGH as lanes of the nine neighbour rows (dj, dk), each row read as
  // the four cells i-1..i+2: lane 4 row + di + 1 is 1 when its entry is in the list.
  alignas(16) std::array<uint8_t, 48> lanes8{};
  alignas(16) std::array<uint16_t, 40> lanes16{};
  // Threshold by the plain Potts change d = -26..26 at index d + 26: 2147483647 for
  // d <= 0, PTAB(d) above.
  std::array<int32_t, 53> byChange{};
  // Offset of row r's first cell (i-1, j+dj, k+dk) from the site, per cell width.
  std::array<std::ptrdiff_t, 9> rowOff{};
};

// Fills lanes8, lanes16 and rowOff for the lattice's row and plane strides.
void prepareRows(SiteRule& rule, std::ptrdiff_t px, std::ptrdiff_t py);

// ENEW - EOLD of the plain Potts model for the site at index s: the entries like q0
// minus the entries like qc, over entries 1..NNEIGH.
template <class Cell>
inline int32_t likeCountChange(const Cell* c, std::ptrdiff_t s, Cell q0, Cell qc,
                               const SiteRule& rule,
                               [[maybe_unused]] const std::array<std::ptrdiff_t, 27>& off) {
#if defined(__SSE2__)
  const auto& ro = rule.rowOff;
  if constexpr (sizeof(Cell) == 1) {
    auto row = [&](int r) {
      uint32_t v;
      std::memcpy(&v, c + s + ro[r], 4);
      return static_cast<int>(v);
    };
    const __m128i a = _mm_setr_epi32(row(0), row(1), row(2), row(3));
    const __m128i b = _mm_setr_epi32(row(4), row(5), row(6), row(7));
    const __m128i d = _mm_setr_epi32(row(8), 0, 0, 0);
    const __m128i* m = reinterpret_cast<const __m128i*>(rule.lanes8.data());
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(q0));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(qc));
    auto count = [&](__m128i q) {
      const __m128i sum = _mm_add_epi8(
          _mm_add_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, q), m[0]),
                       _mm_and_si128(_mm_cmpeq_epi8(b, q), m[1])),
          _mm_and_si128(_mm_cmpeq_epi8(d, q), m[2]));
      const __m128i h = _mm_sad_epu8(sum, _mm_setzero_si128());
      return _mm_cvtsi128_si32(h) + _mm_cvtsi128_si32(_mm_srli_si128(h, 8));
    };
    return count(v0) - count(vc);
  } else {
    auto rows = [&](int r, bool second) {
      uint64_t lo, hi = 0;
      std::memcpy(&lo, c + s + ro[r], 8);
      if (second) std::memcpy(&hi, c + s + ro[r + 1], 8);
      return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    };
    const __m128i r01 = rows(0, true), r23 = rows(2, true), r45 = rows(4, true),
                  r67 = rows(6, true), r8 = rows(8, false);
    const __m128i* m = reinterpret_cast<const __m128i*>(rule.lanes16.data());
    const __m128i v0 = _mm_set1_epi16(static_cast<short>(q0));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(qc));
    auto count = [&](__m128i q) {
      __m128i sum = _mm_and_si128(_mm_cmpeq_epi16(r01, q), m[0]);
      sum = _mm_add_epi16(sum, _mm_and_si128(_mm_cmpeq_epi16(r23, q), m[1]));
      sum = _mm_add_epi16(sum, _mm_and_si128(_mm_cmpeq_epi16(r45, q), m[2]));
      sum = _mm_add_epi16(sum, _mm_and_si128(_mm_cmpeq_epi16(r67, q), m[3]));
      sum = _mm_add_epi16(sum, _mm_and_si128(_mm_cmpeq_epi16(r8, q), m[4]));
      // Lanes hold 0..5; bytes then sum by the byte-difference instruction.
      const __m128i h = _mm_sad_epu8(sum, _mm_setzero_si128());
      return _mm_cvtsi128_si32(h) + _mm_cvtsi128_si32(_mm_srli_si128(h, 8));
    };
    return count(v0) - count(vc);
  }
#else
  int32_t d = 0;
  for (int e = 1; e <= rule.run.NNEIGH; ++e) {
    const Cell v = c[s + off[e]];
    d += static_cast<int32_t>(v == q0) - static_cast<int32_t>(v == qc);
  }
  return d;
#endif
}

// Attempts of round r (0..rounds-1) when a sector of m sites takes m over a step.
inline int64_t roundShare(int64_t m, int r, int rounds) {
  return (r + 1) * m / rounds - r * m / rounds;
}

// Round `round` of `rounds` makes the round's share of the sector's attempts (their
// count is the sector's sites over a whole step). Returns the number accepted.
template <class Cell>
int64_t sectorAttempts(CellLattice<Cell>& L, const std::array<Range, 3>& sector,
                       const SiteRule& rule, BlockStream& rng, int round = 0, int rounds = 1) {
  const int32_t ax = sector[0].size(), ay = sector[1].size(), az = sector[2].size();
  if (ax <= 0 || ay <= 0 || az <= 0) return 0;
  const int64_t attempts = roundShare(static_cast<int64_t>(ax) * ay * az, round, rounds);
  const int NNEIGH = rule.run.NNEIGH;
  const auto& off = L.off;
  Cell* c = L.cells.data();
  // The sector and the ghost or neighbour layer around it come into the cache in one
  // burst, instead of one miss after another at random sites.
  for (int32_t k = sector[2].lo - 1; k <= sector[2].hi + 1; ++k)
    for (int32_t j = sector[1].lo - 1; j <= sector[1].hi + 1; ++j) {
      const char* row = reinterpret_cast<const char*>(c + L.index(sector[0].lo - 1, j, k));
      const char* end = reinterpret_cast<const char*>(c + L.index(sector[0].hi + 1, j, k));
      for (const char* p = row; p <= end; p += 64) __builtin_prefetch(p);
      __builtin_prefetch(end);
    }
  int64_t accepted = 0;
  if (!rule.weighted) {
    // Without a branch on the outcome: a change of d <= 0 meets the threshold
    // 2147483647 that every acceptance number meets.
    const int32_t* threshold = rule.byChange.data() + 26;
    for (int64_t a = 0; a < attempts; ++a) {
      const int32_t i = sector[0].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ax)));
      const int32_t j = sector[1].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ay)));
      const int32_t k = sector[2].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(az)));
      const std::ptrdiff_t s = L.index(i, j, k);
      const Cell q0 = c[s];
      const int n = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(NNEIGH)));
      const Cell qc = c[s + off[n]];
      const int32_t number = rng.acceptanceNumber();
      if (qc == q0) {  // a change of 0: accepted and counted, nothing to write
        ++accepted;
        continue;
      }
      const int32_t d = likeCountChange(c, s, q0, qc, rule, off);
      const bool accept = number <= threshold[d];
      accepted += accept;
      c[s] = accept ? qc : q0;
      if (accept && L.onFace(i, j, k)) L.setGhosts(i, j, k, qc);
    }
    return accepted;
  }
  const float* W = rule.W.data();
  for (int64_t a = 0; a < attempts; ++a) {
    const int32_t i = sector[0].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ax)));
    const int32_t j = sector[1].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(ay)));
    const int32_t k = sector[2].lo + static_cast<int32_t>(rng.below(static_cast<uint32_t>(az)));
    const std::ptrdiff_t s = L.index(i, j, k);
    const Cell q0 = c[s];
    const int n = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(NNEIGH)));
    const Cell qc = c[s + off[n]];
    const int32_t number = rng.acceptanceNumber();
    if (qc == q0) {  // a change of 0: accepted and counted, nothing to write
      ++accepted;
      continue;
    }
    // A like entry adds W[0] = 0, which leaves a sum of weights as it is, so the loop
    // needs no branch.
    float EOLD = 0.0f, ENEW = 0.0f;
    const int32_t a0 = q0, ac = qc;
    for (int e = 1; e <= NNEIGH; ++e) {
      const int32_t v = c[s + off[e]];
      EOLD += W[std::abs(v - a0)];
      ENEW += W[std::abs(v - ac)];
    }
    const float DELE = ENEW - EOLD;
    if (DELE <= 0.0f || number <= uphillThreshold(DELE, rule.run)) {
      L.set(i, j, k, qc);
      ++accepted;
    }
  }
  return accepted;
}

}  // namespace mc

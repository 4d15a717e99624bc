/*
 * Fills a box with equal spheres that share no site and marks their sites in a bitmap. The wanted
 * fraction and the size of one sphere give the number of spheres; centres are then drawn one by
 * one from a seeded stream, and a sphere that meets a marked site is dropped and drawn again.
 * Settings that cannot work are described as text beforehand, and placing throws with that same
 * text.
 */
#include "engine/particleplacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "crystal/orientationstream.h"

namespace mc {

namespace {

// Tries the whole cube of side 2R + 1, so the work grows with the cube of R. R = 1 gives 7
// offsets, R = 2 gives 33.
std::vector<std::array<int32_t, 3>> sphereOffsets(int32_t R) {
  std::vector<std::array<int32_t, 3>> out;
  for (int32_t k = -R; k <= R; ++k)
    for (int32_t j = -R; j <= R; ++j)
      for (int32_t i = -R; i <= R; ++i)
        if (int64_t{i} * i + int64_t{j} * j + int64_t{k} * k <= int64_t{R} * R) out.push_back({i, j, k});
  return out;
}

// Rounds to whole spheres: 0.05 of 1000 sites at radius 1 is 50 / 7 = 7.14, so 7 spheres.
int64_t wantedSpheres(const ParticleSettings& s, int64_t N) {
  return std::llround(s.fraction * static_cast<double>(N) / static_cast<double>(sphereSites(s.radius)));
}

// The seed of the placement: the run's orientation seed, on a stream apart from theirs.
constexpr uint64_t kPlacementStream = 0x7061727469636c65ull;

}  // namespace

int64_t sphereSites(int32_t R) { return static_cast<int64_t>(sphereOffsets(R).size()); }

// An empty string means no objection.
std::string particleProblem(const ParticleSettings& s, int32_t NX, int32_t NY, int32_t NZ) {
  if (!s.any()) return {};
  const int32_t side = std::min({NX, NY, NZ});
  const int64_t N = int64_t{NX} * NY * NZ;
  // A side of 10 takes at most radius (10 - 1) / 2 = 4.
  if (2 * int64_t{s.radius} + 1 > side)
    return "spheres of radius " + std::to_string(s.radius) + " do not fit a box side of " + std::to_string(side) +
           " (at most radius " + std::to_string((side - 1) / 2) + ")";
  if (wantedSpheres(s, N) < 1) {
    // Finds the largest radius to suggest. The wanted number falls as the radius grows, so the
    // first failure ends the search; 0 means that not even radius 1 will do.
    int32_t fits = 0;
    while (wantedSpheres({s.fraction, fits + 1}, N) >= 1 && 2 * (fits + 1) + 1 <= side) ++fits;
    return "one sphere of radius " + std::to_string(s.radius) + " holds " + std::to_string(sphereSites(s.radius)) +
           " sites, more than the fraction's " + std::to_string(std::llround(s.fraction * static_cast<double>(N))) +
           " of the box (at most radius " + std::to_string(fits) + ")";
  }
  return {};
}

ParticleSites placeParticles(const ParticleSettings& s, uint64_t seed, int32_t NX, int32_t NY, int32_t NZ,
                             Boundary b) {
  ParticleSites p;
  p.NX = NX;
  p.NY = NY;
  p.NZ = NZ;
  const int64_t N = int64_t{NX} * NY * NZ;
  // Rounded up to whole words: 1000 sites take 16. Without particles the map is returned all
  // clear.
  p.bits.assign(static_cast<std::size_t>((N + 63) / 64), 0);
  if (!s.any()) return p;
  if (std::string problem = particleProblem(s, NX, NY, NZ); !problem.empty())
    throw std::invalid_argument("the run cannot start: " + problem);
  const auto offsets = sphereOffsets(s.radius);
  const int64_t wanted = wantedSpheres(s, N);
  const bool periodic = b == Boundary::kPeriodic;
  const int32_t R = s.radius;
  // Centres: anywhere on a periodic box, at least R from every face of a clamped one.
  const std::array<int32_t, 3> side{NX, NY, NZ};
  std::array<int32_t, 3> lo{}, span{};
  // A clamped side of 10 with R = 2 gives lo = 3 and span = 6, so centres 3 to 8. The check above
  // keeps span at 1 or more.
  for (int a = 0; a < 3; ++a) {
    lo[a] = periodic ? 1 : 1 + R;
    span[a] = periodic ? side[a] : side[a] - 2 * R;
  }
  // One turn is enough, as no offset exceeds R and R is less than the side.
  auto wrap = [&](int32_t x, int a) {
    if (x < 1) return x + side[a];
    if (x > side[a]) return x - side[a];
    return x;
  };
  OrientationStream r(seed ^ kPlacementStream);
  std::vector<int64_t> sphere(offsets.size());
  // Random sequential placement jams well below a fraction of 0.5 for large spheres:
  // give up after many refusals in a row.
  const int64_t patience = 1000 + 50 * wanted;
  int64_t refused = 0;
  while (p.spheres < wanted) {
    std::array<int32_t, 3> c{};
    // The cap keeps the centre in range should the product reach span[a].
    for (int a = 0; a < 3; ++a)
      c[a] = lo[a] + std::min(span[a] - 1, static_cast<int32_t>(r.uniform() * span[a]));
    // Sites are only noted in this loop and marked once the whole sphere is found free, so a
    // refused sphere leaves no bits behind.
    bool free = true;
    for (std::size_t n = 0; n < offsets.size() && free; ++n) {
      const int32_t i = wrap(c[0] + offsets[n][0], 0), j = wrap(c[1] + offsets[n][1], 1),
                    k = wrap(c[2] + offsets[n][2], 2);
      sphere[n] = (i - 1) + int64_t{NX} * ((j - 1) + int64_t{NY} * (k - 1));
      free = !p.at(sphere[n]);
    }
    if (!free) {
      if (++refused > patience)
        throw std::invalid_argument(
            "the run cannot start: only " + std::to_string(p.spheres) + " of " + std::to_string(wanted) +
            " particles of radius " + std::to_string(R) + " could be placed without overlap (a fraction of " +
            std::to_string(static_cast<double>(p.sites) / static_cast<double>(N)) + ")");
      continue;
    }
    refused = 0;
    // The upper part of the site number picks the word, the low six bits the bit: site 130 is bit
    // 2 of word 2.
    for (int64_t site : sphere) p.bits[static_cast<std::size_t>(site >> 6)] |= uint64_t{1} << (site & 63);
    // The sphere's sites are all distinct, even when wrapped, because 2R + 1 is at most the side.
    p.sites += static_cast<int64_t>(sphere.size());
    ++p.spheres;
  }
  return p;
}

}  // namespace mc

// Where a run's inert particles lie: spheres of the settings' radius (the sites within
// it of the centre site), placed one after another at random centres from the run's
// orientation seed and kept only when they overlap no sphere placed before, until
// round(F N / V) spheres of V sites stand. On a clamped box a sphere lies wholly inside
// it; on a periodic one it wraps. The same settings, seed and box give the same sites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/boundary.h"
#include "model/crystalsettings.h"

namespace mc {

// Bit s of `bits` for site s = (i - 1) + NX ((j - 1) + NY (k - 1)).
struct ParticleSites {
  int32_t NX = 0, NY = 0, NZ = 0;
  std::vector<uint64_t> bits;
  int64_t sites = 0;    // particle sites
  int64_t spheres = 0;  // particles
  bool at(int64_t s) const { return (bits[static_cast<std::size_t>(s >> 6)] >> (s & 63)) & 1u; }
};

// The sites of a sphere of radius R: 1, 7, 33, 123 ... for R = 0, 1, 2, 3.
int64_t sphereSites(int32_t R);

// "" when particles of these settings can be placed in the box; otherwise why not, with
// what fits (the largest radius), for a message that names the option.
std::string particleProblem(const ParticleSettings& s, int32_t NX, int32_t NY, int32_t NZ);

// Throws std::invalid_argument when the spheres cannot be placed without overlap.
ParticleSites placeParticles(const ParticleSettings& s, uint64_t seed, int32_t NX, int32_t NY, int32_t NZ,
                             Boundary b);

}  // namespace mc

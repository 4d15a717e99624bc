// The temperature as kT/J, J the energy of one unlike bond (EBOND): the run's value,
// read back from its BETAJ, and the TEMPK that gives a wanted kT/J. The run itself only
// ever sees TEMPK; BETAJ stays EBOND / (TEMPK x BOLTZ) in 32-bit reals.
#pragma once

#include <optional>
#include <string>

#include "model/runparams.h"

namespace mc {

// kT/J of the record: 1 / BETAJ, BETAJ as the run computes it.
double reducedTemperature(const RunParams& p);

// The TEMPK whose BETAJ, computed as the run computes it, lies nearest to 1 / kT (ties
// to the TEMPK nearest kT x EBOND / BOLTZ); nothing when kT or the bond energy is not
// finite and positive, or kT x EBOND / BOLTZ lies beyond the 32-bit reals.
std::optional<float> tempkForReducedTemperature(double kT, const RunParams& p);

// kT/J for a report line: four significant digits, C locale ("0.75", "4.14").
std::string reducedTemperatureText(double kT);

}  // namespace mc

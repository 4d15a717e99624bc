/*
 * Counts one section's grains by number of sides and adds the counts to the output step's running
 * SDFREQ. AVERAGESIDES reads the values from the side file into NSIDE and passes them to
 * tallySides, which also serves callers that already hold them in memory.
 */
#include "statistics/averagesides.h"

#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/tally.h"
#include "topology/workfile.h"

namespace mc {

void tallySides(int32_t NGRAIN, std::span<const float> NSIDE, SideClasses& SLABEL,
                SideClasses& SDFREQ, SideClasses& table) {
  SLABEL = kSCUT;
  frequencyTally(NGRAIN, NSIDE, kSCUT, table);
  // SDFREQ is added to, not replaced, so the caller clears it once before the first section.
  for (std::size_t j = 0; j < SDFREQ.size(); ++j) SDFREQ[j] += table[j];
}

void AVERAGESIDES(SideClasses& SLABEL, SideClasses& SDFREQ, int32_t NGRAIN,
                  AveragesidesTables& t, Files& files) {
  if (NGRAIN > kSectionGrains)
    throw std::out_of_range("AVERAGESIDES: " + std::to_string(NGRAIN) +
                            " grains are more than a section holds");
  {
    WorkUnits units(files, {unit::kSide});
    RecordScanner side(connectFromStart(files, unit::kSide, kSideFile));
    for (int32_t i = 1; i <= NGRAIN; ++i) {
      side.next("the number of sides of grain", i);
      side.integer("the grain number");
      t.NSIDE[i - 1] = side.real("the number of sides");
    }
    units.close();
  }
  tallySides(NGRAIN, t.NSIDE, SLABEL, SDFREQ, t.table);
}

}  // namespace mc

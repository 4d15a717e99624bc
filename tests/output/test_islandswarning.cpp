// The islands warning: its threshold and its line, and the grain statistics of a run
// giving it once, at the first output step past the threshold, on standard error and,
// in the desktop, in the text window.
#include "output/islandswarning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/reducedtemperature.h"
#include "output/grainexport.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"
#include "runner/iqengine.h"

namespace mc {
namespace {

TEST(IslandsWarning, OnlyAboveAQuarterOfTheGrains) {
  const std::pair<double, bool> cases[] = {
      {0.0, false}, {0.25, false}, {0.2500001, true}, {0.81, true}, {1.0, true}, {std::nan(""), false}};
  for (const auto& [fraction, warned] : cases)
    EXPECT_EQ(islandsWarning(10, fraction, 4.14).has_value(), warned) << fraction;
  EXPECT_EQ(*islandsWarning(400, 0.8123, 4.13974),
            "warning: at step 400, 0.812 of the grains are single sites (more than 0.25), at kT/J = "
            "4.14: islands dominate the grain statistics (--kT 0.5 to 1 keeps thermal islands few)");
}

// A 4 x 3 x 2 box of two slabs; the second output step makes two of its sites islands
// (4 grains, half of them single sites), and the third keeps them.
class IslandsRun : public ::testing::Test {
 protected:
  IslandsRun() : prog(std::make_unique<Program>(window, clock, dir.path(), 1u)) {
    loadBuiltinTable(prog->params);
    prog->params.param(kNX) = 4;
    prog->params.param(kNY) = 3;
    prog->params.param(kNZ) = 2;
    setIntegerForms(prog->params);
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = i <= 2 ? 1 : 2;
    testing::showIQ(*prog);
  }
  // The lines on standard error and the number of text window lines naming islands.
  std::pair<std::string, int> run(bool echoToStderr) {
    GrainExporter g(Connectivity::k6, 2);
    g.setEchoToStderr(echoToStderr);
    ::testing::internal::CaptureStderr();
    g.runStarted(prog->snapshot());
    g.outputDone(prog->snapshot(), 10);
    prog->IQ(1, 1, 1) = 3;
    prog->IQ(4, 3, 2) = 4;
    g.outputDone(prog->snapshot(), 20);
    g.outputDone(prog->snapshot(), 30);
    g.runFinished(prog->snapshot());
    const std::string err = ::testing::internal::GetCapturedStderr();
    int shown = 0;
    for (const std::string& l : window.lines()) shown += l.find("single sites") != std::string::npos;
    return {err, shown};
  }

  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
};

TEST_F(IslandsRun, WarnsOnceAtTheFirstStepPastTheThreshold) {
  const std::string kT = reducedTemperatureText(reducedTemperature(prog->params));
  const std::string line = "mcgrain: warning: at step 20, 0.500 of the grains are single sites (more than "
                           "0.25), at kT/J = " + kT +
                           ": islands dominate the grain statistics (--kT 0.5 to 1 keeps thermal islands few)\n";
  // A batch run: standard error only (its report is the text window).
  auto [err, shown] = run(true);
  EXPECT_EQ(err, line);
  EXPECT_EQ(shown, 0);
  // The desktop: the text window too. A new run may warn again.
  prog->IQ(1, 1, 1) = 1;
  prog->IQ(4, 3, 2) = 2;
  std::tie(err, shown) = run(false);
  EXPECT_EQ(err, line);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace mc

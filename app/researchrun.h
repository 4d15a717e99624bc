// The research run of the desktop program: one dialog that sets up a run of the
// parallel engine (box, orientations, boundary, threads, steps, output interval, the
// crystal model, texture and particles, the physical parameters, an optional seed), the checks a batch run of the parallel engine
// makes, worded with the dialog's labels, and the run itself. The dialog's logic lives
// here without Qt; the desktop shows the dialog through the Dialogs interface.
// Invariant: a set-up that passes readResearchRun is one `mcgrain --batch --engine
// parallel` would start with the same record and options.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/batchplan.h"
#include "app/run.h"
#include "model/runconfig.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "runner/program.h"

namespace mc {

// What a field of the dialog sets: a parameter, the boundary, the threads, the seed, the
// orientation model, texture or particles of the crystal settings, or the temperature as
// kT/J, from which the TEMPK field (kDerived, read-only) follows.
enum class ResearchKind {
  kParam,
  kBoundary,
  kThreads,
  kSeed,
  kReducedTemperature,
  kDerived,
  kOrientationModel,
  kTexture,
  kParticles
};

struct ResearchField {
  int control;
  ResearchKind kind;
  int index;               // PARAM index for kParam
  std::string_view label;  // the field's label as the dialog shows it
};

// The fields in dialog order: the left column (box, orientations, engine, steps, crystal
// model), then the right one (the physical parameters and the seed).
inline constexpr std::array<ResearchField, 20> kResearchFields{{
    {2011, ResearchKind::kParam, kNX, "Number of X Grid Points"},
    {2012, ResearchKind::kParam, kNY, "Number of Y Grid Points"},
    {2013, ResearchKind::kParam, kNZ, "Number of Z Grid Points"},
    {2014, ResearchKind::kParam, kNQ, "Maximum Number of Orientations"},
    {2015, ResearchKind::kBoundary, 0, "Boundary"},
    {2016, ResearchKind::kThreads, 0, "Threads"},
    {2017, ResearchKind::kParam, kNITER, "Number of Iterations"},
    {2018, ResearchKind::kParam, kNOUTPUT, "Number of Iterations After Which Output is Written"},
    {2028, ResearchKind::kOrientationModel, 0, "Orientation Model"},
    {2029, ResearchKind::kTexture, 0, "Texture"},
    {2030, ResearchKind::kParticles, 0, "Particles"},
    {2019, ResearchKind::kParam, kNNEIGH, "Number of Neighbors"},
    {2027, ResearchKind::kReducedTemperature, 0, "Temperature (kT/J)"},
    {2020, ResearchKind::kDerived, kTEMPK, "Temperature (K)"},
    {2021, ResearchKind::kParam, kDX, "Grid Spacing (m)"},
    {2022, ResearchKind::kParam, kGAMMA, "Interfacial Energy (J/m^2)"},
    {2023, ResearchKind::kParam, kZCOORD, "Coordination Number"},
    {2024, ResearchKind::kParam, kATOMSPA, "Number of atoms/unit area (/m^2)"},
    {2025, ResearchKind::kParam, kMISPAR, "Misorientation Parameter"},
    {2026, ResearchKind::kSeed, 0, "Seed"},
}};

// The two texts of the boundary field.
inline constexpr std::string_view kClampedText = "clamped";
inline constexpr std::string_view kPeriodicText = "periodic";

// The texts the crystal fields open with: orientations on the circle, a random texture
// (which only a crystal model uses) and no particles (also the field left empty).
inline constexpr std::string_view kCircleText = "circle";
inline constexpr std::string_view kRandomTextureText = "random";
inline constexpr std::string_view kNoParticlesText = "none";

// A research run ready to start.
struct ResearchSetUp {
  RunParams params;
  // The parallel engine with the boundary, threads, crystal settings and seed (none:
  // from the clock).
  RunConfig config;
};

// The kT/J the dialog opens with: smooth boundaries, few thermal islands.
inline constexpr std::string_view kResearchDefaultKT = "0.75";

// The texts the dialog opens with: the built-in table at kT/J 0.75 (its TEMPK derived),
// the clamped box, one thread per core (`threads`), orientations on the circle with a
// random texture and no particles, and `seed` (empty when there is none).
ControlTexts researchDefaults(int threads, std::optional<uint32_t> seed);

// The TEMPK field's text for the kT/J, interfacial energy, coordination number and atom
// density typed: the TEMPK a run of them gets, or "" when they give none.
std::string researchTempkText(const ControlTexts& texts);

// The texts read and checked. The record starts from the built-in table (its file
// names) with the plane positions at a third and two thirds of each side. A problem is
// one line naming the field by its label, with the text and the accepted range;
// `unreadable` tells a text that is no number from a value out of range.
struct ResearchRead {
  std::optional<ResearchSetUp> setUp;
  std::string problem;
  bool unreadable = false;
};
// `grains`: the run makes the 3-D grain statistics, whose buffers count in the memory.
ResearchRead readResearchRun(const ControlTexts& texts, uint64_t memoryBytes,
                             const PathMapper& paths, bool grains = false);

// The dialog until it is cancelled or a run has been made: a refused set-up gives a
// message box and the dialog again with what was typed; "Default" fills it anew. The
// run goes through `run` (lockedRun in the program) with the parallel engine; the
// program's engine, seeder and checkpoint setting are as before once it returns.
// `exportsOn` gives, when a set-up is read, the exports switched on (by their names in
// the export table), which the memory check counts and the run's record keeps; the
// grain analysis' settings are the program's.
using ExportsQuery = std::function<std::set<std::string, std::less<>>()>;
void RESEARCH(Program& prog, Dialogs& dialogs, const RunCall& run, uint64_t memoryBytes,
              const ExportsQuery& exportsOn = {});
// Physical memory.
void RESEARCH(Program& prog, Dialogs& dialogs, const RunCall& run, const ExportsQuery& exportsOn = {});

// A planned run of the parallel engine carried out as a research run: the record
// (plan.record), the configuration, a checkpoint to go on from, the seed (drawn when a
// new run has none) and the run's identity set in the program, run.params and run.id
// written once the run holds the root (with plan.extension after the record), and the
// program's engine, seeder and checkpoint setting put back when it returns.
void startResearchRun(Program& prog, Dialogs& dialogs, const RunCall& run, BatchPlan plan);

}  // namespace mc

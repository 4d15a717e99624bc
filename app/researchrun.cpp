#include "app/researchrun.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <thread>

#include "model/placeplanes.h"
#include "app/checkmessages.h"
#include "app/crystaloptions.h"
#include "app/dialogtexts.h"
#include "app/options.h"
#include "app/recordkeys.h"
#include "app/runidentity.h"
#include "engine/particleplacement.h"
#include "ensemble/runparamsfile.h"
#include "model/derived.h"
#include "model/reducedtemperature.h"
#include "output/energylog.h"
#include "output/runfiles.h"
#include "platform/drawseed.h"
#include "platform/memory.h"
#include "platform/shortesttext.h"
#include "platform/textcase.h"
#include "platform/usablecpus.h"
#include "runner/checkfilenames.h"

namespace mc {

namespace {

std::string_view labelOf(int control) {
  for (const ResearchField& f : kResearchFields)
    if (f.control == control) return f.label;
  return {};
}

// The dialog's label of PARAM(index).
std::string paramLabel(int index) {
  for (const ResearchField& f : kResearchFields)
    if ((f.kind == ResearchKind::kParam || f.kind == ResearchKind::kDerived) && f.index == index)
      return std::string(f.label);
  return std::string(paramName(index));
}

bool sameWord(std::string_view a, std::string_view b) {
  // The sizes are compared first so that std::equal cannot run past the end of b. "Clamped"
  // matches "clamped", while "clamp" does not.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A whole number and nothing else (blanks around it aside).
std::optional<uint64_t> wholeNumber(std::string_view text) {
  text = trimSpace(text);
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string unreadableMessage(int control, const std::string& text, const char* needed) {
  return "The field " + inQuotes(labelOf(control)) + " holds " + inQuotes(text) +
         ", which cannot be read as " + needed + ".";
}

std::string rangeMessage(int control, const std::string& text, std::string_view range) {
  return "The field " + inQuotes(labelOf(control)) + " holds " + inQuotes(text) +
         ", which is outside the accepted range " + std::string(range) + ".";
}

// A crystal field's text refused by its command-line reader, which says what is wrong
// and what it accepts ("is not one of ...", "has a spread that is not ...").
std::string crystalMessage(int control, const std::string& text, const std::string& wrong) {
  return "The field " + inQuotes(labelOf(control)) + " holds " + inQuotes(text) + ", which " + wrong + ".";
}

// The planes at a third and two thirds of each side (33 and 66 on 100 sites).
void placePlanes(RunParams& p) { placePlanesInThirds(p); }

// Puts back what a research run changes in the program when it ends, however it ends.
class EngineRestore {
 public:
  explicit EngineRestore(Program& prog)
      : prog_(prog),
        config_(prog.config),
        seeder_(prog.seeder.state()) {}
  ~EngineRestore() {
    prog_.config = config_;
    prog_.seeder.restore(seeder_);
  }
  EngineRestore(const EngineRestore&) = delete;
  EngineRestore& operator=(const EngineRestore&) = delete;

 private:
  Program& prog_;
  RunConfig config_;
  SeederState seeder_;
};

// Writes the run's record into its root as a batch run does, once the run has started
// (and so holds the root's lock): the parameters and the configuration's keys, so that
// `mcgrain --batch --params` repeats it. A continued run's record ends with the note of
// its extension; the run's identity goes beside it, so that its checkpoints go on only
// in this root.
class RecordRun final : public RunObserver {
 public:
  explicit RecordRun(std::string note) : note_(std::move(note)) {}
  bool readsLatticeEveryStep() const override { return false; }
  void runStarted(const RunSnapshot& s) override {
    const std::filesystem::path file = s.paths.root() / kRunParamsFile;
    if (std::string e = replaceFile(file, runRecordFile(s.params, s.config) + (note_.empty() ? "" : note_ + "\n"));
        !e.empty())
      throw IoError(file.string(), e);
    const std::filesystem::path id = s.paths.root() / kRunIdFile;
    if (std::string e = replaceFile(id, s.config.runId + "\n"); !e.empty()) throw IoError(id.string(), e);
  }

 private:
  std::string note_;
};

// The observer in the program's list, first, for as long as it lives.
class ObserverInPlace {
 public:
  ObserverInPlace(Program& prog, RunObserver& o) : prog_(prog), o_(o) {
    prog_.observers.insert(prog_.observers.begin(), &o_);
  }
  ~ObserverInPlace() { std::erase(prog_.observers, &o_); }
  ObserverInPlace(const ObserverInPlace&) = delete;
  ObserverInPlace& operator=(const ObserverInPlace&) = delete;

 private:
  Program& prog_;
  RunObserver& o_;
};

int coreThreads() {
  return std::clamp(usableCpus(), 1, kMaxThreads);
}

// A kT/J typed: a finite number above zero, blanks around it aside.
std::optional<double> readReducedTemperature(std::string_view text, bool& unreadable) {
  text = trimSpace(text);
  double kT = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kT);
  unreadable = text.empty() || ec != std::errc() || end != text.data() + text.size();
  if (unreadable || !std::isfinite(kT) || !(kT > 0)) return std::nullopt;
  return kT;
}

int controlOfKind(ResearchKind kind) {
  for (const ResearchField& f : kResearchFields)
    if (f.kind == kind) return f.control;
  return 0;
}

}  // namespace

std::string researchTempkText(const ControlTexts& texts) {
  RunParams p;
  for (const ResearchField& f : kResearchFields)
    if (f.kind == ResearchKind::kParam && (f.index == kGAMMA || f.index == kZCOORD || f.index == kATOMSPA))
      if (!storeDialogText(p, DialogField::kParam, f.index, controlText(texts, f.control))) return {};
  bool unreadable = false;
  const auto kT = readReducedTemperature(controlText(texts, controlOfKind(ResearchKind::kReducedTemperature)), unreadable);
  const std::optional<float> TEMPK = kT ? tempkForReducedTemperature(*kT, p) : std::nullopt;
  return TEMPK ? shortestText(*TEMPK) : std::string();
}

ControlTexts researchDefaults(int threads, std::optional<uint32_t> seed) {
  RunParams table;
  loadBuiltinTable(table);
  ControlTexts texts;
  for (const ResearchField& f : kResearchFields) {
    switch (f.kind) {
      case ResearchKind::kParam: texts[f.control] = shortestText(table.param(f.index)); break;
      case ResearchKind::kReducedTemperature: texts[f.control] = std::string(kResearchDefaultKT); break;
      case ResearchKind::kDerived: break;
      case ResearchKind::kBoundary: texts[f.control] = std::string(kClampedText); break;
      case ResearchKind::kThreads: texts[f.control] = std::to_string(threads); break;
      case ResearchKind::kSeed: texts[f.control] = seed ? std::to_string(*seed) : ""; break;
      case ResearchKind::kOrientationModel: texts[f.control] = std::string(kCircleText); break;
      case ResearchKind::kTexture: texts[f.control] = std::string(kRandomTextureText); break;
      case ResearchKind::kParticles: texts[f.control] = std::string(kNoParticlesText); break;
    }
  }
  texts[controlOfKind(ResearchKind::kDerived)] = researchTempkText(texts);
  return texts;
}

ResearchRead readResearchRun(const ControlTexts& texts, uint64_t memoryBytes,
                             const PathMapper& paths, bool grains) {
  ResearchRead out;
  auto refuse = [&](std::string message, bool unreadable) {
    out.problem = std::move(message);
    out.unreadable = unreadable;
    return out;
  };
  ResearchSetUp s;
  s.config.engine = EngineKind::kParallel;
  loadBuiltinTable(s.params);
  int kTControl = 0, textureControl = 0, particlesControl = 0;
  for (const ResearchField& f : kResearchFields) {
    const std::string text = controlText(texts, f.control);
    switch (f.kind) {
      case ResearchKind::kDerived: break;  // shown, never read
      case ResearchKind::kReducedTemperature: {
        bool unreadable = false;
        s.config.reducedTemperature = readReducedTemperature(text, unreadable);
        if (unreadable) return refuse(unreadableMessage(f.control, text, "a number"), true);
        if (!s.config.reducedTemperature)
          return refuse(rangeMessage(f.control, text, "of finite numbers greater than zero"), false);
        kTControl = f.control;
        break;
      }
      case ResearchKind::kParam:
        if (!storeDialogText(s.params, DialogField::kParam, f.index, text))
          return refuse(unreadableMessage(f.control, text, "a number"), true);
        break;
      case ResearchKind::kBoundary:
        if (sameWord(trimSpace(text), kClampedText)) s.config.boundary = Boundary::kClamped;
        else if (sameWord(trimSpace(text), kPeriodicText)) s.config.boundary = Boundary::kPeriodic;
        else
          return refuse("The field " + inQuotes(f.label) + " holds " + inQuotes(text) +
                            ", which is neither \"clamped\" nor \"periodic\".",
                        true);
        break;
      case ResearchKind::kThreads: {
        const auto n = wholeNumber(text);
        if (!n) return refuse(unreadableMessage(f.control, text, "a whole number"), true);
        if (*n < 1 || *n > static_cast<uint64_t>(kMaxThreads))
          return refuse(rangeMessage(f.control, text, "1 to " + std::to_string(kMaxThreads)), false);
        s.config.threads = static_cast<int>(*n);
        break;
      }
      case ResearchKind::kSeed: {
        if (trimSpace(text).empty()) break;  // from the clock
        const auto n = wholeNumber(text);
        if (!n) return refuse(unreadableMessage(f.control, text, "a whole number"), true);
        if (*n > 4294967295ull) return refuse(rangeMessage(f.control, text, "0 to 4294967295"), false);
        s.config.seed = static_cast<uint32_t>(*n);
        break;
      }
      // The crystal fields go through the readers of --orientations, --texture and
      // --particles: an unknown word cannot be read, any other refusal is a value out
      // of what they accept.
      case ResearchKind::kOrientationModel:
        if (std::string wrong = readOrientationModel(std::string(trimSpace(text)), s.config.crystals.model);
            !wrong.empty())
          return refuse(crystalMessage(f.control, text, wrong), true);
        break;
      case ResearchKind::kTexture:
        if (std::string wrong = readTexture(std::string(trimSpace(text)), s.config.crystals.texture); !wrong.empty())
          return refuse(crystalMessage(f.control, text, wrong), wrong.starts_with("is not one of"));
        textureControl = f.control;
        break;
      case ResearchKind::kParticles: {
        const std::string_view typed = trimSpace(text);
        particlesControl = f.control;
        if (typed.empty() || typed == kNoParticlesText) break;
        if (std::string wrong = readParticles(std::string(typed), s.config.crystals.particles); !wrong.empty())
          return refuse(crystalMessage(f.control, text, wrong), false);
        break;
      }
    }
  }
  // A texture orients crystals: on the circle only the random one (the default) goes.
  if (!s.config.crystals.crystalline() && !(s.config.crystals.texture == Texture{}))
    return refuse("The field " + inQuotes(labelOf(textureControl)) + " holds " +
                      inQuotes(controlText(texts, textureControl)) + ", which needs the " +
                      inQuotes(labelOf(controlOfKind(ResearchKind::kOrientationModel))) +
                      " cubic or hexagonal (on the circle the texture is random).",
                  false);
  placePlanes(s.params);
  // The grains as the energy sees them, as a batch run takes them without
  // --grain-connectivity.
  s.config.grainConnectivity = defaultGrainConnectivity(s.params);

  // The checks of a batch run with --engine parallel and --kT, in the same order: the
  // parameters the temperature derives from are checked before it.
  const std::optional<float> TEMPK = tempkForReducedTemperature(*s.config.reducedTemperature, s.params);
  if (TEMPK) s.params.param(kTEMPK) = *TEMPK;
  if (const auto pr = checkRunParams(s.params, kMaxParallelSide))
    return refuse(describe(*pr, paramLabel,
                           [](int row) { return "plane position in row " + std::to_string(row); }),
                  false);
  if (!TEMPK) {
    const float EBOND = bondEnergy(s.params);
    const std::string why = std::isfinite(EBOND) && EBOND > 0.0f
                                ? "which needs a temperature in kelvin beyond the 32-bit reals."
                                : "for which this " + paramLabel(kGAMMA) + ", " + paramLabel(kZCOORD) + " and " +
                                      paramLabel(kATOMSPA) +
                                      " give no bond energy (it must be finite and greater than zero).";
    return refuse("The field " + inQuotes(labelOf(kTControl)) + " holds " + inQuotes(controlText(texts, kTControl)) +
                      ", " + why,
                  false);
  }
  // The desktop can switch any export on during the run, and the run keeps its record.
  if (const auto bad = checkFileNames(s.params, paths,
                                      runFiles(s.params, s.config, {.record = true, .energy = true, .allExports = true})))
    return refuse(dialogFileNameMessage(*bad), false);
  const ParallelWording wording{paramLabel, "the parallel engine"};
  if (std::string e = parallelCheckMessage(s.params, memoryBytes, wording, grains); !e.empty())
    return refuse(std::move(e), false);
  if (std::string e = particleProblem(s.config.crystals.particles, integerForm(s.params.param(kNX)),
                                      integerForm(s.params.param(kNY)), integerForm(s.params.param(kNZ)));
      !e.empty())
    return refuse("The field " + inQuotes(labelOf(particlesControl)) + " holds " +
                      inQuotes(controlText(texts, particlesControl)) + ", for which " + e + ".",
                  false);
  out.setUp = std::move(s);
  return out;
}

void RESEARCH(Program& prog, Dialogs& dialogs, const RunCall& run, uint64_t memoryBytes,
              const ExportsQuery& exportsOn) {
  ControlTexts texts = researchDefaults(coreThreads(), prog.seeder.seed());
  for (;;) {
    if (prog.stopRequested) return;
    const DialogResult r = dialogs.showDialog(kDlgResearch, texts);
    if (prog.stopRequested || r.button == kResearchCancel) return;
    if (r.button == kResearchDefault) {
      texts = researchDefaults(coreThreads(), prog.seeder.seed());
      continue;
    }
    for (const auto& [control, text] : r.texts) texts[control] = text;
    const std::set<std::string, std::less<>> on = exportsOn ? exportsOn() : std::set<std::string, std::less<>>{};
    const ResearchRead read = readResearchRun(texts, memoryBytes, prog.files.paths(), on.contains("grains"));
    if (!read.setUp) {
      dialogs.messageBox(read.problem, read.unreadable ? kInvalidInputTitle : kInvalidParameterTitle);
      continue;
    }
    BatchPlan plan;
    plan.params = plan.record = read.setUp->params;
    plan.config = read.setUp->config;
    plan.config.exports = on;
    if (prog.chosenGrainConnectivity) plan.config.grainConnectivity = *prog.chosenGrainConnectivity;
    plan.config.grainsUncompressed = prog.config.grainsUncompressed;
    // A checkpoint after the last step, from which "Continue..." takes the run on.
    plan.config.checkpointEvery = integerForm(plan.record.param(kNITER));
    startResearchRun(prog, dialogs, run, std::move(plan));
    return;
  }
}

void startResearchRun(Program& prog, Dialogs& dialogs, const RunCall& run, BatchPlan plan) {
  EngineRestore restore(prog);
  // The record as it will run (a continued run's, extended): what the window shows.
  prog.params = plan.record;
  prog.config = plan.config;
  if (!prog.config.seed && !plan.restart) prog.config.seed = drawSeed();
  if (prog.config.runId.empty())
    prog.config.runId = newRunIdentity(plan.record, prog.config);
  prog.seeder.restore({prog.config.seed, 0, 0});
  prog.restart = std::move(plan.restart);
  prog.restartFile = std::move(plan.restartFile);
  prog.restartCells = plan.restartCells;
  RecordRun record(std::move(plan.extension));
  const ObserverInPlace recording(prog, record);
  EnergyLog energy;
  const ObserverInPlace energyRecording(prog, energy);
  startRun(false, prog, dialogs, run);
  // A continuation refused at run start leaves nothing for the next run to take.
  prog.restart.reset();
  prog.restartFile.reset();
  prog.restartCells = {};
}

void RESEARCH(Program& prog, Dialogs& dialogs, const RunCall& run, const ExportsQuery& exportsOn) {
  RESEARCH(prog, dialogs, run, usableMemory().bytes, exportsOn);
}

}  // namespace mc

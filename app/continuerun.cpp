/*
 * Takes a research run on from the checkpoint in a results folder. The head of the checkpoint
 * becomes a ContinueOffer, which supplies the opening texts of the dialog and the lower limit for
 * the new step count. The typed texts are turned into the options of a batch restart, and
 * planBatch accepts or refuses them. CONTINUE ties these steps together, repeating the dialog
 * after a refusal, and puts the program's files below the chosen root while the run lasts.
 */
#include "app/continuerun.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "app/researchrun.h"
#include "checkpoint/checkpointfile.h"
#include "platform/textcase.h"

namespace mc {

namespace {

// The whole trimmed text must be used up, so "1e3" and "12 steps" are refused, and so is a leading
// plus sign, which from_chars does not take. A number too large for 64 bits also gives nullopt and
// is then reported as unreadable, not as out of range.
std::optional<int64_t> wholeNumber(std::string_view text) {
  text = trimSpace(text);
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A count typed into `label`'s field, within lo..hi; the message names the field.
std::optional<int32_t> readCount(const std::string& text, std::string_view label, int64_t lo, int64_t hi,
                                 std::string& problem, bool& unreadable) {
  const std::string field = "The field \"" + std::string(label) + "\" holds \"" + text + "\", which ";
  const auto n = wholeNumber(text);
  // Tells the caller which title the message box gets: text that is no number counts as invalid
  // input, a number out of range as an invalid parameter.
  unreadable = !n;
  if (!n) {
    problem = field + "cannot be read as a whole number.";
    return std::nullopt;
  }
  if (*n < lo || *n > hi) {
    problem = field + "is outside the accepted range " + std::to_string(lo) + " to " + std::to_string(hi) + ".";
    return std::nullopt;
  }
  // The cast keeps the value, since both callers pass the largest int32_t as hi and a lo that is
  // no smaller than the type allows.
  return static_cast<int32_t>(*n);
}

// The program's files below another root while the object lives.
class RootInPlace {
 public:
  // The old paths are copied before setPaths replaces them, because the destructor needs them to
  // go back. When the root is already the program's own, neither end touches the files.
  RootInPlace(Program& prog, const std::filesystem::path& root) : prog_(prog), own_(prog.files.paths()) {
    moved_ = root != own_.root();
    if (moved_) prog_.files.setPaths(PathMapper(root));
  }
  ~RootInPlace() {
    if (!moved_) return;
    // An exception leaving a destructor would end the program, so a failure to switch back stops
    // here.
    try {
      prog_.files.setPaths(own_);
    } catch (const std::exception&) {
      // The run has flushed its files and reported any fault already.
    }
  }
  // A copy would put the old paths back a second time, possibly while the run still needs the new
  // ones.
  RootInPlace(const RootInPlace&) = delete;
  RootInPlace& operator=(const RootInPlace&) = delete;

 private:
  Program& prog_;
  PathMapper own_;
  bool moved_ = false;
};

}  // namespace

ContinueOffer continueOffer(const PathMapper& paths) {
  ContinueOffer offer;
  offer.root = paths.root();
  offer.checkpoint = paths.resolve(kCheckpointFile);
  const std::string name = offer.checkpoint.string();
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone counts as present and
  // goes on to the mapping below instead of being reported as no checkpoint.
  if (!std::filesystem::exists(std::filesystem::symlink_status(offer.checkpoint, ec))) {
    offer.problem = "The results folder " + paths.root().string() + " holds no checkpoint (" + name +
                    ") to continue from: a research run leaves one after its last step.";
    return offer;
  }
  try {
    const MappedCheckpoint map(offer.checkpoint, name);
    const std::optional<Checkpoint> head = peekCheckpoint(map.bytes());
    if (!head) {
      offer.problem = name + ": not a checkpoint this program wrote.";
      return offer;
    }
    offer.MCSTEP = head->MCSTEP;
    offer.NITER = head->params.NITER;
    offer.NOUTPUT = integerForm(head->params.param(kNOUTPUT));
  } catch (const IoError& e) {
    offer.problem = e.what();
  }
  return offer;
}

ControlTexts continueTexts(const ContinueOffer& offer) {
  const bool finished = offer.MCSTEP >= offer.NITER;
  // A run at 100 of 100 is offered 200, one stopped at 40 of 100 is offered 100. The doubling is
  // done in 64 bits and capped, as twice a large NITER would overflow int32_t. If 30 steps are
  // done of a given 10, doubling yields only 20 and the text becomes 31.
  const int64_t steps = finished ? std::min<int64_t>(2 * int64_t(offer.NITER), std::numeric_limits<int32_t>::max())
                                 : offer.NITER;
  return {{kContinueRootField, offer.root.string()},
          {kContinueDoneField, std::to_string(offer.MCSTEP) + " of " + std::to_string(offer.NITER)},
          {kContinueNITERField, std::to_string(std::max<int64_t>(steps, offer.MCSTEP + 1))},
          {kContinueNOUTPUTField, std::to_string(offer.NOUTPUT)}};
}

ContinueRead readContinue(const ControlTexts& texts, const ContinueOffer& offer, const PathMapper& paths) {
  ContinueRead out;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // A finished run goes on past its last step; a stopped one at least to the steps it
  // was given (a restart may extend a run but never shorten it).
  const int64_t least = std::max<int64_t>(offer.NITER, int64_t(offer.MCSTEP) + 1);
  // The first bad field ends the reading, so the message speaks of one field at a time.
  const auto NITER = readCount(controlText(texts, kContinueNITERField), kContinueNITERLabel, least, kMax,
                               out.problem, out.unreadable);
  if (!NITER) return out;
  const auto NOUTPUT = readCount(controlText(texts, kContinueNOUTPUTField), kContinueNOUTPUTLabel, 1, kMax,
                                 out.problem, out.unreadable);
  if (!NOUTPUT) return out;

  // The batch command this continuation is.
  Options options;
  options.batch = true;
  options.root = paths.root();
  options.rootGiven = true;
  options.restart = offer.checkpoint;
  options.settings = {{"NITER", std::to_string(*NITER)}};
  // An interval left as it was is not passed as a setting, so the value in the checkpoint stands.
  if (*NOUTPUT != offer.NOUTPUT) options.settings.emplace_back("NOUTPUT", std::to_string(*NOUTPUT));
  options.setGiven = true;
  // A checkpoint after the new last step, so that the run can be taken on again.
  options.checkpointEvery = *NITER;
  BatchRefusal refusal;
  // A refusal by the plan leaves unreadable false, since both numbers were read by then.
  out.plan = planBatch(options, paths, refusal);
  if (!out.plan) out.problem = refusal.message;
  return out;
}

void CONTINUE(Program& prog, Dialogs& dialogs, const RunCall& run, const std::filesystem::path& root) {
  if (prog.stopRequested) return;
  const PathMapper paths(root);
  const ContinueOffer offer = continueOffer(paths);
  if (!offer.problem.empty()) {
    dialogs.messageBox(offer.problem, kInvalidInputTitle);
    return;
  }
  ControlTexts texts = continueTexts(offer);
  for (;;) {
    const DialogResult r = dialogs.showDialog(kDlgContinue, texts);
    if (prog.stopRequested || r.button != kContinueRun) return;
    // What was typed is copied back into texts, so the next pass of the loop opens with it. A
    // control absent from the result keeps its earlier text.
    for (int control : {kContinueNITERField, kContinueNOUTPUTField})
      if (auto it = r.texts.find(control); it != r.texts.end()) texts[control] = it->second;
    ContinueRead read = readContinue(texts, offer, paths);
    if (!read.plan) {
      dialogs.messageBox(read.problem, read.unreadable ? kInvalidInputTitle : kInvalidParameterTitle);
      continue;
    }
    // Must be a named object declared before the run starts: it lives until the return, so the old
    // root comes back after the run, also when the run throws.
    const RootInPlace there(prog, root);
    startResearchRun(prog, dialogs, run, std::move(*read.plan));
    return;
  }
}

}  // namespace mc

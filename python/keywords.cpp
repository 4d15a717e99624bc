#include "python/keywords.h"

#include <array>
#include <cctype>

#include "model/checkrunparams.h"

namespace mc::py {

namespace {

// The record fields a Simulation takes: the box, the orientations and the physical
// parameters. NITER and NOUTPUT (indices 5 and 9) shape a whole run only.
constexpr std::array<int, 11> kSimulationParams = {1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13};

// keyword -> command-line option, value given as --option=TEXT.
struct OptionKeyword {
  std::string_view keyword, option;
  bool flag;        // a switch without a value
  bool batchOnly;
};
// The pictures (--images) are drawn by the desktop layer, which the module does not hold.
constexpr std::array<OptionKeyword, 12> kOptions = {{
    {"kT", "--kT", false, false},
    {"engine", "--engine", false, false},
    {"periodic", "--periodic", true, false},
    {"threads", "--threads", false, false},
    {"seed", "--seed", false, false},
    {"checkpoint_every", "--checkpoint-every", false, true},
    {"grain_connectivity", "--grain-connectivity", false, true},
    {"orientations", "--orientations", false, false},
    {"texture", "--texture", false, false},
    {"particles", "--particles", false, false},
    {"grain_min_volume", "--grain-min-volume", false, true},
    {"vtk", "--vtk", true, true},
}};
// Also a batch flag; kept apart so the table above stays in the help order.
constexpr OptionKeyword kGrains = {"grains", "--grains", true, true};
// The lattice files a run starts from or writes; listed after the exports. `initial`
// also takes a NumPy array, which the module turns into the lattice itself (its
// keyword then never reaches the command line).
constexpr std::array<OptionKeyword, 3> kLatticeOptions = {{
    {"initial", "--initial", false, false},
    {"vtk_format", "--vtk-format", false, true},
    {"hdf5", "--hdf5", true, true},
}};

// No progress line on standard error (a batch flag, listed last).
constexpr OptionKeyword kQuiet = {"quiet", "--quiet", true, true};

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const OptionKeyword* optionOf(std::string_view keyword, KeywordSet set) {
  auto fits = [&](const OptionKeyword& o) { return !o.batchOnly || set == KeywordSet::kBatch; };
  for (const OptionKeyword& o : kOptions)
    if (o.keyword == keyword && fits(o)) return &o;
  if (kGrains.keyword == keyword && fits(kGrains)) return &kGrains;
  for (const OptionKeyword& o : kLatticeOptions)
    if (o.keyword == keyword && fits(o)) return &o;
  if (kQuiet.keyword == keyword && fits(kQuiet)) return &kQuiet;
  return nullptr;
}

bool isRecordKeyword(std::string_view keyword, KeywordSet set) {
  for (const std::string& k : keywords(set))
    if (k == keyword) return !optionOf(keyword, set);
  return false;
}

}  // namespace

std::vector<std::string> keywords(KeywordSet set) {
  std::vector<std::string> out;
  if (set == KeywordSet::kSimulation) {
    for (int n : kSimulationParams) out.push_back(lowerCase(paramName(n)));
  } else {
    for (int n = 1; n <= 13; ++n) out.push_back(lowerCase(paramName(n)));
    for (int i = 1; i <= 6; ++i) out.push_back("iplane" + std::to_string(i));
    for (int s = 4; s <= 16; ++s) out.push_back("fname" + std::to_string(s));
  }
  for (const OptionKeyword& o : kOptions)
    if (optionOf(o.keyword, set)) out.emplace_back(o.keyword);
  if (optionOf(kGrains.keyword, set)) out.emplace_back(kGrains.keyword);
  for (const OptionKeyword& o : kLatticeOptions)
    if (optionOf(o.keyword, set)) out.emplace_back(o.keyword);
  if (optionOf(kQuiet.keyword, set)) out.emplace_back(kQuiet.keyword);
  return out;
}

KeywordKind keywordKind(std::string_view keyword, KeywordSet set) {
  if (const OptionKeyword* o = optionOf(keyword, set)) return o->flag ? KeywordKind::kFlag : KeywordKind::kOption;
  return isRecordKeyword(keyword, set) ? KeywordKind::kRecord : KeywordKind::kNone;
}

std::optional<Options> optionsFromKeywords(const std::vector<Keyword>& given, KeywordSet set,
                                           std::string& error) {
  std::vector<std::string> args = {"mcgrain", "--batch", "--default"};
  // A Simulation analyses no sections: its planes stand at 1, inside any box, so that the
  // table's planes do not refuse a box smaller than they are.
  if (set == KeywordSet::kSimulation)
    for (int i = 1; i <= 6; ++i) {
      args.push_back("--set");
      args.push_back("IPLANE" + std::to_string(i) + "=1");
    }
  for (const Keyword& k : given) {
    switch (keywordKind(k.name, set)) {
      case KeywordKind::kRecord: {
        std::string name = k.name;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        args.push_back("--set");
        args.push_back(name + "=" + k.text);
        break;
      }
      case KeywordKind::kOption:
        args.push_back(std::string(optionOf(k.name, set)->option) + "=" + k.text);
        break;
      case KeywordKind::kFlag:
        if (k.text == "1") args.emplace_back(optionOf(k.name, set)->option);
        break;
      case KeywordKind::kNone:
        error = "unknown setting " + k.name;
        return std::nullopt;
    }
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(args.size()), argv.data(), error);
}

}  // namespace mc::py

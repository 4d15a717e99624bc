/*
 * Turns the command line, and the parameter files it names, into one set of options or one error
 * message. The arguments are gone through once; if a parameter file held keys that stand for
 * options, a longer argument list is built with those keys in front and gone through afresh.
 * Combinations of options are judged last, when the whole set is known. Model settings are
 * gathered as text in the order given, and applySetting stores one of them in a parameter set.
 * Failures come back as text or an empty result, so a caller must look before using it.
 */
#include "app/options.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "app/checkmessages.h"
#include "app/dialogtexts.h"
#include "app/recordkeys.h"
#include "ensemble/runparamsfile.h"
#include "model/derived.h"
#include "model/reducedtemperature.h"
#include "output/exporters.h"
#include "output/hdf5export.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/textcase.h"

namespace mc {

namespace {

// The number after a prefix ("IPLANE3" -> 3) when it lies in lo..hi, else 0.
int suffixNumber(std::string_view name, std::string_view prefix, int lo, int hi) {
  // A name equal to the prefix is turned away here as well, so there is at least one character
  // after it and digits[0] below can be read.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view digits = name.substr(prefix.size());
  int n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole rest must be digits: "IPLANE3x" stops short of the end and gives 0. A leading zero
  // is refused too, so "IPLANE03" is not a second spelling of IPLANE3.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '0') return 0;
  return n >= lo && n <= hi ? n : 0;
}

// Splits "NAME=VALUE"; false without an equals sign or a name.
bool splitSetting(std::string_view text, std::pair<std::string, std::string>& out) {
  // The first equals sign splits, so "FNAME4=a=b" gives the name FNAME4 and the value "a=b". A
  // value may be empty, a name may not.
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = trimSpace(text.substr(0, eq));
  if (name.empty()) return false;
  out = {std::string(name), std::string(trimSpace(text.substr(eq + 1)))};
  return true;
}

// A whole number in lo..hi, or nothing.
std::optional<int32_t> wholeNumberIn(const std::string& text, int32_t lo, int32_t hi) {
  // Read in 64 bits so that a number just past the 32-bit range is still read and then refused by
  // the limits: 2147483648 fails against hi instead of wrapping. Longer numbers fail in
  // from_chars, which also takes no leading blank or plus sign.
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi)
    return std::nullopt;
  return static_cast<int32_t>(n);
}

// The ensemble options; false with `error` set on a bad value, true when `opt` is one
// of them (taken), and nothing when it is not.
std::optional<bool> parseEnsembleOption(const std::string& opt, int argc, char** argv, int& i,
                                        const std::function<bool(std::string&)>& value,
                                        bool inlineValue, Options& o, std::string& error) {
  constexpr int32_t kMaxCount = 100000;
  if (opt == "--replicas" || opt == "--jobs") {
    std::string text;
    // The value reader has already set the error when it returns false, so the callers pass the
    // failure on without a message of their own.
    if (!value(text)) return false;
    const auto n = wholeNumberIn(text, 1, kMaxCount);
    if (!n) {
      error = "option " + opt + ": \"" + text + "\" is not a whole number in 1.." + std::to_string(kMaxCount);
      return false;
    }
    (opt == "--jobs" ? o.jobs : o.replicas) = *n;
    return true;
  }
  if (opt == "--fit-steps") {
    std::string text;
    if (!value(text)) return false;
    // Without a colon both ends stay empty and the text is refused. "100:200" gives 100 and 200;
    // "1:2:3" fails because "2:3" is no whole number; "100:100" fails because the end must lie
    // after the start.
    const auto colon = text.find(':');
    const auto a = colon == std::string::npos ? std::nullopt : wholeNumberIn(text.substr(0, colon), 1, 2147483647);
    const auto b = colon == std::string::npos ? std::nullopt : wholeNumberIn(text.substr(colon + 1), 1, 2147483647);
    if (!a || !b || *a >= *b) {
      error = "option --fit-steps: \"" + text + "\" is not A:B with whole numbers 1 <= A < B";
      return false;
    }
    o.fitSteps = std::make_pair(*a, *b);
    return true;
  }
  if (opt == "--analyse") {
    // The files up to the next option; at least one.
    if (inlineValue) {
      std::string file;
      // Cannot fail for an inline value, so the result is not looked at. An empty one, as in
      // "--analyse=", adds no file, but the arguments that follow may still supply some.
      value(file);
      if (!file.empty()) o.analyse.push_back(file);
    }
    while (i + 1 < argc && std::string_view(argv[i + 1]).rfind("--", 0) != 0) o.analyse.emplace_back(argv[++i]);
    if (o.analyse.empty()) {
      error = "option --analyse needs at least one lattice file";
      return false;
    }
    o.batch = true;  // nothing to show: the analysis runs headless
    return true;
  }
  if (opt == "--merge") {
    // The folders up to the next option; at least one.
    o.mergeGiven = true;
    if (inlineValue) {
      std::string dir;
      value(dir);
      if (!dir.empty()) o.merge.emplace_back(dir);
    }
    // Up to the next option; a folder whose name begins with '-' comes after "--".
    while (i + 1 < argc && argv[i + 1][0] != '-') o.merge.emplace_back(argv[++i]);
    return true;
  }
  if (opt == "--complete-only" && !inlineValue) {
    o.completeOnly = true;
    return true;
  }
  // Nothing, unlike false, lets the caller go on to try the remaining options with the same
  // argument.
  return std::nullopt;
}

// --kT VALUE: a finite kT/J greater than zero; false with `error` set otherwise.
bool parseReducedTemperature(const std::string& text, Options& o, std::string& error) {
  double kT = 0;
  const std::string_view t = trimSpace(text);
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), kT);
  // from_chars reads "inf" and "nan" as numbers, so the finite test is needed beside the
  // comparison with zero. Text left over after the number, as in "0.5x", is refused as well.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(kT) || !(kT > 0)) {
    error = "option --kT: \"" + printable(text) + "\" is not accepted: kT/J must be a finite number greater than zero";
    return false;
  }
  o.kT = kT;
  return true;
}

// Trims and folds case just as applySetting does, so a setting typed as "tempk" is also noticed
// when it would contradict --kT.
bool isTempkSetting(const std::string& name) { return upperCase(trimSpace(name)) == "TEMPK"; }

}  // namespace

// Matches the name without regard to case against the numbered parameters, then the planes, then
// the file names. Returns an empty SettingError when the value was stored, otherwise the message;
// names and values are echoed through printable so that control characters do not reach the
// terminal.
SettingError applySetting(RunParams& p, const std::string& name, const std::string& value) {
  const std::string key = upperCase(trimSpace(name));
  auto refused = [&](DialogField field, int index, const char* what) {
    return SettingError{optionFieldName(field, index) + ": \"" + printable(value) + "\" " + what};
  };
  // storeSettingText does the work and answers with the rule that was broken, or an empty string.
  // The rule is then put behind the field's name and the refused text.
  auto stored = [&](DialogField field, int index) {
    const std::string rule = storeSettingText(p, field, index, value);
    return rule.empty() ? SettingError{} : refused(field, index, rule.c_str());
  };
  for (int n = 1; n <= 13; ++n)
    if (key == paramName(n)) return stored(DialogField::kParam, n);
  // Zero means no match, so a name outside the range, such as IPLANE7, falls through to the
  // unknown names at the end instead of being reported as a bad value.
  if (int i = suffixNumber(key, "IPLANE", 1, 6)) return stored(DialogField::kPlane, i);
  if (int slot = suffixNumber(key, "FNAME", 4, 16)) {
    // Tested before the value is stored, so that a path climbing out of the root folder never gets
    // into the parameters.
    if (!rootRelativeKey(trimSpace(value)))
      return refused(DialogField::kName, slot,
                     "leads outside the root folder (a \"..\" climbs above it)");
    return stored(DialogField::kName, slot);
  }
  // Only this return sets the second member, which lets a caller tell an unknown name from a known
  // one whose value was refused.
  return SettingError{printable(name) + "=" + printable(value) + ": unknown parameter name \"" +
                          printable(name) + "\"",
                      true};
}

// Replaces TEMPK by the temperature that gives the wanted kT/J. The bond energy comes from GAMMA,
// ZCOORD and ATOMSPA in p, so these must have their final values before the call; changing them
// afterwards would leave TEMPK belonging to another kT/J. On failure p is unchanged and the
// message gives the cause.
std::string applyReducedTemperature(RunParams& p, double kT) {
  const std::optional<float> TEMPK = tempkForReducedTemperature(kT, p);
  if (TEMPK) {
    p.param(kTEMPK) = *TEMPK;
    return {};
  }
  char given[32];
  // to_chars writes the shortest text that reads back as the same number, so 0.7 is shown as 0.7.
  // It adds no terminating zero, which is why the string below is built from the two pointers.
  const auto r = std::to_chars(given, given + sizeof given, kT);
  const std::string option = "option --kT " + std::string(given, r.ptr) + ": ";
  char buf[160];
  // Worked out again to tell two failures apart: either there is no usable bond energy, or there
  // is one but the temperature it leads to does not fit a 32-bit real. The second message does its
  // sum in double, so that it can show a value a float cannot hold.
  const float EBOND = bondEnergy(p);
  if (!std::isfinite(EBOND) || !(EBOND > 0.0f))
    std::snprintf(buf, sizeof buf,
                  "GAMMA=%.9g, ZCOORD=%.9g and ATOMSPA=%.9g give no bond energy to measure kT against "
                  "(it must be finite and greater than zero)",
                  static_cast<double>(p.param(kGAMMA)), static_cast<double>(p.param(kZCOORD)),
                  static_cast<double>(p.param(kATOMSPA)));
  else
    std::snprintf(buf, sizeof buf, "it needs TEMPK=%.3g, outside the 32-bit reals (%.3g to %.3g)",
                  static_cast<double>(EBOND) * kT / static_cast<double>(BOLTZ),
                  static_cast<double>(std::numeric_limits<float>::min()),
                  static_cast<double>(std::numeric_limits<float>::max()));
  return option + buf;
}

// Makes text from outside fit for a one-line message: bytes outside printable ASCII become \x and
// two hex digits, and long text is cut. The limit counts input bytes, not characters written, so
// 60 control bytes give 240 characters. A letter outside ASCII in UTF-8 shows as several escapes.
std::string printable(std::string_view text) {
  constexpr std::size_t kEcho = 60;
  std::string out;
  std::size_t shown = 0;
  for (unsigned char c : text) {
    // Reached only when another byte follows the sixtieth, so text of exactly 60 bytes is shown
    // whole and without dots.
    if (shown == kEcho) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // The high half of the byte comes first: a line feed, 0x0A, gives 0 and then a. The loop
      // variable is unsigned, so bytes from 0x80 up cannot become a negative index.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++shown;
  }
  return out;
}

// Looks at the parameters, then the planes, then the file names, and returns the first that
// differs as NAME=VALUE with the value of a; swapping the arguments changes the value shown. An
// empty string means that the two agree. Reals are compared by their bits, so a NaN equals an
// identical NaN, while 0 and -0 differ.
std::string firstDifference(const RunParams& a, const RunParams& b) {
  for (std::size_t n = 0; n < a.PARAM.size(); ++n)
    if (std::bit_cast<uint32_t>(a.PARAM[n]) != std::bit_cast<uint32_t>(b.PARAM[n])) {
      char buf[32];
      // Nine significant digits are enough to tell any two 32-bit reals apart, so the text
      // identifies the value exactly.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(a.PARAM[n]));
      return std::string(paramName(static_cast<int>(n) + 1)) + "=" + buf;
    }
  for (std::size_t n = 0; n < a.IPLANE.size(); ++n)
    if (a.IPLANE[n] != b.IPLANE[n])
      return "IPLANE" + std::to_string(n + 1) + "=" + std::to_string(a.IPLANE[n]);
  for (std::size_t n = 0; n < a.FNAME.size(); ++n)
    if (a.FNAME[n] != b.FNAME[n]) return "FNAME" + std::to_string(n + 1) + "=" + a.FNAME[n];
  return {};
}

// Appends the file's settings to the list and returns an empty string, or returns a message. Lines
// before a bad one have been added by the time it is found, so a caller must drop the list when a
// message comes back.
std::string readParamsFile(const std::filesystem::path& file,
                           std::vector<std::pair<std::string, std::string>>& settings) {
  const std::string shown = printable(file.string());
  // Looked at before it is opened, and opened without blocking: a pipe or a device
  // would hold the program in open() or read() where no stop signal reaches it.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return "cannot read the parameter file " + shown + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "cannot read the parameter file " + shown + ": " + std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "cannot read the parameter file " + shown + ": not a regular file";
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot read the parameter file " + shown + ": " + std::strerror(errno);
  // The name may stand for something else by the time it is opened, so the kind of file is checked
  // again on the descriptor, which can no longer change to another file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "cannot read the parameter file " + shown + ": not a regular file";
  }
  // Read at most one byte past the limit: enough to know the file is too large even
  // when it grows while being read.
  std::string data(kParamsFileLimit + 1, '\0');
  std::size_t have = 0;
  int err = 0;
  // One read may deliver less than was asked for, so reading goes on until the end of the file, an
  // error or a full buffer. A read interrupted by a signal is simply repeated.
  while (have < data.size()) {
    const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    // Kept in a variable because close() below may change errno before the message is made.
    if (n < 0) err = errno;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (err != 0) return "cannot read the parameter file " + shown + ": " + std::strerror(err);
  if (have > kParamsFileLimit)
    return "the parameter file " + shown + " is larger than 1 MiB; it is not read";
  data.resize(have);
  std::string_view all = data;
  // A UTF-8 byte order mark, which some editors put first, would otherwise become part of the
  // first setting's name.
  if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
  int number = 0;
  while (!all.empty()) {
    // Counted before empty lines are skipped, so the number in a message is the one an editor
    // shows.
    ++number;
    const std::size_t end = all.find('\n');
    std::string_view text = all.substr(0, end);
    // A last line without a line feed takes the rest of the text, which ends the loop. Otherwise
    // the line feed is removed together with its line.
    all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    // Needs a string of its own: text becomes a view of it on the next line, and is still used for
    // the split and the message.
    const std::string setting = paramsLineSetting(text);
    text = setting;
    if (text.empty()) continue;
    std::pair<std::string, std::string> s;
    if (!splitSetting(text, s))
      return shown + ":" + std::to_string(number) + ": \"" + printable(text) +
             "\" is not a NAME=VALUE setting";
    settings.push_back(std::move(s));
  }
  return {};
}

namespace {

// The arguments on top of `o`, without the checks of the options together.
std::optional<Options> parseArguments(int argc, char** argv, Options o, std::string& error) {
  std::string tempkFrom;  // the TEMPK setting given, as typed, which --kT would contradict
  std::vector<std::string> operands;  // the arguments after "--"
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      // Everything after "--" is taken as it stands, even words that begin with a dash. Whether
      // operands are allowed at all is settled after the loop, when it is known if --merge was
      // given.
      operands.assign(argv + i + 1, argv + argc);
      break;
    }
    // "--opt=value" and "--opt value" both work for the options with a value.
    std::string opt = a, val;
    bool inlineValue = false;
    if (a.rfind("--", 0) == 0) {
      // Split at the first equals sign, so "--set=NX=10" becomes the option --set with the value
      // "NX=10". The branches for plain switches test inlineValue, and "--batch=1" therefore ends
      // as an unknown option.
      if (auto eq = a.find('='); eq != std::string::npos) {
        opt = a.substr(0, eq);
        val = a.substr(eq + 1);
        inlineValue = true;
      }
    }
    // Gives the option's value from either spelling. In the second form it moves i forward, so the
    // loop does not meet the value again as an option; call it once per option. An inline value
    // may be empty, which is why options that need a file or folder test for that themselves.
    auto value = [&](std::string& out) {
      if (inlineValue) {
        out = val;
        return true;
      }
      if (i + 1 >= argc) {
        error = "option " + opt + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (opt == "--batch" && !inlineValue) {
      o.batch = true;
    } else if (opt == "--default" && !inlineValue) {
      o.useDefault = true;
    } else if ((opt == "--help" && !inlineValue) || a == "-h") {
      o.help = true;
    } else if ((opt == "--version" && !inlineValue) || a == "-V") {
      o.version = true;
    } else if (opt == "--quiet" && !inlineValue) {
      o.quiet = true;
    } else if (const ExportRow* row = exportRowOfOption(opt); row && !inlineValue) {
      // Refused while the arguments are read, so a build without HDF5 says so before any run is
      // planned.
      if (row->name == "hdf5" && !hdf5Available()) {
        error = "option " + opt + ": " + std::string(kHdf5Unavailable) + "; this build has none";
        return std::nullopt;
      }
      o.exports.emplace(row->name);
    } else if (opt == "--grains-uncompressed" && !inlineValue) {
      o.grainsUncompressed = true;
    } else if (opt == "--vtk-format") {
      std::string text;
      if (!value(text)) return std::nullopt;
      if (text != "compressed" && text != "ascii") {
        error = "option " + opt + ": \"" + printable(text) + "\" is not one of compressed, ascii";
        return std::nullopt;
      }
      o.vtkAscii = text == "ascii";
      o.vtkFormatGiven = true;
    } else if (opt == "--grain-connectivity") {
      std::string text;
      if (!value(text)) return std::nullopt;
      if (text != "6" && text != "18" && text != "26") {
        error = "option " + opt + ": \"" + text + "\" is not one of 6, 18, 26";
        return std::nullopt;
      }
      // The text is one of the three accepted words here, so stoi cannot throw.
      o.grainConnectivity = std::stoi(text);
      o.grainConnectivityGiven = true;
    } else if (opt == "--grain-min-volume") {
      std::string text;
      if (!value(text)) return std::nullopt;
      const auto v = wholeNumberIn(text, 1, 2147483647);
      if (!v) {
        error = "option --grain-min-volume: \"" + printable(text) + "\" is not a whole number of sites in 1..2147483647";
        return std::nullopt;
      }
      o.grainMinVolume = v;
    } else if (opt == "--root") {
      std::string dir;
      if (!value(dir)) return std::nullopt;
      if (dir.empty()) {
        error = "option --root needs a folder";
        return std::nullopt;
      }
      o.root = dir;
      o.rootGiven = true;
    } else if (opt == "--seed") {
      std::string text;
      if (!value(text)) return std::nullopt;
      // Wider than the seed itself, so that 4294967296 is read and refused instead of turning into
      // 0 in the cast. A minus sign is not accepted for an unsigned number.
      uint64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
          n > 4294967295ull) {
        error = "option --seed: \"" + printable(text) + "\" is not a whole number in 0..4294967295";
        return std::nullopt;
      }
      o.seed = static_cast<uint32_t>(n);
    } else if (opt == "--engine") {
      std::string text;
      if (!value(text)) return std::nullopt;
      // The engine has a default, so its value alone does not show whether it was asked for. A
      // restart needs to know: without --engine it takes the checkpoint's engine.
      o.engineGiven = true;
      if (text == "exact") {
        o.engine = EngineKind::kExact;
      } else if (text == "parallel") {
        o.engine = EngineKind::kParallel;
      } else {
        error = "option --engine: \"" + text + "\" is not one of exact, parallel";
        return std::nullopt;
      }
    } else if (opt == "--threads") {
      std::string text;
      if (!value(text)) return std::nullopt;
      int n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1 ||
          n > kMaxThreads) {
        error = "option --threads: \"" + text + "\" is not a whole number in 1.." +
                std::to_string(kMaxThreads);
        return std::nullopt;
      }
      o.threads = n;
    } else if (opt == "--periodic" && !inlineValue) {
      o.periodic = true;
    } else if (opt == "--set") {
      std::string text;
      if (!value(text)) return std::nullopt;
      std::pair<std::string, std::string> s;
      if (!splitSetting(text, s)) {
        error = "option --set: \"" + printable(text) + "\" is not a NAME=VALUE setting";
        return std::nullopt;
      }
      if (isTempkSetting(s.first)) tempkFrom = "--set " + printable(text);
      o.settings.push_back(std::move(s));
      o.setGiven = true;
    } else if (opt == "--params") {
      std::string file;
      if (!value(file)) return std::nullopt;
      std::vector<std::pair<std::string, std::string>> lines;
      if (std::string e = readParamsFile(file, lines); !e.empty()) {
        error = e;
        return std::nullopt;
      }
      for (auto& [name, value] : lines) {
        if (isTempkSetting(name)) tempkFrom = "the TEMPK line of --params " + printable(file);
        // Keys that recordKeyNamed knows are set aside with their file's name for parseOptions,
        // which turns them into arguments. The other names join the --set settings in command-line
        // order and are not checked here; applySetting is what reports an unknown one.
        if (recordKeyNamed(name)) o.fileKeys.push_back({printable(file), name, value});
        else o.settings.emplace_back(std::move(name), std::move(value));
      }
      o.paramsGiven = true;
    } else if (opt == "--kT") {
      std::string text;
      if (!value(text) || !parseReducedTemperature(text, o, error)) return std::nullopt;
    } else if (auto taken = parseEnsembleOption(opt, argc, argv, i, value, inlineValue, o, error)) {
      // The branch is entered whenever the option was recognised, even if the optional holds
      // false. False means that its value was bad and that error is already set.
      if (!*taken) return std::nullopt;
    } else if (opt == "--checkpoint-every") {
      std::string text;
      if (!value(text)) return std::nullopt;
      int32_t k = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size() || k < 1) {
        error = "option --checkpoint-every: \"" + text +
                "\" is not a whole number of steps in 1..2147483647";
        return std::nullopt;
      }
      o.checkpointEvery = k;
    } else if (opt == "--restart") {
      std::string file;
      if (!value(file)) return std::nullopt;
      if (file.empty()) {
        error = "option --restart needs a checkpoint file";
        return std::nullopt;
      }
      o.restart = file;
    } else if (opt == "--initial") {
      std::string file;
      if (!value(file)) return std::nullopt;
      if (file.empty()) {
        error = "option --initial needs a lattice file";
        return std::nullopt;
      }
      o.initial = file;
    } else {
      error = "unknown option: " + printable(a);
      return std::nullopt;
    }
    // Recorded without its value, so "--seed=5" is kept as "--seed". parseOptions uses this to let
    // an option on the command line displace the same key of a parameter file.
    if (a.rfind("--", 0) == 0) o.optionsGiven.insert(opt);
  }
  // Checked after the loop because the two may come in either order, on the command line or in a
  // parameter file.
  if (o.kT && !tempkFrom.empty()) {
    error = "option --kT: cannot go with " + tempkFrom + " (both set the temperature)";
    return std::nullopt;
  }
  // The program's only operands are the folders of a merge.
  if (!operands.empty() && !o.mergeGiven) {
    error = "argument " + printable(operands.front()) + ": only --merge takes folders (after --)";
    return std::nullopt;
  }
  o.merge.insert(o.merge.end(), operands.begin(), operands.end());
  // Left alone when --replicas is given too, so that checkedOptions can answer with the message
  // about using both.
  if (o.mergeGiven && o.merge.empty() && !o.replicas) {
    error = "option --merge needs at least one replica folder";
    return std::nullopt;
  }
  if (o.completeOnly && !o.mergeGiven) {
    error = "option --complete-only: goes with --merge";
    return std::nullopt;
  }
  return o;
}

// The checks of the options together.
std::optional<Options> checkedOptions(Options o, std::string& error) {
  if (o.jobs && !o.replicas) {
    error = "option --jobs: goes with --replicas";
    return std::nullopt;
  }
  if (o.replicas && o.restart) {
    error = "option --restart: cannot go with --replicas (each replica is a run of its own)";
    return std::nullopt;
  }
  if (!o.analyse.empty() && (o.restart || o.replicas || o.mergeGiven || o.initial || o.checkpointEvery)) {
    // The last name is reached by elimination, so this chain must cover the same options as the
    // condition above. If several were given, the first in this order is named.
    error = std::string("option --analyse: cannot go with ") +
            (o.restart      ? "--restart"
             : o.replicas   ? "--replicas"
             : o.mergeGiven ? "--merge"
             : o.initial    ? "--initial"
                            : "--checkpoint-every") +
            " (it analyses lattices without simulating)";
    return std::nullopt;
  }
  if (o.initial && (o.restart || o.replicas || o.mergeGiven || !o.batch)) {
    error = std::string("option --initial: ") +
            (o.restart      ? "cannot go with --restart (a continued run has its lattice)"
             : o.replicas   ? "cannot go with --replicas"
             : o.mergeGiven ? "cannot go with --merge (which makes no run)"
                            : "works with --batch only");
    return std::nullopt;
  }
  if (o.replicas && o.mergeGiven) {
    error = "option --merge: cannot go with --replicas (which merges its own replicas)";
    return std::nullopt;
  }
  // A merge only reads replica folders made by runs: what would choose how a run goes
  // has nothing to act on, and would silently be ignored.
  if (o.mergeGiven && !o.replicas) {
    // Names the first of these that was given. Seed, temperature and minimum volume are tested for
    // being present, not for their value, so "--seed 0" counts as given.
    const char* ignored = o.restart                  ? "--restart"
                          : o.seed                   ? "--seed"
                          : o.setGiven               ? "--set"
                          : o.paramsGiven            ? "--params"
                          : o.kT                     ? "--kT"
                          : o.grainConnectivityGiven ? "--grain-connectivity"
                          : o.grainMinVolume         ? "--grain-min-volume"
                                                     : nullptr;
    if (ignored) {
      error = std::string("option ") + ignored +
              ": cannot go with --merge (which makes no run, it reads the replicas' files)";
      return std::nullopt;
    }
  }
  // The connectivity is a setting of the grain analysis, which only --grains asks for.
  if (o.grainConnectivityGiven && !o.exports.contains("grains")) {
    error = "option --grain-connectivity: goes with --grains";
    return std::nullopt;
  }
  if (o.grainMinVolume && !o.exports.contains("grains")) {
    error = "option --grain-min-volume: goes with --grains";
    return std::nullopt;
  }
  if (o.vtkFormatGiven && !o.exports.contains("vtk")) {
    error = "option --vtk-format: goes with --vtk";
    return std::nullopt;
  }
  if (o.replicas && o.seed && static_cast<uint64_t>(*o.seed) + static_cast<uint64_t>(*o.replicas) - 1 > 4294967295ull) {
    // The last seed is the first plus the count less one, added in 64 bits so that the sum cannot
    // wrap. Seed 4294967290 with 6 replicas ends exactly at 4294967295 and passes; with 7 it is
    // refused.
    error = "option --replicas: \"" + std::to_string(*o.replicas) + "\" with --seed " +
            std::to_string(*o.seed) + " takes the seeds past 4294967295";
    return std::nullopt;
  }
  // Checkpoints belong to headless runs, which end by themselves and can be killed.
  if (!o.batch && !o.help && !o.version && (o.checkpointEvery || o.restart)) {
    // Requests for help or the version are let through, since they start no run.
    error = std::string("option ") + (o.restart ? "--restart" : "--checkpoint-every") +
            " works with --batch only";
    return std::nullopt;
  }
  // A continued run without --engine takes the engine and boundary of its checkpoint,
  // against which --periodic is then checked.
  if (o.engine == EngineKind::kExact && !(o.restart && !o.engineGiven) && o.periodic) {
    error = "option --periodic needs --engine parallel: the exact engine keeps the clamped box";
    return std::nullopt;
  }
  return o;
}

}  // namespace

// Without option keys in a parameter file, one pass and the joint checks are enough. With them,
// the first pass serves to find the keys and the options typed by the user; the options returned
// come from a second pass over the combined arguments.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  std::optional<Options> given = parseArguments(argc, argv, Options{}, error);
  if (!given || given->fileKeys.empty()) return given ? checkedOptions(std::move(*given), error) : given;
  // The keys become the arguments of their options, in front of the command line's own,
  // which so override them; each is read alone first, for a message naming it.
  std::vector<std::string> args{argc > 0 ? argv[0] : "mcgrain"};
  std::string taken, file;
  for (const Options::FileKey& k : given->fileKeys) {
    // Cannot be null: a name gets into fileKeys only after the same lookup has found it.
    const RecordKey* row = recordKeyNamed(k.name);
    // Skipped before its value is looked at, so a bad value in the file does no harm when the
    // command line gives that option itself.
    if (!row->option.empty() && given->optionsGiven.contains(row->option)) continue;
    const std::string shown = k.file + ": " + std::string(row->name);
    std::string rule;
    const auto more = row->arguments(k.value, rule);
    if (!more) {
      error = shown + ": \"" + printable(k.value) + "\" " + rule;
      return std::nullopt;
    }
    // Begins with the program's name because parseArguments starts at index 1.
    std::vector<std::string> alone{args[0]};
    alone.insert(alone.end(), more->begin(), more->end());
    std::vector<char*> ptrs;
    for (std::string& s : alone) ptrs.push_back(s.data());
    // Only the verdict and the message matter here; the options read are dropped. Contradictions
    // between keys are not seen in this step and are left to the joint checks at the end.
    if (!parseArguments(static_cast<int>(ptrs.size()), ptrs.data(), Options{}, error)) {
      // "option --seed: ..." said of the key.
      const std::string prefix = "option " + std::string(row->option) + ": ";
      // The message names the key instead of an option the user never typed. A message that does
      // not begin with that option's name is kept whole.
      error = shown + ": " + (error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
      return std::nullopt;
    }
    args.insert(args.end(), more->begin(), more->end());
    taken += (taken.empty() ? "" : " ") + std::string(row->name) + "=" + printable(k.value);
    if (file.empty()) file = k.file;
  }
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Taken after the last argument has been added, because a growing vector may move its strings
  // and leave earlier pointers dangling. The list must stay unchanged while they are in use.
  std::vector<char*> ptrs;
  for (std::string& s : args) ptrs.push_back(s.data());
  // The --params arguments are still in the list, so the files are read again. The keys found this
  // time go into fileKeys as before but are not turned into arguments once more.
  std::optional<Options> o = parseArguments(static_cast<int>(ptrs.size()), ptrs.data(), Options{}, error);
  if (!o) return o;
  // The second pass also counted the options made from keys. Putting back the first pass's set
  // keeps this a record of what was typed on the command line.
  o->optionsGiven = given->optionsGiven;
  // A contradiction the command line alone does not have comes from the keys taken.
  std::string alone;
  // If the command line contradicts itself even without the keys, the error is given without
  // mentioning the file. The text from this trial check is thrown away.
  if (!checkedOptions(*given, alone) || taken.empty()) return checkedOptions(std::move(*o), error);
  std::optional<Options> checked = checkedOptions(std::move(*o), error);
  // The prefix lists all the keys taken, not just those in conflict, and names the file that the
  // first of them came from.
  if (!checked) error = file + ": " + taken + ": " + error;
  return checked;
}

// Returns an empty string when the desktop program can take the options. It is asked only once a
// display has been found; without one the same options go to a headless run, where both of these
// are allowed.
std::string desktopOptionError(const Options& o) {
  if (o.engine == EngineKind::kParallel)
    return "option --engine parallel needs --batch: the desktop program sets up a parallel "
           "run in its own dialog, File > Research run...";
  if (o.kT)
    return "option --kT needs --batch: the desktop program takes kT/J in its research dialog, "
           "File > Research run...";
  return {};
}

// One string made of adjacent literals, so each line must carry its own line feed. Limits and
// option names are typed out here, not taken from the parser, and a change to either there has to
// be repeated in this text by hand.
std::string usageText() {
  return "usage: mcgrain [--batch] [--default] [--root DIR] [--seed N]\n"
"               [--set NAME=VALUE]... [--params FILE] [--kT VALUE]\n"
         "               [--images] [--vtk [--vtk-format compressed|ascii]] [--hdf5]\n"
         "               [--engine exact|parallel] [--threads N] [--periodic]\n"
         "               [--grains [--grain-connectivity 6|18|26] [--grain-min-volume V]\n"
         "                         [--grains-uncompressed]]\n"
         "               [--replicas N [--jobs J]] [--merge [--complete-only] DIR...]\n"
         "               [--fit-steps A:B] [--checkpoint-every K] [--restart FILE] [--quiet]\n"
         "               [--initial FILE[:ARRAY]] [--analyse FILE...]\n"
         "               [--help|-h] [--version|-V] [-- DIR...]\n"
         "  --batch           one calculation without windows; the report goes to standard output\n"
         "  --default         the built-in parameter table (\"Run Default\"); otherwise the\n"
         "                    dialogs' texts (\"Run Code\")\n"
         "  --root DIR        folder that stands for the drive c: and the working folder\n"
         "                    (default: the working folder)\n"
         "  --seed N          reproducible random numbers, N in 0..4294967295\n"
         "  --set NAME=VALUE  one parameter: NX NY NZ NQ NITER NNEIGH TEMPK DX NOUTPUT GAMMA\n"
         "                    ZCOORD ATOMSPA MISPAR, IPLANE1..IPLANE6, FNAME4..FNAME16\n"
         "  --params FILE     NAME=VALUE lines ('#' starts a comment)\n"
         "  --kT VALUE        the temperature as kT/J, J the energy of one unlike bond:\n"
         "                    sets TEMPK (not with a TEMPK setting); 0.5 to 1 suits grain\n"
         "                    statistics, the built-in table has about 4.14\n"
         "  --images          PNG pictures of the sections and the plots at every output step\n"
         "  --vtk             the lattice as VTK image data at every output step\n"
         "  --hdf5            the lattice of every output step in MC/lattice.h5 (with the\n"
         "                    grain ids under --grains) and MC/lattice.xdmf describing it\n"
         "  --vtk-format F    compressed (default): UInt8/16/32 cells by NQ, zlib, with the\n"
         "                    grain ids (GrainId) under --grains; ascii: Int32 text\n"
         "  --engine E        exact (default): the classic sequential step; parallel: the\n"
         "                    same site rule on every core, attempts ordered by lattice blocks\n"
         "  --threads N       threads of the run, 1..1024 (default: every core it may use):\n"
         "                    the parallel engine's, the grain statistics' and the exports'\n"
         "                    (the exact engine steps on one thread)\n"
         "  --periodic        periodic box in x, y and z (parallel engine)\n"
         "  --grains          3-D grain statistics at every output step (c:\\MC\\grains)\n"
         "  --grain-connectivity 6|18|26\n"
         "                    neighbours through which sites of one orientation form one\n"
         "                    grain: faces (6), faces and edges (18), all (26); default 26\n"
         "                    when NNEIGH is 26 (the energy's neighbours), else 6\n"
         "  --grain-min-volume V\n"
         "                    the summary, distributions and tracking take grains of at\n"
         "                    least V sites (default 1), faces counted among them only\n"
         "  --grains-uncompressed\n"
         "                    the per-grain table of a step of more than 10 million grains as\n"
         "                    plain grains_NNNN.csv too (otherwise grains_NNNN.csv.gz, zlib)\n"
         "  --replicas N      with --batch: N replicas with seeds S, S+1, ... (S from --seed,\n"
         "                    else the clock) in ROOT/replica-001 ..., then their ensemble\n"
         "                    statistics in ROOT/ensemble\n"
         "  --jobs J          replicas run at a time (default: as many as fit the cores,\n"
         "                    counting each replica's threads)\n"
         "  --merge DIR...    the ensemble statistics of replica folders, into ROOT/ensemble;\n"
         "                    a replica root made by --replicas stands for all its replicas\n"
         "  --complete-only   with --merge: leave out (and name) the replicas that are\n"
         "                    missing or incomplete instead of refusing\n"
         "  --fit-steps A:B   steps of the growth exponent fit (default: the later half)\n"
         "  --checkpoint-every K  with --batch: replace MC/restart/checkpoint.bin after\n"
         "                    every K-th step\n"
         "  --restart FILE    with --batch: continue the run a checkpoint holds, from the\n"
         "                    step after it, on its engine and boundary (either engine)\n"
         "  --initial FILE[:ARRAY]  with --batch: start from the lattice of a VTK image file\n"
         "                    (.vti, an integer cell or point array; ARRAY names one of several);\n"
         "                    its box sets NX, NY, NZ, its values must lie in 1..NQ\n"
         "  --analyse FILE... the output step analysis of lattice files (as --initial reads\n"
         "                    them, checkpoints, .pvd collections), in order, without simulating\n"
         "  --quiet           no progress line on standard error\n"
         "  -h, --help        this list;  -V, --version  the program's name and version\n"
         "Every option with a value is also taken as --option=value; \"--\" ends the\n"
         "options (the folders of --merge may follow it).\n"
         "Exit status: 0 finished, 1 a file or the run failed, 2 the command line (or a\n"
         "--params file) cannot be used, 3 a parameter value or file name is refused,\n"
         "4 the root folder is in use by another run, 128+N stopped by signal N (SIGINT,\n"
         "SIGTERM, SIGHUP, SIGPIPE) after a complete step.\n";
}

}  // namespace mc

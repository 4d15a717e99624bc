/*
 * Reads the result files of finished runs back and refuses a folder that is incomplete. A
 * FolderReader takes the parameter record first, because it names other files and gives the
 * numbers of steps; the growth, the output steps and the grain tables are then checked against
 * those numbers. A failed check throws a Problem, which read() turns into the returned text.
 * readReplicaFolders does this for several folders in the order given and also demands that they
 * be different runs with matching parameters.
 */
#include "output/replicafolder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "model/runparams.h"
#include "output/growthhistory.h"
#include "platform/files.h"
#include "platform/freeform.h"

namespace mc {

namespace {

namespace fs = std::filesystem;

// Nothing means the file could not be opened; an empty file gives an empty text. Binary mode
// leaves line ends as they are, and splitLines drops the carriage returns.
std::optional<std::string> slurpFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

// The lines are views into `text`, whose owner has to outlive them. A newline at the end adds no
// empty line: "a\nb\n" gives two, while "a\n\nb" gives three.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text = text.substr(nl + 1);
  }
  return lines;
}

// Empty fields are kept, so "1,,3" gives three and an empty line gives one; the column count
// depends on this.
std::vector<std::string_view> splitFields(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto p = line.find(sep);
    out.push_back(line.substr(0, p));
    if (p == std::string_view::npos) break;
    line = line.substr(p + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A blank or "nan" reads as NaN, a missing value, while text that is not a number gives nothing.
// Callers that need a real value have to test for both.
std::optional<double> number(std::string_view s) {
  s = trim(s);
  if (s.empty() || s == "nan" || s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  // from_chars does not take a leading plus sign, so "+1.5" is read without it.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end has to be reached, so "12abc" is refused and not read as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Stricter than number(): a blank gives nothing, and so does "1e3", where reading stops at the
// "e".
std::optional<int32_t> wholeNumber(std::string_view s) {
  s = trim(s);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A count of successful reorientations: a whole number, zero or more, as written.
std::optional<double> successCount(std::string_view s) {
  s = trim(s);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return static_cast<double>(v);
}

// The blank-separated items of a free-form line.
std::vector<std::string_view> items(std::string_view line) {
  // A run of blanks separates once and makes no empty items, unlike splitFields.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The step of a line "... # <step> ...", if it has one.
std::optional<int32_t> stepAfterHash(std::string_view line) {
  // For "Iteration # 20" the digits after the first '#' give 20. Without digits there, wholeNumber
  // gets an empty text and gives nothing.
  const auto h = line.find('#');
  if (h == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim(line.substr(h + 1));
  std::size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  return wholeNumber(rest.substr(0, n));
}

// Carries the text of a refusal from fail() up to read(), through however many calls lie between.
struct Problem {
  std::string text;
};

// Blocks "Iteration # step" followed by rows of two reals (label, mean count).
std::vector<std::pair<int32_t, std::vector<double>>> frequencyBlocks(std::string_view text) {
  // The first column has to read as a number but is not kept. Other lines, and rows before the
  // first heading, are passed over here; a block left short by this is refused later, in
  // readOutputs.
  std::vector<std::pair<int32_t, std::vector<double>>> blocks;
  for (std::string_view line : splitLines(text)) {
    if (auto step = stepAfterHash(line)) {
      blocks.push_back({*step, {}});
      continue;
    }
    const auto it = items(line);
    if (it.size() != 2 || blocks.empty()) continue;
    const auto a = number(it[0]), b = number(it[1]);
    if (a && b) blocks.back().second.push_back(*b);
  }
  return blocks;
}

class FolderReader {
 public:
  explicit FolderReader(const fs::path& dir) : dir_(dir), paths_(dir) {}

  // Catches Problem alone; another exception, such as one from lack of memory, goes on to the
  // caller.
  std::variant<ReplicaFolder, std::string> read() {
    try {
      return readAll();
    } catch (const Problem& p) {
      return p.text;
    }
  }

 private:
  // Does not return, so code after a failed check may use the value it checked.
  [[noreturn]] void fail(const std::string& what) const { throw Problem{dir_.string() + ": " + what}; }

  std::string fileText(const fs::path& p, const std::string& shown) const {
    // Cleared first, so that the message does not give the reason of some earlier failure.
    errno = 0;
    auto text = slurpFile(p);
    if (!text) fail("cannot read " + shown + (errno ? ": " + std::string(std::strerror(errno)) : ""));
    return *text;
  }

  // A result file named by the record, as the run resolved it.
  std::pair<fs::path, std::string> resultFile(const ParamsFile& params, int slot) const {
    const auto name = settingValue(params, "FNAME" + std::to_string(slot));
    if (!name || name->empty()) fail(std::string(kRunParamsFile) + " names no file FNAME" + std::to_string(slot));
    fs::path p;
    try {
      // The mapper is rooted at the replica's folder, so the program name in the record leads to a
      // file of this replica.
      p = paths_.resolve(*name);
    } catch (const std::exception& e) {
      fail(*name + ": " + e.what());
    }
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) fail("the result file " + *name + " is missing");
    return {p, *name};
  }

  int32_t count(const ParamsFile& params, const char* name) const {
    const auto v = settingValue(params, name);
    const auto f = v ? number(*v) : std::nullopt;
    // A blank value reads as NaN and counts as missing too.
    if (!f || std::isnan(*f)) fail(std::string(kRunParamsFile) + " has no value for " + name);
    // Goes through float and integerForm, not a plain integer parse, so the record may write the
    // number as a real.
    return integerForm(static_cast<float>(*f));
  }

  ReplicaFolder readAll() {
    std::error_code ec;
    // The forms that take an error code are used so that a file system error ends in a refusal,
    // not in an exception.
    if (!fs::is_directory(dir_, ec)) fail("not a folder");
    const fs::path paramsPath = dir_ / kRunParamsFile;
    if (!fs::is_regular_file(paramsPath, ec))
      fail(std::string("not a replica folder: it has no ") + kRunParamsFile);
    ReplicaFolder out;
    out.params = parseParamsText(fileText(paramsPath, kRunParamsFile));
    out.data.name = dir_.string();
    fs::path normal = dir_.lexically_normal();
    // A path with a slash at its end, "runs/r1/", has an empty last part; its parent is "runs/r1",
    // which gives the label "r1".
    if (normal.filename().empty()) normal = normal.parent_path();
    out.data.label = normal.filename().string();
    out.data.seed = out.params.seed;
    const int32_t NITER = count(out.params, "NITER");
    const int32_t NOUTPUT = count(out.params, "NOUTPUT");
    readGrowth(out, NITER);
    // The division gives the number of output steps: 105 steps with output at each 10th make 10,
    // the last at step 100. A NOUTPUT below 1 makes none and would not do as a divisor.
    readOutputs(out, NOUTPUT >= 1 ? NITER / NOUTPUT : 0, NOUTPUT);
    readGrains(out, NOUTPUT >= 1 ? NITER / NOUTPUT : 0);
    return out;
  }

  void readGrowth(ReplicaFolder& out, int32_t NITER) const {
    const auto [mgPath, mgName] = resultFile(out.params, 9);
    std::vector<GrowthRecord>& g = out.data.growth;
    // Held in a variable because the lines, and the size text inside them, are views into it.
    const std::string mgText = fileText(mgPath, mgName);
    const auto mgLines = splitLines(mgText);
    for (std::size_t i = 0; i < mgLines.size(); ++i) {
      const auto size = meanSizeLine(mgLines[i]);
      if (!size) continue;
      // A mean intercept is a length: finite and greater than zero (the fit takes its
      // logarithm).
      const auto v = number(size->size);
      // isfinite also turns away the NaN that number() makes of a blank, as after a line ending in
      // "=".
      if (!v || !std::isfinite(*v) || *v <= 0)
        fail("the mean grain size file " + mgName + " line " + std::to_string(i + 1) + ": \"" +
             std::string(trim(size->size)) +
             "\" is not a mean intercept (a finite number greater than zero)");
      // The successes are a filler until the second half of this method puts in the counts.
      g.push_back({size->MCSTEP, *v, 0.0});
    }
    // Comes before the order check, which indexes up to NITER. Together they leave step s + 1 at
    // index s, and the loop over the successes relies on that.
    if (static_cast<int32_t>(g.size()) != NITER)
      fail("the mean grain size file " + mgName + " has " + std::to_string(g.size()) + " of the " +
           std::to_string(NITER) + " steps");
    for (int32_t s = 0; s < NITER; ++s)
      if (g[s].MCSTEP != s + 1) fail("the mean grain size file " + mgName + " is not in step order");

    const fs::path sp = dir_ / kSuccessesFile;
    if (!fs::is_regular_file(sp)) fail(std::string(kSuccessesFile) + " is missing");
    const std::string spText = fileText(sp, kSuccessesFile);
    const auto lines = splitLines(spText);
    if (lines.empty() || lines[0] != kSuccessesHeader)
      fail(std::string(kSuccessesFile) + " does not begin with the line " + kSuccessesHeader);
    int32_t rows = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const auto f = splitFields(lines[i], ',');
      const auto step = f.size() == 2 ? wholeNumber(f[0]) : std::nullopt;
      // The next row has to be step rows + 1, which refuses gaps, repeats and swapped rows. A line
      // without exactly two fields has no step and fails here, so f[1] exists below; the test
      // against NITER keeps g[rows] in range.
      if (!step || *step != rows + 1 || rows >= NITER)
        fail(std::string(kSuccessesFile) + " line " + std::to_string(i + 1) + ": \"" +
             std::string(lines[i]) + "\" is not the next step's count");
      const auto v = successCount(f[1]);
      if (!v)
        fail(std::string(kSuccessesFile) + " line " + std::to_string(i + 1) + ": \"" +
             std::string(trim(f[1])) + "\" is not a success count (a whole number, zero or more)");
      g[rows++].successes = *v;
    }
    if (rows != NITER)
      fail(std::string(kSuccessesFile) + " has " + std::to_string(rows) + " of the " +
           std::to_string(NITER) + " steps");
  }

  void readOutputs(ReplicaFolder& out, int32_t outputs, int32_t NOUTPUT) const {
    const auto [gsPath, gsName] = resultFile(out.params, 16);
    const auto [sdPath, sdName] = resultFile(out.params, 6);
    const auto [pePath, peName] = resultFile(out.params, 5);
    // The text may be a temporary, as the blocks hold numbers and no views into it.
    const auto sizes = frequencyBlocks(fileText(gsPath, gsName));
    const auto sides = frequencyBlocks(fileText(sdPath, sdName));
    std::vector<std::pair<int32_t, double>> perims;
    const std::string peText = fileText(pePath, peName);
    for (std::string_view line : splitLines(peText)) {
      const auto step = stepAfterHash(line);
      const auto eq = line.rfind('=');
      if (!step || eq == std::string_view::npos) continue;
      if (const auto v = number(line.substr(eq + 1))) perims.push_back({*step, *v});
    }
    // The three counts are checked before the loop below, which uses one index for all three
    // lists.
    auto complete = [&](std::size_t have, const std::string& name, const char* what) {
      if (static_cast<int32_t>(have) != outputs)
        fail("the " + std::string(what) + " file " + name + " has " + std::to_string(have) +
             " of the " + std::to_string(outputs) + " output steps");
    };
    complete(sizes.size(), gsName, "grain size distribution");
    complete(sides.size(), sdName, "number-of-sides");
    complete(perims.size(), peName, "perimeter");
    for (int32_t o = 0; o < outputs; ++o) {
      // Output steps are multiples of NOUTPUT: with 100, the third (o = 2) is step 300.
      const int32_t step = (o + 1) * NOUTPUT;
      OutputRecord r;
      r.MCSTEP = step;
      auto take = [&](const auto& block, auto& into, const std::string& name) {
        // The record's own length says how many rows a block must have, so a short block is
        // refused and a long one cannot run past the end in the copy.
        if (block.first != step || block.second.size() != into.size())
          fail("the block of step " + std::to_string(step) + " in " + name + " is incomplete");
        std::copy(block.second.begin(), block.second.end(), into.begin());
      };
      take(sizes[o], r.sizeFreq, gsName);
      take(sides[o], r.sideFreq, sdName);
      if (perims[o].first != step)
        fail("the perimeter file " + peName + " has no line for step " + std::to_string(step));
      r.perimeter = perims[o].second;
      out.data.outputs.push_back(r);
    }
  }

  // A CSV file under one header line: the columns before `firstValue` name a row.
  KeyedTable csvTable(const fs::path& p, std::size_t keyColumnsWanted, bool keyBeforeCount) const {
    // Messages name the file by its path within the replica.
    const std::string shown = fs::relative(p, dir_).generic_string();
    const std::string text = fileText(p, shown);
    const auto lines = splitLines(text);
    if (lines.empty() || lines[0].empty()) fail(shown + " has no header line");
    const auto header = splitFields(lines[0], ',');
    std::size_t keys = keyColumnsWanted;
    // The columns before the first one whose name contains "count" are the key:
    // "kind,low,high,count,share" has three. Without such a name the first column alone is the
    // key.
    if (keyBeforeCount) {
      keys = 1;
      for (std::size_t c = 0; c < header.size(); ++c)
        if (std::string_view(header[c]).find("count") != std::string_view::npos) {
          keys = c;
          break;
        }
    }
    // A header narrower than the wanted key makes every column a key column.
    keys = std::min(keys, header.size());
    KeyedTable t;
    for (std::size_t c = 0; c < header.size(); ++c)
      (c < keys ? t.keyColumns : t.valueColumns).emplace_back(trim(header[c]));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const auto f = splitFields(lines[i], ',');
      // Rows as wide as the header keep the values lined up with valueColumns.
      if (f.size() != header.size())
        fail(shown + " line " + std::to_string(i + 1) + " has " + std::to_string(f.size()) +
             " fields under a header of " + std::to_string(header.size()));
      KeyedTable::Row row;
      for (std::size_t c = 0; c < f.size(); ++c) {
        if (c < keys) {
          row.key.emplace_back(trim(f[c]));
          continue;
        }
        // A blank cell is stored as NaN, a missing value; a cell with other text refuses the file.
        const auto v = number(f[c]);
        if (!v) fail(shown + " line " + std::to_string(i + 1) + ": \"" + std::string(f[c]) + "\" is not a number");
        row.values.push_back(*v);
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  }

  void readGrains(ReplicaFolder& out, int32_t outputs) const {
    const fs::path summary = paths_.resolve("c:\\MC\\grains\\summary.csv");
    std::error_code ec;
    // The grain tables are optional: without a summary the folder is still accepted, and
    // grainSummary stays unset.
    if (!fs::is_regular_file(summary, ec)) return;
    out.data.grainSummary = csvTable(summary, 1, false);
    if (static_cast<int32_t>(out.data.grainSummary->rows.size()) != outputs)
      fail("MC/grains/summary.csv has " + std::to_string(out.data.grainSummary->rows.size()) +
           " of the " + std::to_string(outputs) + " output steps");
    std::vector<std::pair<int32_t, fs::path>> dists;
    for (const auto& e : fs::directory_iterator(summary.parent_path(), ec)) {
      const std::string name = e.path().filename().string();
      constexpr std::string_view prefix = "distributions_", suffix = ".csv";
      // The length test asks for at least one character between prefix and suffix, which also
      // keeps the substr below in range. "distributions_0010.csv" leaves "0010", step 10; a middle
      // that is not a whole number is passed over.
      if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
          name.substr(name.size() - suffix.size()) != suffix)
        continue;
      const auto step = wholeNumber(std::string_view(name).substr(
          prefix.size(), name.size() - prefix.size() - suffix.size()));
      if (step) dists.emplace_back(*step, e.path());
    }
    // A directory is listed in no set order; sorting by step fixes the order of the tables in the
    // result.
    std::sort(dists.begin(), dists.end());
    for (const auto& row : out.data.grainSummary->rows) {
      // key[0] exists, since a header line that is not empty has at least one column and the
      // summary is read with one key column.
      const auto step = wholeNumber(row.key[0]);
      if (!step) fail("MC/grains/summary.csv has a row whose step is \"" + row.key[0] + "\"");
      // A step in the summary without its distributions file refuses the folder, before the tables
      // are parsed.
      if (std::none_of(dists.begin(), dists.end(), [&](const auto& d) { return d.first == *step; })) {
        char name[48];
        std::snprintf(name, sizeof name, "distributions_%04d.csv", static_cast<int>(*step));
        fail(std::string("MC/grains/") + name + " is missing");
      }
    }
    for (const auto& [step, path] : dists) out.data.grainDistributions.push_back({step, csvTable(path, 0, true)});
  }

  fs::path dir_;
  PathMapper paths_;
};

}  // namespace

std::variant<ReplicaFolder, std::string> readReplicaFolder(const fs::path& dir) {
  return FolderReader(dir).read();
}

std::variant<std::vector<ReplicaData>, std::string> readReplicaFolders(std::span<const fs::path> dirs,
                                                                       std::vector<std::string>* leftOut,
                                                                       const ParamComparison& compare) {
  std::vector<ReplicaData> data;
  std::optional<ParamsFile> first;
  // A folder given twice, or two runs of one seed, are the same sample twice: they
  // would shrink the standard errors without adding anything.
  std::map<fs::path, fs::path> seen;
  std::map<uint32_t, fs::path> seeds;
  for (const auto& dir : dirs) {
    std::error_code ec;
    // Makes "r1" and "./r1" one entry; when the path cannot be resolved, it is compared as it was
    // given.
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    // emplace keeps the earlier entry, so the message can name the first spelling. The test comes
    // before the reading, so a repeated folder is refused even if it is also incomplete.
    if (auto [it, fresh] = seen.emplace(ec ? dir : canonical, dir); !fresh)
      return "the replica " + dir.string() + " is given twice (also as " + it->second.string() + ")";
    auto r = readReplicaFolder(dir);
    if (auto* e = std::get_if<std::string>(&r)) {
      // Without a list to put it in, the first folder that cannot be read ends the whole reading.
      // With one, its message is kept and the next folder is tried; repeated folders, differing
      // parameters and equal seeds end the reading either way.
      if (!leftOut) return *e;
      leftOut->push_back(*e);
      continue;
    }
    auto& folder = std::get<ReplicaFolder>(r);
    if (!first) {
      // Later folders are compared with the first one that read, not with each other. That one is
      // also data.front(), which the message names: its seed cannot clash with an empty list, so
      // it is always added.
      first = folder.params;
    } else if (auto d = firstDifference(*first, folder.params, compare)) {
      return "the replicas " + data.front().name + " and " + dir.string() + " differ in " + d->name +
             ": \"" + d->first + "\" against \"" + d->second + "\"";
    }
    // Runs without a recorded seed are not compared, and a folder left out above does not enter
    // its seed.
    if (folder.data.seed)
      if (auto [it, fresh] = seeds.emplace(*folder.data.seed, dir); !fresh)
        return "the replicas " + it->second.string() + " and " + dir.string() + " are runs of the same seed " +
               std::to_string(*folder.data.seed);
    // Moved last, because the checks above still read from the folder.
    data.push_back(std::move(folder.data));
  }
  // Reached with an empty list of folders as well as when all were left out, so a caller that gets
  // data has at least one replica.
  if (data.empty()) return std::string("no replica to merge: every one is missing or incomplete");
  return data;
}

}  // namespace mc

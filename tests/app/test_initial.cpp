// --initial: a lattice file as the start of a new run, on both engines, and the
// refusals of what cannot be one (nothing written, one line naming the option).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/options.h"
#include "output/exporters.h"
#include "platform/sha256.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

// These sides agree with the literal NX, NY and NZ in smallBox() and with the 0 7 0 6 0 5 extent
// of the hand-made file below, so a change to one belongs in all three. The sides differ from one
// another, so a lattice read with its axes swapped would not compare equal.
constexpr int kNX = 7, kNY = 6, kNZ = 5;

Settings smallBox(const char* steps, const char* output) {
  return {{"NX", "7"},      {"NY", "6"},      {"NZ", "5"},      {"NITER", steps},   {"NOUTPUT", output},
          {"IPLANE1", "2"}, {"IPLANE2", "2"}, {"IPLANE3", "2"}, {"IPLANE4", "5"}, {"IPLANE5", "4"},
          {"IPLANE6", "3"}};
}

// The lattice of the run at its start and after each output step.
class LatticeRecorder final : public RunObserver {
 public:
  // Empty until the run starts; `outputs` is keyed by the step number, so a test can ask for one
  // step without knowing how many came before it.
  std::vector<int32_t> start;
  std::map<int32_t, std::vector<int32_t>> outputs;
  void runStarted(const RunSnapshot& s) override { start = copy(s.lattice); }
  void outputDone(const RunSnapshot& s, int32_t step) override { outputs[step] = copy(s.lattice); }

 private:
  // Flattens the view with x fastest and z slowest. Planes are numbered from 1, so plane k lands
  // at (k - 1) * NX * NY: in the 7 x 6 x 5 box, plane 3 fills elements 84 to 125 of 210. The cast
  // comes first so that the whole product is taken in size_t and not in 32 bits.
  static std::vector<int32_t> copy(const BoxView& v) {
    std::vector<int32_t> out(static_cast<std::size_t>(v.NX) * v.NY * v.NZ);
    for (int32_t k = 1; k <= v.NZ; ++k)
      v.plane(k, std::span<int32_t>(out).subspan(static_cast<std::size_t>(k - 1) * v.NX * v.NY,
                                                 static_cast<std::size_t>(v.NX) * v.NY));
    return out;
  }
};

struct Result {
  int status;
  std::string out, err;
};

// Runs one batch in this process and returns its status with both output streams. The options come
// by value, so what is forced here leaves the caller's copy alone; the seed is 3 unless the caller
// or a parsed run.params set one.
Result batch(Options o, RunObserver* observer = nullptr) {
  o.batch = true;
  o.useDefault = true;
  o.seed = o.seed.value_or(3);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  std::vector<RunObserver*> observers;
  if (observer) observers.push_back(observer);
  RunConfig config;
  config.exports = o.exports;
  // `exports` owns the observers whose raw pointers go into the list, so it has to stay alive
  // until runBatch returns.
  const std::vector<Exporter> exports = commandLineExports(config, ExportSettings{});
  for (const Exporter& e : exports) observers.push_back(e.observer.get());
  r.status = runBatch(o, observers);
  // Both captures are ended before returning, because gtest allows one capture per stream at a
  // time and the next call starts new ones.
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

// Leaves the seed unset, which lets batch() fill in its own.
Options runOptions(const fs::path& root, Settings settings, EngineKind engine, bool periodic) {
  Options o;
  o.root = root;
  o.settings = std::move(settings);
  o.engine = engine;
  o.periodic = periodic;
  o.threads = 2;
  return o;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A run started from its own lattice file of step 3 holds at step 0 the lattice of step
// 3, on either engine and either boundary; run.params names the file and its digest.
TEST(Initial, StartsFromTheProgramsOwnLatticeFile) {
  struct Case {
    EngineKind engine;
    bool periodic;
  };
  for (const Case c : {Case{EngineKind::kExact, false}, Case{EngineKind::kParallel, false},
                       Case{EngineKind::kParallel, true}}) {
    SCOPED_TRACE(std::string(c.engine == EngineKind::kExact ? "exact" : "parallel") + (c.periodic ? " periodic" : ""));
    testing::TempDir dir;
    // Six steps with output every third give lattices at steps 3 and 6, so the file taken below
    // comes from the middle of the run.
    Options first = runOptions(dir.path() / "a", smallBox("6", "3"), c.engine, c.periodic);
    first.exports.insert("vtk");
    LatticeRecorder a;
    ASSERT_EQ(batch(first, &a).status, 0);
    const fs::path file = dir.path() / "a" / "MC" / "orien" / "lattice_0003.vti";
    // Checked before the lookup below, since operator[] on a missing step would insert an empty
    // lattice.
    ASSERT_TRUE(a.outputs.contains(3));

    // The box comes from the file alone.
    Options again = runOptions(dir.path() / "b", {{"NITER", "2"}, {"NOUTPUT", "1"}}, c.engine, c.periodic);
    again.initial = file.string();
    // A seed other than the first run's 3, so the equal lattice has to come from the file and not
    // from the same random start.
    again.seed = 11;
    LatticeRecorder b;
    const Result r = batch(again, &b);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(b.start, a.outputs[3]);
    // Shows that step 3 had moved away from step 0; without this, the equality above could not
    // tell the two apart.
    EXPECT_NE(b.start, a.start);
    const std::string text = readText(file);
    const std::string digest = sha256Hex({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    EXPECT_NE(readText(dir.path() / "b" / "run.params").find("\n# initial " + file.string() + " sha256 " + digest + "\n"),
              std::string::npos);

    // The record starts the same lattice again: --params of it repeats the run.
    const std::string params = (dir.path() / "b" / "run.params").string(), root = (dir.path() / "c").string();
    // Neither the initial file nor the seed 11 is given here, so both must come out of run.params;
    // with the seed lost, batch() would fall back to 3. The strings stay in `args`, unchanged in
    // number, while argv points into them.
    std::vector<std::string> args{"mcgrain", "--batch", "--params", params, "--root", root};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    std::string error;
    const std::optional<Options> replay = parseOptions(static_cast<int>(argv.size()), argv.data(), error);
    ASSERT_TRUE(replay) << error;
    LatticeRecorder c2;
    ASSERT_EQ(batch(*replay, &c2).status, 0);
    EXPECT_EQ(c2.start, b.start);
    for (const char* f : {"successes.csv", "MC/energy.csv", "MC/size/mgsize.dat"})
      EXPECT_EQ(readText(dir.path() / "c" / f), readText(dir.path() / "b" / f)) << f;
  }
}

// A hand-made file of each integer type starts the run with its values, as a cell
// array (x fastest) beside a second array named by the cell data's scalars.
TEST(Initial, HandMadeFileOfEachIntegerType) {
  std::vector<int32_t> values;
  // Gives 1, 38, 27 and so on, within 1..48, which even Int8 holds. As 37 and 48 share no factor,
  // any 48 values in a row are all different, so a shifted or reordered read shows.
  for (int n = 0; n < kNX * kNY * kNZ; ++n) values.push_back(1 + (n * 37) % 48);
  std::string ascii;
  for (int32_t v : values) ascii += std::to_string(v) + " ";
  for (const char* type : {"Int8", "UInt8", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64"}) {
    SCOPED_TRACE(type);
    testing::TempDir dir;
    const fs::path file = dir.path() / "start.vti";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // run opens it. The Float32 array placed first has the wrong type and a single value: the run
    // can only succeed by following the Scalars attribute to the second array.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\">\n"
                           "<ImageData WholeExtent=\"0 7 0 6 0 5\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n"
                           "<Piece Extent=\"0 7 0 6 0 5\"><CellData Scalars=\"orientation\">\n"
                           "<DataArray type=\"Float32\" Name=\"quality\" format=\"ascii\">0.5</DataArray>\n"
                           "<DataArray type=\"" << type << "\" Name=\"orientation\" format=\"ascii\">" << ascii
                        << "</DataArray>\n</CellData></Piece></ImageData></VTKFile>\n";
    for (EngineKind engine : {EngineKind::kExact, EngineKind::kParallel}) {
      Options o = runOptions(dir.path() / (engine == EngineKind::kExact ? "e" : "p"), {{"NITER", "1"}}, engine, false);
      o.initial = file.string();
      LatticeRecorder rec;
      const Result r = batch(o, &rec);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(rec.start, values);
    }
  }
}

// What cannot be a start is refused in one line naming the option and the file, with
// nothing made below the root.
TEST(Initial, Refusals) {
  testing::TempDir dir;
  const fs::path good = dir.path() / "good.vti";
  // Writes point data, where an extent of 0 1 counts two points, so the default extent is a 2 x 2
  // x 1 lattice of four values.
  auto lattice = [&](const fs::path& p, const char* type, const std::string& values, const char* extent = "0 1 0 1 0 0") {
    std::ofstream(p) << "<VTKFile type=\"ImageData\"><ImageData WholeExtent=\"" << extent << "\"><Piece Extent=\""
                     << extent << "\"><PointData><DataArray type=\"" << type << "\" Name=\"q\">" << values
                     << "</DataArray></PointData></Piece></ImageData></VTKFile>";
  };
  lattice(good, "UInt8", "1 2 3 4");
  lattice(dir.path() / "float.vti", "Float32", "1 2 3 4");
  lattice(dir.path() / "zero.vti", "Int16", "1 0 3 4");
  lattice(dir.path() / "high.vti", "UInt16", "1 2 3 300");
  lattice(dir.path() / "wide.vti", "UInt8", "1", "0 1999 0 0 0 0");  // refused on its extent
  std::ofstream(dir.path() / "text.vti") << "NX=4\n";
  // /dev/zero never reaches an end and a plain open of a pipe without a writer waits, so a program
  // that read before checking the kind of file would hang here.
  fs::create_symlink("/dev/zero", dir.path() / "device.vti");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.vti").c_str(), 0600), 0);
  // `status` stands last so that most cases can leave it at 3, the refusal of what a file holds; 1
  // is for a path that cannot be opened or is no regular file.
  struct Case {
    std::string name, file;
    Settings settings;
    EngineKind engine = EngineKind::kExact;
    std::string says;
    int status = 3;
  };
  const std::string d = dir.path().string() + "/";
  const Case cases[] = {
      {"missing", d + "none.vti", {}, EngineKind::kExact, "cannot be opened: No such file or directory", 1},
      {"not a lattice", d + "text.vti", {}, EngineKind::kExact, "is not a lattice file (neither VTK XML image data nor a checkpoint)"},
      {"float array", d + "float.vti", {}, EngineKind::kExact, "holds Float32 values, not integer orientations"},
      {"other dimensions", good.string(), {{"NY", "3"}}, EngineKind::kExact, "its lattice is 2 x 2 x 1, where NY=3 was set"},
      {"below 1", d + "zero.vti", {}, EngineKind::kExact, "holds orientation 0, where 1..48 (NQ) are accepted"},
      {"above NQ", d + "high.vti", {{"NQ", "255"}}, EngineKind::kParallel, "holds orientation 300, above NQ=255"},
      {"too long a side", d + "wide.vti", {}, EngineKind::kExact, "has 2000 points along x, where sides of 1 to 100"},
      {"no such array", good.string() + ":IQ", {}, EngineKind::kExact, "has no point or cell array IQ (it holds q)"},
      {"a link to a device", d + "device.vti", {}, EngineKind::kExact, "is a device, not a lattice file", 1},
      {"a pipe", d + "pipe.vti", {}, EngineKind::kExact, "is not a regular file", 1},
      {"a folder", dir.path().string(), {}, EngineKind::kExact, "is a folder, not a lattice file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a root of its own, so its absence afterwards speaks for that case alone.
    const fs::path root = dir.path() / ("root-" + c.name);
    Options o = runOptions(root, c.settings, c.engine, false);
    o.initial = c.file;
    const Result r = batch(o);
    EXPECT_EQ(r.status, c.status);
    // The message repeats the option's value as given, including an array suffix such as :IQ.
    EXPECT_TRUE(r.err.starts_with("mcgrain: option --initial " + c.file + ": ")) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(root));
  }
}

}  // namespace
}  // namespace mc

// The lattice in one HDF5 file with its XDMF description, read back with h5py against
// the lattice and the per-grain tables; a continued run keeps the steps up to its
// checkpoint.
#include "output/hdf5export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/exporters.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"
#include "runner/grainvort.h"
#include "runner/iqengine.h"

namespace mc {
namespace {

// The shell's exit status is the answer: 0 only when the interpreter starts and the import
// succeeds. It has to be the interpreter that runScript calls, or a pass here would say nothing
// about the scripts.
bool haveH5py() { return std::system("/usr/bin/python3 -c 'import h5py' >/dev/null 2>&1") == 0; }

// Runs `script` with the arguments; its output, which is "ok\n" when it passes.
std::string runScript(const testing::TempDir& dir, const char* script, const std::string& args) {
  // Both files have fixed names in the test's folder, so a second call in the same test overwrites
  // the script and the output of the first.
  const auto file = dir.path() / "read.py";
  testing::spit(file, script);
  const auto out = dir.path() / "read.out";
  // The two paths are quoted here, but `args` goes into the shell command as it stands, so callers
  // quote their own paths. Standard error joins the output, so a failed Python assert shows its
  // traceback in the test's message.
  const std::string cmd = "/usr/bin/python3 '" + file.string() + "' " + args + " >'" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  // A nonzero status is appended even if the script printed "ok", so the comparison with "ok\n"
  // fails then too. The number is what std::system returns, on Linux a wait status: Python's exit
  // code 1 shows as 256.
  return testing::slurp(out) + (rc == 0 ? "" : "exit status " + std::to_string(rc));
}

// argv: root, the last step's lattice (one value a line), whether grains were analysed.
// Every dataset the XDMF file names is in the HDF5 file with its shape and type.
constexpr const char* kReadScript = R"PY(
import sys, csv, xml.etree.ElementTree as ET
import h5py
import numpy as np
root, lattice_file, grains = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
f = h5py.File(f'{root}/MC/lattice.h5', 'r')
assert sorted(f) == ['step_0002', 'step_0004'], list(f)
assert abs(f.attrs['spacing'][0] - 4e-5) < 1e-10 and f.attrs['seed'] == 5, dict(f.attrs)
assert f.attrs['kT_J'] > 0
last = np.loadtxt(lattice_file, dtype=np.int64).reshape(16, 20, 24)
for step in (2, 4):
    g = f[f'step_{step:04d}']
    assert g.attrs['step'] == step and g.attrs['seed'] == 5
    assert list(g.attrs['spacing']) == list(f.attrs['spacing']) and g.attrs['kT_J'] == f.attrs['kT_J']
    o = g['orientation']
    assert o.shape == (16, 20, 24) and o.dtype == np.uint8 and o.compression == 'gzip', (o.shape, o.dtype)
    assert o.chunks[1:] == (20, 24) and 16 % o.chunks[0] == 0, o.chunks
    iq = o[...].astype(np.int64)
    assert iq.min() >= 1
    if step == 4:
        assert (iq == last).all()
    assert ('grain_id' in g) == grains
    if grains:
        gid = g['grain_id'][...].astype(np.int64)
        rows = list(csv.DictReader(open(f'{root}/MC/grains/grains_{step:04d}.csv')))
        orientation = np.array([0] + [int(x['orientation']) for x in rows])
        volume = np.array([0] + [int(x['volume']) for x in rows])
        assert gid.min() == 1 and gid.max() == len(rows)
        assert (orientation[gid] == iq).all()
        assert (np.bincount(gid.ravel(), minlength=len(rows) + 1) == volume).all()
x = ET.parse(f'{root}/MC/lattice.xdmf').getroot()
grids = x.find('Domain').find('Grid').findall('Grid')
assert [g.find('Time').get('Value') for g in grids] == ['2', '4']
types = {('UChar', '1'): np.uint8, ('UInt', '2'): np.uint16, ('UInt', '4'): np.uint32}
for grid in grids:
    assert grid.find('Topology').get('Dimensions') == '17 21 25'
    names = []
    for a in grid.findall('Attribute'):
        item = a.find('DataItem')
        h5, path = item.text.split(':')
        assert h5 == 'lattice.h5' and a.get('Center') == 'Cell'
        d = f[path]
        assert tuple(int(n) for n in item.get('Dimensions').split()) == d.shape
        assert types[(item.get('NumberType'), item.get('Precision'))] == d.dtype
        names.append(a.get('Name'))
    assert names == (['orientation', 'grain_id'] if grains else ['orientation']), names
print('ok')
)PY";

// A parallel run through the export table (the grain statistics first, as a run has
// them), clamped on one thread or periodic on three.
TEST(Hdf5Export, ReadsBackAsTheLatticeAndTheGrainTables) {
  // HDF5 support is needed to write the file and h5py to read it back; lacking either, the test is
  // skipped before any run is made.
  if (!hdf5Available()) GTEST_SKIP() << "built without HDF5";
  if (!haveH5py()) GTEST_SKIP() << "/usr/bin/python3 cannot import h5py";
  struct Case {
    int threads;
    Boundary boundary;
    bool grains;
  };
  // The case without grains makes the script check that `grain_id` is absent from both the HDF5
  // groups and the XDMF file, not merely unread.
  for (const Case c : {Case{1, Boundary::kClamped, false}, Case{1, Boundary::kClamped, true},
                       Case{3, Boundary::kPeriodic, true}}) {
    testing::TempDir dir;
    RecordingTextWindow window;
    FakeClock clock;
    ExportSettings settings;
    // Owns the observers. The program below gets bare pointers to them, so this vector stands
    // outside the program's scope and outlives it.
    std::vector<Exporter> exports;
    if (c.grains) exports.push_back(exportRowNamed("grains")->make(settings));
    exports.push_back(exportRowNamed("hdf5")->make(settings));
    const auto lattice = dir.path() / "lattice.txt";
    {
      Program prog(window, clock, dir.path(), 5u);
      loadBuiltinTable(prog.params);
      prog.params.param(kNX) = 24;
      prog.params.param(kNY) = 20;
      prog.params.param(kNZ) = 16;
      // Four iterations with output every second one give steps 2 and 4, the two groups the script
      // demands.
      prog.params.param(kNITER) = 4;
      prog.params.param(kNOUTPUT) = 2;
      prog.params.IPLANE = {4, 4, 4, 8, 8, 8};
      prog.config = parallelRun(c.boundary, c.threads);
      // The script expects 5 as the `seed` attribute of the file and of each step.
      prog.config.seed = 5u;
      for (const Exporter& e : exports) prog.observers.push_back(e.observer.get());
      GRAINVORT(false, prog);
      prog.files.closeAll();
      std::string text;
      // Read while the program, which holds the engine, is still alive. After the run this is the
      // lattice of step 4, so the script compares only that step cell by cell.
      const BoxView view = prog.engine->view();
      // With i running fastest, then j, then k, the lines fall in the order numpy's reshape(16,
      // 20, 24) expects, indexed [k, j, i]. Cell (1, 2, 1) is the 25th line and lands at [0, 1,
      // 0].
      for (int32_t k = 1; k <= 16; ++k)
        for (int32_t j = 1; j <= 20; ++j)
          for (int32_t i = 1; i <= 24; ++i) text += std::to_string(view(i, j, k)) + "\n";
      testing::spit(lattice, text);
    }
    // Once the run is over, no file under the temporary name may remain beside the lattice.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "lattice.h5.part"));
    EXPECT_EQ(runScript(dir, kReadScript,
                        "'" + dir.path().string() + "' '" + lattice.string() + "' " + (c.grains ? "1" : "0")),
              "ok\n")
        << c.threads << " threads, grains " << c.grains;
  }
}

// argv: root, the lattice (one value a line). A plane of more than 256 KiB is chunked
// in rows, each chunk whole.
constexpr const char* kRowChunksScript = R"PY(
import sys
import h5py
import numpy as np
o = h5py.File(sys.argv[1] + '/MC/lattice.h5', 'r')['step_0002/orientation']
assert o.shape == (2, 440, 600) and o.chunks == (1, 220, 600), (o.shape, o.chunks)
assert (o[...].astype(np.int64) == np.loadtxt(sys.argv[2], dtype=np.int64).reshape(2, 440, 600)).all()
print('ok')
)PY";

// A plane is 600 x 440 = 264000 cells, at one byte each just over 256 KiB (262144). The script
// expects it halved into chunks of 220 rows, which divide the 440 rows without a partial chunk.
TEST(Hdf5Export, ALargePlaneIsChunkedInRows) {
  if (!hdf5Available()) GTEST_SKIP() << "built without HDF5";
  if (!haveH5py()) GTEST_SKIP() << "/usr/bin/python3 cannot import h5py";
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Hdf5Exporter h5;
  const auto lattice = dir.path() / "lattice.txt";
  {
    Program prog(window, clock, dir.path(), 5u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = 600;
    prog.params.param(kNY) = 440;
    prog.params.param(kNZ) = 2;
    // A single output at the last step, so the lattice read after the run is the one in
    // `step_0002`.
    prog.params.param(kNITER) = 2;
    prog.params.param(kNOUTPUT) = 2;
    prog.params.IPLANE = {4, 4, 1, 8, 8, 2};
    prog.config = parallelRun(Boundary::kPeriodic, 2);
    prog.observers = {&h5};
    GRAINVORT(false, prog);
    prog.files.closeAll();
    std::string text;
    const BoxView view = prog.engine->view();
    // The same order as above, i fastest, to match the script's reshape(2, 440, 600).
    for (int32_t k = 1; k <= 2; ++k)
      for (int32_t j = 1; j <= 440; ++j)
        for (int32_t i = 1; i <= 600; ++i) text += std::to_string(view(i, j, k)) + "\n";
    testing::spit(lattice, text);
  }
  EXPECT_EQ(runScript(dir, kRowChunksScript, "'" + dir.path().string() + "' '" + lattice.string() + "'"), "ok\n");
}

// A box whose orientation encodes its position, shown through IQ.
class Hdf5Fixture : public ::testing::Test {
 protected:
  Hdf5Fixture() : prog(std::make_unique<Program>(window, clock, dir.path(), 1u)) {
    loadBuiltinTable(prog->params);
    prog->params.param(kNX) = 4;
    prog->params.param(kNY) = 3;
    prog->params.param(kNZ) = 2;
    // Above the largest orientation set below, 100 * 4 + 10 * 3 + 2 = 432. That value does not fit
    // in a byte, and the script expects 16-bit cells.
    prog->params.param(kNQ) = 1000;
    setIntegerForms(prog->params);
    // Each decimal digit is one index, so swapped axes show up: cell (4, 3, 2) holds 432, which
    // the script looks for at [1, 2, 3], and cell (1, 1, 1) holds 111 at [0, 0, 0].
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = 100 * i + 10 * j + k;
    testing::showIQ(*prog);
  }
  std::vector<int32_t> stepsOf(const Hdf5Exporter& h) const {
    std::vector<int32_t> s;
    for (const Hdf5Step& step : h.steps()) s.push_back(step.step);
    return s;
  }

  // The program is built from the folder, window and clock, so they are declared before it:
  // members are constructed in this order and destroyed in reverse.
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
};

// argv: root, then the steps the file must hold; the orientations are 16-bit.
constexpr const char* kStepsScript = R"PY(
import sys
import h5py
f = h5py.File(sys.argv[1] + '/MC/lattice.h5', 'r')
want = [f'step_{int(s):04d}' for s in sys.argv[2:]]
assert sorted(f) == want, (list(f), want)
for name in want:
    o = f[name]['orientation']
    assert o.dtype == 'uint16' and o[1, 2, 3] == 432 and o[0, 0, 0] == 111, o[...]
print('ok')
)PY";

// A run continued from step 4 keeps steps 2 and 4 of the file and writes 6 again; a
// new run starts the file afresh.
TEST_F(Hdf5Fixture, AContinuedRunKeepsTheStepsUpToItsCheckpoint) {
  if (!hdf5Available()) GTEST_SKIP() << "built without HDF5";
  if (!haveH5py()) GTEST_SKIP() << "/usr/bin/python3 cannot import h5py";
  const std::string root = "'" + dir.path().string() + "'";
  {
    // This exporter is gone before the next one is made, so the later one can learn of steps 2 and
    // 4 only from what is on disk.
    Hdf5Exporter h;
    h.runStarted(prog->snapshot());
    // No simulation runs here: the same lattice is handed over for each step, which lets the
    // script check the same two cells in every group.
    for (int32_t s : {2, 4, 6}) h.outputDone(prog->snapshot(), s);
    h.runFinished(prog->snapshot());
    EXPECT_EQ(stepsOf(h), (std::vector<int32_t>{2, 4, 6}));
  }
  EXPECT_EQ(runScript(dir, kStepsScript, root + " 2 4 6"), "ok\n");
  Hdf5Exporter h;
  // The step the run stands at when it starts decides what is kept: at 4, steps 2 and 4 stay and 6
  // goes.
  prog->run.MCSTEP = 4;
  h.runStarted(prog->snapshot());
  EXPECT_EQ(stepsOf(h), (std::vector<int32_t>{2, 4}));
  // Step 6 must already be gone from the file when runStarted returns, before any new output, and
  // the file must be readable in the middle of the run.
  EXPECT_EQ(runScript(dir, kStepsScript, root + " 2 4"), "ok\n");
  h.outputDone(prog->snapshot(), 6);
  h.runFinished(prog->snapshot());
  EXPECT_EQ(runScript(dir, kStepsScript, root + " 2 4 6"), "ok\n");
  const std::string xdmf = testing::slurp(dir.path() / "MC" / "lattice.xdmf");
  EXPECT_NE(xdmf.find("lattice.h5:/step_0006/orientation"), std::string::npos);
  EXPECT_NE(xdmf.find("NumberType=\"UInt\" Precision=\"2\""), std::string::npos);
  // Back at step 0 the run counts as new. The same exporter is used again, so its own list of
  // steps must be emptied as well as the file.
  prog->run.MCSTEP = 0;
  h.runStarted(prog->snapshot());
  h.outputDone(prog->snapshot(), 10);
  h.runFinished(prog->snapshot());
  EXPECT_EQ(runScript(dir, kStepsScript, root + " 10"), "ok\n");
  EXPECT_EQ(stepsOf(h), (std::vector<int32_t>{10}));
}

TEST_F(Hdf5Fixture, AFileThatCannotBeWrittenIsAnIoErrorNamingIt) {
  if (!hdf5Available()) GTEST_SKIP() << "built without HDF5";
  // A plain file named MC stops a folder of that name from being made, so the lattice file has
  // nowhere to go.
  testing::spit(dir.path() / "MC", "a file where the folder should be");
  Hdf5Exporter h;
  // Outside the try block: starting a new run must not throw here, and the error is expected from
  // the first output step.
  h.runStarted(prog->snapshot());
  try {
    h.outputDone(prog->snapshot(), 2);
    FAIL() << "no error";
  } catch (const IoError& e) {
    // The error names the file by its path as the program knows it, not by its place in the
    // temporary folder.
    EXPECT_EQ(e.file(), "c:\\MC\\lattice.h5");
  } catch (const std::exception& e) {
    FAIL() << "not an IoError: " << e.what();
  }
}

}  // namespace
}  // namespace mc

// The lattice exported as VTK image data, checked as text and with a real VTK reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <map>
#include <vector>

#include "runner/iqengine.h"
#include "output/vtkexport.h"
#include "runner/grainvort.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "runner/smallrun.h"
#include "platform/textwindow.h"

namespace mc {
namespace {

// A box of 4 x 3 x 2 sites whose orientation encodes its position: 100 i + 10 j + k.
class VtkFixture : public ::testing::Test {
 protected:
  VtkFixture() : prog(std::make_unique<Program>(window, clock, dir.path(), 1u)) {
    loadBuiltinTable(prog->params);
    prog->params.param(kNX) = 4;
    prog->params.param(kNY) = 3;
    prog->params.param(kNZ) = 2;
    prog->params.param(kDX) = 2.5e-5f;
    prog->params.param(kNQ) = 1000;  // the values below fit 16-bit cells
    setIntegerForms(prog->params);
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = 100 * i + 10 * j + k;
    prog->IQ(5, 1, 1) = -7;  // outside the box: must not appear
    testing::showIQ(*prog);
  }

  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
};

TEST_F(VtkFixture, ImageTextHoldsTheBoxInVtkOrder) {
  std::string text;
  latticeImageText(prog->IQ, 4, 3, 2, 2.5e-5f, text);
  EXPECT_NE(text.find("WholeExtent=\"0 4 0 3 0 2\""), std::string::npos);
  EXPECT_NE(text.find("Spacing=\"2.5e-05 2.5e-05 2.5e-05\""), std::string::npos);
  EXPECT_NE(text.find("Origin=\"0 0 0\""), std::string::npos);
  EXPECT_NE(text.find("<DataArray type=\"Int32\" Name=\"IQ\" format=\"ascii\">\n"
                      " 111 211 311 411\n 121 221 321 421\n 131 231 331 431\n"
                      " 112 212 312 412\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("-7"), std::string::npos);
}

TEST_F(VtkFixture, CollectionListsEveryOutputStepOfTheRun) {
  VtkExporter vtk;
  vtk.runStarted(prog->snapshot());
  vtk.outputDone(prog->snapshot(), 10);
  vtk.outputDone(prog->snapshot(), 20);
  vtk.runFinished(prog->snapshot());
  const auto orien = dir.path() / "MC" / "orien";
  EXPECT_TRUE(std::filesystem::exists(orien / "lattice_0010.vti"));
  EXPECT_TRUE(std::filesystem::exists(orien / "lattice_0020.vti"));
  EXPECT_FALSE(std::filesystem::exists(orien / "lattice.pvd.part"));
  const std::string pvd = testing::slurp(orien / "lattice.pvd");
  EXPECT_EQ(pvd, collectionText({10, 20}));
  EXPECT_NE(pvd.find("timestep=\"20\" group=\"\" part=\"0\" file=\"lattice_0020.vti\""),
            std::string::npos);
  // A new run starts a new list.
  vtk.runStarted(prog->snapshot());
  vtk.outputDone(prog->snapshot(), 5);
  vtk.runFinished(prog->snapshot());
  EXPECT_EQ(testing::slurp(orien / "lattice.pvd"), collectionText({5}));
}

// The compressed file is written from the engine's lattice before the run goes on, so
// its failure shows at once.
TEST_F(VtkFixture, ACompressedFileThatCannotBeWrittenFailsItsOutputStep) {
  testing::spit(dir.path() / "MC", "a file where the folder should be");
  VtkExporter vtk;
  vtk.runStarted(prog->snapshot());
  EXPECT_THROW(vtk.outputDone(prog->snapshot(), 10), IoError);
  std::filesystem::remove(dir.path() / "MC");
  vtk.outputDone(prog->snapshot(), 20);
  EXPECT_NO_THROW(vtk.runFinished(prog->snapshot()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "orien" / "lattice_0020.vti.part"));
}

TEST_F(VtkFixture, AFolderThatCannotBeMadeIsAnIoErrorNamingTheFile) {
  testing::spit(dir.path() / "MC", "a file where the folder should be");
  VtkExporter vtk(VtkFormat::kAscii);
  try {
    vtk.outputDone(prog->snapshot(), 10);
    vtk.runFinished(prog->snapshot());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\MC\\orien\\lattice_0010.vti");
  } catch (const std::exception& e) {
    FAIL() << "not an IoError: " << e.what();
  }
}

// The files are written beside the run: a failure shows at the next output step, and
// one that its run never heard of (the run ended on another error) is not charged to
// the next run.
TEST_F(VtkFixture, AFailureIsReportedToItsOwnRunOnly) {
  testing::spit(dir.path() / "MC", "a file where the folder should be");
  VtkExporter vtk(VtkFormat::kAscii);
  vtk.runStarted(prog->snapshot());
  vtk.outputDone(prog->snapshot(), 10);
  EXPECT_THROW(vtk.outputDone(prog->snapshot(), 20), IoError);
  vtk.outputDone(prog->snapshot(), 30);  // the run ends elsewhere, without runFinished
  EXPECT_NO_THROW(vtk.runStarted(prog->snapshot()));
  std::filesystem::remove(dir.path() / "MC");
  vtk.outputDone(prog->snapshot(), 40);
  EXPECT_NO_THROW(vtk.runFinished(prog->snapshot()));
  EXPECT_EQ(testing::slurp(dir.path() / "MC" / "orien" / "lattice.pvd"), collectionText({40}));
}

bool haveVtk() {
  return std::system("/usr/bin/python3 -c 'import vtk' >/dev/null 2>&1") == 0;
}

// The files as a VTK program reads them: vtkXMLImageDataReader for the images; the
// collection reader belongs to the viewer rather than to VTK, so the .pvd is parsed as XML.
constexpr const char* kReaderScript = R"PY(
import sys, xml.etree.ElementTree as ET
import vtk
folder = sys.argv[1]
root = ET.parse(folder + '/lattice.pvd').getroot()
sets = root.find('Collection').findall('DataSet')
assert root.get('type') == 'Collection'
assert [(d.get('timestep'), d.get('file')) for d in sets] == \
    [('10', 'lattice_0010.vti'), ('20', 'lattice_0020.vti')], sets
for d in sets:
    r = vtk.vtkXMLImageDataReader()
    r.SetFileName(folder + '/' + d.get('file'))
    r.Update()
    img = r.GetOutput()
    assert img.GetDimensions() == (5, 4, 3), img.GetDimensions()
    assert img.GetNumberOfCells() == 24
    sp = img.GetSpacing()
    assert all(abs(s - 2.5e-5) < 1e-12 for s in sp), sp
    assert img.GetOrigin() == (0.0, 0.0, 0.0)
    a = img.GetCellData().GetArray('IQ')
    assert a is not None and a.GetDataType() == getattr(vtk, sys.argv[2]), a
    assert img.GetCellData().GetArray('GrainId') is None
    assert a.GetNumberOfTuples() == 24
    for (i, j, k) in [(1, 1, 1), (4, 1, 1), (2, 3, 1), (4, 3, 2), (1, 2, 2)]:
        cell = img.ComputeCellId([i - 1, j - 1, k - 1])
        v = int(a.GetValue(cell))
        assert v == 100 * i + 10 * j + k, (i, j, k, v)
print('ok')
)PY";

// Both forms, the compressed one in cells as narrow as NQ allows.
TEST_F(VtkFixture, FilesReadBackWithVtk) {
  if (!haveVtk()) GTEST_SKIP() << "/usr/bin/python3 cannot import vtk";
  struct Case {
    VtkFormat format;
    float NQ;
    const char* type;  // VTK's type constant
  };
  for (const Case c : {Case{VtkFormat::kAscii, 1000, "VTK_INT"}, Case{VtkFormat::kCompressed, 1000, "VTK_UNSIGNED_SHORT"},
                       Case{VtkFormat::kCompressed, 70000, "VTK_UNSIGNED_INT"}}) {
    prog->params.param(kNQ) = c.NQ;
    setIntegerForms(prog->params);
    VtkExporter vtk(c.format);
    vtk.runStarted(prog->snapshot());
    vtk.outputDone(prog->snapshot(), 10);
    vtk.outputDone(prog->snapshot(), 20);
    vtk.runFinished(prog->snapshot());
    const auto script = dir.path() / "read.py";
    testing::spit(script, kReaderScript);
    const auto out = dir.path() / "read.out";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" +
                            (dir.path() / "MC" / "orien").string() + "' " + c.type + " >'" + out.string() +
                            "' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << c.type << testing::slurp(out);
    EXPECT_EQ(testing::slurp(out), "ok\n") << c.type;
  }
}

}  // namespace
}  // namespace mc

namespace mc {
namespace {

// Every file below `root` except the exports, with its contents.
TEST(VtkExportInARun, LeavesTheTextWindowAndEveryResultFileAsTheyWere) {
  const testing::SmallRun plain = testing::smallRun({});
  VtkExporter vtk;
  const testing::SmallRun exported = testing::smallRun(
      {&vtk}, [&] { EXPECT_EQ(vtk.steps(), (std::vector<int32_t>{2, 4})); });
  EXPECT_GT(plain.tree.files.size(), 10u);
  ASSERT_FALSE(plain.lines.empty());
  EXPECT_EQ(plain.lines.back().rfind(" The Time taken is :", 0), 0u);
  EXPECT_EQ(exported.lines, plain.lines);
  EXPECT_EQ(exported.tree.files, plain.tree.files);
}

}  // namespace
}  // namespace mc

namespace mc {
namespace {

// A box too big to come in one piece: the pieces of the streamed text, put together,
// are the text made whole, and none is far beyond 1 MiB.
TEST(VtkExportStreamed, PiecesMakeTheWholeText) {
  const int32_t NX = 150, NY = 120, NZ = 20;
  std::vector<int32_t> box;
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j)
      for (int32_t i = 1; i <= NX; ++i) box.push_back(1 + (i * 7919 + j * 104729 + k * 31) % 65535);
  const std::ptrdiff_t sy = NX, sz = static_cast<std::ptrdiff_t>(NX) * NY;
  const BoxView view{box.data(), CellWidth::k32, -(1 + sy + sz), 1, sy, sz, NX, NY, NZ};
  std::string whole;
  latticeImageText(box, NX, NY, NZ, 1.5e-6f, whole);
  EXPECT_GT(whole.size(), 2u << 20);
  // The pieces made on threads come out in order.
  for (int threads : {1, 2, 16}) {
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    ThreadTeam team(threads);
    latticeImageText(
        view, NX, NY, NZ, 1.5e-6f,
        [&](std::string_view piece) {
          joined += piece;
          ++pieces;
          largest = std::max(largest, piece.size());
        },
        team);
    EXPECT_TRUE(joined == whole) << threads;
    EXPECT_GE(pieces, 4u) << threads;  // the head, three pieces of rows, the tail
    EXPECT_LT(largest, (1u << 20) + 8 * NX) << threads;
  }
}

}  // namespace
}  // namespace mc

#include "output/exporters.h"

namespace mc {
namespace {

// The grain ids of the compressed files, read with VTK: each site's GrainId is its row
// of that step's grains_NNNN.csv (the grain's orientation is the site's, its volume the
// count of its sites), and the orientations are the lattice's.
constexpr const char* kGrainIdScript = R"PY(
import sys, csv
import vtk
from vtk.util.numpy_support import vtk_to_numpy
import numpy as np
root, lattice_file = sys.argv[1], sys.argv[2]
last = np.loadtxt(lattice_file, dtype=np.int64)
for step in (2, 4):
    r = vtk.vtkXMLImageDataReader()
    r.SetFileName(f'{root}/MC/orien/lattice_{step:04d}.vti')
    r.Update()
    cells = r.GetOutput().GetCellData()
    iq = vtk_to_numpy(cells.GetArray('IQ')).astype(np.int64)
    gid = vtk_to_numpy(cells.GetArray('GrainId')).astype(np.int64)
    assert cells.GetArray('IQ').GetDataType() == vtk.VTK_UNSIGNED_CHAR
    rows = list(csv.DictReader(open(f'{root}/MC/grains/grains_{step:04d}.csv')))
    grain = np.array([int(x['grain']) for x in rows])
    assert (grain == np.arange(1, len(rows) + 1)).all()
    orientation = np.array([0] + [int(x['orientation']) for x in rows])
    volume = np.array([0] + [int(x['volume']) for x in rows])
    assert gid.min() == 1 and gid.max() == len(rows), (gid.min(), gid.max(), len(rows))
    assert (orientation[gid] == iq).all()
    assert (np.bincount(gid, minlength=len(rows) + 1) == volume).all()
    if step == 4:
        assert (iq == last).all()
print('ok')
)PY";

TEST(VtkGrainIds, AreTheGrainColumnOfTheStepsTable) {
  if (!haveVtk()) GTEST_SKIP() << "/usr/bin/python3 cannot import vtk";
  for (int threads : {1, 3}) {
    testing::TempDir dir;
    RecordingTextWindow window;
    FakeClock clock;
    ExportSettings settings;
    std::vector<Exporter> exports;
    for (const char* name : {"grains", "vtk"}) exports.push_back(exportRowNamed(name)->make(settings));
    const auto lattice = dir.path() / "lattice.txt";
    {
      Program prog(window, clock, dir.path(), 5u);
      loadBuiltinTable(prog.params);
      prog.params.param(kNX) = 24;
      prog.params.param(kNY) = 20;
      prog.params.param(kNZ) = 16;
      prog.params.param(kNITER) = 4;
      prog.params.param(kNOUTPUT) = 2;
      prog.params.IPLANE = {4, 4, 4, 8, 8, 8};
      prog.config = parallelRun(Boundary::kPeriodic, threads);
      for (const Exporter& e : exports) prog.observers.push_back(e.observer.get());
      GRAINVORT(false, prog);
      prog.files.closeAll();
      std::string text;
      const BoxView view = prog.engine->view();
      for (int32_t k = 1; k <= 16; ++k)
        for (int32_t j = 1; j <= 20; ++j)
          for (int32_t i = 1; i <= 24; ++i) text += std::to_string(view(i, j, k)) + "\n";
      testing::spit(lattice, text);
    }
    const auto script = dir.path() / "read.py";
    testing::spit(script, kGrainIdScript);
    const auto out = dir.path() / "read.out";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + dir.path().string() + "' '" +
                            lattice.string() + "' >'" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << threads << testing::slurp(out);
    EXPECT_EQ(testing::slurp(out), "ok\n") << threads;
  }
}

}  // namespace
}  // namespace mc

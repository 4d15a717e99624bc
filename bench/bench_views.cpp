// What watching a run costs the run: GRAINVORT on its own thread, as in the desktop
// program, with nothing attached, with the run view fed and drawn on the GUI thread,
// with the pictures saved and with the VTK export. The time is the engine thread's
// wall time for the whole run (an 80 x 80 x 80 box, 30 steps, output every 10), and
// its processor time as the counter engine_cpu_ms. And how soon the program is gone
// after File > Exit -> Yes during a large research run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/qt_desktop.h"
#include "app/qt_dialogs.h"
#include "app/qt_imagesaver.h"
#include "app/qt_runview.h"
#include "output/vtkexport.h"
#include "runner/grainvort.h"
#include "platform/clock.h"
#include "platform/textwindow.h"

namespace {

class QuietWindow final : public mc::TextWindow {
 public:
  void writeLine(std::string_view) override {}
  void clear() override {}
};

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum Watch { kNothing, kRunView, kPictures, kVtk };

// The offscreen platform's notes about window hints say nothing about the run.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QStringLiteral("propagateSizeHints")))
    fprintf(stderr, "%s\n", qPrintable(msg));
}

QApplication& app() {
  qInstallMessageHandler(quiet);
  static int argc = 1;
  static char name[] = "bench_views";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication a(argc, argv);
  return a;
}

void BM_WatchedRun(benchmark::State& state) {
  app();
  const auto watch = static_cast<Watch>(state.range(0));
  const auto root = std::filesystem::temp_directory_path() /
                    ("mcgrain-bench-views-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  mc::RunView view;
  view.resize(1000, 750);
  view.show();
  double cpuTotal = 0;
  for (auto _ : state) {
    QuietWindow window;
    mc::FakeClock clock;
    auto prog = std::make_unique<mc::Program>(window, clock, root, 11u);
    mc::loadBuiltinTable(prog->params);
    prog->params.param(mc::kNX) = 80;
    prog->params.param(mc::kNY) = 80;
    prog->params.param(mc::kNZ) = 80;
    prog->params.param(mc::kNITER) = 30;
    prog->params.IPLANE = {27, 27, 27, 54, 54, 54};
    mc::RunFeed feed;
    mc::ImageSaver saver;
    mc::VtkExporter vtk;
    QObject::connect(&feed, &mc::RunFeed::updated, &view, &mc::RunView::showData);
    if (watch == kRunView) prog->observers.push_back(&feed);
    if (watch == kPictures) prog->observers.push_back(&saver);
    if (watch == kVtk) prog->observers.push_back(&vtk);

    std::atomic<bool> done{false};
    double seconds = 0, cpu = 0;
    std::thread engine([&] {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = threadCpuSeconds();
      mc::GRAINVORT(false, *prog);
      cpu = threadCpuSeconds() - c0;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      done = true;
    });
    // The GUI thread meanwhile draws whatever arrives, as the desktop program does.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    engine.join();
    QCoreApplication::processEvents();
    state.SetIterationTime(seconds);
    cpuTotal += cpu;
  }
  // The engine thread's own processor time: what the observers add to the run's
  // thread, less disturbed by other work on the machine than the wall time.
  state.counters["engine_cpu_ms"] =
      benchmark::Counter(cpuTotal * 1000.0 / static_cast<double>(state.iterations()));
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

BENCHMARK(BM_WatchedRun)
    ->ArgName("watch")  // 0 nothing, 1 run view, 2 pictures, 3 VTK export
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The steps of a run as they end, on the engine's thread.
struct StepEnds final : mc::RunObserver {
  std::atomic<int> steps{0};
  std::atomic<std::chrono::steady_clock::rep> last{0};
  bool readsLatticeEveryStep() const override { return false; }
  void stepDone(const mc::RunSnapshot&, int32_t) override {
    last = std::chrono::steady_clock::now().time_since_epoch().count();
    ++steps;
  }
};

template <class Done>
void serveUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// File > Exit -> Yes during a research run of an n^3 box (NQ 1000, three steps done):
// the time from the end of the step in progress to the desktop gone (window, run and
// threads), as the iteration time; the last step's own time as the counter step_ms.
void BM_ExitDuringResearchRun(benchmark::State& state) {
  app();
  const QString side = QString::number(state.range(0));
  double stepMs = 0;
  for (auto _ : state) {
    const auto root = std::filesystem::temp_directory_path() /
                      ("mcgrain-bench-exit-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root);
    mc::Options options;
    options.root = root;
    auto desktop = std::make_unique<mc::Desktop>(options);
    StepEnds ends;
    desktop->program().observers.push_back(&ends);
    mc::MainWindow& window = desktop->window();
    window.dialogs().onShown = [&](QDialog* d, int templ) {
      if (templ == mc::kDlgWelcome) mc::buttonOf(d, mc::kWelcomeCancel)->click();
      if (templ != mc::kDlgResearch) return;
      for (int c : {2011, 2012, 2013}) mc::editOf(d, c)->setText(side);
      mc::editOf(d, 2014)->setText(QStringLiteral("1000"));
      mc::editOf(d, 2017)->setText(QStringLiteral("1000"));
      mc::editOf(d, 2018)->setText(QStringLiteral("1000"));
      mc::buttonOf(d, mc::kResearchRun)->click();
    };
    desktop->start();
    serveUntil([&] { return !window.setUpActive(); });
    window.researchAction()->trigger();
    serveUntil([&] { return ends.steps >= 3; });
    const int before = ends.steps;
    const auto stepStart = ends.last.load();
    window.close();
    serveUntil([&] { return window.exitQuestion() != nullptr; });
    window.exitQuestion()->button(QMessageBox::Yes)->click();
    serveUntil([&] { return !window.isVisible(); });
    auto& list = desktop->program().observers;
    list.erase(std::remove(list.begin(), list.end(), &ends), list.end());
    desktop.reset();
    const auto gone = std::chrono::steady_clock::now().time_since_epoch().count();
    using Ticks = std::chrono::steady_clock::duration;
    state.SetIterationTime(std::chrono::duration<double>(Ticks(gone - ends.last.load())).count());
    if (ends.steps > before) stepMs += std::chrono::duration<double, std::milli>(Ticks(ends.last.load() - stepStart)).count();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  state.counters["step_ms"] = benchmark::Counter(stepMs / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_ExitDuringResearchRun)
    ->Arg(256)
    ->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// One update of the run view as the engine thread pays for it: the six 100 x 100 planes
// and 200 steps of the growth curve copied and posted to the GUI thread. At most ten
// of these a second are sent, so ten times this per second is the view's share.
void BM_FeedPublish(benchmark::State& state) {
  app();
  QuietWindow window;
  mc::FakeClock clock;
  auto prog = std::make_unique<mc::Program>(window, clock, std::filesystem::temp_directory_path(), 1u);
  mc::loadBuiltinTable(prog->params);
  mc::setIntegerForms(prog->params);
  std::mt19937 rng(5);
  for (auto& v : prog->IQ.v) v = static_cast<int32_t>(rng() % 48 + 1);
  mc::RunFeed feed(std::chrono::milliseconds(0));
  feed.runStarted(prog->snapshot());
  for (int step = 1; step <= 200; ++step) {
    prog->DAVG = static_cast<float>(step);
    feed.stepDone(prog->snapshot(), step);
    QCoreApplication::processEvents();
  }
  int32_t step = 200;
  for (auto _ : state) {
    feed.outputDone(prog->snapshot(), step);  // publishes whatever the time
    state.PauseTiming();
    QCoreApplication::processEvents();  // delivered and dropped: the GUI's side
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FeedPublish)->Unit(benchmark::kMicrosecond);

// The GUI thread's side of one update: six section pictures and four plots redrawn in
// a 1000 x 750 view. On a machine with one core this is what the run shares it with.
void BM_ViewShow(benchmark::State& state) {
  app();
  QuietWindow window;
  mc::FakeClock clock;
  auto prog = std::make_unique<mc::Program>(window, clock, std::filesystem::temp_directory_path(), 1u);
  mc::loadBuiltinTable(prog->params);
  mc::setIntegerForms(prog->params);
  std::mt19937 rng(5);
  for (auto& v : prog->IQ.v) v = static_cast<int32_t>(rng() % 48 + 1);
  mc::RunView view;
  view.resize(1000, 750);
  view.show();
  mc::RunFeed feed(std::chrono::milliseconds(0));
  std::shared_ptr<const mc::RunViewData> last;
  QObject::connect(&feed, &mc::RunFeed::updated, [&](std::shared_ptr<const mc::RunViewData> d) { last = d; });
  feed.runStarted(prog->snapshot());
  for (int step = 1; step <= 200; ++step) {
    prog->DAVG = static_cast<float>(step);
    feed.stepDone(prog->snapshot(), step);
    QCoreApplication::processEvents();
  }
  feed.outputDone(prog->snapshot(), 200);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    view.showData(last);
    view.repaint();
  }
}
BENCHMARK(BM_ViewShow)->Unit(benchmark::kMillisecond);

// The VTK text of a 256^3 box read through a lattice view (as a box beyond 100 per side
// is exported), made on 1, 2 or 4 threads and handed to a sink that only counts it, so
// the figure is the making of the text without the disk.
void BM_VtkTextStreamed(benchmark::State& state) {
  constexpr int32_t n = 256;
  std::vector<uint8_t> box(static_cast<std::size_t>(n) * n * n);
  std::mt19937 gen(5);
  for (uint8_t& q : box) q = static_cast<uint8_t>(1 + gen() % 200);
  const std::ptrdiff_t s = n;
  const mc::BoxView view{box.data(), mc::CellWidth::k8, -(1 + s + s * s), 1, s, s * s, n, n, n};
  std::size_t bytes = 0;
  mc::ThreadTeam team(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bytes = 0;
    mc::latticeImageText(view, n, n, n, 1e-6f, [&](std::string_view piece) { bytes += piece.size(); },
                         team);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_VtkTextStreamed)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

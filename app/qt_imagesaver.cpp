#include "app/qt_imagesaver.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageWriter>
#include <QLatin1String>
#include <QString>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/qt_plots.h"
#include "output/growthhistory.h"

namespace mc {

std::string sectionImageName(const SectionPlane& plane, int32_t MCSTEP) {
  return sectionImageName(plane.axis, plane.position, MCSTEP);
}

std::string growthImageName(int32_t MCSTEP) { return plotImageName("growth", MCSTEP); }

void savePng(const PathMapper& paths, const std::string& name, const QImage& image) {
  std::filesystem::path path;
  try {
    path = paths.resolve(name, true);
  } catch (const std::exception& e) {
    throw IoError(name, e.what());
  }
  // Encoded in memory first: the encoder's own failure and the disk's are told apart.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image))
    throw IoError(name, "cannot be encoded: " + writer.errorString().toStdString());
  // Written with plain descriptor writes, so that a full disk shows at the write that
  // meets it instead of vanishing in a buffer that is flushed later without a check.
  const std::string_view bytes(png.constData(), static_cast<std::size_t>(png.size()));
  if (std::string reason = writeFileWhole(path, bytes, paths.root()); !reason.empty())
    throw IoError(name, reason);
}

ImageSaver::~ImageSaver() { job_.settle(); }

void ImageSaver::wait() { job_.wait(); }

void ImageSaver::runStarted(const RunSnapshot& prog) {
  job_.settle();
  growth_.clear();
  perimeter_.clear();
  // A run continued from a checkpoint draws the growth of the steps before it too.
  if (prog.run.MCSTEP > 0)
    growth_ = readGrowthHistory(prog.paths, prog.params.fname(9), prog.run.MCSTEP);
}

void ImageSaver::outputSkipped(const RunSnapshot& prog, int32_t MCSTEP) {
  perimeter_.emplace_back(MCSTEP, prog.analysis.PERSUM / static_cast<float>(kSections));
}

void ImageSaver::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  growth_.push_back({MCSTEP, prog.DAVG});
}

void ImageSaver::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  wait();  // the previous output step's pictures, long done by now as a rule
  outputSkipped(prog, MCSTEP);
  // Made at the first pictures, so that a run without them leaves no empty folder.
  prog.paths.createDirectory(kImageFolder);
  struct Job {
    PathMapper paths;
    int32_t MCSTEP;
    SectionLegend legend;
    std::array<SectionPlane, 6> planes;
    std::vector<GrowthSample> growth;
    std::vector<QPointF> perimeter;
    SizeClasses sizes;
    SideClasses sides;
  };
  auto job = std::make_shared<Job>(Job{prog.paths, MCSTEP, {MCSTEP, prog.params.param(kDX)}, {},
                                       growth_, perimeter_, {}, {}});
  extractPlanes(prog, job->planes);
  for (std::size_t j = 0; j < job->sizes.size(); ++j) job->sizes[j] = prog.analysis.GSFREQ[j] / static_cast<float>(kSections);
  for (std::size_t j = 0; j < job->sides.size(); ++j) job->sides[j] = prog.analysis.SDFREQ[j] / static_cast<float>(kSections);
  job_.start(prog.team, [job] {
    const int32_t step = job->MCSTEP;
    for (const SectionPlane& plane : job->planes)
      savePng(job->paths, sectionImageName(plane, step),
              sectionPicture(plane, job->legend, sectionScale(plane)));
    savePng(job->paths, growthImageName(step), growthImage(job->growth));
    const CurveData perimeter = perimeterChart(job->perimeter);
    savePng(job->paths, plotImageName("perimeter", step),
            plotImage([&](QPainter& p, const QRectF& r) { paintCurve(p, r, perimeter); }));
    const BarChartData sizes = sizeDistributionChart(job->sizes);
    savePng(job->paths, plotImageName("sizes", step),
            plotImage([&](QPainter& p, const QRectF& r) { paintBarChart(p, r, sizes); }));
    const BarChartData sides = sidesDistributionChart(job->sides);
    savePng(job->paths, plotImageName("sides", step),
            plotImage([&](QPainter& p, const QRectF& r) { paintBarChart(p, r, sides); }));
  });
}

Exporter pictureExporter() {
  auto saver = std::make_unique<ImageSaver>();
  ImageSaver* s = saver.get();
  return {std::move(saver), [s](const RunSnapshot& prog, int32_t MCSTEP) { s->outputSkipped(prog, MCSTEP); }};
}

namespace {

// Qt's messages in a headless run, as Qt writes them, but for the one that says that
// XDG_RUNTIME_DIR is not set: a run that only draws images into its root uses no
// runtime folder, and the line would only alarm.
void headlessMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

std::unique_ptr<QGuiApplication> ImageSaver::ensureGuiApplication(int& argc, char** argv) {
  if (QCoreApplication::instance()) return nullptr;
  qInstallMessageHandler(headlessMessage);
  // A headless run draws only into images: the offscreen platform needs no display and
  // cannot fail on a display that is set but unreachable. A platform chosen explicitly wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  // Qt takes the user's locale for the C library too; every number the program writes
  // or prints stays in the C form ("0.44", never "0,44").
  std::setlocale(LC_NUMERIC, "C");
  return app;
}

}  // namespace mc

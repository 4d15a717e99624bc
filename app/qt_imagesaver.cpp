#include "app/qt_imagesaver.h"

#include <QImageWriter>

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "app/growthhistory.h"
#include "app/qt_plots.h"

namespace mc {

std::string sectionImageName(const SectionPlane& plane, int32_t MCSTEP) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s\\section_%c%d_%04d.png", kImageFolder, plane.axis,
                static_cast<int>(plane.position), static_cast<int>(MCSTEP));
  return buf;
}

std::string growthImageName(int32_t MCSTEP) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s\\growth_%04d.png", kImageFolder, static_cast<int>(MCSTEP));
  return buf;
}

void savePng(const PathMapper& paths, const std::string& name, const QImage& image) {
  std::filesystem::path path;
  try {
    path = paths.resolve(name, true);
  } catch (const std::exception& e) {
    throw IoError(name, e.what());
  }
  QImageWriter writer(QString::fromStdString(path.string()), "png");
  if (!writer.write(image)) throw IoError(name, "cannot be written: " + writer.errorString().toStdString());
}

ImageSaver::~ImageSaver() { settle(); }

void ImageSaver::settle() {
  try {
    wait();
  } catch (const std::exception&) {
    // A failure of a run that has ended without hearing of it; that run is over.
  }
}

void ImageSaver::wait() {
  if (pending_.valid()) pending_.get();
}

void ImageSaver::runStarted(const Program& prog) {
  settle();
  growth_.clear();
  // A run continued from a checkpoint draws the growth of the steps before it too.
  if (prog.run.MCSTEP > 0)
    growth_ = readGrowthHistory(prog.files.paths(), prog.params.fname(9), prog.run.MCSTEP);
}

void ImageSaver::stepDone(const Program& prog, int32_t MCSTEP) {
  growth_.push_back({MCSTEP, prog.DAVG});
}

void ImageSaver::outputDone(const Program& prog, int32_t MCSTEP) {
  wait();  // the previous output step's pictures, long done by now as a rule
  // Made at the first pictures, so that a run without them leaves no empty folder.
  prog.files.paths().createDirectory(kImageFolder);
  struct Job {
    PathMapper paths;
    int32_t MCSTEP;
    std::array<SectionPlane, 6> planes;
    std::vector<GrowthSample> growth;
  };
  auto job = std::make_shared<Job>(Job{prog.files.paths(), MCSTEP, {}, growth_});
  for (int n = 1; n <= 6; ++n) extractPlane(prog.IQ, prog.params, n, job->planes[n - 1]);
  pending_ = std::async(std::launch::async, [job] {
    for (const SectionPlane& plane : job->planes)
      savePng(job->paths, sectionImageName(plane, job->MCSTEP),
              titledSectionImage(plane, sectionScale(plane)));
    savePng(job->paths, growthImageName(job->MCSTEP), growthImage(job->growth));
  });
}

std::unique_ptr<QGuiApplication> ImageSaver::ensureGuiApplication(int& argc, char** argv) {
  if (QCoreApplication::instance()) return nullptr;
  // A headless run draws only into images: the offscreen platform needs no display and
  // cannot fail on a display that is set but unreachable. A platform chosen explicitly wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace mc

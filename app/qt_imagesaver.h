// Pictures of a run on disk: at every output step the six section pictures and the
// four plots of the run view (growth curve, perimeter curve, D/Davg and number-of-sides
// distributions) go as PNG files into "c:\MC\images", named by plane or plot and step
// ("section_X33_0010.png", "growth_0010.png", "perimeter_0010.png", "sizes_0010.png",
// "sides_0010.png"). Drawing needs no display, but text needs
// a QGuiApplication: ensureGuiApplication makes an offscreen one for headless runs.
// The engine thread only copies the planes; drawing and PNG encoding run on a helper
// thread, so the run does not wait for them. A file that cannot be written is reported
// (IoError) at the next output step or at the end of the run.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPointF>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_sectionimage.h"
#include "ensemble/exponentfit.h"
#include "output/exporters.h"
#include "output/exportjob.h"
#include "output/imagenames.h"
#include "runner/program.h"

namespace mc {

// "c:\MC\images\section_X33_0010.png".
std::string sectionImageName(const SectionPlane& plane, int32_t MCSTEP);
std::string growthImageName(int32_t MCSTEP);

// The pictures saved at one output step: the six sections and the four plots.
inline constexpr int kPicturesPerOutputStep = 10;

// Saves `image` as PNG under the program name `name`; IoError when it cannot.
void savePng(const PathMapper& paths, const std::string& name, const QImage& image);

class ImageSaver : public RunObserver {
 public:
  ~ImageSaver() override;
  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  // An output step without pictures: its perimeter is still kept for the curve.
  void outputSkipped(const RunSnapshot& prog, int32_t MCSTEP);
  void runFinished(const RunSnapshot&) override { wait(); }

  // Waits until the pictures of the last output step are on disk; rethrows their IoError.
  void wait();

  // A Qt application on the offscreen platform (unless QT_QPA_PLATFORM names another)
  // when none exists yet; the caller keeps it for as long as pictures are drawn.
  static std::unique_ptr<QGuiApplication> ensureGuiApplication(int& argc, char** argv);

 private:
  std::vector<GrowthSample> growth_;
  std::vector<QPointF> perimeter_;  // step, mm/mm^2
  ExportJob job_;  // last: waited for before the other members go
};

// An ImageSaver as the export table makes it (ExportSettings::makePictures), told of the
// output steps it skips.
Exporter pictureExporter();

}  // namespace mc

// Plots of the 3-D grain statistics: the distribution of R / <R> against Hillert's
// curve, the distribution of the number of faces with its mean, and the mean number of
// faces against the step. Each is a paint function taking plain data (used for the PNG
// files as well) and one widget shows the three side by side.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>

#include "output/grainexport.h"
#include "platform/files.h"

namespace mc {

void paintRadiusDistribution(QPainter& p, const QRectF& area, const GrainViewData& d);
void paintFaceDistribution(QPainter& p, const QRectF& area, const GrainViewData& d);
void paintMeanFaces(QPainter& p, const QRectF& area, const GrainViewData& d);

// "c:\MC\images\grainradius_0010.png", "grainfaces_0010.png", "meanfaces_0010.png".
std::string grainPlotImageName(const char* stem, int32_t step);
// The three plots of an output step as PNG files beside the other pictures; IoError
// when one cannot be written.
void saveGrainPlots(const PathMapper& paths, const GrainViewData& d);

class GrainPlots : public QWidget {
  Q_OBJECT
 public:
  explicit GrainPlots(QWidget* parent = nullptr);
  const GrainViewData* shown() const { return data_.get(); }

 public slots:
  void showData(std::shared_ptr<const GrainViewData> data);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::shared_ptr<const GrainViewData> data_;
};

// Carries the analysed output steps from the analysis' helper thread to the GUI thread.
class GrainFeed : public QObject {
  Q_OBJECT
 public:
  explicit GrainFeed(QObject* parent = nullptr);
  // Any thread.
  void post(std::shared_ptr<const GrainViewData> data) { emit posted(std::move(data)); }

 signals:
  void posted(std::shared_ptr<const GrainViewData> data);
  // In the GUI thread.
  void updated(std::shared_ptr<const GrainViewData> data);
};

}  // namespace mc

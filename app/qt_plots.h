// Plain QPainter plots of a run: the growth curve DAVG against MCSTEP on log-log axes
// with its fitted exponent, bar charts of the D/Davg and number-of-sides distributions,
// and a curve of the perimeter per unit area against the step. Each is a paint
// function (used for the PNG files as well) and a small widget around it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <span>
#include <vector>

#include "app/growthfit.h"

namespace mc {

// The fitted exponent as shown on the plot: "n = 0.42", or "n = ?" without a fit.
QString exponentText(std::span<const GrowthSample> samples);

// An ensemble's growth curve: the band of one standard error about the mean samples,
// the line of its exponent over the fit window and its caption in place of the
// exponent of the samples alone.
struct GrowthBand {
  std::vector<float> lower, upper;  // one per sample
  double n = 0.0, logC = 0.0;       // ln D = logC + n ln t
  int32_t fromStep = 0, toStep = 0;
  QString caption;
};

void paintGrowthCurve(QPainter& p, const QRectF& area, std::span<const GrowthSample> samples,
                      const GrowthBand* band = nullptr);
void paintBarChart(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                   const QStringList& labels, std::span<const float> values);
void paintCurve(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                const QString& yLabel, std::span<const QPointF> points);

// The growth curve alone as a picture.
QImage growthImage(std::span<const GrowthSample> samples, QSize size = QSize(640, 480),
                   const GrowthBand* band = nullptr);

// Class labels of the two distributions: 0.2 .. 3.4 and 0 .. 13.
QStringList sizeClassLabels();
QStringList sideClassLabels();

class GrowthPlot : public QWidget {
 public:
  explicit GrowthPlot(QWidget* parent = nullptr);
  void setSamples(std::vector<GrowthSample> samples);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<GrowthSample> samples_;
};

class BarChart : public QWidget {
 public:
  BarChart(QString title, QString xLabel, QStringList labels, QWidget* parent = nullptr);
  void setValues(std::vector<float> values);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString title_, xLabel_;
  QStringList labels_;
  std::vector<float> values_;
};

class CurvePlot : public QWidget {
 public:
  CurvePlot(QString title, QString xLabel, QString yLabel, QWidget* parent = nullptr);
  void setPoints(std::vector<QPointF> points);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString title_, xLabel_, yLabel_;
  std::vector<QPointF> points_;
};

}  // namespace mc

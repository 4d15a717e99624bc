// Plain QPainter plots of a run, drawn from plain data so that the window, the saved
// pictures and any further plot of the program share them: the growth curve DAVG
// against the step on log-log axes with its fitted exponent and fit window, bar charts
// of class frequencies (the D/Davg and number-of-sides distributions), and curves
// against the step (the perimeter per unit area, the boundary energy). Tick labels stay inside the area and
// clear of each other and of the titles, as many as the plot's size holds.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "ensemble/exponentfit.h"

namespace mc {

struct PlotText {
  QString title, xLabel, yLabel;
};

// Frequencies by class. With lastClassOpen the last class holds everything beyond the
// others (its label says so, ">3.2"): its bar is hatched. An overlay, when given, is
// one value per class drawn as a line through the class centres (a density to compare
// with); a note goes to the top right corner ("mean 13.7").
struct BarChartData {
  PlotText text;
  QStringList labels;
  std::vector<float> values;
  bool lastClassOpen = false;
  std::vector<double> overlay;
  QString overlayName;
  QString note;
};

// y against x on linear axes; markX (when finite) draws a vertical line there.
struct CurveData {
  PlotText text;
  std::vector<QPointF> points;
  double markX = std::nan("");
};

// The boxes of the texts a plot drew (title, axis titles, tick labels, legend), in the
// picture's coordinates: none overlaps another and all lie inside the area.
using PlotTexts = std::vector<QRectF>;

// Each paint function notes its texts in `noted` when given.
void paintBarChart(QPainter& p, const QRectF& area, const BarChartData& chart, PlotTexts* noted = nullptr);
void paintCurve(QPainter& p, const QRectF& area, const CurveData& curve, PlotTexts* noted = nullptr);
// An ensemble's growth curve: the band of one standard error about the mean samples,
// and the line of its exponent over the fit window with its caption, in place of the
// fit of the samples alone.
struct GrowthBand {
  std::vector<float> lower, upper;  // one per sample
  double n = 0.0, logC = 0.0;       // ln D = logC + n ln t
  int32_t fromStep = 0, toStep = 0;
  QString caption;                  // "n = 0.454 ± 0.002 (steps 100-200)"
  QString curveName;                // the legend of the curve ("mean D of 20 replicas")
};

// markStep > 0 draws a vertical line at that step (the output step looked at).
void paintGrowthCurve(QPainter& p, const QRectF& area, std::span<const GrowthSample> samples,
                      int32_t markStep = 0, const GrowthBand* band = nullptr, PlotTexts* noted = nullptr);

// The fitted exponent as the plot shows it: "n = 0.454 ± 0.002 (steps 100-200)", the
// digits following the error; "n = ?" without a fit.
QString exponentText(std::span<const GrowthSample> samples);

// The run's own charts, from its tables: GSFREQ / 6, SDFREQ / 6, the perimeter curve.
BarChartData sizeDistributionChart(std::span<const float> perSection);
BarChartData sidesDistributionChart(std::span<const float> perSection);
CurveData perimeterChart(std::vector<QPointF> stepAndPerimeter);
// The total boundary energy in J against the step.
CurveData energyChart(std::vector<QPointF> stepAndEnergy);

// Class labels of the two distributions: 0.2 .. 3.2, ">3.2" and 0 .. 12, "≥13".
QStringList sizeClassLabels();
QStringList sideClassLabels();

using PlotPainter = std::function<void(QPainter&, const QRectF&)>;

// A plot alone as a picture (needs a QGuiApplication for the text).
QImage plotImage(const PlotPainter& paint, QSize size = QSize(640, 480));
QImage growthImage(std::span<const GrowthSample> samples, QSize size = QSize(640, 480),
                   const GrowthBand* band = nullptr);

// A widget that shows whatever its painter draws, filling the widget.
class PlotView : public QWidget {
 public:
  explicit PlotView(QWidget* parent = nullptr);
  void setPainter(PlotPainter paint);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PlotPainter paint_;
};

}  // namespace mc

/*
 * Paints three charts of one GrainViewData record. Each paint function finds its value range, lets
 * drawAxes() clear the area and draw the grid, and then draws the data on top through the Axes
 * mapping it got back. The same functions serve the widget, which repaints from the last record it
 * was given, and saveGrainPlots(), which makes one image of each. GrainFeed passes new records
 * from the poster's thread to its own as shared read-only data.
 */
#include "app/qt_grainplots.h"

#include <QFontMetrics>
#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/qt_imagesaver.h"
#include "grains/hillert.h"

namespace mc {

namespace {

// A queued signal stores its arguments by meta type, so the type is registered before GrainFeed
// posts one.
const int kRegistered = qRegisterMetaType<std::shared_ptr<const GrainViewData>>();

const QColor kInk(40, 40, 40);
const QColor kGrid(225, 225, 225);
const QColor kData(31, 100, 180);
const QColor kCurve(200, 60, 40);

// A value axis from lo to hi with about five round ticks.
std::vector<double> ticks(double lo, double hi) {
  std::vector<double> t;
  if (!(hi > lo)) return {lo};
  // The step is the smallest of 1, 2, 5 or 10 times a power of ten that is not below a fifth of
  // the span. For 0.5 to 20.5 a fifth is 4, the power 1 and the step 5, which gives ticks at 5,
  // 10, 15 and 20.
  const double raw = (hi - lo) / 5;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * mag;
  for (double m : {1.0, 2.0, 5.0})
    if (m * mag >= raw) {
      step = m * mag;
      break;
    }
  // The tolerance of 1e-9 steps keeps a tick at either end that rounding would push out, and a sum
  // that only just misses zero is made 0 for its label.
  for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
    t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

QString label(double v) { return QString::number(v, 'g', 4); }

// Title, axes with ticks and grid lines; returns the data area and maps data to it.
struct Axes {
  QRectF plot;
  double x0, x1, y0, y1;
  // Painter coordinates grow downwards, so y is measured up from the bottom. Neither range may be
  // empty, as both are divisors; the paint functions see to that with lower limits.
  QPointF map(double x, double y) const {
    return {plot.left() + (x - x0) / (x1 - x0) * plot.width(),
            plot.bottom() - (y - y0) / (y1 - y0) * plot.height()};
  }
};

Axes drawAxes(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
              const QString& yLabel, double x0, double x1, double y0, double y1) {
  p.fillRect(area, Qt::white);
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  Axes a{area.adjusted(h * 3.6, h * 1.6, -h * 1.2, -h * 2.6), x0, x1, y0, y1};
  p.setPen(kInk);
  p.drawText(QRectF(area.left(), area.top(), area.width(), h * 1.5), Qt::AlignCenter, title);
  p.drawText(QRectF(a.plot.left(), area.bottom() - h * 1.3, a.plot.width(), h * 1.2),
             Qt::AlignCenter, xLabel);
  p.save();
  // The origin moves to the middle of the plot's height and the axes turn, so the text rectangle's
  // width runs along that height and the label reads upwards.
  p.translate(area.left() + h * 0.2, a.plot.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-a.plot.height() / 2, 0, a.plot.height(), h * 1.2), Qt::AlignCenter, yLabel);
  p.restore();
  for (double v : ticks(x0, x1)) {
    const QPointF q = a.map(v, y0);
    p.setPen(kGrid);
    p.drawLine(q, a.map(v, y1));
    p.setPen(kInk);
    p.drawText(QRectF(q.x() - 40, a.plot.bottom() + 2, 80, h), Qt::AlignHCenter | Qt::AlignTop, label(v));
  }
  for (double v : ticks(y0, y1)) {
    const QPointF q = a.map(x0, v);
    p.setPen(kGrid);
    p.drawLine(q, a.map(x1, v));
    p.setPen(kInk);
    p.drawText(QRectF(a.plot.left() - 64, q.y() - h / 2, 60, h), Qt::AlignRight | Qt::AlignVCenter, label(v));
  }
  p.setPen(kInk);
  p.drawRect(a.plot);
  return a;
}

void noData(QPainter& p, const QRectF& plot) {
  p.setPen(Qt::gray);
  p.drawText(plot, Qt::AlignCenter, QStringLiteral("no data yet"));
}

void legend(QPainter& p, const QRectF& plot, const QColor& c, const QString& text, int row) {
  const QFontMetrics fm(p.font());
  const double y = plot.top() + 6 + row * fm.height() * 1.2;
  const double x = plot.right() - 8 - fm.horizontalAdvance(text);
  p.setPen(QPen(c, 2));
  p.drawLine(QPointF(x - 26, y + fm.height() / 2.0), QPointF(x - 6, y + fm.height() / 2.0));
  p.setPen(kInk);
  p.drawText(QRectF(x, y, fm.horizontalAdvance(text) + 2, fm.height()), Qt::AlignLeft, text);
}

}  // namespace

void paintRadiusDistribution(QPainter& p, const QRectF& area, const GrainViewData& d) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const auto& f = d.distributions.radiusFrequency;
  // Bars and curve share one scale. The least height of 0.01 below keeps the axis from being empty
  // when all fractions are 0.
  double top = 0;
  for (double v : f) top = std::max(top, v);
  for (double v : d.distributions.hillert) top = std::max(top, v);
  const double w = kRadiusClassWidth;
  const Axes a = drawAxes(p, area, QStringLiteral("Grain size, interior grains"),
                          QStringLiteral("R/<R> (equivalent-sphere radius)"),
                          QStringLiteral("fraction of grains"), 0.0, kRadiusClasses * w, 0.0,
                          std::max(top * 1.08, 0.01));
  if (d.step == 0) {
    noData(p, a.plot);
    p.restore();
    return;
  }
  for (int j = 0; j < kRadiusClasses; ++j) {
    // A tenth of the class width stays free on each side. The upper corner has the smaller y, so
    // the rectangle is normalized before it is filled.
    const QPointF lo = a.map(j * w + w * 0.1, 0), hi = a.map((j + 1) * w - w * 0.1, f[j]);
    p.fillRect(QRectF(lo, hi).normalized(), kData);
  }
  // The last class holds every larger value: marked as open.
  p.setPen(kInk);
  const QFontMetrics fm(p.font());
  const QPointF last = a.map(kRadiusClasses * w - w, 0);
  p.drawText(QRectF(last.x() - 30, a.plot.bottom() - fm.height() - 2, 30 + a.plot.right() - last.x(), fm.height()),
             Qt::AlignRight, QStringLiteral(">=%1").arg((kRadiusClasses - 1) * w, 0, 'f', 1));
  QPolygonF curve;
  // The density times the class width is a fraction per class, on the same scale as the bars. The
  // 0.01 steps may stop short of the curve's end, so that point is added on the axis.
  for (double r = 0; r <= 2.0 / kHillertMeanU; r += 0.01) curve << a.map(r, hillertDensity(r) * w);
  curve << a.map(2.0 / kHillertMeanU, 0);
  p.setPen(QPen(kCurve, 2));
  p.drawPolyline(curve);
  legend(p, a.plot, kData, QStringLiteral("step %1").arg(d.step), 0);
  legend(p, a.plot, kCurve, QStringLiteral("Hillert"), 1);
  p.restore();
}

void paintFaceDistribution(QPainter& p, const QRectF& area, const GrainViewData& d) {
  p.save();
  const auto& f = d.distributions.faceFrequency;
  // At least 20 classes are shown, or two beyond the highest filled one, up to kFaceClasses: if
  // that is class 27, shownTo is 29 and the axis ends at 29.5.
  int shownTo = 20;
  double top = 0;
  for (int n = 1; n <= kFaceClasses; ++n) {
    top = std::max(top, f[n]);
    if (f[n] > 0) shownTo = std::max(shownTo, std::min(kFaceClasses, n + 2));
  }
  const Axes a = drawAxes(p, area, QStringLiteral("Faces per interior grain"),
                          QStringLiteral("number of faces F"), QStringLiteral("fraction of grains"), 0.5,
                          shownTo + 0.5, 0.0, std::max(top * 1.08, 0.01));
  if (d.step == 0) {
    noData(p, a.plot);
    p.restore();
    return;
  }
  for (int n = 1; n <= shownTo; ++n) {
    const QPointF lo = a.map(n - 0.35, 0), hi = a.map(n + 0.35, f[n]);
    p.fillRect(QRectF(lo, hi).normalized(), kData);
  }
  if (std::isfinite(d.meanFaces)) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kCurve, 2, Qt::DashLine));
    p.drawLine(a.map(d.meanFaces, a.y0), a.map(d.meanFaces, a.y1));
    legend(p, a.plot, kCurve, QStringLiteral("mean %1").arg(d.meanFaces, 0, 'f', 2), 0);
  }
  if (shownTo == kFaceClasses) {
    p.setPen(kInk);
    p.drawText(a.plot.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom, QStringLiteral(">=60"));
  }
  p.restore();
}

void paintMeanFaces(QPainter& p, const QRectF& area, const GrainViewData& d) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Starting at 1 keeps both ranges from being empty. A step without a finite mean still widens
  // the x axis, but the line runs past it to the next point.
  double x1 = 1, y1 = 1;
  for (const auto& [step, faces] : d.facesHistory) {
    x1 = std::max(x1, static_cast<double>(step));
    if (std::isfinite(faces)) y1 = std::max(y1, faces);
  }
  const Axes a = drawAxes(p, area, QStringLiteral("Mean faces, interior grains"),
                          QStringLiteral("Monte Carlo steps"), QStringLiteral("mean number of faces"), 0.0,
                          x1, 0.0, y1 * 1.08);
  QPolygonF line;
  for (const auto& [step, faces] : d.facesHistory)
    if (std::isfinite(faces)) line << a.map(step, faces);
  if (line.isEmpty()) {
    noData(p, a.plot);
    p.restore();
    return;
  }
  p.setPen(QPen(kData, 2));
  p.drawPolyline(line);
  // The dots make a history of a single point visible, which a polyline would not show.
  p.setBrush(kData);
  for (const QPointF& q : line) p.drawEllipse(q, 2.5, 2.5);
  p.restore();
}

std::string grainPlotImageName(const char* stem, int32_t step) { return plotImageName(stem, step); }

void saveGrainPlots(const PathMapper& paths, const GrainViewData& d) {
  using Paint = void (*)(QPainter&, const QRectF&, const GrainViewData&);
  // Stems and paint functions are paired by position, so this order must follow kGrainPlotImages.
  const std::pair<const char*, Paint> plots[] = {{kGrainPlotImages[0], paintRadiusDistribution},
                                                 {kGrainPlotImages[1], paintFaceDistribution},
                                                 {kGrainPlotImages[2], paintMeanFaces}};
  for (const auto& [stem, paint] : plots) {
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paint(p, QRectF(0, 0, 640, 480), d);
    // The painter has to let go of the image before it is encoded. If savePng() throws, the plots
    // after that one are not written.
    p.end();
    savePng(paths, grainPlotImageName(stem, d.step), img);
  }
}

GrainPlots::GrainPlots(QWidget* parent) : QWidget(parent) {
  (void)kRegistered;
  setMinimumSize(600, 170);
}

void GrainPlots::showData(std::shared_ptr<const GrainViewData> data) {
  data_ = std::move(data);
  update();
}

void GrainPlots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  static const GrainViewData empty;
  const GrainViewData& d = data_ ? *data_ : empty;
  const double w = width() / 3.0;
  paintRadiusDistribution(p, QRectF(0, 0, w, height()), d);
  paintFaceDistribution(p, QRectF(w, 0, w, height()), d);
  paintMeanFaces(p, QRectF(2 * w, 0, w, height()), d);
}

GrainFeed::GrainFeed(QObject* parent) : QObject(parent) {
  // The queued connection hands posted() over to the thread this object lives in, so the object
  // must belong to the GUI thread for updated() to arrive there.
  connect(this, &GrainFeed::posted, this, &GrainFeed::updated, Qt::QueuedConnection);
}

}  // namespace mc

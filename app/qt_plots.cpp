#include "app/qt_plots.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace mc {

namespace {

const QColor kInk(40, 40, 40);
const QColor kGrid(225, 225, 225);
const QColor kData(31, 100, 180);
const QColor kFit(200, 60, 40);

struct Frame {
  QRectF plot;  // the data area inside the axes
};

// Title on top, axis labels below and to the left; returns the data area.
Frame drawFrame(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                const QString& yLabel) {
  p.fillRect(area, Qt::white);
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  QRectF plot = area.adjusted(h * 3.6, h * 1.6, -h * 0.8, -h * 2.6);
  p.setPen(kInk);
  p.drawText(QRectF(area.left(), area.top(), area.width(), h * 1.5), Qt::AlignCenter, title);
  p.drawText(QRectF(plot.left(), area.bottom() - h * 1.3, plot.width(), h * 1.2),
             Qt::AlignCenter, xLabel);
  if (!yLabel.isEmpty()) {
    p.save();
    p.translate(area.left() + h * 0.2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), h * 1.2), Qt::AlignCenter, yLabel);
    p.restore();
  }
  return {plot};
}

QString number(double v) {
  if (v != 0 && (std::fabs(v) >= 1e5 || std::fabs(v) < 1e-3)) return QString::number(v, 'g', 3);
  return QString::number(v, 'g', 4);
}

// Ticks of a linear axis: about `want` round values covering [lo, hi].
std::vector<double> linearTicks(double lo, double hi, int want = 5) {
  std::vector<double> t;
  if (!(hi > lo)) return {lo};
  const double raw = (hi - lo) / want;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * mag >= raw) { step = m * mag; break; }
  for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
    t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

// Ticks of a logarithmic axis: powers of ten, with 2 and 5 between them over a short range.
std::vector<double> logTicks(double lo, double hi) {
  std::vector<double> t;
  const int k0 = static_cast<int>(std::floor(std::log10(lo)));
  const int k1 = static_cast<int>(std::ceil(std::log10(hi)));
  const bool fine = k1 - k0 <= 2;
  for (int k = k0; k <= k1; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      if (!fine && m != 1.0) continue;
      const double v = m * std::pow(10.0, k);
      if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9)) t.push_back(v);
    }
  return t;
}

void drawNoData(QPainter& p, const QRectF& plot) {
  p.setPen(Qt::gray);
  p.drawText(plot, Qt::AlignCenter, QStringLiteral("no data yet"));
}

}  // namespace

QString exponentText(std::span<const GrowthSample> samples) {
  const auto n = growthExponent(samples);
  return n ? QStringLiteral("n = %1").arg(*n, 0, 'f', 2) : QStringLiteral("n = ?");
}

void paintGrowthCurve(QPainter& p, const QRectF& area, std::span<const GrowthSample> samples,
                      const GrowthBand* band) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const Frame f = drawFrame(p, area, QStringLiteral("Mean grain size"), QStringLiteral("MCSTEP"),
                            QStringLiteral("DAVG (micrometres)"));
  std::vector<QPointF> pts;  // log10 t, log10 D
  for (const auto& s : samples)
    if (s.MCSTEP > 0 && s.DAVG > 0.0f)
      pts.emplace_back(std::log10(static_cast<double>(s.MCSTEP)), std::log10(static_cast<double>(s.DAVG)));
  p.setPen(kInk);
  p.drawRect(f.plot);
  if (pts.empty()) {
    drawNoData(p, f.plot);
    p.restore();
    return;
  }
  double x0 = 0.0, x1 = pts.back().x(), y0 = pts[0].y(), y1 = pts[0].y();
  for (const auto& q : pts) {
    x1 = std::max(x1, q.x());
    y0 = std::min(y0, q.y());
    y1 = std::max(y1, q.y());
  }
  // The band's points, index for index with the samples drawn.
  std::vector<QPointF> lo, hi;
  if (band && band->lower.size() == samples.size() && band->upper.size() == samples.size())
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (samples[i].MCSTEP > 0 && samples[i].DAVG > 0.0f && band->lower[i] > 0.0f) {
        const double lx = std::log10(static_cast<double>(samples[i].MCSTEP));
        lo.emplace_back(lx, std::log10(static_cast<double>(band->lower[i])));
        hi.emplace_back(lx, std::log10(static_cast<double>(band->upper[i])));
        y0 = std::min(y0, lo.back().y());
        y1 = std::max(y1, hi.back().y());
      }
  x1 = std::max(x1, 1.0);
  if (y1 - y0 < 0.3) {  // keep a flat curve from filling the whole height
    const double mid = (y0 + y1) / 2;
    y0 = mid - 0.15;
    y1 = mid + 0.15;
  }
  const double pad = (y1 - y0) * 0.05;
  y0 -= pad;
  y1 += pad;
  auto map = [&](double lx, double ly) {
    return QPointF(f.plot.left() + (lx - x0) / (x1 - x0) * f.plot.width(),
                   f.plot.bottom() - (ly - y0) / (y1 - y0) * f.plot.height());
  };
  const QFontMetrics fm(p.font());
  for (double v : logTicks(std::pow(10.0, x0), std::pow(10.0, x1))) {
    const QPointF a = map(std::log10(v), y0);
    p.setPen(kGrid);
    p.drawLine(a, map(std::log10(v), y1));
    p.setPen(kInk);
    p.drawText(QRectF(a.x() - 40, f.plot.bottom() + 2, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, number(v));
  }
  for (double v : logTicks(std::pow(10.0, y0), std::pow(10.0, y1))) {
    const QPointF a = map(x0, std::log10(v));
    p.setPen(kGrid);
    p.drawLine(a, map(x1, std::log10(v)));
    p.setPen(kInk);
    p.drawText(QRectF(f.plot.left() - 64, a.y() - fm.height() / 2.0, 60, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, number(v));
  }
  p.setClipRect(f.plot);
  if (!lo.empty()) {
    QPolygonF area;
    for (const auto& q : hi) area << map(q.x(), q.y());
    for (auto q = lo.rbegin(); q != lo.rend(); ++q) area << map(q->x(), q->y());
    QColor fill = kData;
    fill.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(area);
    p.setBrush(Qt::NoBrush);
  }
  p.setPen(QPen(kData, lo.empty() ? 2.0 : 1.2));  // thin enough to leave a narrow band seen
  QPolygonF line;
  for (const auto& q : pts) line << map(q.x(), q.y());
  if (line.size() == 1) p.drawEllipse(line[0], 2.5, 2.5);
  else p.drawPolyline(line);
  if (band && band->toStep > band->fromStep && band->fromStep > 0) {
    const double a = std::log10(static_cast<double>(band->fromStep));
    const double b = std::log10(static_cast<double>(band->toStep));
    const double c = band->logC / std::log(10.0);
    p.setPen(QPen(kFit, 1.5, Qt::DashLine));
    p.drawLine(map(a, c + band->n * a), map(b, c + band->n * b));
  } else if (const auto fit = fitGrowth(samples)) {
    const double a = std::log10(static_cast<double>(fit->fromStep));
    const double b = std::log10(static_cast<double>(fit->toStep));
    const double c = fit->logC / std::log(10.0);
    p.setPen(QPen(kFit, 1.5, Qt::DashLine));
    p.drawLine(map(a, c + fit->n * a), map(b, c + fit->n * b));
  }
  p.setClipping(false);
  p.setPen(kFit);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(f.plot.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop,
             band ? band->caption : exponentText(samples));
  p.restore();
}

void paintBarChart(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                   const QStringList& labels, std::span<const float> values) {
  p.save();
  const Frame f = drawFrame(p, area, title, xLabel, QStringLiteral("grains per section"));
  p.setPen(kInk);
  p.drawRect(f.plot);
  if (values.empty()) {
    drawNoData(p, f.plot);
    p.restore();
    return;
  }
  double top = 0;
  for (float v : values) top = std::max(top, static_cast<double>(v));
  if (!(top > 0)) top = 1;
  const auto ticks = linearTicks(0, top * 1.05);
  const double ymax = std::max(top * 1.05, ticks.back());
  const QFontMetrics fm(p.font());
  for (double v : ticks) {
    const double y = f.plot.bottom() - v / ymax * f.plot.height();
    p.setPen(kGrid);
    p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
    p.setPen(kInk);
    p.drawText(QRectF(f.plot.left() - 64, y - fm.height() / 2.0, 60, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, number(v));
  }
  const double slot = f.plot.width() / values.size();
  // Every label when there is room, else every other one.
  int every = 1;
  while (every < 4 && fm.horizontalAdvance(QStringLiteral("0.00")) * 1.2 > slot * every) ++every;
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double h = values[j] / ymax * f.plot.height();
    const QRectF bar(f.plot.left() + slot * j + slot * 0.15, f.plot.bottom() - h, slot * 0.7, h);
    p.fillRect(bar, kData);
    if (static_cast<int>(j) % every == 0 && j < static_cast<std::size_t>(labels.size())) {
      p.setPen(kInk);
      p.drawText(QRectF(f.plot.left() + slot * j - slot, f.plot.bottom() + 2, slot * 3, fm.height()),
                 Qt::AlignHCenter | Qt::AlignTop, labels[static_cast<int>(j)]);
    }
  }
  p.restore();
}

void paintCurve(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                const QString& yLabel, std::span<const QPointF> points) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const Frame f = drawFrame(p, area, title, xLabel, yLabel);
  p.setPen(kInk);
  p.drawRect(f.plot);
  if (points.empty()) {
    drawNoData(p, f.plot);
    p.restore();
    return;
  }
  double x0 = 0, x1 = points[0].x(), y0 = points[0].y(), y1 = points[0].y();
  for (const auto& q : points) {
    x1 = std::max(x1, q.x());
    y0 = std::min(y0, q.y());
    y1 = std::max(y1, q.y());
  }
  y0 = std::min(y0, 0.0);
  if (!(y1 > y0)) y1 = y0 + 1;
  y1 += (y1 - y0) * 0.05;
  if (!(x1 > x0)) x1 = x0 + 1;
  auto map = [&](double x, double y) {
    return QPointF(f.plot.left() + (x - x0) / (x1 - x0) * f.plot.width(),
                   f.plot.bottom() - (y - y0) / (y1 - y0) * f.plot.height());
  };
  const QFontMetrics fm(p.font());
  for (double v : linearTicks(x0, x1)) {
    const QPointF a = map(v, y0);
    p.setPen(kGrid);
    p.drawLine(a, map(v, y1));
    p.setPen(kInk);
    p.drawText(QRectF(a.x() - 40, f.plot.bottom() + 2, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, number(v));
  }
  for (double v : linearTicks(y0, y1)) {
    const QPointF a = map(x0, v);
    p.setPen(kGrid);
    p.drawLine(a, map(x1, v));
    p.setPen(kInk);
    p.drawText(QRectF(f.plot.left() - 64, a.y() - fm.height() / 2.0, 60, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, number(v));
  }
  p.setPen(QPen(kData, 2));
  QPolygonF line;
  for (const auto& q : points) line << map(q.x(), q.y());
  p.drawPolyline(line);
  p.setBrush(kData);
  for (const auto& q : line) p.drawEllipse(q, 2.5, 2.5);
  p.restore();
}

QImage growthImage(std::span<const GrowthSample> samples, QSize size, const GrowthBand* band) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  paintGrowthCurve(p, QRectF(QPointF(0, 0), QSizeF(size)), samples, band);
  p.end();
  return img;
}

QStringList sizeClassLabels() {
  QStringList l;
  for (int j = 1; j <= 17; ++j) l << QString::number(0.2 * j, 'f', 1);
  return l;
}

QStringList sideClassLabels() {
  QStringList l;
  for (int j = 0; j <= 13; ++j) l << QString::number(j);
  return l;
}

GrowthPlot::GrowthPlot(QWidget* parent) : QWidget(parent) { setMinimumSize(240, 180); }

void GrowthPlot::setSamples(std::vector<GrowthSample> samples) {
  samples_ = std::move(samples);
  update();
}

void GrowthPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintGrowthCurve(p, rect(), samples_);
}

BarChart::BarChart(QString title, QString xLabel, QStringList labels, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), xLabel_(std::move(xLabel)), labels_(std::move(labels)) {
  setMinimumSize(240, 160);
}

void BarChart::setValues(std::vector<float> values) {
  values_ = std::move(values);
  update();
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBarChart(p, rect(), title_, xLabel_, labels_, values_);
}

CurvePlot::CurvePlot(QString title, QString xLabel, QString yLabel, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), xLabel_(std::move(xLabel)), yLabel_(std::move(yLabel)) {
  setMinimumSize(240, 160);
}

void CurvePlot::setPoints(std::vector<QPointF> points) {
  points_ = std::move(points);
  update();
}

void CurvePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCurve(p, rect(), title_, xLabel_, yLabel_, points_);
}

}  // namespace mc

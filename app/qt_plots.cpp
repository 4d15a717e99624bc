#include "app/qt_plots.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace mc {

namespace {

const QColor kInk(40, 40, 40);
const QColor kGrid(225, 225, 225);
const QColor kData(31, 100, 180);
const QColor kFit(214, 80, 20);
const QColor kFitWindow(253, 236, 220);
const QColor kMark(120, 120, 120);
const QColor kBand(31, 100, 180, 80);  // the standard-error band about a mean curve

// Title on top, axis labels below and to the left; returns the data area. The right
// margin leaves room for half of the widest end label on the x axis.
QRectF drawFrame(QPainter& p, const QRectF& area, const PlotText& t) {
  p.fillRect(area, Qt::white);
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  const double right = std::max(h * 0.8, fm.horizontalAdvance(QStringLiteral("00000")) / 2.0 + 2);
  const QRectF plot = area.adjusted(h * 3.6, h * 1.6, -right, -h * 2.6);
  p.setPen(kInk);
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  p.drawText(QRectF(area.left(), area.top(), area.width(), h * 1.5), Qt::AlignCenter,
             QFontMetrics(bold).elidedText(t.title, Qt::ElideRight, static_cast<int>(area.width()) - 4));
  p.restore();
  p.drawText(QRectF(area.left(), area.bottom() - h * 1.3, area.width(), h * 1.2), Qt::AlignCenter,
             fm.elidedText(t.xLabel, Qt::ElideRight, static_cast<int>(area.width()) - 4));
  if (!t.yLabel.isEmpty()) {
    p.save();
    p.translate(area.left() + h * 0.2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), h * 1.2), Qt::AlignCenter,
               fm.elidedText(t.yLabel, Qt::ElideRight, static_cast<int>(plot.height())));
    p.restore();
  }
  p.drawRect(plot);
  return plot;
}

QString number(double v) {
  if (v != 0 && (std::fabs(v) >= 1e5 || std::fabs(v) < 1e-3)) return QString::number(v, 'g', 3);
  return QString::number(v, 'g', 4);
}

// A label centred under x, moved sideways as far as needed to stay inside the area.
void drawXLabel(QPainter& p, const QRectF& area, double x, double top, const QString& text) {
  const QFontMetrics fm(p.font());
  const double w = fm.horizontalAdvance(text) + 4;
  double left = x - w / 2;
  left = std::min(left, area.right() - w);
  left = std::max(left, area.left());
  p.drawText(QRectF(left, top, w, fm.height()), Qt::AlignCenter, text);
}

void drawYLabel(QPainter& p, const QRectF& plot, double y, const QString& text) {
  const QFontMetrics fm(p.font());
  p.drawText(QRectF(plot.left() - 64, y - fm.height() / 2.0, 60, fm.height()),
             Qt::AlignRight | Qt::AlignVCenter, text);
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

// One legend line: a short stroke in `pen` and its text, at the top left of the plot.
void legendLine(QPainter& p, const QRectF& plot, int row, const QPen& pen, const QString& text,
                bool bold = false) {
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  const double y = plot.top() + 4 + h * (row + 0.5);
  const double x = plot.left() + 8;
  p.save();
  p.setPen(pen);
  p.drawLine(QPointF(x, y), QPointF(x + 18, y));
  QFont f = p.font();
  f.setBold(bold);
  p.setFont(f);
  const double w = QFontMetrics(f).horizontalAdvance(text) + 6;
  p.fillRect(QRectF(x + 22, y - h / 2, w, h), QColor(255, 255, 255, 200));
  p.setPen(bold ? pen.color() : kInk);
  p.drawText(QRectF(x + 24, y - h / 2, w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
  p.restore();
}

}  // namespace

QString exponentText(std::span<const GrowthSample> samples) {
  const auto fit = fitExponent(samples, laterHalf(samples));
  if (!fit) return QStringLiteral("n = ?");
  const QString steps = QStringLiteral("(steps %1-%2)").arg(fit->fromStep).arg(fit->toStep);
  if (!std::isfinite(fit->se)) return QStringLiteral("n = %1 %2").arg(fit->n, 0, 'f', 2).arg(steps);
  // As many decimals as the error's first significant digit needs, two to four.
  int decimals = 4;
  if (fit->se > 0) decimals = std::clamp(static_cast<int>(-std::floor(std::log10(fit->se))), 2, 4);
  return QStringLiteral("n = %1 \u00b1 %2 %3")
      .arg(fit->n, 0, 'f', decimals)
      .arg(fit->se, 0, 'f', decimals)
      .arg(steps);
}

void paintGrowthCurve(QPainter& p, const QRectF& area, std::span<const GrowthSample> samples,
                      int32_t markStep, const GrowthBand* band) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = drawFrame(p, area, {QStringLiteral("Mean grain size"), QStringLiteral("Monte Carlo steps"),
                                          QStringLiteral("D (\u00b5m)")});
  std::vector<QPointF> pts;  // log10 t, log10 D
  for (const auto& s : samples)
    if (s.MCSTEP > 0 && s.DAVG > 0.0f && std::isfinite(s.DAVG))
      pts.emplace_back(std::log10(static_cast<double>(s.MCSTEP)), std::log10(static_cast<double>(s.DAVG)));
  if (pts.empty()) {
    drawNoData(p, plot);
    p.restore();
    return;
  }
  double x0 = 0.0, x1 = pts.back().x(), y0 = pts[0].y(), y1 = pts[0].y();
  for (const auto& q : pts) {
    x1 = std::max(x1, q.x());
    y0 = std::min(y0, q.y());
    y1 = std::max(y1, q.y());
  }
  // The band's points, index for index with the samples.
  std::vector<QPointF> lo, hi;
  if (band && band->lower.size() == samples.size() && band->upper.size() == samples.size())
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (samples[i].MCSTEP > 0 && band->lower[i] > 0.0f && std::isfinite(band->upper[i])) {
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
  const double pad = (y1 - y0) * 0.08;
  y0 -= pad;
  y1 += pad * 3;  // room for the legend above the curve
  auto map = [&](double lx, double ly) {
    return QPointF(plot.left() + (lx - x0) / (x1 - x0) * plot.width(),
                   plot.bottom() - (ly - y0) / (y1 - y0) * plot.height());
  };
  std::optional<ExponentFit> fit;
  if (!band) fit = fitExponent(samples, laterHalf(samples));
  else if (band->toStep > band->fromStep && band->fromStep > 0)
    fit = ExponentFit{band->n, std::nan(""), band->logC, 0, band->fromStep, band->toStep};
  if (fit) {  // the fit window, shaded behind everything
    const double a = std::log10(static_cast<double>(fit->fromStep));
    const double b = std::log10(static_cast<double>(fit->toStep));
    p.fillRect(QRectF(map(a, y1), map(b, y0)).normalized(), kFitWindow);
  }
  const QFontMetrics fm(p.font());
  for (double v : logTicks(std::pow(10.0, x0), std::pow(10.0, x1))) {
    const QPointF a = map(std::log10(v), y0);
    p.setPen(kGrid);
    p.drawLine(a, map(std::log10(v), y1));
    p.setPen(kInk);
    drawXLabel(p, area, a.x(), plot.bottom() + 2, number(v));
  }
  for (double v : logTicks(std::pow(10.0, y0), std::pow(10.0, y1))) {
    const QPointF a = map(x0, std::log10(v));
    p.setPen(kGrid);
    p.drawLine(a, map(x1, std::log10(v)));
    p.setPen(kInk);
    drawYLabel(p, plot, a.y(), number(v));
  }
  p.setPen(kInk);
  p.drawRect(plot);
  p.setClipRect(plot);
  if (markStep > 0) {
    const double m = std::log10(static_cast<double>(markStep));
    p.setPen(QPen(kMark, 1, Qt::DotLine));
    p.drawLine(map(m, y0), map(m, y1));
  }
  if (!lo.empty()) {  // one standard error either side of the mean
    QPolygonF bandArea;
    for (const auto& q : hi) bandArea << map(q.x(), q.y());
    for (auto q = lo.rbegin(); q != lo.rend(); ++q) bandArea << map(q->x(), q->y());
    p.setPen(Qt::NoPen);
    p.setBrush(kBand);
    p.drawPolygon(bandArea);
    p.setBrush(Qt::NoBrush);
  }
  // The data: a thin line with small dots; the fit: a thick line over its window,
  // dashed beyond it.
  QPolygonF line;
  for (const auto& q : pts) line << map(q.x(), q.y());
  p.setPen(QPen(kData, 1.2));
  p.drawPolyline(line);
  p.setPen(Qt::NoPen);
  p.setBrush(kData);
  const double dot = line.size() > 150 ? 1.3 : 2.2;
  for (const auto& q : line) p.drawEllipse(q, dot, dot);
  p.setBrush(Qt::NoBrush);
  if (fit) {
    const double c = fit->logC / std::log(10.0);
    const double a = std::log10(static_cast<double>(fit->fromStep));
    const double b = std::log10(static_cast<double>(fit->toStep));
    p.setPen(QPen(kFit, 1.2, Qt::DashLine));
    p.drawLine(map(x0, c + fit->n * x0), map(x1, c + fit->n * x1));
    p.setPen(QPen(kFit, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(map(a, c + fit->n * a), map(b, c + fit->n * b));
  }
  p.setClipping(false);
  // "n = 0.454 ± 0.002 (steps 100-200)" on one line when it fits, else on two.
  const QString fitText = band ? band->caption : exponentText(samples);
  QFont bold = p.font();
  bold.setBold(true);
  int row = 0;
  if (QFontMetrics(bold).horizontalAdvance(fitText) + 40 <= plot.width() || !fit) {
    legendLine(p, plot, row++, QPen(kFit, 3.0), fitText, true);
  } else {
    const qsizetype cut = fitText.indexOf(QStringLiteral(" ("));
    legendLine(p, plot, row++, QPen(kFit, 3.0), fitText.left(cut), true);
    legendLine(p, plot, row++, QPen(Qt::NoPen), fitText.mid(cut + 1), false);
  }
  if (band) {
    legendLine(p, plot, row++, QPen(kData, 1.5), band->curveName);
    legendLine(p, plot, row, QPen(kBand, 6.0), QStringLiteral("\u00b1 one standard error"));
  } else {
    legendLine(p, plot, row, QPen(kData, 1.5), QStringLiteral("D after each step"));
  }
  p.restore();
}

void paintBarChart(QPainter& p, const QRectF& area, const BarChartData& chart) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = drawFrame(p, area, chart.text);
  const std::span<const float> values(chart.values);
  if (values.empty()) {
    drawNoData(p, plot);
    p.restore();
    return;
  }
  double top = 0;
  for (float v : values) top = std::max(top, static_cast<double>(v));
  for (double v : chart.overlay) top = std::max(top, v);
  if (!(top > 0)) top = 1;
  const auto ticks = linearTicks(0, top * 1.08);
  const double ymax = std::max(top * 1.08, ticks.back());
  const QFontMetrics fm(p.font());
  for (double v : ticks) {
    const double y = plot.bottom() - v / ymax * plot.height();
    p.setPen(kGrid);
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(kInk);
    drawYLabel(p, plot, y, number(v));
  }
  const double slot = plot.width() / values.size();
  // Every label when there is room, else every other one; the last always.
  double widest = 0;
  for (const QString& l : chart.labels) widest = std::max(widest, double(fm.horizontalAdvance(l)));
  int every = 1;
  while (every < 6 && widest * 1.15 > slot * every) ++every;
  const std::size_t last = values.size() - 1;
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double h = values[j] / ymax * plot.height();
    const QRectF bar(plot.left() + slot * j + slot * 0.12, plot.bottom() - h, slot * 0.76, h);
    if (chart.lastClassOpen && j == last) {
      p.fillRect(bar, QColor(kData.red(), kData.green(), kData.blue(), 70));
      p.fillRect(bar, QBrush(kData, Qt::BDiagPattern));
      p.setPen(QPen(kData, 1));
      p.drawRect(bar);
    } else {
      p.fillRect(bar, kData);
    }
    const bool labelled = j == last || (j % every == 0 && last - j >= static_cast<std::size_t>(every));
    if (labelled && j < static_cast<std::size_t>(chart.labels.size())) {
      p.setPen(kInk);
      drawXLabel(p, area, plot.left() + slot * (j + 0.5), plot.bottom() + 2, chart.labels[static_cast<int>(j)]);
    }
  }
  int row = 0;
  if (!chart.overlay.empty()) {
    QPolygonF curve;
    for (std::size_t j = 0; j < chart.overlay.size() && j < values.size(); ++j)
      curve << QPointF(plot.left() + slot * (j + 0.5), plot.bottom() - chart.overlay[j] / ymax * plot.height());
    p.setPen(QPen(kFit, 2.0));
    p.drawPolyline(curve);
    if (!chart.overlayName.isEmpty()) legendLine(p, plot, row++, QPen(kFit, 2.0), chart.overlayName);
  }
  if (!chart.note.isEmpty() && fm.horizontalAdvance(chart.note) + 16 < plot.width()) {
    const QRectF r(plot.right() - fm.horizontalAdvance(chart.note) - 12, plot.top() + 4 + fm.height() * row,
                   fm.horizontalAdvance(chart.note) + 6, fm.height());
    p.fillRect(r, QColor(255, 255, 255, 200));
    p.setPen(kInk);
    p.drawText(r, Qt::AlignCenter, chart.note);
  }
  p.restore();
}

void paintCurve(QPainter& p, const QRectF& area, const CurveData& curve) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = drawFrame(p, area, curve.text);
  const std::span<const QPointF> points(curve.points);
  if (points.empty()) {
    drawNoData(p, plot);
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
    return QPointF(plot.left() + (x - x0) / (x1 - x0) * plot.width(),
                   plot.bottom() - (y - y0) / (y1 - y0) * plot.height());
  };
  for (double v : linearTicks(x0, x1)) {
    const QPointF a = map(v, y0);
    p.setPen(kGrid);
    p.drawLine(a, map(v, y1));
    p.setPen(kInk);
    drawXLabel(p, area, a.x(), plot.bottom() + 2, number(v));
  }
  for (double v : linearTicks(y0, y1)) {
    const QPointF a = map(x0, v);
    p.setPen(kGrid);
    p.drawLine(a, map(x1, v));
    p.setPen(kInk);
    drawYLabel(p, plot, a.y(), number(v));
  }
  p.setPen(kInk);
  p.drawRect(plot);
  if (std::isfinite(curve.markX)) {
    p.setPen(QPen(kMark, 1, Qt::DotLine));
    p.drawLine(map(curve.markX, y0), map(curve.markX, y1));
  }
  p.setPen(QPen(kData, 2));
  QPolygonF line;
  for (const auto& q : points) line << map(q.x(), q.y());
  p.drawPolyline(line);
  p.setBrush(kData);
  for (const auto& q : line) p.drawEllipse(q, 2.5, 2.5);
  p.restore();
}

QStringList sizeClassLabels() {
  QStringList l;
  for (int j = 1; j <= 16; ++j) l << QString::number(0.2 * j, 'f', 1);
  l << QStringLiteral(">3.2");
  return l;
}

QStringList sideClassLabels() {
  QStringList l;
  for (int j = 0; j <= 12; ++j) l << QString::number(j);
  l << QStringLiteral("\u226513");
  return l;
}

BarChartData sizeDistributionChart(std::span<const float> perSection) {
  BarChartData c;
  c.text = {QStringLiteral("Grain size distribution"), QStringLiteral("D/Davg (class upper bounds)"),
            QStringLiteral("grains per section")};
  c.labels = sizeClassLabels();
  c.values.assign(perSection.begin(), perSection.end());
  c.lastClassOpen = true;
  return c;
}

BarChartData sidesDistributionChart(std::span<const float> perSection) {
  BarChartData c;
  c.text = {QStringLiteral("Number of sides"), QStringLiteral("sides of a grain in a section"),
            QStringLiteral("grains per section")};
  c.labels = sideClassLabels();
  c.values.assign(perSection.begin(), perSection.end());
  c.lastClassOpen = true;
  return c;
}

CurveData perimeterChart(std::vector<QPointF> stepAndPerimeter) {
  CurveData c;
  c.text = {QStringLiteral("Perimeter per unit area"), QStringLiteral("Monte Carlo steps"),
            QStringLiteral("mm/mm\u00b2")};
  c.points = std::move(stepAndPerimeter);
  return c;
}

QImage plotImage(const PlotPainter& paint, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  return img;
}

QImage growthImage(std::span<const GrowthSample> samples, QSize size, const GrowthBand* band) {
  return plotImage([samples, band](QPainter& p, const QRectF& r) { paintGrowthCurve(p, r, samples, 0, band); },
                   size);
}

PlotView::PlotView(QWidget* parent) : QWidget(parent) { setMinimumSize(180, 120); }

void PlotView::setPainter(PlotPainter paint) {
  paint_ = std::move(paint);
  update();
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (paint_) paint_(p, rect());
  else p.fillRect(rect(), Qt::white);
}

}  // namespace mc

#include "app/qt_plots.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace mc {

namespace {

// The colours carry the same meaning in each plot: kData for measured values, kFit for a fitted or
// overlaid curve, so a legend stroke can be matched to its line.
const QColor kInk(40, 40, 40);
const QColor kGrid(225, 225, 225);
const QColor kData(31, 100, 180);
const QColor kFit(214, 80, 20);
const QColor kFitWindow(253, 236, 220);
const QColor kMark(120, 120, 120);
const QColor kBand(31, 100, 180, 80);  // the standard-error band about a mean curve

// Draws `text` in `r` and notes the box it took (in the picture's coordinates).
void drawNoted(QPainter& p, const QRectF& r, int flags, const QString& text, PlotTexts* noted) {
  QRectF used;
  p.drawText(r, flags, text, &used);
  if (noted && !text.isEmpty()) noted->push_back(p.transform().mapRect(used));
}

// The margins of a plot's frame: title above, tick labels and axis title below, the
// y axis title in a column of its own at the left edge, then the y tick labels (as
// wide as the widest of them), so that none of them overprints another.
double lineHeight(const QPainter& p) { return QFontMetrics(p.font()).height(); }
double topMargin(const QPainter& p) { return lineHeight(p) * 1.6; }
double bottomMargin(const QPainter& p) { return lineHeight(p) * 2.6; }
double yTitleColumn(const QPainter& p) { return lineHeight(p) * 1.4; }
// The height the data area gets in `area`, which decides how many y ticks fit.
double plotHeight(const QPainter& p, const QRectF& area) {
  return std::max(1.0, area.height() - topMargin(p) - bottomMargin(p));
}

// Title on top, axis labels below and to the left; returns the data area. The left
// margin holds the y axis title and tick labels `yTickWidth` wide; the right margin
// leaves room for half of the widest end label on the x axis.
QRectF drawFrame(QPainter& p, const QRectF& area, const PlotText& t, double yTickWidth,
                 PlotTexts* noted) {
  p.fillRect(area, Qt::white);
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  const double right = std::max(h * 0.8, fm.horizontalAdvance(QStringLiteral("00000")) / 2.0 + 2);
  const double left = yTitleColumn(p) + std::max(yTickWidth, h) + 8;
  const QRectF plot = area.adjusted(left, topMargin(p), -right, -bottomMargin(p));
  p.setPen(kInk);
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  drawNoted(p, QRectF(area.left(), area.top(), area.width(), h * 1.5), Qt::AlignCenter,
            QFontMetrics(bold).elidedText(t.title, Qt::ElideRight, static_cast<int>(area.width()) - 4), noted);
  p.restore();
  drawNoted(p, QRectF(area.left(), area.bottom() - h * 1.3, area.width(), h * 1.2), Qt::AlignCenter,
            fm.elidedText(t.xLabel, Qt::ElideRight, static_cast<int>(area.width()) - 4), noted);
  if (!t.yLabel.isEmpty()) {
    p.save();
    p.translate(area.left() + h * 0.2, plot.center().y());
    p.rotate(-90);
    drawNoted(p, QRectF(-plot.height() / 2, 0, plot.height(), h * 1.2), Qt::AlignCenter,
              fm.elidedText(t.yLabel, Qt::ElideRight, static_cast<int>(plot.height())), noted);
    p.restore();
  }
  p.drawRect(plot);
  return plot;
}

// Tick values as labels: counts and steps from ten thousand on with k or M ("20k",
// "1.5M"), so a label stays a few characters wide.
QString number(double v) {
  const double a = std::fabs(v);
  if (a >= 1e6) return QString::number(v / 1e6, 'g', 3) + QLatin1Char('M');
  if (a >= 1e4) return QString::number(v / 1e3, 'g', 3) + QLatin1Char('k');
  if (v != 0 && a < 1e-3) return QString::number(v, 'g', 3);
  return QString::number(v, 'g', 4);
}

double widestLabel(const QPainter& p, const std::vector<double>& ticks) {
  const QFontMetrics fm(p.font());
  double w = 0;
  for (double v : ticks) w = std::max(w, double(fm.horizontalAdvance(number(v))));
  return w;
}

// A label centred under x, moved sideways as far as needed to stay inside the area.
void drawXLabel(QPainter& p, const QRectF& area, double x, double top, const QString& text,
                PlotTexts* noted) {
  const QFontMetrics fm(p.font());
  const double w = fm.horizontalAdvance(text) + 4;
  double left = x - w / 2;
  left = std::min(left, area.right() - w);
  left = std::max(left, area.left());
  drawNoted(p, QRectF(left, top, w, fm.height()), Qt::AlignCenter, text, noted);
}

// A label right-aligned just left of the plot, in the column drawFrame left for it;
// the end labels are kept level with the plot, clear of the title and the x labels.
void drawYLabel(QPainter& p, const QRectF& plot, double y, const QString& text, PlotTexts* noted) {
  const QFontMetrics fm(p.font());
  const double w = fm.horizontalAdvance(text) + 2;
  const double h = fm.height();
  y = std::clamp(y, plot.top() + h * 0.4, std::max(plot.top() + h * 0.4, plot.bottom() - h * 0.4));
  drawNoted(p, QRectF(plot.left() - 5 - w, y - h / 2.0, w, h),
            Qt::AlignRight | Qt::AlignVCenter, text, noted);
}

// Ticks of a linear axis: about `want` round values covering [lo, hi].
std::vector<double> linearTicks(double lo, double hi, int want = 5) {
  want = std::max(1, want);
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
std::vector<double> logTicks(double lo, double hi, bool allowFine = true) {
  std::vector<double> t;
  const int k0 = static_cast<int>(std::floor(std::log10(lo)));
  const int k1 = static_cast<int>(std::ceil(std::log10(hi)));
  const bool fine = allowFine && k1 - k0 <= 2;
  for (int k = k0; k <= k1; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      if (!fine && m != 1.0) continue;
      const double v = m * std::pow(10.0, k);
      if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9)) t.push_back(v);
    }
  return t;
}

// Every m-th of `ticks` (the first among them), the fewest gaps of at least `spacing`
// in `room` pixels: for log axes, whose powers of ten stand evenly.
std::vector<double> thinTicks(const std::vector<double>& ticks, double room, double spacing) {
  if (ticks.size() < 2) return ticks;
  for (std::size_t m = 1; m < ticks.size(); ++m) {
    std::vector<double> t;
    for (std::size_t j = 0; j < ticks.size(); j += m) t.push_back(ticks[j]);
    if (t.size() < 2 || room / double(t.size()) >= spacing) return t;
  }
  return {ticks.front()};
}

// Linear ticks over [lo, hi] as many as `room` (pixels along the axis) holds with
// `spacing(labels)` between neighbours: at most five, at least two.
template <typename Spacing>
std::vector<double> fittingTicks(double lo, double hi, double room, Spacing spacing) {
  std::vector<double> t;
  for (int want = 5; want >= 1; --want) {
    t = linearTicks(lo, hi, want);
    if (t.size() < 2 || room / double(t.size()) >= spacing(t)) break;
  }
  return t;
}

// Y ticks over [lo, hi] for a data area `height` high: a label's height and a half apart.
std::vector<double> yTicksFor(const QPainter& p, double lo, double hi, double height) {
  const double h = lineHeight(p);
  return fittingTicks(lo, hi, height, [h](const std::vector<double>&) { return h * 1.4; });
}

// X ticks over [lo, hi] for a data area `width` wide: the widest label and a gap apart.
std::vector<double> xTicksFor(const QPainter& p, double lo, double hi, double width) {
  return fittingTicks(lo, hi, width, [&p](const std::vector<double>& t) { return widestLabel(p, t) + 12; });
}

void drawNoData(QPainter& p, const QRectF& plot, PlotTexts* noted) {
  p.setPen(Qt::gray);
  const QFontMetrics fm(p.font());
  drawNoted(p, plot, Qt::AlignCenter,
            fm.elidedText(QStringLiteral("no data yet"), Qt::ElideRight, static_cast<int>(plot.width())), noted);
}

// One legend line: a short stroke in `pen` and its text, at the top left of the plot.
// A line that does not fit in the plot's height is left out; a text too long for its
// width is shortened with an ellipsis.
void legendLine(QPainter& p, const QRectF& plot, int row, const QPen& pen, const QString& text,
                PlotTexts* noted, bool bold = false) {
  const QFontMetrics fm(p.font());
  const double h = fm.height();
  const double y = plot.top() + 4 + h * (row + 0.5);
  if (y + h / 2 > plot.bottom() - 2) return;
  const double x = plot.left() + 8;
  p.save();
  p.setPen(pen);
  p.drawLine(QPointF(x, y), QPointF(x + 18, y));
  QFont f = p.font();
  f.setBold(bold);
  p.setFont(f);
  const QFontMetrics bf(f);
  const QString shown = bf.elidedText(text, Qt::ElideRight, static_cast<int>(plot.right() - x - 30));
  const double w = bf.horizontalAdvance(shown) + 6;
  p.fillRect(QRectF(x + 22, y - h / 2, w, h), QColor(255, 255, 255, 200));
  p.setPen(bold ? pen.color() : kInk);
  drawNoted(p, QRectF(x + 24, y - h / 2, w, h), Qt::AlignLeft | Qt::AlignVCenter, shown, noted);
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
                      int32_t markStep, const GrowthBand* band, PlotTexts* noted) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const PlotText text{QStringLiteral("Mean grain size"), QStringLiteral("Monte Carlo steps"),
                      QStringLiteral("D (\u00b5m)")};
  std::vector<QPointF> pts;  // log10 t, log10 D
  for (const auto& s : samples)
    if (s.MCSTEP > 0 && s.DAVG > 0.0f && std::isfinite(s.DAVG))
      pts.emplace_back(std::log10(static_cast<double>(s.MCSTEP)), std::log10(static_cast<double>(s.DAVG)));
  if (pts.empty()) {
    drawNoData(p, drawFrame(p, area, text, 0, noted), noted);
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
  // Powers of ten alone where 2 and 5 between them would crowd the axis.
  std::vector<double> yTicks = logTicks(std::pow(10.0, y0), std::pow(10.0, y1));
  if (yTicks.size() > 1 && plotHeight(p, area) / double(yTicks.size()) < lineHeight(p) * 1.4)
    yTicks = logTicks(std::pow(10.0, y0), std::pow(10.0, y1), false);
  yTicks = thinTicks(yTicks, plotHeight(p, area), lineHeight(p) * 1.4);
  const QRectF plot = drawFrame(p, area, text, widestLabel(p, yTicks), noted);
  std::vector<double> xTicks = logTicks(std::pow(10.0, x0), std::pow(10.0, x1));
  if (xTicks.size() > 1 && plot.width() / double(xTicks.size()) < widestLabel(p, xTicks) + 12)
    xTicks = logTicks(std::pow(10.0, x0), std::pow(10.0, x1), false);
  xTicks = thinTicks(xTicks, plot.width(), widestLabel(p, xTicks) + 12);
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
  for (double v : xTicks) {
    const QPointF a = map(std::log10(v), y0);
    p.setPen(kGrid);
    p.drawLine(a, map(std::log10(v), y1));
    p.setPen(kInk);
    drawXLabel(p, area, a.x(), plot.bottom() + 2, number(v), noted);
  }
  for (double v : yTicks) {
    const QPointF a = map(x0, std::log10(v));
    p.setPen(kGrid);
    p.drawLine(a, map(x1, std::log10(v)));
    p.setPen(kInk);
    drawYLabel(p, plot, a.y(), number(v), noted);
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
    legendLine(p, plot, row++, QPen(kFit, 3.0), fitText, noted, true);
  } else {
    const qsizetype cut = fitText.indexOf(QStringLiteral(" ("));
    legendLine(p, plot, row++, QPen(kFit, 3.0), fitText.left(cut), noted, true);
    legendLine(p, plot, row++, QPen(Qt::NoPen), fitText.mid(cut + 1), noted, false);
  }
  if (band) {
    legendLine(p, plot, row++, QPen(kData, 1.5), band->curveName, noted);
    legendLine(p, plot, row, QPen(kBand, 6.0), QStringLiteral("\u00b1 one standard error"), noted);
  } else {
    legendLine(p, plot, row, QPen(kData, 1.5), QStringLiteral("D after each step"), noted);
  }
  p.restore();
}

void paintBarChart(QPainter& p, const QRectF& area, const BarChartData& chart, PlotTexts* noted) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const std::span<const float> values(chart.values);
  if (values.empty()) {
    drawNoData(p, drawFrame(p, area, chart.text, 0, noted), noted);
    p.restore();
    return;
  }
  double top = 0;
  for (float v : values) top = std::max(top, static_cast<double>(v));
  for (double v : chart.overlay) top = std::max(top, v);
  if (!(top > 0)) top = 1;
  const auto ticks = yTicksFor(p, 0, top * 1.08, plotHeight(p, area));
  const double ymax = std::max(top * 1.08, ticks.back());
  const QRectF plot = drawFrame(p, area, chart.text, widestLabel(p, ticks), noted);
  const QFontMetrics fm(p.font());
  for (double v : ticks) {
    const double y = plot.bottom() - v / ymax * plot.height();
    p.setPen(kGrid);
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(kInk);
    drawYLabel(p, plot, y, number(v), noted);
  }
  const double slot = plot.width() / values.size();
  // Every label when there is room, else every other one; the last always.
  double widest = 0;
  for (const QString& l : chart.labels) widest = std::max(widest, double(fm.horizontalAdvance(l)));
  int every = 1;
  while (every < static_cast<int>(values.size()) && widest + 6 > slot * every) ++every;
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
      drawXLabel(p, area, plot.left() + slot * (j + 0.5), plot.bottom() + 2, chart.labels[static_cast<int>(j)],
                 noted);
    }
  }
  int row = 0;
  if (!chart.overlay.empty()) {
    QPolygonF curve;
    for (std::size_t j = 0; j < chart.overlay.size() && j < values.size(); ++j)
      curve << QPointF(plot.left() + slot * (j + 0.5), plot.bottom() - chart.overlay[j] / ymax * plot.height());
    p.setPen(QPen(kFit, 2.0));
    p.drawPolyline(curve);
    if (!chart.overlayName.isEmpty()) legendLine(p, plot, row++, QPen(kFit, 2.0), chart.overlayName, noted);
  }
  if (!chart.note.isEmpty() && fm.horizontalAdvance(chart.note) + 16 < plot.width()) {
    const QRectF r(plot.right() - fm.horizontalAdvance(chart.note) - 12, plot.top() + 4 + fm.height() * row,
                   fm.horizontalAdvance(chart.note) + 6, fm.height());
    p.fillRect(r, QColor(255, 255, 255, 200));
    p.setPen(kInk);
    drawNoted(p, r, Qt::AlignCenter, chart.note, noted);
  }
  p.restore();
}

void paintCurve(QPainter& p, const QRectF& area, const CurveData& curve, PlotTexts* noted) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const std::span<const QPointF> points(curve.points);
  if (points.empty()) {
    drawNoData(p, drawFrame(p, area, curve.text, 0, noted), noted);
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
  const std::vector<double> yTicks = yTicksFor(p, y0, y1, plotHeight(p, area));
  const QRectF plot = drawFrame(p, area, curve.text, widestLabel(p, yTicks), noted);
  auto map = [&](double x, double y) {
    return QPointF(plot.left() + (x - x0) / (x1 - x0) * plot.width(),
                   plot.bottom() - (y - y0) / (y1 - y0) * plot.height());
  };
  for (double v : xTicksFor(p, x0, x1, plot.width())) {
    const QPointF a = map(v, y0);
    p.setPen(kGrid);
    p.drawLine(a, map(v, y1));
    p.setPen(kInk);
    drawXLabel(p, area, a.x(), plot.bottom() + 2, number(v), noted);
  }
  for (double v : yTicks) {
    const QPointF a = map(x0, v);
    p.setPen(kGrid);
    p.drawLine(a, map(x1, v));
    p.setPen(kInk);
    drawYLabel(p, plot, a.y(), number(v), noted);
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

// Gives 17 labels: the upper bounds 0.2, 0.4 and so on to 3.2, then the open class. The fixed
// decimal keeps "1.0" from shrinking to "1".
QStringList sizeClassLabels() {
  QStringList l;
  for (int j = 1; j <= 16; ++j) l << QString::number(0.2 * j, 'f', 1);
  l << QStringLiteral(">3.2");
  return l;
}

// Gives 14 labels, where the index is the number of sides up to 12 and index 13 stands for all
// larger numbers.
QStringList sideClassLabels() {
  QStringList l;
  for (int j = 0; j <= 12; ++j) l << QString::number(j);
  l << QStringLiteral("\u226513");
  return l;
}

// Labels and values are matched only by index, so perSection must follow the order of
// sizeClassLabels; values beyond the labels are drawn as bars without a label.
BarChartData sizeDistributionChart(std::span<const float> perSection) {
  BarChartData c;
  c.text = {QStringLiteral("Grain size distribution"), QStringLiteral("D/Davg (class upper bounds)"),
            QStringLiteral("grains per section")};
  c.labels = sizeClassLabels();
  c.values.assign(perSection.begin(), perSection.end());
  c.lastClassOpen = true;
  return c;
}

// perSection[j] must hold the grains with j sides, and its last entry those with 13 or more, to
// agree with sideClassLabels.
BarChartData sidesDistributionChart(std::span<const float> perSection) {
  BarChartData c;
  c.text = {QStringLiteral("Number of sides"), QStringLiteral("sides of a grain in a section"),
            QStringLiteral("grains per section")};
  c.labels = sideClassLabels();
  c.values.assign(perSection.begin(), perSection.end());
  c.lastClassOpen = true;
  return c;
}

// Each point holds the step in x and the perimeter in y, and the points are joined in the order
// given, so they should come sorted by step.
CurveData perimeterChart(std::vector<QPointF> stepAndPerimeter) {
  CurveData c;
  c.text = {QStringLiteral("Perimeter per unit area"), QStringLiteral("Monte Carlo steps"),
            QStringLiteral("mm/mm\u00b2")};
  c.points = std::move(stepAndPerimeter);
  return c;
}

CurveData energyChart(std::vector<QPointF> stepAndEnergy) {
  CurveData c;
  c.text = {QStringLiteral("Boundary energy"), QStringLiteral("Monte Carlo steps"), QStringLiteral("J")};
  c.points = std::move(stepAndEnergy);
  return c;
}

QImage plotImage(const PlotPainter& paint, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before painting.
  img.fill(Qt::white);
  QPainter p(&img);
  paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
  // The painter must finish with the image before the image is returned.
  p.end();
  return img;
}

QImage growthImage(std::span<const GrowthSample> samples, QSize size, const GrowthBand* band) {
  // The lambda refers to the caller's samples and band without copying them; that suffices because
  // plotImage calls it before returning. The 0 means no step mark.
  return plotImage([samples, band](QPainter& p, const QRectF& r) { paintGrowthCurve(p, r, samples, 0, band); },
                   size);
}

PlotView::PlotView(QWidget* parent) : QWidget(parent) { setMinimumSize(180, 120); }

// The painter is kept and called again at each repaint, so whatever it captures must stay valid
// until it is replaced or the widget is gone. update() only schedules the repaint.
void PlotView::setPainter(PlotPainter paint) {
  paint_ = std::move(paint);
  update();
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Until a painter is set the widget shows plain white, the same background the plots use.
  if (paint_) paint_(p, rect());
  else p.fillRect(rect(), Qt::white);
}

}  // namespace mc

/*
 * Copies flat cuts of orientation numbers out of the simulation box and draws them as coloured
 * pictures with grain boundaries, site numbers and a scale bar. The extract functions fill a
 * SectionPlane from the sites, and all drawing then works on that copy. paintSection lays out
 * title, axes and bar around the image from sectionImage on the painter it is given;
 * sectionPicture does the same into an image of its own. The margins come from one function, so
 * the room used for zooming is the room painted in. A plane with zero rows or columns stands for a
 * position outside the box throughout.
 */
#include "app/qt_sectionimage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mc {

namespace {

// Plane n of a box whose sites `sites` reads, when `readable` (the box lies in them).
template <class Sites>
void extractFrom(const Sites& sites, bool readable, const RunParams& p, int n,
                 SectionPlane& out) {
  static constexpr char kAxis[6] = {'X', 'Y', 'Z', 'X', 'Y', 'Z'};
  // n counts from 1, and the axes repeat after three: n = 5 reads kAxis[4], so planes 2 and 5 both
  // cut across Y, each at its own iplane position.
  out.axis = kAxis[(n - 1) % 6];
  out.position = p.iplane(n);
  const int32_t size = out.axis == 'X' ? p.NX : out.axis == 'Y' ? p.NY : p.NZ;
  const bool inBox = readable && out.position >= 1 && out.position <= size && p.NX >= 1 &&
                     p.NY >= 1 && p.NZ >= 1;
  // The axis and position are already set here, so the title can still name a plane that has no
  // sites.
  if (!inBox) {
    out.rows = out.cols = 0;
    out.iq.clear();
    return;
  }
  const int32_t at = out.position;
  switch (out.axis) {
    case 'X': out.rows = p.NY; out.cols = p.NZ; break;
    case 'Y': out.rows = p.NX; out.cols = p.NZ; break;
    default: out.rows = p.NX; out.cols = p.NY; break;
  }
  // Stored row by row, the order in which s runs below. The cast comes before the product so that
  // it is formed in std::size_t and not in 32 bits.
  out.iq.resize(static_cast<std::size_t>(out.rows) * out.cols);
  std::size_t s = 0;
  for (int32_t r = 1; r <= out.rows; ++r)
    for (int32_t c = 1; c <= out.cols; ++c) {
      switch (out.axis) {
        case 'X': out.iq[s++] = sites(at, r, c); break;
        case 'Y': out.iq[s++] = sites(r, at, c); break;
        default: out.iq[s++] = sites(r, c, at); break;
      }
    }
}

}  // namespace

void extractPlane(const Lattice& IQ, const RunParams& p, int n, SectionPlane& out) {
  // Sites are numbered from 1, so the highest index used is NX, NY or NZ itself, and each must
  // stay below kSide to lie inside the lattice array.
  extractFrom(IQ, p.NX < Lattice::kSide && p.NY < Lattice::kSide && p.NZ < Lattice::kSide, p, n,
              out);
}

// The view has no fixed side to check against: it must cover sites 1 to NX, NY and NZ of these
// same parameters.
void extractPlane(const BoxView& sites, const RunParams& p, int n, SectionPlane& out) {
  extractFrom(sites, true, p, n, out);
}

// The snapshot says where the current sites are: in the engine's own lattice, read through a view,
// or in IQ. Plane n goes to planes[n - 1].
void extractPlanes(const RunSnapshot& prog, std::array<SectionPlane, 6>& planes) {
  if (prog.latticeInEngine) {
    const BoxView sites = prog.lattice;
    for (int n = 1; n <= 6; ++n) extractPlane(sites, prog.params, n, planes[n - 1]);
  } else {
    for (int n = 1; n <= 6; ++n) extractPlane(prog.IQ, prog.params, n, planes[n - 1]);
  }
}

QString sectionTitle(const SectionPlane& plane) {
  return QStringLiteral("%1 = %2").arg(QChar(plane.axis)).arg(plane.position);
}

// Turning the hue by the golden angle for each number keeps neighbouring numbers far apart in
// colour, and the same number gets the same colour in every picture. For q = 3 the hue is 412.5 -
// 360 = 52.5 degrees, with saturation kSat[0] = 0.85 and value kVal[1] = 0.72.
QColor orientationColour(int32_t q) {
  const double golden = 137.50776405003785;
  const double hue = std::fmod(std::fabs(static_cast<double>(q)) * golden, 360.0);
  static constexpr double kSat[3] = {0.85, 0.50, 0.70};
  static constexpr double kVal[2] = {0.95, 0.72};
  // Unsigned, so that a negative q still gives valid indices into the two tables.
  const uint32_t u = static_cast<uint32_t>(q);
  return QColor::fromHsvF(static_cast<float>(hue / 360.0), static_cast<float>(kSat[u % 3]),
                          static_cast<float>(kVal[(u / 3) % 2]));
}

// Whole pixels per site so that the longer side fits in `target`: 600 for 250 sites gives 2. A
// plane longer than the target still gets 1 and comes out larger than asked.
int sectionScale(const SectionPlane& plane, int target) {
  const int side = std::max(plane.rows, plane.cols);
  return side <= 0 ? 1 : std::max(1, target / side);
}

QImage sectionImage(const SectionPlane& plane, int scale) {
  scale = std::max(1, scale);
  if (plane.rows <= 0 || plane.cols <= 0) {
    QImage empty(scale * 10, scale * 10, QImage::Format_RGB32);
    empty.fill(Qt::lightGray);
    return empty;
  }
  QImage img(plane.cols * scale, plane.rows * scale, QImage::Format_RGB32);
  // Each orientation's colour is worked out once per image, since a grain repeats its number over
  // many sites.
  std::unordered_map<int32_t, QRgb> colours;
  auto colour = [&](int32_t q) {
    auto it = colours.find(q);
    if (it == colours.end()) it = colours.emplace(q, orientationColour(q).rgb()).first;
    return it->second;
  };
  for (int32_t r = 0; r < plane.rows; ++r) {
    for (int32_t dy = 0; dy < scale; ++dy) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(r * scale + dy));
      const bool lastRow = dy == scale - 1;
      for (int32_t c = 0; c < plane.cols; ++c) {
        const int32_t q = plane.at(r, c);
        const QRgb fill = colour(q);
        // A boundary is drawn on one side only, in the last pixel row or column of the upper or
        // left site, so it is one pixel thick. At scale 4 a differing right neighbour colours dx =
        // 3; at scale 1 the whole site takes the boundary colour. The outer edge of the plane gets
        // none.
        const bool below = lastRow && r + 1 < plane.rows && plane.at(r + 1, c) != q;
        const bool right = c + 1 < plane.cols && plane.at(r, c + 1) != q;
        QRgb* px = line + c * scale;
        for (int32_t dx = 0; dx < scale; ++dx)
          px[dx] = (below || (right && dx == scale - 1)) ? kBoundaryColour : fill;
      }
    }
  }
  return img;
}

// Must agree with the rows and columns chosen in extractFrom: a cut across X has NY rows and NZ
// columns, hence y down and z across.
InPlaneAxes inPlaneAxes(char axis) {
  switch (axis) {
    case 'X': return {'y', 'z'};
    case 'Y': return {'x', 'z'};
    default: return {'x', 'y'};
  }
}

// The largest of 1, 2 or 5 times a power of ten that fits: for 37, mag is 10, 50 is too long and
// 20 is returned. Zero, negative or non-finite room gives 0, meaning no bar.
double scaleBarLength(double room) {
  if (!(room > 0) || !std::isfinite(room)) return 0.0;
  const double mag = std::pow(10.0, std::floor(std::log10(room)));
  for (double m : {5.0, 2.0, 1.0})
    if (m * mag <= room * (1 + 1e-12)) return m * mag;
  // Reached only when rounding in log10 or pow leaves mag itself slightly above the room.
  return mag;
}

QString lengthText(double um) {
  if (um >= 1000.0) return QStringLiteral("%1 mm").arg(um / 1000.0, 0, 'g', 4);
  if (um >= 1.0) return QStringLiteral("%1 \u00b5m").arg(um, 0, 'g', 4);
  return QStringLiteral("%1 nm").arg(um * 1000.0, 0, 'g', 4);
}

namespace {

struct SectionMargins {
  double top, left, bottom, right;
};

// The bottom holds a line of axis labels and the scale bar's text: with h = 20 it is 58 pixels,
// and that text ends 46 below the sites. Margins are rounded up to whole pixels so that
// sectionPicture can give the sites an exact whole scale.
SectionMargins marginsFor(const QFontMetricsF& fm) {
  const double h = fm.height();
  const double left = std::max(fm.horizontalAdvance(QStringLiteral("100")),
                               fm.horizontalAdvance(QStringLiteral("y \u2193"))) + 8;
  return {std::ceil(h * 1.5), std::ceil(left), std::ceil(h * 2.6 + 6),
          std::ceil(std::max(8.0, fm.horizontalAdvance(QStringLiteral("100")) / 2 + 2))};
}

// The sites of `w` as a plane of their own.
SectionPlane windowOf(const SectionPlane& plane, const SectionWindow& w) {
  SectionPlane out;
  out.axis = plane.axis;
  out.position = plane.position;
  out.rows = w.rows;
  out.cols = w.cols;
  out.iq.resize(static_cast<std::size_t>(w.rows) * static_cast<std::size_t>(w.cols));
  for (int32_t r = 0; r < w.rows; ++r)
    for (int32_t c = 0; c < w.cols; ++c)
      out.iq[static_cast<std::size_t>(r) * w.cols + c] = plane.at(w.row0 + r, w.col0 + c);
  return out;
}

}  // namespace

// `fm` must measure the font the painter will use, or this room and the one in paintSection
// differ.
QRectF sectionRoom(const QFontMetricsF& fm, const QRectF& area) {
  const SectionMargins m = marginsFor(fm);
  return area.adjusted(m.left, m.top, -m.right, -m.bottom);
}

// `fit` is the size of a site at zoom 1. With 2 pixels there and a limit of 8 the result is 4;
// where sites already exceed the limit it is 1, so no zoom is possible.
double maxSectionZoom(const QRectF& room, const SectionPlane& plane, double sitePixels) {
  if (plane.rows <= 0 || plane.cols <= 0 || room.width() <= 0 || room.height() <= 0) return 1.0;
  const double fit = std::min(room.width() / plane.cols, room.height() / plane.rows);
  return std::max(1.0, sitePixels / fit);
}

// The window takes the shape of the room, not of the plane. For 100 rows by 200 columns in 400 by
// 400 pixels, zoom 2 makes a site 4 pixels, so all 100 rows stay visible and 100 columns are
// shown.
SectionWindow sectionWindow(const QRectF& room, const SectionPlane& plane, double zoom, QPointF centre) {
  SectionWindow w{0, 0, plane.rows, plane.cols};
  if (plane.rows <= 0 || plane.cols <= 0 || room.width() <= 0 || room.height() <= 0 || !(zoom > 1.0))
    return w;
  const double site = std::min(room.width() / plane.cols, room.height() / plane.rows) * zoom;
  w.cols = std::clamp(static_cast<int32_t>(std::floor(room.width() / site)), 1, plane.cols);
  w.rows = std::clamp(static_cast<int32_t>(std::floor(room.height() / site)), 1, plane.rows);
  // Near an edge the window stops at the plane instead of staying centred: 50 columns about centre
  // 10 would start at -15 and start at 0.
  w.col0 = std::clamp(static_cast<int32_t>(std::lround(centre.x() - w.cols / 2.0)), 0, plane.cols - w.cols);
  w.row0 = std::clamp(static_cast<int32_t>(std::lround(centre.y() - w.rows / 2.0)), 0, plane.rows - w.rows);
  return w;
}

QRectF paintSection(QPainter& p, const QRectF& area, const SectionPlane& whole,
                    const SectionLegend& legend, const SectionWindow* window) {
  // A window that covers the whole plane, is empty or reaches outside it is ignored, and the whole
  // plane is drawn.
  const bool part = window && window->rows > 0 && window->cols > 0 &&
                    (window->rows < whole.rows || window->cols < whole.cols) &&
                    window->row0 >= 0 && window->col0 >= 0 && window->row0 + window->rows <= whole.rows &&
                    window->col0 + window->cols <= whole.cols;
  const SectionPlane shownPart = part ? windowOf(whole, *window) : SectionPlane{};
  const SectionPlane& plane = part ? shownPart : whole;
  const int32_t row0 = part ? window->row0 : 0, col0 = part ? window->col0 : 0;
  p.save();
  p.fillRect(area, Qt::white);
  const QFontMetricsF fm(p.font());
  const double h = fm.height();
  const SectionMargins m = marginsFor(fm);
  const QColor ink(40, 40, 40);

  QString title = sectionTitle(plane);
  if (legend.MCSTEP > 0) title += QStringLiteral(", step %1").arg(legend.MCSTEP);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(ink);
  p.drawText(QRectF(area.left(), area.top(), area.width(), m.top), Qt::AlignCenter, title);
  // Drops the bold font before the labels are drawn, as the margins and `fm` were measured with
  // the caller's font.
  p.restore();
  p.save();

  const QRectF room = area.adjusted(m.left, m.top, -m.right, -m.bottom);
  if (plane.rows <= 0 || plane.cols <= 0 || room.width() < 4 || room.height() < 4) {
    p.setPen(Qt::gray);
    p.drawText(room, Qt::AlignCenter, QStringLiteral("outside the box"));
    p.restore();
    // An empty rectangle tells the caller that no sites were drawn; too small a room ends here as
    // well.
    return {};
  }
  // Square sites, as large as the room allows; centred across, at the top.
  const double site = std::min(room.width() / plane.cols, room.height() / plane.rows);
  const QRectF body(room.left() + (room.width() - site * plane.cols) / 2, room.top(),
                    site * plane.cols, site * plane.rows);
  // The next whole scale up, so that a fractional site size is reached by shrinking: 2.4 pixels is
  // drawn at 3 and smoothed down. The 1e-9 keeps a rounding error from turning 3 into 4.
  const int scale = std::max(1, static_cast<int>(std::ceil(site - 1e-9)));
  const QImage img = sectionImage(plane, scale);
  if (std::fabs(site - scale) < 1e-9) {
    p.drawImage(body.topLeft(), img);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(body, img);
  }
  p.setPen(QColor(120, 120, 120));
  p.drawRect(body.adjusted(-0.5, -0.5, 0.5, 0.5));

  // The axes: the row axis down the left edge, the column axis along the bottom.
  const InPlaneAxes axes = inPlaneAxes(plane.axis);
  p.setPen(ink);
  const double lx = area.left() + 2, lw = body.left() - lx - 4;
  // Labels count from 1 in the whole plane, also for a part: a window with row0 = 40 and 50 rows
  // is marked 41 and 90.
  p.drawText(QRectF(lx, body.top(), lw, h), Qt::AlignRight | Qt::AlignTop, QString::number(row0 + 1));
  p.drawText(QRectF(lx, body.bottom() - h, lw, h), Qt::AlignRight | Qt::AlignBottom,
             QString::number(row0 + plane.rows));
  p.drawText(QRectF(lx, body.center().y() - h / 2, lw, h), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("%1 \u2193").arg(QChar(axes.rows)));
  const double by = body.bottom() + 2;
  p.drawText(QRectF(body.left(), by, body.width(), h), Qt::AlignLeft | Qt::AlignTop, QString::number(col0 + 1));
  p.drawText(QRectF(body.left(), by, body.width() + m.right, h), Qt::AlignRight | Qt::AlignTop,
             QString::number(col0 + plane.cols));
  p.drawText(QRectF(body.left(), by, body.width(), h), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("%1 \u2192").arg(QChar(axes.cols)));

  // The scale bar: a round length of at most half the width.
  if (legend.DX > 0.0f && std::isfinite(legend.DX)) {
    const double umPerSite = static_cast<double>(legend.DX) * 1e6;
    // DX times 1e6 is in micrometres, as lengthText expects. With DX = 1e-6 and 120 columns, half
    // the width is about 60, so the bar stands for 50 and spans about 50 sites.
    const double len = scaleBarLength(umPerSite * plane.cols * 0.5);
    if (len > 0) {
      const double px = len / umPerSite * site;
      const double y = by + h + 4 + h * 0.5;
      const double x = body.left();
      p.setPen(QPen(ink, 2));
      p.drawLine(QPointF(x, y), QPointF(x + px, y));
      p.drawLine(QPointF(x, y - 3), QPointF(x, y + 3));
      p.drawLine(QPointF(x + px, y - 3), QPointF(x + px, y + 3));
      p.setPen(ink);
      p.drawText(QRectF(x + px + 6, y - h / 2, area.right() - x - px - 6, h),
                 Qt::AlignLeft | Qt::AlignVCenter, lengthText(len));
    }
  }
  p.restore();
  return body;
}

QImage sectionPicture(const SectionPlane& plane, const SectionLegend& legend, int scale) {
  scale = std::max(1, scale);
  QFont font;
  // Set in pixels, so the text size does not depend on a screen's resolution. The painter gets
  // this same font below, as paintSection measures its margins from it.
  font.setPixelSize(14);
  const SectionMargins m = marginsFor(QFontMetricsF(font));
  const int w = std::max(1, plane.cols) * scale, hgt = std::max(1, plane.rows) * scale;
  const QSize size(static_cast<int>(std::ceil(w + m.left + m.right)),
                   static_cast<int>(std::ceil(hgt + m.top + m.bottom)));
  // A narrow plane leaves white at the right: the painted area keeps its own width, since a wider
  // one could enlarge or shift the sites.
  QImage img(std::max(size.width(), 200), size.height(), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  painter.setFont(font);
  // The area is exactly as wide as the sites need, so they come out whole pixels.
  paintSection(painter, QRectF(0, 0, size.width(), size.height()), plane, legend);
  // Painting must be finished before the image is handed out.
  painter.end();
  return img;
}

}  // namespace mc

#include "app/qt_sectionimage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mc {

void extractPlane(const Lattice& IQ, const RunParams& p, int n, SectionPlane& out) {
  static constexpr char kAxis[6] = {'X', 'Y', 'Z', 'X', 'Y', 'Z'};
  out.axis = kAxis[(n - 1) % 6];
  out.position = p.iplane(n);
  const int32_t size = out.axis == 'X' ? p.NX : out.axis == 'Y' ? p.NY : p.NZ;
  const bool inBox = out.position >= 1 && out.position <= size && p.NX >= 1 && p.NY >= 1 &&
                     p.NZ >= 1 && p.NX < Lattice::kSide && p.NY < Lattice::kSide &&
                     p.NZ < Lattice::kSide;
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
  out.iq.resize(static_cast<std::size_t>(out.rows) * out.cols);
  std::size_t s = 0;
  for (int32_t r = 1; r <= out.rows; ++r)
    for (int32_t c = 1; c <= out.cols; ++c) {
      switch (out.axis) {
        case 'X': out.iq[s++] = IQ(at, r, c); break;
        case 'Y': out.iq[s++] = IQ(r, at, c); break;
        default: out.iq[s++] = IQ(r, c, at); break;
      }
    }
}

QString sectionTitle(const SectionPlane& plane) {
  return QStringLiteral("%1 = %2").arg(QChar(plane.axis)).arg(plane.position);
}

QColor orientationColour(int32_t q) {
  const double golden = 137.50776405003785;
  const double hue = std::fmod(std::fabs(static_cast<double>(q)) * golden, 360.0);
  static constexpr double kSat[3] = {0.85, 0.50, 0.70};
  static constexpr double kVal[2] = {0.95, 0.72};
  const uint32_t u = static_cast<uint32_t>(q);
  return QColor::fromHsvF(static_cast<float>(hue / 360.0), static_cast<float>(kSat[u % 3]),
                          static_cast<float>(kVal[(u / 3) % 2]));
}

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

QImage titledSectionImage(const SectionPlane& plane, int scale) {
  const QImage body = sectionImage(plane, scale);
  QFont font;
  font.setPixelSize(16);
  font.setBold(true);
  const int strip = 26;
  QImage img(std::max(body.width(), 80), body.height() + strip, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, img.width(), strip), Qt::AlignCenter, sectionTitle(plane));
  painter.drawImage((img.width() - body.width()) / 2, strip, body);
  painter.end();
  return img;
}

}  // namespace mc

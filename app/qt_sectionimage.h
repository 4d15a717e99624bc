// Pictures of the six analysed lattice planes: one colour per orientation number from
// a fixed palette, grain boundaries drawn thin and dark, each site a square of pixels.
// A plane is first copied out of the lattice, so the picture can be drawn elsewhere.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "engine/lattice.h"

namespace mc {

// One plane with the axes of its plane file: an X plane has rows j and columns k, a Y
// plane rows i and columns k, a Z plane rows i and columns j; row 1 is drawn at the top.
struct SectionPlane {
  char axis = 'X';
  int32_t position = 0;
  int32_t rows = 0, cols = 0;
  std::vector<int32_t> iq;  // rows x cols, row by row

  int32_t at(int32_t row, int32_t col) const { return iq[static_cast<std::size_t>(row) * cols + col]; }
};

// Plane n = 1..6: X = IPLANE(1), Y = IPLANE(2), Z = IPLANE(3), X = IPLANE(4),
// Y = IPLANE(5), Z = IPLANE(6). A position outside the box gives an empty plane.
void extractPlane(const Lattice& IQ, const RunParams& p, int n, SectionPlane& out);

// "X = 33".
QString sectionTitle(const SectionPlane& plane);

// The colour of an orientation number: golden-angle hues with three saturations and
// two values, so that numbers close together look clearly different; always the same.
QColor orientationColour(int32_t q);
inline constexpr QRgb kBoundaryColour = 0xff1e1e1e;

// Pixels per site so that the longer side comes near `target` pixels (at least 1).
int sectionScale(const SectionPlane& plane, int target = 300);

// The plane, `scale` pixels per site; the last pixel row and column of a site are
// boundary-dark where the site below or to the right has another orientation.
QImage sectionImage(const SectionPlane& plane, int scale);
// The same with its title in a strip above it (needs a QGuiApplication for the font).
QImage titledSectionImage(const SectionPlane& plane, int scale);

}  // namespace mc

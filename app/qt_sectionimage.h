// Pictures of the six analysed lattice planes: one colour per orientation number from
// a fixed palette, grain boundaries drawn thin and dark, each site a square of pixels;
// around it the title with the step, the two in-plane axes and a scale bar. A plane is
// first copied out of the lattice, so the picture can be drawn elsewhere.
#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "engine/lattice.h"
#include "engine/boxview.h"
#include "runner/program.h"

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
// Y = IPLANE(5), Z = IPLANE(6). A position outside the box gives an empty plane, and
// so does IQ for a box beyond its 100 per side.
void extractPlane(const Lattice& IQ, const RunParams& p, int n, SectionPlane& out);
// The same from a lattice of any box, read through a view.
void extractPlane(const BoxView& sites, const RunParams& p, int n, SectionPlane& out);
// The six planes of the run's lattice: the parallel engine's when the box lives there
// alone (latticeInEngine), else IQ. On the engine's thread, between steps.
void extractPlanes(const RunSnapshot& prog, std::array<SectionPlane, 6>& planes);

// "X = 33".
QString sectionTitle(const SectionPlane& plane);

// The lattice axes along a plane's rows (drawn downwards) and columns (to the right):
// an X plane has y and z, a Y plane x and z, a Z plane x and y.
struct InPlaneAxes {
  char rows, cols;
};
InPlaneAxes inPlaneAxes(char axis);

// A round length (1, 2 or 5 times a power of ten micrometres) of at most `room`
// micrometres, for a scale bar; 0 when room is not a positive number.
double scaleBarLength(double roomMicrometres);
// "500 µm", "2 mm".
QString lengthText(double micrometres);

// What a section picture tells beside the sites.
struct SectionLegend {
  int32_t MCSTEP = 0;  // the step the plane is from; 0 shows none
  float DX = 0.0f;     // grid spacing in metres; no scale bar unless positive
};

// The whole sites of a plane a zoomed view shows: rows row0 .. row0 + rows - 1 and
// columns col0 .. col0 + cols - 1, counted from 0.
struct SectionWindow {
  int32_t row0 = 0, col0 = 0, rows = 0, cols = 0;
  bool operator==(const SectionWindow&) const = default;
};

// The plane in `area`: "X = 33, step 100" on top, the row axis named down the left
// edge and the column axis along the bottom (each with its first and last site), a
// scale bar below; the sites as large as the rest allows, square, so the section keeps
// its shape. With `window`, only those sites (the axes numbered as in the plane).
// Returns the rectangle the sites fill.
QRectF paintSection(QPainter& p, const QRectF& area, const SectionPlane& plane,
                    const SectionLegend& legend, const SectionWindow* window = nullptr);

// Where paintSection puts the sites in `area` with the painter's font `fm`: the room
// they are fitted into.
QRectF sectionRoom(const QFontMetricsF& fm, const QRectF& area);
// The sites `room` shows of `plane` at `zoom` (1: the whole plane; 2: sites twice as
// large) around `centre` (column, row, in sites), kept inside the plane.
SectionWindow sectionWindow(const QRectF& room, const SectionPlane& plane, double zoom, QPointF centre);
// The largest zoom: sites `sitePixels` across (at least 1, the whole plane).
double maxSectionZoom(const QRectF& room, const SectionPlane& plane, double sitePixels = 8.0);
// The plane at `scale` whole pixels per site with everything paintSection draws.
QImage sectionPicture(const SectionPlane& plane, const SectionLegend& legend, int scale);

// The colour of an orientation number: golden-angle hues with three saturations and
// two values, so that numbers close together look clearly different; always the same.
QColor orientationColour(int32_t q);
inline constexpr QRgb kBoundaryColour = 0xff1e1e1e;

// Pixels per site so that the longer side comes near `target` pixels (at least 1).
int sectionScale(const SectionPlane& plane, int target = 300);

// The plane, `scale` pixels per site; the last pixel row and column of a site are
// boundary-dark where the site below or to the right has another orientation.
QImage sectionImage(const SectionPlane& plane, int scale);

}  // namespace mc

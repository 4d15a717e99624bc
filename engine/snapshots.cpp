/*
 * Writes one output step of the lattice as text zones into nine channels: six planes at positions
 * taken from the run parameters, then three box faces at index 1. connectSnapshots fills the
 * channels in the order of kPlanes and then kFaces, and writeRecords walks the same tables, so
 * only its position ties a channel to its normal. The Lattice and BoxView forms share one template
 * that reads sites through IQ(i, j, k). The calls must go connect, write, close.
 */
#include "engine/snapshots.h"

#include <string_view>

#include "model/units.h"

namespace mc {

namespace {

enum class Normal { kX, kY, kZ };

constexpr std::string_view kVariables = "VARIABLES=\"I\",\"J\",\"K\",\"IQ\"";

// The zone line and records of one plane: a Z plane runs i outer, j inner; a Y plane
// i outer, k inner; an X plane j outer, k inner.
template <class Sites>
void writeZone(Channel& ch, const RunParams& p, const Sites& IQ, Normal normal, int32_t at) {
  int32_t inner = 0, outer = 0;
  switch (normal) {
    case Normal::kZ: outer = p.NX; inner = p.NY; break;
    case Normal::kY: outer = p.NX; inner = p.NZ; break;
    case Normal::kX: outer = p.NY; inner = p.NZ; break;
  }
  Record rec;
  rec.text("Zone I=").integer(inner).text(",J=").integer(outer).text(",K=").integer(1).text(
      ",F=POINT");
  ch.write(rec);
  for (int32_t a = 1; a <= outer; ++a)
    for (int32_t b = 1; b <= inner; ++b) {
      int32_t i = 0, j = 0, k = 0;
      switch (normal) {
        case Normal::kZ: i = a; j = b; k = at; break;
        case Normal::kY: i = a; k = b; j = at; break;
        case Normal::kX: j = a; k = b; i = at; break;
      }
      rec.clear().integer(i).integer(j).integer(k).integer(IQ(i, j, k));
      ch.write(rec);
    }
}

struct PlaneFile {
  int slot;
  Normal normal;
  int iplane;
};
// Rows stand in writing order, not slot order; reordering them changes which channel index each
// plane gets.
constexpr PlaneFile kPlanes[6] = {{12, Normal::kZ, 3}, {11, Normal::kY, 2},
                                  {10, Normal::kX, 1}, {15, Normal::kZ, 6},
                                  {14, Normal::kY, 5}, {13, Normal::kX, 4}};
struct FaceFile {
  int unit;
  std::string_view name;
  Normal normal;
};
constexpr FaceFile kFaces[3] = {{unit::kFaceZ1, kFaceFileZ1, Normal::kZ},
                                {unit::kFaceY1, kFaceFileY1, Normal::kY},
                                {unit::kFaceX1, kFaceFileX1, Normal::kX}};

template <class Sites>
void writeRecords(const RunParams& p, const Sites& IQ, int32_t NOUT, const SnapshotChannels& ch) {
  Record rec;
  rec.text(kVariables);
  for (std::size_t f = 0; f < 6; ++f) {
    ch.files[f]->write(rec);
    writeZone(*ch.files[f], p, IQ, kPlanes[f].normal, p.iplane(kPlanes[f].iplane));
  }
  for (std::size_t f = 0; f < 3; ++f) {
    // Face zones add up over the steps, so the variables line goes out at step 1 only, while a
    // rewound plane file needs it every time. rec still holds that line, since writeZone builds
    // its own record.
    if (NOUT == 1) ch.files[6 + f]->write(rec);
    writeZone(*ch.files[6 + f], p, IQ, kFaces[f].normal, 1);
  }
}

}  // namespace

SnapshotChannels connectSnapshots(const RunParams& p, Files& files) {
  SnapshotChannels ch;
  for (std::size_t f = 0; f < 6; ++f) {
    const int slot = kPlanes[f].slot;
    // Slots 10..15 map to six consecutive units, so slot 12 is kPlaneFirst + 2; closeSnapshots
    // must use the same mapping.
    ch.files[f] = &files.connect(unit::kPlaneFirst + (slot - 10), p.fname(slot));
    ch.files[f]->rewind();  // each output step replaces the previous snapshot
  }
  for (std::size_t f = 0; f < 3; ++f) ch.files[6 + f] = &files.connect(kFaces[f].unit, kFaces[f].name);
  return ch;
}

void writeSnapshotRecords(const RunParams& p, const Lattice& IQ, int32_t NOUT,
                          const SnapshotChannels& ch) {
  writeRecords(p, IQ, NOUT, ch);
}

void writeSnapshotRecords(const RunParams& p, const BoxView& IQ, int32_t NOUT,
                          const SnapshotChannels& ch) {
  writeRecords(p, IQ, NOUT, ch);
}

void closeSnapshots(Files& files) {
  for (const PlaneFile& f : kPlanes) files.close(unit::kPlaneFirst + (f.slot - 10));
}

void writeSnapshots(const RunParams& p, const Lattice& IQ, int32_t NOUT, Files& files) {
  writeSnapshotRecords(p, IQ, NOUT, connectSnapshots(p, files));
  closeSnapshots(files);
}

void writeSnapshots(const RunParams& p, const BoxView& IQ, int32_t NOUT, Files& files) {
  writeSnapshotRecords(p, IQ, NOUT, connectSnapshots(p, files));
  closeSnapshots(files);
}

}  // namespace mc

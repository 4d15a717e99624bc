#include "engine/grnsiz.h"

#include "model/fileslots.h"
#include "model/units.h"

namespace mc {

namespace {

// The values index idx in directionMean, so they must stay 0, 1, 2 in the order of the view's
// arguments.
enum Axis { kX, kY, kZ };

// Intercept length of one line of L sites with c intercepts, in micrometres.
float interceptLength(int32_t L, int32_t c, float DX) {
  // With DX = 1e-6, L = 100 and c = 4 give 25 micrometres; c starts at 1 in directionMean, so it
  // is no zero divisor.
  return static_cast<float>(L) / static_cast<float>(c) * DX * 1000000.0f;
}

int32_t axisSize(const RunParams& p, Axis a) { return a == kX ? p.NX : a == kY ? p.NY : p.NZ; }

// Mean intercept length of the lines parallel to `along`, taken at positions 1, 3,
// 5, ... of the axis `across`; count(pos) gives the intercepts of the line at pos.
template <class Count>
float directionMean(const RunParams& p, Axis along, Axis across, Count&& count, int32_t MCSTEP,
                    TraceSink* trace, int which) {
  const int32_t L = axisSize(p, along);
  const int32_t N = axisSize(p, across);
  const float DX = p.param(kDX);
  float sum = 0.0f;
  int32_t lines = 0;
  for (int32_t pos = 1; pos <= N; pos += 2) {
    const int32_t c = count(pos);
    sum += interceptLength(L, c, DX);
    ++lines;
    if (trace) trace->record(which, {MCSTEP, pos, sum, c});
  }
  return sum / static_cast<float>(lines);
}

// Counts the intercepts of the lines along `along` at positions of `across`, in the
// plane where `fixed` has position `at`.
template <class View>
struct LineScan {
  const View& IQ;
  Axis along, across, fixed;
  int32_t at, L;
  int32_t operator()(int32_t pos) const {
    int32_t idx[3];
    idx[fixed] = at;
    idx[across] = pos;
    idx[along] = 1;
    int32_t prev = IQ(idx[0], idx[1], idx[2]);
    int32_t c = 1;
    for (int32_t s = 2; s <= L; ++s) {
      idx[along] = s;
      const int32_t q = IQ(idx[0], idx[1], idx[2]);
      if (q != prev) ++c;
      prev = q;
    }
    return c;
  }
};

class FileTrace final : public TraceSink {
 public:
  explicit FileTrace(Files& files) : files_(files) {}
  void record(int which, const TraceRecord& r) override {
    rec_.clear().integer(r.MCSTEP).integer(r.position).real(r.sum).integer(r.count);
    files_.unit(which == 1 ? unit::kTrace1 : unit::kTrace2).write(rec_);
  }

 private:
  Files& files_;
  Record rec_;
};

// Passes on only the two traced directions.
class PlaneTrace final : public TraceSink {
 public:
  PlaneTrace(TraceSink* out, int which) : out_(out), which_(which) {}
  // The number passed in is dropped for the one fixed at construction.
  void record(int, const TraceRecord& r) override { out_->record(which_, r); }

 private:
  TraceSink* out_;
  int which_;
};

// lines(n, direction) gives the intercept counter of a direction of plane n, a
// function of the line's position.
template <class Lines>
float measure(const RunParams& p, Lines&& lines, int32_t MCSTEP, TraceSink* trace) {
  // Direction A of plane 5 and direction B of plane 6 are traced.
  const bool traced = trace != nullptr && (MCSTEP == 40 || MCSTEP == 200);
  PlaneTrace first(trace, 1), second(trace, 2);
  float sum = 0.0f;
  for (int n = 0; n < 6; ++n) {
    const InterceptPlane& pl = kInterceptPlanes[n];
    const float a = directionMean(p, Axis(pl.alongA), Axis(pl.acrossA), lines(n, 0), MCSTEP,
                                  traced && n == 4 ? &first : nullptr, 1);
    const float b = directionMean(p, Axis(pl.alongB), Axis(pl.acrossB), lines(n, 1), MCSTEP,
                                  traced && n == 5 ? &second : nullptr, 2);
    sum += (a + b) / 2.0f;
  }
  return sum / 6.0f;
}

template <class View>
float measureView(const RunParams& p, const View& IQ, int32_t MCSTEP, TraceSink* trace) {
  return measure(
      p,
      [&](int n, int direction) {
        const InterceptPlane& pl = kInterceptPlanes[n];
        const Axis along = Axis(direction == 0 ? pl.alongA : pl.alongB);
        const Axis across = Axis(direction == 0 ? pl.acrossA : pl.acrossB);
        return LineScan<View>{IQ, along, across, Axis(pl.fixed), p.iplane(pl.iplane), axisSize(p, along)};
      },
      MCSTEP, trace);
}

// Measures the box, replaces DAVG and
// writes its line.
template <class Measure>
void measureAndWrite(int32_t MCSTEP, const RunParams& p, float& DAVG, Files& files,
                     Measure&& measureWith) {
  Channel& out = files.connect(unit::kMeanGrainSize, p.fname(slot::kMeanGrainSize));
  FileTrace trace(files);
  // At a traced step the trace records are written during this call, so they go out before the
  // line of the mean.
  DAVG = measureWith(&trace);
  Record rec;
  rec.text("Average grain size (micro meter) after iteration #").integer(MCSTEP).text("=").real(DAVG);
  out.write(rec);
}

}  // namespace

float meanGrainSize(const RunParams& p, const BoxView& box, int32_t MCSTEP, TraceSink* trace) {
  return box.visit([&](const auto& cells) { return measureView(p, cells, MCSTEP, trace); });
}

float meanGrainSizeOfCounts(const RunParams& p, const InterceptCount& count, int32_t MCSTEP, TraceSink* trace) {
  return measure(
      p, [&](int n, int direction) { return [&count, n, direction](int32_t pos) { return count(n, direction, pos); }; },
      MCSTEP, trace);
}

void GRNSIZ(int32_t& MCSTEP, const RunParams& p, const BoxView& box, float& DAVG, Files& files) {
  measureAndWrite(MCSTEP, p, DAVG, files,
                  [&](TraceSink* t) { return meanGrainSize(p, box, MCSTEP, t); });
}

void GRNSIZOf(int32_t MCSTEP, const RunParams& p, float& DAVG, Files& files,
              const std::function<float(TraceSink*)>& measure) {
  measureAndWrite(MCSTEP, p, DAVG, files, measure);
}

}  // namespace mc

#include "crystal/mackenzie.h"

#include <cmath>

namespace mc {

std::vector<double> randomDisorientationClasses(CrystalSymmetry s) {
  // A uniform rotation turns by w with density (1 - cos w) / pi about an axis uniform on
  // the sphere. A rotation's disorientation is w itself exactly when no symmetric
  // equivalent turns by less: when its scalar part is the largest of the group's
  // products. So the density of disorientation w is (1 - cos w) / pi times the group's
  // order times the fraction of axes for which that holds, integrated here over a
  // Fibonacci lattice of axes and a few angles per class.
  const std::vector<Quat>& group = properRotations(s);
  constexpr int kAxes = 1200, kPerClass = 6;
  std::vector<Vec3> axes(kAxes);
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int n = 0; n < kAxes; ++n) {
    const double z = 1.0 - (2.0 * n + 1.0) / kAxes;
    const double r = std::sqrt(1.0 - z * z);
    axes[n] = {r * std::cos(golden * n), r * std::sin(golden * n), z};
  }
  std::vector<double> classes(180, 0.0);
  double total = 0.0;
  for (int c = 0; c < 180; ++c) {
    for (int m = 0; m < kPerClass; ++m) {
      const double w = (c + (m + 0.5) / kPerClass) * M_PI / 180.0;
      int inZone = 0;
      for (const Vec3& a : axes) {
        const Quat q{std::cos(w / 2), a.x * std::sin(w / 2), a.y * std::sin(w / 2), a.z * std::sin(w / 2)};
        bool least = true;
        for (std::size_t g = 1; g < group.size() && least; ++g) least = std::fabs((q * group[g]).w) <= q.w + 1e-12;
        inZone += least;
      }
      const double density = (1.0 - std::cos(w)) / M_PI * static_cast<double>(group.size()) * inZone / kAxes;
      classes[static_cast<std::size_t>(c)] += density;
      total += density;
    }
  }
  for (double& f : classes) f /= total;
  return classes;
}

}  // namespace mc

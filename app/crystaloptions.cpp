/*
 * Reads the values of the crystal options from their text. Each reader returns an empty string on
 * success or the rule that was broken, and sets the caller's value only on success. The texture
 * and particle readers do this by filling a local copy and assigning it at the very end.
 */
#include "app/crystaloptions.h"

#include <charconv>
#include <cmath>

namespace mc {

namespace {

// Blanks are not trimmed. from_chars also accepts "inf" and "nan", hence the test for a finite
// value. v may be changed even on failure, as "1x" stores 1 before it is refused.
bool readReal(std::string_view s, double& v) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

std::string readOrientationModel(const std::string& text, OrientationModel& m) {
  if (text == "circle") m = OrientationModel::kCircle;
  else if (text == "cubic") m = OrientationModel::kCubic;
  else if (text == "hexagonal") m = OrientationModel::kHexagonal;
  else return "is not one of circle, cubic, hexagonal";
  return {};
}

std::string readTexture(const std::string& text, Texture& t) {
  if (text == "random") {
    t = Texture{};
    return {};
  }
  const std::string_view s(text);
  if (!s.starts_with("fibre:")) return "is not one of random, fibre:H,K,L:S";
  const std::string_view rest = s.substr(6);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return "has no spread: fibre:H,K,L:S (S in degrees, 0..180)";
  const std::string_view dir = rest.substr(0, colon), spread = rest.substr(colon + 1);
  Texture f;
  f.kind = TextureKind::kFibre;
  std::size_t at = 0;
  // The first two numbers end at a comma and the third takes all that is left. So "1,1" fails for
  // want of a second comma, and "1,1,1,1" fails because "1,1" is not one number.
  for (int n = 0; n < 3; ++n) {
    const std::size_t comma = n < 2 ? dir.find(',', at) : dir.size();
    if (comma == std::string_view::npos || !readReal(dir.substr(at, comma - at), f.direction[n]))
      return "has no direction H,K,L of three numbers";
    at = comma + 1;
  }
  if (f.direction[0] == 0.0 && f.direction[1] == 0.0 && f.direction[2] == 0.0)
    return "has the direction 0,0,0; a fibre needs a direction other than zero";
  if (!readReal(spread, f.spread) || f.spread < 0.0 || f.spread > 180.0)
    return "has a spread that is not a number of degrees in 0..180";
  t = f;
  return {};
}

std::string readParticles(const std::string& text, ParticleSettings& p) {
  const std::string_view s(text);
  const auto colon = s.find(':');
  ParticleSettings q;
  // Without a colon, substr takes the whole text as the fraction and the radius keeps its default.
  if (!readReal(s.substr(0, colon), q.fraction) || !(q.fraction > 0.0 && q.fraction < 0.5))
    return "has a fraction that is not a number between 0 and 0.5 (both left out)";
  if (colon != std::string_view::npos) {
    const std::string_view r = s.substr(colon + 1);
    const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), q.radius);
    if (r.empty() || ec != std::errc() || end != r.data() + r.size() || q.radius < 0)
      return "has a radius that is not a whole number of sites, 0 or more";
  }
  p = q;
  return {};
}

}  // namespace mc

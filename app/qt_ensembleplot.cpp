/*
 * Draws an ensemble's mean growth curve and encodes it as PNG in memory. Each growth entry adds
 * one sample and one value to both band edges, so the three lists share their indexes.
 */
#include "app/qt_ensembleplot.h"

#include <QBuffer>
#include <QByteArray>
#include <cmath>

#include "app/ensemblemerge.h"
#include "app/qt_plots.h"

namespace mc {

std::optional<std::string> ensembleGrowthPng(const Ensemble& e) {
  std::vector<GrowthSample> samples;
  GrowthBand band;
  for (const auto& g : e.growth) {
    samples.push_back({g.MCSTEP, static_cast<float>(g.davg.mean)});
    // With one replica there is no error to show: the band collapses onto the curve.
    const double se = std::isnan(g.davg.se) ? 0.0 : g.davg.se;
    // A mean of 12 with a standard error of 0.5 gives a band from 11.5 to 12.5.
    band.lower.push_back(static_cast<float>(g.davg.mean - se));
    band.upper.push_back(static_cast<float>(g.davg.mean + se));
  }
  band.n = e.n.mean;
  band.logC = e.logC;
  band.fromStep = e.window.first;
  band.toStep = e.window.last;
  band.caption = QString::fromStdString(exponentCaption(e));
  band.curveName = QStringLiteral("mean D of %1 replicas").arg(e.replicas);
  const QImage image = growthImage(samples, QSize(800, 600), &band);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  // The length is passed explicitly because PNG data contains zero bytes.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace mc

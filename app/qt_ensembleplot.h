// growth.png of an ensemble: the mean growth curve with its standard-error band and the
// mean exponent over the fit window, drawn by the run view's growth plot. Needs a
// QGuiApplication (ImageSaver::ensureGuiApplication makes one for headless runs).
#pragma once

#include <optional>
#include <string>

#include "ensemble/buildensemble.h"

namespace mc {

// The PNG file's bytes, or nothing when the picture cannot be encoded.
std::optional<std::string> ensembleGrowthPng(const Ensemble& e);

}  // namespace mc

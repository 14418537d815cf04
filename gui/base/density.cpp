#include "gui/base/density.h"

#include <cmath>

namespace gui {

namespace {
Density screenDensity;
}  // namespace

int Density::Scale(int designLength) const {
  if (ppi_ == kDesign) return designLength;
  return int(std::lround(double(designLength) * ppi_ / kDesign));
}

int Density::Unscale(int screenLength) const {
  if (ppi_ == kDesign) return screenLength;
  return int(std::lround(double(screenLength) * kDesign / ppi_));
}

Density ScreenDensity() { return screenDensity; }
void SetScreenDensity(Density density) { screenDensity = density; }

}  // namespace gui

#include "gui/base/densityfit.h"

#include <algorithm>

namespace gui {

Density FitDensity(const std::vector<LayoutNeed>& needs, TRect area, Density system) {
  auto fits = [&](Density d) {
    for (const LayoutNeed& n : needs)
      if (n.place.X + d.Scale(n.design.cx) > area.Right || n.place.Y + d.Scale(n.design.cy) > area.Bottom)
        return false;
    return true;
  };
  // Scale() grows with the density, so the first that fits from the top is the largest.
  const int ppi = system.PixelsPerInch();
  for (int p = ppi; p > kSmallestFitPixelsPerInch; --p)
    if (fits(Density(p))) return Density(p);
  return Density(std::min(ppi, kSmallestFitPixelsPerInch));
}

void DensityChoice::SetNeeds(const std::vector<LayoutNeed>& needs) {
  needs_ = needs;
  chosen_ = FitDensity(needs_, area_, system_);
}

bool DensityChoice::Update(Density system, TRect area) {
  system_ = system;
  area_ = area;
  Density before = chosen_;
  // Before the program has said what its windows need, the system's.
  chosen_ = needs_.empty() ? system_ : FitDensity(needs_, area_, system_);
  return !(chosen_ == before);
}

}  // namespace gui

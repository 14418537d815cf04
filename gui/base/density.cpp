#include "gui/base/density.h"

#include <algorithm>

namespace gui {

namespace {
Density screenDensity;
}  // namespace

int64_t Rescale(int64_t value, int64_t to, int64_t from) {
  if (from == 0) return value;
  if (from < 0) from = -from, to = -to;
  int64_t n = value * to;
  int64_t magnitude = n < 0 ? -n : n;
  int64_t q = magnitude / from + (magnitude % from * 2 >= from ? 1 : 0);
  return n < 0 ? -q : q;
}

int Density::Line(int designWidth) const {
  int width = Scale(designWidth);
  return designWidth > 0 ? std::max(width, 1) : width;
}

Density ScreenDensity() { return screenDensity; }
void SetScreenDensity(Density density) { screenDensity = density; }

}  // namespace gui

#pragma once
// The density the windows are laid out at, chosen alike on every backend: the system's (Xft.dpi,
// a monitor's DPI, the browser's pixel ratio, --dpi), lowered where the windows would not fit the
// screen's work area at it. A screen too small for its density thus still shows every window and
// every button whole, only smaller.
#include <vector>

#include "gui/base/density.h"
#include "gui/base/types.h"

namespace gui {

// What a window needs of the screen: `place` (screen pixels) stays at every density, a form's
// stored corner; `design` is its outer size at 96 ppi, frame included, which grows with the
// density: at p pixels per inch the window reaches place + design * p / 96. A maximised form's
// and a centred box's place is 0,0, its design the extent of what it holds.
struct LayoutNeed {
  TPoint place;
  TSize design;
};

// The lowest density the windows are laid out at to make them fit: below half the design's the
// text is too small to read, and an area of next to nothing (a page's frame not yet laid out) must
// not make fonts of no size at all.
constexpr int kSmallestFitPixelsPerInch = 48;

// A density a system may plausibly announce; anything else (0, a negative, 100000) is a fault of
// whoever announced it, not a screen.
constexpr bool PlausiblePixelsPerInch(double ppi) { return ppi >= 24 && ppi <= 960; }

// `system` where every need fits `area`, else the largest density below it at which all of them
// do (never below kSmallestFitPixelsPerInch, never above `system`).
Density FitDensity(const std::vector<LayoutNeed>& needs, TRect area, Density system);

// A backend's density: the system's and the screen's work area as it last heard of them, the
// windows' needs once the program has told them, and the density chosen from the three.
class DensityChoice {
 public:
  explicit DensityChoice(Density system, TRect area) : system_(system), area_(area), chosen_(system) {}

  Density System() const { return system_; }
  Density Chosen() const { return chosen_; }
  void SetNeeds(const std::vector<LayoutNeed>& needs);
  // The system's density or the work area changed: true when the chosen density did.
  bool Update(Density system, TRect area);

 private:
  std::vector<LayoutNeed> needs_;
  Density system_;
  TRect area_;
  Density chosen_;
};

}  // namespace gui

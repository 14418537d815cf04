#pragma once
// What the browser hands the page, in the backend's terms. Kept apart from the page's scripts so
// that it can be checked under Node, where there is no page.
#include <string_view>

#include "gui/base/density.h"
#include "gui/base/types.h"
#include "gui/platform/backend.h"

namespace gui::web {

// The browser's visible viewport: CSS pixels (fractions of one where the browser's zoom makes
// them) and the device pixel ratio. The screen the forms see is the device's pixels, and the ratio
// is its density, as Xft.dpi is on X11: at a ratio of 2 the forms are laid out for 192 pixels per
// inch and the text is drawn sharp rather than stretched.
struct Viewport {
  double cssWidth = 0, cssHeight = 0;
  double ratio = 1;

  double Ratio() const { return ratio > 0 ? ratio : 1; }
  TSize Screen() const;
  // The device's own density: the design's times the ratio.
  Density SystemDensity() const;
  // A pointer position (CSS pixels from the viewport's corner) on the screen.
  TPoint ToScreen(double cssX, double cssY) const;
};

// Counts the presses of a quick series as the forms take them: a press of the same button soon
// after the last and near the series' first is its second, a double click; the third starts a
// new series, as Windows counts them. A finger lands less exactly than a mouse, so a tap is
// allowed further from the first.
class ClickCounter {
 public:
  static constexpr double kSeriesMs = 500;
  static constexpr double kMouseReach = 4, kTouchReach = 16;  // CSS pixels either way

  // A press at `ms` (the event's time) and a place in CSS pixels: 1 or 2.
  int Press(double ms, double cssX, double cssY, int button, bool touch);

 private:
  double lastMs_ = 0, firstX_ = 0, firstY_ = 0;
  int button_ = -1, count_ = 0;
};

// The modifier keys held with a key.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false, meta = false;
};

// A key the browser reports by its KeyboardEvent.key value, as the forms take it. Returns false
// for a key the forms have no use for, which is then left to the browser (F5, Ctrl+T, Alt+Left
// and the like stay the browser's); a key taken here has its default action stopped, so Tab
// never moves the focus out of the canvas and Space never scrolls.
bool KeyFromBrowser(std::string_view key, Modifiers mods, Event& event);

// A mouse button as the browser numbers it (0 left, 1 middle, 2 right) as the backend does
// (1 left, 2 middle, 3 right).
int ButtonFromBrowser(int button);

}  // namespace gui::web

#pragma once
// What the browser hands the page, in the backend's terms. Kept apart from the page's scripts so
// that it can be checked under Node, where there is no page.
#include <string_view>

#include "gui/base/types.h"
#include "gui/platform/backend.h"

namespace gui::web {

// The browser's viewport: CSS pixels and the device pixel ratio. The screen the forms see is the
// device's pixels, and the ratio is its density, as Xft.dpi is on X11: at a ratio of 2 the forms
// are laid out for 192 pixels per inch and the text is drawn sharp rather than stretched.
struct Viewport {
  int cssWidth = 0, cssHeight = 0;
  double ratio = 1;

  double Ratio() const { return ratio > 0 ? ratio : 1; }
  TSize Screen() const;
  int PixelsPerInch() const;
  // A pointer position (CSS pixels from the viewport's corner) on the screen.
  TPoint ToScreen(double cssX, double cssY) const;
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
// The browser counts every press in a quick series (its `detail`); the forms know a single and a
// double click, so the third press starts again as a single one, as Windows counts them.
int ClicksFromBrowser(int detail);

}  // namespace gui::web

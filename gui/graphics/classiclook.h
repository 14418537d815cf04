#pragma once
// The classic look, kept in one place: the 3-D edges of controls and menus, and the window frame
// (title bar, caption, close box) that the backends without a window manager draw themselves.
// One painter for all means a screenshot of the headless screen and the browser's canvas agree.
#include <string>

#include "gui/base/density.h"
#include "gui/base/types.h"

class TCanvas;

namespace gui::classic {

// A window's outer edge, also a menu's: raised by two lines.
void RaisedEdge(TCanvas& canvas, const TRect& r);
// An edit field's edge: sunk by two lines.
void SunkenEdge(TCanvas& canvas, const TRect& r);
// A push button at rest: raised, its darkest line outside.
void ButtonEdge(TCanvas& canvas, const TRect& r);

// The frame of a dialog or notice window, laid out at a density (at 96 ppi the classic size: a
// 3-pixel border and a 19-pixel title bar).
class WindowFrame {
 public:
  explicit WindowFrame(Density density = Density());
  int Border() const { return border_; }
  int TitleHeight() const { return title_; }
  // From the outer edge to the client area.
  int Top() const { return border_ + title_; }
  // The close box of a frame whose outer rectangle is `outer`.
  TRect CloseBox(const TRect& outer) const;
  // The title bar, where a drag moves the window.
  TRect TitleBar(const TRect& outer) const;
  // Paints the whole frame; the client area inside it is left as it was. `caption` is UTF-8.
  void Paint(TCanvas& canvas, const TRect& outer, const std::string& caption, bool active) const;

 private:
  int Scaled(int v) const { return density_.Scale(v); }
  Density density_;
  int border_, title_;
};

}  // namespace gui::classic

#pragma once
// The classic look, kept in one place: the 3-D edges of controls and menus, and the window frame
// (title bar, caption, close box) that the backends without a window manager draw themselves.
// One painter for all means a screenshot of the headless screen and the browser's canvas agree.
#include <string>

#include "gui/base/color.h"
#include "gui/base/density.h"
#include "gui/base/types.h"
#include "gui/graphics/font.h"

class TCanvas;

namespace gui::classic {

// The look's lengths as drawn at 96 ppi. On a screen each is asked through its density (Px), so
// a frame, a notice and a menu grow together and round alike.
struct Lengths {
  // The design font of captions, notices and menus, as the forms give theirs: a negative height
  // is an em, here of 11 pixels, the same em the forms' -11 becomes at every density.
  int fontHeight = -11;
  // A window frame: its raised edge and a line of face inside it; the title bar with the line
  // below it; the caption's indent; the close box, its distance from the border and from the
  // caption, and its cross (the rows of its strokes, their width, where they start and end).
  int frameBorder = 3;
  int titleBar = 19;
  int captionIndent = 3;
  int closeBoxWidth = 16, closeBoxHeight = 14;
  int closeBoxInset = 2;
  int closeBoxGap = 2;
  int crossRows = 7, crossStroke = 2;
  int crossLeft = 4, crossRight = 12, crossTop = 3;
  // A notice or error box: the margin around its text, icon and button, the extra space above
  // the button, the button's size; the error icon's size, its disc's rim and its white cross.
  int boxMargin = 12;
  int boxButtonGap = 2;
  int boxButtonWidth = 75, boxButtonHeight = 23;
  int iconSize = 32, iconRim = 1, iconArm = 7, iconStroke = 3;
  // A context menu: its raised edge with the space inside it, the room left of the captions
  // (where a check mark would go) and right of them, the space above and below a caption
  // together, and a separator's height.
  int menuEdge = 3;
  int menuTextLeft = 17, menuTextRight = 17;
  int menuItemPadding = 4;
  int menuSeparator = 9;
};
inline constexpr Lengths kLengths{};

// One of kLengths at `density`.
inline int Px(Density density, int Lengths::*length) { return density.Scale(kLengths.*length); }

// The 3-D edges: two lines, each Density::Line() wide, light at the top and left and dark at the
// bottom and right, or the other way.
// A window's outer edge, also a menu's: raised.
void RaisedEdge(TCanvas& canvas, const TRect& r, Density density);
// An edit field's edge: sunk.
void SunkenEdge(TCanvas& canvas, const TRect& r, Density density);
// A push button at rest: raised, its darkest line outside.
void ButtonEdge(TCanvas& canvas, const TRect& r, Density density);
// The width of those edges, both lines.
inline int EdgeWidth(Density density) { return 2 * density.Line(); }
// One edge line `width` pixels wide inside `r`: the 3-D edge of a single line (a close box, a
// panel's bevel). Returns what is left inside it.
TRect BevelLine(TCanvas& canvas, const TRect& r, TColor topLeft, TColor bottomRight, int width);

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
  // The caption's font at the frame's density, in the active title bar's colours.
  TFont CaptionFont() const;
  // Paints the whole frame; the client area inside it is left as it was. `caption` is UTF-8.
  void Paint(TCanvas& canvas, const TRect& outer, const std::string& caption, bool active) const;

 private:
  int Scaled(int Lengths::*length) const { return Px(density_, length); }
  Density density_;
  int border_, title_;
};

}  // namespace gui::classic

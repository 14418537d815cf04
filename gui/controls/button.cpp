/*
 * Draws a push button and turns mouse, Space and accessibility requests into Click(). A press sets
 * tracking_, which lasts until the release, while pressed_ follows whether the pointer is over the
 * button and decides how Paint draws it. The release clicks only if it happens inside. Space and
 * the accessibility action call Click() directly, without the pressed look.
 */
#include "gui/controls/button.h"

#include "gui/base/density.h"
#include "gui/graphics/classiclook.h"

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 75, 25);
}

void TButton::Paint(TCanvas& canvas) {
  // Every line of the look is a line of the density's width, the text's shift when pressed too.
  const gui::Density density = gui::ScreenDensity();
  const int line = density.Line();
  TRect r = ClientRect();
  // The default or focus frame takes its line off r first, so the edge and the face below are
  // drawn inside it.
  if (Default || Focused()) r = gui::classic::BevelLine(canvas, r, cl3DDkShadow, cl3DDkShadow, line);
  int shift = 0;
  if (pressed_) {
    canvas.FillRect(gui::classic::BevelLine(canvas, r, clBtnShadow, clBtnShadow, line), clBtnFace);
    shift = line;
  } else {
    gui::classic::ButtonEdge(canvas, r, density);
    canvas.FillRect(r.Inflate(-gui::classic::EdgeWidth(density)), clBtnFace);
  }
  const AnsiString& text = Caption();
  int tw = canvas.TextWidth(text), th = canvas.TextHeight(text);
  canvas.Font.Color = Enabled() ? canvas.Font.Color : clGrayText;
  // Centred, then moved by one line while pressed: a text 30 wide in a width of 75 starts at 22,
  // or at 23 when the line is 1. A text wider than the button gives a negative start and is cut at
  // both sides.
  canvas.TextOut((Width() - tw) / 2 + shift, (Height() - th) / 2 + shift, text);
  // Inside the default frame and the edge, a line away from the edge.
  if (Focused()) canvas.DottedFrame(ClientRect().Inflate(-4 * line), clWindowText, line);
}

void TButton::MouseDown(int, int) {
  tracking_ = true;
  pressed_ = true;
  Invalidate();
}

void TButton::MouseMove(int x, int y) {
  // Moves without a press on this button change nothing, and a repaint is asked for only when the
  // pointer crosses the border.
  if (!tracking_) return;
  bool inside = ClientRect().Contains({x, y});
  if (inside != pressed_) {
    pressed_ = inside;
    Invalidate();
  }
}

void TButton::MouseUp(int x, int y) {
  if (!tracking_) return;
  tracking_ = false;
  bool inside = ClientRect().Contains({x, y});
  pressed_ = false;
  Invalidate();
  // Click comes last, once the button is back in its released state, because the handler may run
  // for long; no member is used after it.
  if (inside) Click();
}

bool TButton::KeyDown(const TKey& key) {
  if (key.code != gui::KeyCode::Space && !(key.code == gui::KeyCode::Char && key.ch == U' ')) return false;
  Click();
  return true;
}

bool TButton::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TButton> kProperties{{
      {"Default", [](TButton& b, const DfmValue& v) { b.Default = DfmBool(v); }},
      {"Cancel", [](TButton& b, const DfmValue& v) { b.Cancel = DfmBool(v); }},
  }};
  return kProperties.Apply(*this, name, value) || TCustomControl::SetProperty(name, value);
}

void TButton::Describe(gui::access::Description& d) const {
  TWinControl::Describe(d);
  d.role = gui::access::Role::PushButton;
  if (Default) d.states |= gui::access::Default;
  d.actions = {gui::access::Action::Press};
}

// Pressed as a click would press it: only where a click could reach it.
bool TButton::AccessibleAction(int part, gui::access::Action action) {
  if (part >= 0 || action != gui::access::Action::Press) return false;
  // The shared states take in disabled parents, a form without input and a minimised or covered
  // window, which Enabled() alone would miss.
  gui::access::Description d;
  DescribeCommon(d);
  if (!(d.states & gui::access::Showing) || !(d.states & gui::access::Enabled)) return false;
  Click();
  return true;
}

#include "gui/controls/button.h"

#include "gui/graphics/classiclook.h"

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 75, 25);
}

void TButton::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  if (Default || Focused()) {
    canvas.FrameRect(r, cl3DDkShadow);
    r = r.Inflate(-1);
  }
  int shift = 0;
  if (pressed_) {
    canvas.FrameRect(r, clBtnShadow);
    canvas.FillRect(r.Inflate(-1), clBtnFace);
    shift = 1;
  } else {
    gui::classic::ButtonEdge(canvas, r);
    canvas.FillRect(r.Inflate(-2), clBtnFace);
  }
  const AnsiString& text = Caption();
  int tw = canvas.TextWidth(text), th = canvas.TextHeight(text);
  canvas.Font.Color = Enabled() ? canvas.Font.Color : clGrayText;
  canvas.TextOut((Width() - tw) / 2 + shift, (Height() - th) / 2 + shift, text);
  if (Focused()) canvas.DottedFrame(ClientRect().Inflate(-4), clWindowText);
}

void TButton::MouseDown(int, int) {
  tracking_ = true;
  pressed_ = true;
  Invalidate();
}

void TButton::MouseMove(int x, int y) {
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
  gui::access::Description d;
  DescribeCommon(d);
  if (!(d.states & gui::access::Showing) || !(d.states & gui::access::Enabled)) return false;
  Click();
  return true;
}

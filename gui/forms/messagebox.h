#pragma once
// The notice box (ShowMessage) and the error box: modal dialogs captioned with the application
// title, one "OK" button that is default and cancel and has the focus.
#include <vector>

#include "gui/forms/form.h"

class TButton;

class TMessageForm : public TForm {
 public:
  // `kind` names the box in trace lines: "notice" or "error".
  TMessageForm(const AnsiString& text, const char* kind, bool errorIcon);
  const char* ClassName() const override { return "TMessageForm"; }

  TButton* OkButton() const { return ok_; }
  const std::vector<AnsiString>& TextLines() const { return lines_; }
  TRect TextBounds() const { return textRect_; }
  const bool& Done() const { return done_; }
  void Close() override;
  void Paint(TCanvas& canvas) override;
  // Laid out anew for its text, centred again.
  void DensityChanged() override;

  // The box open now, innermost first; nullptr when none.
  static TMessageForm* Current();

  gui::FrameKind Frame() const override { return gui::FrameKind::Notice; }
  // A modal notice whose description is the message; the message is also its one part, the
  // static text a platform's message box holds.
  void Describe(gui::access::Description& d) const override;
  int AccessibleParts() const override { return 1; }
  void DescribePart(int part, gui::access::Description& d) const override;

 protected:
  bool Traced() const override { return false; }

 private:
  void Layout(const AnsiString& text);
  TButton* ok_ = nullptr;
  AnsiString text_;
  std::vector<AnsiString> lines_;
  TRect textRect_;
  bool errorIcon_;
  bool done_ = false;
};

// What the notice box with `text` needs of the screen (gui::LayoutNeed), as laid out at the
// density now: its height (it breaks its lines to fit the screen's width).
gui::LayoutNeed NoticeNeed(const AnsiString& text);
// Opens the notice box with `text` and returns when the user has dismissed it.
void ShowMessage(const AnsiString& text);
// The error box: the message with a full stop appended when its last character comes after ".".
// False, and nothing thrown, where the box cannot be drawn (no font at all, no memory left).
bool TryErrorBox(const AnsiString& message);
// The error box, or where it cannot be drawn, the message on standard error and in the system's
// own box where the system has one (Backend::ShowSystemMessage). Throws nothing.
void ShowErrorBox(const AnsiString& message);
// The text the error box shows for `message`.
AnsiString ErrorBoxText(const AnsiString& message);

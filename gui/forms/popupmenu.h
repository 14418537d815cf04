#pragma once
// A context menu as the classic platform draws and runs it: a raised box of entries, the one under
// the pointer or chosen by the arrow keys in the highlight colours, greyed entries that cannot be
// chosen, separators, and an underlined letter that chooses its entry from the keyboard. Popup
// returns once the menu has closed, with the chosen entry's handler run.
#include <functional>
#include <vector>

#include "gui/forms/form.h"

struct TMenuItem {
  AnsiString Caption;  // "-" is a separator; "&" comes before the letter that chooses the entry
  bool Enabled = true;
  std::function<void()> OnClick;
};

class TPopupMenu : public TForm {
 public:
  explicit TPopupMenu(std::vector<TMenuItem> items);
  const char* ClassName() const override { return "TPopupMenu"; }
  gui::FrameKind Frame() const override { return gui::FrameKind::Popup; }

  // Opens the menu of `control` with its top-left corner at `screen`, moved left or up where it
  // would leave the screen, and returns once it has closed.
  void Popup(TControl& control, TPoint screen);
  // The menu open now, for tests and the scenario runner; nullptr when none is.
  static TPopupMenu* Current();

  const std::vector<TMenuItem>& Items() const { return items_; }
  // The highlighted entry; -1 when none is.
  int Highlighted() const { return highlighted_; }
  // An entry's place in the menu's client area.
  TRect ItemRect(int index) const;
  // An entry's caption as shown, without the "&".
  static AnsiString ShownCaption(const AnsiString& caption);

  // Keys while the menu is open, wherever they were pressed.
  void MenuKey(const TKey& key);
  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;
  // Closes the menu without a choice.
  void Close() override;
  void Paint(TCanvas& canvas) override;
  // The entries are the menu's parts: greyed ones are not enabled, the highlighted one is focused.
  void Describe(gui::access::Description& d) const override;
  int AccessibleParts() const override { return int(items_.size()); }
  void DescribePart(int part, gui::access::Description& d) const override;
  bool AccessibleAction(int part, gui::access::Action action) override;

 protected:
  bool Traced() const override { return false; }

 private:
  bool IsSeparator(int index) const { return items_[size_t(index)].Caption == "-"; }
  int ItemAt(int x, int y) const;
  void Highlight(int index);
  void Choose(int index);
  void Layout();
  std::vector<TMenuItem> items_;
  std::vector<int> tops_;  // each entry's top, and the bottom of the last one
  int highlighted_ = -1;
  int chosen_ = -1;
};

/*
 * Shows a popup menu, lets mouse, keyboard or assistive software pick an entry, and runs that
 * entry's command. Popup lays the menu out, places it and stays in Application->TrackPopup while
 * the input methods move highlighted_ through Highlight and pick through Choose. Choose only
 * records chosen_ and closes; Popup runs the command once tracking has returned. Painting, hit
 * testing and accessibility share tops_, the row positions Layout computes, so Layout has to come
 * first.
 */
#include "gui/forms/popupmenu.h"

#include <algorithm>

#include "gui/access/tree.h"
#include "gui/base/density.h"
#include "gui/base/trace.h"
#include "gui/forms/application.h"
#include "gui/graphics/classiclook.h"
#include "gui/graphics/fontengine.h"

namespace {
using gui::classic::Lengths;

// The menu's lengths at the screen's density, asked whenever they are needed: a menu laid out
// before the density changed is closed and laid out again by its next Popup.
int Px(int Lengths::*length) { return gui::classic::Px(gui::ScreenDensity(), length); }

TPopupMenu* g_current = nullptr;

// The letter after a single "&", as it is typed: Latin-1 capitals map to their small letters
// (Windows-1252 shares them with Unicode).
char32_t Folded(char32_t c) {
  // 0xD7 is the multiplication sign, which has no small letter; 0xC4 becomes 0xE4.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

// Gives the index of the "&" itself, with the letter one further on, or -1. A doubled "&" is
// skipped as a pair and one at the very end does not count: "Save && E&xit" gives 9.
int AcceleratorIndex(const AnsiString& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return int(i);
    ++i;
  }
  return -1;
}
}  // namespace

TPopupMenu::TPopupMenu(std::vector<TMenuItem> items) : TForm(nullptr), items_(std::move(items)) {
  Name = "menu";
  BorderStyle = bsNone;
  SetColor(clMenu);
}

TPopupMenu* TPopupMenu::Current() { return g_current; }

AnsiString TPopupMenu::ShownCaption(const AnsiString& caption) {
  AnsiString out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

void TPopupMenu::Layout() {
  font_.Height = Px(&Lengths::fontHeight);
  const gui::FontFace& face = font_.Face();
  const int edge = Px(&Lengths::menuEdge);
  int itemHeight = face.Height() + Px(&Lengths::menuItemPadding);
  int y = edge, textWidth = 0;
  tops_.clear();
  for (int i = 0; i < int(items_.size()); ++i) {
    tops_.push_back(y);
    y += IsSeparator(i) ? Px(&Lengths::menuSeparator) : itemHeight;
    if (!IsSeparator(i))
      textWidth = std::max(textWidth, face.TextWidth(AnsiToUnicode(ShownCaption(items_[size_t(i)].Caption))));
  }
  // One position more than there are items, so that each row's bottom is the next one's top. With
  // an edge of 3, rows of 19 and a separator of 9, the list item, separator, item gives 3, 22, 31,
  // 50.
  tops_.push_back(y);
  int width = 2 * edge + Px(&Lengths::menuTextLeft) + Px(&Lengths::menuTextRight) + textWidth;
  SetBounds(Left(), Top(), width, y + edge);
}

TRect TPopupMenu::ItemRect(int index) const {
  int edge = Px(&Lengths::menuEdge);
  return {edge, tops_[size_t(index)], Width() - edge, tops_[size_t(index) + 1]};
}

int TPopupMenu::ItemAt(int x, int y) const {
  for (int i = 0; i < int(items_.size()); ++i)
    if (!IsSeparator(i) && ItemRect(i).Contains({x, y})) return i;
  return -1;
}

void TPopupMenu::Popup(TControl& control, TPoint screen) {
  if (!Application || Application->Popup() || items_.empty()) return;
  Layout();
  TSize area = Application->Backend().ScreenSize();
  // Where the menu would run over the right edge it opens to the left of the point: 750 + 120 >
  // 800 gives 630. The bottom edge is handled alike, and a position below 0 is moved to 0.
  int x = screen.X + Width() > area.cx ? screen.X - Width() : screen.X;
  int y = screen.Y + Height() > area.cy ? screen.Y - Height() : screen.Y;
  SetBounds(std::max(x, 0), std::max(y, 0), Width(), Height());
  // A menu can be opened again, and a choice left from last time would otherwise run when this one
  // is dismissed.
  highlighted_ = chosen_ = -1;
  if (gui::TraceEnabled()) gui::TraceEvent("menu open " + control.Path());
  g_current = this;
  Application->TrackPopup(*this);
  g_current = nullptr;
  if (gui::TraceEnabled()) gui::TraceEvent("menu close");
  // The menu is off the screen before its command runs, as the platform's is.
  if (chosen_ >= 0 && items_[size_t(chosen_)].OnClick) items_[size_t(chosen_)].OnClick();
}

void TPopupMenu::Close() { Application->ClosePopup(); }

void TPopupMenu::Highlight(int index) {
  // Mouse moves within one entry end here, without repainting or announcing it again.
  if (index == highlighted_) return;
  if (highlighted_ >= 0) InvalidateRect(ItemRect(highlighted_));
  highlighted_ = index;
  if (index >= 0) InvalidateRect(ItemRect(index));
  if (auto* tree = gui::access::Listening(); tree && index >= 0) tree->PartFocused(*this, index);
}

void TPopupMenu::Choose(int index) {
  // A greyed entry is highlighted but does nothing; the menu stays open.
  if (index < 0 || !items_[size_t(index)].Enabled) return;
  // Recorded before closing, because Popup reads chosen_ once tracking ends.
  chosen_ = index;
  Close();
}

void TPopupMenu::MenuKey(const TKey& key) {
  using gui::KeyCode;
  int n = int(items_.size());
  switch (key.code) {
    case KeyCode::Escape:
      Close();
      return;
    case KeyCode::Up:
    case KeyCode::Down: {
      // Greyed entries can be highlighted too; separators are passed over, and the ends wrap.
      int step = key.code == KeyCode::Down ? 1 : -1;
      // With nothing highlighted, Down starts from -1 to reach the first entry and Up from n to
      // reach the last. Adding n below keeps the remainder from going negative: (0 - 1 + 5) % 5 =
      // 4.
      int i = highlighted_ < 0 ? (step > 0 ? -1 : n) : highlighted_;
      for (int tried = 0; tried < n; ++tried) {
        i = (i + step + n) % n;
        if (!IsSeparator(i)) break;
      }
      Highlight(i);
      return;
    }
    case KeyCode::Return:
      Choose(highlighted_);
      return;
    case KeyCode::Char: {
      if (key.ctrl) return;
      for (int i = 0; i < n; ++i) {
        const AnsiString& caption = items_[size_t(i)].Caption;
        int amp = AcceleratorIndex(caption);
        if (amp < 0 || Folded(AnsiCharToUnicode(static_cast<unsigned char>(caption[size_t(amp) + 1]))) != Folded(key.ch))
          continue;
        // The first entry with the letter wins. If it is greyed, it is highlighted and the menu
        // stays open.
        Highlight(i);
        Choose(i);
        return;
      }
      return;
    }
    default:
      return;
  }
}

void TPopupMenu::MouseDown(int x, int y) {
  if (!ClientRect().Contains({x, y})) {
    Close();
    return;
  }
  Highlight(ItemAt(x, y));
}

void TPopupMenu::MouseMove(int x, int y) { Highlight(ItemAt(x, y)); }

void TPopupMenu::MouseUp(int x, int y) {
  int index = ItemAt(x, y);
  // The entry must already be highlighted by a move, press or key, so the release of a click that
  // opened the menu chooses nothing by itself.
  if (index >= 0 && index == highlighted_) Choose(index);
}

void TPopupMenu::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  canvas.FillRect(r, Color());
  const gui::Density density = gui::ScreenDensity();
  gui::classic::RaisedEdge(canvas, r, density);
  const gui::FontFace& face = canvas.Font.Face();
  const int textLeft = Px(&Lengths::menuTextLeft), line = density.Line();
  for (int i = 0; i < int(items_.size()); ++i) {
    TRect item = ItemRect(i);
    if (IsSeparator(i)) {
      // An etched line across the middle.
      int y = item.Top + item.Height() / 2 - line;
      canvas.FillRect({item.Left + line, y, item.Right - line, y + line}, clBtnShadow);
      canvas.FillRect({item.Left + line, y + line, item.Right - line, y + 2 * line}, clBtnHighlight);
      continue;
    }
    const TMenuItem& entry = items_[size_t(i)];
    bool lit = i == highlighted_;
    if (lit) canvas.FillRect(item, clHighlight);
    AnsiString shown = ShownCaption(entry.Caption);
    int x = item.Left + textLeft, y = item.Top + (item.Height() - face.Height()) / 2;
    // The chosen letter is underlined a line below the baseline, as wide as its glyph.
    int amp = AcceleratorIndex(entry.Caption);
    int underlineX = 0, underlineWidth = 0;
    if (amp >= 0) {
      // The prefix is measured as shown, so an "&&" before the letter counts as one "&": for "Save
      // && E&xit" it is "Save & E".
      AnsiString before = ShownCaption(entry.Caption.substr(0, size_t(amp)));
      underlineX = canvas.TextWidth(before);
      underlineWidth = canvas.TextWidth(entry.Caption.substr(size_t(amp) + 1, 1));
    }
    auto draw = [&](int dx, TColor color) {
      canvas.Font.Color = color;
      canvas.TextOut(x + dx, y + dx, shown);
      if (underlineWidth > 0) {
        int left = x + dx + underlineX, top = y + dx + face.Ascent() + line;
        canvas.FillRect({left, top, left + underlineWidth, top + line}, color);
      }
    };
    if (entry.Enabled) {
      draw(0, lit ? clHighlightText : clMenuText);
    } else if (lit) {
      draw(0, clGrayText);
    } else {
      // Greyed as engraved: a light copy a line down and right under the grey one.
      draw(line, clBtnHighlight);
      // Drawn second, so that the grey text covers the light copy where the two overlap.
      draw(0, clBtnShadow);
    }
  }
}

// The open menu has the keyboard: focused itself until an entry is highlighted.
void TPopupMenu::Describe(gui::access::Description& d) const {
  TForm::Describe(d);
  if (Application->Popup() != this) return;
  d.states |= gui::access::Focusable;
  // Focus sits either here or on the highlighted part in DescribePart, not on both.
  if (highlighted_ < 0) d.states |= gui::access::Focused;
}

void TPopupMenu::DescribePart(int part, gui::access::Description& d) const {
  DescribeCommon(d);
  d.bounds = ItemRect(part);
  if (IsSeparator(part)) {
    d.role = gui::access::Role::Separator;
    d.states &= ~gui::access::Enabled;
    return;
  }
  const TMenuItem& item = items_[size_t(part)];
  d.role = gui::access::Role::MenuItem;
  d.name = AnsiToUtf8(ShownCaption(item.Caption));
  if (!item.Enabled) d.states &= ~gui::access::Enabled;
  d.states |= gui::access::Focusable;
  if (part == highlighted_) d.states |= gui::access::Focused;
  d.actions = {gui::access::Action::Press};
}

// Takes the same path as a click on the entry, but reports false for a greyed one, which Choose
// would silently ignore. The command does not run here: Popup runs it after tracking ends.
bool TPopupMenu::AccessibleAction(int part, gui::access::Action action) {
  if (part < 0 || part >= int(items_.size()) || action != gui::access::Action::Press) return false;
  if (!Visible() || IsSeparator(part) || !items_[size_t(part)].Enabled) return false;
  Highlight(part);
  Choose(part);
  return true;
}

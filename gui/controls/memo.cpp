#include "gui/controls/memo.h"

#include <algorithm>
#include <utility>

#include "gui/access/tree.h"
#include "gui/base/density.h"
#include "gui/base/exceptions.h"
#include "gui/forms/application.h"
#include "gui/forms/form.h"
#include "gui/forms/popupmenu.h"
#include "gui/graphics/classiclook.h"
#include "gui/graphics/fontengine.h"

namespace {
constexpr int kMargin = 2;  // between the sunken edge and the text, at 96 ppi

// From either side of the memo to its text.
int TextInset(gui::Density density) { return gui::classic::EdgeWidth(density) + density.Scale(kMargin); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text for the window system: UTF-8 with the lines ending in LF, which each backend turns into its
// platform's line ends.
std::string PastableText(const AnsiString& text) {
  std::string out;
  for (char c : AnsiToUtf8(text))
    if (c != '\r') out += c;
  return out;
}
}  // namespace

TMemo::TMemo(TComponent* owner) : TCustomControl(owner) {
  TabStop = true;
  color_ = clWindow;
  SetBounds(0, 0, 185, 89);
}

void TMemo::SetLines(std::vector<AnsiString> lines) {
  lines_ = std::move(lines);
  layoutValid_ = false;
  // The old positions could lie past the end of the new text.
  caret_ = anchor_ = {};
  Invalidate();
}

TRect TMemo::TextRect() const {
  const gui::Density density = gui::ScreenDensity();
  const int edge = gui::classic::EdgeWidth(density), inset = TextInset(density);
  return {inset, edge, Width() - inset, Height() - edge};
}

int TMemo::RowTop(int row) const {
  const_cast<TMemo&>(*this).Layout();
  return int(gui::Rescale(row, pitch_.length, pitch_.rows));
}

int TMemo::RowAt(int y) const {
  const int rows = int(rows_.size());
  int row = 0;
  while (row + 1 < rows && RowTop(row + 1) <= y) ++row;
  return row;
}

const std::vector<TMemo::Row>& TMemo::Rows() {
  Layout();
  return rows_;
}

namespace {
// The rows of one line of text wrapped at `width` with `face`: start and length of each.
std::vector<std::pair<int, int>> WrapLine(const std::u32string& text, const gui::FontFace& face, int width) {
  std::vector<std::pair<int, int>> rows;
  int n = int(text.size());
  int start = 0;
  auto widthOf = [&](int from, int to) {
    return face.TextWidth(std::u32string_view(text).substr(size_t(from), size_t(to - from)));
  };
  while (start < n) {
    // Take whole words while they fit; spaces after a word may hang past the edge.
    int end = start, fit = start;
    while (end < n) {
      int wordEnd = end;
      while (wordEnd < n && text[size_t(wordEnd)] != U' ') ++wordEnd;
      if (widthOf(start, wordEnd) > width && wordEnd > start && fit > start) break;
      if (widthOf(start, wordEnd) > width) {
        // A word wider than the row is broken between characters.
        int e = start + 1;
        while (e < wordEnd && widthOf(start, e + 1) <= width) ++e;
        fit = e;
        end = e;
        break;
      }
      while (wordEnd < n && text[size_t(wordEnd)] == U' ') ++wordEnd;
      end = fit = wordEnd;
    }
    rows.emplace_back(start, fit - start);
    start = fit;
  }
  return rows;
}

bool RowsFit(const std::u32string& text, const std::vector<std::pair<int, int>>& rows, const gui::FontFace& face,
             int width) {
  for (auto [start, length] : rows) {
    int end = start + length;
    while (end > start && text[size_t(end - 1)] == U' ') --end;
    if (face.TextWidth(std::u32string_view(text).substr(size_t(start), size_t(end - start))) > width) return false;
  }
  return true;
}
}  // namespace

void TMemo::Layout() {
  if (layoutValid_) return;
  layoutValid_ = true;
  rows_.clear();
  textEm_ = 0;
  const TFont& font = EffectiveFont();
  int width = TextRect().Width();
  // At another density the text breaks where it breaks at 96 ppi, so that the memo shows the rows
  // it was written to show, made larger. Glyphs hinted at each size are not all in proportion (a
  // row at 28 pixels to the em can be 3 % wider than one at 11 made larger, and its line 3 %
  // taller), the em rounded to the nearest pixel is up to half a pixel larger than the design's
  // made larger, and one row more would push the last out of sight; so where the density's size
  // cannot hold the design's rows, the text is drawn a pixel or two smaller, and only where none
  // can, wrapped at its own size. The rows then keep the design's pitch.
  const gui::Density density = gui::ScreenDensity();
  std::vector<std::u32string> texts;
  for (const AnsiString& line : lines_) texts.push_back(AnsiToUnicode(line));
  std::vector<std::vector<std::pair<int, int>>> wrapped(texts.size());
  bool wrappedAtDesign = false;
  TFont design = font;
  design.Height = DesignFontHeight();
  if (!density.IsDesign() && WordWrap) {
    int designWidth = density.Unscale(Width()) - 2 * TextInset(gui::Density());
    for (size_t li = 0; li < texts.size(); ++li) wrapped[li] = WrapLine(texts[li], design.Face(), designWidth);
    int em = font.EmPixels();
    for (int tryEm = em; tryEm >= em - 2 && !wrappedAtDesign; --tryEm) {
      TFont smaller = font;
      smaller.Height = -tryEm;
      wrappedAtDesign = true;
      for (size_t li = 0; li < texts.size() && wrappedAtDesign; ++li)
        wrappedAtDesign = RowsFit(texts[li], wrapped[li], smaller.Face(), width);
      if (wrappedAtDesign && tryEm != em) textEm_ = tryEm;
    }
  }
  const gui::FontFace& face = TextFace();
  for (int li = 0; li < int(texts.size()); ++li) {
    const std::u32string& text = texts[size_t(li)];
    int n = int(text.size());
    if (n == 0 || !WordWrap) {
      rows_.push_back({li, 0, n});
      continue;
    }
    if (!wrappedAtDesign) wrapped[size_t(li)] = WrapLine(text, face, width);
    for (auto [start, length] : wrapped[size_t(li)]) rows_.push_back({li, start, length});
  }
  // The rows stand at the design's pitch made larger, each row's top rounded once, as every
  // length is: a pitch rounded first would add its rounding up over the rows, and the text would
  // end well above or below where the design ends it. The rows that fit at 96 ppi are spaced to
  // fit here too, where the rounding of the edges and the rows comes to more than the memo's.
  pitch_ = density.IsDesign() ? Pitch{face.Height(), 1}
                              : Pitch{design.Face().Height() * density.PixelsPerInch(), gui::Density::kDesign};
  const int textHeight = TextRect().Height(), rows = int(rows_.size());
  if (wrappedAtDesign && rows > 0 && RowTop(rows) > textHeight) pitch_ = {textHeight, rows};
}

const gui::FontFace& TMemo::TextFace() const {
  if (!textEm_) return EffectiveFont().Face();
  TFont font = EffectiveFont();
  font.Height = -textEm_;
  return font.Face();
}

// Finds the last row of the line that starts at or before the column. Where a line wraps, the
// position therefore belongs to the lower row: with rows starting at 0 and 4, column 4 is on the
// second. Without rows the result is 0, so callers that index rows_ must know there is text.
int TMemo::RowOf(Pos p) {
  Layout();
  int found = 0;
  for (int i = 0; i < int(rows_.size()); ++i) {
    const Row& r = rows_[size_t(i)];
    if (r.line == p.line && p.col >= r.start) found = i;
    if (r.line > p.line) break;
  }
  return found;
}

TMemo::Pos TMemo::HitTest(int x, int y, bool cell) {
  Layout();
  if (rows_.empty()) return {};
  TRect tr = TextRect();
  int ri = RowAt(y - tr.Top);
  const Row& row = rows_[size_t(ri)];
  std::u32string text = AnsiToUnicode(lines_[size_t(row.line)]).substr(size_t(row.start), size_t(row.length));
  const gui::FontFace& face = TextFace();
  int col = 0;
  while (col < int(text.size())) {
    int a = face.TextWidth(std::u32string_view(text).substr(0, size_t(col)));
    int b = face.TextWidth(std::u32string_view(text).substr(0, size_t(col + 1)));
    if (x - tr.Left < (cell ? b : (a + b) / 2)) break;
    ++col;
  }
  return {row.line, row.start + col};
}

// Extending keeps the anchor where it is; otherwise both ends move to p and the selection
// collapses.
void TMemo::MoveCaret(Pos p, bool extend) { Select(extend ? anchor_ : p, p); }

// Every change of the selection goes through here: X11 programs paste the selected text with the
// middle button, so a new selection is offered to them at once.
void TMemo::Select(Pos anchor, Pos caret) {
  // Compared before the fields are overwritten, so a drag that stays at one position does not
  // offer the text or notify again. A collapsed selection offers nothing, but the listener still
  // hears that the caret moved.
  bool changed = !(anchor == anchor_) || !(caret == caret_);
  anchor_ = anchor;
  caret_ = caret;
  Invalidate();
  if (changed && HasSelection() && Application)
    Application->Backend().SetClipboardText(gui::ClipboardKind::Selection, PastableText(SelText()));
  if (changed)
    if (auto* tree = gui::access::Listening()) tree->TextSelectionChanged(*this, OffsetOf(caret_));
}

TMemo::Pos TMemo::TextEnd() const {
  if (lines_.empty()) return {};
  return {int(lines_.size()) - 1, int(lines_.back().size())};
}

void TMemo::SelectAll() { Select({}, TextEnd()); }

void TMemo::CopyToClipboard() {
  if (!HasSelection() || !Application) return;
  Application->Backend().SetClipboardText(gui::ClipboardKind::Copy, PastableText(SelText()));
}

AnsiString TMemo::SelText() const {
  // The caret may lie before the anchor, so the two are put in order first. From (0, 2) to (1, 3)
  // in the lines "Hello" and "World" the result is "llo", a line break and "Wor".
  Pos a = std::min(caret_, anchor_), b = std::max(caret_, anchor_);
  AnsiString out;
  for (int li = a.line; li <= b.line && li < int(lines_.size()); ++li) {
    const AnsiString& s = lines_[size_t(li)];
    int from = li == a.line ? a.col : 0;
    int to = li == b.line ? b.col : int(s.size());
    out += s.substr(size_t(from), size_t(std::max(0, to - from)));
    if (li != b.line) out += "\r\n";
  }
  return out;
}

// Return and Tab are claimed according to their flags and Escape is left to others, although
// KeyDown makes no change for Return or Tab.
bool TMemo::WantsKey(const TKey& key) const {
  using gui::KeyCode;
  switch (key.code) {
    case KeyCode::Return: return WantReturns;
    case KeyCode::Tab: return WantTabs;
    case KeyCode::Escape: return false;
    default: return true;
  }
}

bool TMemo::KeyDown(const TKey& key) {
  using gui::KeyCode;
  // Up, Down, Home and End read rows_ directly, so the rows must be current.
  Layout();
  // Without lines there is nothing for the caret to index below; the key still counts as handled.
  if (lines_.empty()) return true;
  // The edit control's shortcuts that leave the text as it is; Ctrl+X, Ctrl+V, Shift+Insert,
  // Shift+Delete and Ctrl+Z would change it and do nothing.
  if (key.ctrl && key.code == KeyCode::Insert && !key.shift) {
    CopyToClipboard();
    return true;
  }
  if (key.ctrl && key.code == KeyCode::Char) {
    if (key.ch == U'c' || key.ch == U'C') CopyToClipboard();
    else if (key.ch == U'a' || key.ch == U'A') SelectAll();
    // Other Ctrl+character combinations are swallowed here too.
    return true;
  }
  Pos p = caret_;
  int lineLen = int(lines_[size_t(p.line)].size());
  switch (key.code) {
    case KeyCode::Left:
      if (p.col > 0) --p.col;
      else if (p.line > 0) p = {p.line - 1, int(lines_[size_t(p.line - 1)].size())};
      break;
    case KeyCode::Right:
      if (p.col < lineLen) ++p.col;
      else if (p.line + 1 < int(lines_.size())) p = {p.line + 1, 0};
      break;
    case KeyCode::Up:
    case KeyCode::Down: {
      int ri = RowOf(p) + (key.code == KeyCode::Up ? -1 : 1);
      // On the first or last row p stays put, yet MoveCaret still runs, so the key without Shift
      // drops the selection.
      if (ri < 0 || ri >= int(rows_.size())) break;
      const Row& from = rows_[size_t(RowOf(p))];
      const Row& to = rows_[size_t(ri)];
      // Keeps the distance from the row's start, cut to the target's length: from column 10 in a
      // row starting at 4, that is 6, and a line with a single row of 3 characters gives column 3.
      p = {to.line, to.start + std::min(p.col - from.start, to.length)};
      break;
    }
    case KeyCode::Home:
      p.col = rows_[size_t(RowOf(p))].start;
      break;
    case KeyCode::End: {
      const Row& r = rows_[size_t(RowOf(p))];
      p.col = r.start + r.length;
      break;
    }
    default:
      // Typing, Backspace, Delete, Enter and paste would change the text: the memo is read-only.
      return true;
  }
  MoveCaret(p, key.shift);
  return true;
}

void TMemo::MouseDown(int x, int y) {
  selecting_ = true;
  MoveCaret(HitTest(x, y), false);
}

void TMemo::MouseMove(int x, int y) {
  if (selecting_) MoveCaret(HitTest(x, y), true);
}

void TMemo::MouseUp(int x, int y) {
  // After a double click selecting_ is off, so the release does not pull the selected word's end
  // to the pointer.
  if (!selecting_) return;
  selecting_ = false;
  MoveCaret(HitTest(x, y), true);
}

// A word and the blanks after it, as the platform's edit control takes it: blanks alone do not
// make a word, so a double click on them takes the word before.
void TMemo::DblClick(int x, int y) {
  selecting_ = false;
  if (lines_.empty()) return;
  // The character under the pointer is wanted, not the nearest gap: the right half of a word's
  // last letter would otherwise count as the blank after it.
  Pos at = HitTest(x, y, true);
  const AnsiString& s = lines_[size_t(at.line)];
  int n = int(s.size());
  int start = std::clamp(at.col, 0, n);
  // In "one two" a hit on the blank at 3 goes back to 0, and the end then runs over the word and
  // its blank to 4, selecting "one ".
  if (start == n || IsBlank(s[size_t(start)]))
    while (start > 0 && IsBlank(s[size_t(start) - 1])) --start;
  while (start > 0 && !IsBlank(s[size_t(start) - 1])) --start;
  int end = start;
  while (end < n && !IsBlank(s[size_t(end)])) ++end;
  while (end < n && IsBlank(s[size_t(end)])) ++end;
  Select({at.line, start}, {at.line, end});
}

// The edit control's own menu. This memo never changes its text, so the entries that would are
// greyed whatever the selection.
void TMemo::ContextMenu(int x, int y) {
  TForm* form = ParentForm();
  if (!form || !form->Handle() || !Application) return;
  if (CanFocus()) SetFocus();
  TPoint o = FormOrigin();
  // The point arrives in the memo's coordinates, so the form origin is added before the backend
  // turns it into a screen position.
  TPoint screen = Application->Backend().ClientToScreen(form->Handle(), {o.X + x, o.Y + y});
  // A single empty line also ends at (0, 0) and counts as no text.
  bool hasText = !(TextEnd() == Pos{});
  bool allSelected = std::min(caret_, anchor_) == Pos{} && std::max(caret_, anchor_) == TextEnd();
  TPopupMenu menu({
      {Utf8ToAnsi("&Ångra"), false, nullptr},
      {"-", false, nullptr},
      {"Klipp &ut", false, nullptr},
      {"&Kopiera", HasSelection(), [this] { CopyToClipboard(); }},
      {"Klistra &in", false, nullptr},
      {"&Ta bort", false, nullptr},
      {"-", false, nullptr},
      {"Markera &allt", hasText && !allSelected, [this] { SelectAll(); }},
  });
  menu.Popup(*this, screen);
}

void TMemo::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  const gui::Density density = gui::ScreenDensity();
  gui::classic::SunkenEdge(canvas, r, density);
  TRect inner = r.Inflate(-gui::classic::EdgeWidth(density));
  canvas.FillRect(inner, Color());
  canvas.IntersectClip(inner);
  Layout();
  if (textEm_) canvas.Font.Height = -textEm_;
  TRect tr = TextRect();
  Pos selA = std::min(caret_, anchor_), selB = std::max(caret_, anchor_);
  bool focused = Focused();
  for (int i = 0; i < int(rows_.size()); ++i) {
    const Row& row = rows_[size_t(i)];
    int y = tr.Top + RowTop(i), rh = RowTop(i + 1) - RowTop(i);
    if (y >= tr.Bottom) break;
    AnsiString text = lines_[size_t(row.line)].substr(size_t(row.start), size_t(row.length));
    canvas.TextOut(tr.Left, y, text);
    // Selected part of this row, in highlight colours.
    Pos rowA{row.line, row.start}, rowB{row.line, row.start + row.length};
    Pos a = std::max(selA, rowA), b = std::min(selB, rowB);
    if (HasSelection() && a < b) {
      int x0 = canvas.TextWidth(text.substr(0, size_t(a.col - row.start)));
      AnsiString sel = text.substr(size_t(a.col - row.start), size_t(b.col - a.col));
      canvas.FillRect({tr.Left + x0, y, tr.Left + x0 + canvas.TextWidth(sel), y + rh}, clHighlight);
      TColor keep = canvas.Font.Color;
      canvas.Font.Color = clHighlightText;
      canvas.TextOut(tr.Left + x0, y, sel);
      canvas.Font.Color = keep;
    }
    if (focused && i == RowOf(caret_)) {
      int cx = tr.Left + canvas.TextWidth(text.substr(0, size_t(caret_.col - row.start)));
      canvas.FillRect({cx, y, cx + density.Line(), y + rh}, clWindowText);
    }
  }
}

bool TMemo::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TMemo> kProperties{{
      {"Lines.Strings", [](TMemo& m, const DfmValue& v) {
         if (v.kind != DfmKind::StringList) InvalidPropertyValue();
         m.SetLines(v.items);
       }},
      {"ReadOnly", [](TMemo& m, const DfmValue& v) { m.ReadOnly = DfmBool(v); m.layoutValid_ = false; }},
      {"WordWrap", [](TMemo& m, const DfmValue& v) { m.WordWrap = DfmBool(v); m.layoutValid_ = false; }},
      {"WantReturns", [](TMemo& m, const DfmValue& v) { m.WantReturns = DfmBool(v); m.layoutValid_ = false; }},
      {"WantTabs", [](TMemo& m, const DfmValue& v) { m.WantTabs = DfmBool(v); m.layoutValid_ = false; }},
      {"ScrollBars", [](TMemo&, const DfmValue& v) { DfmIdent(v); }},
  }};
  return kProperties.Apply(*this, name, value) || TCustomControl::SetProperty(name, value);
}

int TMemo::OffsetOf(Pos p) const {
  int offset = 0;
  // The extra 1 is the line feed. With the lines "ab" and "cde", position (1, 2) is offset 3 + 2 =
  // 5.
  for (int li = 0; li < p.line && li < int(lines_.size()); ++li) offset += int(lines_[size_t(li)].size()) + 1;
  return offset + p.col;
}

// The inverse of OffsetOf: 5 in "ab" and "cde" is past the first line, leaves 5 - 3 = 2 and gives
// (1, 2). An offset equal to a line's length is that line's end; offsets outside the text go to
// its start or end.
TMemo::Pos TMemo::PosAt(int offset) const {
  if (lines_.empty() || offset <= 0) return {};
  for (int li = 0; li < int(lines_.size()); ++li) {
    int n = int(lines_[size_t(li)].size());
    if (offset <= n) return {li, offset};
    offset -= n + 1;
  }
  return TextEnd();
}

void TMemo::Describe(gui::access::Description& d) const {
  TCustomControl::Describe(d);
  d.role = gui::access::Role::Text;
  // A text box without a label of its own, the whole of its window (the intro's), is named by it.
  TForm* form = ParentForm();
  d.name = form ? AnsiToUtf8(form->Caption()) : std::string();
  for (size_t li = 0; li < lines_.size(); ++li) {
    if (li) d.text += '\n';
    d.text += AnsiToUtf8(lines_[li]);
  }
  d.caret = OffsetOf(caret_);
  int a = OffsetOf(anchor_);
  d.selectionStart = std::min(a, d.caret);
  d.selectionEnd = std::max(a, d.caret);
  d.states |= gui::access::MultiLine | gui::access::SelectableText;
  if (ReadOnly) d.states |= gui::access::ReadOnly;
}

bool TMemo::AccessibleSelect(int start, int end) {
  int length = OffsetOf(TextEnd());
  // Offsets outside the text are refused here, as PosAt would quietly move them to an end. The
  // length itself is allowed, and a start after the end puts the caret before the anchor.
  if (start < 0 || end < 0 || start > length || end > length) return false;
  Select(PosAt(start), PosAt(end));
  return true;
}

TRect TMemo::AccessibleCharacterRect(int offset) const {
  auto& self = const_cast<TMemo&>(*this);
  if (offset < 0 || offset >= OffsetOf(TextEnd())) return {};
  Pos p = PosAt(offset);
  // The line feed between two lines has no place of its own.
  if (p.col >= int(lines_[size_t(p.line)].size())) return {};
  int ri = self.RowOf(p);
  const Row& row = self.rows_[size_t(ri)];
  std::u32string text = AnsiToUnicode(lines_[size_t(p.line)]).substr(size_t(row.start), size_t(row.length));
  const gui::FontFace& face = TextFace();
  int k = p.col - row.start;
  if (k < 0 || k >= int(text.size())) return {};
  int x0 = face.TextWidth(std::u32string_view(text).substr(0, size_t(k)));
  int x1 = face.TextWidth(std::u32string_view(text).substr(0, size_t(k + 1)));
  TRect tr = TextRect();
  TPoint o = FormOrigin();
  return TRect{tr.Left + x0, tr.Top + RowTop(ri), tr.Left + x1, tr.Top + RowTop(ri + 1)}.Offset(o.X, o.Y);
}

int TMemo::AccessibleOffsetAt(TPoint p) const {
  TPoint o = FormOrigin();
  TPoint local{p.X - o.X, p.Y - o.Y};
  if (!ClientRect().Contains(local) || lines_.empty()) return -1;
  // Beside the text but inside the memo, this gives the end of the nearest row, not -1.
  return OffsetOf(const_cast<TMemo&>(*this).HitTest(local.X, local.Y, true));
}

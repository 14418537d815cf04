#pragma once
// A multi-line text with word wrap. Vindara's only memo is read-only: the text can be selected
// with mouse and Shift+arrows, a double click selects a word, Ctrl+A all of it, and Ctrl+C,
// Ctrl+Insert or the context menu copy the selection; the text is never changed.
#include <vector>

#include "gui/controls/wincontrol.h"

class TMemo : public TCustomControl {
 public:
  explicit TMemo(TComponent* owner);
  const char* ClassName() const override { return "TMemo"; }

  const std::vector<AnsiString>& Lines() const { return lines_; }
  void SetLines(std::vector<AnsiString> lines);
  bool ReadOnly = false;
  bool WordWrap = true;
  bool WantReturns = true;
  bool WantTabs = false;

  // A stored line as it is split into rows at the text area's width.
  struct Row {
    int line = 0, start = 0, length = 0;
  };
  const std::vector<Row>& Rows();
  TRect TextRect() const;
  // The top of a row in the text area; RowTop(Rows().size()) is the bottom of the last.
  int RowTop(int row) const;
  // Selection as (line, column) positions; equal when nothing is selected.
  struct Pos {
    int line = 0, col = 0;
    bool operator==(const Pos&) const = default;
    bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
  };
  Pos Caret() const { return caret_; }
  Pos Anchor() const { return anchor_; }
  bool HasSelection() const { return !(caret_ == anchor_); }
  AnsiString SelText() const;
  void SelectAll();
  // Puts the selection on the clipboard; without a selection the clipboard keeps what it has.
  void CopyToClipboard();

  void Paint(TCanvas& canvas) override;
  bool IsOpaque() const override { return true; }
  bool WantsKey(const TKey& key) const override;
  bool KeyDown(const TKey& key) override;
  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;
  void DblClick(int x, int y) override;
  void ContextMenu(int x, int y) override;
  bool SetProperty(const std::string& name, const DfmValue& value) override;

  // To assistive technologies the text is its lines joined by line feeds, offsets counting
  // characters in it.
  void Describe(gui::access::Description& d) const override;
  bool AccessibleSelect(int start, int end) override;
  TRect AccessibleCharacterRect(int offset) const override;
  int AccessibleOffsetAt(TPoint p) const override;
  int OffsetOf(Pos p) const;
  Pos PosAt(int offset) const;

 protected:
  void Resized() override { layoutValid_ = false; }

 private:
  void Layout();
  // The face the text is drawn in: the control's own, or a pixel or two smaller (Layout).
  const gui::FontFace& TextFace() const;
  int RowOf(Pos p);
  // The row at `y` in the text area, the first or the last above or below them.
  int RowAt(int y) const;
  // The caret position nearest to (x, y); with `cell`, the character under it.
  Pos HitTest(int x, int y, bool cell = false);
  void MoveCaret(Pos p, bool extend);
  void Select(Pos anchor, Pos caret);
  Pos TextEnd() const;
  std::vector<AnsiString> lines_;
  std::vector<Row> rows_;
  bool layoutValid_ = false;
  int textEm_ = 0;    // 0: the control's font
  // The rows' pitch, length / rows pixels.
  struct Pitch {
    int length = 1, rows = 1;
  } pitch_;
  Pos caret_, anchor_;
  bool selecting_ = false;
};

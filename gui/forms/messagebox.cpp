/*
 * Wraps a message into lines, sizes a dialog with one button around them, paints it and runs it
 * modally. RunBox drives the path: the constructor lays the box out, the native window is created,
 * and Application->RunModal runs on the flag that Close sets. Layout computes lines_, textRect_
 * and the bounds, which Paint and the accessibility methods read later, so it has to come first;
 * it runs again when the density changes.
 */
#include "gui/forms/messagebox.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "gui/base/ansistring.h"
#include "gui/base/density.h"
#include "gui/base/trace.h"
#include "gui/controls/button.h"
#include "gui/forms/application.h"
#include "gui/graphics/classiclook.h"
#include "gui/graphics/fontengine.h"

namespace {
using gui::classic::Lengths;
using gui::classic::Px;

// Innermost last. The pointers refer to local variables of RunBox and own nothing, so an entry
// must be gone before its box is destroyed.
std::vector<TMessageForm*>& OpenBoxes() {
  static std::vector<TMessageForm*> boxes;
  return boxes;
}

// Splits at CR, LF or CRLF, then wraps each line at word boundaries to `width`.
std::vector<AnsiString> WrapText(const AnsiString& text, const gui::FontFace& face, int width) {
  // Starting with one paragraph makes an empty text one empty line; "a\r\n\nb" becomes "a", "" and
  // "b".
  std::vector<AnsiString> paragraphs(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += c;
    }
  }
  auto w = [&](const AnsiString& s) { return face.TextWidth(AnsiToUnicode(s)); };
  std::vector<AnsiString> out;
  for (const AnsiString& p : paragraphs) {
    AnsiString line;
    size_t i = 0;
    if (p.empty()) out.emplace_back();
    while (i < p.size()) {
      size_t j = p.find(' ', i);
      AnsiString word = p.substr(i, j == AnsiString::npos ? AnsiString::npos : j - i);
      i = j == AnsiString::npos ? p.size() : j + 1;
      AnsiString candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && w(candidate) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      // A single word wider than the limit is broken between characters.
      while (w(line) > width && line.size() > 1) {
        // At least one character is taken each round, even where it is wider than the limit by
        // itself, so the loop ends. The rest stays in `line`, and the next word may still join it.
        size_t k = line.size() - 1;
        while (k > 1 && w(line.substr(0, k)) > width) --k;
        out.push_back(line.substr(0, k));
        line = line.substr(k);
      }
    }
    if (!line.empty()) out.push_back(line);
  }
  return out;
}
}  // namespace

TMessageForm::TMessageForm(const AnsiString& text, const char* kind, bool errorIcon)
    : TForm(nullptr), text_(text), errorIcon_(errorIcon) {
  Name = kind;
  BorderStyle = bsDialog;
  SetCaption(Application->Title());
  font_.Name = gui::kMessageFontName;
  font_.Height = gui::classic::kLengths.fontHeight;
  ok_ = new TButton(this);
  ok_->Name = "OK";
  ok_->SetCaption("OK");
  ok_->Default = true;
  ok_->Cancel = true;
  ok_->TabOrder = 0;
  ok_->SetParent(this);
  ok_->OnClick = [this](TObject*) { Close(); };
  Layout(text);
}

void TMessageForm::Layout(const AnsiString& text) {
  gui::Backend& backend = Application->Backend();
  TSize screen = backend.ScreenSize();
  // The box is designed at 96 ppi like the forms and grows with the screen's density.
  const gui::Density density = gui::ScreenDensity();
  const int margin = Px(density, &Lengths::boxMargin), icon = errorIcon_ ? Px(density, &Lengths::iconSize) : 0;
  const int buttonWidth = Px(density, &Lengths::boxButtonWidth);
  const int buttonHeight = Px(density, &Lengths::boxButtonHeight);
  font_.Height = Px(density, &Lengths::fontHeight);
  // Where the system names a font of its own for message boxes (Windows), the boxes are in it.
  if (std::optional<gui::SystemFont> system = gui::SystemMessageFont(density.PixelsPerInch())) {
    // The system's height is used as it comes, not scaled by Px again. This has to precede
    // font_.Face(), since the wrapping and the text measures below use that face.
    font_.Name = Utf8ToAnsi(system->family);
    font_.Height = system->height;
    font_.Style = (system->bold ? fsBold : 0) | (system->italic ? fsItalic : 0);
  }
  const gui::FontFace& face = font_.Face();
  lines_ = WrapText(text, face, std::max(screen.cx / 2, 1));
  int textWidth = 0;
  for (const AnsiString& l : lines_) textWidth = std::max(textWidth, face.TextWidth(AnsiToUnicode(l)));
  int textHeight = int(lines_.size()) * face.Height();
  int textLeft = margin + (errorIcon_ ? icon + margin : 0);
  int contentHeight = std::max(textHeight, icon);
  // The text is centred against a taller icon: with 32 for the icon and 13 for the text it starts
  // (32 - 13) / 2 = 9 below the margin. A taller text starts at the margin itself.
  int textTop = margin + (contentHeight - textHeight) / 2;
  textRect_ = {textLeft, textTop, textLeft + textWidth, textTop + textHeight};
  int clientWidth = std::max(textLeft + textWidth + margin, buttonWidth + 2 * margin);
  int buttonTop = margin + contentHeight + margin + Px(density, &Lengths::boxButtonGap);
  int clientHeight = buttonTop + buttonHeight + margin;
  ok_->SetBounds((clientWidth - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight);
  gui::FrameInsets in = backend.Insets(gui::FrameKind::Notice);
  int outerW = clientWidth + in.left + in.right, outerH = clientHeight + in.top + in.bottom;
  // Centred by the outer size but sized by the client area, as a form's bounds are kept: on a
  // screen 800 wide, a client width of 200 with insets of 3 and 3 gives Left (800 - 206) / 2 =
  // 297.
  SetBounds((screen.cx - outerW) / 2, (screen.cy - outerH) / 2, clientWidth, clientHeight);
}

// Only sets the flag that RunBox hands to RunModal. The box itself lives until RunBox returns, so
// the button's click handler can still finish.
void TMessageForm::Close() {
  done_ = true;
}

void TMessageForm::DensityChanged() {
  Layout(text_);
  InvalidateRect(ClientRect());
  if (Handle()) Application->Backend().PlaceWindow(Handle(), {Left(), Top()}, {Width(), Height()});
}

void TMessageForm::Paint(TCanvas& canvas) {
  TForm::Paint(canvas);
  if (errorIcon_) {
    // A red disc with a white cross, drawn as spans so it needs no picture.
    const gui::Density density = gui::ScreenDensity();
    int margin = Px(density, &Lengths::boxMargin), icon = Px(density, &Lengths::iconSize);
    int cx = margin + icon / 2, cy = margin + icon / 2, rad = icon / 2 - Px(density, &Lengths::iconRim);
    int arm = Px(density, &Lengths::iconArm), half = Px(density, &Lengths::iconStroke) / 2;
    for (int y = -rad; y <= rad; ++y)
      for (int x = -rad; x <= rad; ++x)
        if (x * x + y * y <= rad * rad) canvas.SetPixel(cx + x, cy + y, clRed);
    // Each row of a stroke is 2 * half + 1 pixels wide, so a stroke length of 4 gives half = 2 and
    // 5 pixels.
    for (int d = -arm; d <= arm; ++d)
      for (int t = -half; t <= half; ++t) {
        canvas.SetPixel(cx + d + t, cy + d, clWhite);
        canvas.SetPixel(cx + d + t, cy - d, clWhite);
      }
  }
  int y = textRect_.Top;
  int h = canvas.TextHeight("W");
  for (const AnsiString& l : lines_) {
    canvas.TextOut(textRect_.Left, y, l);
    y += h;
  }
}

namespace {
// The message as it is read out: its line breaks, however written, as line feeds.
std::string SpokenText(const AnsiString& text) {
  AnsiString out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Of CRLF only the LF is kept, and a lone CR turns into LF: "a\r\nb\rc" is read as "a\nb\nc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return AnsiToUtf8(out);
}
}  // namespace

void TMessageForm::Describe(gui::access::Description& d) const {
  TForm::Describe(d);
  d.description = SpokenText(text_);
  d.states |= gui::access::Modal | gui::access::Notice;
}

void TMessageForm::DescribePart(int part, gui::access::Description& d) const {
  (void)part;
  DescribeCommon(d);
  d.role = gui::access::Role::Label;
  d.name = SpokenText(text_);
  d.bounds = textRect_;
}

TMessageForm* TMessageForm::Current() { return OpenBoxes().empty() ? nullptr : OpenBoxes().back(); }

namespace {
void RunBox(const AnsiString& shown, const char* kind, bool errorIcon) {
  if (!Application) return;
  TMessageForm box(shown, kind, errorIcon);
  if (gui::TraceEnabled())
    gui::TraceEvent(std::string(kind) + (std::string(kind) == "notice" ? " open " : " ") + gui::TraceQuote(shown));
  OpenBoxes().push_back(&box);
  box.CreateHandle();
  box.SetActiveControl(box.OkButton());
  try {
    Application->RunModal(box, box.Done());
  } catch (...) {
    // The box is destroyed as the error leaves this function, so its pointer comes off the stack
    // first.
    OpenBoxes().pop_back();
    throw;
  }
  OpenBoxes().pop_back();
  if (gui::TraceEnabled()) gui::TraceEvent(std::string(kind) + " close");
}
}  // namespace

void ShowMessage(const AnsiString& text) { RunBox(text, "notice", false); }

gui::LayoutNeed NoticeNeed(const AnsiString& text) {
  // Built only to be measured: it gets no window and no entry in OpenBoxes, so Current does not
  // return it.
  TMessageForm box(text, "notice", false);
  // Centred on the screen, it is inside it wherever it is no larger. Its lines are broken at half
  // the screen's width at any density, so its width always fits: only its height is a need.
  return {{0, 0}, {0, box.ScreenNeed().design.cy}};
}

AnsiString ErrorBoxText(const AnsiString& message) {
  // The unsigned comparison puts accented letters after "." too. "File not found" gets a full
  // stop; "Done." and "Stop!" stay as they are, since "!" comes before "." in the character set.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

bool TryErrorBox(const AnsiString& message) {
  try {
    RunBox(ErrorBoxText(message), "error", true);
    return true;
  } catch (...) {
    // The box needs a font and memory of its own; without them there is still the plain way.
    return false;
  }
}

void ShowErrorBox(const AnsiString& message) {
  if (TryErrorBox(message)) return;
  // The message itself was not changed, so the full stop is added again and both ways show the
  // same words.
  std::string text = AnsiToUtf8(ErrorBoxText(message));
  std::fprintf(stderr, "vindara: %s\n", text.c_str());
  if (Application) Application->Backend().ShowSystemMessage(text);
}

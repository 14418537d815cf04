/*
 * Resolves colours to plain values and to pixels, and finds them by name. System colours are
 * looked up in g_scheme at the moment of the call, so a new scheme changes the result of later
 * calls without touching any stored TColor. g_scheme starts as a copy of the standard scheme,
 * which itself stays unchanged. Nothing here locks the scheme.
 */
#include "gui/base/color.h"

#include <cstring>

namespace {
// The standard Windows scheme, as 0x00BBGGRR.
constexpr TColorScheme kStandard = {
    0xC8C8C8, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0xE1FFFF};

struct Named { const char* name; TColor value; };
// The values are the symbolic constants, so a system colour found by name is still an index and
// follows later scheme changes.
const Named kNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText}, {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk}};
TColorScheme g_scheme = kStandard;
}  // namespace

const TColorScheme& StandardColorScheme() { return kStandard; }
void SetColorScheme(const TColorScheme& scheme) {
  // Plain colours only: a system colour in a scheme would resolve through the scheme itself.
  for (int i = 0; i < kSystemColorCount; ++i) g_scheme[i] = scheme[i] & 0xFFFFFF;
}
const TColorScheme& ColorScheme() { return g_scheme; }

// The flag 0x80000000 is the sign bit of TColor, so every system colour is negative: clBtnFace is
// 0x8000000F, index 15, 0xC0C0C0 in the standard scheme. An index past the table gives black.
TColor ColorToRGB(TColor c) {
  if (c < 0) {
    unsigned index = unsigned(c) & 0xFF;
    return index < unsigned(kSystemColorCount) ? g_scheme[index] : 0;
  }
  return c & 0xFFFFFF;
}

// Swaps the red and blue bytes and leaves green in place: clMaroon, 0x000080, becomes 0x800000.
uint32_t ColorToPixel(TColor c) {
  uint32_t v = uint32_t(ColorToRGB(c));
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The match is exact, including case, and `out` keeps its old value when the name is unknown.
bool IdentToColor(const char* ident, TColor& out) {
  for (const Named& n : kNames)
    if (std::strcmp(n.name, ident) == 0) {
      out = n.value;
      return true;
    }
  return false;
}

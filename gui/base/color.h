#pragma once
// TColor as the classic platform has it: 0x00BBGGRR for plain colours, 0x80000000 | index for the
// system colours, which ColorToRGB resolves through the colour scheme in force: the standard
// Windows scheme, or the user's own where the window system has one (Windows).
#include <array>
#include <cstdint>

using TColor = int32_t;

constexpr TColor SysColor(int index) { return static_cast<TColor>(0x80000000u | unsigned(index)); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clScrollBar = SysColor(0);
constexpr TColor clBackground = SysColor(1);
constexpr TColor clActiveCaption = SysColor(2);
constexpr TColor clInactiveCaption = SysColor(3);
constexpr TColor clMenu = SysColor(4);
constexpr TColor clWindow = SysColor(5);
constexpr TColor clWindowFrame = SysColor(6);
constexpr TColor clMenuText = SysColor(7);
constexpr TColor clWindowText = SysColor(8);
constexpr TColor clCaptionText = SysColor(9);
constexpr TColor clActiveBorder = SysColor(10);
constexpr TColor clInactiveBorder = SysColor(11);
constexpr TColor clAppWorkSpace = SysColor(12);
constexpr TColor clHighlight = SysColor(13);
constexpr TColor clHighlightText = SysColor(14);
constexpr TColor clBtnFace = SysColor(15);
constexpr TColor clBtnShadow = SysColor(16);
constexpr TColor clGrayText = SysColor(17);
constexpr TColor clBtnText = SysColor(18);
constexpr TColor clInactiveCaptionText = SysColor(19);
constexpr TColor clBtnHighlight = SysColor(20);
constexpr TColor cl3DDkShadow = SysColor(21);
constexpr TColor cl3DLight = SysColor(22);
constexpr TColor clInfoText = SysColor(23);
constexpr TColor clInfoBk = SysColor(24);

// One plain colour for each system colour, clScrollBar (0) to clInfoBk (24).
constexpr int kSystemColorCount = 25;
using TColorScheme = std::array<TColor, kSystemColorCount>;
const TColorScheme& StandardColorScheme();
// The scheme system colours resolve through from now on (the standard one until set). Windows
// already painted keep their pixels: whoever sets it repaints them.
void SetColorScheme(const TColorScheme& scheme);
const TColorScheme& ColorScheme();

// Plain 0x00BBGGRR colour of c (system colours resolved).
TColor ColorToRGB(TColor c);
// 0x00RRGGBB, the order of a 32-bit pixel in our bitmaps.
uint32_t ColorToPixel(TColor c);
// Name <-> value for the stored descriptions ("clBtnFace", "clRed", ...); false when unknown.
bool IdentToColor(const char* ident, TColor& out);

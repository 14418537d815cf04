#pragma once
// What the checker compares the real program with, kept apart from <windows.h>, whose names
// (MulDiv, CreateWindow) the class library's headers use as well.
#include <optional>
#include <string>

#include "gui/base/color.h"
#include "tests/support/reference_jpeg.h"

// The intro window's client area as the headless backend draws it, with the same fonts, in the
// given system colours.
Pixels IntroOnHeadlessScreen(int screenWidth, int screenHeight, int dpi, const TColorScheme& colors);
// The client area of one of the program's windows ("Form1", "Form2", or "notice": the open box) on
// a headless screen of that size and density at the end of `script` (width 0: not shown then).
Pixels WindowOnHeadlessScreen(int screenWidth, int screenHeight, int dpi, const std::string& script,
                              const std::string& window, std::optional<TColorScheme> colors = {});
bool SavePixelsAsPng(const Pixels& pixels, const char* path);
// The intro memo's lines in UTF-8, joined by CR LF as Windows' edit controls give their text.
std::string IntroMemoText();

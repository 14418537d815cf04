#pragma once
// The revealed picture frame as the headless backend shows it: what the checkers of the real
// program on X11 and under Wine compare the frame they see with, at the same density.
#include <functional>
#include <optional>
#include <string>

#include "gui/base/color.h"
#include "tests/support/reference_jpeg.h"

namespace gui {
class HeadlessBackend;
}

// Runs the program on a headless screen of that size, depth and density (in those system colours,
// where given) from `script`, whose `probe` lines call `probe`: what the checkers of the real
// program measure it against.
void OnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi, const std::string& script,
                      std::function<void(gui::HeadlessBackend&)> probe, std::optional<TColorScheme> colors = {});

// Form2.Panel1's pixels once the sequence has revealed the picture, on a headless screen of that
// size, depth and density; empty (width 0) when the run did not get there.
Pixels RevealedFrameOnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi);

// The client sizes of the sit-still and the completion notice as the headless backend lays them
// out on a screen of that size and density: what the real program's boxes must measure too.
struct NoticeSizes {
  int sitStillWidth = 0, sitStillHeight = 0, completionWidth = 0, completionHeight = 0;
};
NoticeSizes NoticesOnHeadlessScreen(int screenWidth, int screenHeight, int ppi);

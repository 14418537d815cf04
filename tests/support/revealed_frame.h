#pragma once
// The revealed picture frame as the headless backend shows it: what the checkers of the real
// program on X11 and under Wine compare the frame they see with, at the same density.
#include "tests/support/reference_jpeg.h"

// Form2.Panel1's pixels once the sequence has revealed the picture, on a headless screen of that
// size, depth and density; empty (width 0) when the run did not get there.
Pixels RevealedFrameOnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi);

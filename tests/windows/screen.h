#pragma once
// How the Windows checkers look at what the program shows: polled for, with a generous limit, and
// read back from the screen as the user sees it.
#include <functional>

#include "tests/support/reference_jpeg.h"

// Polls `condition` every 20 ms until it holds; false once `timeoutMs` have passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
// The pixels of a rectangle of the screen now.
Pixels CaptureScreenRect(int x, int y, int width, int height);

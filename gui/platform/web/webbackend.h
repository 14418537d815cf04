#pragma once
// The browser tab as Vindara's desktop (Emscripten): the forms composed with their frames into
// one canvas that fills the viewport, input from the page's events, and the one loop waiting
// through the browser's event loop (Asyncify) on performance.now().
#include <memory>

#include "gui/platform/backend.h"

namespace gui {

// The page's canvas and events; throws EStartupError when the page has no canvas to draw on.
std::unique_ptr<Backend> CreateWebBackend();
// The program has returned: the page shows the empty desktop and a link to start again.
void ShowWebPageEnded(Backend& backend);

}  // namespace gui

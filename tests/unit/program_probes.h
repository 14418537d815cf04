#pragma once
// The real program from a test: a script runs it on the headless backend, and probes look at it
// (or change it) while it runs. Shared by the window and picture tests.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/scenario.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "windows/unit2.h"
#include "windows/unit3.h"

namespace program_probes {

using Probe = std::function<void(gui::HeadlessBackend&)>;

// The whole trace of `script`; `probe NAME` lines call probes[NAME].
inline std::string RunProgram(const std::string& script, std::map<std::string, Probe> probes = {},
                              gui::HeadlessOptions screen = {}, std::optional<TColorScheme> colors = {}) {
  vindara::ScenarioOptions options;
  options.screen = screen;
  options.colors = colors;
  options.probes = std::move(probes);
  return vindara::TraceOf(script, options);
}

// Finds `block` (w x h at (bx, by) of `picture`) anywhere on `screen`.
inline bool Appears(const TBitmap& screen, const TBitmap& picture, int bx, int by, int w, int h) {
  for (int sy = 0; sy + h <= screen.Height(); ++sy)
    for (int sx = 0; sx + w <= screen.Width(); ++sx) {
      bool match = true;
      for (int y = 0; y < h && match; ++y)
        for (int x = 0; x < w && match; ++x) match = screen.PixelRGB(sx + x, sy + y) == picture.PixelRGB(bx + x, by + y);
      if (match) return true;
    }
  return false;
}

inline size_t Count(const std::string& trace, const std::string& what) {
  size_t n = 0;
  for (size_t at = trace.find(what); at != std::string::npos; at = trace.find(what, at + 1)) ++n;
  return n;
}

// The capture window over the progress window, and the progress window's pixels wanted again, as
// when the window system keeps no backing store of a covered window. The empty event lets the
// loop take a turn, as it does after a handler.
inline void CoverProgressWindow(gui::HeadlessBackend& backend) {
  Form3->Show();
  Form2->InvalidateRect(Form2->ClientRect());
  backend.Post(gui::Event{});
}

// The capture window gone; the window system tells the progress window what to show again.
inline void UncoverProgressWindow(gui::HeadlessBackend& backend) {
  Form3->Hide();
  gui::Event expose;
  expose.type = gui::EventType::Expose;
  expose.window = Form2->Handle();
  expose.rect = Form2->ClientRect();
  backend.Post(expose);
}

}  // namespace program_probes

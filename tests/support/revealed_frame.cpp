/*
 * The whole program is run from a script on a headless screen, and measurements are taken by a
 * callback at the script's probe lines. Results leave the run only through what that callback
 * captures by reference, because the trace is discarded when the run ends. Both measuring
 * functions drive the same sequence of clicks and waits and differ in where they probe.
 */
#include "tests/support/revealed_frame.h"

#include <sstream>

#include "app/scenario.h"
#include "gui/forms/messagebox.h"
#include "gui/graphics/bitmap.h"
#include "windows/unit2.h"

void OnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi, const std::string& script,
                      std::function<void(gui::HeadlessBackend&)> probe, std::optional<TColorScheme> colors) {
  vindara::ScenarioOptions options;
  options.screen.width = screenWidth;
  options.screen.height = screenHeight;
  options.screen.depth = depth;
  options.screen.dpi = ppi;
  options.colors = colors;
  // The key is the name a script puts after its `probe` command, hence the lines reading `probe
  // probe`.
  options.probes["probe"] = std::move(probe);
  std::istringstream in(script);
  std::ostringstream trace;
  vindara::RunScenario(in, trace, options);
}

Pixels RevealedFrameOnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi) {
  Pixels frame;
  OnHeadlessScreen(screenWidth, screenHeight, depth, ppi,
                   "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\nprobe probe\n",
                   [&](gui::HeadlessBackend& backend) {
                     const TBitmap& screen = backend.Compose();
                     // The composed bitmap covers the whole screen while the panel's bounds are
                     // relative to the form, so each pixel is read at client origin plus panel
                     // offset.
                     TPoint origin = backend.ClientOrigin(Form2->Handle());
                     TRect panel = Form2->Panel1->BoundsRect();
                     frame.width = panel.Width();
                     frame.height = panel.Height();
                     for (int y = 0; y < frame.height; ++y)
                       for (int x = 0; x < frame.width; ++x)
                         frame.rgb.push_back(screen.PixelRGB(origin.X + panel.Left + x, origin.Y + panel.Top + y));
                   });
  return frame;
}

NoticeSizes NoticesOnHeadlessScreen(int screenWidth, int screenHeight, int ppi) {
  NoticeSizes sizes;
  // One callback serves both notices: the first box it finds fills the sit-still sizes and clears
  // this flag, and the next fills the completion sizes.
  bool sitStill = true;
  OnHeadlessScreen(screenWidth, screenHeight, 24, ppi,
                   "click Form1.Button1\nwait 8000\nprobe probe\nclick notice\nwait 5000\nprobe probe\nclick notice\n",
                   [&](gui::HeadlessBackend&) {
                     TMessageForm* box = TMessageForm::Current();
                     if (!box) return;
                     (sitStill ? sizes.sitStillWidth : sizes.completionWidth) = box->Width();
                     (sitStill ? sizes.sitStillHeight : sizes.completionHeight) = box->Height();
                     sitStill = false;
                   });
  return sizes;
}

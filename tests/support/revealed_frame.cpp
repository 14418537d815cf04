#include "tests/support/revealed_frame.h"

#include <sstream>

#include "app/scenario.h"
#include "gui/graphics/bitmap.h"
#include "windows/unit2.h"

Pixels RevealedFrameOnHeadlessScreen(int screenWidth, int screenHeight, int depth, int ppi) {
  vindara::ScenarioOptions options;
  options.screen.width = screenWidth;
  options.screen.height = screenHeight;
  options.screen.depth = depth;
  options.screen.dpi = ppi;
  Pixels frame;
  options.probes["frame"] = [&](gui::HeadlessBackend& backend) {
    const TBitmap& screen = backend.Compose();
    TPoint origin = backend.ClientOrigin(Form2->Handle());
    TRect panel = Form2->Panel1->BoundsRect();
    frame.width = panel.Width();
    frame.height = panel.Height();
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        frame.rgb.push_back(screen.PixelRGB(origin.X + panel.Left + x, origin.Y + panel.Top + y));
  };
  std::istringstream script(
      "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\nprobe frame\n");
  std::ostringstream trace;
  vindara::RunScenario(script, trace, options);
  return frame;
}

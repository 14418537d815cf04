#include "tests/windows/reference.h"

#include <sstream>

#include "app/scenario.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/pngfile.h"
#include "tests/support/revealed_frame.h"
#include "windows/unit1.h"

Pixels IntroOnHeadlessScreen(int screenWidth, int screenHeight, int dpi, const TColorScheme& colors) {
  Pixels client;
  OnHeadlessScreen(
      screenWidth, screenHeight, 24, dpi, "probe probe\n",
      [&](gui::HeadlessBackend& backend) {
        const TBitmap& screen = backend.Compose();
        TPoint origin = backend.ClientOrigin(Form1->Handle());
        client.width = Form1->Width();
        client.height = Form1->Height();
        for (int y = 0; y < client.height; ++y)
          for (int x = 0; x < client.width; ++x)
            client.rgb.push_back(screen.Row32(origin.Y + y)[origin.X + x] & 0xFFFFFF);
      },
      colors);
  return client;
}

bool SavePixelsAsPng(const Pixels& pixels, const char* path) {
  TBitmap bitmap(pixels.width, pixels.height);
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) bitmap.Row32(y)[x] = pixels.At(x, y);
  return SavePng(bitmap, path);
}

std::string IntroMemoText() {
  std::string text;
  vindara::ScenarioOptions options;
  options.probes["lines"] = [&](gui::HeadlessBackend&) {
    const std::vector<AnsiString>& lines = Form1->Memo1->Lines();
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + AnsiToUtf8(lines[i]);
  };
  std::istringstream script("probe lines\n");
  std::ostringstream trace;
  vindara::RunScenario(script, trace, options);
  return text;
}

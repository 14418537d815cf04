/*
 * Runs scripts against the headless backend and copies out what the program then shows, for
 * comparison with the real program. A probe command ending each script calls back into this code.
 * One callback reads the composed screen, the other the memo's lines.
 */
#include "tests/windows/reference.h"

#include <sstream>

#include "app/scenario.h"
#include "gui/forms/messagebox.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/pngfile.h"
#include "tests/support/revealed_frame.h"
#include "windows/unit1.h"
#include "windows/unit2.h"

Pixels IntroOnHeadlessScreen(int screenWidth, int screenHeight, int dpi, const TColorScheme& colors) {
  return WindowOnHeadlessScreen(screenWidth, screenHeight, dpi, "", "Form1", colors);
}

Pixels WindowOnHeadlessScreen(int screenWidth, int screenHeight, int dpi, const std::string& script,
                              const std::string& window, std::optional<TColorScheme> colors) {
  Pixels client;
  // The script must be empty or end in a newline, or the probe would run on into its last command.
  OnHeadlessScreen(screenWidth, screenHeight, 24, dpi, script + "probe probe\n", [&](gui::HeadlessBackend& backend) {
    TForm* form = window == "notice" ? TMessageForm::Current() : window == "Form1" ? static_cast<TForm*>(Form1)
                                                                                     : static_cast<TForm*>(Form2);
    if (!form || !form->Visible()) return;
    const TBitmap& screen = backend.Compose();
    TPoint origin = backend.ClientOrigin(form->Handle());
    client.width = form->Width();
    client.height = form->Height();
    // With the client origin at (3, 22), pixel (0, 0) comes from column 3 of row 22. The mask
    // clears the top byte, as CaptureScreenRect does, so whole values compare equal.
    for (int y = 0; y < client.height; ++y)
      for (int x = 0; x < client.width; ++x) client.rgb.push_back(screen.Row32(origin.Y + y)[origin.X + x] & 0xFFFFFF);
  }, colors);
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
    // The separator precedes each line but the first, so the text has no CR LF at its end.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + AnsiToUtf8(lines[i]);
  };
  std::istringstream script("probe lines\n");
  std::ostringstream trace;
  vindara::RunScenario(script, trace, options);
  return text;
}

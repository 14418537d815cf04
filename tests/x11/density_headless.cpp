/*
 * Plays a script on a headless screen, composes the result once inside the callback, and records
 * from that single image the place, pixels and button centre of the visible windows, keyed by
 * title.
 */
#include "density_headless.h"

#include "gui/controls/button.h"
#include "gui/forms/application.h"
#include "gui/forms/messagebox.h"
#include "gui/platform/headless/headless.h"
#include "tests/support/revealed_frame.h"
#include "windows/unit1.h"
#include "windows/unit2.h"

std::map<std::string, WindowShot> HeadlessWindows(int width, int height, int ppi, const std::string& script) {
  std::map<std::string, WindowShot> shots;
  // The probe line is appended as is, so a non-empty `script` must end in a newline or its last
  // line would merge with it.
  OnHeadlessScreen(width, height, 24, ppi, script + "probe probe\n", [&](gui::HeadlessBackend& backend) {
    const TBitmap& screen = backend.Compose();
    for (TForm* f : Application->Windows()) {
      if (!f->Visible() || f->Name == "Form3") continue;
      std::string title = f == TMessageForm::Current() ? AnsiToUtf8(Application->Title()) : AnsiToUtf8(f->Caption());
      // Titles must differ: a second window with the same one would append its pixels to the
      // first's.
      WindowShot& shot = shots[title];
      TPoint o = backend.ClientOrigin(f->Handle());
      gui::FrameInsets in = backend.Insets(f->Frame());
      // With the client origin at (195, 137) and insets of 3 and 23, the corner is (192, 114).
      shot.x = o.X - in.left, shot.y = o.Y - in.top;
      shot.width = f->Width(), shot.height = f->Height();
      // Read from the composed screen, so a window lying on top shows up here too; pixel (x, y)
      // lands at rgb[y * width + x].
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) shot.rgb.push_back(screen.PixelRGB(o.X + x, o.Y + y));
      TControl* button = f == Form1 ? static_cast<TControl*>(Form1->Button1)
                         : f == Form2 ? static_cast<TControl*>(Form2->Button1)
                                      : nullptr;
      // Halves round down: Left 10 and Width 75 give 47.
      if (button) shot.buttonX = button->Left() + button->Width() / 2, shot.buttonY = button->Top() + button->Height() / 2;
    }
  });
  return shots;
}

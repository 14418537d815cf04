// Section 4: a full repaint and present of the capture window at screen size, against a bare
// XShmPutImage of the same size. The capture window is built from its own description by the
// program's classes on the real X11 backend, shown, and then repainted the way the loop repaints
// it after an invalidation: invalidate the client area, PaintInvalid (paint into the backing
// bitmap and present it), and then wait until the server has read the pixels, as the floor's
// XSync waits for its put (the program itself waits for that only before it draws again).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/paintfloor.h"
#include "bench/presented.h"
#include "bench/process.h"
#include "bench/sections.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/platform/backend.h"
#include "picture/jpegimage.h"
#include "windows/unit2.h"
#include "windows/unit3.h"

namespace bench {

PaintResult MeasurePaint(const Config& config) {
  setenv("DISPLAY", config.display.c_str(), 1);
  PaintResult result;
  RegisterStandardClasses();
  std::unique_ptr<gui::Backend> backend = gui::CreateX11Backend();
  TSize screen = backend->ScreenSize();
  PaintFloor floor(config.display, screen.cx, screen.cy);
  {
    TApplication app(*backend);
    RegisterJPEGImage(backend->ScreenDepth());
    app.SetTitle("Vindara");
    app.CreateForm(Form2, kUnit2Description, kUnit2Description_size);
    app.CreateForm(Form3, kUnit3Description, kUnit3Description_size);
    TForm3& form = *Form3;
    TForm2& progress = *Form2;
    result.width = form.ClientWidth();
    result.height = form.ClientHeight();
    TRect all{0, 0, form.ClientWidth(), form.ClientHeight()};
    // The least a full repaint can cost on this machine: one pass of one colour over the pixels.
    std::vector<uint32_t> fill(size_t(all.Width()) * size_t(all.Height()));

    // A block of each in turn, so that a slow spell of the machine hits both sides alike. The
    // window being measured is raised first: a put into a covered window is clipped away.
    const int blocks = std::max(config.runs, 15), perBlock = 10;
    gui::Event event;
    // Whatever the backend queued meanwhile (map, expose) is of no interest here; waiting a
    // moment also lets the server finish what it was asked, as a program's loop does between
    // a user's actions.
    auto settle = [&] {
      for (int64_t until = backend->Now() + 2; backend->WaitEvent(event, until);) {
      }
    };
    // Showing: the window's pixels, the map, everything painted and on the screen.
    auto show = [&](TForm* covered) {
      double start = NowMs();
      form.Show();
      // What the loop does next: the window now covered gives up its pixels.
      if (covered) covered->ReleaseBacking();
      form.PaintInvalid();
      AwaitPresented(*backend);
      return NowMs() - start;
    };
    progress.Show();
    progress.PaintInvalid();
    settle();
    for (int block = 0; block < blocks; ++block) {
      // As in the sequence: the capture window comes up over the progress window and takes the
      // pixels that window gives up.
      result.firstShowMs.push_back(show(&progress));
      floor.WaitViewable(form.Handle(), 5000);
      floor.Raise(form.Handle());
      for (int i = 0; i < perBlock; ++i) {
        double start = NowMs();
        form.InvalidateRect(all);
        form.PaintInvalid();
        result.paintMs.push_back(NowMs() - start);
        AwaitPresented(*backend);
        result.repaintMs.push_back(NowMs() - start);
      }
      for (int i = 0; i < perBlock; ++i) {
        double start = NowMs();
        backend->Present(form.Handle(), form.Backing(), all);
        AwaitPresented(*backend);
        result.presentMs.push_back(NowMs() - start);
      }
      floor.RaiseOurs();
      for (int i = 0; i < perBlock; ++i) result.floorMs.push_back(floor.PutImage());
      for (int i = 0; i < perBlock; ++i) {
        double start = NowMs();
        std::fill(fill.begin(), fill.end(), uint32_t(block + i));
        result.fillMs.push_back(NowMs() - start);
      }
      // Black, as the capture window is; the put that follows reads what was just written.
      for (int i = 0; i < perBlock; ++i) {
        PaintFloor::Steps steps = floor.FillAndPut(0);
        result.fillAfterPutMs.push_back(steps.fillMs);
        result.fillThenPutMs.push_back(steps.bothMs);
      }
      // The same with no window to take pixels from: fresh pages.
      form.Hide();
      progress.Hide();
      settle();
      result.freshShowMs.push_back(show(nullptr));
      // Back to the progress window alone, painted, for the next block.
      form.Hide();
      progress.Show();
      progress.PaintInvalid();
      settle();
      // A showing comes after such a wait, the bare puts above straight after one another: the
      // put after the same wait, for comparison. The progress window goes back on top after it.
      floor.RaiseOurs();
      settle();
      result.floorAfterWaitMs.push_back(floor.PutImage());
      floor.Raise(progress.Handle());
      settle();
    }
    progress.Hide();
    app.Shutdown();
    Form2 = nullptr;
    Form3 = nullptr;
    UnregisterJPEGImage();
  }
  return result;
}

}  // namespace bench

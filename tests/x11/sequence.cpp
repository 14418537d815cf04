// The real program's whole sequence on a private Xvfb, with the server's MIT-SHM or without it,
// driven as a user would (a click on the start button, Return on each notice, the quit button) and
// checked from outside: what the windows show, and how much shared memory the program holds.
// dpi192 runs it with MIT-SHM at `Xft.dpi: 192`, where the revealed frame must be the headless
// backend's at 192 ppi, pixel for pixel.
//   vindara-x11-sequence shm|noshm|dpi192 PROGRAM
// The program's timers run on the wall clock, so every wait here is for a condition, polled, with
// a generous deadline.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "tests/support/revealed_frame.h"
#include "xserver.h"

namespace {

// Layout from windows/unit1.dfm and unit2.dfm at 96 ppi, without a window manager; at another
// density each length is scaled as the forms scale it, and so is the screen.
int ppi = 96;
int At(int designLength) { return int(std::lround(double(designLength) * ppi / 96)); }
constexpr int kStartButtonX = 168, kStartButtonY = 276;
constexpr int kQuitButtonX = 68, kQuitButtonY = 420;
constexpr int kMarkerX = 176, kMarkerWidth = 21, kMarkerHeight = 13, kMarkerPitch = 16;
constexpr int kPictureY = 84, kPictureSize = 313;
// The sit-still notice comes 8 s after the start, the completion notice 5 s after that.
constexpr int64_t kStageTimeoutMs = 20000;

Display* dpy;
ProgramDriver* program = nullptr;

Window AwaitWindow(const std::string& title, Window other = 0) {
  return program->AwaitWindow(title, kStageTimeoutMs, other);
}

bool Await(const std::function<bool()>& done, int64_t timeoutMs) { return program->Await(done, timeoutMs); }

// 0x00RRGGBB pixels of a rectangle of `w`; empty when the window is gone.
std::vector<uint32_t> PixelsOf(Window w, int x, int y, int width, int height) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(dpy, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.push_back(uint32_t(XGetPixel(image, i, j) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

int CountRed(const std::vector<uint32_t>& pixels) {
  int n = 0;
  for (uint32_t p : pixels) n += (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
  return n;
}

// How many of the four markers, from the top, show their red.
int MarkersShown(Window progress) {
  int shown = 0;
  while (shown < 4 &&
         CountRed(PixelsOf(progress, At(kMarkerX), At(shown * kMarkerPitch), At(kMarkerWidth), At(kMarkerHeight))) >= 5)
    ++shown;
  return shown;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "sequence: %s\n", why.c_str());
  if (program) program->Kill();
  return 1;
}

int Run(bool shm, const char* path) {
  const int screenWidth = At(1024), screenHeight = At(768);
  XServer server(XServer::Wm::Bare, std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24",
                 shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
  if (!server.Ok()) return Fail(server.Error());
  // The density goes where a desktop puts it, in the resources on the root window; this
  // connection stays open, so that the server does not reset and forget them.
  Display* resources = nullptr;
  if (ppi != 96) {
    resources = XOpenDisplay(server.Name().c_str());
    if (!resources) return Fail("cannot connect to " + server.Name());
    std::string text = "Xft.dpi:\t" + std::to_string(ppi) + "\n";
    XChangeProperty(resources, DefaultRootWindow(resources), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(resources, False);
  }
  struct Closer {
    Display* d;
    ~Closer() {
      if (d) XCloseDisplay(d);
    }
  } closeResources{resources};
  ProgramDriver driver(server.Name(), path);
  program = &driver;
  if (!driver.Error().empty()) return Fail(driver.Error());
  dpy = driver.Connection();

  Window intro = AwaitWindow("Vindara 1.0");
  if (!intro) return Fail("no intro window");
  program->Click(intro, At(kStartButtonX), At(kStartButtonY));
  Window progress = AwaitWindow("Form2");
  if (!progress) return Fail("no progress window after the start button");

  Window sitStill = AwaitWindow("Vindara");
  if (!sitStill) return Fail("no sit-still notice");
  if (!Await([&] { return MarkersShown(progress) == 3; }, kStageTimeoutMs))
    return Fail("the sit-still notice came without three markers");
  program->Key(sitStill, XK_Return);

  Window capture = AwaitWindow("fotografering p\xC3\xA5g\xC3\xA5r!");
  if (!capture) return Fail("no capture window");
  Window completion = AwaitWindow("Vindara", sitStill);
  if (!completion) return Fail("no completion notice");
  if (!Await([&] { return PixelsOf(capture, screenWidth / 4, screenHeight / 4, 1, 1) == std::vector<uint32_t>{0}; },
             kStageTimeoutMs))
    return Fail("the capture window is not black");
  // The capture window covers the progress window, which holds no pixels now: one screen at most,
  // in shared memory where the server offers it, none there where it does not.
  long shared = SharedMemoryMapped(program->Pid()), screen = long(screenWidth) * screenHeight * 4;
  std::printf("sequence: %ld bytes of shared memory at the completion notice\n", shared);
  if (shm && (shared < screen || shared > screen + 4096)) return Fail("not one screen in shared memory");
  if (!shm && shared != 0) return Fail("shared memory without MIT-SHM");
  program->Key(completion, XK_Return);

  if (!Await([&] { return program->Viewable("fotografering p\xC3\xA5g\xC3\xA5r!") == 0; }, kStageTimeoutMs))
    return Fail("the capture window did not close");
  // Uncovered, the progress window shows the picture and all four markers again.
  bool shown = Await(
      [&] {
        std::vector<uint32_t> picture = PixelsOf(progress, 0, At(kPictureY), At(kPictureSize), At(kPictureSize));
        if (std::set<uint32_t>(picture.begin(), picture.end()).size() < 100) return false;
        return MarkersShown(progress) == 4;
      },
      kStageTimeoutMs);
  if (!shown) return Fail("the result picture and the four markers are not shown");
  if (ppi != 96) {
    Pixels headless = RevealedFrameOnHeadlessScreen(screenWidth, screenHeight, 24, ppi);
    if (headless.width != At(kPictureSize) || headless.height != At(kPictureSize))
      return Fail("the headless run showed no frame of " + std::to_string(At(kPictureSize)) + " pixels");
    std::vector<uint32_t> seen = PixelsOf(progress, 0, At(kPictureY), headless.width, headless.height);
    size_t differ = 0, first = seen.size();
    for (size_t i = 0; i < seen.size() && i < headless.rgb.size(); ++i)
      if (seen[i] != headless.rgb[i] && differ++ == 0) first = i;
    if (seen.size() != headless.rgb.size() || differ)
      return Fail(std::to_string(differ) + " pixels of the revealed frame differ from the headless one at " +
                  std::to_string(ppi) + " ppi, the first at (" + std::to_string(first % size_t(headless.width)) +
                  ", " + std::to_string(first / size_t(headless.width)) + ")");
    std::printf("sequence: the revealed frame at %d ppi is the headless one\n", ppi);
  }

  program->Click(progress, At(kQuitButtonX), At(kQuitButtonY));
  int status = 0;
  if (!program->Await([&] { return program->Exited(&status); }, kStageTimeoutMs))
    return Fail("the quit button did not end the program");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the program did not end with exit code 0");
  std::printf("sequence: the whole sequence ran %s MIT-SHM at %d ppi\n", shm ? "with" : "without", ppi);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "shm" && mode != "noshm" && mode != "dpi192") {
    std::fprintf(stderr, "usage: %s shm|noshm|dpi192 PROGRAM\n", argv[0]);
    return 2;
  }
  if (mode == "dpi192") ppi = 192;
  return Run(mode != "noshm", argv[2]);
}

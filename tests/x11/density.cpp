// The real program on a private Xvfb while the desktop's density changes: `Xft.dpi` written into
// the root's RESOURCE_MANAGER (as `xrdb -merge` does), or `Xft/DPI` announced by xsettingsd (with
// the resources changed too, to another value, which the manager's must win over). At each stage
// the window on the screen after the change must be the headless backend's after `density N` at
// that moment, pixel for pixel, and a framed window resized once (a maximised one not at all).
// `fit` starts at Xft.dpi 192 on a 1280x800 screen: the windows inside it, as the headless
// backend lays them out there.
//   vindara-x11-density resources|xsettings intro|steps|notice|reveal PROGRAM
//   vindara-x11-density fit PROGRAM
// The program's timers run on the wall clock: every wait is for a condition, polled, with a
// generous deadline.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "density_headless.h"
#include "gui/base/types.h"
#include "driver.h"
#include "xserver.h"

extern char** environ;

namespace {

constexpr int kScreenWidth = 1600, kScreenHeight = 1200;
constexpr int kFrom = 96, kTo = 192;
constexpr int64_t kStageTimeoutMs = 20000;
const std::string kCaptureTitle = "fotografering p\xC3\xA5g\xC3\xA5r!";

ProgramDriver* program = nullptr;

int Fail(const std::string& why) {
  std::fprintf(stderr, "density: %s\n", why.c_str());
  if (program) program->Kill();
  return 1;
}

using Shot = WindowShot;

Shot XShot(Display* dpy, Window w) {
  Shot shot;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return shot;
  XImage* image = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = a.width, shot.height = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) shot.rgb.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return shot;
}

std::string Differences(const Shot& seen, const Shot& want) {
  if (seen.width != want.width || seen.height != want.height)
    return std::to_string(seen.width) + "x" + std::to_string(seen.height) + " where the headless one is " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < seen.rgb.size(); ++i)
    if (seen.rgb[i] != want.rgb[i] && differ++ == 0) first = i;
  if (!differ) return "";
  return std::to_string(differ) + " pixels differ, the first at (" + std::to_string(first % size_t(want.width)) +
         ", " + std::to_string(first / size_t(want.width)) + ")";
}

// The size changes the server reports for `w` since the last call.
int Resizes(Display* dpy, Window w, int& width, int& height) {
  int n = 0;
  XSync(dpy, False);
  XEvent e;
  while (XCheckTypedWindowEvent(dpy, w, ConfigureNotify, &e))
    if (e.xconfigure.width != width || e.xconfigure.height != height) {
      width = e.xconfigure.width, height = e.xconfigure.height;
      ++n;
    }
  return n;
}

// A desktop's settings manager: xsettingsd with a configuration it reads again on SIGHUP.
class SettingsDaemon {
 public:
  SettingsDaemon(const std::string& display, const std::string& dir) : config_(dir + "/xsettingsd.conf") {
    Write(kFrom);
    std::string variable = "DISPLAY=" + display;
    std::vector<char*> envp{variable.data()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    char name[] = "xsettingsd", flag[] = "-c";
    char* argv[] = {name, flag, config_.data(), nullptr};
    if (posix_spawnp(&pid_, "xsettingsd", nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~SettingsDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Announce(int ppi) {
    Write(ppi);
    kill(pid_, SIGHUP);
  }

 private:
  void Write(int ppi) { std::ofstream(config_) << "Xft/DPI " << ppi * 1024 << "\n"; }
  std::string config_;
  pid_t pid_ = -1;
};

// The program's intro window once it shows; 0, and why said, when it does not.
Window AwaitIntro(ProgramDriver& driver) {
  program = &driver;
  if (!driver.Error().empty()) return Fail(driver.Error()), 0;
  Window intro = driver.AwaitWindow("Vindara 1.0", kStageTimeoutMs);
  if (!intro) Fail("no intro window");
  return intro;
}

void WriteResources(Display* dpy, int ppi) {
  std::string text = "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(ppi) + "\n";
  XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XSync(dpy, False);
}

int Change(bool xsettings, const std::string& stage, const char* path) {
  XServer server(XServer::Wm::Bare, std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
  if (!server.Ok()) return Fail(server.Error());
  // This connection writes the resources and stays open, so that the server does not reset.
  Display* desk = XOpenDisplay(server.Name().c_str());
  if (!desk) return Fail("cannot connect to " + server.Name());
  char dir[] = "/tmp/vindara-density.XXXXXX";
  if (!mkdtemp(dir)) return Fail("no temporary folder");
  struct Cleanup {
    Display* d;
    std::string dir;
    ~Cleanup() {
      XCloseDisplay(d);
      std::remove((dir + "/xsettingsd.conf").c_str());
      rmdir(dir.c_str());
    }
  } cleanup{desk, dir};
  WriteResources(desk, kFrom);
  std::unique_ptr<SettingsDaemon> settingsd;
  if (xsettings) {
    settingsd = std::make_unique<SettingsDaemon>(server.Name(), dir);
    if (!settingsd->Started()) {
      std::fprintf(stderr, "density: no xsettingsd to start: skipped\n");
      return 77;
    }
    Atom selection = XInternAtom(desk, "_XSETTINGS_S0", False);
    int64_t end = NowMs() + kStageTimeoutMs;
    while (!XGetSelectionOwner(desk, selection)) {
      if (NowMs() >= end) return Fail("xsettingsd took no _XSETTINGS_S0");
      usleep(20000);
    }
  }

  ProgramDriver driver(server.Name(), path);
  Window intro = AwaitIntro(driver);
  if (!intro) return 1;
  Display* dpy = driver.Connection();

  // Each stage: what to do before the change and what follows it; the headless script does the
  // same, with the change at that moment, the windows looked at once they are settled.
  std::string headlessBefore, title;
  // Where the screen goes on changing after the change, each moment it may be looked at.
  std::vector<std::string> headlessAfter{""};
  std::function<bool()> before = [] { return true; };
  const int kStart = 168, kStartY = 276;  // the start button at 96 ppi
  auto start = [&] {
    driver.Click(intro, kStart, kStartY);
    return driver.AwaitWindow("Form2", kStageTimeoutMs) != 0;
  };
  if (stage == "intro") {
    title = "Vindara 1.0";
  } else if (stage == "steps") {
    // Changed as the steps begin; looked at before the first step's label (4 s), between it and
    // the second's (7 s), or before the notice (8 s), whichever the wall clock comes to.
    before = start;
    headlessBefore = "click Form1.Button1\n";
    headlessAfter = {"wait 1000\n", "wait 5000\n", "wait 7500\n"};
    title = "Form2";
  } else if (stage == "notice") {
    before = [&] {
      return start() && driver.AwaitWindow("Vindara", kStageTimeoutMs) != 0;
    };
    headlessBefore = "click Form1.Button1\nwait 8000\n";
    title = "Vindara";
  } else if (stage == "reveal") {
    before = [&] {
      if (!start()) return false;
      Window sitStill = driver.AwaitWindow("Vindara", kStageTimeoutMs);
      if (!sitStill) return false;
      driver.Key(sitStill, XK_Return);
      Window completion = driver.AwaitWindow("Vindara", kStageTimeoutMs, sitStill);
      if (!completion) return false;
      driver.Key(completion, XK_Return);
      return driver.Await([&] { return driver.Viewable(kCaptureTitle) == 0; }, kStageTimeoutMs);
    };
    headlessBefore = "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\n";
    title = "Form2";
  } else {
    return Fail("no stage " + stage);
  }
  std::vector<Shot> want;
  for (const std::string& after : headlessAfter) {
    std::map<std::string, Shot> shots = HeadlessWindows(
        kScreenWidth, kScreenHeight, kFrom, headlessBefore + "density " + std::to_string(kTo) + "\n" + after);
    if (!shots.count(title)) return Fail("the headless run showed no " + title);
    want.push_back(shots[title]);
  }
  if (!before()) return Fail("the program did not come to the stage " + stage);
  Window w = driver.Viewable(title);
  if (!w) return Fail("no window " + title + " at the stage " + stage);
  XSelectInput(dpy, w, StructureNotifyMask);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, w, &a);
  int width = a.width, height = a.height;
  Resizes(dpy, w, width, height);

  if (xsettings) {
    settingsd->Announce(kTo);
    // The resources changed as well, to another value: where both speak, the manager's counts.
    WriteResources(desk, (kFrom + kTo) / 2);
  } else {
    WriteResources(desk, kTo);
  }
  std::string why;
  int resizes = 0;
  bool same = driver.Await(
      [&] {
        resizes += Resizes(dpy, w, width, height);
        Shot seen = XShot(dpy, w);
        for (const Shot& one : want)
          if ((why = Differences(seen, one)).empty()) return true;
        return false;
      },
      kStageTimeoutMs);
  if (!same) return Fail(title + " at the stage " + stage + ": " + why);
  resizes += Resizes(dpy, w, width, height);
  // A maximised window (the progress window) covers the screen at every density: laid out anew
  // inside, never resized.
  const int wantResizes = want[0].width == a.width && want[0].height == a.height ? 0 : 1;
  if (resizes != wantResizes)
    return Fail(title + " resized " + std::to_string(resizes) + " times for one change (from " + std::to_string(a.width) +
                "x" + std::to_string(a.height) + " to " + std::to_string(width) + "x" + std::to_string(height) + ")");
  std::printf("density: %s at %d ppi after the change at the stage %s, as on the headless screen, resized %d times\n",
              title.c_str(), kTo, stage.c_str(), resizes);
  return 0;
}

// Xft.dpi 192 on a 1280x800 screen: the progress window, the largest of them, whole on it, where
// the headless backend lays it out on such a screen.
int Fit(const char* path) {
  constexpr int kWidth = 1280, kHeight = 800, kPpi = 192;
  XServer server(XServer::Wm::Bare, std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  if (!server.Ok()) return Fail(server.Error());
  Display* desk = XOpenDisplay(server.Name().c_str());
  if (!desk) return Fail("cannot connect to " + server.Name());
  struct Closer {
    Display* d;
    ~Closer() { XCloseDisplay(d); }
  } closeDesk{desk};
  WriteResources(desk, kPpi);
  ProgramDriver driver(server.Name(), path);
  Window intro = AwaitIntro(driver);
  if (!intro) return 1;
  Display* dpy = driver.Connection();
  // Without a window manager a window is where the frame's corner would be.
  const std::map<std::string, Shot> atIntro = HeadlessWindows(kWidth, kHeight, kPpi, ""),
                                    atSteps = HeadlessWindows(kWidth, kHeight, kPpi, "click Form1.Button1\n");
  if (!atIntro.count("Vindara 1.0") || !atSteps.count("Form2")) return Fail("the headless run showed no windows");
  const Shot& introShot = atIntro.at("Vindara 1.0");
  auto rectOfShot = [](const Shot& s) { return TRect::FromBounds(s.x, s.y, s.width, s.height); };
  const TRect wantIntro = rectOfShot(introShot), wantProgress = rectOfShot(atSteps.at("Form2"));
  auto rectOf = [&](Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    return TRect::FromBounds(a.x, a.y, a.width, a.height);
  };
  auto check = [&](Window w, const TRect& want, const char* what) -> std::string {
    TRect r = rectOf(w);
    if (!(r == want))
      return std::string(what) + " at " + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
             std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + ", the headless one at " +
             std::to_string(want.Left) + "," + std::to_string(want.Top) + " " + std::to_string(want.Width()) + "x" +
             std::to_string(want.Height());
    if (!(r.Intersect({0, 0, kWidth, kHeight}) == r)) return std::string(what) + " is not inside the screen";
    return "";
  };
  std::string why = check(intro, wantIntro, "the intro");
  if (!why.empty()) return Fail(why);
  driver.Click(intro, introShot.buttonX, introShot.buttonY);
  Window progress = driver.AwaitWindow("Form2", kStageTimeoutMs);
  if (!progress) return Fail("no progress window after the start button");
  why = check(progress, wantProgress, "the progress window");
  if (!why.empty()) return Fail(why);
  std::printf("density: at Xft.dpi %d on %dx%d the windows are inside the screen, as on the headless one\n", kPpi,
              kWidth, kHeight);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (mode == "fit" && argc == 3) return Fit(argv[2]);
  if ((mode == "resources" || mode == "xsettings") && argc == 4) return Change(mode == "xsettings", argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s resources|xsettings intro|steps|notice|reveal PROGRAM | fit PROGRAM\n", argv[0]);
  return 2;
}

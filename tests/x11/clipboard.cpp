// The intro memo's text as another X11 program pastes it: the real program on a private Xvfb,
// its text selected with the mouse, with a double click, with Ctrl+A and through its context
// menu, copied with Ctrl+C and Ctrl+Insert, and read back by this second client from PRIMARY and
// CLIPBOARD in UTF-8 and Latin-1, byte for byte.
//   vindara-x11-clipboard PROGRAM
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "xserver.h"

namespace {

constexpr int64_t kTimeoutMs = 10000;
// The memo at 96 ppi without a window manager: its corner is the client area's.
constexpr int kMemoWidth = 337, kMemoHeight = 257;

// The 17 stored lines in UTF-8, as pasted: LF between lines, their trailing blanks kept.
const char* const kLines[] = {
    "Vindara 1.0 bygger på en revolutionerande teknik som ",
    "utvecklades som ett examensarbete i elektrofysik på Vretholm ",
    "Tekniska Högskola av Kelvo Tramsell, Orvid Bjurnäs och Ansgren ",
    "Lydemark.",
    "",
    "Något förenklat så byggar det på att din datorskärm skickar ut ",
    "ständiga elektromagnetiska pulser som reflekteras och återkastas in i ",
    "bilden. Sedan ett par år tillbaka så byggs alla nya skärmar, både TFT ",
    "och CRT med ett avancerat filter som mäter den reflekterade ",
    "strålningen för att på ett mycket exakt sätt få kontrasten att bli oerhört ",
    "hög! Detta filter är orsaken till att det idag går att med hjälp av denna ",
    "nya teknik ta enkla fotografier med hjälp av en helt vanlig skärm.",
    "",
    "Detta program ger dig helt enkelt möjlighet att testa denna ",
    "fascinerande, banbrytande teknik och även om kvalitén inte är perfekt ",
    "ännu så kan man åtminstonde ana vad som döljer sig framför ",
    "skärmen...",
};

std::string WholeText() {
  std::string out;
  for (size_t i = 0; i < std::size(kLines); ++i) {
    if (i) out += '\n';
    out += kLines[i];
  }
  return out;
}

// The same text in Latin-1: every character of it lies below U+0100.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    }
  }
  return out;
}

Display* dpy;
ProgramDriver* program = nullptr;
Window requestor;
int failures = 0;
Time clock = 100000;  // the times the sent presses carry, far apart unless a double click is meant

void Check(bool ok, const std::string& what) {
  std::printf("clipboard: %s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// What the owner of `selection` hands over as `target`; "(none)" without an owner, "(refused)"
// when it refuses. 32-bit answers (TARGETS) come as the atoms' names, one a line.
std::string Paste(const char* selection, const char* target, Atom* typeOut = nullptr) {
  Atom sel = XInternAtom(dpy, selection, False);
  if (XGetSelectionOwner(dpy, sel) == 0) return "(none)";
  Atom property = XInternAtom(dpy, "VINDARA_PASTE", False);
  XConvertSelection(dpy, sel, XInternAtom(dpy, target, False), property, requestor, CurrentTime);
  XFlush(dpy);
  XEvent ev{};
  if (!program->Await([&] { return XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &ev) == True; }, kTimeoutMs))
    return "(no answer)";
  if (ev.xselection.property == 0) return "(refused)";
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  XGetWindowProperty(dpy, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                     &data);
  if (data && format == 8) out.assign(reinterpret_cast<char*>(data), count);
  if (data && format == 32)
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(dpy, Atom(reinterpret_cast<long*>(data)[i]));
      out += std::string(name ? name : "?") + "\n";
      if (name) XFree(name);
    }
  if (data) XFree(data);
  if (typeOut) *typeOut = type;
  return out;
}

// PRIMARY or CLIPBOARD holds `text` in both forms, typed as asked.
void CheckHolds(const char* selection, const std::string& text, const std::string& when) {
  Atom type = 0;
  std::string utf8 = Paste(selection, "UTF8_STRING", &type);
  Check(utf8 == text && type == XInternAtom(dpy, "UTF8_STRING", False),
        std::string(selection) + " in UTF-8 " + when + " (" + std::to_string(utf8.size()) + " bytes)");
  std::string latin1 = Paste(selection, "STRING", &type);
  Check(latin1 == Latin1(text) && type == XA_STRING, std::string(selection) + " in Latin-1 " + when);
}

// The program's override-redirect menu, once it shows; 0 when none does.
Window Menu() {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int Run(const char* path) {
  XServer server(XServer::Wm::Bare, "1024x768x24");
  if (!server.Ok()) return std::fprintf(stderr, "clipboard: %s\n", server.Error().c_str()), 1;
  ProgramDriver driver(server.Name(), path);
  program = &driver;
  if (!driver.Error().empty()) return std::fprintf(stderr, "clipboard: %s\n", driver.Error().c_str()), 1;
  dpy = driver.Connection();
  requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Window intro = driver.AwaitWindow("Vindara 1.0", kTimeoutMs);
  if (!intro) return std::fprintf(stderr, "clipboard: no intro window\n"), 1;
  const std::string whole = WholeText();

  Check(Paste("CLIPBOARD", "UTF8_STRING") == "(none)" && Paste("PRIMARY", "UTF8_STRING") == "(none)",
        "nothing offered at start-up");

  // A drag from the first character to beyond the last row selects everything.
  driver.Press(intro, 4, 4, Button1, clock += 1000);
  driver.Motion(intro, kMemoWidth - 8, kMemoHeight - 8, Button1Mask, clock += 100);
  driver.Release(intro, kMemoWidth - 8, kMemoHeight - 8, Button1, clock += 100);
  driver.Await([] { return Paste("PRIMARY", "UTF8_STRING") != "(none)"; }, kTimeoutMs);
  CheckHolds("PRIMARY", whole, "after a mouse selection");
  Check(Paste("CLIPBOARD", "UTF8_STRING") == "(none)", "a selection is no copy");

  driver.Click(intro, 4, 4, Button1, clock += 1000);  // the selection goes; PRIMARY keeps it
  driver.Key(intro, XK_a, ControlMask);
  driver.Key(intro, XK_c, ControlMask);
  driver.Await([] { return Paste("CLIPBOARD", "UTF8_STRING") != "(none)"; }, kTimeoutMs);
  CheckHolds("CLIPBOARD", whole, "after Ctrl+A, Ctrl+C");
  CheckHolds("PRIMARY", whole, "after Ctrl+A");
  std::string targets = Paste("CLIPBOARD", "TARGETS");
  for (const char* t : {"TARGETS", "UTF8_STRING", "STRING"})
    Check(targets.find(std::string(t) + "\n") != std::string::npos, std::string("TARGETS names ") + t);
  Check(Paste("CLIPBOARD", "image/png") == "(refused)", "a form not offered is refused");

  // A double click on the first word; Ctrl+Insert copies it.
  driver.Click(intro, 10, 8, Button1, clock += 1000);
  driver.Click(intro, 10, 8, Button1, clock += 150);
  driver.Await([] { return Paste("PRIMARY", "UTF8_STRING") == "Vindara "; }, kTimeoutMs);
  CheckHolds("PRIMARY", "Vindara ", "after a double click");
  CheckHolds("CLIPBOARD", whole, "after a double click, which copies nothing");
  driver.Key(intro, XK_Insert, ControlMask);
  driver.Await([] { return Paste("CLIPBOARD", "UTF8_STRING") == "Vindara "; }, kTimeoutMs);
  CheckHolds("CLIPBOARD", "Vindara ", "after Ctrl+Insert");

  // The context menu: an override-redirect window holding the pointer; Escape closes it.
  driver.Click(intro, 100, 100, Button3, clock += 1000);
  Window menu = 0;
  driver.Await([&] { return (menu = Menu()) != 0; }, kTimeoutMs);
  Check(menu != 0, "the right button opens the menu");
  Check(XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                     CurrentTime) == AlreadyGrabbed,
        "the menu holds the pointer");
  driver.Key(intro, XK_Escape);
  Check(driver.Await([] { return Menu() == 0; }, kTimeoutMs), "Escape closes the menu");
  // Its last entry, Select All, clicked; then Ctrl+C.
  driver.Click(intro, 100, 100, Button3, clock += 1000);
  driver.Await([&] { return (menu = Menu()) != 0; }, kTimeoutMs);
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, menu, &a);
  driver.Click(menu, a.width / 2, a.height - 10, Button1, clock += 1000);
  Check(driver.Await([] { return Menu() == 0; }, kTimeoutMs), "choosing an entry closes the menu");
  driver.Key(intro, XK_c, ControlMask);
  driver.Await([&] { return Paste("CLIPBOARD", "UTF8_STRING") == whole; }, kTimeoutMs);
  CheckHolds("CLIPBOARD", whole, "after the menu's Select All and Ctrl+C");
  Check(XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                     CurrentTime) == GrabSuccess,
        "the closed menu let go of the pointer");
  XUngrabPointer(dpy, CurrentTime);

  SendDeleteWindow(dpy, intro);
  int status = 0;
  Check(driver.Await([&] { return driver.Exited(&status); }, kTimeoutMs) && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0,
        "the program ends with exit code 0");
  Check(Paste("CLIPBOARD", "UTF8_STRING") == "(none)", "the offer goes with the program");
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

// The X11 backend against real X servers (Xvfb, bare and under openbox), checked from a second
// client the way a window manager or task bar would see it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/backend.h"
#include "gui/platform/x11/xsettings.h"
#include "xserver.h"

// Taken before X11's macros (Expose, None) swallow these names.
constexpr auto kExpose = gui::EventType::Expose;
constexpr auto kBlankCursor = gui::CursorKind::None;

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

// The backend's own calls of XFlush come here first (the test program's definition wins over the
// library's): a test may have something happen on the server just as the backend flushes.
namespace {
std::function<void(Display*)> beforeFlush;
}  // namespace

extern "C" int XFlush(Display* display) {
  static auto real = reinterpret_cast<int (*)(Display*)>(dlsym(RTLD_NEXT, "XFlush"));
  if (beforeFlush) {
    auto once = std::move(beforeFlush);
    beforeFlush = nullptr;
    once(display);
  }
  return real(display);
}

namespace {

using gui::Event;
using gui::EventType;
using gui::FrameKind;
using Key = gui::KeyCode;
using gui::NativeHandle;
using gui::WindowParams;
using Wm = XServer::Wm;

constexpr int kEventTimeoutMs = 5000;

void IgnorePeerExit(Display*, void*) {}

class X11Test : public ::testing::Test {
 protected:
  void Start(Wm wm = Wm::Bare, const std::string& screen = "1024x768x24",
             const std::vector<std::string>& serverOptions = {}) {
    server_ = std::make_unique<XServer>(wm, screen, serverOptions);
    ASSERT_TRUE(server_->Ok()) << server_->Error();
    setenv("DISPLAY", server_->Name().c_str(), 1);
    peer_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(peer_, nullptr);
    XSetIOErrorExitHandler(peer_, IgnorePeerExit, nullptr);
    backend_ = gui::CreateX11Backend();
    ASSERT_NE(backend_, nullptr);
  }

  void TearDown() override {
    backend_.reset();
    if (peer_) XCloseDisplay(peer_);
    peer_ = nullptr;
    server_.reset();
  }

  // Takes events into events_ until one satisfies `done`; false when none did within 5 s.
  bool PumpUntil(const std::function<bool(const Event&)>& done) {
    int64_t deadline = backend_->Now() + kEventTimeoutMs;
    Event e;
    while (backend_->WaitEvent(e, deadline)) {
      events_.push_back(e);
      if (done(e)) return true;
    }
    return false;
  }
  bool PumpUntil(EventType type, NativeHandle window) {
    return PumpUntil([&](const Event& e) { return e.type == type && e.window == window; });
  }
  bool Seen(EventType type, NativeHandle window) const {
    for (const Event& e : events_)
      if (e.type == type && e.window == window) return true;
    return false;
  }

  // Hands the server what the backend has buffered; events that come with it are kept.
  void FlushBackend() {
    Event e;
    while (backend_->WaitEvent(e, 0)) events_.push_back(e);
  }
  // The second client waits for news as a window manager would: by events it selected.
  void PeerSelect(Window w, long mask) {
    XSelectInput(peer_, w, mask);
    XSync(peer_, False);
  }
  bool PeerAwait(const std::function<bool(const XEvent&)>& done) {
    int64_t end = NowMs() + kEventTimeoutMs;
    for (;;) {
      while (XPending(peer_)) {
        XEvent e;
        XNextEvent(peer_, &e);
        if (done(e)) return true;
      }
      pollfd pfd{ConnectionNumber(peer_), POLLIN, 0};
      int64_t left = end - NowMs();
      if (left <= 0 || poll(&pfd, 1, int(left)) <= 0) return false;
    }
  }

  NativeHandle Show(WindowParams params) {
    NativeHandle w = backend_->CreateWindow(params);
    backend_->ShowWindow(w);
    EXPECT_TRUE(PumpUntil(EventType::Activate, w)) << "no Activate for " << params.caption;
    return w;
  }

  // --- the second client's view ---
  Atom AtomOf(const char* name) { return XInternAtom(peer_, name, False); }
  Window Root() { return DefaultRootWindow(peer_); }
  // A manager takes `selection` with `owner`, as ICCCM has it: it becomes the owner and tells the
  // root's listeners.
  void AnnounceManager(Atom selection, Window owner) {
    XSetSelectionOwner(peer_, selection, owner, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Root();
    e.xclient.message_type = AtomOf("MANAGER");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(owner);
    XSendEvent(peer_, Root(), False, StructureNotifyMask, &e);
    XSync(peer_, False);
  }

  // The window or its window manager frame: the child of the root that holds it.
  Window TopLevel(Window w) {
    for (;;) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(peer_, w, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }
  // Outer rectangle of a root child, border included.
  TRect OuterRect(Window w) {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(peer_, w, &root, &x, &y, &width, &height, &border, &depth);
    return TRect::FromBounds(x, y, int(width + 2 * border), int(height + 2 * border));
  }
  // Client area in root coordinates.
  TRect ClientRect(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(peer_, w, &a);
    int x, y;
    Window child;
    XTranslateCoordinates(peer_, w, Root(), 0, 0, &x, &y, &child);
    return TRect::FromBounds(x, y, a.width, a.height);
  }
  std::string TextProperty(Window w, const char* name, Atom* typeOut = nullptr) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(peer_, w, AtomOf(name), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success && data && format == 8)
      text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (typeOut) *typeOut = type;
    return text;
  }
  std::vector<long> LongProperty(Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(peer_, w, AtomOf(name), 0, 100000, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data && format == 32)
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return values;
  }
  bool HasAtom(Window w, const char* property, const char* atom) {
    for (long a : LongProperty(w, property))
      if (Atom(a) == AtomOf(atom)) return true;
    return false;
  }
  void SendDeleteWindow(Window w) { ::SendDeleteWindow(peer_, w); }

  std::unique_ptr<XServer> server_;
  Display* peer_ = nullptr;
  std::unique_ptr<gui::Backend> backend_;
  std::vector<Event> events_;
};

WindowParams DialogParams(const char* caption, int x, int y, int w, int h) {
  WindowParams p;
  p.frame = FrameKind::Dialog;
  p.caption = caption;
  p.outerPos = {x, y};
  p.client = {w, h};
  return p;
}

// A box that waits for the user, over `owner` where it has one.
WindowParams NoticeParams(const char* caption, int x, int y, int w, int h, NativeHandle owner = 0) {
  WindowParams p = DialogParams(caption, x, y, w, h);
  p.frame = FrameKind::Notice;
  p.transientFor = owner;
  return p;
}

// Borderless and maximised, as the progress and capture windows are: it covers the screen.
WindowParams FullScreenParams(const char* caption) {
  WindowParams p;
  p.frame = FrameKind::Borderless;
  p.maximized = true;
  p.client = {640, 480};
  p.caption = caption;
  return p;
}

// ---------------------------------------------------------------------------------------------

TEST(X11Startup, NoDisplayIsAStartupErrorWithAReadableMessage) {
  struct Case {
    const char* display;  // nullptr: unset
    const char* message;
  } cases[] = {{nullptr, "Cannot open display: DISPLAY is not set"},
               {"", "Cannot open display: DISPLAY is not set"},
               {":1999", "Cannot open display ':1999'"}};
  for (const Case& c : cases) {
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    try {
      gui::CreateX11Backend();
      ADD_FAILURE() << "opened " << (c.display ? c.display : "(unset)");
    } catch (const EStartupError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

TEST_F(X11Test, ScreenFactsAndPixelsPerInchFromXftDpi) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(backend_->ScreenSize(), (TSize{1024, 768}));
  EXPECT_EQ(backend_->ScreenDepth(), 24);
  EXPECT_EQ(backend_->ScreenDensity().PixelsPerInch(), 96);
  EXPECT_EQ(backend_->Insets(FrameKind::Dialog).top, 0) << "no window manager, no frame";

  // The resource database is read when the connection opens, as desktop settings daemons expect.
  const char resources[] = "Xft.antialias:\t1\nXft.dpi:\t120\n";
  XChangeProperty(peer_, Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources), sizeof resources - 1);
  XSync(peer_, False);
  backend_ = gui::CreateX11Backend();
  EXPECT_EQ(backend_->ScreenDensity().PixelsPerInch(), 120);
}

// An _XSETTINGS_SETTINGS property as a settings manager writes it, in either byte order: each
// setting a type (0 integer, 1 string, 2 colour), a name and its value's bytes (in host order;
// swapped here for the other).
struct Setting {
  uint8_t type;
  std::string name;
  std::vector<uint32_t> value;  // an integer: one word; a string: its length, then its text; a colour: two words
  std::string text;
};
std::vector<uint8_t> SettingsBytes(const std::vector<Setting>& settings, bool msbFirst = false) {
  std::vector<uint8_t> out;
  auto card = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * (msbFirst ? bytes - 1 - i : i))));
  };
  auto pad = [&] {
    while (out.size() % 4) out.push_back(0);
  };
  card(msbFirst ? 1 : 0, 1);
  card(0, 3);
  card(7, 4);  // serial
  card(uint32_t(settings.size()), 4);
  for (const Setting& s : settings) {
    card(s.type, 1);
    card(0, 1);
    card(uint32_t(s.name.size()), 2);
    out.insert(out.end(), s.name.begin(), s.name.end());
    pad();
    card(3, 4);  // last change
    for (uint32_t v : s.value) card(v, 4);
    out.insert(out.end(), s.text.begin(), s.text.end());
    pad();
  }
  return out;
}
Setting DpiSetting(int32_t value) { return {0, "Xft/DPI", {uint32_t(value)}, ""}; }

TEST(XSettings, XftDpiReadFromTheManagersBytesAndNothingElse) {
  using Kind = gui::x11::DpiSetting::Kind;
  const Setting theme{1, "Net/ThemeName", {7}, "Adwaita"}, colour{2, "Gtk/Colour", {0x12345678, 0x9abcdef0}, ""};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    Kind kind;
    int ppi;
  } cases[] = {
      {"after a string and a colour", SettingsBytes({theme, colour, DpiSetting(192 * 1024)}), Kind::Valid, 192},
      {"most significant byte first", SettingsBytes({theme, DpiSetting(144 * 1024)}, true), Kind::Valid, 144},
      {"rounded to a whole pixel", SettingsBytes({DpiSetting(120 * 1024 + 700)}), Kind::Valid, 121},
      {"no Xft/DPI", SettingsBytes({theme}), Kind::Absent, 0},
      {"a name that only begins so", SettingsBytes({{0, "Xft/DPIx", {192 * 1024}, ""}}), Kind::Absent, 0},
      {"zero", SettingsBytes({DpiSetting(0)}), Kind::Malformed, 0},
      {"negative (a toolkit's 'default')", SettingsBytes({DpiSetting(-1)}), Kind::Malformed, 0},
      {"absurd", SettingsBytes({DpiSetting(100000 * 1024)}), Kind::Malformed, 0},
      {"a string", SettingsBytes({{1, "Xft/DPI", {3}, "192"}}), Kind::Malformed, 0},
      {"empty", {}, Kind::Absent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gui::x11::DpiSetting got = gui::x11::XSettingsDpi(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.ppi, c.ppi);
  }
  // Cut anywhere, claiming more settings or a name longer than there is: never read past the end.
  std::vector<uint8_t> whole = SettingsBytes({theme, DpiSetting(192 * 1024)});
  for (size_t size = 0; size < whole.size(); ++size) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
    EXPECT_EQ(gui::x11::XSettingsDpi(cut.data(), cut.size()).kind, Kind::Absent) << size << " bytes";
  }
  std::vector<uint8_t> many = whole;
  many[8] = 0xFF, many[9] = 0xFF;  // 65535 settings in the count
  EXPECT_EQ(gui::x11::XSettingsDpi(many.data(), many.size()).ppi, 192);
  std::vector<uint8_t> longName = whole;
  longName[14] = 0xFF;  // the first name 65280 + 13 bytes long
  EXPECT_EQ(gui::x11::XSettingsDpi(longName.data(), longName.size()).kind, Kind::Absent);

  const struct {
    const char* value;
    Kind kind;
    int ppi;
  } resources[] = {{"192", Kind::Valid, 192}, {" 143.6 ", Kind::Valid, 144}, {"0", Kind::Malformed, 0},
                   {"-96", Kind::Malformed, 0}, {"abc", Kind::Malformed, 0}, {"96dpi", Kind::Malformed, 0},
                   {"100000", Kind::Malformed, 0}, {"nan", Kind::Malformed, 0}};
  for (const auto& r : resources) {
    SCOPED_TRACE(r.value);
    gui::x11::DpiSetting got = gui::x11::ResourceDpi(r.value);
    EXPECT_EQ(got.kind, r.kind);
    EXPECT_EQ(got.ppi, r.ppi);
  }
}

// The density followed while the backend runs: Xft.dpi in the root's resources, a settings
// manager's Xft/DPI before it, a manager gone, the work area; malformed values change nothing.
TEST_F(X11Test, TheDensityFollowsTheResourcesAndTheSettingsManager) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto setResources = [&](const std::string& dpi) {
    std::string text = "Xft.antialias:\t1\nXft.dpi:\t" + dpi + "\n";
    XChangeProperty(peer_, Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(peer_, False);
  };
  // Waits for the next DensityChanged: one, and no other before it or with it.
  auto awaitDensity = [&](int want) {
    events_.clear();
    EXPECT_TRUE(PumpUntil([](const Event& e) { return e.type == EventType::DensityChanged; }))
        << "no DensityChanged for " << want;
    FlushBackend();
    EXPECT_EQ(std::count_if(events_.begin(), events_.end(),
                            [](const Event& e) { return e.type == EventType::DensityChanged; }),
              1);
    EXPECT_EQ(backend_->ScreenDensity().PixelsPerInch(), want);
  };
  // The backend has taken what came before once it reports an expose sent after it: a value
  // that is no density has then been read, and must have changed nothing.
  NativeHandle probe = backend_->CreateWindow(DialogParams("Prov", 10, 10, 50, 50));
  auto ignored = [&](int kept) {
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = Window(probe);
    expose.xexpose.width = expose.xexpose.height = 1;
    XSendEvent(peer_, Window(probe), False, ExposureMask, &expose);
    XSync(peer_, False);
    events_.clear();
    EXPECT_TRUE(PumpUntil(kExpose, probe));
    EXPECT_FALSE(Seen(EventType::DensityChanged, 0));
    EXPECT_EQ(backend_->ScreenDensity().PixelsPerInch(), kept);
  };
  setResources("192");
  awaitDensity(192);
  for (const char* bad : {"0", "-96", "abc", "100000"}) {
    SCOPED_TRACE(bad);
    setResources(bad);
    ignored(192);
  }
  setResources("144");
  awaitDensity(144);

  // A settings manager comes: its Xft/DPI before the resources'.
  const Atom selection = AtomOf("_XSETTINGS_S0"), settings = AtomOf("_XSETTINGS_SETTINGS");
  Window manager = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  auto announce = [&](const std::vector<uint8_t>& bytes) {
    XChangeProperty(peer_, manager, settings, settings, 8, PropModeReplace, bytes.data(), int(bytes.size()));
    XSync(peer_, False);
  };
  announce(SettingsBytes({DpiSetting(120 * 1024)}));
  AnnounceManager(selection, manager);
  awaitDensity(120);
  // Where both speak, the manager's: a change of the resources alone is none.
  setResources("200");
  ignored(120);
  for (const auto& bad : {SettingsBytes({{1, "Net/ThemeName", {7}, "Adwaita"}, DpiSetting(-1)}),
                          SettingsBytes({DpiSetting(0)}), SettingsBytes({DpiSetting(100000 * 1024)}),
                          SettingsBytes({{1, "Xft/DPI", {3}, "abc"}})}) {
    announce(bad);
    ignored(120);
  }
  announce(SettingsBytes({DpiSetting(168 * 1024)}));
  awaitDensity(168);
  // A start with both there takes the manager's too.
  EXPECT_EQ(gui::CreateX11Backend()->ScreenDensity().PixelsPerInch(), 168);

  // The manager gone: the resources' again.
  XDestroyWindow(peer_, manager);
  XSync(peer_, False);
  awaitDensity(200);

  // A work area too small for the windows at it: the largest density at which they fit.
  backend_->SetLayoutNeeds({{{0, 0}, {400, 300}}});
  EXPECT_EQ(backend_->ScreenDensity().PixelsPerInch(), 200);
  long area[4] = {0, 0, 1024, 500};
  XChangeProperty(peer_, Root(), AtomOf("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XSync(peer_, False);
  awaitDensity(160);
}

TEST_F(X11Test, WindowsIdentifyTheApplicationToWindowManagersAndTaskBars) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<uint32_t> icon(32 * 32);
  for (size_t i = 0; i < icon.size(); ++i) icon[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  backend_->SetAppTitle("Vindara");
  NativeHandle before = backend_->CreateWindow(DialogParams("Före", 10, 10, 100, 80));
  backend_->SetAppIcon(icon.data(), 32, 32);  // also reaches windows made before it
  WindowParams noticeParams =
      NoticeParams("Vindara 1.0 \xC3\xA5\xC3\xA4\xC3\xB6 \xE2\x82\xAC", 50, 50, 200, 90, before);
  NativeHandle notice = backend_->CreateWindow(noticeParams);
  backend_->ShowWindow(before);
  backend_->ShowWindow(notice);
  ASSERT_TRUE(PumpUntil(EventType::Activate, notice));

  // Xlib hands format-32 data out as sign-extended longs.
  std::vector<long> expectedIcon = {32, 32};
  for (uint32_t p : icon) expectedIcon.push_back(long(int32_t(p)));

  Window leader = 0;
  for (NativeHandle h : {before, notice}) {
    Window w = Window(h);
    SCOPED_TRACE(w);
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(peer_, w, &cls));
    EXPECT_STREQ(cls.res_name, "vindara");
    EXPECT_STREQ(cls.res_class, "Vindara");
    XFree(cls.res_name);
    XFree(cls.res_class);
    XWMHints* hints = XGetWMHints(peer_, w);
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->flags & WindowGroupHint);
    if (!leader) leader = hints->window_group;
    EXPECT_EQ(hints->window_group, leader) << "one group for all windows";
    XFree(hints);
    EXPECT_EQ(LongProperty(w, "WM_CLIENT_LEADER"), std::vector<long>{long(leader)});
    EXPECT_EQ(LongProperty(w, "_NET_WM_PID"), std::vector<long>{long(getpid())});
    EXPECT_EQ(LongProperty(w, "_NET_WM_ICON"), expectedIcon);
    EXPECT_TRUE(HasAtom(w, "WM_PROTOCOLS", "WM_DELETE_WINDOW"));
    EXPECT_TRUE(HasAtom(w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    // Fixed size, no minimise or maximise: min = max, and Motif functions move + close only.
    XSizeHints size{};
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(peer_, w, &size, &supplied));
    EXPECT_TRUE(size.flags & PMinSize && size.flags & PMaxSize);
    EXPECT_EQ(size.min_width, size.max_width);
    EXPECT_EQ(size.min_height, size.max_height);
    EXPECT_TRUE(size.flags & USPosition && size.flags & PWinGravity);
    EXPECT_EQ(size.win_gravity, NorthWestGravity);
    std::vector<long> motif = LongProperty(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1], 4 | 32) << "functions: move and close";
    EXPECT_EQ(motif[2], 2 | 8) << "decorations: border and title, no menu (drawn as an icon)";
    EXPECT_TRUE(HasAtom(w, "WM_PROTOCOLS", "WM_TAKE_FOCUS"));
  }
  EXPECT_NE(leader, Window(before));
  EXPECT_NE(leader, Window(notice));

  // The task-bar entry: an unmapped leader with the application's title and icon.
  XWindowAttributes leaderAttrs;
  ASSERT_TRUE(XGetWindowAttributes(peer_, leader, &leaderAttrs));
  EXPECT_EQ(leaderAttrs.map_state, IsUnmapped);
  EXPECT_EQ(TextProperty(leader, "_NET_WM_NAME"), "Vindara");
  EXPECT_EQ(LongProperty(leader, "_NET_WM_ICON"), expectedIcon);
  XClassHint leaderClass{};
  ASSERT_TRUE(XGetClassHint(peer_, leader, &leaderClass));
  EXPECT_STREQ(leaderClass.res_class, "Vindara");
  XFree(leaderClass.res_name);
  XFree(leaderClass.res_class);

  // Captions: exact in UTF-8, Latin-1 where ICCCM wants it (the euro sign has no Latin-1 form).
  Atom type;
  EXPECT_EQ(TextProperty(Window(notice), "_NET_WM_NAME", &type), noticeParams.caption);
  EXPECT_EQ(type, AtomOf("UTF8_STRING"));
  EXPECT_EQ(TextProperty(Window(notice), "WM_NAME", &type), "Vindara 1.0 \xE5\xE4\xF6 ?");
  EXPECT_EQ(type, XA_STRING);
  PeerSelect(leader, PropertyChangeMask);
  backend_->SetCaption(before, "Efter");
  backend_->SetAppTitle("Vindara!");
  FlushBackend();
  // The server handles a client's requests in order: the last one seen means all are done.
  ASSERT_TRUE(PeerAwait([&](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == leader && e.xproperty.atom == AtomOf("_NET_WM_ICON_NAME");
  }));
  EXPECT_EQ(TextProperty(Window(before), "_NET_WM_NAME"), "Efter");
  EXPECT_EQ(TextProperty(leader, "WM_NAME"), "Vindara!");

  // Notice boxes: modal, transient for their owner, not in the task bar.
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(peer_, Window(notice), &owner));
  EXPECT_EQ(owner, Window(before));
  EXPECT_TRUE(HasAtom(Window(notice), "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(HasAtom(Window(notice), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(HasAtom(Window(before), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
}

// Where no manager keeps the application window out of sight, the form shown last carries the
// one entry; a box never does, and a hidden form hands it back.
TEST_F(X11Test, TheFormShownLastCarriesTheOneTaskbarEntry) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle intro = Show(DialogParams("Form1", 10, 10, 100, 80));
  NativeHandle progress = backend_->CreateWindow(FullScreenParams("Form2"));
  NativeHandle capture = backend_->CreateWindow(FullScreenParams("Form3"));
  NativeHandle notice = backend_->CreateWindow(NoticeParams("Vindara", 50, 50, 200, 90, intro));

  auto entries = [&] {
    std::vector<NativeHandle> in;
    for (NativeHandle h : {intro, progress, capture, notice})
      if (!HasAtom(Window(h), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR")) in.push_back(h);
    return in;
  };
  auto holds = [&](std::vector<NativeHandle> want) {
    int64_t end = NowMs() + kEventTimeoutMs;
    while (entries() != want && NowMs() < end) FlushBackend();
    return entries() == want;
  };
  EXPECT_TRUE(holds({intro}));
  backend_->ShowWindow(notice);
  EXPECT_TRUE(holds({intro})) << "a box has no entry";
  backend_->HideWindow(notice);
  backend_->HideWindow(intro);
  backend_->ShowWindow(progress);
  EXPECT_TRUE(holds({progress}));
  backend_->ShowWindow(capture);
  EXPECT_TRUE(holds({capture})) << "one entry while two forms are visible";
  EXPECT_TRUE(HasAtom(Window(progress), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_PAGER"));
  backend_->HideWindow(capture);
  EXPECT_TRUE(holds({progress}));
  // A frameless form has no close box: a close request comes from its entry, which stands for the
  // application.
  SendDeleteWindow(Window(progress));
  ASSERT_TRUE(PumpUntil([](const Event& e) { return e.type == EventType::TaskbarClose; }));
  EXPECT_FALSE(Seen(EventType::Close, progress));
}

// A box that waits for the user is never kept minimised: asked to, it stays on the screen and the
// application hears it is restored.
TEST_F(X11Test, ANoticeAskedToMinimiseRestoresTheApplication) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle form = Show(DialogParams("Form2", 10, 10, 100, 80));
  backend_->SetMinimized(form, true);
  NativeHandle notice = backend_->CreateWindow(NoticeParams("Vindara", 50, 50, 200, 90));
  backend_->ShowWindow(notice);
  backend_->SetMinimized(notice, true);
  ASSERT_TRUE(PumpUntil(EventType::Restore, notice));
  ASSERT_TRUE(Seen(EventType::Activate, notice) || PumpUntil(EventType::Activate, notice));
  XWindowAttributes attrs;
  XGetWindowAttributes(peer_, Window(notice), &attrs);
  EXPECT_EQ(attrs.map_state, IsViewable);
}

// A box that closes and a window its handler shows next, in one pass of the loop: the window
// manager must see the new window before the box goes, the box must go only once the new window
// has the focus, and the manager be asked to activate the new window only. Otherwise a manager
// that keeps the focus with a full-screen window (fluxbox) gives it back to the window behind the
// box, when it sees the box go while it still thinks the box has it, and refuses the new one,
// which then stays behind.
TEST_F(X11Test, AWindowShownAsABoxClosesReachesTheManagerFirst) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The second client is the window manager: it maps what it is asked to and notes the order.
  Window check = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  for (Window w : {Root(), check})
    XChangeProperty(peer_, w, AtomOf("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  XSelectInput(peer_, Root(), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(peer_, False);

  NativeHandle progress = backend_->CreateWindow(FullScreenParams("Form2"));
  NativeHandle capture = backend_->CreateWindow(FullScreenParams("Form3"));
  NativeHandle box = backend_->CreateWindow(NoticeParams("Vindara", 400, 300, 200, 90, progress));
  auto name = [&](Window w) {
    return w == Window(progress) ? "progress" : w == Window(capture) ? "capture" : w == Window(box) ? "box" : "other";
  };
  std::vector<std::string> log;
  auto manage = [&](const XEvent& e) {
    if (e.type == MapRequest) {
      XMapWindow(peer_, e.xmaprequest.window);
      log.push_back(std::string("map ") + name(e.xmaprequest.window));
    } else if (e.type == UnmapNotify && !e.xunmap.send_event) {
      log.push_back(std::string("unmap ") + name(e.xunmap.window));
    } else if (e.type == ClientMessage && e.xclient.message_type == AtomOf("_NET_ACTIVE_WINDOW")) {
      log.push_back(std::string("activate ") + name(e.xclient.window));
    } else if (e.type == FocusIn && e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyPointer) {
      log.push_back(std::string("focus ") + name(e.xfocus.window));
    }
    return false;
  };
  // Shown and mapped as the manager would: the peer maps, the backend hears its window came.
  auto showManaged = [&](NativeHandle w) {
    backend_->ShowWindow(w);
    FlushBackend();
    ASSERT_TRUE(PeerAwait([&](const XEvent& e) { manage(e); return e.type == MapRequest; }));
    XSync(peer_, False);
    ASSERT_TRUE(PumpUntil(EventType::Activate, w));
  };
  // What has reached the manager by now.
  auto drain = [&] {
    XSync(peer_, False);
    while (XPending(peer_)) {
      XEvent e;
      XNextEvent(peer_, &e);
      manage(e);
    }
  };
  ASSERT_NO_FATAL_FAILURE(showManaged(progress));
  ASSERT_NO_FATAL_FAILURE(showManaged(box));
  // As a manager does, it follows who has the focus, in the order the server hands it on.
  XSelectInput(peer_, Window(capture), FocusChangeMask);
  drain();
  log.clear();

  // One pass: the box goes, the application hands the activation back to the window behind it,
  // and the handler the box returns to shows the capture window.
  backend_->HideWindow(box);
  backend_->ActivateWindow(progress);
  backend_->DestroyWindow(box);
  backend_->ShowWindow(capture);
  backend_->ActivateWindow(capture);
  FlushBackend();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  auto logged = [&](const std::string& entry) { return at(entry) < std::ptrdiff_t(log.size()); };
  ASSERT_TRUE(PeerAwait([&](const XEvent& e) {
    manage(e);
    return logged("map capture");
  }));
  XSync(peer_, False);
  ASSERT_TRUE(Seen(EventType::Activate, capture) || PumpUntil(EventType::Activate, capture));
  FlushBackend();
  if (!logged("unmap box")) {
    ASSERT_TRUE(PeerAwait([&](const XEvent& e) {
      manage(e);
      return logged("unmap box");
    }));
  }
  drain();
  std::string order;
  for (const std::string& entry : log) order += entry + "; ";
  EXPECT_LT(at("map capture"), at("unmap box")) << order;
  EXPECT_LT(at("focus capture"), at("unmap box")) << order;
  EXPECT_EQ(std::count(log.begin(), log.end(), "activate progress"), 0) << order;
  EXPECT_EQ(std::count(log.begin(), log.end(), "activate capture"), 1) << order;
}

// Whether a manager runs decides how a window is shown: with one, it carries the time of the
// user's action, which the manager's focus-stealing prevention reads; without, nobody reads it.
// A manager that starts, or one that ends and leaves its root property behind, changes that for
// the very next window, with no event read by the loop in between.
TEST_F(X11Test, AManagerThatComesOrGoesChangesHowTheNextWindowIsShown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto userTime = [&](const char* caption) {
    NativeHandle w = backend_->CreateWindow(DialogParams(caption, 0, 0, 50, 50));
    backend_->ShowWindow(w);
    FlushBackend();
    XSync(peer_, False);
    return !LongProperty(Window(w), "_NET_WM_USER_TIME").empty();
  };
  EXPECT_FALSE(userTime("bare"));

  Window check = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  for (Window w : {Root(), check})
    XChangeProperty(peer_, w, AtomOf("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(peer_, False);
  EXPECT_TRUE(userTime("managed"));
  EXPECT_TRUE(userTime("managed still"));

  XDestroyWindow(peer_, check);
  XSync(peer_, False);
  EXPECT_FALSE(userTime("after"));
}

TEST_F(X11Test, CloseRequestFromAnotherClientArrivesAsClose) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle a = Show(DialogParams("A", 0, 0, 50, 50));
  NativeHandle b = Show(DialogParams("B", 60, 0, 50, 50));
  SendDeleteWindow(Window(b));
  ASSERT_TRUE(PumpUntil([](const Event& e) { return e.type == EventType::Close; }));
  EXPECT_EQ(events_.back().window, b);
  EXPECT_FALSE(Seen(EventType::Close, a));
}

TEST_F(X11Test, BlankCursorHasAnEmptyImage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int eventBase, errorBase;
  ASSERT_TRUE(XFixesQueryExtension(peer_, &eventBase, &errorBase));
  NativeHandle w = backend_->CreateWindow(DialogParams("Form3", 100, 100, 200, 150));
  backend_->SetCursor(w, kBlankCursor);
  backend_->ShowWindow(w);
  ASSERT_TRUE(PumpUntil(EventType::Activate, w));

  auto opaquePixels = [&](int x, int y) {
    XWarpPointer(peer_, 0, Root(), 0, 0, 0, 0, x, y);
    XSync(peer_, False);
    XFixesCursorImage* image = XFixesGetCursorImage(peer_);
    int opaque = 0;
    for (int i = 0; i < image->width * image->height; ++i) opaque += (image->pixels[i] >> 24) != 0;
    XFree(image);
    return opaque;
  };
  EXPECT_GT(opaquePixels(20, 20), 0) << "the root window's cursor is visible";
  EXPECT_EQ(opaquePixels(180, 160), 0) << "inside the window the cursor is blank";
}

TEST_F(X11Test, WaitEventReturnsFalseAtTheDeadlineAndSignalsEndTheSession) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Event e;
  int64_t deadline = backend_->Now() + 150;
  EXPECT_FALSE(backend_->WaitEvent(e, deadline));
  EXPECT_GE(backend_->Now(), deadline);
  EXPECT_FALSE(backend_->WaitEvent(e, backend_->Now() - 1)) << "a passed deadline";

  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    kill(getpid(), sig);
    ASSERT_TRUE(backend_->WaitEvent(e, backend_->Now() + kEventTimeoutMs));
    EXPECT_EQ(e.type, EventType::EndSession);
  }
  EXPECT_FALSE(backend_->WaitEvent(e, backend_->Now() + 10)) << "one signal, one EndSession";
}

// A request that reaches the program while the loop flushes on its way to sleep: Xlib's flush
// reads it off the connection, and the loop must not then sleep as if nothing had come.
TEST_F(X11Test, AnEventReadWhileTheLoopFlushesIsHandedOutAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle w = Show(DialogParams("A", 0, 0, 50, 50));
  FlushBackend();
  bool arrived = false;
  beforeFlush = [&](Display* display) {
    SendDeleteWindow(Window(w));
    pollfd pfd{ConnectionNumber(display), POLLIN, 0};
    arrived = poll(&pfd, 1, kEventTimeoutMs) == 1;
  };
  Event e;
  // Left in Xlib's queue, the request would come out only when the wait ended at the deadline.
  int64_t start = backend_->Now();
  ASSERT_TRUE(backend_->WaitEvent(e, start + 3000));
  EXPECT_LT(backend_->Now(), start + 1000) << "the loop slept with the close request in Xlib's queue";
  EXPECT_TRUE(arrived) << "the flush came before the request could arrive";
  EXPECT_EQ(e.type, EventType::Close);
  EXPECT_EQ(e.window, w);
  beforeFlush = nullptr;
}

TEST_F(X11Test, LostServerEndsTheSessionAndLaterCallsDoNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle w = Show(DialogParams("Form1", 10, 10, 300, 200));
  XCloseDisplay(peer_);
  peer_ = nullptr;
  server_->Kill();

  Event e;
  int64_t killed = backend_->Now();
  ASSERT_TRUE(backend_->WaitEvent(e, killed + kEventTimeoutMs));
  EXPECT_EQ(e.type, EventType::EndSession);
  EXPECT_LT(backend_->Now() - killed, 1000);

  TBitmap backing(300, 200);
  backend_->Present(w, backing, {0, 0, 300, 200});
  backend_->SetCaption(w, "x");
  backend_->ShowWindow(w);
  backend_->ActivateWindow(w);
  backend_->SetCursor(w, kBlankCursor);
  backend_->CreateWindow(DialogParams("Form2", 10, 10, 300, 200));
  backend_->DestroyWindow(w);
  EXPECT_FALSE(backend_->WaitEvent(e, backend_->Now() + 20));
  backend_.reset();
}

TEST_F(X11Test, KeysAndButtonsBecomeBackendEvents) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle w = Show(DialogParams("Form2", 0, 0, 200, 100));
  Window win = Window(w);

  auto send = [&](int type, unsigned keycodeOrButton, unsigned state, int x = 5, int y = 6) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = win;
    e.xkey.root = Root();
    e.xkey.x = x;
    e.xkey.y = y;
    e.xkey.state = state;
    e.xkey.keycode = keycodeOrButton;  // xbutton.button and xmotion.is_hint share this layout
    e.xkey.same_screen = True;
    if (type == ButtonPress || type == ButtonRelease) e.xbutton.button = keycodeOrButton;
    long mask = type == KeyPress ? KeyPressMask
              : type == ButtonPress ? ButtonPressMask
              : type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask;
    XSendEvent(peer_, win, False, mask, &e);
  };
  struct KeyCase {
    KeySym sym;
    unsigned state;
    Key key;
    bool shift, ctrl;
    char32_t ch;
  };
  const KeyCase keys[] = {
      {XK_Return, 0, Key::Return, false, false, 0},
      {XK_KP_Enter, 0, Key::Return, false, false, 0},
      {XK_space, 0, Key::Space, false, false, U' '},
      {XK_Escape, 0, Key::Escape, false, false, 0},
      {XK_Tab, 0, Key::Tab, false, false, 0},
      {XK_Tab, ShiftMask, Key::Tab, true, false, 0},  // arrives as ISO_Left_Tab
      {XK_Up, 0, Key::Up, false, false, 0},
      {XK_Down, 0, Key::Down, false, false, 0},
      {XK_Left, 0, Key::Left, false, false, 0},
      {XK_Right, 0, Key::Right, false, false, 0},
      {XK_BackSpace, 0, Key::Backspace, false, false, 0},
      {XK_Delete, 0, Key::Delete, false, false, 0},
      {XK_Home, 0, Key::Home, false, false, 0},
      {XK_End, 0, Key::End, false, false, 0},
      {XK_Insert, ControlMask, Key::Insert, false, true, 0},
      {XK_F10, ShiftMask, Key::F10, true, false, 0},
      {XK_Menu, 0, Key::Menu, false, false, 0},
      {XK_c, ControlMask, Key::Char, false, true, U'c'},  // a shortcut: the letter, not its control code
      {XK_a, 0, Key::Char, false, false, U'a'},
      {XK_a, ShiftMask, Key::Char, true, false, U'A'},
      {XK_a, ControlMask, Key::Char, false, true, U'a'},
      {XK_KP_1, Mod2Mask, Key::Char, false, false, U'1'},  // keypad with Num Lock
  };
  for (const KeyCase& k : keys) send(KeyPress, XKeysymToKeycode(peer_, k.sym), k.state);
  XFlush(peer_);
  size_t keyCount = 0;
  ASSERT_TRUE(PumpUntil([&](const Event& e) { return e.type == EventType::Key && ++keyCount == std::size(keys); }));
  std::vector<Event> got;
  for (const Event& e : events_)
    if (e.type == EventType::Key) got.push_back(e);
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(XKeysymToString(keys[i].sym) + std::string(keys[i].state ? " with modifier" : ""));
    EXPECT_EQ(got[i].window, w);
    EXPECT_EQ(got[i].key, keys[i].key);
    EXPECT_EQ(got[i].shift, keys[i].shift);
    EXPECT_EQ(got[i].ctrl, keys[i].ctrl);
    if (keys[i].key == Key::Char || keys[i].ch) {
      EXPECT_EQ(got[i].ch, keys[i].ch);
    }
  }

  // A Swedish key added to the layout while running: the backend must follow the new mapping.
  int minCode, maxCode, perCode;
  XDisplayKeycodes(peer_, &minCode, &maxCode);
  KeySym* map = XGetKeyboardMapping(peer_, KeyCode(minCode), maxCode - minCode + 1, &perCode);
  int spare = 0;
  for (int code = maxCode; code >= minCode && !spare; --code) {
    bool empty = true;
    for (int j = 0; j < perCode; ++j) empty &= map[(code - minCode) * perCode + j] == NoSymbol;
    if (empty) spare = code;
  }
  XFree(map);
  ASSERT_NE(spare, 0);
  KeySym aring = XK_aring;
  XChangeKeyboardMapping(peer_, spare, 1, &aring, 1);
  XSync(peer_, False);
  send(KeyPress, unsigned(spare), 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil(EventType::Key, w));
  EXPECT_EQ(events_.back().key, Key::Char);
  EXPECT_EQ(events_.back().ch, U'\u00E5');

  events_.clear();
  send(ButtonPress, Button4, 0);  // a wheel step is no click
  send(MotionNotify, 0, ShiftMask, 7, 8);
  send(ButtonPress, Button1, ControlMask, 9, 10);
  send(ButtonRelease, Button1, 0, 11, 12);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil(EventType::MouseUp, w));
  std::vector<Event> mouse;
  for (const Event& e : events_)
    if (e.type == EventType::MouseDown || e.type == EventType::MouseUp || e.type == EventType::MouseMove)
      mouse.push_back(e);
  ASSERT_EQ(mouse.size(), 3u);
  EXPECT_EQ(mouse[0].type, EventType::MouseMove);
  EXPECT_EQ(mouse[0].pos, (TPoint{7, 8}));
  EXPECT_TRUE(mouse[0].shift);
  EXPECT_EQ(mouse[1].type, EventType::MouseDown);
  EXPECT_EQ(mouse[1].pos, (TPoint{9, 10}));
  EXPECT_EQ(mouse[1].button, 1);
  EXPECT_TRUE(mouse[1].ctrl);
  EXPECT_EQ(mouse[2].pos, (TPoint{11, 12}));
}

// ---------------------------------------------------------------------------------------------
// Presenting: what the bitmap holds is what the screen shows, exactly on true colour, nearest
// palette colour on 8 bits, whether the pixels go through shared memory or the socket.

struct PresentCase {
  int depth;
  bool shm;  // the server offers MIT-SHM
};

class X11PresentTest : public X11Test, public ::testing::WithParamInterface<PresentCase> {
 protected:
  void StartServer() {
    const PresentCase& c = GetParam();
    std::vector<std::string> options;
    if (!c.shm) options = {"-extension", "MIT-SHM"};
    ASSERT_NO_FATAL_FAILURE(Start(Wm::Bare, "1024x768x" + std::to_string(c.depth), options));
    ASSERT_EQ(backend_->ScreenDepth(), c.depth);
  }

  // The window's pixels as 0x00RRGGBB, read by the second client.
  std::vector<uint32_t> ScreenPixels(NativeHandle w, int width, int height) {
    XImage* image = XGetImage(peer_, Window(w), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (!image) return out;
    XWindowAttributes attrs;
    XGetWindowAttributes(peer_, Window(w), &attrs);
    std::vector<XColor> cells(GetParam().depth == 8 ? 256 : 0);
    for (size_t i = 0; i < cells.size(); ++i) cells[i].pixel = i;
    if (!cells.empty()) XQueryColors(peer_, attrs.colormap, cells.data(), 256);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        if (cells.empty()) {
          out.push_back(uint32_t(pixel & 0xFFFFFF));
        } else {
          const XColor& c = cells[pixel & 0xFF];
          out.push_back(uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8));
        }
      }
    XDestroyImage(image);
    return out;
  }
};

// Largest difference of one channel.
int ChannelError(uint32_t a, uint32_t b) {
  int error = 0;
  for (int shift : {16, 8, 0}) error = std::max(error, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return error;
}

TEST_P(X11PresentTest, PresentedPixelsReachTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const PresentCase& c = GetParam();
  // Large enough for shared memory where the server offers it.
  const int width = 700, height = 500;
  NativeHandle w = Show(DialogParams("Form2", 20, 30, width, height));
  ASSERT_TRUE(Seen(kExpose, w) || PumpUntil(kExpose, w));

  TBitmap backing;
  backend_->PrepareBacking(w, backing, {width, height});
  ASSERT_EQ(backing.Width(), width);
  ASSERT_EQ(backing.Height(), height);
  ASSERT_EQ(backing.PixelFormat(), pf32bit);
  // The segment only pays where the screen takes our pixels as they are.
  EXPECT_EQ(backing.Memory() != nullptr, c.shm && c.depth == 24);

  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      backing.Row32(y)[x] = uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x + y) * 3 & 0xFF);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) backing.Row32(y)[x] = 0xFF0000;  // pure red is in every palette

  const TRect small{0, 0, 40, 30};
  const TRect large{0, 50, width + 50, 460};  // clipped to the bitmap
  backend_->Present(w, backing, small);
  backend_->Present(w, backing, large);
  FlushBackend();

  // Nearest colour of a cube with steps of 51 is never further than 25.5 in each channel, so the
  // nearest of cube and greys is within sqrt(3) * 25.5 < 45 overall.
  const int tolerance = c.depth == 8 ? 44 : 0;
  const TRect presented[] = {small, large.Intersect({0, 0, width, height})};
  int mismatches = 0;
  double meanError = 0;
  std::vector<uint32_t> screen;
  // The present does not wait for the server; the second client waits until the pixels are there.
  for (int64_t end = NowMs() + kEventTimeoutMs; NowMs() < end;) {
    screen = ScreenPixels(w, width, height);
    ASSERT_EQ(screen.size(), size_t(width) * height);
    mismatches = 0;
    long errorSum = 0, compared = 0;
    for (const TRect& r : presented)
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
          int error = ChannelError(backing.Row32(y)[x], screen[size_t(y) * width + size_t(x)]);
          errorSum += error;
          ++compared;
          mismatches += error > tolerance;
        }
    meanError = double(errorSum) / double(compared);
    if (mismatches == 0) break;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(screen[5 * width + 5], 0xFF0000u);
  if (c.depth == 8) {
    EXPECT_LT(meanError, 20.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, X11PresentTest,
                         ::testing::Values(PresentCase{24, true}, PresentCase{8, true}, PresentCase{24, false}),
                         [](const auto& info) {
                           return "Depth" + std::to_string(info.param.depth) + (info.param.shm ? "" : "WithoutShm");
                         });

TEST_F(X11Test, SmallWindowsKeepTheirPixelsOnTheHeapAndResizingMovesThem) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle w = Show(DialogParams("Form1", 0, 0, 1000, 700));
  TBitmap backing;
  struct Step {
    TSize size;
    bool shared;
  } steps[] = {{{337, 289}, false}, {{1000, 700}, true}, {{1000, 700}, true}, {{640, 479}, false}, {{800, 600}, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.size.cx) + "x" + std::to_string(step.size.cy));
    backend_->PrepareBacking(w, backing, step.size);
    EXPECT_EQ(backing.Width(), step.size.cx);
    EXPECT_EQ(backing.Height(), step.size.cy);
    EXPECT_EQ(backing.Memory() != nullptr, step.shared);
    backing.Row32(step.size.cy - 1)[step.size.cx - 1] = 0x123456;  // every row is there to draw into
  }
  backing.Release();
  EXPECT_EQ(backing.Memory(), nullptr);
  EXPECT_EQ(backing.Width(), 0);
}

// One screen of pixels: a window that gives up its segment while another of its size comes up
// hands it over, and nothing is kept once the loop waits.
TEST_F(X11Test, ASegmentGivenUpPassesToTheNextWindowAndIsGoneWhenTheLoopWaits) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle progress = Show(FullScreenParams("Form2")), capture = Show(FullScreenParams("Form3"));
  const long screen = 1024 * 768 * 4;
  TBitmap under, over;
  backend_->PrepareBacking(progress, under, {1024, 768});
  for (int y = 0; y < 768; ++y) std::fill_n(under.Row32(y), 1024, 0x00FF00u);
  backend_->Present(progress, under, {0, 0, 1024, 768});
  EXPECT_EQ(SharedMemoryMapped(), screen);

  under.Release();  // covered
  backend_->PrepareBacking(capture, over, {1024, 768});
  ASSERT_NE(over.Memory(), nullptr);
  EXPECT_EQ(SharedMemoryMapped(), screen) << "the capture window took the progress window's segment";
  for (int y = 0; y < 768; ++y) std::fill_n(over.Row32(y), 1024, 0x0000FFu);
  backend_->Present(capture, over, {0, 0, 1024, 768});
  backend_->PrepareBacking(capture, over, {1024, 768});
  XImage* image = XGetImage(peer_, Window(capture), 0, 0, 1024, 768, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 512, 384) & 0xFFFFFF, 0x0000FFu) << "presented from the segment handed over";
  XDestroyImage(image);

  over.Release();  // hidden
  EXPECT_EQ(SharedMemoryMapped(), screen) << "kept while the loop is busy";
  Event e;
  for (int64_t until = backend_->Now() + 10; backend_->WaitEvent(e, until);) {
  }
  EXPECT_EQ(SharedMemoryMapped(), 0) << "gone once the loop waited";
}

// A large repaint goes to the server in bands, so that it copies one while the next is painted;
// but a compositing manager may show a frame between two bands, the top new and the rest old, so
// while one owns the screen's compositing selection the repaint goes in one put. A compositor
// announces itself as ICCCM has managers do, and its owner window going is its end.
TEST_F(X11Test, ALargeRepaintGoesInBandsOnlyWhileNothingComposites) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle capture = Show(FullScreenParams("Form3"));
  NativeHandle dialog = Show(DialogParams("Vindara 1.0", 0, 0, 337, 289));
  TBitmap large, small;
  backend_->PrepareBacking(capture, large, {1024, 768});
  backend_->PrepareBacking(dialog, small, {337, 289});
  const TRect all{0, 0, 1024, 768};
  EXPECT_EQ(backend_->PresentBands(large, all), 3) << "about a megabyte a band";
  EXPECT_EQ(backend_->PresentBands(large, {0, 0, 1024, 200}), 1);
  EXPECT_EQ(backend_->PresentBands(small, {0, 0, 337, 289}), 1) << "pixels sent through the socket";

  Atom selection = AtomOf("_NET_WM_CM_S0");
  Window owner = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  AnnounceManager(selection, owner);
  FlushBackend();
  EXPECT_EQ(backend_->PresentBands(large, all), 1) << "a compositor announced itself";

  XDestroyWindow(peer_, owner);
  XSync(peer_, False);
  FlushBackend();
  EXPECT_EQ(backend_->PresentBands(large, all), 3) << "the compositor's window went";

  // One already running when the program starts is asked for, with no announcement to hear.
  backend_.reset();
  owner = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(peer_, selection, owner, CurrentTime);
  XSync(peer_, False);
  backend_ = gui::CreateX11Backend();
  capture = Show(FullScreenParams("Form3"));
  TBitmap again;
  backend_->PrepareBacking(capture, again, {1024, 768});
  EXPECT_EQ(backend_->PresentBands(again, all), 1);
}

// A put from shared memory is read by the server later; drawing again must wait for that, or the
// screen shows the next frame half drawn.
TEST_F(X11Test, DrawingAgainWaitsUntilTheServerHasReadThePresentedPixels) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int width = 1024, height = 768;
  NativeHandle w = Show(FullScreenParams("Form3"));
  TBitmap backing;
  for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF00FFu}) {
    SCOPED_TRACE(colour);
    backend_->PrepareBacking(w, backing, {width, height});
    ASSERT_NE(backing.Memory(), nullptr);
    for (int y = 0; y < height; ++y) std::fill_n(backing.Row32(y), width, colour);
    backend_->Present(w, backing, {0, 0, width, height});
    backend_->PrepareBacking(w, backing, {width, height});
    // Not presented: the screen must not show any of it.
    for (int y = 0; y < height; ++y) std::fill_n(backing.Row32(y), width, 0xFFFFFFu);
    XImage* image = XGetImage(peer_, Window(w), 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int y = 0; y < height; y += 3)
      for (int x = 0; x < width; x += 3) wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != colour;
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Behaviour that depends on whether a window manager runs.

class X11WmTest : public X11Test, public ::testing::WithParamInterface<Wm> {};

}  // namespace

void PrintTo(XServer::Wm wm, std::ostream* os) { *os << (wm == XServer::Wm::Bare ? "bare" : "openbox"); }

namespace {

TEST_P(X11WmTest, DialogFrameCornerAtOuterPosAndActivationFollowsFocus) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  NativeHandle dialog = Show(DialogParams("Vindara 1.0", 192, 114, 337, 289));
  ASSERT_TRUE(Seen(kExpose, dialog) || PumpUntil(kExpose, dialog));

  Window frame = TopLevel(Window(dialog));
  EXPECT_EQ(OuterRect(frame).Left, 192);
  EXPECT_EQ(OuterRect(frame).Top, 114);
  TRect client = ClientRect(Window(dialog));
  EXPECT_EQ(client.Width(), 337);
  EXPECT_EQ(client.Height(), 289);
  gui::FrameInsets insets = backend_->Insets(FrameKind::Dialog);
  if (GetParam() == Wm::Bare) {
    EXPECT_EQ(frame, Window(dialog));
    EXPECT_EQ(insets.left + insets.top + insets.right + insets.bottom, 0);
  } else {
    std::vector<long> extents = LongProperty(Window(dialog), "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(insets.left, extents[0]);
    EXPECT_EQ(insets.right, extents[1]);
    EXPECT_EQ(insets.top, extents[2]);
    EXPECT_EQ(insets.bottom, extents[3]);
    EXPECT_GT(insets.top, 0);
    EXPECT_EQ(client.Left, 192 + insets.left);
    EXPECT_EQ(client.Top, 114 + insets.top);
  }
  EXPECT_EQ(backend_->Insets(FrameKind::Borderless).top, 0);

  // A notice takes the focus from its owner; back to the owner when it goes away.
  NativeHandle notice = Show(NoticeParams("Meddelande", 300, 300, 200, 100, dialog));
  EXPECT_TRUE(Seen(EventType::Deactivate, dialog));
  backend_->HideWindow(notice);
  backend_->ActivateWindow(dialog);
  ASSERT_TRUE(PumpUntil(EventType::Activate, dialog));
  EXPECT_TRUE(Seen(EventType::Deactivate, notice));
  XWindowAttributes attrs;
  XGetWindowAttributes(peer_, Window(notice), &attrs);
  EXPECT_EQ(attrs.map_state, IsUnmapped);
}

TEST_P(X11WmTest, BorderlessMaximizedWindowCoversTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  WindowParams params = FullScreenParams("Form3");
  params.outerPos = {100, 100};
  NativeHandle w = Show(params);
  EXPECT_EQ(ClientRect(Window(w)), (TRect{0, 0, 1024, 768}));
  EXPECT_EQ(OuterRect(TopLevel(Window(w))), (TRect{0, 0, 1024, 768}));
  EXPECT_TRUE(HasAtom(Window(w), "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"));
}

TEST_P(X11WmTest, IconifiedByOthersIsMinimizeAndMappedAgainIsRestore) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  NativeHandle w = Show(DialogParams("Form1", 50, 50, 200, 100));
  NativeHandle other = Show(DialogParams("Form2", 300, 50, 200, 100));

  // Hiding our own window is no minimise: a close request sent once it is hidden arrives first.
  PeerSelect(Window(other), StructureNotifyMask);
  backend_->HideWindow(other);
  FlushBackend();
  ASSERT_TRUE(PeerAwait([&](const XEvent& e) { return e.type == UnmapNotify && e.xunmap.window == Window(other); }));
  SendDeleteWindow(Window(w));
  ASSERT_TRUE(PumpUntil(EventType::Close, w));
  EXPECT_FALSE(Seen(EventType::Minimize, other));

  if (GetParam() == Wm::Bare) {
    XUnmapWindow(peer_, Window(w));
  } else {
    XIconifyWindow(peer_, Window(w), DefaultScreen(peer_));
  }
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil(EventType::Minimize, w));

  if (GetParam() == Wm::Bare) {
    XMapWindow(peer_, Window(w));
  } else {
    // What a task bar does when the entry is clicked.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(w);
    e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(peer_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil(EventType::Restore, w));

  // The application minimising itself is not reported back to it.
  events_.clear();
  backend_->SetMinimized(w, true);
  backend_->SetMinimized(w, false);
  SendDeleteWindow(Window(w));
  ASSERT_TRUE(PumpUntil(EventType::Close, w));
  EXPECT_FALSE(Seen(EventType::Minimize, w));
}

// Under openbox the application window carries the entry: mapped iconic, titled "Vindara", every
// form out of the task bar. A click on it (the task bar restores it) minimises the program in front
// and brings a minimised one back; the leader goes back out of sight either way. With no window of
// ours shown it leaves the task bar, and comes back iconic with the next window.
TEST_F(X11Test, UnderOpenboxTheIconicApplicationWindowIsTheEntryWhileAWindowIsShown) {
  ASSERT_NO_FATAL_FAILURE(Start(Wm::Openbox));
  backend_->SetAppTitle("Vindara");
  NativeHandle intro = Show(DialogParams("Vindara 1.0", 192, 114, 337, 289));
  XWMHints* hints = XGetWMHints(peer_, Window(intro));
  ASSERT_NE(hints, nullptr);
  Window leader = hints->window_group;
  XFree(hints);
  auto iconic = [&] {
    std::vector<long> state = LongProperty(leader, "WM_STATE");
    return !state.empty() && state[0] == IconicState;
  };
  auto listed = [&] {
    std::vector<long> clients = LongProperty(Root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), long(leader)) != clients.end();
  };
  auto active = [&] {
    std::vector<long> window = LongProperty(Root(), "_NET_ACTIVE_WINDOW");
    return !window.empty() && Window(window[0]) == Window(intro);
  };
  // Runs the loop as the application does, idle moments included, until `done` holds.
  auto runUntil = [&](const std::function<bool()>& done) {
    int64_t end = NowMs() + kEventTimeoutMs;
    Event e;
    while (!done() && NowMs() < end)
      if (backend_->WaitEvent(e, backend_->Now() + 20)) events_.push_back(e);
    return done();
  };
  auto clickEntry = [&] {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = leader;
    e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // source indication: a pager or task bar
    XSendEvent(peer_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(peer_);
  };
  auto isType = [](EventType type) { return [type](const Event& ev) { return ev.type == type; }; };

  EXPECT_TRUE(runUntil([&] { return iconic() && listed() && active(); }));
  EXPECT_EQ(TextProperty(leader, "_NET_WM_NAME"), "Vindara");
  EXPECT_FALSE(HasAtom(leader, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(HasAtom(Window(intro), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));

  clickEntry();
  ASSERT_TRUE(PumpUntil(isType(EventType::Minimize))) << "a click on the entry of the program in front";
  EXPECT_FALSE(std::any_of(events_.begin(), events_.end(), isType(EventType::Restore)));
  EXPECT_TRUE(runUntil(iconic)) << "back out of sight";
  backend_->SetMinimized(intro, true);  // what the application does on Minimize
  clickEntry();
  ASSERT_TRUE(PumpUntil(isType(EventType::Restore))) << "a click on the entry of the minimised program";
  EXPECT_TRUE(runUntil(iconic)) << "back out of sight";

  backend_->HideWindow(intro);
  EXPECT_TRUE(runUntil([&] { return !listed() && LongProperty(leader, "WM_STATE").empty(); }))
      << "no entry while no window is shown";
  backend_->ShowWindow(intro);
  EXPECT_TRUE(runUntil([&] { return iconic() && listed(); })) << "the entry back, iconic, with the window";
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(peer_, leader, &attrs));
  EXPECT_NE(attrs.map_state, IsViewable) << "the leader never shows on the screen";
}

// Once a window is hidden, openbox reports a zero frame for it; the frames of the windows it
// manages are still what they were, so a notice is still centred.
TEST_F(X11Test, AHiddenWindowsZeroFrameIsNoFrameSize) {
  ASSERT_NO_FATAL_FAILURE(Start(Wm::Openbox));
  NativeHandle dialog = Show(DialogParams("Vindara 1.0", 192, 114, 337, 289));
  int64_t end = NowMs() + kEventTimeoutMs;
  while (LongProperty(Window(dialog), "_NET_FRAME_EXTENTS").size() != 4 && NowMs() < end) FlushBackend();
  FlushBackend();
  gui::FrameInsets before = backend_->Insets(FrameKind::Notice);
  ASSERT_GT(before.top, 0);
  PeerSelect(Window(dialog), PropertyChangeMask);
  backend_->HideWindow(dialog);
  FlushBackend();
  auto zero = [&] {
    std::vector<long> extents = LongProperty(Window(dialog), "_NET_FRAME_EXTENTS");
    return extents.size() == 4 && extents[0] + extents[1] + extents[2] + extents[3] == 0;
  };
  ASSERT_TRUE(PeerAwait([&](const XEvent& ev) { return ev.type == PropertyNotify && zero(); }));
  FlushBackend();
  gui::FrameInsets after = backend_->Insets(FrameKind::Notice);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
}

// ---------------------------------------------------------------------------------------------
// Copy and paste, as another program asks for it (ICCCM): the selection's owner, the forms the
// text comes in, and what becomes of a selection another client takes.

class X11SelectionTest : public X11Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start());
    requestor_ = XCreateSimpleWindow(peer_, Root(), 0, 0, 1, 1, 0, 0, 0);
  }

  // Asks for `selection` as `target` and waits for the answer, letting the backend answer meanwhile.
  // False when the owner refused; `type` and the bytes (or 32-bit items as longs) otherwise.
  bool Convert(const char* selection, const char* target, Atom& type, std::string& bytes, std::vector<long>& items) {
    Atom property = AtomOf("VINDARA_TEST_PASTE");
    XDeleteProperty(peer_, requestor_, property);
    XConvertSelection(peer_, AtomOf(selection), AtomOf(target), property, requestor_, CurrentTime);
    XFlush(peer_);
    int64_t end = NowMs() + kEventTimeoutMs;
    XEvent ev;
    for (;;) {
      if (XCheckTypedWindowEvent(peer_, requestor_, SelectionNotify, &ev)) break;
      if (NowMs() > end) {
        ADD_FAILURE() << "no answer for " << selection << " as " << target;
        return false;
      }
      Event e;
      if (backend_->WaitEvent(e, backend_->Now() + 10)) events_.push_back(e);
    }
    if (ev.xselection.property == 0) return false;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(peer_, requestor_, ev.xselection.property, 0, 1 << 20, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    bytes.clear();
    items.clear();
    if (data && format == 8) bytes.assign(reinterpret_cast<char*>(data), count);
    if (data && format == 32) items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return true;
  }
  std::string Text(const char* selection, const char* target, const char* expectedType) {
    Atom type = 0;
    std::string bytes;
    std::vector<long> items;
    if (!Convert(selection, target, type, bytes, items)) return "(refused)";
    EXPECT_EQ(type, AtomOf(expectedType)) << selection << " as " << target;
    return bytes;
  }

  Window requestor_ = 0;
};

TEST_F(X11SelectionTest, CopiedAndSelectedTextReachOtherProgramsAsUtf8AndLatin1) {
  const std::string copied = "Tekniska H\xC3\xB6gskola \nLydemark.", selected = "p\xC3\xA5 ";
  backend_->SetClipboardText(gui::ClipboardKind::Copy, copied);
  backend_->SetClipboardText(gui::ClipboardKind::Selection, selected);
  EXPECT_NE(XGetSelectionOwner(peer_, AtomOf("CLIPBOARD")), Window(0));
  EXPECT_NE(XGetSelectionOwner(peer_, XA_PRIMARY), Window(0));

  struct Case {
    const char* selection;
    const char* target;
    const char* type;
    std::string bytes;
  };
  const Case cases[] = {
      {"CLIPBOARD", "UTF8_STRING", "UTF8_STRING", copied},
      {"CLIPBOARD", "STRING", "STRING", "Tekniska H\xF6gskola \nLydemark."},
      {"PRIMARY", "UTF8_STRING", "UTF8_STRING", selected},
      {"PRIMARY", "STRING", "STRING", "p\xE5 "},
      {"CLIPBOARD", "image/png", "", "(refused)"},
      {"PRIMARY", "COMPOUND_TEXT", "", "(refused)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.selection, c.target, c.type), c.bytes) << c.selection << " " << c.target;

  Atom type = 0;
  std::string bytes;
  std::vector<long> items;
  ASSERT_TRUE(Convert("CLIPBOARD", "TARGETS", type, bytes, items));
  EXPECT_EQ(type, XA_ATOM);
  for (const char* target : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING"})
    EXPECT_NE(std::find(items.begin(), items.end(), long(AtomOf(target))), items.end()) << target;
  ASSERT_TRUE(Convert("PRIMARY", "TIMESTAMP", type, bytes, items));
  EXPECT_EQ(type, XA_INTEGER);
  EXPECT_EQ(items.size(), 1u);

  // A text too long for one request would need the INCR protocol, which is not offered: refused,
  // while the list of forms is still answered.
  long maxRequest = XExtendedMaxRequestSize(peer_) ? XExtendedMaxRequestSize(peer_) : XMaxRequestSize(peer_);
  backend_->SetClipboardText(gui::ClipboardKind::Copy, std::string(size_t(maxRequest) * 4, 'x'));
  EXPECT_EQ(Text("CLIPBOARD", "UTF8_STRING", "UTF8_STRING"), "(refused)");
  EXPECT_TRUE(Convert("CLIPBOARD", "TARGETS", type, bytes, items));

  // What Latin-1 lacks comes as '?' in STRING, and exactly in UTF8_STRING.
  backend_->SetClipboardText(gui::ClipboardKind::Copy, "5 \xE2\x82\xAC");
  EXPECT_EQ(Text("CLIPBOARD", "STRING", "STRING"), "5 ?");
  EXPECT_EQ(Text("CLIPBOARD", "UTF8_STRING", "UTF8_STRING"), "5 \xE2\x82\xAC");
}

TEST_F(X11SelectionTest, ASelectionTakenByAnotherProgramIsItsUntilTheNextCopy) {
  backend_->SetClipboardText(gui::ClipboardKind::Copy, "Vindara");
  Window ours = XGetSelectionOwner(peer_, AtomOf("CLIPBOARD"));
  ASSERT_NE(ours, Window(0));
  XSetSelectionOwner(peer_, AtomOf("CLIPBOARD"), requestor_, CurrentTime);
  XSync(peer_, False);
  FlushBackend();  // the backend hears of it
  EXPECT_EQ(XGetSelectionOwner(peer_, AtomOf("CLIPBOARD")), requestor_);
  // A request that reaches us late, addressed to the owner we were, is refused.
  XEvent late{};
  late.xselectionrequest.type = SelectionRequest;
  late.xselectionrequest.owner = ours;
  late.xselectionrequest.requestor = requestor_;
  late.xselectionrequest.selection = AtomOf("CLIPBOARD");
  late.xselectionrequest.target = AtomOf("UTF8_STRING");
  late.xselectionrequest.property = AtomOf("VINDARA_TEST_PASTE");
  late.xselectionrequest.time = CurrentTime;
  XSendEvent(peer_, ours, False, 0, &late);
  XFlush(peer_);
  XEvent answer;
  int64_t end = NowMs() + kEventTimeoutMs;
  while (!XCheckTypedWindowEvent(peer_, requestor_, SelectionNotify, &answer) && NowMs() < end) {
    Event e;
    if (backend_->WaitEvent(e, backend_->Now() + 10)) events_.push_back(e);
  }
  ASSERT_EQ(answer.type, SelectionNotify);
  EXPECT_EQ(answer.xselection.property, Atom(0));

  backend_->SetClipboardText(gui::ClipboardKind::Copy, "Vindara 1.0");
  EXPECT_EQ(XGetSelectionOwner(peer_, AtomOf("CLIPBOARD")), ours);
  EXPECT_EQ(Text("CLIPBOARD", "UTF8_STRING", "UTF8_STRING"), "Vindara 1.0");
}

// A menu is the program's own business: no window manager frames or moves it, and while it shows
// it holds the pointer and the keyboard, so a press anywhere reaches it and closes it.
TEST_P(X11WmTest, APopupIsOverrideRedirectAndHoldsThePointerAndKeyboard) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  NativeHandle owner = Show(DialogParams("Vindara 1.0", 192, 114, 337, 289));
  WindowParams p;
  p.frame = FrameKind::Popup;
  p.outerPos = {300, 200};
  p.client = {120, 150};
  p.transientFor = owner;
  NativeHandle menu = backend_->CreateWindow(p);
  ASSERT_NE(menu, NativeHandle(0));
  EXPECT_EQ(backend_->Insets(FrameKind::Popup).top, 0);
  FlushBackend();
  PeerSelect(Window(menu), StructureNotifyMask);
  backend_->ShowWindow(menu);
  FlushBackend();
  ASSERT_TRUE(PeerAwait([&](const XEvent& ev) { return ev.type == MapNotify; }));
  XWindowAttributes a;
  XGetWindowAttributes(peer_, Window(menu), &a);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(TopLevel(Window(menu)), Window(menu)) << "no frame around it";
  EXPECT_EQ(ClientRect(Window(menu)), (TRect{300, 200, 420, 350}));
  EXPECT_TRUE(HasAtom(Window(menu), "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU"));
  EXPECT_EQ(backend_->ClientToScreen(menu, {5, 6}), (TPoint{305, 206}));
  // Nobody else can have the pointer or the keyboard while it shows.
  EXPECT_EQ(XGrabPointer(peer_, Root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime),
            AlreadyGrabbed);
  EXPECT_EQ(XGrabKeyboard(peer_, Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), AlreadyGrabbed);
  // It takes no activation: the window it belongs to stays active.
  EXPECT_FALSE(Seen(EventType::Deactivate, owner));
  backend_->HideWindow(menu);
  FlushBackend();
  // The grabs go before the unmap; until the unmap is seen the server may not have taken them.
  ASSERT_TRUE(PeerAwait([&](const XEvent& ev) { return ev.type == UnmapNotify; }));
  EXPECT_EQ(XGrabPointer(peer_, Root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime),
            GrabSuccess);
  EXPECT_EQ(XGrabKeyboard(peer_, Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XUngrabPointer(peer_, CurrentTime);
  XUngrabKeyboard(peer_, CurrentTime);
  XSync(peer_, False);
}

TEST_F(X11Test, ASecondPressSoonAndNearIsADoubleClick) {
  ASSERT_NO_FATAL_FAILURE(Start());
  NativeHandle w = Show(DialogParams("Form2", 0, 0, 200, 100));
  NativeHandle other = Show(DialogParams("Form3", 300, 0, 200, 100));
  struct Press {
    NativeHandle window;
    unsigned button;
    Time time;
    int x, y;
    int clicks;
  };
  const Press presses[] = {
      {w, Button1, 1000, 10, 10, 1},
      {w, Button1, 1300, 12, 11, 2},   // within 400 ms and 4 pixels
      {w, Button1, 1500, 12, 11, 1},   // a third press starts anew
      {w, Button1, 2500, 12, 11, 1},   // too late
      {w, Button1, 2600, 20, 11, 1},   // too far
      {w, Button3, 2700, 20, 11, 1},   // another button
      {other, Button3, 2800, 20, 11, 1},  // another window
      {other, Button3, 2900, 20, 11, 2},
  };
  for (const Press& p : presses) {
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.window = Window(p.window);
    e.xbutton.root = Root();
    e.xbutton.time = p.time;
    e.xbutton.x = p.x;
    e.xbutton.y = p.y;
    e.xbutton.button = p.button;
    e.xbutton.same_screen = True;
    XSendEvent(peer_, Window(p.window), False, ButtonPressMask, &e);
  }
  XFlush(peer_);
  size_t n = 0;
  ASSERT_TRUE(PumpUntil([&](const Event& e) { return e.type == EventType::MouseDown && ++n == std::size(presses); }));
  std::vector<int> clicks;
  for (const Event& e : events_)
    if (e.type == EventType::MouseDown) clicks.push_back(e.clicks);
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1, 1, 1, 1, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(X11, X11WmTest, ::testing::Values(Wm::Bare, Wm::Openbox),
                         [](const auto& info) { return info.param == Wm::Bare ? "Bare" : "Openbox"; });

}  // namespace

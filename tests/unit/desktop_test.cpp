// The desktop Vindara draws itself (the headless screen and the page): what reaches the screen
// bitmap, and where presses, drags and keys go.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/color.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/classiclook.h"
#include "gui/platform/desktop/desktop.h"

using gui::Event;
using gui::EventType;
using gui::FrameKind;
using gui::NativeHandle;
using gui::WindowParams;
using gui::Density;
using gui::desktop::Desktop;

namespace {

WindowParams Dialog(const char* name, TPoint outer, TSize client, FrameKind frame = FrameKind::Dialog) {
  WindowParams p;
  p.frame = frame;
  p.name = name;
  p.caption = "Vindara — välkommen";
  p.outerPos = outer;
  p.client = client;
  return p;
}

WindowParams Capture() {
  WindowParams p = Dialog("Form3", {188, 108}, {862, 606}, FrameKind::Borderless);
  p.maximized = true;
  return p;
}

// A client area in a colour of its own with a mark in one corner, so a misplaced blit shows.
std::unique_ptr<TBitmap> Client(TSize size, TColor color) {
  auto b = std::make_unique<TBitmap>(size.cx, size.cy);
  b->Canvas().FillRect({0, 0, size.cx, size.cy}, color);
  b->Canvas().FillRect({0, 0, 3, 2}, clRed);
  return b;
}

void PresentAll(Desktop& d, NativeHandle h, const TBitmap& b) { d.Present(h, b, {0, 0, b.Width(), b.Height()}); }

// What the desktop tells its driver.
struct Told : gui::desktop::Driver {
  std::deque<Event> events;
  std::vector<std::string> moved;
  std::vector<std::pair<NativeHandle, TRect>> presented;
  const Desktop* desktop = nullptr;
  void Deliver(const Event& e) override { events.push_back(e); }
  void Moved(NativeHandle h) override {
    TRect r = desktop->OuterRect(h);
    moved.push_back(desktop->NameOf(h) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top));
  }
  void Presented(NativeHandle h, const TRect& r) override { presented.emplace_back(h, r); }
};

struct Fixture : ::testing::Test {
  Told told;
  Desktop desktop{{1024, 768}, Density(), told};
  std::deque<Event>& events = told.events;
  Fixture() { told.desktop = &desktop; }
  TPoint Corner(NativeHandle h) const {
    TRect r = desktop.OuterRect(h);
    return {r.Left, r.Top};
  }

  NativeHandle Open(const WindowParams& p, TColor color) {
    NativeHandle h = desktop.Create(p);
    desktop.Show(h);
    PresentAll(desktop, h, *Client(desktop.IsMaximized(h) ? desktop.Screen() : p.client, color));
    return h;
  }
};

bool SamePixels(const TBitmap& a, const TBitmap& b, std::string& where) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    where = "sizes differ";
    return false;
  }
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Row32(y)[x] != b.Row32(y)[x]) {
        where = "first at " + std::to_string(x) + "," + std::to_string(y);
        return false;
      }
  return true;
}

// What is composed bit by bit as windows open, activate, move and close must be what a repaint of
// the whole screen from the windows' last state shows.
TEST_F(Fixture, ComposingWhatChangedEndsWhereARepaintOfEverythingEnds) {
  const struct {
    WindowParams params;
    TColor color;
  } windows[] = {{Dialog("Form1", {192, 114}, {400, 300}), clWhite},
                 {Dialog("Form2", {40, 30}, {300, 200}), clAqua},
                 {Dialog("notice", {300, 250}, {250, 90}, FrameKind::Notice), clBtnFace}};
  std::vector<std::unique_ptr<TBitmap>> clients;
  std::vector<NativeHandle> handles;
  for (const auto& w : windows) {
    clients.push_back(Client(w.params.client, w.color));
    handles.push_back(desktop.Create(w.params));
    desktop.Show(handles.back());
    PresentAll(desktop, handles.back(), *clients.back());
  }
  EXPECT_EQ(desktop.Compose(), (TRect{0, 0, 1024, 768}));
  // Form2 dragged by its title bar over Form1, Form1 brought to the front, the notice gone.
  TRect title = desktop.TitleBar(handles[1]);
  desktop.PointerDown({title.Left + 5, title.Top + 5}, 1, 1);
  desktop.PointerMove({title.Left + 205, title.Top + 155});
  desktop.PointerUp({title.Left + 205, title.Top + 155}, 1);
  desktop.Compose();
  desktop.Activate(handles[0]);
  desktop.Hide(handles[2]);
  EXPECT_FALSE(desktop.Compose().IsEmpty());

  TBitmap expected(1024, 768);
  TCanvas& canvas = expected.Canvas();
  canvas.FillRect({0, 0, 1024, 768}, clBackground);
  gui::classic::WindowFrame frame;
  for (size_t i : {size_t(1), size_t(0)}) {
    canvas.ResetClip();
    frame.Paint(canvas, desktop.OuterRect(handles[i]), windows[i].params.caption, i == 0);
    TPoint o = desktop.ClientOrigin(handles[i]);
    canvas.ResetClip();
    canvas.Draw(o.X, o.Y, *clients[i]);
  }
  std::string where;
  EXPECT_TRUE(SamePixels(desktop.ScreenBitmap(), expected, where)) << where;
}

TEST_F(Fixture, OnlyWhatChangedIsComposedAgain) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  desktop.Compose();
  EXPECT_TRUE(desktop.Compose().IsEmpty()) << "nothing changed";
  std::unique_ptr<TBitmap> client = Client({400, 300}, clBlue);
  desktop.Present(h, *client, {10, 20, 30, 25});
  TPoint o = desktop.ClientOrigin(h);
  EXPECT_EQ(desktop.Compose(), (TRect{10, 20, 30, 25}.Offset(o.X, o.Y)));
  EXPECT_EQ(desktop.ScreenBitmap().PixelRGB(o.X + 10, o.Y + 20), desktop.ScreenBitmap().PixelRGB(o.X + 29, o.Y + 24));
  ASSERT_EQ(told.presented.size(), 2u);
  EXPECT_EQ(told.presented[1], (std::pair{h, TRect{10, 20, 30, 25}})) << "in the window's own coordinates";
}

TEST_F(Fixture, TitleBarDragMovesTheWindowAndTellsTheProgramNothing) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  TRect before = desktop.OuterRect(h);
  desktop.PointerDown({300, 124}, 1, 1);
  desktop.PointerMove({350, 200});
  desktop.PointerUp({350, 200}, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(desktop.OuterRect(h), before.Offset(50, 76));
  // Released: moving on moves nothing.
  desktop.PointerMove({10, 10});
  EXPECT_EQ(desktop.OuterRect(h), before.Offset(50, 76));
  // Dragged above the page, the title bar stays on it.
  desktop.PointerDown({300, 200}, 1, 1);
  desktop.PointerMove({300, -500});
  desktop.PointerUp({300, -500}, 1);
  EXPECT_EQ(desktop.OuterRect(h).Top, 0);
}

TEST_F(Fixture, CloseBoxAsksToCloseAndClientPressesArriveInClientCoordinates) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  TRect outer = desktop.OuterRect(h);
  gui::classic::WindowFrame frame;
  TRect box = frame.CloseBox(outer);
  desktop.PointerDown({box.Left + 3, box.Top + 3}, 3, 1);
  EXPECT_TRUE(events.empty()) << "the right button does not close";
  desktop.PointerDown({box.Left + 3, box.Top + 3}, 1, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::Close);
  EXPECT_EQ(events[0].window, h);
  events.clear();

  TPoint o = desktop.ClientOrigin(h);
  desktop.PointerDown({o.X + 5, o.Y + 7}, 1, 2);
  // Held down and dragged off the window: moves and the release still come to it.
  desktop.PointerMove({o.X - 20, o.Y + 7});
  desktop.PointerUp({o.X - 20, o.Y + 7}, 1);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, EventType::MouseDown);
  EXPECT_EQ(events[0].pos, (TPoint{5, 7}));
  EXPECT_EQ(events[0].clicks, 2);
  EXPECT_EQ(events[1].type, EventType::MouseMove);
  EXPECT_EQ(events[1].pos, (TPoint{-20, 7}));
  EXPECT_EQ(events[2].type, EventType::MouseUp);
  EXPECT_EQ(events[2].window, h);
  // Over the desktop alone nothing is told.
  events.clear();
  desktop.PointerDown({5, 5}, 1, 1);
  desktop.PointerUp({5, 5}, 1);
  EXPECT_TRUE(events.empty());
}

TEST_F(Fixture, WindowBehindAnOpenNoticeStaysBehindIt) {
  NativeHandle form = Open(Dialog("Form2", {170, 100}, {500, 400}), clWhite);
  NativeHandle notice = Open(Dialog("notice", {300, 250}, {250, 90}, FrameKind::Notice), clBtnFace);
  desktop.SetEnabled(form, false);
  TPoint o = desktop.ClientOrigin(form);
  desktop.PointerDown({o.X + 5, o.Y + 5}, 1, 1);
  desktop.PointerMove({o.X + 50, o.Y + 5});
  desktop.PointerUp({o.X + 50, o.Y + 5}, 1);
  EXPECT_EQ(desktop.Active(), notice);
  // Its title bar does not move it either.
  TRect before = desktop.OuterRect(form);
  desktop.PointerDown({before.Left + 20, before.Top + 8}, 1, 1);
  desktop.PointerMove({before.Left + 80, before.Top + 60});
  EXPECT_EQ(desktop.OuterRect(form), before);
  Event key;
  ASSERT_TRUE(desktop.KeyTarget(key));
  EXPECT_EQ(key.window, notice);
}

TEST_F(Fixture, CaptureWindowCoversTheViewportThroughEveryResizeAndHidesThePointer) {
  NativeHandle form = Open(Dialog("Form2", {170, 100}, {500, 400}), clWhite);
  NativeHandle capture = Open(Capture(), clBlack);
  desktop.SetCursor(capture, gui::CursorKind::None);
  EXPECT_EQ(desktop.PointerCursor(), gui::CursorKind::None) << "a run by keys: the mouse never moved";
  EXPECT_EQ(desktop.OuterRect(capture), (TRect{0, 0, 1024, 768}));
  desktop.PointerMove({600, 400});
  EXPECT_EQ(desktop.PointerCursor(), gui::CursorKind::None);
  // Full screen on a larger monitor.
  desktop.Resize({1920, 1080});
  EXPECT_EQ(desktop.Screen(), (TSize{1920, 1080}));
  EXPECT_EQ(desktop.OuterRect(capture), (TRect{0, 0, 1920, 1080}));
  EXPECT_EQ(desktop.OuterRect(form).Width(), 506) << "framed windows keep their size";
  EXPECT_EQ(desktop.Compose(), (TRect{0, 0, 1920, 1080}));
  desktop.Hide(capture);
  desktop.PointerMove({600, 400});
  EXPECT_EQ(desktop.PointerCursor(), gui::CursorKind::Default);
}

TEST_F(Fixture, AMenuTakesEveryPress) {
  NativeHandle form = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  NativeHandle menu = Open(Dialog("menu", {250, 200}, {120, 80}, FrameKind::Popup), clBtnFace);
  EXPECT_EQ(desktop.Active(), form) << "a menu never takes the focus";
  desktop.PointerDown({10, 10}, 1, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, menu);
  EXPECT_EQ(events[0].pos, (TPoint{-240, -190}));
}

TEST(DesktopDensity, FramesFollowTheDensityAndTheCloseBoxIsFoundWhereItIsDrawn) {
  Told told;
  Desktop desktop{{2048, 1536}, Density(192), told};
  std::deque<Event>& events = told.events;
  gui::FrameInsets in = desktop.Insets(FrameKind::Dialog);
  EXPECT_EQ(in.left, 6);
  EXPECT_EQ(in.top, 44);
  EXPECT_EQ(in.bottom, 6);
  EXPECT_EQ(desktop.Insets(FrameKind::Borderless).top, 0);
  NativeHandle h = desktop.Create(Dialog("Form1", {192, 114}, {800, 600}));
  desktop.Show(h);
  TRect box = gui::classic::WindowFrame(Density(192)).CloseBox(desktop.OuterRect(h));
  EXPECT_EQ(box.Width(), 32);
  EXPECT_EQ(box.Height(), 28);
  desktop.PointerDown({box.Right - 2, box.Bottom - 2}, 1, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::Close);
  // Laid out again at 144 ppi: the frame follows.
  desktop.SetDensity(Density(144));
  EXPECT_EQ(desktop.Insets(FrameKind::Dialog).top, 34) << "5 + 29: each rounded as drawn";
  EXPECT_EQ(desktop.Compose(), (TRect{0, 0, 2048, 1536}));
}

// A press the desktop keeps (a frame, the desktop itself, a window behind a notice) keeps its
// release too: the program never hears a release without its press.
TEST_F(Fixture, AReleaseGoesWhereItsPressWent) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  TRect outer = desktop.OuterRect(h);
  TPoint o = desktop.ClientOrigin(h);
  const TPoint swallowed[] = {{5, 5}, {outer.Left + 1, outer.Top + 40}, {outer.Left + 20, outer.Top + 8}};
  for (TPoint p : swallowed) {
    desktop.PointerDown(p, 1, 1);
    desktop.PointerUp({o.X + 10, o.Y + 10}, 1);
    EXPECT_TRUE(events.empty()) << p.X << "," << p.Y;
  }
  desktop.PointerDown({outer.Left + 20, outer.Top + 8}, 1, 1);
  desktop.PointerUp({outer.Left + 20, outer.Top + 8}, 1);
  EXPECT_TRUE(told.moved.empty()) << "a title bar pressed and let go where it was has not moved";
  desktop.PointerDown({outer.Left + 20, outer.Top + 8}, 1, 1);
  desktop.PointerMove({outer.Left + 30, outer.Top + 8});
  desktop.PointerUp({outer.Left + 30, outer.Top + 8}, 1);
  EXPECT_EQ(told.moved, std::vector<std::string>{"Form1 202,114"});
}

}  // namespace

namespace {

// However far a title bar is dragged, enough of it stays on the screen to take it again: the
// whole bar below the top and above the bottom, and sideways a piece of it beside the close box.
TEST_F(Fixture, ADraggedTitleBarStaysWithinReachOnEverySide) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  const int reach = 40, top = desktop.Insets(FrameKind::Dialog).top;
  const struct {
    TPoint by;
    const char* side;
  } drags[] = {{{3000, 0}, "right"}, {{-3000, 0}, "left"}, {{0, 3000}, "bottom"}, {{0, -3000}, "top"},
               {{-3000, 3000}, "bottom left"}};
  for (const auto& d : drags) {
    desktop.Place(h, {192, 114}, {400, 300});
    TRect bar = desktop.TitleBar(h);
    TPoint from{bar.Left + 60, (bar.Top + bar.Bottom) / 2};
    desktop.PointerDown(from, 1, 1);
    desktop.PointerMove({from.X + d.by.X, from.Y + d.by.Y});
    desktop.PointerUp({from.X + d.by.X, from.Y + d.by.Y}, 1);
    bar = desktop.TitleBar(h);
    TRect close = gui::classic::WindowFrame().CloseBox(desktop.OuterRect(h));
    SCOPED_TRACE(d.side);
    EXPECT_LE(bar.Left, 1024 - reach);
    EXPECT_GE(close.Left, reach) << "only the close box left to take";
    EXPECT_GE(bar.Top, 0);
    EXPECT_LE(desktop.OuterRect(h).Top, 768 - top);
    // Taken again where it shows, it moves.
    TPoint at{std::clamp(bar.Left + 10, 5, close.Left - 5), (bar.Top + bar.Bottom) / 2};
    TRect before = desktop.OuterRect(h);
    desktop.PointerDown(at, 1, 1);
    desktop.PointerMove({512, 384});
    desktop.PointerUp({512, 384}, 1);
    EXPECT_NE(desktop.OuterRect(h), before);
  }
  EXPECT_TRUE(events.empty());
}

// A window placed, or left, where it does not lie wholly on the screen is put where it does: as
// little moved as it takes, at the screen's corner where it is larger, a notice in the middle.
TEST_F(Fixture, AWindowThatDoesNotFitIsBroughtIntoView) {
  NativeHandle form = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  NativeHandle notice = Open(Dialog("notice", {300, 250}, {250, 90}, FrameKind::Notice), clBtnFace);
  NativeHandle capture = Open(Capture(), clBlack);
  const TSize formOuter{desktop.OuterRect(form).Width(), desktop.OuterRect(form).Height()};
  const TSize noticeOuter{desktop.OuterRect(notice).Width(), desktop.OuterRect(notice).Height()};
  EXPECT_TRUE(told.moved.empty()) << "everything fits the screen it opened on";
  desktop.Resize({500, 400});
  EXPECT_EQ(Corner(form), (TPoint{500 - formOuter.cx, 400 - formOuter.cy}));
  EXPECT_EQ(Corner(notice), (TPoint{(500 - noticeOuter.cx) / 2, (400 - noticeOuter.cy) / 2}));
  EXPECT_EQ(desktop.OuterRect(capture), (TRect{0, 0, 500, 400}));
  EXPECT_EQ(told.moved.size(), 2u);
  // Larger than the screen: its corner at the screen's, title bar and close box on it.
  desktop.Resize({300, 200});
  EXPECT_EQ(Corner(form), (TPoint{0, 0}));
  // Still fitting: left where it is.
  desktop.Resize({1024, 768});
  desktop.Place(form, {900, 600}, {400, 300});
  EXPECT_EQ(Corner(form), (TPoint{1024 - formOuter.cx, 768 - formOuter.cy}));
  told.moved.clear();
  desktop.Resize({1280, 1024});
  EXPECT_TRUE(told.moved.empty());
  NativeHandle late = desktop.Create(Dialog("Form2", {1200, 900}, {300, 200}));
  EXPECT_TRUE(desktop.OuterRect(late).Right <= 1280 && desktop.OuterRect(late).Bottom <= 1024);
}

// A long press cancels the left press under it, so nothing is clicked, and clicks the right
// button there; on a title bar it is the drag's and does nothing.
TEST_F(Fixture, ALongPressCancelsTheLeftPressAndClicksTheRightButton) {
  NativeHandle h = Open(Dialog("Form1", {192, 114}, {400, 300}), clWhite);
  TPoint o = desktop.ClientOrigin(h);
  TPoint at{o.X + 50, o.Y + 40};
  desktop.PointerDown(at, 1, 1);
  ASSERT_TRUE(desktop.LongPress(at));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, EventType::MouseDown);
  EXPECT_EQ(events[1].type, EventType::MouseUp);
  EXPECT_EQ(events[1].button, 1);
  EXPECT_FALSE(TRect::FromBounds(0, 0, 400, 300).Contains(events[1].pos)) << "let go outside: no click";
  EXPECT_EQ(events[2].type, EventType::MouseDown);
  EXPECT_EQ(events[2].button, 3);
  EXPECT_EQ(events[2].pos, (TPoint{50, 40}));
  EXPECT_EQ(events[3].type, EventType::MouseUp);
  EXPECT_EQ(events[3].button, 3);
  events.clear();
  TRect bar = desktop.TitleBar(h);
  TPoint title{bar.Left + 30, bar.Top + 5};
  desktop.PointerDown(title, 1, 1);
  EXPECT_FALSE(desktop.LongPress(title));
  desktop.PointerMove({title.X + 10, title.Y + 10});
  desktop.PointerCancel();
  EXPECT_EQ(Corner(h), (TPoint{202, 124})) << "a cancelled drag leaves the window where it went";
  EXPECT_EQ(told.moved.size(), 1u);
  EXPECT_TRUE(events.empty());
}

}  // namespace

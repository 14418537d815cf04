#include "gui/platform/web/webbackend.h"

#include <emscripten.h>

#include <deque>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/base/trace.h"
#include "gui/platform/web/ariamirror.h"
#include "gui/platform/desktop/desktop.h"
#include "gui/platform/web/webinput.h"

// The page's side (page.js) keeps `Module.vindara`: the canvas, the input queue and the waker.
// Every function here is a short call into it.

EM_JS(int, vindara_page_has_canvas, (), { return Module.vindara && Module.vindara.canvas ? 1 : 0; });
EM_JS(double, vindara_view_width, (), { return Module.vindara.viewWidth(); });
EM_JS(double, vindara_view_height, (), { return Module.vindara.viewHeight(); });
EM_JS(double, vindara_view_ratio, (), { return Module.vindara.viewRatio(); });
EM_JS(double, vindara_clock, (), { return performance.now(); });
EM_JS(void, vindara_canvas_size, (int width, int height, double ratio), {
  Module.vindara.setCanvasSize(width, height, ratio);
});
EM_JS(void, vindara_put_pixels, (const uint8_t* rgba, int x, int y, int width, int height), {
  Module.vindara.putPixels(HEAPU8.subarray(rgba, rgba + width * height * 4), x, y, width, height);
});
EM_JS(void, vindara_set_cursor, (int none), { Module.vindara.setCursor(none); });
EM_JS(void, vindara_set_title, (const char* utf8), { document.title = UTF8ToString(utf8); });
EM_JS(void, vindara_set_icon, (const uint8_t* rgba, int width, int height), {
  Module.vindara.setIcon(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, vindara_full_screen, (int on), { Module.vindara.fullScreen(on); });
EM_JS(void, vindara_copy_text, (const char* utf8), { Module.vindara.copyText(UTF8ToString(utf8)); });
// The buffer page.js writes a key's name into when it asks vindara_key_is_ours.
EM_JS(void, vindara_key_buffer, (char* buffer, int size), { Module.vindara.setKeyBuffer(buffer, size); });
EM_JS(int, vindara_trace_wanted, (), { return Module.vindara.tracing ? 1 : 0; });
EM_JS(void, vindara_trace, (const char* utf8), { Module.vindara.trace(UTF8ToString(utf8)); });
EM_JS(void, vindara_first_frame, (), { Module.vindara.setState('running'); });
EM_JS(void, vindara_ended, (), { Module.vindara.ended(); });
EM_JS(void, vindara_aria, (const char* json, int focus), { Module.vindara.aria(UTF8ToString(json), focus); });
// The next input the page has queued: its kind (0: none), numbers in `fields`, a key's name in
// `key` (UTF-8, at most `keySize` bytes with the terminating zero).
EM_JS(int, vindara_take_input, (double* fields, char* key, int keySize), {
  var input = Module.vindara.queue.shift();
  if (!input) return 0;
  for (var i = 0; i < input.numbers.length; ++i) HEAPF64[(fields >> 3) + i] = input.numbers[i];
  stringToUTF8(input.key || "", key, keySize);
  return input.kind;
});
// Sleeps in the browser's event loop until the page queues input or `ms` milliseconds pass
// (ms < 0: no timer at all). Nothing runs meanwhile: one timer for the deadline, no polling.
EM_ASYNC_JS(void, vindara_sleep, (double ms), { await Module.vindara.sleep(ms); });

namespace gui {
namespace {

char keyBuffer[64];

// The kinds of input page.js queues, and the order of their numbers.
enum InputKind {
  kNone, kPointerDown, kPointerMove, kPointerUp, kKey, kResize, kFullScreenLeft, kPress, kMirror, kPointerCancel,
  kLongPress
};
// Pointer down: css x, css y, button, the event's time, 1 for a finger or pen. Move: css x, y.
// Up: css x, y, button. Cancel: none. Long press (a finger or pen held still): css x, y. Key:
// shift, ctrl, alt, meta. Resize: the visible viewport's css width, height and its device pixel
// ratio. Press: the id of the accessibility node whose element a screen reader activated.
// Mirror: the browser is idle after the first frame (none).

class WebBackend final : public Backend {
 public:
  WebBackend()
      : view_{vindara_view_width(), vindara_view_height(), vindara_view_ratio()},
        desktop_(view_.Screen(), view_.SystemDensity()), density_(view_.SystemDensity(), WorkArea()),
        start_(vindara_clock()),
        tracing_(vindara_trace_wanted()) {
    SizeCanvas();
    vindara_key_buffer(keyBuffer, sizeof keyBuffer);
    desktop_.OnMoved = [this](NativeHandle window) {
      if (mirror_) mirror_->WindowMoved();
      if (tracing_) {
        TRect r = desktop_.OuterRect(window);
        vindara_trace(("moved " + desktop_.NameOf(window) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top))
                          .c_str());
      }
    };
  }

  TSize ScreenSize() const override { return desktop_.Screen(); }
  int ScreenDepth() const override { return 24; }
  Density ScreenDensity() const override { return desktop_.ScreenDensity(); }
  int64_t Now() override { return int64_t(vindara_clock() - start_); }
  FrameInsets Insets(FrameKind kind) const override { return desktop_.Insets(kind); }
  void SetAppTitle(const std::string& utf8) override { vindara_set_title(utf8.c_str()); }
  void SetAppIcon(const uint32_t* argb, int width, int height) override {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
      uint32_t p = argb[i];
      rgba[4 * i] = uint8_t(p >> 16), rgba[4 * i + 1] = uint8_t(p >> 8), rgba[4 * i + 2] = uint8_t(p),
      rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    vindara_set_icon(rgba.data(), width, height);
  }
  NativeHandle CreateWindow(const WindowParams& params) override { return desktop_.Create(params); }
  void DestroyWindow(NativeHandle window) override {
    LeaveFullScreenWith(window);
    desktop_.Destroy(window);
  }
  void SetCaption(NativeHandle window, const std::string& utf8) override { desktop_.SetCaption(window, utf8); }
  void ShowWindow(NativeHandle window) override {
    desktop_.Show(window);
    FullScreenIfCapture(window);
    UpdateCursor();
  }
  void HideWindow(NativeHandle window) override {
    LeaveFullScreenWith(window);
    desktop_.Hide(window);
    UpdateCursor();
  }
  void ActivateWindow(NativeHandle window) override { desktop_.Activate(window); }
  void PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) override {
    desktop_.Place(window, outerPos, client);
    if (mirror_) mirror_->WindowMoved();
  }
  void SetLayoutNeeds(const std::vector<LayoutNeed>& needs) override {
    density_.SetNeeds(needs);
    desktop_.SetDensity(density_.Chosen());
  }
  void SetWindowEnabled(NativeHandle window, bool enabled) override { desktop_.SetEnabled(window, enabled); }
  void SetMinimized(NativeHandle window, bool minimized) override { desktop_.SetMinimized(window, minimized); }
  void SetCursor(NativeHandle window, CursorKind cursor) override {
    desktop_.SetCursor(window, cursor);
    FullScreenIfCapture(window);
    UpdateCursor();
  }
  TPoint ClientToScreen(NativeHandle window, TPoint client) override {
    TPoint o = desktop_.ClientOrigin(window);
    return {o.X + client.X, o.Y + client.Y};
  }
  void SetClipboardText(ClipboardKind kind, const std::string& utf8) override {
    if (kind == ClipboardKind::Copy) vindara_copy_text(utf8.c_str());
  }
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect) override {
    desktop_.Present(window, backing, rect);
  }
  bool WaitEvent(Event& event, int64_t deadline) override;
  void OfferAccessibility(access::TreeSource* source) override {
    source_ = source;
    if (!source) {
      mirror_.reset();
      vindara_aria("[]", 0);
    }
  }

  void ShowEnded() {
    Flush();
    vindara_ended();
  }

 private:
  void SizeCanvas() {
    TSize s = desktop_.Screen();
    vindara_canvas_size(s.cx, s.cy, view_.Ratio());
  }
  // The whole viewport: the page has no task bar of its own.
  TRect WorkArea() const {
    TSize s = view_.Screen();
    return {0, 0, s.cx, s.cy};
  }
  // The viewport after a resize, a turn, the toolbars, the zoom or another screen.
  void ViewChanged(double cssWidth, double cssHeight, double ratio);
  // A finger or pen held still: the right button's click where it is held.
  void LongPress(TPoint screen);
  // A window that covers the screen and hides the pointer is there to be looked at alone (the
  // capture window): it goes full screen, asked for now, while the click or key that closed the
  // notice before it still counts as the user's. A form that merely covers the screen stays in
  // the page. Where the browser says no, the window covers the viewport all the same.
  void FullScreenIfCapture(NativeHandle window) {
    if (fullScreenFor_ || !desktop_.IsShown(window) || !desktop_.IsMaximized(window) ||
        desktop_.CursorOf(window) != CursorKind::None)
      return;
    fullScreenFor_ = window;
    vindara_full_screen(1);
  }
  void LeaveFullScreenWith(NativeHandle window) {
    if (window != fullScreenFor_) return;
    fullScreenFor_ = 0;
    vindara_full_screen(0);
  }
  void UpdateCursor() {
    int none = desktop_.PointerCursor() == CursorKind::None;
    if (none != cursorNone_) vindara_set_cursor(none);
    cursorNone_ = none;
  }
  // Puts what changed on the canvas.
  void Flush();
  // Takes the page's queued input into events_.
  void TakeInput();

  web::Viewport view_;
  desktop::Desktop desktop_;
  DensityChoice density_;
  double start_;
  bool tracing_;
  bool running_ = false;
  int cursorNone_ = 0;
  NativeHandle fullScreenFor_ = 0;
  access::TreeSource* source_ = nullptr;
  std::unique_ptr<web::AriaMirror> mirror_;
  std::deque<Event> events_;
  std::vector<uint8_t> rgba_;
  web::ClickCounter clicks_;
  // After a long press the finger's moves and its lifting belong to nothing: the press was taken.
  bool pressTaken_ = false;
};

void WebBackend::ViewChanged(double cssWidth, double cssHeight, double ratio) {
  TSize size = desktop_.Screen();
  view_ = {cssWidth, cssHeight, ratio};
  desktop_.Resize(view_.Screen());
  SizeCanvas();
  if (mirror_) mirror_->SetRatio(view_.Ratio());
  if (!(desktop_.Screen() == size)) {
    // Maximised windows have taken the new screen's size without being placed anew.
    if (mirror_) mirror_->WindowMoved();
    Event e;
    e.type = EventType::ScreenResize;
    events_.push_back(e);
  }
  // The program asks ScreenDensity() when it takes the event, and lays out every window for it.
  if (density_.Update(view_.SystemDensity(), WorkArea())) {
    desktop_.SetDensity(density_.Chosen());
    Event e;
    e.type = EventType::DensityChanged;
    events_.push_back(e);
  }
}

void WebBackend::LongPress(TPoint screen) {
  // A finger held on a title bar is there to drag the window, not to ask for a menu.
  NativeHandle held = desktop_.Active();
  if (held && desktop_.TitleBar(held).Contains(screen)) return;
  desktop_.PointerUp(screen, 1, events_);
  desktop_.PointerDown(screen, 3, 1, events_);
  desktop_.PointerUp(screen, 3, events_);
  pressTaken_ = true;
}

void WebBackend::Flush() {
  TRect r = desktop_.Compose();
  if (!r.IsEmpty()) {
    const TBitmap& screen = desktop_.ScreenBitmap();
    rgba_.resize(size_t(r.Width()) * size_t(r.Height()) * 4);
    uint8_t* out = rgba_.data();
    for (int y = r.Top; y < r.Bottom; ++y) {
      const uint32_t* row = screen.Row32(y);
      for (int x = r.Left; x < r.Right; ++x, out += 4) {
        uint32_t p = row[x];
        out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p), out[3] = 255;
      }
    }
    vindara_put_pixels(rgba_.data(), r.Left, r.Top, r.Width(), r.Height());
  }
  std::vector<std::pair<NativeHandle, TRect>> presented = desktop_.TakePresented();
  if (tracing_)
    for (const auto& [window, p] : presented)
      vindara_trace(("present " + desktop_.NameOf(window) + " " + std::to_string(p.Left) + "," +
                     std::to_string(p.Top) + " " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()))
                        .c_str());
  if (!running_ && !presented.empty()) {
    running_ = true;
    vindara_first_frame();
  }
  if (mirror_ && mirror_->Changed()) vindara_aria(mirror_->Snapshot().c_str(), int(mirror_->FocusId()));
}

void WebBackend::TakeInput() {
  double n[5];
  char key[64];
  while (int kind = vindara_take_input(n, key, sizeof key)) {
    switch (kind) {
      case kPointerDown: {
        pressTaken_ = false;
        int button = web::ButtonFromBrowser(int(n[2]));
        desktop_.PointerDown(view_.ToScreen(n[0], n[1]), button, clicks_.Press(n[3], n[0], n[1], button, n[4] != 0),
                             events_);
        break;
      }
      case kPointerMove:
        if (!pressTaken_) desktop_.PointerMove(view_.ToScreen(n[0], n[1]), events_);
        break;
      case kPointerUp:
        if (!pressTaken_) desktop_.PointerUp(view_.ToScreen(n[0], n[1]), web::ButtonFromBrowser(int(n[2])), events_);
        pressTaken_ = false;
        break;
      case kPointerCancel:
        // Released nowhere: a button pressed goes up without clicking, a window dragged stays.
        if (!pressTaken_) desktop_.PointerUp({-1, -1}, 1, events_);
        pressTaken_ = false;
        break;
      case kLongPress:
        LongPress(view_.ToScreen(n[0], n[1]));
        break;
      case kKey: {
        // page.js asked KeyFromBrowser already, to know whether to keep the key from the browser.
        Event e;
        if (web::KeyFromBrowser(key, {n[0] != 0, n[1] != 0, n[2] != 0, n[3] != 0}, e) && desktop_.KeyTarget(e))
          events_.push_back(e);
        break;
      }
      case kResize:
        ViewChanged(n[0], n[1], n[2]);
        break;
      case kMirror:
        // No screen reader can be told apart from none in a page, so the mirror is always made:
        // once the browser has shown the first frame and is idle, so that it costs the start nothing.
        if (source_ && !mirror_)
          mirror_ = std::make_unique<web::AriaMirror>(source_->AccessTree(), view_.Ratio());
        break;
      case kPress:
        if (mirror_ && mirror_->Press(access::NodeId(n[0]))) {
          Event e;
          e.type = EventType::Accessibility;
          events_.push_back(e);
        }
        break;
      case kFullScreenLeft:
        // Escape or the browser's own control: the capture window goes on covering the viewport.
        break;
      default:
        break;
    }
    if (kind == kPointerDown || kind == kPointerMove || kind == kPointerUp || kind == kLongPress) UpdateCursor();
  }
}

bool WebBackend::WaitEvent(Event& event, int64_t deadline) {
  for (;;) {
    TakeInput();
    if (!events_.empty()) {
      event = events_.front();
      events_.pop_front();
      return true;
    }
    // What the program drew goes on the canvas before it sleeps, once per wait, not per present.
    Flush();
    // The whole clock, not Now()'s milliseconds: a timer never fires before its time.
    double remaining = deadline < 0 ? -1.0 : double(deadline) - (vindara_clock() - start_);
    if (deadline >= 0 && remaining <= 0) return false;
    vindara_sleep(remaining);
  }
}

}  // namespace

std::unique_ptr<Backend> CreateWebBackend() {
  if (!vindara_page_has_canvas()) throw EStartupError("Sidan har ingen yta att rita på.");
  auto backend = std::make_unique<WebBackend>();
  if (vindara_trace_wanted())
    SetTraceSink([](std::string_view event) { vindara_trace(std::string(event).c_str()); });
  return backend;
}

extern "C" EMSCRIPTEN_KEEPALIVE int vindara_key_is_ours(int shift, int ctrl, int alt, int meta) {
  Event e;
  return web::KeyFromBrowser(keyBuffer, {shift != 0, ctrl != 0, alt != 0, meta != 0}, e);
}

void ShowWebPageEnded(Backend& backend) { static_cast<WebBackend&>(backend).ShowEnded(); }

}  // namespace gui

#include "gui/platform/web/webbackend.h"

#include <emscripten.h>

#include <map>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/base/trace.h"
#include "gui/platform/desktop/desktopbackend.h"
#include "gui/platform/web/ariamirror.h"
#include "gui/platform/web/pageinput.h"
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

// ARGB words as the canvas takes pixels: R, G, B, A bytes (`opaque`: A = 255, whatever the word says).
uint8_t* ToRgba(const uint32_t* argb, size_t count, bool opaque, uint8_t* out) {
  for (size_t i = 0; i < count; ++i, out += 4) {
    uint32_t p = argb[i];
    out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
    out[3] = opaque ? 255 : uint8_t(p >> 24);
  }
  return out;
}

using web::PageInput;

class WebBackend final : public DesktopBackend {
 public:
  explicit WebBackend(web::Viewport view)
      : DesktopBackend(view.Screen(), view.SystemDensity()), view_(view), start_(vindara_clock()) {
    SizeCanvas();
    vindara_key_buffer(keyBuffer, sizeof keyBuffer);
  }

  int ScreenDepth() const override { return 24; }
  int64_t Now() override { return int64_t(vindara_clock() - start_); }
  void SetAppTitle(const std::string& utf8) override { vindara_set_title(utf8.c_str()); }
  void SetAppIcon(const uint32_t* argb, int width, int height) override {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    ToRgba(argb, size_t(width) * size_t(height), false, rgba.data());
    vindara_set_icon(rgba.data(), width, height);
  }
  void DestroyWindow(NativeHandle window) override {
    LeaveFullScreenWith(window);
    presented_.erase(window);
    DesktopBackend::DestroyWindow(window);
  }
  void ShowWindow(NativeHandle window) override {
    DesktopBackend::ShowWindow(window);
    FullScreenIfCapture(window);
    UpdateCursor();
  }
  void HideWindow(NativeHandle window) override {
    LeaveFullScreenWith(window);
    DesktopBackend::HideWindow(window);
    UpdateCursor();
  }
  void SetCursor(NativeHandle window, CursorKind cursor) override {
    DesktopBackend::SetCursor(window, cursor);
    FullScreenIfCapture(window);
    UpdateCursor();
  }
  void SetClipboardText(ClipboardKind kind, const std::string& utf8) override {
    if (kind == ClipboardKind::Copy) vindara_copy_text(utf8.c_str());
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
  // What reaches the canvas at the next flush, per window, in screen coordinates.
  void Presented(NativeHandle window, const TRect& rect) override {
    if (rect.IsEmpty()) return;
    TPoint o = desktop_.ClientOrigin(window);
    presented_[window] = presented_[window].Union(rect.Offset(o.X, o.Y));
  }
  void SizeCanvas() {
    TSize s = desktop_.Screen();
    vindara_canvas_size(s.cx, s.cy, view_.Ratio());
  }
  // The viewport after a resize, a turn, the toolbars, the zoom or another screen.
  void ViewChanged(double cssWidth, double cssHeight, double ratio);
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
  // Takes the page's queued input into the events for the program.
  void TakeInput();
  // One input of the page's, its numbers in the order pageinput.h gives.
  void Take(PageInput kind, const double* n, const char* key);

  web::Viewport view_;
  double start_;
  bool running_ = false;
  int cursorNone_ = 0;
  NativeHandle fullScreenFor_ = 0;
  access::TreeSource* source_ = nullptr;
  std::unique_ptr<web::AriaMirror> mirror_;
  std::map<NativeHandle, TRect> presented_;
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
  if (!(desktop_.Screen() == size)) Tell(EventType::ScreenResize);
  // The program asks ScreenDensity() when it takes the event, and lays out every window for it.
  if (Refit(view_.SystemDensity())) Tell(EventType::DensityChanged);
}

void WebBackend::Flush() {
  TRect r = desktop_.Compose();
  if (!r.IsEmpty()) {
    const TBitmap& screen = desktop_.ScreenBitmap();
    rgba_.resize(size_t(r.Width()) * size_t(r.Height()) * 4);
    uint8_t* out = rgba_.data();
    for (int y = r.Top; y < r.Bottom; ++y) out = ToRgba(screen.Row32(y) + r.Left, size_t(r.Width()), true, out);
    vindara_put_pixels(rgba_.data(), r.Left, r.Top, r.Width(), r.Height());
  }
  if (TraceEnabled())
    for (const auto& [window, p] : presented_)
      TraceEvent("present " + desktop_.NameOf(window) + " " + std::to_string(p.Left) + "," + std::to_string(p.Top) +
                 " " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()));
  if (!running_ && !presented_.empty()) {
    running_ = true;
    vindara_first_frame();
  }
  presented_.clear();
  if (mirror_ && mirror_->Changed(desktop_.Moves()))
    vindara_aria(mirror_->Snapshot(desktop_.Moves()).c_str(), int(mirror_->FocusId()));
}

void WebBackend::TakeInput() {
  double n[5];
  char key[64];
  while (int kind = vindara_take_input(n, key, sizeof key)) {
    PageInput input = PageInput(kind);
    Take(input, n, key);
    if (input == PageInput::PointerDown || input == PageInput::PointerMove || input == PageInput::PointerUp ||
        input == PageInput::LongPress)
      UpdateCursor();
  }
}

void WebBackend::Take(PageInput kind, const double* n, const char* key) {
  switch (kind) {
    case PageInput::PointerDown: {
      pressTaken_ = false;
      int button = web::ButtonFromBrowser(int(n[2]));
      desktop_.PointerDown(view_.ToScreen(n[0], n[1]), button, clicks_.Press(n[3], n[0], n[1], button, n[4] != 0));
      break;
    }
    case PageInput::PointerMove:
      if (!pressTaken_) desktop_.PointerMove(view_.ToScreen(n[0], n[1]));
      break;
    case PageInput::PointerUp:
      if (!pressTaken_) desktop_.PointerUp(view_.ToScreen(n[0], n[1]), web::ButtonFromBrowser(int(n[2])));
      pressTaken_ = false;
      break;
    case PageInput::PointerCancel:
      if (!pressTaken_) desktop_.PointerCancel();
      pressTaken_ = false;
      break;
    case PageInput::LongPress:
      if (desktop_.LongPress(view_.ToScreen(n[0], n[1]))) pressTaken_ = true;
      break;
    case PageInput::Key: {
      // page.js asked KeyFromBrowser already, to know whether to keep the key from the browser.
      Event e;
      if (web::KeyFromBrowser(key, {n[0] != 0, n[1] != 0, n[2] != 0, n[3] != 0}, e) && desktop_.KeyTarget(e))
        Post(e);
      break;
    }
    case PageInput::Resize:
      ViewChanged(n[0], n[1], n[2]);
      break;
    case PageInput::Mirror:
      // No screen reader can be told apart from none in a page, so the mirror is always made:
      // once the browser has shown the first frame and is idle, so that it costs the start nothing.
      if (source_ && !mirror_) mirror_ = std::make_unique<web::AriaMirror>(source_->AccessTree(), view_.Ratio());
      break;
    case PageInput::Press:
      if (mirror_ && mirror_->Press(access::NodeId(n[0]))) Tell(EventType::Accessibility);
      break;
    case PageInput::None:
      break;
  }
}

bool WebBackend::WaitEvent(Event& event, int64_t deadline) {
  for (;;) {
    TakeInput();
    if (TakeEvent(event)) return true;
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
  web::Viewport view{vindara_view_width(), vindara_view_height(), vindara_view_ratio()};
  auto backend = std::make_unique<WebBackend>(view);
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

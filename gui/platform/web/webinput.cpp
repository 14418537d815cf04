#include "gui/platform/web/webinput.h"

#include <cmath>
#include <cstdint>

namespace gui::web {

TSize Viewport::Screen() const {
  return {int(std::lround(cssWidth * Ratio())), int(std::lround(cssHeight * Ratio()))};
}

Density Viewport::SystemDensity() const { return Density(int(std::lround(Density::kDesign * Ratio()))); }

TPoint Viewport::ToScreen(double cssX, double cssY) const {
  return {int(std::floor(cssX * Ratio())), int(std::floor(cssY * Ratio()))};
}

namespace {

struct NamedKey {
  std::string_view name;
  KeyCode code;
};

// The browser's names of the keys the forms know (older browsers' short names beside them).
constexpr NamedKey kNamedKeys[] = {
    {"Enter", KeyCode::Return},       {"Escape", KeyCode::Escape},   {"Esc", KeyCode::Escape},
    {"Tab", KeyCode::Tab},            {"ArrowUp", KeyCode::Up},      {"Up", KeyCode::Up},
    {"ArrowDown", KeyCode::Down},     {"Down", KeyCode::Down},       {"ArrowLeft", KeyCode::Left},
    {"Left", KeyCode::Left},          {"ArrowRight", KeyCode::Right}, {"Right", KeyCode::Right},
    {"Backspace", KeyCode::Backspace}, {"Delete", KeyCode::Delete},  {"Del", KeyCode::Delete},
    {"Home", KeyCode::Home},          {"End", KeyCode::End},         {"Insert", KeyCode::Insert},
    {"F10", KeyCode::F10},            {"ContextMenu", KeyCode::Menu}, {"Apps", KeyCode::Menu},
};

// The one character `key` names, or 0 when it names a key ("Shift", "F5", "Dead").
char32_t SingleCharacter(std::string_view key) {
  if (key.empty()) return 0;
  auto byte = [&](size_t i) { return uint8_t(key[i]); };
  uint8_t b0 = byte(0);
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || key.size() != length) return 0;
  char32_t c = length == 1 ? b0 : length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return c;
}

}  // namespace

bool KeyFromBrowser(std::string_view key, Modifiers mods, Event& event) {
  // Alt and the Command key belong to the browser and the system (menus, history, shortcuts).
  if (mods.alt || mods.meta) return false;
  event = Event{};
  event.type = EventType::Key;
  event.shift = mods.shift;
  event.ctrl = mods.ctrl;
  for (const NamedKey& k : kNamedKeys)
    if (k.name == key) {
      // Ctrl with a named key is the browser's (Ctrl+Tab changes tabs), but for the copy key.
      if (mods.ctrl && k.code != KeyCode::Insert) return false;
      event.key = k.code;
      return true;
    }
  char32_t c = SingleCharacter(key);
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == U' ') {
    if (mods.ctrl) return false;
    event.key = KeyCode::Space;
    event.ch = c;
    return true;
  }
  // With Ctrl only the memo's copy and select-all keys are the forms'; the rest (reload, find,
  // zoom, a new tab) stay the browser's.
  if (mods.ctrl && c != U'a' && c != U'A' && c != U'c' && c != U'C') return false;
  event.key = KeyCode::Char;
  event.ch = c;
  return true;
}

int ButtonFromBrowser(int button) {
  switch (button) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

int ClickCounter::Press(double ms, double cssX, double cssY, int button, bool touch) {
  double reach = touch ? kTouchReach : kMouseReach;
  bool follows = count_ == 1 && button == button_ && ms - lastMs_ <= kSeriesMs && ms >= lastMs_ &&
                 std::abs(cssX - firstX_) <= reach && std::abs(cssY - firstY_) <= reach;
  if (follows) {
    count_ = 2;
  } else {
    count_ = 1;
    firstX_ = cssX, firstY_ = cssY;
  }
  button_ = button;
  lastMs_ = ms;
  return count_;
}

}  // namespace gui::web

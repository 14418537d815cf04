#pragma once
// The screen's density: how a length drawn for a 96-pixels-per-inch screen becomes screen pixels.
// Forms, boxes, menus, frames and the picture are all designed at 96 ppi and all ask this, so a
// screen at 192 ppi shows every one of them twice as large and nothing out of proportion.
#include <cstdint>

namespace gui {

// value * to / from to the nearest whole number, halves away from zero (-11 at 144/96 is -17, 11
// is 17). The one rounding of every length and every em that changes density, so that a form, a
// box, a menu and a frame at the same density agree to the pixel. A `from` of 0 leaves the value.
int64_t Rescale(int64_t value, int64_t to, int64_t from);

class Density {
 public:
  static constexpr int kDesign = 96;

  constexpr Density() = default;
  explicit constexpr Density(int ppi) : ppi_(ppi > 0 ? ppi : kDesign) {}

  constexpr int PixelsPerInch() const { return ppi_; }
  constexpr bool IsDesign() const { return ppi_ == kDesign; }
  // A 96-ppi length on this screen.
  int Scale(int designLength) const { return From(Density(), designLength); }
  // The other way: a screen length in 96-ppi units.
  int Unscale(int screenLength) const { return Density().From(*this, screenLength); }
  // A length laid out at `from` (a form stored at another density), at this density.
  int From(Density from, int length) const { return int(Rescale(length, ppi_, from.ppi_)); }
  // The width of a line `designWidth` pixels wide at 96 ppi: a length like any other, except that
  // a line never thins out of sight. Windows' own edge metrics grow the same way.
  int Line(int designWidth = 1) const;

  friend constexpr bool operator==(Density a, Density b) { return a.ppi_ == b.ppi_; }

 private:
  int ppi_ = kDesign;
};

// The density of the screen the program shows its windows on. The application sets it from its
// backend at start-up and again when the screen's density changes (a browser's zoom, a phone
// turned); everything else only reads it.
Density ScreenDensity();
void SetScreenDensity(Density density);

}  // namespace gui

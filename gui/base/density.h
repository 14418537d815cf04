#pragma once
// The screen's density: how a length drawn for a 96-pixels-per-inch screen becomes screen pixels.
// Forms, boxes, menus, frames and the picture are all designed at 96 ppi and all ask this, so a
// screen at 192 ppi shows every one of them twice as large and nothing out of proportion.
namespace gui {

class Density {
 public:
  static constexpr int kDesign = 96;

  constexpr Density() = default;
  explicit constexpr Density(int ppi) : ppi_(ppi > 0 ? ppi : kDesign) {}

  constexpr int PixelsPerInch() const { return ppi_; }
  constexpr bool IsDesign() const { return ppi_ == kDesign; }
  // A 96-ppi length on this screen, rounded half away from zero (-11 at 144 ppi is -17, 11 is 17),
  // as the forms' own scaling rounds, so that a box and a form at the same density agree.
  int Scale(int designLength) const;
  // The other way: a screen length in 96-ppi units.
  int Unscale(int screenLength) const;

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

#pragma once
// A picture of some kind (only JPEG exists in Vindara) and the container that holds one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/density.h"
#include "gui/base/types.h"

class TCanvas;
class TBitmap;
class TByteReader;

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual bool Transparent() const { return false; }
  // Reads the kind's own data (what follows the class name in a picture record).
  virtual void ReadData(TByteReader& reader) = 0;
  // Copies the picture unscaled into `dest` on `canvas` (the canvas clips).
  virtual void Draw(TCanvas& canvas, const TRect& dest) = 0;
  // The palette of an 8-bit picture, empty otherwise.
  virtual const std::vector<struct TPaletteEntry>* Palette() const { return nullptr; }
  // The screen density the picture is shown at; its size is its size there. A kind whose size
  // does not follow the density ignores it. Calls no OnChange: the caller, which changed the
  // density, sizes itself anew.
  virtual void SetDensity(gui::Density density) {}

  bool PaletteModified = false;
  // "Form2.Image1": names the picture in trace lines.
  std::string TraceName;
  // Called by the graphic after its size or pixels changed.
  std::function<void()> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange();
  }
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// The list of picture kinds. Lookup by class name goes from the last entry to the first and
// compares exactly, case included.
namespace PictureKinds {
void Register(const std::string& className, const std::string& extension,
              const std::string& description, TGraphicFactory factory);
void Unregister(const std::string& className);
// nullptr when no kind has that name.
const TGraphicFactory* Find(const std::string& className);
size_t Count();
}  // namespace PictureKinds

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // The stored `Picture.Data` record: class-name length, class name, the kind's own data.
  // An unknown class name leaves the picture empty and raises nothing.
  void ReadData(const uint8_t* data, size_t size);

  std::string TraceName;
  std::function<void()> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

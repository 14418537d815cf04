// Stored picture records: the picture container, the JPEG kind's header read, and the decode
// that the first draw does, on true-colour and on 8-bit screens, at 96 ppi and at the densities
// the input names. At those the DCT scales, the resampler and the mapping of the resampled
// colours to the quantizer's palette run as well.
//
// The input is a record as a description stores it, then up to kMaxDensities bytes, each a
// density of 96 + byte % 193 ppi (96 to 288). A record alone (as the older seeds are) is drawn
// at 96 ppi only.
#include <string>
#include <vector>

#include "gui/base/density.h"
#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/graphic.h"
#include "picture/jpegimage.h"
#include "tests/fuzz/environment.h"
#include "tests/fuzz/targets.h"

namespace {

// A JPEG header may promise 65500 x 65500 pixels, and decoding would then fill gigabytes of
// bitmap, legitimately. Pictures above these sizes (at the density) are read but not drawn.
constexpr long kMaxPixels = 1L << 20;
// The two-pass quantizer of 8-bit screens is slow; it gets the small pictures only.
constexpr long kMaxQuantizedPixels = 1L << 16;
constexpr size_t kMaxDensities = 3;
constexpr int kLowestPpi = 96, kHighestPpi = 288;

// The densities after the record: the JPEG kind's record is a length byte, the class name, a
// 4-byte little-endian stream length and the stream.
std::vector<gui::Density> Densities(const uint8_t* data, size_t size) {
  std::vector<gui::Density> densities;
  if (size < 1) return densities;
  size_t lengthAt = 1 + size_t(data[0]);
  if (size < lengthAt + 4) return densities;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t(data[lengthAt + size_t(i)]) << (8 * i);
  size_t end = lengthAt + 4 + size_t(length);
  if (length > 0x7FFFFFFFu || end > size) return densities;
  for (size_t i = end; i < size && densities.size() < kMaxDensities; ++i)
    densities.emplace_back(kLowestPpi + data[i] % (kHighestPpi - kLowestPpi + 1));
  return densities;
}

// Draws at the graphic's density and checks what the decode made. False once the stream has
// failed to decode: it is not tried again at any density, and draws as nothing from then on.
bool DrawAndCheck(TGraphic& graphic, int depth) {
  int width = graphic.Width(), height = graphic.Height();
  if (width <= 0 || height <= 0) return false;
  long pixels = long(width) * height;
  if (pixels > (depth == 8 ? kMaxQuantizedPixels : kMaxPixels)) return true;

  TBitmap screen(64, 48);
  TCanvas& canvas = screen.Canvas();
  try {
    graphic.Draw(canvas, {0, 0, width, height});
  } catch (const Exception&) {
    graphic.Draw(canvas, {0, 0, width, height});
    return false;
  }
  auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic);
  if (!jpeg || !jpeg->Bitmap()) throw fuzz::FuzzFailure("a JPEG image drew without a bitmap");
  const TBitmap& bitmap = *jpeg->Bitmap();
  // The header's size at the density is what AutoSize laid the window out with; the pixels must
  // fill it.
  if (bitmap.Width() != width || bitmap.Height() != height)
    throw fuzz::FuzzFailure("decoded " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) +
                            " from a header of " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                            std::to_string(jpeg->Density().PixelsPerInch()) + " ppi");
  if (bitmap.PixelFormat() == pf8bit) {
    size_t colours = bitmap.Palette().size();
    if (colours == 0) throw fuzz::FuzzFailure("an 8-bit picture without a palette");
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (bitmap.ScanLine(y)[x] >= colours) throw fuzz::FuzzFailure("a pixel past the picture's palette");
  }
  // Drawn again, half off the canvas: the kept bitmap, clipped.
  graphic.Draw(canvas, {-width / 2, -height / 2, width, height});
  return true;
}

void ReadAndDraw(const uint8_t* data, size_t size, int depth, const std::vector<gui::Density>& densities) {
  fuzz::UseJpegDepth(depth);
  TPicture picture;
  try {
    picture.ReadData(data, size);
  } catch (const Exception&) {
    return;
  }
  TGraphic* graphic = picture.Graphic();
  if (!graphic) return;  // a kind nobody registered: the picture stays empty
  if (!DrawAndCheck(*graphic, depth)) return;
  // The same picture moved to other screens, as a window is: each drops the bitmap and decodes
  // again at its own size.
  for (gui::Density density : densities) {
    graphic->SetDensity(density);
    if (!DrawAndCheck(*graphic, depth)) return;
  }
}

}  // namespace

namespace fuzz {

void PictureRecord(const uint8_t* data, size_t size) {
  std::vector<gui::Density> densities = Densities(data, size);
  ReadAndDraw(data, size, 24, densities);
  ReadAndDraw(data, size, 8, densities);
}

}  // namespace fuzz

// Stored picture records: the picture container, the JPEG kind's header read, and the decode
// that the first draw does, on true-colour and on 8-bit screens.
#include <string>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/graphic.h"
#include "picture/jpegimage.h"
#include "tests/fuzz/environment.h"
#include "tests/fuzz/targets.h"

namespace {

// A JPEG header may promise 65500 x 65500 pixels, and decoding would then fill gigabytes of
// bitmap, legitimately. Pictures above these sizes are read but not drawn.
constexpr long kMaxPixels = 1L << 20;
// The two-pass quantizer of 8-bit screens is slow; it gets the small pictures only.
constexpr long kMaxQuantizedPixels = 1L << 16;

void ReadAndDraw(const uint8_t* data, size_t size, int depth) {
  fuzz::UseJpegDepth(depth);
  TPicture picture;
  try {
    picture.ReadData(data, size);
  } catch (const Exception&) {
    return;
  }
  TGraphic* graphic = picture.Graphic();
  if (!graphic) return;  // a kind nobody registered: the picture stays empty
  int width = graphic->Width(), height = graphic->Height();
  if (width <= 0 || height <= 0) return;
  long pixels = long(width) * height;
  if (pixels > (depth == 8 ? kMaxQuantizedPixels : kMaxPixels)) return;

  TBitmap screen(64, 48);
  TCanvas& canvas = screen.Canvas();
  try {
    graphic->Draw(canvas, {0, 0, width, height});
  } catch (const Exception&) {
    // A stream that fails to decode still draws (as nothing) without a second try.
    graphic->Draw(canvas, {0, 0, width, height});
    return;
  }
  auto* jpeg = dynamic_cast<TJPEGImage*>(graphic);
  if (!jpeg || !jpeg->Bitmap()) throw fuzz::FuzzFailure("a JPEG image drew without a bitmap");
  const TBitmap& bitmap = *jpeg->Bitmap();
  // The header's size is what AutoSize laid the window out with; the pixels must fill it.
  if (bitmap.Width() != width || bitmap.Height() != height)
    throw fuzz::FuzzFailure("decoded " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) +
                            " from a header of " + std::to_string(width) + "x" + std::to_string(height));
  if (bitmap.PixelFormat() == pf8bit && bitmap.Palette().empty())
    throw fuzz::FuzzFailure("an 8-bit picture without a palette");
  // Drawn again, half off the canvas: the kept bitmap, clipped.
  graphic->Draw(canvas, {-width / 2, -height / 2, width, height});
}

}  // namespace

namespace fuzz {

void PictureRecord(const uint8_t* data, size_t size) {
  ReadAndDraw(data, size, 24);
  ReadAndDraw(data, size, 8);
}

}  // namespace fuzz

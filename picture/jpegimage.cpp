#include "picture/jpegimage.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "gui/base/exceptions.h"
#include "gui/base/trace.h"
#include "gui/classes/bytereader.h"
#include "gui/graphics/canvas.h"
#include "picture/jpegscale.h"
#include "picture/jpegsettings.h"

namespace {
const char kClassName[] = "TJPEGImage";

int& DepthForNewImages() {
  static int depth = 24;
  return depth;
}

// libjpeg is C: a fatal error must leave it by longjmp, never by a C++ exception unwinding through
// its frames. The jump lands in Decompressor::Guarded, and the exception is raised from there.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is also a pointer to us
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
// Warnings (damaged but decodable data, a stream that ends early) are not worth a word to the user.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// Reads the stored bytes in place and behaves as libjpeg's stdio source does at the end of its
// input: nothing at all is fatal, running out later is a warning answered with a fake EOI marker.
struct MemorySource {
  jpeg_source_mgr pub;  // first, as above
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool startOfFile = true;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr info) { reinterpret_cast<MemorySource*>(info->src)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* src = reinterpret_cast<MemorySource*>(info->src);
  if (src->startOfFile && src->size > 0) {
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = src->size;
  } else {
    if (src->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = sizeof kFakeEoi;
  }
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

class Decompressor {
 public:
  explicit Decompressor(const std::vector<uint8_t>& data) {
    info_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = ErrorExit;
    errors_.pub.emit_message = EmitMessage;
    errors_.pub.output_message = OutputMessage;
    Run([this] { jpeg_CreateDecompress(&info_, JPEG_LIB_VERSION, sizeof info_); });

    source_.pub.init_source = InitSource;
    source_.pub.fill_input_buffer = FillInputBuffer;
    source_.pub.skip_input_data = SkipInputData;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = TermSource;
    source_.pub.next_input_byte = nullptr;
    source_.pub.bytes_in_buffer = 0;  // the first read asks FillInputBuffer
    source_.data = data.data();
    source_.size = data.size();
    info_.src = &source_.pub;
  }
  // Opened for a decode at `density`: the header read, and what every decode shares set: the
  // density's DCT scale (1/1 at 96 ppi, as the stream is) and, with `quantize`, the quantizer.
  Decompressor(const std::vector<uint8_t>& data, gui::Density density, bool quantize) : Decompressor(data) {
    Run([this] { jpeg_read_header(&info_, TRUE); });
    jpegsettings::Apply(info_, jpegscale::DctScaleNumerator(density), quantize);
  }
  ~Decompressor() { jpeg_destroy_decompress(&info_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct& Info() { return info_; }

  // Runs `step`, which calls into libjpeg. It must hold nothing that needs destroying: a fatal
  // error jumps straight back out of it.
  template <class Step>
  void Run(Step&& step) {
    if (!Guarded(step)) Fail();
  }

 private:
  template <class Step>
  bool Guarded(Step& step) {
    if (setjmp(errors_.jump) != 0) return false;
    step();
    return true;
  }

  [[noreturn]] void Fail() {
    int code = errors_.pub.msg_code;
    jpeg_destroy_decompress(&info_);
    if (code == JERR_OUT_OF_MEMORY) throw EOutOfMemory("Out of memory");
    throw EJPEG("JPEG error #" + std::to_string(code));
  }

  // Zeroed, so that destroying after a failed create touches nothing.
  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  MemorySource source_{};
};
}  // namespace

void RegisterJPEGImage(int screenBitsPerPixel) {
  DepthForNewImages() = screenBitsPerPixel <= 8 ? 8 : 24;
  auto factory = [] { return std::unique_ptr<TGraphic>(new TJPEGImage); };
  PictureKinds::Register(kClassName, "jpeg", "JPEG Image File", factory);
  PictureKinds::Register(kClassName, "jpg", "JPEG Image File", factory);
}

void UnregisterJPEGImage() { PictureKinds::Unregister(kClassName); }

TJPEGImage::TJPEGImage() : bitmapDepth_(DepthForNewImages()) {}
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const { return bitmap_ ? bitmap_->Width() : AtDensity(width_); }
int TJPEGImage::Height() const { return bitmap_ ? bitmap_->Height() : AtDensity(height_); }

// A picture stays at least a pixel in each direction at however low a density.
int TJPEGImage::AtDensity(int streamLength) const {
  return streamLength > 0 ? std::max(1, density_.Scale(streamLength)) : 0;
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphic("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphic("Cannot change the size of a JPEG image"); }

const std::vector<TPaletteEntry>* TJPEGImage::Palette() const {
  return bitmap_ && bitmap_->PixelFormat() == pf8bit ? &bitmap_->Palette() : nullptr;
}

void TJPEGImage::ReadData(TByteReader& reader) {
  int32_t length = reader.ReadI32();
  if (length < 0) throw EReadError("Invalid JPEG length");
  const uint8_t* bytes = reader.Take(size_t(length));
  data_.assign(bytes, bytes + length);
  bitmap_.reset();
  width_ = height_ = 0;
  grayscale_ = multipleScans_ = failed_ = false;

  if (length > 0) {
    // Only the header: enough for AutoSize, and start-up stays quick.
    Decompressor decompressor(data_);
    jpeg_decompress_struct& info = decompressor.Info();
    decompressor.Run([&] {
      jpeg_read_header(&info, TRUE);
      multipleScans_ = jpeg_has_multiple_scans(&info);
    });
    width_ = int(info.image_width);
    height_ = int(info.image_height);
    grayscale_ = info.jpeg_color_space == JCS_GRAYSCALE;
    if (gui::TraceEnabled())
      gui::TraceEvent("jpeg header " + TraceName + " " + std::to_string(width_) + "x" +
                      std::to_string(height_));
  }
  PaletteModified = true;
  Changed();
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& dest) {
  if (!bitmap_) Decode();
  canvas.Draw(dest.Left, dest.Top, *bitmap_);
}

void TJPEGImage::SetDensity(gui::Density density) {
  if (density == density_) return;
  density_ = density;
  // A stream that failed fails as well at any other size, and the user has been told once.
  if (!failed_) bitmap_.reset();
}

namespace {
// The quantizer's colour map, once jpeg_start_decompress has made it (for two passes, from the
// whole picture's colours).
std::vector<TPaletteEntry> ColorMap(const jpeg_decompress_struct& info) {
  std::vector<TPaletteEntry> palette(size_t(info.actual_number_of_colors));
  bool gray = info.out_color_components == 1;
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t r = info.colormap[0][i];
    palette[i] = gray ? TPaletteEntry{r, r, r} : TPaletteEntry{r, info.colormap[1][i], info.colormap[2][i]};
  }
  return palette;
}

std::vector<TPaletteEntry> GrayRamp() {
  std::vector<TPaletteEntry> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return palette;
}
}  // namespace

void TJPEGImage::Decode() {
  int targetWidth = AtDensity(width_), targetHeight = AtDensity(height_);
  try {
    // Attached before anything can fail: a failed decode is not tried again at the next paint.
    bitmap_ = std::make_unique<TBitmap>();
    failed_ = true;
    if (jpegscale::DctScaleIsExact(density_))
      DecodeAtScale(targetWidth, targetHeight);
    else
      DecodeAndResample(targetWidth, targetHeight);
    failed_ = false;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }

  if (gui::TraceEnabled())
    gui::TraceEvent("jpeg decode " + TraceName + " " + std::to_string(bitmap_->Width()) + "x" +
                    std::to_string(bitmap_->Height()) + " " +
                    (bitmap_->PixelFormat() == pf8bit ? "8" : "24"));
  Changed();
}

void TJPEGImage::DecodeAtScale(int targetWidth, int targetHeight) {
  TBitmap& bitmap = *bitmap_;
  bool quantize = bitmapDepth_ == 8;
  Decompressor decompressor(data_, density_, quantize);
  jpeg_decompress_struct& info = decompressor.Info();
  bool grayOutput = info.out_color_space == JCS_GRAYSCALE;
  // Colour output goes straight into the bitmap's rows, so libjpeg must deliver the rows' own
  // byte order: blue, green, red for pf24bit. The quantizer's colour map stays red, green, blue.
  if (!grayOutput) info.out_color_space = quantize ? JCS_RGB : JCS_EXT_BGR;
  bitmap.SetPixelFormat(quantize || grayOutput ? pf8bit : pf24bit);

  decompressor.Run([&] { jpeg_start_decompress(&info); });
  // libjpeg rounds a scaled size up where the density rounds to the nearest (375 at 13/8 is
  // 609.375: 610 rows against 609): the last row or column, a part of a pixel, is left out.
  int width = std::min(targetWidth, int(info.output_width));
  int height = std::min(targetHeight, int(info.output_height));
  bitmap.SetSize(width, height);

  if (info.quantize_colors) {
    bitmap.Palette() = ColorMap(info);
    PaletteModified = true;
  } else if (grayOutput) {
    bitmap.Palette() = GrayRamp();
    PaletteModified = true;
  }

  bool whole = width == int(info.output_width);
  std::vector<uint8_t> spare(whole ? 0 : size_t(info.output_width) * size_t(info.output_components));
  size_t rowBytes = size_t(width) * size_t(info.output_components);
  decompressor.Run([&] {
    while (int(info.output_scanline) < height) {
      uint8_t* target = bitmap.ScanLine(int(info.output_scanline));
      JSAMPROW row = whole ? target : spare.data();
      jpeg_read_scanlines(&info, &row, 1);
      if (!whole) std::memcpy(target, spare.data(), rowBytes);
    }
  });
  decompressor.Run([&] {
    if (info.output_scanline < info.output_height)
      jpeg_abort_decompress(&info);
    else
      jpeg_finish_decompress(&info);
  });
}

// Between two DCT scales, or past the largest: libjpeg decodes at the next scale up (16/8 at most)
// into a buffer of its own, and the filter brings that to the density's size. Colour is decoded
// four bytes a pixel, as the filter's SIMD rows take it, and packed into the bitmap's three after.
// On an 8-bit screen the filtered colours are mapped to the colours libjpeg's quantizer picks
// from the decode at that scale: its histogram is the filtered picture's to within the filter's
// smoothing, and a quantizer run after the filter would be a second one to keep.
void TJPEGImage::DecodeAndResample(int targetWidth, int targetHeight) {
  TBitmap& bitmap = *bitmap_;
  bool quantize = bitmapDepth_ == 8;
  // Not filled first: libjpeg writes every byte, and the fill would cost as much again.
  std::unique_ptr<uint8_t[]> scaled;
  int scaledWidth = 0, scaledHeight = 0, channels = 0;
  {
    Decompressor decompressor(data_, density_, false);
    jpeg_decompress_struct& info = decompressor.Info();
    // The colour map's order, red first, for the palette; the bitmap's, blue first, otherwise.
    if (info.out_color_space != JCS_GRAYSCALE) info.out_color_space = quantize ? JCS_EXT_RGBX : JCS_EXT_BGRX;
    decompressor.Run([&] { jpeg_start_decompress(&info); });
    scaledWidth = int(info.output_width);
    scaledHeight = int(info.output_height);
    channels = info.output_components;
    size_t rowBytes = size_t(scaledWidth) * size_t(channels);
    scaled.reset(new uint8_t[rowBytes * size_t(scaledHeight)]);
    decompressor.Run([&] {
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = scaled.get() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
      }
    });
    decompressor.Run([&] { jpeg_finish_decompress(&info); });
  }
  bool gray = channels == 1;

  bitmap.SetPixelFormat(quantize || gray ? pf8bit : pf24bit);
  bitmap.SetSize(targetWidth, targetHeight);
  int scaledStride = scaledWidth * channels;
  if (gray && !quantize) {
    if (!jpegscale::Resample(scaled.get(), scaledWidth, scaledHeight, scaledStride, bitmap.ScanLine(0),
                             targetWidth, targetHeight, bitmap.Stride(), channels))
      throw EOutOfMemory("Out of memory");
    bitmap.Palette() = GrayRamp();
    PaletteModified = true;
    return;
  }

  if (!quantize) {
    jpegscale::ResampleIntoThreeBytes(scaled.get(), scaledWidth, scaledHeight, scaledStride, bitmap.ScanLine(0),
                                      targetWidth, targetHeight, bitmap.Stride());
    return;
  }
  int filteredStride = targetWidth * channels;
  std::vector<uint8_t> filtered(size_t(filteredStride) * size_t(targetHeight));
  if (!jpegscale::Resample(scaled.get(), scaledWidth, scaledHeight, scaledStride, filtered.data(), targetWidth,
                           targetHeight, filteredStride, channels))
    throw EOutOfMemory("Out of memory");
  scaled.reset();

  Decompressor decompressor(data_, density_, true);
  jpeg_decompress_struct& info = decompressor.Info();
  if (!gray) info.out_color_space = JCS_RGB;
  // Starting runs the quantizer's first pass, which chooses the colours; the pixels of its second
  // are not wanted.
  decompressor.Run([&] { jpeg_start_decompress(&info); });
  bitmap.Palette() = ColorMap(info);
  decompressor.Run([&] { jpeg_abort_decompress(&info); });
  PaletteModified = true;
  jpegscale::MapToPalette(filtered.data(), filteredStride, channels, bitmap.Palette(), bitmap);
}

// Section 5: TJPEGImage's first draw (the decode it does then, and the blit into a canvas the
// size of the picture frame) against libjpeg alone decoding the same bytes with the same
// settings into a plain buffer; at 96 ppi, and at the densities whose scale libjpeg has (where
// the floor decodes at that scale) or lacks (288 ppi: the floor is libjpeg's largest, 16/8).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "bench/process.h"
#include "bench/sections.h"
#include "gui/classes/bytereader.h"
#include "gui/graphics/bitmap.h"
#include "gui/base/density.h"
#include "picture/jpegimage.h"
#include "picture/jpegsettings.h"

namespace bench {

namespace {

// The settings TJPEGImage uses on a 24-bit screen (libjpeg's scale, full size at 96 ppi, block
// smoothing, the float DCT), rows in the bitmap's blue-green-red order.
double BareDecode(const std::vector<uint8_t>& jpeg, int eighths) {
  double start = NowMs();
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jpegsettings::Apply(info, eighths, false);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  size_t stride = (size_t(info.output_width) * 3 + 3) & ~size_t(3);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.get() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return NowMs() - start;
}

// N of libjpeg's N/8 for a density, worked out here and not asked of the code measured.
int ScaleEighths(int ppi) {
  int n = 1;
  while (n < 16 && n * 96 < 8 * ppi) ++n;
  return n;
}

DecodeResult MeasureAt(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& record, int runs, int ppi) {
  gui::Density density(ppi);
  DecodeResult result;
  result.ppi = ppi;
  result.scaleEighths = ScaleEighths(ppi);
  result.bytes = jpeg.size();
  // The picture frame's inside, and the picture's offset in it (windows/unit2.dfm), at the density.
  TBitmap frame(density.Scale(313), density.Scale(313));
  auto drawOnce = [&] {
    TJPEGImage image;
    TByteReader reader(record.data(), record.size());
    image.ReadData(reader);
    image.SetDensity(density);
    TRect where = TRect::FromBounds(density.Scale(-120), density.Scale(-16), image.Width(), image.Height());
    double start = NowMs();
    image.Draw(frame.Canvas(), where);
    double first = NowMs() - start;
    // The second draw only blits: what the first one spent beyond it was the decode.
    start = NowMs();
    image.Draw(frame.Canvas(), where);
    double second = NowMs() - start;
    result.width = image.Width();
    result.height = image.Height();
    result.blitMs.push_back(second);
    return first;
  };
  // Blocks of each in turn, after a few rounds that fault in code, tables and buffers.
  for (int i = 0; i < 5; ++i) drawOnce(), BareDecode(jpeg, result.scaleEighths);
  const int blocks = std::max(runs, 15), perBlock = 10;
  for (int block = 0; block < blocks; ++block) {
    for (int i = 0; i < perBlock; ++i) result.jpegImageMs.push_back(drawOnce());
    for (int i = 0; i < perBlock; ++i) result.bareMs.push_back(BareDecode(jpeg, result.scaleEighths));
  }
  return result;
}

}  // namespace

std::vector<DecodeResult> MeasureDecode(const Config& config) {
  std::ifstream in(config.sourceDir + "/picture/orangutan.jpg", std::ios::binary);
  if (!in) throw std::runtime_error("cannot read picture/orangutan.jpg");
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The picture record's stream as the description stores it: length, then the bytes.
  std::vector<uint8_t> record(4);
  uint32_t n = uint32_t(jpeg.size());
  for (int i = 0; i < 4; ++i) record[size_t(i)] = uint8_t(n >> (8 * i));
  record.insert(record.end(), jpeg.begin(), jpeg.end());

  std::vector<DecodeResult> results;
  for (int ppi : {96, 120, 144, 192, 288}) results.push_back(MeasureAt(jpeg, record, config.runs, ppi));
  return results;
}

}  // namespace bench

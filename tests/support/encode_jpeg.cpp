/*
 * Raw rows go to libjpeg's compressor one at a time and the finished stream is collected in
 * memory. libjpeg's stock error handler stays in place, so a combination of settings it refuses
 * ends the process.
 */
#include "tests/support/encode_jpeg.h"

#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstdlib>

#include <jpeglib.h>

std::vector<uint8_t> EncodeJpeg(const JpegEncoding& e, const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(e.width);
  info.image_height = JDIMENSION(e.height);
  info.input_components = e.components;
  info.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 4 ? JCS_CMYK : JCS_RGB;
  // Needs the input colour space already set, and overwrites the coding parameters, so the
  // caller's options must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, e.quality, TRUE);
  if (info.num_components > 1) {
    info.comp_info[0].h_samp_factor = e.lumaH;
    info.comp_info[0].v_samp_factor = e.lumaV;
  }
  info.arith_code = e.arithmetic;
  info.optimize_coding = e.optimize;
  info.restart_interval = unsigned(e.restartInterval);
  // When this is above 0, libjpeg works out the interval from it and the one above no longer
  // counts.
  info.restart_in_rows = e.restartRows;
  if (e.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  size_t rowSize = size_t(e.width) * size_t(e.components);
  while (info.next_scanline < info.image_height) {
    // libjpeg only reads the rows it is given.
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + rowSize * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // The buffer came from malloc inside libjpeg and outlives the compressor, so it is freed here
  // after the copy.
  std::free(buffer);
  return jpeg;
}

#include "tests/support/reference_jpeg.h"

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jpeglib.h>

namespace {
// libjpeg's own error handler ends the process; a checker should say what failed instead.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

// False when libjpeg gave up. What it fills is the caller's, so the jump out of libjpeg skips
// no destructor here: libjpeg's own example, with C structures alone on this frame.
bool Decode(FILE* file, Pixels* picture, std::vector<unsigned char>* row) {
  jpeg_decompress_struct info{};
  ErrorJump errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOut;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The settings the program decodes with.
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture->width = int(info.output_width);
  picture->height = int(info.output_height);
  picture->rgb.resize(size_t(info.output_width) * info.output_height);
  row->resize(size_t(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW r = row->data();
    uint32_t* out = picture->rgb.data() + size_t(info.output_scanline) * info.output_width;
    jpeg_read_scanlines(&info, &r, 1);
    for (unsigned x = 0; x < info.output_width; ++x)
      out[x] = uint32_t((*row)[3 * x]) << 16 | uint32_t((*row)[3 * x + 1]) << 8 | (*row)[3 * x + 2];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace

Pixels DecodeReferenceJpeg(const std::string& path) {
  Pixels picture;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return picture;
  std::vector<unsigned char> row;
  bool decoded = Decode(file, &picture, &row);
  std::fclose(file);
  return decoded ? picture : Pixels{};
}

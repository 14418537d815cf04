// Encoding with libjpeg's compressor into memory, so the quality can be tuned to the file size.
#include "scene.h"

#include <cstdio>
#include <jpeglib.h>

namespace paint {

namespace {

// The manager must stay the first member: libjpeg keeps only a pointer to it, and the callbacks
// cast that pointer back to the whole struct.
struct MemoryDestination {
    jpeg_destination_mgr mgr;
    std::vector<unsigned char>* out;
    unsigned char buffer[4096];
};

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = sizeof d->buffer;
}

// Called when the buffer has filled up. All 4096 bytes are taken whatever free_in_buffer says,
// because libjpeg does not keep that count current at this point.
boolean emptyBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

// Flushes the part-filled last buffer: with 1000 bytes still free, 3096 are appended.
void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->mgr.free_in_buffer));
}

std::vector<unsigned char> encode(const std::vector<unsigned char>& rgb, int quality)
{
    std::vector<unsigned char> out;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so there is no failure result to
    // return.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);

    MemoryDestination dest;
    dest.out = &out;
    dest.mgr.init_destination = initDestination;
    dest.mgr.empty_output_buffer = emptyBuffer;
    dest.mgr.term_destination = termDestination;
    cinfo.dest = &dest.mgr;

    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and overwrites the other parameters, so every
    // custom setting has to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The program's stored photograph is a plain camera-style baseline JFIF 1.02 file.
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 2;
    cinfo.density_unit = 1;
    cinfo.X_density = 72;
    cinfo.Y_density = 72;
    // Counted in MCUs, which are 16 by 16 pixels with the sampling below, so a restart marker
    // follows every 512 pixels of width coded.
    cinfo.restart_interval = 32;
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const row type. The input must hold kWidth *
        // kHeight * 3 bytes, packed without row padding.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return out;
}

} // namespace

int writeJpeg(const std::vector<unsigned char>& rgb, const std::string& path, std::size_t& size)
{
    // Best quality that still keeps the file about as small as a web photograph of the time.
    constexpr std::size_t kLargest = 40000, kSmallest = 25000;
    // Walks down from the best quality and stops at the first result within the upper limit. If 80
    // gives 41000 bytes and 79 gives 39000, the file is written and 79 returned. A first fit below
    // the lower limit fails at once, as lower qualities would hardly make it bigger. Zero means
    // failure, which no tried quality can equal.
    for (int quality = 95; quality >= 30; --quality) {
        std::vector<unsigned char> data = encode(rgb, quality);
        if (data.size() > kLargest)
            continue;
        if (data.size() < kSmallest)
            return 0;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 0;
        bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        // fclose stands first so that it runs even after a short write, and its result catches
        // errors in flushing buffered data.
        ok = std::fclose(f) == 0 && ok;
        size = data.size();
        return ok ? quality : 0;
    }
    return 0;
}

} // namespace paint

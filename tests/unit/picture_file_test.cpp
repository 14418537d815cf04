// The committed result picture, read back through libjpeg's decompressor: the stream must have the
// layout the progress window expects, and the painting must put things where the frame shows them.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

const char* const kPicturePath = VINDARA_SOURCE_DIR "/picture/orangutan.jpg";

std::vector<unsigned char> readPictureFile()
{
    std::ifstream in(kPicturePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void trapError(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

// Memory source of our own: the 6b interface has none.
void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr cinfo)
{
    // Running dry means a truncated stream; hand libjpeg an end marker as the library's own sources do.
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = eoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto n = std::min<std::size_t>(std::size_t(count), cinfo->src->bytes_in_buffer);
    cinfo->src->next_input_byte += n;
    cinfo->src->bytes_in_buffer -= n;
}
void termSource(j_decompress_ptr) {}

struct Header {
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool progressive = true, arithmetic = true, multipleScans = true;
    int precision = 0;
    int sampling[3][2] = {};
    unsigned restartInterval = 0;
    bool sawJfif = false;
    int jfifMajor = 0, jfifMinor = 0, densityUnit = -1, xDensity = 0, yDensity = 0;
};

struct Decoded {
    Header header;
    std::vector<unsigned char> rgb; // 3 bytes a pixel, rows top to bottom
    std::string error;
};

Decoded decode(const std::vector<unsigned char>& bytes)
{
    Decoded out;
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = trapError;
    if (setjmp(trap.jump)) {
        out.error = trap.message;
        jpeg_destroy_decompress(&cinfo);
        return out;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_source_mgr src;
    src.init_source = initSource;
    src.fill_input_buffer = fillInput;
    src.skip_input_data = skipInput;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = termSource;
    src.next_input_byte = bytes.data();
    src.bytes_in_buffer = bytes.size();
    cinfo.src = &src;

    jpeg_read_header(&cinfo, TRUE);
    Header& h = out.header;
    h.width = int(cinfo.image_width);
    h.height = int(cinfo.image_height);
    h.components = cinfo.num_components;
    h.colorSpace = cinfo.jpeg_color_space;
    h.progressive = cinfo.progressive_mode;
    h.arithmetic = cinfo.arith_code;
    h.multipleScans = jpeg_has_multiple_scans(&cinfo);
    h.precision = cinfo.data_precision;
    for (int c = 0; c < std::min(3, cinfo.num_components); ++c) {
        h.sampling[c][0] = cinfo.comp_info[c].h_samp_factor;
        h.sampling[c][1] = cinfo.comp_info[c].v_samp_factor;
    }
    h.restartInterval = cinfo.restart_interval;
    h.sawJfif = cinfo.saw_JFIF_marker;
    h.jfifMajor = cinfo.JFIF_major_version;
    h.jfifMinor = cinfo.JFIF_minor_version;
    h.densityUnit = cinfo.density_unit;
    h.xDensity = cinfo.X_density;
    h.yDensity = cinfo.Y_density;

    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.rgb.resize(std::size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out.rgb[std::size_t(cinfo.output_scanline) * cinfo.output_width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // libjpeg only warns about corrupt data; a committed picture must have none.
    if (trap.mgr.num_warnings != 0)
        out.error = "decoder warnings: " + std::to_string(trap.mgr.num_warnings);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// The frame markers (SOFn) between SOI and the first scan, read from the bytes themselves:
// libjpeg 6b's decompressor does not say which SOF it met.
std::vector<int> frameMarkers(const std::vector<unsigned char>& bytes)
{
    std::vector<int> found;
    std::size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        int marker = bytes[i + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            found.push_back(marker);
        if (marker == 0xDA)
            break;
        i += 2 + (std::size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    }
    return found;
}

class PictureFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bytes_ = new std::vector<unsigned char>(readPictureFile());
        decoded_ = new Decoded(decode(*bytes_));
    }
    static void TearDownTestSuite()
    {
        delete decoded_;
        delete bytes_;
    }

    static std::vector<unsigned char>* bytes_;
    static Decoded* decoded_;
};

std::vector<unsigned char>* PictureFile::bytes_ = nullptr;
Decoded* PictureFile::decoded_ = nullptr;

TEST_F(PictureFile, IsABaselineJfifStreamWithTheExpectedFrame)
{
    ASSERT_FALSE(bytes_->empty()) << "cannot read " << kPicturePath;
    ASSERT_TRUE(decoded_->error.empty()) << decoded_->error;
    // Small enough for the stored description, large enough to be a real photograph's quality.
    EXPECT_GE(bytes_->size(), 25000u);
    EXPECT_LE(bytes_->size(), 45000u);
    EXPECT_EQ((*bytes_)[0], 0xFF);
    EXPECT_EQ((*bytes_)[1], 0xD8);
    EXPECT_EQ((*bytes_)[bytes_->size() - 2], 0xFF);
    EXPECT_EQ((*bytes_)[bytes_->size() - 1], 0xD9);
    EXPECT_EQ(frameMarkers(*bytes_), std::vector<int>{0xC0});

    const Header& h = decoded_->header;
    EXPECT_EQ(h.width, 500);
    EXPECT_EQ(h.height, 375);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.colorSpace, JCS_YCbCr);
    EXPECT_EQ(h.precision, 8);
    EXPECT_FALSE(h.progressive);
    EXPECT_FALSE(h.arithmetic);
    EXPECT_FALSE(h.multipleScans);
    EXPECT_EQ(h.restartInterval, 32u);

    const int expected[3][2] = {{2, 2}, {1, 1}, {1, 1}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(h.sampling[c][0], expected[c][0]) << "component " << c;
        EXPECT_EQ(h.sampling[c][1], expected[c][1]) << "component " << c;
    }

    EXPECT_TRUE(h.sawJfif);
    EXPECT_EQ(h.jfifMajor, 1);
    EXPECT_EQ(h.jfifMinor, 2);
    EXPECT_EQ(h.densityUnit, 1);
    EXPECT_EQ(h.xDensity, 72);
    EXPECT_EQ(h.yDensity, 72);
}

struct Region {
    const char* what;
    int x0, y0, x1, y1; // inclusive
};

struct Stats {
    double meanLuma = 0;
    double red = 0;      // share of strongly red pixels
    double white = 0;    // share of near-white pixels
    double hair = 0;     // share of reddish-brown pixels
    double green = 0;    // share of pixels where green clearly leads
};

Stats measure(const std::vector<unsigned char>& rgb, const Region& r)
{
    Stats s;
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * 500 + x) * 3];
            int R = p[0], G = p[1], B = p[2];
            s.meanLuma += 0.299 * R + 0.587 * G + 0.114 * B;
            s.red += (R > 150 && G < 90 && B < 90);
            s.white += (R > 200 && G > 200 && B > 200);
            s.hair += (R > 70 && R > G * 1.5 && G > B && R > B * 2);
            s.green += (G > R + 15 && G > B + 15);
            ++n;
        }
    s.meanLuma /= n;
    s.red /= n;
    s.white /= n;
    s.hair /= n;
    s.green /= n;
    return s;
}

TEST_F(PictureFile, PaintingPutsEachPartWhereTheFrameExpectsIt)
{
    ASSERT_TRUE(decoded_->error.empty()) << decoded_->error;
    ASSERT_EQ(decoded_->rgb.size(), 500u * 375u * 3u);
    const auto& rgb = decoded_->rgb;

    // The mark at the lower right: red square, white sign on it.
    Stats mark = measure(rgb, {"mark", 462, 332, 487, 356});
    EXPECT_GT(mark.red, 0.6);
    EXPECT_GT(mark.white, 0.05);
    EXPECT_LT(mark.white, 0.4);
    // Just outside the mark there is no red: it really is a small square at that place.
    for (Region around : {Region{"left of mark", 440, 336, 455, 352}, Region{"above mark", 466, 310, 484, 325}})
        EXPECT_LT(measure(rgb, around).red, 0.05) << around.what;

    // Dark soil in the lower left corner, light out-of-focus surroundings in the upper corners.
    EXPECT_LT(measure(rgb, {"soil", 0, 335, 50, 374}).meanLuma, 80.0);
    for (Region corner : {Region{"upper left", 0, 0, 60, 60}, Region{"upper right", 439, 0, 499, 60}})
        EXPECT_GT(measure(rgb, corner).meanLuma, 150.0) << corner.what;

    // Inside the shown part (columns 120..432, rows 16..328): hair near the top, the dark open
    // mouth in the middle of the face, and the green jumper at the bottom.
    EXPECT_GT(measure(rgb, {"hair", 200, 40, 352, 80}).hair, 0.4);
    EXPECT_LT(measure(rgb, {"mouth", 266, 214, 286, 230}).meanLuma, 45.0);
    EXPECT_GT(measure(rgb, {"jumper", 200, 310, 352, 328}).green, 0.6);
    // Above the hair tips there is only background, so the whole head is in the frame.
    EXPECT_LT(measure(rgb, {"above hair", 120, 16, 432, 20}).hair, 0.02);
}

} // namespace

// paint-orangutan: paints the photograph the progress window presents, and writes it as JPEG.
// Usage: paint-orangutan OUTPUT.jpg
#include "scene.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
        return 2;
    }
    using namespace paint;

    // The background is out of focus, so it is blurred on its own before the sharp subject goes on.
    Image img(kWidth, kHeight);
    paintBackground(img);
    gaussianBlur(img, 6.5f);
    paintJumper(img);
    paintHead(img);
    paintHair(img);

    std::vector<unsigned char> rgb;
    finishPhoto(img, rgb);
    paintMark(rgb);

    std::size_t size = 0;
    int quality = writeJpeg(rgb, argv[1], size);
    if (quality == 0) {
        std::fprintf(stderr, "paint-orangutan: could not write %s at a sensible size\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, quality %d\n", argv[1], size, quality);
    return 0;
}

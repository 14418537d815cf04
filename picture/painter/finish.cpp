// What the camera adds: lens falloff, a gentle tone curve, sensor grain; then the studio's mark.
#include "noise.h"
#include "scene.h"

namespace paint {

void finishPhoto(Image& img, std::vector<unsigned char>& rgb)
{
    Rng rng(0x5EED5u);
    const float cx = 0.5f * float(img.width()), cy = 0.5f * float(img.height());
    const float rmax = std::hypot(cx, cy);
    rgb.assign(std::size_t(img.width()) * img.height() * 3, 0);
    // A little veiling glare: light scattered in the lens lifts the shadows next to bright areas.
    Image glare = img;
    gaussianBlur(glare, 9.0f);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            float r = std::hypot(float(x) - cx, float(y) - cy) / rmax;
            float falloff = 1.0f - 0.32f * std::pow(r, 2.2f);
            Rgb c = mix(img.at(x, y), glare.at(x, y), 0.1f) * (1.05f * falloff);
            // Soft shoulder so the brightest wall and catchlights do not clip hard.
            auto tone = [](float v) { return v / (1.0f + 0.18f * v); };
            float vals[3] = {tone(c.r), tone(c.g), tone(c.b)};
            // Grain is mostly in brightness with a little colour, stronger in the shadows as on a sensor.
            float lum = rng.gauss();
            for (int k = 0; k < 3; ++k) {
                float s = linearToSrgb(vals[k]);
                s += (0.014f * lum + 0.006f * rng.gauss()) * (1.2f - 0.5f * s);
                rgb[(std::size_t(y) * img.width() + x) * 3 + k] = (unsigned char)(std::lround(clamp01(s) * 255.0f));
            }
        }
}

void paintMark(std::vector<unsigned char>& rgb)
{
    // A red square at columns 462..487 and rows 332..356 with a white V on it.
    const int x0 = 462, x1 = 487, y0 = 332, y1 = 356;
    const float cx = 0.5f * (x0 + x1);
    auto stroke = [](float px, float py, float ax, float ay, float bx, float by) {
        float vx = bx - ax, vy = by - ay;
        float t = clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
        return std::hypot(px - ax - vx * t, py - ay - vy * t);
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = float(x), py = float(y);
            float d = std::min(stroke(px, py, x0 + 6.0f, y0 + 6.0f, cx, y1 - 6.0f),
                               stroke(px, py, x1 - 6.0f, y0 + 6.0f, cx, y1 - 6.0f));
            float w = coverage(d - 1.6f, 1.0f);
            unsigned char* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
            p[0] = (unsigned char)std::lround(mix(198.0f, 250.0f, w));
            p[1] = (unsigned char)std::lround(mix(28.0f, 250.0f, w));
            p[2] = (unsigned char)std::lround(mix(36.0f, 250.0f, w));
        }
}

} // namespace paint

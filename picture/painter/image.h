// Floating-point canvas for the painter: linear RGB while painting, sRGB only at the very end.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace paint {

struct Rgb {
    float r = 0, g = 0, b = 0;

    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(Rgb o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(Rgb o) const { return {r * o.r, g * o.g, b * o.b}; }
    Rgb operator*(float k) const { return {r * k, g * k, b * k}; }
    Rgb& operator+=(Rgb o) { r += o.r; g += o.g; b += o.b; return *this; }
    Rgb& operator*=(float k) { r *= k; g *= k; b *= k; return *this; }
    float luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Colours are easier to pick by eye in sRGB bytes; painting happens in linear light.
float srgbToLinear(float v);
float linearToSrgb(float v);
inline Rgb fromSrgb(int r, int g, int b)
{
    return {srgbToLinear(r / 255.0f), srgbToLinear(g / 255.0f), srgbToLinear(b / 255.0f)};
}

template <typename T>
class Grid {
public:
    Grid(int w, int h, T fill = T{}) : w_(w), h_(h), data_(std::size_t(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    T& at(int x, int y) { return data_[std::size_t(y) * w_ + x]; }
    const T& at(int x, int y) const { return data_[std::size_t(y) * w_ + x]; }
    std::vector<T>& data() { return data_; }

private:
    int w_, h_;
    std::vector<T> data_;
};

using Image = Grid<Rgb>;
using Plane = Grid<float>;

inline void blend(Image& img, int x, int y, Rgb c, float alpha)
{
    if (!img.inside(x, y) || alpha <= 0.0f)
        return;
    Rgb& d = img.at(x, y);
    d = mix(d, c, std::min(alpha, 1.0f));
}

void gaussianBlur(Image& img, float sigma);
void gaussianBlur(Plane& plane, float sigma);

// Approximate signed distance to an axis-aligned ellipse, in pixels; good enough near the edge,
// which is the only place antialiasing looks at it.
inline float ellipseDistance(float px, float py, float cx, float cy, float rx, float ry)
{
    float ux = (px - cx) / rx, uy = (py - cy) / ry;
    float k0 = std::sqrt(ux * ux + uy * uy);
    float gx = ux / rx, gy = uy / ry;
    float k1 = std::sqrt(gx * gx + gy * gy);
    if (k1 < 1e-6f)
        return -std::min(rx, ry);
    return k0 * (k0 - 1.0f) / k1;
}

// Coverage of a pixel by a shape whose edge lies at distance 0, softened over `soft` pixels.
inline float coverage(float distance, float soft = 1.0f) { return clamp01(0.5f - distance / soft); }

// Polynomial smooth minimum: joins two distance fields without a crease.
inline float smoothUnion(float a, float b, float k)
{
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0f - h);
}

} // namespace paint

/*
 * Converts single channel values between sRGB and linear light, and blurs a grid in place. Both
 * blur overloads build one normalised kernel and run it along the rows, then along the columns of
 * that result, which equals a full two-dimensional Gaussian at far lower cost.
 */
#include "image.h"

namespace paint {

float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float v)
{
    // Negative light becomes black, but nothing caps the top: input above 1 gives output above 1.
    v = std::max(v, 0.0f);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

namespace {

std::vector<float> kernel(float sigma)
{
    // Three sigmas hold nearly all the weight: sigma 6.5 gives radius 20, so 41 entries. Sigma
    // must not be zero, since the weights divide by its square.
    int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<float> k(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        k[std::size_t(i + radius)] = std::exp(-0.5f * float(i * i) / (sigma * sigma));
        sum += k[std::size_t(i + radius)];
    }
    for (float& v : k)
        v /= sum;
    return k;
}

// Separable pass with clamped edges: a lens has no black border to bleed in.
template <typename T>
void blurPass(Grid<T>& g, const std::vector<float>& k, bool horizontal)
{
    int radius = int(k.size() / 2);
    // Reads come from a copy, otherwise pixels already blurred would feed into their neighbours.
    Grid<T> src = g;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            T acc{};
            for (int i = -radius; i <= radius; ++i) {
                int sx = horizontal ? std::clamp(x + i, 0, g.width() - 1) : x;
                int sy = horizontal ? y : std::clamp(y + i, 0, g.height() - 1);
                acc = acc + src.at(sx, sy) * k[std::size_t(i + radius)];
            }
            g.at(x, y) = acc;
        }
}

} // namespace

void gaussianBlur(Image& img, float sigma)
{
    auto k = kernel(sigma);
    blurPass(img, k, true);
    blurPass(img, k, false);
}

void gaussianBlur(Plane& plane, float sigma)
{
    auto k = kernel(sigma);
    blurPass(plane, k, true);
    blurPass(plane, k, false);
}

} // namespace paint

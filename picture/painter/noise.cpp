/*
 * Builds repeatable noise from an integer hash, with no stored state: the same coordinates and
 * seed give the same value in whatever order pixels are visited. The hash picks a gradient
 * direction per lattice point, noise blends the four around a position, and fbm stacks several
 * such layers.
 */
#include "noise.h"

namespace paint {

namespace {

std::uint32_t hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x27D4EB2Fu;
    h ^= std::uint32_t(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= std::uint32_t(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float gradientDot(int ix, int iy, float dx, float dy, std::uint32_t seed)
{
    float angle = float(hash(ix, iy, seed) & 0xFFFF) * (6.2831853f / 65536.0f);
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

} // namespace

float latticeValue(int x, int y, std::uint32_t seed)
{
    // The top 24 bits fit a float exactly, so the result cannot round up to 1.
    return float(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float noise(float x, float y, std::uint32_t seed)
{
    // Floor, not a plain cast, keeps cells even below zero: -0.3 falls in cell -1 with fraction
    // 0.7.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    float n00 = gradientDot(ix, iy, fx, fy, seed);
    float n10 = gradientDot(ix + 1, iy, fx - 1, fy, seed);
    float n01 = gradientDot(ix, iy + 1, fx, fy - 1, seed);
    float n11 = gradientDot(ix + 1, iy + 1, fx - 1, fy - 1, seed);
    float u = fade(fx), v = fade(fy);
    float a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    return 1.4f * (a + (b - a) * v);
}

float fbm(float x, float y, int octaves, std::uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(x, y, seed + std::uint32_t(i) * 101u);
        norm += amp;
        // The shift keeps the layers' lattice points from lining up at the origin, where gradient
        // noise is zero.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 5.3f;
        amp *= 0.5f;
    }
    return sum / norm;
}

} // namespace paint

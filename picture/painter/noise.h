// Random numbers and noise of our own, so the picture is the same byte for byte on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace paint {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float uniform() { return float(next() >> 40) * (1.0f / 16777216.0f); }
    float uniform(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    float gauss()
    {
        float u1 = std::max(uniform(), 1e-7f), u2 = uniform();
        return std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831853f * u2);
    }

private:
    std::uint64_t state_;
};

// Hash of a lattice point to [0, 1).
float latticeValue(int x, int y, std::uint32_t seed);
// Smooth gradient noise, roughly in [-1, 1].
float noise(float x, float y, std::uint32_t seed);
// Fractal sum of `octaves` layers, each at double frequency and half amplitude.
float fbm(float x, float y, int octaves, std::uint32_t seed);

} // namespace paint

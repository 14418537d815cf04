// Layout of the orangutan picture and the layers that paint it, back to front.
#pragma once

#include "image.h"

#include <string>
#include <vector>

namespace paint {

constexpr int kWidth = 500;
constexpr int kHeight = 375;

// The program shows only columns 120..432 and rows 16..328, so the face is centred on that window.
constexpr float kFaceX = 276.0f;
constexpr float kEyeY = 134.0f;
constexpr float kEyeSpacing = 29.0f; // from the centre line to each eye
constexpr float kMouthY = 224.0f;

struct Vec3 {
    float x, y, z;
};

inline Vec3 normalize(Vec3 v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Key light from the upper left and a little in front; image y grows downwards.
inline Vec3 keyLight() { return normalize({-0.5f, -0.62f, 0.62f}); }

// Shapes shared between layers: hair may not root on bare skin, the jumper hides under the chin.
float faceDistance(float x, float y); // < 0 on bare skin
float headDistance(float x, float y); // < 0 inside the hairy head, face included

void paintBackground(Image& img);
void paintJumper(Image& img);
void paintHead(Image& img);
void paintHair(Image& img);
void finishPhoto(Image& img, std::vector<unsigned char>& rgb);
void paintMark(std::vector<unsigned char>& rgb);

// Returns the quality used, or 0 when no quality gives a file of a sensible size.
int writeJpeg(const std::vector<unsigned char>& rgb, const std::string& path, std::size_t& size);

} // namespace paint

// The green knitted jumper: stockinette stitches, small white diamonds, ribbed collar and folds.
#include "noise.h"
#include "scene.h"

namespace paint {

namespace {

constexpr float kStitchW = 6.6f;
constexpr float kStitchH = 5.4f;
constexpr float kCollarY = 266.0f;

float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float vx = bx - ax, vy = by - ay;
    float t = clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    float dx = px - ax - vx * t, dy = py - ay - vy * t;
    return std::sqrt(dx * dx + dy * dy);
}

struct Yarn {
    float height; // 0 between the loops, 1 on top of a leg
    int col, row; // the stitch the leg belongs to
};

// The yarn at a point given in stitch units: each stitch is a V of two legs that reach a little
// into the row above, as stockinette looks from the right side.
Yarn yarnAt(float u, float v)
{
    Yarn best{0, int(std::floor(u)), int(std::floor(v))};
    float cu = std::floor(u);
    for (int dr = 0; dr <= 1; ++dr) {
        float cv = std::floor(v) + float(dr);
        float lu = (u - cu) * kStitchW, lv = (v - cv) * kStitchH;
        for (int side = 0; side < 2; ++side) {
            float topX = side == 0 ? 0.06f * kStitchW : 0.94f * kStitchW;
            float d = segmentDistance(lu, lv, topX, -0.35f * kStitchH, 0.5f * kStitchW, 0.85f * kStitchH);
            float r = d / (0.25f * kStitchW);
            if (r < 1.0f) {
                float h = std::sqrt(1.0f - r * r);
                if (h > best.height)
                    best = {h, int(cu), int(cv)};
            }
        }
    }
    return best;
}

float yarnHeight(float u, float v) { return yarnAt(u, v).height; }

// Small white diamonds of four stitches in a staggered grid, knitted in as coloured stitches.
bool whiteStitch(int col, int row)
{
    static const char* motif[3] = {".#.", "#.#", ".#."};
    int band = int(std::floor(float(row) / 7.0f));
    int r = row - band * 7;
    int shift = (band & 1) ? 5 : 0;
    int c = ((col + shift) % 10 + 10) % 10;
    if (r < 2 || r > 4 || c < 3 || c > 5)
        return false;
    return motif[r - 2][c - 3] == '#';
}

float bodyDistance(float x, float y)
{
    // Sloping shoulders falling away from the neck, then straight sides down out of the picture.
    float dx = std::abs(x - kFaceX);
    float top = 272.0f + 62.0f * std::pow(std::min(dx, 190.0f) / 150.0f, 2.4f);
    float side = dx - (150.0f + 0.25f * std::max(0.0f, y - 300.0f));
    float dTop = (top - y) / std::sqrt(1.0f + std::pow(0.99f * std::pow(dx / 150.0f, 1.4f), 2.0f));
    // Round the shoulder corner with a smooth maximum.
    float k = 14.0f;
    float h = clamp01(0.5f - 0.5f * (side - dTop) / k);
    return mix(side, dTop, h) + k * h * (1.0f - h);
}

} // namespace

void paintJumper(Image& img)
{
    const Rgb green = fromSrgb(56, 112, 62);
    const Rgb white = fromSrgb(226, 228, 218);
    const Vec3 light = keyLight();
    constexpr float kCollarRx = 100.0f, kCollarRy = 44.0f, kRib = 15.0f;

    for (int y = 200; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            float fx = float(x), fy = float(y);
            float fuzz = 1.2f * noise(fx * 0.7f, fy * 0.7f, 21);
            float cov = coverage(bodyDistance(fx, fy) + fuzz, 1.2f);
            if (cov <= 0)
                continue;

            // Rows bend down towards the sides: the chest is round and the camera a bit above it.
            float dx = fx - kFaceX;
            float warpX = 2.5f * fbm(fx * 0.02f, fy * 0.02f, 3, 22);
            float warpY = 2.5f * fbm(fx * 0.02f + 9.0f, fy * 0.02f, 3, 23) - 0.0016f * dx * dx;
            float collarD = ellipseDistance(fx, fy, kFaceX, kCollarY, kCollarRx, kCollarRy) + 1.5f * warpX;
            bool neckHole = collarD < -kRib;
            bool collar = collarD < 0.0f && !neckHole;

            float h, hx, hy, u, v;
            int stitchCol = 0, stitchRow = 0;
            if (collar) {
                // Ribbing runs across the band: ridges follow the angle around the neck.
                float ang = std::atan2((fy - kCollarY) / kCollarRy, dx / kCollarRx);
                u = ang * kCollarRx / 3.4f;
                v = 0;
                float s = std::sin(u * 6.2831853f);
                float across = -collarD / kRib; // 0 at the outer edge, 1 at the neck
                float roll = std::sin(across * 3.14159f);
                h = (0.4f + 0.6f * s) * (0.45f + 0.55f * roll);
                hx = 0.8f * std::cos(u * 6.2831853f) * -std::sin(ang);
                hy = 0.8f * std::cos(u * 6.2831853f) * std::cos(ang) + 1.2f * std::cos(across * 3.14159f);
            } else {
                u = (fx + warpX) / kStitchW;
                v = (fy + warpY) / kStitchH;
                Yarn yarn = yarnAt(u, v);
                h = yarn.height;
                stitchCol = yarn.col;
                stitchRow = yarn.row;
                hx = (yarnHeight(u + 0.25f / kStitchW, v) - yarnHeight(u - 0.25f / kStitchW, v)) / 0.5f;
                hy = (yarnHeight(u, v + 0.25f / kStitchH) - yarnHeight(u, v - 0.25f / kStitchH)) / 0.5f;
            }

            // Folds: soft ridges hanging down from the neck, plus the round of body and shoulders.
            float fold = fbm(dx * 0.025f, fy * 0.007f, 3, 24);
            float foldSlope = fbm((dx + 1.0f) * 0.025f, fy * 0.007f, 3, 24) - fold;
            float bodyNx = std::clamp(dx / 175.0f, -1.0f, 1.0f);
            float shoulderNy = std::clamp((318.0f - fy) / 70.0f + 0.35f * std::abs(bodyNx), -0.2f, 1.0f);
            Vec3 n = normalize({1.3f * bodyNx - 1.4f * hx - 22.0f * foldSlope, -1.2f * shoulderNy - 1.4f * hy,
                                1.0f});
            float diffuse = std::max(0.0f, (dot(n, light) + 0.2f) / 1.2f);

            Rgb yarn = green;
            if (!collar && whiteStitch(stitchCol, stitchRow))
                yarn = white;
            if (collar)
                yarn = green * 0.72f;
            // The collar band stands proud of the chest and drops a thin shadow below its edge.
            float lip = collarD > 0.0f ? 1.0f - 0.45f * (1.0f - smoothstep(0.0f, 4.0f, collarD)) : 1.0f;
            yarn *= lip;
            yarn *= 0.88f + 0.24f * latticeValue(stitchCol, stitchRow, 25);
            float gaps = 0.3f + 0.7f * smoothstep(0.0f, 0.7f, h);

            // The head shades the chest below and to the right of the chin.
            float shadow = coverage(ellipseDistance(fx, fy, kFaceX + 18.0f, 266.0f, 96.0f, 44.0f), 26.0f);
            float lit = diffuse * (1.0f - 0.7f * shadow);
            Rgb ambient = fromSrgb(120, 130, 125) * (0.38f * (1.0f - 0.4f * shadow));
            Rgb c = yarn * (ambient + Rgb{1.05f, 1.0f, 0.95f} * (1.3f * lit)) * gaps;
            if (neckHole)
                c = fromSrgb(30, 18, 12); // the throat deep in shadow; the chin covers almost all of it
            blend(img, x, y, c, cov);
        }
}

} // namespace paint

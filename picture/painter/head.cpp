// The head: a shaded mass of hair under the strands, and the bare face with its features.
#include "noise.h"
#include "scene.h"

namespace paint {

namespace {

constexpr float kPi = 3.14159265f;

float eyeX(int side) { return kFaceX + (side == 0 ? -kEyeSpacing : kEyeSpacing); }

float gaussBump(float x, float y, float cx, float cy, float sx, float sy)
{
    float u = (x - cx) / sx, v = (y - cy) / sy;
    return std::exp(-0.5f * (u * u + v * v));
}

// The open mouth: an upright oval, a little flatter under the upper lip.
float mouthDistance(float x, float y)
{
    float ry = y < kMouthY ? 25.0f : 30.0f;
    return ellipseDistance(x, y, kFaceX, kMouthY, 26.0f, ry);
}

// Eye openings, wide in surprise: the upper lid pulled high, the lower one nearly straight.
constexpr float kEyeRx = 13.5f;
float eyeOpening(float x, float y, int side)
{
    float u = (x - eyeX(side)) / kEyeRx;
    if (std::abs(u) >= 1.0f) {
        // Beyond the corners the nearest point of the opening is the corner itself.
        float cx = eyeX(side) + (u < 0 ? -kEyeRx : kEyeRx), cy = kEyeY + (u < 0 ? -0.25f : 1.25f);
        return std::hypot(x - cx, y - cy);
    }
    float s = std::sqrt(1.0f - u * u);
    float top = kEyeY - 12.5f * std::pow(s, 0.75f) + 1.5f * u;
    float bottom = kEyeY + 9.0f * s + 1.0f * u * u;
    float d = std::max(top - y, y - bottom);
    return std::max(d, (std::abs(u) - 1.0f) * kEyeRx);
}

struct Surface {
    float height;
    float cavity; // 0 on open skin, towards 1 deep in a fold or socket
};

Surface faceSurface(float x, float y)
{
    float dx = x - kFaceX;
    Surface s{0, 0};
    float sx = dx, sy = (y - 150.0f) * 1.1f;
    s.height = std::sqrt(std::max(0.0f, 140.0f * 140.0f - sx * sx - sy * sy));

    float mu = dx / 72.0f, mv = (y - 214.0f) / 64.0f, m2 = mu * mu + mv * mv;
    if (m2 < 1.0f)
        s.height += 30.0f * (1.0f - m2) * (1.0f - m2);

    for (int side = 0; side < 2; ++side) {
        float ex = eyeX(side);
        float out = side == 0 ? -1.0f : 1.0f;
        s.height += 8.0f * gaussBump(x, y, ex + 2.0f * out, kEyeY - 21.0f, 18.0f, 5.5f);
        float socket = gaussBump(x, y, ex, kEyeY, 15.0f, 13.0f);
        s.height -= 13.0f * socket;
        s.cavity += 0.5f * socket;
        float r2 = ((x - ex) * (x - ex) + (y - kEyeY) * (y - kEyeY)) / (15.5f * 15.5f);
        if (r2 < 1.0f)
            s.height += 9.0f * std::sqrt(1.0f - r2);
        s.height += 5.0f * gaussBump(x, y, ex + 8.0f * out, 164.0f, 15.0f, 9.0f);
    }

    // Flat nose: a soft pad above the mouth and a faint ridge between the eyes.
    s.height += 5.0f * gaussBump(x, y, kFaceX, 172.0f, 11.0f, 7.0f);
    s.height += 3.0f * gaussBump(x, y, kFaceX, 150.0f, 5.0f, 13.0f);

    float md = mouthDistance(x, y);
    s.height += 6.0f * std::exp(-0.5f * (md - 4.0f) * (md - 4.0f) / 10.0f);
    s.cavity += 0.6f * std::exp(-0.5f * (md + 1.0f) * (md + 1.0f) / 4.0f);

    // Raised brows throw the forehead into long curved folds.
    float fw = smoothstep(82.0f, 92.0f, y) * (1.0f - smoothstep(104.0f, 112.0f, y)) *
               (1.0f - smoothstep(35.0f, 62.0f, std::abs(dx)));
    s.height += 1.1f * fw * std::sin((y + 0.006f * dx * dx) * 2.0f * kPi / 6.5f + 1.5f * noise(x * 0.05f, y * 0.05f, 31));

    // Bags under the eyes: arcs hanging below each eye.
    for (int side = 0; side < 2; ++side) {
        float ex = eyeX(side);
        float rr = std::sqrt((x - ex) * (x - ex) + (y - kEyeY + 6.0f) * (y - kEyeY + 6.0f));
        float w = smoothstep(kEyeY + 6.0f, kEyeY + 12.0f, y) * smoothstep(15.0f, 18.0f, rr) *
                  (1.0f - smoothstep(24.0f, 30.0f, rr));
        s.height += 0.55f * w * std::sin(rr * 2.0f * kPi / 4.5f + 1.5f * noise(x * 0.08f, y * 0.08f, 36));
    }

    // Upper lip: fine vertical creases between nose and mouth, and arcs around the muzzle.
    float lipW = smoothstep(178.0f, 184.0f, y) * (1.0f - smoothstep(194.0f, 199.0f, y)) *
                 (1.0f - smoothstep(18.0f, 30.0f, std::abs(dx)));
    s.height += 0.45f * lipW * std::sin(dx * 2.0f * kPi / 6.0f + 3.0f * noise(x * 0.08f, y * 0.15f, 32)) *
                (0.6f + 0.4f * noise(x * 0.2f, 3.0f, 34));
    float arcs = smoothstep(9.0f, 12.0f, md) * (1.0f - smoothstep(20.0f, 26.0f, md)) * smoothstep(kMouthY - 20.0f, kMouthY, y);
    s.height += 0.45f * arcs * std::sin(md * 2.0f * kPi / 5.5f + 2.5f * noise(x * 0.05f, y * 0.05f, 35));

    s.height += 0.8f * fbm(x * 0.35f, y * 0.35f, 3, 33) + 0.35f * noise(x * 1.1f, y * 1.1f, 37);
    return s;
}

Rgb skinAlbedo(float x, float y)
{
    const Rgb dark = fromSrgb(88, 70, 60);
    const Rgb pale = fromSrgb(196, 154, 132);
    const Rgb muzzle = fromSrgb(186, 146, 118);
    const Rgb lip = fromSrgb(122, 86, 80);

    float mottle = fbm(x * 0.06f, y * 0.06f, 4, 41);
    Rgb c = dark * (0.9f + 0.35f * mottle);

    for (int side = 0; side < 2; ++side) {
        float ring = ellipseDistance(x, y, eyeX(side) + (side == 0 ? -1.0f : 1.0f), kEyeY + 1.5f, 23.0f, 21.0f);
        c = mix(c, pale * (0.95f + 0.2f * mottle), coverage(ring + 5.0f * mottle, 7.0f));
    }

    float m = ellipseDistance(x, y, kFaceX, 216.0f, 57.0f, 50.0f) + 9.0f * fbm(x * 0.04f, y * 0.04f, 3, 42);
    float upper = ellipseDistance(x, y, kFaceX, 190.0f, 30.0f, 16.0f);
    float amount = std::max(coverage(m, 12.0f), 0.8f * coverage(upper, 10.0f));
    c = mix(c, muzzle * (0.92f + 0.25f * mottle), amount);

    // Dark freckles on the pale muzzle, as young orangutans have.
    float spots = smoothstep(0.55f, 0.75f, fbm(x * 0.22f, y * 0.22f, 2, 43));
    c = mix(c, dark * 1.1f, 0.6f * spots * amount);

    float md = mouthDistance(x, y);
    c = mix(c, lip, coverage(md - 6.0f, 3.0f));
    // Nose pad a little darker than the lip below it.
    c = mix(c, dark * 1.2f, 0.5f * gaussBump(x, y, kFaceX, 170.0f, 13.0f, 6.0f));
    return c;
}

Rgb shadeSkin(float x, float y)
{
    const Vec3 light = keyLight();
    Surface s = faceSurface(x, y);
    float hx = (faceSurface(x + 0.5f, y).height - faceSurface(x - 0.5f, y).height);
    float hy = (faceSurface(x, y + 0.5f).height - faceSurface(x, y - 0.5f).height);
    Vec3 n = normalize({-hx, -hy, 1.0f});
    float ndl = dot(n, light);
    // Wrapped light and a red shift towards the shadow side stand in for light scattered in the skin.
    float wrap = std::max(0.0f, (ndl + 0.25f) / 1.25f);
    Rgb tint = mix(Rgb{1.0f, 0.72f, 0.62f}, Rgb{1.0f, 1.0f, 1.0f}, smoothstep(0.0f, 0.6f, wrap));
    Rgb ambient = fromSrgb(160, 160, 148) * 0.22f;
    Rgb key = Rgb{1.0f, 0.95f, 0.88f} * (1.45f * wrap);
    // Skin near the hairline sits in the hollow of the coat and gets less of the sky.
    float rim = smoothstep(-14.0f, 0.0f, faceDistance(x, y));
    float ao = (1.0f - 0.55f * clamp01(s.cavity)) * (1.0f - 0.35f * rim);
    Rgb c = skinAlbedo(x, y) * (ambient + key * tint) * ao;

    Vec3 half = normalize({light.x, light.y, light.z + 1.0f});
    float md = mouthDistance(x, y);
    float wet = 0.05f + 0.3f * coverage(md - 6.0f, 3.0f) + 0.15f * gaussBump(x, y, kFaceX, 171.0f, 14.0f, 6.0f);
    float sheen = wet * std::pow(std::max(0.0f, dot(n, half)), 28.0f);
    return c + Rgb{1.0f, 0.97f, 0.92f} * sheen;
}

// Colour of an eye at a point inside its opening.
Rgb shadeEye(float x, float y, int side)
{
    const float ex = eyeX(side);
    // Looking up: the irises ride high, half under the upper lids, and white shows beneath.
    const float ix = ex - 1.2f + (side == 0 ? 0.6f : -0.6f), iy = kEyeY - 5.0f - 0.4f * float(side), ir = 9.0f;

    float gx = (x - ex) / kEyeRx, gy = (y - kEyeY) / 11.0f;
    Rgb sclera = fromSrgb(190, 168, 146) * (1.0f - 0.45f * std::min(1.0f, gx * gx + gy * gy));
    sclera = mix(sclera, fromSrgb(200, 150, 130), 0.25f * smoothstep(0.5f, 1.0f, std::abs(gx)));

    float di = std::sqrt((x - ix) * (x - ix) + (y - iy) * (y - iy));
    float ang = std::atan2(y - iy, x - ix);
    float fibres = 0.75f + 0.35f * noise(ang * 5.0f, di * 0.35f, 51 + std::uint32_t(side));
    Rgb iris = fromSrgb(84, 46, 22) * fibres;
    iris = mix(iris, fromSrgb(40, 22, 12), smoothstep(ir - 3.0f, ir, di));
    iris = mix(iris, fromSrgb(6, 4, 3), coverage(di - 3.9f, 1.0f));
    Rgb c = mix(sclera, iris, coverage(di - ir, 1.0f));

    // The upper lid shades the top of the eyeball.
    float u = (x - ex) / kEyeRx;
    float top = kEyeY - 12.5f * std::pow(std::sqrt(std::max(0.0f, 1.0f - u * u)), 0.75f) + 1.5f * u;
    c *= 0.35f + 0.65f * smoothstep(0.0f, 6.0f, y - top);

    // Catchlights: the window up left, and a faint broad reflection.
    float hl = std::sqrt((x - ix + 3.0f) * (x - ix + 3.0f) + (y - iy + 1.0f) * (y - iy + 1.0f));
    c = mix(c, Rgb{1.0f, 1.0f, 0.98f}, coverage(hl - 1.8f, 1.2f));
    float soft = std::sqrt((x - ix - 3.5f) * (x - ix - 3.5f) + (y - iy - 4.0f) * (y - iy - 4.0f));
    c += Rgb{0.12f, 0.13f, 0.14f} * coverage(soft - 1.6f, 2.0f);
    return c;
}

Rgb shadeMouth(float x, float y, float md)
{
    float dx = x - kFaceX;
    // Deep inside is almost black; near the rim the cavity catches some red from the gums.
    Rgb c = mix(fromSrgb(10, 4, 4), fromSrgb(70, 24, 22), smoothstep(-9.0f, 0.0f, md));
    c *= 0.4f + 0.6f * smoothstep(kMouthY - 20.0f, kMouthY + 10.0f, y);

    float tongue = ellipseDistance(x, y, kFaceX + 1.0f, kMouthY + 21.0f, 21.0f, 14.0f);
    float tShade = 0.55f + 0.45f * clamp01((kMouthY + 26.0f - y) / 14.0f - dx / 40.0f);
    Rgb tc = fromSrgb(150, 76, 72) * tShade;
    tc *= 1.0f - 0.3f * std::exp(-0.5f * dx * dx / 4.0f); // the groove down the middle
    tc += Rgb{0.08f, 0.06f, 0.06f} * coverage(ellipseDistance(x, y, kFaceX - 6.0f, kMouthY + 12.0f, 5.0f, 2.0f), 2.0f);
    c = mix(c, tc, coverage(tongue, 1.2f));

    // Small milk teeth just under the upper lip.
    for (int k = 0; k < 4; ++k) {
        float tx = kFaceX + (float(k) - 1.5f) * 6.0f;
        float ty = kMouthY - 23.0f + 0.03f * (tx - kFaceX) * (tx - kFaceX);
        float td = ellipseDistance(x, y, tx, ty, 2.3f, 2.8f);
        Rgb tooth = fromSrgb(176, 160, 132) * (0.3f + 0.35f * clamp01((ty + 3.0f - y) / 6.0f + 0.5f));
        c = mix(c, tooth, coverage(td, 1.0f));
    }
    return c;
}

} // namespace

float faceDistance(float x, float y)
{
    float upper = ellipseDistance(x, y, kFaceX, 130.0f, 76.0f, 54.0f);
    float muzzle = ellipseDistance(x, y, kFaceX, 213.0f, 64.0f, 60.0f);
    return smoothUnion(upper, muzzle, 18.0f);
}

float headDistance(float x, float y)
{
    float skull = ellipseDistance(x, y, kFaceX, 150.0f, 108.0f, 92.0f);
    float jaw = ellipseDistance(x, y, kFaceX, 228.0f, 90.0f, 50.0f);
    return smoothUnion(skull, jaw, 25.0f);
}

void paintHead(Image& img)
{
    const Vec3 light = keyLight();
    const Rgb hairDark = fromSrgb(66, 24, 10);
    const Rgb hairMid = fromSrgb(150, 60, 22);

    for (int y = 40; y < 300; ++y)
        for (int x = 150; x < 402; ++x) {
            float fx = float(x), fy = float(y);
            float hd = headDistance(fx, fy);
            float hairCov = coverage(hd + 4.0f * noise(fx * 0.2f, fy * 0.2f, 61), 2.0f);
            if (hairCov > 0) {
                float ang = std::atan2(fy - 165.0f, fx - kFaceX), r = std::hypot(fx - kFaceX, fy - 165.0f);
                float streak = fbm(ang * 22.0f, r * 0.06f, 3, 62);
                Rgb c = mix(hairDark, hairMid, clamp01(0.45f + 0.8f * streak));
                Vec3 n = normalize({(fx - kFaceX) / 110.0f, (fy - 150.0f) / 100.0f, 0.8f});
                float diffuse = std::max(0.0f, (dot(n, light) + 0.3f) / 1.3f);
                c = c * (0.25f + 1.1f * diffuse);
                blend(img, x, y, c, hairCov);
            }

            float fd = faceDistance(fx, fy);
            float faceCov = coverage(fd + 2.5f * noise(fx * 0.15f, fy * 0.15f, 63), 2.0f);
            if (faceCov <= 0)
                continue;
            Rgb c = shadeSkin(fx, fy);
            for (int side = 0; side < 2; ++side) {
                float eo = eyeOpening(fx, fy, side);
                if (eo > 6.0f)
                    continue;
                // Lash line: darker along the lids, heavier on the upper one.
                float above = fy < kEyeY ? 2.4f : 1.0f;
                c = c * (1.0f - (fy < kEyeY ? 0.8f : 0.5f) * coverage(eo - above, 1.2f));
                // Crease of the upper lid, pushed up by the raised brow.
                if (fy < kEyeY - 4.0f)
                    c = c * (1.0f - 0.35f * std::exp(-0.5f * (eo - 5.0f) * (eo - 5.0f) / 1.2f));
                c = mix(c, shadeEye(fx, fy, side), coverage(eo, 1.0f));
            }
            // Nostrils: two slanted slits in the flat nose.
            for (int side = 0; side < 2; ++side) {
                float s = side == 0 ? -1.0f : 1.0f;
                float nx = kFaceX + s * 8.0f, ny = 175.0f;
                float rx = (fx - nx) * 0.94f + s * (fy - ny) * 0.34f;
                float ry = -(fx - nx) * s * 0.34f + (fy - ny) * 0.94f;
                float nd = ellipseDistance(rx, ry, 0.0f, 0.0f, 4.6f, 2.3f);
                c = mix(c, fromSrgb(14, 8, 7), coverage(nd, 1.0f));
            }
            float md = mouthDistance(fx, fy);
            if (md < 1.0f)
                c = mix(c, shadeMouth(fx, fy, md), coverage(md, 1.0f));
            blend(img, x, y, c, faceCov);
        }
}

} // namespace paint

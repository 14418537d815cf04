// Hair as thousands of thin strands: a coat over the skull, spikes standing up on the crown,
// and short fringe hairs that break the line between skin and hair.
#include "noise.h"
#include "scene.h"

namespace paint {

namespace {

struct Point {
    float x, y;
};

struct Strand {
    Point a, control, b; // a quadratic curve from root to tip
    float width;
    float opacity;
    Rgb root, tip;
};

// Per-strand coverage, kept as a maximum so a strand's own segments do not darken where they meet.
class StrandRenderer {
public:
    explicit StrandRenderer(Image& img)
        : img_(img), cover_(img.width(), img.height()), param_(img.width(), img.height())
    {
    }

    void draw(const Strand& s)
    {
        float len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
        int steps = std::max(3, int(len / 2.5f));
        Point prev = s.a;
        for (int i = 1; i <= steps; ++i) {
            float t = float(i) / float(steps);
            float u = 1.0f - t;
            Point p{u * u * s.a.x + 2 * u * t * s.control.x + t * t * s.b.x,
                    u * u * s.a.y + 2 * u * t * s.control.y + t * t * s.b.y};
            segment(prev, p, float(i - 1) / float(steps), t, s);
            prev = p;
        }
        for (int idx : touched_) {
            int x = idx % img_.width(), y = idx / img_.width();
            float t = param_.at(x, y);
            blend(img_, x, y, mix(s.root, s.tip, t), cover_.at(x, y) * s.opacity);
            cover_.at(x, y) = 0;
        }
        touched_.clear();
    }

private:
    void segment(Point p, Point q, float t0, float t1, const Strand& s)
    {
        float w0 = s.width * (1.0f - 0.75f * t0), w1 = s.width * (1.0f - 0.75f * t1);
        int x0 = int(std::floor(std::min(p.x, q.x) - 2)), x1 = int(std::ceil(std::max(p.x, q.x) + 2));
        int y0 = int(std::floor(std::min(p.y, q.y) - 2)), y1 = int(std::ceil(std::max(p.y, q.y) + 2));
        float vx = q.x - p.x, vy = q.y - p.y, vv = std::max(vx * vx + vy * vy, 1e-6f);
        for (int y = std::max(y0, 0); y <= std::min(y1, img_.height() - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, img_.width() - 1); ++x) {
                float px = float(x) - p.x, py = float(y) - p.y;
                float k = clamp01((px * vx + py * vy) / vv);
                float d = std::hypot(px - vx * k, py - vy * k);
                float w = mix(w0, w1, k);
                // Hairs thinner than a pixel fade instead of shrinking below it.
                float a = clamp01(w + 0.5f - d) * std::min(1.0f, w + 0.35f);
                if (a <= 0)
                    continue;
                float& cv = cover_.at(x, y);
                if (cv == 0)
                    touched_.push_back(y * img_.width() + x);
                if (a > cv) {
                    cv = a;
                    param_.at(x, y) = mix(t0, t1, k);
                }
            }
    }

    Image& img_;
    Plane cover_, param_;
    std::vector<int> touched_;
};

// Strand colour from a palette of orange and rust, lit like the head it grows on.
Rgb hairColour(Rng& rng, float x, float y, float extraLight)
{
    static const Rgb palette[4] = {fromSrgb(84, 30, 12), fromSrgb(138, 52, 20), fromSrgb(178, 78, 32),
                                   fromSrgb(214, 118, 60)};
    float t = clamp01(0.45f + 0.28f * rng.gauss());
    float pos = t * 3.0f;
    int i = std::min(2, int(pos));
    Rgb c = mix(palette[i], palette[i + 1], pos - float(i));
    const Vec3 light = keyLight();
    Vec3 n = normalize({(x - kFaceX) / 110.0f, (y - 150.0f) / 100.0f, 0.6f});
    float diffuse = std::max(0.0f, (dot(n, light) + 0.3f) / 1.3f);
    return c * ((0.2f + 1.2f * diffuse) * (1.0f + extraLight));
}

void addStrand(StrandRenderer& r, Rng& rng, Point a, Point b, float bend, float width, float opacity,
               float extraLight)
{
    Strand s;
    s.a = a;
    s.b = b;
    float mx = 0.5f * (a.x + b.x), my = 0.5f * (a.y + b.y);
    float dx = b.x - a.x, dy = b.y - a.y, len = std::max(1.0f, std::hypot(dx, dy));
    s.control = {mx - dy / len * bend, my + dx / len * bend};
    s.width = width;
    s.opacity = opacity;
    Rgb c = hairColour(rng, a.x, a.y, extraLight);
    s.root = c * 0.7f;
    // Tips are thinner and catch more light than the roots buried in the coat.
    s.tip = c * 1.25f + Rgb{0.03f, 0.015f, 0.005f};
    r.draw(s);
}

// A point of the coat where a hair may root: inside the head, not on bare skin.
bool rootable(float x, float y)
{
    return headDistance(x, y) < -1.0f && faceDistance(x, y) > 2.0f;
}

void paintCoat(StrandRenderer& r, Rng& rng, int count)
{
    int made = 0;
    while (made < count) {
        float x = rng.uniform(160.0f, 392.0f), y = rng.uniform(50.0f, 292.0f);
        if (!rootable(x, y))
            continue;
        ++made;
        // Hair stands up on the crown and hangs down by the cheeks: outwards from the face,
        // pulled down more the lower on the head it grows.
        float ax = x - kFaceX, ay = y - 150.0f;
        float ang = std::atan2(ay, ax);
        float down = smoothstep(-0.6f, 0.6f, std::sin(ang));
        float target = ax < 0 ? 1.95f : 1.19f; // down and a little outwards
        if (ang < -1.5708f)
            ang += 6.2831853f; // keep the left side on the same branch as its target
        ang = mix(ang, target, 0.75f * down);
        ang += 0.35f * noise(x * 0.03f, y * 0.03f, 71) + 0.14f * rng.gauss();
        float len = rng.uniform(10.0f, 24.0f) * (1.0f + 0.6f * down) * (1.0f - 0.45f * smoothstep(235.0f, 280.0f, y));
        Point b{x + std::cos(ang) * len, y + std::sin(ang) * len};
        addStrand(r, rng, {x, y}, b, rng.gauss() * 2.5f, rng.uniform(0.55f, 1.0f), rng.uniform(0.55f, 0.9f),
                  0.3f * noise(x * 0.05f, y * 0.05f, 72));
    }
}

void paintSpike(StrandRenderer& r, Rng& rng, Point base, Point dir, float height, float spread, int strands)
{
    Point tip{base.x + dir.x * height, std::max(24.0f, base.y + dir.y * height)};
    float curl = rng.gauss() * 4.0f;
    // Some spikes part into two points near the tip.
    bool split = rng.uniform() < 0.35f;
    float splitOffset = rng.uniform(3.0f, 6.0f);
    for (int i = 0; i < strands; ++i) {
        float lateral = rng.gauss();
        float depth = rng.uniform(0.0f, 14.0f);
        Point a{base.x - dir.y * lateral * spread - dir.x * depth, base.y + dir.x * lateral * spread - dir.y * depth};
        Point t = tip;
        if (split) {
            float s = lateral < 0 ? -splitOffset : splitOffset;
            t = {tip.x - dir.y * s, tip.y + dir.x * s};
        }
        float reach = rng.uniform(0.55f, 1.05f);
        Point b{a.x + (t.x + rng.gauss() * 2.5f - a.x) * reach, a.y + (t.y + rng.gauss() * 2.5f - a.y) * reach};
        // The flank of each spike that faces the upper left catches the light.
        float facing = (-dir.y * -0.6f + dir.x * -0.8f) >= 0 ? 1.0f : -1.0f;
        float side = 0.22f * std::clamp(lateral, -1.5f, 1.5f) * facing;
        addStrand(r, rng, a, b, curl + rng.gauss() * 1.5f, rng.uniform(0.6f, 1.1f), rng.uniform(0.6f, 0.95f),
                  0.12f + side);
    }
}

void paintSpikes(StrandRenderer& r, Rng& rng)
{
    // Spikes round the top of the skull, tallest in the middle, irregular in place and size.
    const int spikes = 15;
    for (int k = 0; k < spikes; ++k) {
        float f = (float(k) + 0.5f + 0.3f * rng.gauss()) / float(spikes);
        float ang = mix(3.35f, 6.07f, clamp01(f));
        Point base{kFaceX + 96.0f * std::cos(ang), 150.0f + 84.0f * std::sin(ang)};
        Point dir{std::cos(ang) + 0.25f * rng.gauss(), std::sin(ang) - 0.9f};
        float dl = std::hypot(dir.x, dir.y);
        dir = {dir.x / dl, dir.y / dl};
        float height = (18.0f + 24.0f * std::sin(clamp01(f) * 3.14159f)) * rng.uniform(0.7f, 1.2f);
        paintSpike(r, rng, base, dir, height, rng.uniform(6.0f, 11.0f), int(rng.uniform(110.0f, 190.0f)));
    }
    // A few tufts in front, rising from the crown just above the forehead.
    for (int k = 0; k < 5; ++k) {
        float bx = kFaceX + (float(k) - 2.0f) * 22.0f + rng.gauss() * 4.0f;
        float by = 78.0f + 0.004f * (bx - kFaceX) * (bx - kFaceX);
        Point dir{(bx - kFaceX) / 60.0f + 0.2f * rng.gauss(), -1.0f};
        float dl = std::hypot(dir.x, dir.y);
        dir = {dir.x / dl, dir.y / dl};
        paintSpike(r, rng, {bx, by}, dir, rng.uniform(26.0f, 40.0f), rng.uniform(5.0f, 8.0f),
                   int(rng.uniform(90.0f, 140.0f)));
    }
}

void paintFringe(StrandRenderer& r, Rng& rng, int count)
{
    int made = 0;
    while (made < count) {
        float x = rng.uniform(190.0f, 362.0f), y = rng.uniform(66.0f, 280.0f);
        float fd = faceDistance(x, y);
        if (fd < -1.0f || fd > 4.0f || headDistance(x, y) > -2.0f)
            continue;
        ++made;
        float gx = faceDistance(x + 1.0f, y) - faceDistance(x - 1.0f, y);
        float gy = faceDistance(x, y + 1.0f) - faceDistance(x, y - 1.0f);
        float gl = std::max(1e-3f, std::hypot(gx, gy));
        float ang = std::atan2(gy / gl, gx / gl) + 0.3f * rng.gauss();
        float len = rng.uniform(5.0f, 13.0f);
        Point b{x + std::cos(ang) * len, y + std::sin(ang) * len};
        addStrand(r, rng, {x, y}, b, rng.gauss() * 1.5f, rng.uniform(0.45f, 0.8f), rng.uniform(0.5f, 0.85f),
                  -0.1f);
    }
}

// Sparse, fine, pale hairs on the chin and cheeks of the muzzle and a few on the brow.
void paintFacialHair(StrandRenderer& r, Rng& rng, int count)
{
    int made = 0;
    while (made < count) {
        float x = rng.uniform(205.0f, 347.0f), y = rng.uniform(95.0f, 275.0f);
        float fd = faceDistance(x, y);
        bool chin = y > 236.0f, brow = y < 112.0f;
        if (fd > 0.0f || fd < -18.0f || !(chin || brow || y > 190.0f))
            continue;
        float mouth = std::hypot((x - kFaceX) / 34.0f, (y - kMouthY) / 38.0f);
        if (mouth < 1.0f)
            continue;
        ++made;
        float ang = brow ? -1.5708f + 0.4f * (x - kFaceX) / 60.0f : std::atan2(y - kMouthY, x - kFaceX);
        ang += 0.3f * rng.gauss();
        float len = rng.uniform(4.0f, 9.0f);
        Point b{x + std::cos(ang) * len, y + std::sin(ang) * len};
        Strand s;
        s.a = {x, y};
        s.b = b;
        s.control = {0.5f * (x + b.x) + rng.gauss(), 0.5f * (y + b.y) + rng.gauss()};
        s.width = rng.uniform(0.35f, 0.55f);
        s.opacity = rng.uniform(0.3f, 0.6f);
        s.root = fromSrgb(120, 84, 60);
        s.tip = fromSrgb(200, 150, 110);
        r.draw(s);
    }
}

void paintFlyaways(StrandRenderer& r, Rng& rng, int count)
{
    int made = 0;
    while (made < count) {
        float x = rng.uniform(160.0f, 392.0f), y = rng.uniform(50.0f, 260.0f);
        float hd = headDistance(x, y);
        if (hd < -10.0f || hd > -2.0f || faceDistance(x, y) < 6.0f)
            continue;
        ++made;
        float ang = std::atan2(y - 165.0f, x - kFaceX) + 0.3f * rng.gauss();
        float len = rng.uniform(14.0f, 30.0f);
        Point b{x + std::cos(ang) * len, std::max(20.0f, y + std::sin(ang) * len)};
        addStrand(r, rng, {x, y}, b, rng.gauss() * 5.0f, rng.uniform(0.35f, 0.6f), rng.uniform(0.4f, 0.7f), 0.25f);
    }
}

} // namespace

void paintHair(Image& img)
{
    Rng rng(0x0A4A6u);
    StrandRenderer renderer(img);
    paintCoat(renderer, rng, 6500);
    paintFlyaways(renderer, rng, 400);
    paintSpikes(renderer, rng);
    paintFringe(renderer, rng, 900);
    paintFacialHair(renderer, rng, 160);
}

} // namespace paint

// Out-of-focus surroundings: a light grey wall, pale green leaves and dark soil at the lower left.
#include "noise.h"
#include "scene.h"

namespace paint {

void paintBackground(Image& img)
{
    const Rgb wall = fromSrgb(210, 211, 206);
    const Rgb leaf = fromSrgb(168, 190, 150);
    const Rgb leafDark = fromSrgb(118, 146, 104);
    const Rgb soil = fromSrgb(52, 40, 31);
    const Rgb soilLight = fromSrgb(96, 78, 60);

    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            float fx = float(x), fy = float(y);
            // Brighter towards the top, as the light comes from above.
            Rgb c = wall * (1.08f - 0.22f * fy / kHeight);

            float foliage = fbm(fx * 0.010f, fy * 0.012f, 4, 11) + 0.20f * (1.0f - fy / kHeight) - 0.12f;
            foliage += 0.25f * std::max(0.0f, std::abs(fx - kFaceX) / 250.0f - 0.2f);
            float g = smoothstep(-0.05f, 0.25f, foliage);
            c = mix(c, leaf, 0.75f * g);
            float dark = smoothstep(0.15f, 0.35f, fbm(fx * 0.02f + 3.0f, fy * 0.02f, 3, 12));
            c = mix(c, leafDark, 0.6f * g * dark);

            // Sunlit leaves far behind turn into soft discs of light once out of focus.
            float spark = smoothstep(0.62f, 0.8f, fbm(fx * 0.05f, fy * 0.05f, 2, 15));
            c = mix(c, fromSrgb(226, 234, 214), 0.7f * spark * g);

            // The soil patch: a lumpy region in the lower left corner.
            float edge = ellipseDistance(fx, fy, 10.0f, 392.0f, 150.0f, 118.0f) +
                         22.0f * fbm(fx * 0.02f, fy * 0.02f, 3, 13);
            float s = coverage(edge, 6.0f);
            if (s > 0) {
                float clods = fbm(fx * 0.09f, fy * 0.09f, 4, 14);
                Rgb ground = mix(soil, soilLight, smoothstep(0.05f, 0.5f, clods));
                ground *= 0.75f + 0.25f * fy / kHeight;
                c = mix(c, ground, s);
            }
            img.at(x, y) = c;
        }
}

} // namespace paint

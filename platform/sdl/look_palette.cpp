// Colour rules of the look.
#include "platform/sdl/look_palette.h"

#include <algorithm>
#include <cmath>

namespace eng::look {

namespace {
float Linear(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

float Luminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

// The order of the colours doesn't matter; results run from 1 (equal luminance) to 21 (black on
// white).
float ContrastRatio(Color a, Color b) {
  float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The sign of k picks white or black, its size the share: 0.5 becomes 0.56 at k = 0.12 and 0.43 at
// -0.14. Alpha is kept.
Color Tone(Color c, float k) {
  float t = std::fabs(k), to = k > 0 ? 1.0f : 0.0f;
  return {Lerp(c.r, to, t), Lerp(c.g, to, t), Lerp(c.b, to, t), c.a};
}

Color Mix(Color a, Color b, float t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), 1}; }

Color SkyTop(Color sky) { return Tone(sky, 0.12f); }
Color SkyBottom(Color sky) { return Tone(sky, -0.14f); }

Color SkyAt(Color sky, float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  // Both branches give the plain sky colour at the pivot, so the gradient has no seam there.
  if (v < kSkyPivot) return Mix(SkyTop(sky), sky, v / kSkyPivot);
  return Mix(sky, SkyBottom(sky), (v - kSkyPivot) / (1 - kSkyPivot));
}

Color HazardInk(Color sky) {
  // An ink is rated by its weakest contrast over the gradient's top, middle and bottom; a tie goes
  // to the dark one.
  auto worst = [&](Color ink) {
    return std::min({ContrastRatio(ink, SkyTop(sky)), ContrastRatio(ink, sky), ContrastRatio(ink, SkyBottom(sky))});
  };
  return worst(kDarkInk) >= worst(kLightInk) ? kDarkInk : kLightInk;
}

Color HudPlate(Color skyBehind) {
  constexpr Color kPlate{0x14 / 255.0f, 0x1B / 255.0f, 0x2B / 255.0f, 1};
  auto enough = [](Color bg) { return ContrastRatio(kHudWhite, bg) >= 4.5f && ContrastRatio(kHudGold, bg) >= 3.0f; };
  // Opacity climbs from 0 in steps of 0.05, so the first pass is the faintest plate on which both
  // text colours stay readable.
  for (int step = 0; step <= 20; ++step) {
    const float a = step * 0.05f;
    if (enough(Mix(skyBehind, kPlate, a))) return {kPlate.r, kPlate.g, kPlate.b, a};
  }
  return kPlate;
}

}  // namespace eng::look

// The medal sprites: a ribbon in two of the game's button colours, a disc in the
// medal's metal with a darker rim, a soft highlight and a star, anti-aliased by taking
// 4 x 4 samples a pixel.
#include "platform/sdl/medal_sprites.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

struct Rgb {
  float r, g, b;
};

struct MedalColors {
  Rgb face, rim, shine;
};

constexpr MedalColors kMetals[kMedalCount] = {
    {{0.965f, 0.761f, 0.357f}, {0.710f, 0.514f, 0.165f}, {1.0f, 0.925f, 0.690f}},  // gold
    {{0.800f, 0.835f, 0.882f}, {0.478f, 0.522f, 0.592f}, {0.965f, 0.973f, 0.988f}},  // silver
    {{0.835f, 0.541f, 0.333f}, {0.553f, 0.318f, 0.165f}, {0.957f, 0.749f, 0.584f}},  // bronze
};
constexpr Rgb kRibbonLeft{0.247f, 0.655f, 0.961f};   // primary blue
constexpr Rgb kRibbonRight{0.886f, 0.341f, 0.298f};  // danger red

// Whether (x, y) lies in the five-pointed star of outer radius R around (cx, cy).
bool InStar(float x, float y, float cx, float cy, float R) {
  const float r = R * 0.45f;
  float px[10], py[10];
  for (int k = 0; k < 10; ++k) {
    const float a = -1.5707964f + k * 0.62831855f;
    const float rad = (k % 2 == 0) ? R : r;
    px[k] = cx + rad * std::cos(a);
    py[k] = cy + rad * std::sin(a);
  }
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++)
    if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
  return inside;
}

// Colour and coverage of one sample point in the unit square (0..1, y down).
bool Sample(const MedalColors& m, float u, float v, Rgb& out) {
  const float cx = 0.5f, cy = 0.60f, R = 0.36f;
  const float dx = u - cx, dy = v - cy, dist = std::sqrt(dx * dx + dy * dy);
  if (dist <= R) {
    if (InStar(u, v, cx, cy + 0.01f, R * 0.55f)) out = m.rim;
    else if (dist > R * 0.80f) out = m.rim;
    else {
      // The face lightens towards the upper left, like the balloon's highlight.
      const float hx = u - (cx - 0.12f), hy = v - (cy - 0.12f);
      const float t = std::clamp(1.0f - std::sqrt(hx * hx + hy * hy) / (R * 0.9f), 0.0f, 1.0f) * 0.7f;
      out = {m.face.r + (m.shine.r - m.face.r) * t, m.face.g + (m.shine.g - m.face.g) * t,
             m.face.b + (m.shine.b - m.face.b) * t};
    }
    return true;
  }
  // Two ribbon straps from the top edge down behind the disc.
  if (v >= 0.0f && v <= cy) {
    const float top = 0.02f;
    if (v < top) return false;
    const float leftEdge = 0.16f + (v - top) * 0.45f, rightEdge = 0.84f - (v - top) * 0.45f;
    const float w = 0.22f;
    if (u >= leftEdge && u <= leftEdge + w) return out = kRibbonLeft, true;
    if (u <= rightEdge && u >= rightEdge - w) return out = kRibbonRight, true;
  }
  return false;
}

}  // namespace

bool DrawMedal(SDL_Surface* dst, int x0, int y0, int d, int index) {
  if (!dst || index < 0 || index >= kMedalCount || d <= 0) return false;
  const MedalColors& m = kMetals[index];
  constexpr int kSub = 4;
  auto* pixels = static_cast<Uint32*>(dst->pixels);
  for (int y = std::max(0, y0); y < std::min(dst->h, y0 + d); ++y)
    for (int x = std::max(0, x0); x < std::min(dst->w, x0 + d); ++x) {
      float r = 0, g = 0, b = 0;
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgb c;
          const float u = (x - x0 + (sx + 0.5f) / kSub) / d, v = (y - y0 + (sy + 0.5f) / kSub) / d;
          if (!Sample(m, u, v, c)) continue;
          r += c.r, g += c.g, b += c.b;
          ++hits;
        }
      if (hits == 0) continue;
      const float a = static_cast<float>(hits) / (kSub * kSub);
      Uint32& px = pixels[y * dst->pitch / 4 + x];
      Uint8 dr, dg, db, da;
      SDL_GetRGBA(px, dst->format, &dr, &dg, &db, &da);
      // Straight-alpha "over": the medal's colour on top of whatever the label holds.
      const float sa = a, daf = da / 255.0f, oa = sa + daf * (1 - sa);
      auto mix = [&](float s, Uint8 dch) {
        const float sc = s / hits;
        return static_cast<Uint8>(std::lround(std::clamp((sc * sa + dch / 255.0f * daf * (1 - sa)) / oa, 0.0f, 1.0f) * 255));
      };
      px = SDL_MapRGBA(dst->format, mix(r, dr), mix(g, dg), mix(b, db), static_cast<Uint8>(std::lround(oa * 255)));
    }
  return true;
}

}  // namespace eng

// The menu's icons, drawn once into white ARGB surfaces from signed distances (smooth
// edges, no files): flag, balloon, drops, podium, star, person, gear, bag, padlock. Images tint them.
#include "platform/sdl/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace eng {

namespace {

// Each icon is a distance function over the unit square, put together from circles, boxes and
// triangles with Union and Cut. For picks the function by name, and DrawIcon samples it at every
// pixel centre and turns the distance into the alpha of a white pixel. IsIcon asks For as well, so
// a name added there is known to both. Nothing is kept between calls.
constexpr int kIcon = 96;
constexpr float kPi = 3.14159265358979323846f;

// Distance to a shape (negative inside) at a point of the unit square (y down).
using Sdf = std::function<float(float x, float y)>;

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
float Box(float x, float y, float cx, float cy, float hw, float hh) {
  float dx = std::fabs(x - cx) - hw, dy = std::fabs(y - cy) - hh;
  // The first term is the distance outside, the second the negative depth inside: at the centre of
  // a box with half sizes 0.2 and 0.1 the result is -0.1, the way to the nearest edge.
  return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}
float Union(float a, float b) { return std::min(a, b); }
// Negating b swaps its inside and outside, so what stays is the part of a not covered by b.
float Cut(float a, float b) { return std::max(a, -b); }

// A triangle (any winding), exact enough for icons.
float Triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
  auto edge = [&](float px, float py, float qx, float qy) {
    float ex = qx - px, ey = qy - py, wx = x - px, wy = y - py;
    // Clamping t keeps the nearest point on the edge itself, not on the line beyond its ends. The
    // corners must differ, or this divides by zero.
    float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    return std::hypot(wx - ex * t, wy - ey * t);
  };
  float d = std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
  auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
  float s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
  // Accepting all signs alike, positive or negative, is what lets the corners come in either
  // winding.
  bool in = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  return in ? -d : d;
}

// The star's ten triangles: the centre, an outer point and the inner corner on either
// side, worked out once (they were a quarter of a million cosines per icon).
struct StarTriangle {
  float ox, oy, ix, iy;
};
const std::array<StarTriangle, 10>& StarTriangles() {
  static const std::array<StarTriangle, 10> tris = [] {
    std::array<StarTriangle, 10> t{};
    const float cx = 0.5f, cy = 0.53f, ro = 0.42f, ri = 0.18f;
    for (int i = 0; i < 5; ++i) {
      float a0 = -kPi / 2 + i * 2 * kPi / 5, a1 = a0 + kPi / 5, am = a0 - kPi / 5;
      const float ox = cx + ro * std::cos(a0), oy = cy + ro * std::sin(a0);
      t[2 * i] = {ox, oy, cx + ri * std::cos(a1), cy + ri * std::sin(a1)};
      t[2 * i + 1] = {ox, oy, cx + ri * std::cos(am), cy + ri * std::sin(am)};
    }
    return t;
  }();
  return tris;
}

float Star(float x, float y) {
  float d = 1e9f;
  const float cx = 0.5f, cy = 0.53f;
  for (const StarTriangle& t : StarTriangles()) d = Union(d, Triangle(x, y, cx, cy, t.ox, t.oy, t.ix, t.iy));
  return d;
}

float Gear(float x, float y) {
  float d = Circle(x, y, 0.5f, 0.5f, 0.3f);
  float a = std::atan2(y - 0.5f, x - 0.5f);
  float r = std::hypot(x - 0.5f, y - 0.5f);
  // Eight teeth: a box in the turned frame of the nearest tooth.
  float step = 2 * kPi / 8, k = std::round(a / step) * step;
  // A point at 50 degrees is nearest the tooth at 45, so it is measured at 5 degrees, and one box
  // on the x axis serves all eight teeth.
  float lx = r * std::cos(a - k), ly = r * std::sin(a - k);
  d = Union(d, Box(lx, ly, 0.36f, 0, 0.08f, 0.075f));
  return Cut(d, Circle(x, y, 0.5f, 0.5f, 0.12f));
}

Sdf For(const std::string& name) {
  if (name == "icon_campaign")  // a flag on its pole
    return [](float x, float y) {
      return Union(Box(x, y, 0.27f, 0.52f, 0.04f, 0.38f),
                   Triangle(x, y, 0.31f, 0.16f, 0.82f, 0.3f, 0.31f, 0.46f));
    };
  if (name == "icon_classic")  // a balloon with its string
    return [](float x, float y) {
      float body = std::hypot((x - 0.5f) / 0.3f, (y - 0.4f) / 0.36f) - 1;
      return Union(body * 0.3f, Union(Triangle(x, y, 0.44f, 0.8f, 0.56f, 0.8f, 0.5f, 0.72f),
                                      Box(x, y, 0.5f, 0.88f, 0.018f, 0.08f)));
    };
  if (name == "icon_rain")  // three drops
    return [](float x, float y) {
      auto drop = [&](float cx, float cy, float r) {
        return Union(Circle(x, y, cx, cy, r), Triangle(x, y, cx - r * 0.95f, cy - r * 0.3f, cx + r * 0.95f,
                                                        cy - r * 0.3f, cx, cy - r * 2.4f));
      };
      return Union(drop(0.3f, 0.45f, 0.12f), Union(drop(0.68f, 0.38f, 0.12f), drop(0.5f, 0.78f, 0.11f)));
    };
  if (name == "icon_leaders")  // a podium
    return [](float x, float y) {
      return Union(Box(x, y, 0.5f, 0.55f, 0.13f, 0.3f),
                   Union(Box(x, y, 0.22f, 0.68f, 0.12f, 0.17f), Box(x, y, 0.78f, 0.74f, 0.12f, 0.11f)));
    };
  if (name == "icon_awards") return Star;
  if (name == "icon_signin")  // a person
    return [](float x, float y) {
      float head = Circle(x, y, 0.5f, 0.3f, 0.17f);
      float body = Cut(Circle(x, y, 0.5f, 0.95f, 0.36f), Box(x, y, 0.5f, 1.05f, 0.5f, 0.12f));
      return Union(head, body);
    };
  if (name == "icon_settings") return Gear;
  if (name == "icon_shop")  // a shopping bag with its handle
    return [](float x, float y) {
      float bag = Box(x, y, 0.5f, 0.62f, 0.26f, 0.24f) - 0.04f;
      float handle = std::fabs(Circle(x, y, 0.5f, 0.38f, 0.15f)) - 0.04f;
      return Union(bag, y < 0.4f ? handle : 1e9f);
    };
  if (name == "icon_lock")  // a padlock: a shackle over a body with a keyhole
    return [](float x, float y) {
      float body = Box(x, y, 0.5f, 0.66f, 0.28f, 0.22f) - 0.04f;
      float shackle = std::fabs(Circle(x, y, 0.5f, 0.4f, 0.18f)) - 0.055f;
      float keyhole = Union(Circle(x, y, 0.5f, 0.62f, 0.06f), Box(x, y, 0.5f, 0.72f, 0.025f, 0.08f));
      return Cut(Union(body, y < 0.46f ? shackle : 1e9f), keyhole);
    };
  return nullptr;
}

}  // namespace

bool IsIcon(const std::string& name) { return For(name) != nullptr; }

const std::vector<std::string>& IconNames() {
  static const std::vector<std::string> names = {"icon_campaign", "icon_classic", "icon_rain",     "icon_leaders",
                                                 "icon_awards",   "icon_signin",  "icon_settings", "icon_shop"};
  return names;
}

// The caller owns the surface and frees it. Null also comes back when SDL cannot create one.
SDL_Surface* DrawIcon(const std::string& name) {
  Sdf sdf = For(name);
  if (!sdf) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kIcon, kIcon, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<Uint32*>(s->pixels);
  const float pixel = 1.0f / kIcon;
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x) {
      float d = sdf((x + 0.5f) / kIcon, (y + 0.5f) / kIcon);
      // Alpha falls over one pixel across the edge: 1 from half a pixel inside, 0.5 on the edge, 0
      // from half a pixel outside.
      float a = std::clamp(0.5f - d / pixel, 0.0f, 1.0f);
      // Clear pixels are white as well, so scaling with filtering brings no dark fringe.
      px[y * s->pitch / 4 + x] = (static_cast<Uint32>(a * 255 + 0.5f) << 24) | 0xFFFFFF;
    }
  return s;
}

}  // namespace eng

// The world's look: sky gradient and scenery, hazards from their colliders, walls, wind,
// pickup, the balloon with its string, and the particles of bursts and sparkles.
#include "platform/sdl/look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/node.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"
#include "platform/physics.h"
#include "platform/sdl/look_palette.h"
#include "platform/sdl/sdl_audio.h"

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr int kSkyBands = 48;
constexpr int kStringPoints = 7;
constexpr float kStringSegment = 0.09f;

// A repeatable value in 0..1 for a cell of a scenery layer.
float Hash(int i, int salt) {
  uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(salt) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Keeps the part of a convex polygon on the side where a·p <= c.
void ClipHalfPlane(std::vector<Vec2>& poly, Vec2 a, float c) {
  std::vector<Vec2> out;
  out.reserve(poly.size() + 2);
  for (size_t i = 0; i < poly.size(); ++i) {
    Vec2 p = poly[i], q = poly[(i + 1) % poly.size()];
    float dp = a.x * p.x + a.y * p.y - c, dq = a.x * q.x + a.y * q.y - c;
    if (dp <= 0) out.push_back(p);
    if ((dp < 0) != (dq < 0) && dp != dq) {
      float t = dp / (dp - dq);
      out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
    }
  }
  poly.swap(out);
}

// A convex polygon moved inwards by d (either winding).
std::vector<Vec2> Inset(const std::vector<Vec2>& poly, float d) {
  size_t n = poly.size();
  float area = 0;
  for (size_t i = 0; i < n; ++i) area += poly[i].x * poly[(i + 1) % n].y - poly[(i + 1) % n].x * poly[i].y;
  float side = area >= 0 ? 1.0f : -1.0f;  // inward normal is to the left of a ccw edge
  std::vector<Vec2> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Vec2 a0 = poly[(i + n - 1) % n], a1 = poly[i], b1 = poly[(i + 1) % n];
    auto inward = [&](Vec2 p, Vec2 q) {
      Vec2 e = q - p;
      float len = std::max(1e-6f, std::hypot(e.x, e.y));
      return Vec2{-e.y / len * side, e.x / len * side};
    };
    Vec2 na = inward(a0, a1), nb = inward(a1, b1);
    Vec2 bis = na + nb;
    float dot = bis.x * na.x + bis.y * na.y;
    if (std::fabs(dot) < 1e-4f) {
      out.push_back(a1 + na * d);
      continue;
    }
    out.push_back(a1 + bis * (d / dot));
  }
  return out;
}

Vec2 Rotate(Vec2 v, float rad) {
  float c = std::cos(rad), s = std::sin(rad);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// xf followed by a turn of `rad` about the local origin.
Affine Turned(const Affine& xf, float rad) {
  float c = std::cos(rad), s = std::sin(rad);
  Affine r = xf;
  r.m00 = xf.m00 * c + xf.m01 * s;
  r.m01 = -xf.m00 * s + xf.m01 * c;
  r.m10 = xf.m10 * c + xf.m11 * s;
  r.m11 = -xf.m10 * s + xf.m11 * c;
  return r;
}

const Collider* SolidHazard(const Node& n) {
  for (const auto& c : n.components())
    if (auto* col = dynamic_cast<const Collider*>(c.get()); col && !col->isTrigger && col->tag == "Obstacle")
      return col;
  return nullptr;
}

const Collider* Trigger(const Node& n) {
  for (const auto& c : n.components())
    if (auto* col = dynamic_cast<const Collider*>(c.get()); col && col->isTrigger) return col;
  return nullptr;
}

// The face colour of a hazard: its child "face" when it has one, else its own.
Color FaceColour(const Node& n, const Picture& own) {
  for (const Node* ch : n.children())
    if (ch->name() == "face")
      if (auto* p = ch->getComponent<Picture>()) return p->color;
  return own.color;
}
}  // namespace

void Look::DrawSky(Color sky, float camY, float ppu, int w, int h) {
  sky_ = sky;
  ink_ = look::HazardInk(sky);
  w_ = w;
  h_ = h;
  SDL_Renderer* r = draw_.renderer();
  if (!enabled_) {
    SDL_Color c = ToSdlColor(sky);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
    SDL_RenderClear(r);
    return;
  }
  // The gradient: bands of one colour each, no blending.
  for (int i = 0; i < kSkyBands; ++i) {
    int y0 = h * i / kSkyBands, y1 = h * (i + 1) / kSkyBands;
    Color c = look::SkyAt(sky, (i + 0.5f) / kSkyBands);
    draw_.FillRect(0, static_cast<float>(y0), static_cast<float>(w), static_cast<float>(y1 - y0), ToSdlColor(c));
  }
  if (!scenery_) return;
  std::vector<Vec2>& poly = draw_.scratch();
  const float drift = reduceMotion_ ? 0.0f : 1.0f;
  const bool dark = look::Luminance(sky) < 0.12f;
  auto layer = [&](float factor, float cell, int salt, auto&& drawOne) {
    float s = camY * ppu * factor * drift;
    int first = static_cast<int>(std::floor((s - h / 2.0f - cell) / cell));
    int last = static_cast<int>(std::ceil((s + h / 2.0f + cell) / cell));
    for (int i = first; i <= last; ++i) {
      float y = h / 2.0f - (i * cell + Hash(i, salt) * cell * 0.5f - s);
      drawOne(i, y);
    }
  };
  // Far: stars on dark skies, otherwise faint distant spires rising from the sides.
  float unit = static_cast<float>(w) / 540.0f;
  if (dark) {
    layer(0.05f, 40 * unit, 7, [&](int i, float y) {
      float x = Hash(i, 8) * w, sz = (1.5f + Hash(i, 9) * 2) * unit;
      draw_.FillRect(x, y, sz, sz, ToSdlColor(look::Mix(look::SkyAt(sky, y / h), {1, 1, 1, 1}, 0.55f)));
    });
  }
  layer(0.12f, 420 * unit, 3, [&](int i, float y) {
    bool left = (i & 1) != 0;
    float pw = (50 + Hash(i, 4) * 40) * unit, ph = (300 + Hash(i, 5) * 260) * unit;
    float x = left ? Hash(i, 6) * w * 0.3f : w - Hash(i, 6) * w * 0.3f;
    Color c = look::Mix(look::SkyAt(sky, std::clamp(y / h, 0.0f, 1.0f)), look::SkyBottom(sky), dark ? 0.2f : 0.22f);
    poly.clear();
    RoundedRectOutline({0, 0}, {pw, ph}, pw / 2, QuarterSegments(pw / 2), poly);
    Affine xf;
    xf.tx = x;
    xf.ty = y + ph / 2;
    draw_.FillConvex(xf, poly, ToSdlColor(c));
  });
  // Near: soft cloud banks.
  layer(0.3f, 330 * unit, 11, [&](int i, float y) {
    float x = (0.15f + Hash(i, 12) * 0.7f) * w, size = (60 + Hash(i, 13) * 50) * unit;
    Color c = look::Mix(look::SkyAt(sky, std::clamp(y / h, 0.0f, 1.0f)), {1, 1, 1, 1}, dark ? 0.06f : 0.16f);
    SDL_Color sc = ToSdlColor(c);
    // A wide bank with one puff on top: two ellipses keep the fill cheap.
    const Vec2 centres[2] = {{0, 0}, {0.25f, 0.4f}};
    const Vec2 sizes[2] = {{3.4f, 1.2f}, {1.5f, 1.2f}};
    for (int k = 0; k < 2; ++k) {
      poly.clear();
      EllipseOutline({0, 0}, sizes[k] * size, QuarterSegments(sizes[k].x * size / 2), poly);
      Affine xf;
      xf.tx = x + centres[k].x * size;
      xf.ty = y - centres[k].y * size;
      draw_.FillConvex(xf, poly, sc);
    }
  });
}

bool Look::DrawPicture(const Picture& pic, const Affine& xf) {
  if (!enabled_) return false;
  const Node& n = pic.node();
  if (const Collider* col = SolidHazard(n)) {
    DrawHazard(pic, *col, xf);
    return true;
  }
  if (const Node* p = n.parent()) {
    // Faces and tips of hazards are drawn with the hazard; the balloon's parts with it.
    if (!n.getComponent<Collider>() && (SolidHazard(*p) || p->getComponent<Rigidbody>())) return true;
  }
  if (n.getComponent<Rigidbody>()) {
    DrawBalloon(pic, xf);
    return true;
  }
  if (const Node* p = n.parent(); p && p->name() == "GuidanceLine") {
    // Nothing of the run is drawn under the menu; in a run the dashes lie on a soft
    // shadow of the sky's ink (wider than the dash, see-through: no hazard's outline),
    // so they read on any sky.
    if (underMenu_) return true;
    Color ink = look::HazardInk(sky_);
    ink.a = 0.45f * pic.color.a;
    const float grow = 0.05f;
    draw_.FillConvex(xf, [&] {
      std::vector<Vec2> v;
      RectOutline(pic.offset, {pic.size.x + 2 * grow, pic.size.y + 2 * grow}, v);
      return v;
    }(), ToSdlColor(ink));
    return false;  // the dash itself as it is
  }
  if (n.name() == "BalloonString") {
    stringColor_ = pic.color;
    stringSeen_ = true;
    return true;  // drawn with the balloon, after the world
  }
  if (n.name() == "wallLeft" || n.name() == "wallRight") {
    DrawWall(pic, xf);
    return true;
  }
  if (const Collider* t = Trigger(n)) {
    if (t->tag == "LeftWind" || t->tag == "RightWind") {
      draw_.FillConvex(xf, [&] {
        std::vector<Vec2> v;
        RectOutline(pic.offset, pic.size, v);
        return v;
      }(), ToSdlColor(pic.color));
      DrawWind(*t, xf, t->tag == "LeftWind");
      return true;
    }
    if (t->tag == "Revive") {
      DrawPickup(pic, xf);
      return false;  // the heart itself is drawn as it is
    }
  }
  return false;
}

void Look::DrawHazard(const Picture& pic, const Collider& col, const Affine& xf) {
  const Node& n = pic.node();
  float pxPerUnit = std::max(1e-3f, xf.pixelScale());
  float d = std::max(look::kInkWidth * world_.pixelScale(), 2.0f) / pxPerUnit;  // ink, local units
  Color face = FaceColour(n, pic);
  SDL_Color ink = ToSdlColor(ink_);
  std::vector<Vec2> outer;
  bool raindrop = pic.shape == Picture::Shape::Capsule && col.shape == Collider::Shape::Circle;
  if (raindrop) {
    // The streak above the drop is scenery: translucent, no ink.
    float r = col.radius;
    std::vector<Vec2> streak;
    RoundedRectOutline({col.offset.x, col.offset.y + r * 2.2f}, {r * 1.2f, r * 4.4f}, r * 0.55f, 3, streak);
    // Blending is dear: the part under the drop is covered by it, so it is left out.
    std::vector<Vec2> drop;
    EllipseOutline(col.offset, {2 * r, 2 * r}, QuarterSegments(r * pxPerUnit), drop);
    draw_.FillConvexRing(xf, streak, drop, ToSdlColor(look::Mix(face, {1, 1, 1, 1}, 0.3f), 0.6f));
  }
  switch (col.shape) {
    case Collider::Shape::Box:
      RectOutline(col.offset, col.size, outer);
      break;
    case Collider::Shape::Circle:
      EllipseOutline(col.offset, {2 * col.radius, 2 * col.radius}, QuarterSegments(col.radius * pxPerUnit), outer);
      break;
    case Collider::Shape::Capsule:
      CapsuleOutline(col.offset, col.size, QuarterSegments(std::min(col.size.x, col.size.y) / 2 * pxPerUnit), outer);
      break;
    case Collider::Shape::Polygon:
      for (Vec2 q : col.points) outer.push_back(q + col.offset);
      break;
  }
  if (outer.size() < 3) return;
  float minY = outer[0].y, maxY = outer[0].y;
  for (Vec2 q : outer) {
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  std::vector<Vec2> inner;
  if (col.shape == Collider::Shape::Circle) {
    float r = col.radius - d;
    if (r <= 0) {
      draw_.FillConvex(xf, outer, ink);
      return;
    }
    // Each layer leaves out what the next one covers: no pixel is filled twice.
    EllipseOutline(col.offset, {2 * r, 2 * r}, QuarterSegments(r * pxPerUnit), inner);
    draw_.FillConvexRing(xf, outer, inner, ink);
    std::vector<Vec2> lit;
    float rl = r * 0.8f, off = r * 0.14f;
    EllipseOutline({col.offset.x - off, col.offset.y + off}, {2 * rl, 2 * rl}, QuarterSegments(rl * pxPerUnit), lit);
    draw_.FillConvexRing(xf, inner, lit, ToSdlColor(look::Tone(face, -0.22f)));
    draw_.FillConvex(xf, lit, ToSdlColor(face));
    inner.clear();
    float rh = r * 0.22f;
    EllipseOutline({col.offset.x - r * 0.38f, col.offset.y + r * 0.38f}, {2 * rh, 2 * rh}, 4, inner);
    draw_.FillConvex(xf, inner, ToSdlColor(look::Tone(face, 0.35f)));
    return;
  }
  inner = Inset(outer, d);
  draw_.FillConvexRing(xf, outer, inner, ink);
  float h = maxY - minY - 2 * d;
  if (h <= 0) {
    draw_.FillConvex(xf, inner, ToSdlColor(face));
    return;
  }
  // The face in three bands (shade below, lip on top), so no pixel is filled twice.
  float shadeTop = minY + d + h * 0.35f, lipBottom = maxY - d - std::min(0.06f, h * 0.2f);
  std::vector<Vec2> shade = inner;
  ClipHalfPlane(shade, {0, 1}, shadeTop);
  draw_.FillConvex(xf, shade, ToSdlColor(look::Tone(face, -0.22f)));
  std::vector<Vec2> middle = inner;
  ClipHalfPlane(middle, {0, -1}, -shadeTop);
  ClipHalfPlane(middle, {0, 1}, lipBottom);
  draw_.FillConvex(xf, middle, ToSdlColor(face));
  std::vector<Vec2> lip = inner;
  ClipHalfPlane(lip, {0, -1}, -lipBottom);
  draw_.FillConvex(xf, lip, ToSdlColor(look::Tone(face, 0.22f)));
  // A sliding block shows where it is going with a chevron on its face.
  float x = n.localPosition().x;
  auto it = lastX_.find(&n);
  float dx = it == lastX_.end() ? 0 : x - it->second;
  lastX_[&n] = x;
  if (std::fabs(dx) > 1e-5f && col.shape == Collider::Shape::Box && h > 0.12f) {
    float dir = dx > 0 ? 1.0f : -1.0f, ch = std::min(h * 0.6f, 0.18f), cw = ch * 0.6f;
    for (int k = -1; k <= 1; k += 2) {
      float cx = col.offset.x + k * col.size.x * 0.22f;
      std::vector<Vec2> tri = {{cx - dir * cw / 2, col.offset.y - ch / 2},
                               {cx + dir * cw / 2, col.offset.y},
                               {cx - dir * cw / 2, col.offset.y + ch / 2}};
      if (dir < 0) std::swap(tri[0], tri[2]);
      draw_.FillConvex(xf, tri, ink);
    }
  }
}

void Look::DrawWall(const Picture& pic, const Affine& xf) {
  std::vector<Vec2> v;
  RectOutline(pic.offset, pic.size, v);
  draw_.FillConvex(xf, v, ToSdlColor(pic.color));
  // Brick joints, anchored to the world so they scroll as the camera climbs.
  const Node& n = pic.node();
  float wy = n.position().y, half = pic.size.y / 2, rowH = 0.5f;
  float cs = std::cos(n.rotation() * kDegToRad);
  if (std::fabs(cs) < 0.999f) return;
  SDL_Color joint = ToSdlColor(look::Tone(pic.color, -0.25f));
  float jh = std::max(1.0f, 0.04f * world_.pixelScale()) / std::max(1e-3f, xf.pixelScale());
  float top = wy + half, bottom = wy - half;
  // Only rows in view: the camera's view is about h_ pixels high.
  float viewHalf = h_ / std::max(1e-3f, world_.pixelScale()) / 2 + 1;
  float camY = (h_ / 2.0f - world_.ty) / world_.m11;  // world y at the screen centre
  float lo = std::max(bottom, camY - viewHalf), hi = std::min(top, camY + viewHalf);
  if (!xf.axisAligned()) return;
  // Straight rectangles in pixels: a joint is one rectangle, no tessellation.
  auto rect = [&](Vec2 c, Vec2 size) {
    Vec2 a = xf({c.x - size.x / 2, c.y - size.y / 2}), b = xf({c.x + size.x / 2, c.y + size.y / 2});
    draw_.FillRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y), joint);
  };
  for (float y = std::ceil(lo / rowH) * rowH; y < hi; y += rowH) {
    int row = static_cast<int>(std::lround(y / rowH));
    rect({pic.offset.x, y - wy}, {pic.size.x, jh});
    for (float x = -pic.size.x / 2 + ((row & 1) ? 0.35f : 0.0f); x < pic.size.x / 2; x += 0.7f)
      rect({pic.offset.x + x, y - wy + rowH / 2}, {jh, rowH});
  }
}

void Look::DrawWind(const Collider& col, const Affine& xf, bool left) {
  // A gust as the balloon (where it was last frame) flies into the zone.
  if (last_ >= 0) {
    Vec3 c = col.node().transformPoint({col.offset.x, col.offset.y, 0});
    bool in = std::fabs(lastPos_.x - c.x) < col.size.x / 2 && std::fabs(lastPos_.y - c.y) < col.size.y / 2;
    bool& was = inWind_[&col];
    if (in && !was) PlayLookCue("whoosh");
    was = in;
  }
  // Chevrons pointing the way the wind blows, sliding that way.
  float dir = left ? -1.0f : 1.0f;
  float phase = reduceMotion_ ? 0.0f : static_cast<float>(std::fmod(now_ * 0.8, 1.0));
  SDL_Color c{255, 255, 255, 70};
  float w = col.size.x, hgt = col.size.y;
  for (int row = 0; row < 3; ++row) {
    float y = col.offset.y + (row - 1) * hgt * 0.3f;
    for (int k = 0; k < 2; ++k) {
      float t = std::fmod(k * 0.5f + phase, 1.0f);
      float x = col.offset.x + dir * (t - 0.5f) * w * 0.7f;
      float s = 0.22f;
      std::vector<Vec2> arm1 = {{x - dir * s, y + s}, {x - dir * s * 0.6f, y + s}, {x + dir * s * 0.4f, y},
                                {x, y}};
      std::vector<Vec2> arm2 = {{x - dir * s, y - s}, {x, y}, {x + dir * s * 0.4f, y},
                                {x - dir * s * 0.6f, y - s}};
      if (dir < 0) {
        std::reverse(arm1.begin(), arm1.end());
        std::reverse(arm2.begin(), arm2.end());
      }
      draw_.FillConvex(xf, arm1, c);
      draw_.FillConvex(xf, arm2, c);
    }
  }
}

void Look::DrawPickup(const Picture& pic, const Affine& xf) {
  pickupSeen_ = true;
  Vec3 at = pic.node().position();
  pickupAt_ = {at.x, at.y};
  float breathe = reduceMotion_ ? 1.0f : 1.0f + 0.08f * std::sin(static_cast<float>(now_) * 4.0f);
  std::vector<Vec2> halo;
  float r = std::max(pic.size.x, pic.size.y) * 0.62f * breathe;
  EllipseOutline(pic.offset, {2 * r, 2 * r}, QuarterSegments(r * xf.pixelScale()), halo);
  draw_.FillConvex(xf, halo, SDL_Color{255, 120, 150, 45});
  if (reduceMotion_ || particles_.size() > 64) return;
  // Sparkles rise around it now and then.
  static const float kEvery = 0.12f;
  float t = static_cast<float>(now_);
  if (std::fmod(t, kEvery) < dt_) {
    Vec3 p = pic.node().position();
    float a = Hash(static_cast<int>(t * 100), 21) * 2 * kPi;
    particles_.push_back({{p.x + std::cos(a) * 0.45f, p.y + std::sin(a) * 0.45f}, {0, 0.6f}, 0.7f, 0, 0.06f, 0, 0,
                          {1, 0.9f, 0.95f, 0.9f}, false, {}});
  }
}

void Look::Burst(Vec2 at, Color tint) {
  int pieces = reduceMotion_ ? 3 : 8;
  for (int i = 0; i < pieces; ++i) {
    float a = (i + 0.3f) * 2 * kPi / pieces;
    float speed = 2.2f + Hash(i, 31) * 1.5f;
    Vec2 dir{std::cos(a), std::sin(a)};
    particles_.push_back({at + dir * 0.3f, {dir.x * speed, dir.y * speed + 1.0f}, 0.7f, 0, 0.2f,
                          (Hash(i, 32) - 0.5f) * 12, a, {tint.r, tint.g, tint.b, 1}, false, {}});
  }
}

void Look::DrawBalloon(const Picture& pic, const Affine& xf) {
  const Node& n = pic.node();
  Vec3 p3 = n.position();
  Vec2 pos{p3.x, p3.y};
  balloon_ = &n;
  // Sideways speed (smoothed) gives the tilt.
  if (dt_ > 0 && dt_ < 0.1f) {
    float vx = (pos.x - lastPos_.x) / dt_;
    if (std::fabs(pos.y - lastPos_.y) < 2 && std::fabs(vx) < 50) vx_ = Lerp(vx_, vx, std::min(1.0f, dt_ * 10));
  } else {
    vx_ = 0;
  }
  lastPos_ = pos;
  float tilt = reduceMotion_ ? 0.0f : std::clamp(-vx_ * 4.0f, -12.0f, 12.0f);
  tilt_ = tilt;

  // Crash, burst, revive, as the balloon's collider and alpha tell them.
  const Collider* col = n.getComponent<Collider>();
  bool solid = !col || col->enabled();
  float alpha = pic.color.a;
  if (colliderWas_ && !solid && alpha > 0.95f && last_ >= 0) {
    burst_ = true;
    burstMinAlpha_ = alpha;
    Burst(pos, pic.color);
  }
  colliderWas_ = solid;
  ghost_ = !solid && std::fabs(alpha - 0.4f) < 0.005f;
  if (burst_) {
    burstMinAlpha_ = std::min(burstMinAlpha_, alpha);
    if (solid || ghost_ || alpha > burstMinAlpha_ + 0.05f) burst_ = false;
  }
  // The string's anchor under the knot.
  Vec2 s = n.lossyScale();
  anchor_ = pos + Rotate({0, -0.55f * s.y}, tilt * kDegToRad);
  if (burst_ || underMenu_) return;

  float a = alpha;
  if (ghost_ && !reduceMotion_) a = std::fmod(now_ * 4, 1.0) < 0.5 ? 0.55f : 0.2f;
  Color tint{pic.color.r, pic.color.g, pic.color.b, 1};
  Affine t = Turned(xf, tilt * kDegToRad);
  std::vector<Vec2> v;
  auto ellipse = [&](Vec2 c, Vec2 size, Color col) {
    v.clear();
    EllipseOutline(c, size, QuarterSegments(std::max(size.x, size.y) / 2 * t.pixelScale()), v);
    draw_.FillConvex(t, v, ToSdlColor(col, a));
  };
  Vec2 size = pic.size, o = pic.offset;
  Color rim = look::Tone(tint, -0.25f);
  // The knot under the body, then the body from its rim in.
  v = {{o.x - 0.08f, o.y - size.y / 2 - 0.07f}, {o.x + 0.08f, o.y - size.y / 2 - 0.07f}, {o.x, o.y - size.y / 2 + 0.04f}};
  draw_.FillConvex(t, v, ToSdlColor(rim, a));
  ellipse(o, size, rim);
  ellipse({o.x - size.x * 0.04f, o.y + size.y * 0.03f}, size * 0.9f, tint);
  ellipse({o.x - size.x * 0.12f, o.y + size.y * 0.1f}, size * 0.55f, look::Tone(tint, 0.25f));
  // The highlight: a small slanted gleam at the upper left.
  Affine g = Turned(t, 25 * kDegToRad);
  v.clear();
  Vec2 hc = Rotate({o.x - size.x * 0.22f, o.y + size.y * 0.22f}, -25 * kDegToRad);
  EllipseOutline(hc, {size.x * 0.18f, size.y * 0.28f}, 4, v);
  draw_.FillConvex(g, v, ToSdlColor({1, 1, 1, 0.85f}, a));
}

void Look::DrawString() {
  if (!balloon_ || !stringSeen_ || burst_ || underMenu_) return;
  // A short chain hanging from the knot; each point trails the one above it.
  bool reset = string_.size() != kStringPoints || dt_ <= 0 || dt_ > 0.1f ||
               std::hypot(string_[0].x - anchor_.x, string_[0].y - anchor_.y) > 1.0f;
  if (reset) {
    string_.assign(kStringPoints, anchor_);
    for (int i = 0; i < kStringPoints; ++i) string_[i].y -= i * kStringSegment;
    stringOld_ = string_;
  } else {
    float dt = std::min(dt_, 1.0f / 30);
    string_[0] = anchor_;
    stringOld_[0] = anchor_;
    for (int i = 1; i < kStringPoints; ++i) {
      Vec2 cur = string_[i];
      Vec2 vel = (cur - stringOld_[i]) * 0.92f;
      string_[i] = cur + vel + Vec2{0, -6.0f} * (dt * dt);
      stringOld_[i] = cur;
    }
    for (int pass = 0; pass < 3; ++pass)
      for (int i = 1; i < kStringPoints; ++i) {
        Vec2 dlt = string_[i] - string_[i - 1];
        float len = std::max(1e-5f, std::hypot(dlt.x, dlt.y));
        string_[i] = string_[i - 1] + dlt * (kStringSegment / len);
      }
  }
  float a = stringColor_.a;
  if (ghost_ && !reduceMotion_) a = std::fmod(now_ * 4, 1.0) < 0.5 ? 0.55f : 0.2f;
  Color c{stringColor_.r, stringColor_.g, stringColor_.b, a};
  draw_.FillPolyline(world_, string_, 0.03f, ToSdlColor(c));
}

void Look::DrawWorldOverlay() {
  if (!enabled_) return;
  // What one pickup gives, as the game's rules have it.
  constexpr int kPickupRevives = 2;
  const bool wentDown = !pickupSeen_ || pickupAt_.y < lastPickupAt_.y - 3;
  if (pickupTouching_ && wentDown && balloon_ && !burst_) RisePlus(kPickupRevives);
  pickupTouching_ = pickupSeen_ && balloon_ && std::hypot(pickupAt_.x - lastPos_.x, pickupAt_.y - lastPos_.y) < 1.3f;
  if (pickupSeen_) lastPickupAt_ = pickupAt_;
  DrawString();
  std::vector<Vec2> v;
  for (Particle& p : particles_) {
    if (p.text) continue;
    float k = 1 - p.age / p.life;
    if (p.size > 0.1f) {  // a petal of the burst
      v.clear();
      for (int i = 0; i < 3; ++i) {
        float a = p.angle + i * 2 * kPi / 3;
        v.push_back(p.pos + Vec2{std::cos(a), std::sin(a)} * (p.size * (i == 0 ? 1.4f : 0.8f)));
      }
      draw_.FillConvex(world_, v, ToSdlColor(p.color, k));
    } else {
      Vec2 s = world_(p.pos);
      float px = std::max(2.0f, p.size * world_.pixelScale() * k);
      draw_.FillRect(s.x - px / 2, s.y - px / 2, px, px, ToSdlColor(p.color, k));
    }
  }
}

}  // namespace eng

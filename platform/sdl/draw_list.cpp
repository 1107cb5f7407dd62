// Batching of the frame's draw calls.
#include "platform/sdl/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace eng {

namespace {
bool Same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline Uint32 DivideBy255(Uint32 x) { return (x + 1 + (x >> 8)) >> 8; }

// The row fill itself, inlined into the frame's loops; FillPixels is the same loop
// behind a call, for the benchmark's floor.
inline void FillRow(Uint32* row, int n, Uint32 value) { std::fill_n(row, n, value); }

// One translucent row: every byte of every pixel becomes b * (255 - a) / 255 + add, with
// the add of its channel (`mul` 0 and add 0 clear a byte). In 16-bit lanes the products
// fit (255 * 255 < 65536) and the vectoriser multiplies eight channels at once; in 32-bit
// ones it had only SSE2's two-at-a-time multiply.
inline void BlendRow(Uint8* p, int n, const Uint16 mul[4], const Uint8 add[4]) {
  const Uint16 m0 = mul[0], m1 = mul[1], m2 = mul[2], m3 = mul[3];
  const Uint8 a0 = add[0], a1 = add[1], a2 = add[2], a3 = add[3];
  for (int x = 0; x < n; ++x, p += 4) {
    const Uint16 v0 = static_cast<Uint16>(p[0] * m0), v1 = static_cast<Uint16>(p[1] * m1);
    const Uint16 v2 = static_cast<Uint16>(p[2] * m2), v3 = static_cast<Uint16>(p[3] * m3);
    p[0] = static_cast<Uint8>(((v0 + 1 + (v0 >> 8)) >> 8) + a0);
    p[1] = static_cast<Uint8>(((v1 + 1 + (v1 >> 8)) >> 8) + a1);
    p[2] = static_cast<Uint8>(((v2 + 1 + (v2 >> 8)) >> 8) + a2);
    p[3] = static_cast<Uint8>(((v3 + 1 + (v3 >> 8)) >> 8) + a3);
  }
}
}  // namespace

void FillPixels(Uint32* row, int n, Uint32 value) { FillRow(row, n, value); }

void DrawList::UseColor(SDL_Color c) {
  if (!mesh_.empty() || (!rects_.empty() && !Same(c, rectColor_))) Flush();
  rectColor_ = c;
}

void DrawList::FillRect(float x, float y, float w, float h, SDL_Color c) {
  if (c.a == 0 || w <= 0 || h <= 0) return;
  // Pixels whose centres are inside, as for every other shape.
  int x0 = std::max(colX0_, CeilToInt(x - 0.5f));
  int y0 = std::max(0, CeilToInt(y - 0.5f));
  int x1 = std::min({w_, colX1_, CeilToInt(x + w - 0.5f)});
  int y1 = std::min(h_, CeilToInt(y + h - 0.5f));
  if (x1 <= x0 || y1 <= y0) return;
  UseColor(c);
  rects_.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
}

namespace {
// More shapes than any frame draws: those past it are worked out every time.
constexpr size_t kRememberedShapes = 2048;

bool SamePoints(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)) == 0);
}
}  // namespace

bool DrawList::Recall(bool ring) {
  toRemember_ = nullptr;
  ++shapes_;
  if (!rememberRows_ || shapeIndex_ >= kRememberedShapes) return false;
  const size_t index = shapeIndex_++;
  if (remembered_.size() <= index) remembered_.resize(index + 1);
  RememberedShape& m = remembered_[index];
  // Bit for bit the same points and clip: the rows are the same, since they are worked
  // out from nothing else.
  const bool same = m.ring == ring && m.w == w_ && m.h == h_ && m.colX0 == colX0_ && m.colX1 == colX1_ &&
                    SamePoints(m.points, pixels_) && (!ring || SamePoints(m.hole, holePixels_));
  if (same && m.hasRows) {
    rects_.insert(rects_.end(), m.rows.begin(), m.rows.end());
    ++rowsReused_;
    return true;
  }
  if (same) {
    toRemember_ = &m;  // met twice: its rows are kept this time
    return false;
  }
  m.points = pixels_;
  if (ring) m.hole = holePixels_;
  m.ring = ring;
  m.w = w_;
  m.h = h_;
  m.colX0 = colX0_;
  m.colX1 = colX1_;
  m.hasRows = false;
  return false;
}

void DrawList::Remember(size_t first) {
  if (!toRemember_) return;
  toRemember_->rows.assign(rects_.begin() + static_cast<std::ptrdiff_t>(first), rects_.end());
  toRemember_->hasRows = true;
  toRemember_ = nullptr;
}

void DrawList::FillConvex(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color c) {
  if (c.a == 0 || poly.size() < 3) return;
  pixels_.clear();
  for (Vec2 p : poly) pixels_.push_back(xf(p));
  UseColor(c);
  const size_t first = rects_.size();
  if (Recall(false)) return;
  ConvexSpans(pixels_, w_, h_, rects_);
  ClipColumns(first);
  Remember(first);
}

void DrawList::ClipColumns(size_t first) {
  if (colX0_ <= 0 && colX1_ >= w_) return;
  size_t kept = first;
  for (size_t i = first; i < rects_.size(); ++i) {
    SDL_Rect r = rects_[i];
    const int x0 = std::max(r.x, colX0_), x1 = std::min(r.x + r.w, colX1_);
    if (x1 <= x0) continue;
    r.x = x0;
    r.w = x1 - x0;
    rects_[kept++] = r;
  }
  rects_.resize(kept);
}

void DrawList::FillConvexRing(const Affine& xf, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner,
                              SDL_Color c) {
  if (c.a == 0 || outer.size() < 3) return;
  pixels_.clear();
  for (Vec2 p : outer) pixels_.push_back(xf(p));
  holePixels_.clear();
  for (Vec2 p : inner) holePixels_.push_back(xf(p));
  UseColor(c);
  const size_t first = rects_.size();
  if (Recall(true)) return;
  ConvexRingSpans(pixels_, holePixels_, w_, h_, rects_);
  ClipColumns(first);
  Remember(first);
}

void DrawList::FillPolygon(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color c) {
  if (c.a == 0 || poly.size() < 3) return;
  tris_.clear();
  // When no triangles can be made, the outline is filled as if it were convex.
  if (!Triangulate(poly, tris_)) return FillConvex(xf, poly, c);
  std::vector<Vec2> outline = poly;  // `poly` may be the scratch outline
  std::vector<Vec2> tri(3);
  for (size_t i = 0; i + 2 < tris_.size(); i += 3) {
    tri[0] = outline[tris_[i]];
    tri[1] = outline[tris_[i + 1]];
    tri[2] = outline[tris_[i + 2]];
    // Every triangle has the same colour, so they all join one batch.
    FillConvex(xf, tri, c);
  }
}

void DrawList::FillPolyline(const Affine& xf, const std::vector<Vec2>& points, float thickness, SDL_Color c) {
  if (c.a == 0) return;
  std::vector<Vec2> pts = points;  // `points` may be the scratch outline
  int segs = QuarterSegments(thickness / 2 * xf.pixelScale()) / 2;
  PolylinePieces(pts, thickness, segs, [&](const std::vector<Vec2>& piece) { FillConvex(xf, piece, c); });
}

// Indices count from the start of the whole mesh, so a caller adds the number of vertices already
// there to its own.
Mesh& DrawList::Geometry(SDL_Texture* texture) {
  if (texture != texture_ || !rects_.empty()) {
    Flush();
    texture_ = texture;
  }
  return mesh_;
}

void DrawList::Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint) {
  if (!texture || tint.a == 0) return;
  Flush();
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, tint.a);
  SDL_RenderCopyF(renderer_, texture, src, &dst);
}

void DrawList::DrawImage(SDL_Texture* texture, const Uint32* argb, int w, int h, int x, int y, Uint8 alpha) {
  if (alpha == 0 || w <= 0 || h <= 0) return;
  Flush();
  if (argb && directImagesOn_) {
    if (SDL_Surface* s = DirectTarget(); s && ImageDirect(s, argb, w, h, x, y, alpha)) {
      ++directImages_;
      return;
    }
  }
  Copy(texture, nullptr, SDL_FRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                   static_cast<float>(h)},
       SDL_Color{255, 255, 255, alpha});
}

namespace {
// SDL's blit of a straight-alpha ARGB image onto a 32-bit window of the same channel
// order, unmodulated (its MMX path): a transparent pixel is left alone, an opaque one
// copied (the window's fourth byte kept), and in between every channel becomes
// s * a / 256 + d * (255 - a) / 256 (the fourth byte with 255 for s, both divisions
// truncated apart). The row's end (and a machine without SSE2) goes a pixel at a time,
// two channels through each multiply, a byte in each 16-bit half (255 * 255 fits).
void BlendImageRow(Uint32* d, const Uint32* s, int n) {
  constexpr Uint32 kLanes = 0x00FF00FF;
  int x = 0;
#ifdef __SSE2__
  // Four pixels at a time, as SDL's MMX loop does one: the bytes widened to 16-bit lanes,
  // each multiplied by its pixel's alpha (255 for the fourth byte) and 255 - alpha; the
  // transparent and opaque pixels then taken from the window and the image.
  const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(255);
  const __m128i fourth = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), opaque = _mm_set1_epi32(255);
  for (; x + 4 <= n; x += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i a32 = _mm_srli_epi32(sp, 24);
    const __m128i none = _mm_cmpeq_epi32(a32, zero), full = _mm_cmpeq_epi32(a32, opaque);
    if (_mm_movemask_epi8(none) == 0xFFFF) continue;
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    auto mix = [&](__m128i sw, __m128i dw, __m128i aw) {
      const __m128i ms = _mm_or_si128(_mm_andnot_si128(fourth, aw), _mm_and_si128(fourth, all));
      const __m128i md = _mm_sub_epi16(all, aw);
      return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sw, ms), 8), _mm_srli_epi16(_mm_mullo_epi16(dw, md), 8));
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi32(a16, a16));
    const __m128i hi = mix(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi32(a16, a16));
    __m128i out = _mm_packus_epi16(lo, hi);
    const __m128i copied = _mm_or_si128(_mm_and_si128(sp, rgb), _mm_andnot_si128(rgb, dp));
    out = _mm_or_si128(_mm_and_si128(full, copied), _mm_andnot_si128(full, out));
    out = _mm_or_si128(_mm_and_si128(none, dp), _mm_andnot_si128(none, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
  }
#endif
  for (; x < n; ++x) {
    const Uint32 sp = s[x], a = sp >> 24;
    if (a == 0) continue;
    const Uint32 dp = d[x];
    if (a == 255) {
      d[x] = (sp & 0xFFFFFF) | (dp & 0xFF000000);
      continue;
    }
    const Uint32 ia = 255 - a;
    const Uint32 rb = (((sp & kLanes) * a >> 8) & kLanes) + (((dp & kLanes) * ia >> 8) & kLanes);
    // Green beside the fourth byte, whose own s is 255 (255 * a is a * 255).
    const Uint32 ga = ((((sp >> 8) & 0xFF) | 0xFF0000) * a >> 8 & kLanes) + (((dp >> 8) & kLanes) * ia >> 8 & kLanes);
    d[x] = rb | (ga << 8);
  }
}

// The same with the image's alpha scaled by m < 255 (a fading label), as SDL's generic
// blitter does it: a = sa * m / 255, the colour premultiplied by a, then
// d = c + (255 - a) * d / 255, every division exact (x / 255 as (x + 1 + (x >> 8)) >> 8,
// exact below 65535); a window without alpha gets 0 in its fourth byte.
inline Uint16 Div255(Uint16 x) { return static_cast<Uint16>((x + 1 + (x >> 8)) >> 8); }

void BlendImageRowFaded(Uint8* d, const Uint8* s, int n, Uint16 m, bool alpha) {
  const Uint16 keepTop = alpha ? 0xFF : 0;
  for (int x = 0; x < n; ++x, d += 4, s += 4) {
    const Uint16 a = Div255(static_cast<Uint16>(s[3] * m)), ia = static_cast<Uint16>(255 - a);
    d[0] = static_cast<Uint8>(Div255(static_cast<Uint16>(s[0] * a)) + Div255(static_cast<Uint16>(ia * d[0])));
    d[1] = static_cast<Uint8>(Div255(static_cast<Uint16>(s[1] * a)) + Div255(static_cast<Uint16>(ia * d[1])));
    d[2] = static_cast<Uint8>(Div255(static_cast<Uint16>(s[2] * a)) + Div255(static_cast<Uint16>(ia * d[2])));
    d[3] = static_cast<Uint8>((a + Div255(static_cast<Uint16>(ia * d[3]))) & keepTop);
  }
}
}  // namespace

namespace {
bool ImageFormat(const SDL_Surface* s) {
  return (s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_RGB888) &&
         SDL_BYTEORDER == SDL_LIL_ENDIAN;
}
}  // namespace

bool DrawList::DrawsImagesDirectly() const {
  if (!directFill_ || !directImagesOn_ || SDL_GetRenderTarget(renderer_) != nullptr) return false;
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
  return s && s->pixels && !SDL_MUSTLOCK(s) && ImageFormat(s) && s->w >= w_ && s->h >= h_;
}

bool DrawList::ImageDirect(SDL_Surface* s, const Uint32* argb, int w, int h, int x, int y, Uint8 alpha) {
  if (!ImageFormat(s)) return false;  // rows are worked on as bytes: blue, green, red, alpha
  const Uint32 f = s->format->format;
  // Cut to the window, as SDL's blit is.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min({x + w, s->w, w_}), y1 = std::min({y + h, s->h, h_});
  if (x1 <= x0 || y1 <= y0) return true;
  auto* base = static_cast<Uint8*>(s->pixels);
  for (int row = y0; row < y1; ++row) {
    Uint8* d = base + static_cast<size_t>(row) * s->pitch + static_cast<size_t>(x0) * 4;
    const auto* src = reinterpret_cast<const Uint8*>(argb + static_cast<size_t>(row - y) * static_cast<size_t>(w) + (x0 - x));
    if (alpha == 255) BlendImageRow(reinterpret_cast<Uint32*>(d), reinterpret_cast<const Uint32*>(src), x1 - x0);
    else BlendImageRowFaded(d, src, x1 - x0, alpha, f == SDL_PIXELFORMAT_ARGB8888);
  }
  return true;
}

void DrawList::FillDirect(SDL_Surface* s) {
  const Uint32 px = SDL_MapRGBA(s->format, rectColor_.r, rectColor_.g, rectColor_.b, 255);
  auto* base = static_cast<Uint8*>(s->pixels);
  const size_t pitch = static_cast<size_t>(s->pitch);
  for (const SDL_Rect& r : rects_) {
    Uint32* row = reinterpret_cast<Uint32*>(base + static_cast<size_t>(r.y) * pitch) + r.x;
    if (r.w <= 4) {
      // The walls' joints and the thin sides of outlines: a loop set up per row costs
      // more than the few pixels it writes.
      for (int y = 0; y < r.h; ++y, row = reinterpret_cast<Uint32*>(reinterpret_cast<Uint8*>(row) + pitch))
        for (int x = 0; x < r.w; ++x) row[x] = px;
      continue;
    }
    for (int y = 0; y < r.h; ++y, row = reinterpret_cast<Uint32*>(reinterpret_cast<Uint8*>(row) + pitch))
      FillRow(row, r.w, px);
  }
}

// SDL's own blended fill, pixel for pixel: the colour premultiplied by its alpha, then
// each channel d = d * (255 - a) / 255 + c (integer division, as SDL does), the alpha
// channel too where the window has one (x / 255 is computed as (x + 1 + (x >> 8)) >> 8,
// exact for x < 65535). SDL runs this a pixel at a time through format macros; here each
// row is one plain loop over its bytes that the compiler vectorises.
bool DrawList::BlendDirect(SDL_Surface* s) {
  const Uint32 f = s->format->format;
  if ((f != SDL_PIXELFORMAT_ARGB8888 && f != SDL_PIXELFORMAT_RGB888) || SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
  const bool alpha = f == SDL_PIXELFORMAT_ARGB8888;
  const Uint32 a = rectColor_.a, inva = 255 - a;
  auto premul = [&](Uint32 c) { return static_cast<Uint8>(DivideBy255(c * a)); };
  // Bytes in memory order (ARGB on a little-endian machine: blue, green, red, alpha); a
  // window without alpha gets 0 in its fourth byte, as SDL writes it.
  const Uint16 mul[4] = {static_cast<Uint16>(inva), static_cast<Uint16>(inva), static_cast<Uint16>(inva),
                         static_cast<Uint16>(alpha ? inva : 0)};
  const Uint8 add[4] = {premul(rectColor_.b), premul(rectColor_.g), premul(rectColor_.r),
                        static_cast<Uint8>(alpha ? a : 0)};
  auto* base = static_cast<Uint8*>(s->pixels);
  for (const SDL_Rect& rect : rects_) {
    for (int y = rect.y; y < rect.y + rect.h; ++y)
      BlendRow(base + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(rect.x) * 4, rect.w, mul, add);
  }
  return true;
}

SDL_Surface* DrawList::DirectTarget() {
  // With a render target set, drawing goes to a texture and the window's pixels would be the wrong
  // place.
  if (!directFill_ || SDL_GetRenderTarget(renderer_) != nullptr) return nullptr;
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
  // Flush writes whole Uint32 pixels without locking or clipping, so the surface must be 32-bit,
  // need no lock and cover the bounds the rectangles were clipped to.
  if (!s || !s->pixels || SDL_MUSTLOCK(s) || s->format->BytesPerPixel != 4 || s->w < w_ || s->h < h_) return nullptr;
  SDL_RenderFlush(renderer_);  // what SDL still holds is drawn first
  return s;
}

void DrawList::Flush() {
  if (!rects_.empty()) {
    if (SDL_Surface* s = DirectTarget()) {
      const bool done = rectColor_.a == 255 ? (FillDirect(s), true) : BlendDirect(s);
      if (done) {
        directRects_ += rects_.size();
        rects_.clear();
      }
    }
  }
  if (!rects_.empty()) {
    const SDL_Color c = rectColor_;
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRects(renderer_, rects_.data(), static_cast<int>(rects_.size()));
    rects_.clear();
  }
  if (!mesh_.empty()) {
    if (texture_) {
      SDL_SetTextureColorMod(texture_, 255, 255, 255);
      SDL_SetTextureAlphaMod(texture_, 255);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture_, mesh_.vertices.data(), static_cast<int>(mesh_.vertices.size()),
                       mesh_.indices.data(), static_cast<int>(mesh_.indices.size()));
  }
  mesh_.clear();
}

}  // namespace eng

// The frame: resolution target, sky colour, the world's pictures through the camera,
// then the UI.
#include "platform/sdl/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {
// Turns a scene into draw calls. DrawFrame chooses between the output and a smaller texture;
// DrawScene works out the scale from logical screen to pixels and runs the passes from back to
// front: sky, world, overlays and UI. The world pass takes its pictures from a list kept until the
// tree changes, orders them by layer, skips those out of view and offers the rest to the look
// before drawing them as plain shapes. World y points up and pixel y down, so the transforms flip
// it.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Radius around the node's origin, in local units, that holds the whole picture.
float LocalRadius(const Picture& p) {
  // The radius must hold at any rotation about the origin, so it adds the offset's length to half
  // the diagonal: a 3 x 4 rectangle offset by (1, 0) gives 1 + 2.5 = 3.5.
  float r = 0;
  if (p.shape == Picture::Shape::Polygon || p.shape == Picture::Shape::Line) {
    for (Vec2 q : p.points) r = std::max(r, std::hypot(q.x + p.offset.x, q.y + p.offset.y));
    return r + p.thickness;
  }
  return std::hypot(p.offset.x, p.offset.y) + std::hypot(p.size.x, p.size.y) / 2;
}
}  // namespace

// Members are built in the order the class declares them, so draw_, text_ and sprites_ must stay
// declared before look_ and ui_, which are given references to them.
Renderer::Renderer(SDL_Renderer* renderer, const std::string& assetsDir)
    : renderer_(renderer),
      fonts_(assetsDir),
      text_(renderer, fonts_),
      sprites_(renderer),
      draw_(renderer),
      look_(draw_, text_),
      ui_(draw_, text_, sprites_, &look_) {
  SDL_RendererInfo info;
  draw_.SetDirectFill(SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
}

Renderer::~Renderer() {
  if (target_) SDL_DestroyTexture(target_);
}

bool Renderer::EnsureTarget(int w, int h) {
  if (target_ && targetW_ == w && targetH_ == h) return true;
  if (target_) SDL_DestroyTexture(target_);
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  // A failed creation leaves size 0 and no texture, so the next call tries again; meanwhile
  // DrawFrame draws straight to the output.
  targetW_ = target_ ? w : 0;
  targetH_ = target_ ? h : 0;
  if (target_) SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
  return target_ != nullptr;
}

void Renderer::DrawFrame(const Scene& scene, const UiSystem* ui, int resW, int resH) {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  bool reduced = resW > 0 && resH > 0 && (resW < outW || resH < outH);
  // Each axis is limited on its own: 540 x 2400 asked for on a 1080 x 1920 output gives a 540 x
  // 1920 target.
  if (reduced && EnsureTarget(std::min(resW, outW), std::min(resH, outH))) {
    SDL_SetRenderTarget(renderer_, target_);
    DrawScene(scene, ui, targetW_, targetH_);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // The copy follows the texture's blend mode; with none, alpha left in the target cannot let
    // old output show through.
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
    return;
  }
  DrawScene(scene, ui, outW, outH);
}

void Renderer::DrawScene(const Scene& scene, const UiSystem* ui, int targetW, int targetH) {
  float sx = static_cast<float>(targetW) / static_cast<float>(std::max(1, scene.screenWidth()));
  float sy = static_cast<float>(targetH) / static_cast<float>(std::max(1, scene.screenHeight()));
  Camera* cam = scene.mainCamera();
  draw_.SetBounds(targetW, targetH);
  draw_.BeginFrame();
  look_.BeginFrame(scene, ui);
  // Target pixels per world unit, orthographicSize being half the view's height: size 5, a logical
  // height of 1920 and sy 0.5 give 1920 / 10 * 0.5 = 96. The lower limit avoids a division by
  // zero.
  float ppu = cam ? static_cast<float>(scene.screenHeight()) / (2 * std::max(cam->orthographicSize, 1e-4f)) * sy : 1;
  int shaftX0 = 0, shaftX1 = targetW;
  // ShaftColumns uses the camera unchecked, hence the test here, and leaves the full width
  // standing when it finds no usable pair of walls.
  if (clipSky_ && cam) ShaftColumns(scene, sx, sy, targetW, targetH, shaftX0, shaftX1);
  draw_.SetColumns(shaftX0, shaftX1);
  skyColumns_ = {shaftX0, shaftX1};
  look_.DrawSky(cam ? cam->backgroundColor : Color{0, 0, 0, 1}, cam ? cam->node().position().y : 0, ppu, targetW,
                targetH);
  draw_.ResetColumns();
  DrawWorld(scene, sx, sy, targetW, targetH);
  look_.DrawWorldOverlay();
  if (ui) ui_.Draw(*ui, sx, sy);
  look_.DrawUiOverlay(targetW, targetH, static_cast<float>(targetH) / 1920.0f);
  // Must come before DrawFrame switches the render target back, so that what is still queued lands
  // in the right one.
  draw_.Flush();
}

void Renderer::Collect(const Node& node) {
  // An inactive node or a canvas cuts off its whole subtree; canvases belong to the UI pass. As
  // activeSelf is read only during this walk, a change to it shows once structureVersion changes.
  if (!node.activeSelf() || node.getComponent<Canvas>()) return;
  for (const auto& c : node.components())
    if (auto* p = dynamic_cast<const Picture*>(c.get())) pictures_.push_back(p);
  for (const Node* child : node.children()) Collect(*child);
}

void Renderer::CollectPictures(const Scene& scene) {
  // The walk is redone only when the tree changed shape; visibility, colour and
  // layer are read fresh every frame.
  if (&scene == picturesScene_ && scene.structureVersion() == picturesVersion_) return;
  // These are raw pointers kept across frames, so removing a node or picture has to change
  // structureVersion before the next draw.
  pictures_.clear();
  for (const Node* root : scene.roots()) Collect(*root);
  walls_.clear();
  for (const Picture* p : pictures_)
    if (p->node().name() == "wallLeft" || p->node().name() == "wallRight") walls_.push_back(p);
  picturesScene_ = &scene;
  picturesVersion_ = scene.structureVersion();
  ++pictureWalks_;
}

Affine Renderer::PictureTransform(const Node& n, Vec3 eye, float kx, float ky, int targetW, int targetH) {
  return PictureTransform(n, n.position(), n.lossyScale(), eye, kx, ky, targetW, targetH);
}

Affine Renderer::PictureTransform(const Node& n, Vec3 p, Vec2 s, Vec3 eye, float kx, float ky, int targetW,
                                  int targetH) {
  float rot = n.rotation() * kDegToRad;
  float c = std::cos(rot), sn = std::sin(rot);
  Affine xf;
  // Scale first, then rotation, then the flip of y, which is why both entries of the second row
  // carry a minus.
  xf.m00 = kx * c * s.x;
  xf.m01 = -kx * sn * s.y;
  xf.m10 = -ky * sn * s.x;
  xf.m11 = -ky * c * s.y;
  // The eye lands in the middle of the target: with 96 pixels a unit on 1080 x 1920 and the eye at
  // the origin, a node at (2, 3) lands at (732, 672).
  xf.tx = targetW / 2.0f + (p.x - eye.x) * kx;
  xf.ty = targetH / 2.0f - (p.y - eye.y) * ky;
  return xf;
}

// The columns between the two walls, when both are plain opaque rectangles covering the
// target's whole height at its sides (with the look on, which draws them so). A margin
// of two pixels keeps the edge columns, whatever the rounding of the walls' own rows.
void Renderer::ShaftColumns(const Scene& scene, float sx, float sy, int targetW, int targetH, int& x0, int& x1) {
  if (!look_.enabled()) return;
  CollectPictures(scene);
  Camera* cam = scene.mainCamera();
  Vec3 eye = cam->node().position();
  // Logical pixels per unit, without sy, unlike the value in DrawScene; sx and sy are applied per
  // axis below.
  float ppu = static_cast<float>(scene.screenHeight()) / (2 * std::max(cam->orthographicSize, 1e-4f));
  int left = -1, right = -1;
  for (const Picture* p : walls_) {
    const bool isLeft = p->node().name() == "wallLeft";
    // The sky would show through a wall that is hidden or not opaque. Skipping it leaves its side
    // at -1, and so the sky at full width.
    if (!p->visible || p->shape != Picture::Shape::Rect || ToSdlColor(p->color).a != 255) continue;
    const Affine xf = PictureTransform(p->node(), eye, ppu * sx, ppu * sy, targetW, targetH);
    if (!xf.axisAligned()) return;
    Vec2 a = xf({p->offset.x - p->size.x / 2, p->offset.y - p->size.y / 2});
    Vec2 b = xf({p->offset.x + p->size.x / 2, p->offset.y + p->size.y / 2});
    const float lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    if (std::min(a.y, b.y) > -1 || std::max(a.y, b.y) < targetH + 1) return;  // not the full height
    // The innermost wall on each side counts. A left wall ending at 100.6 gives 100 - 2 = 98, a
    // right wall starting at 979.4 gives 980 + 2 = 982, so the sky fills columns 98 to 982,
    // reaching a little under both walls.
    if (isLeft && lo <= 0) left = std::max(left, static_cast<int>(std::floor(hi)) - 2);
    if (!isLeft && hi >= targetW) right = right < 0 ? static_cast<int>(std::ceil(lo)) + 2
                                                     : std::min(right, static_cast<int>(std::ceil(lo)) + 2);
  }
  if (left < 0 || right < 0 || right <= left) return;
  x0 = std::max(0, left);
  x1 = std::min(targetW, right);
}

void Renderer::DrawWorld(const Scene& scene, float sx, float sy, int targetW, int targetH) {
  picturesDrawn_ = 0;
  Camera* cam = scene.mainCamera();
  if (!cam) return;
  CollectPictures(scene);
  items_.clear();
  for (const Picture* p : pictures_)
    if (p->visible && p->color.a > 0) items_.push_back({p, p->layer, items_.size()});
  // The same pictures on the same layers as the frame before (the usual case): the same
  // order as then, without sorting the course's few hundred pictures again.
  auto same = [](const Item& a, const Item& b) { return a.picture == b.picture && a.layer == b.layer; };
  if (std::equal(items_.begin(), items_.end(), unsorted_.begin(), unsorted_.end(), same)) {
    items_ = sorted_;
  } else {
    unsorted_ = items_;
    // Stability keeps tree order within a layer: A, B, C, D on layers 2, 0, 2, 0 become B, D, A,
    // C.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.layer < b.layer; });
    sorted_ = items_;
  }

  Vec3 eye = cam->node().position();
  float ppu = static_cast<float>(scene.screenHeight()) / (2 * std::max(cam->orthographicSize, 1e-4f));
  float kx = ppu * sx, ky = ppu * sy;
  Affine world;
  world.m00 = kx;
  world.m11 = -ky;
  world.tx = targetW / 2.0f - eye.x * kx;
  world.ty = targetH / 2.0f + eye.y * ky;
  look_.SetWorldFrame(world);
  for (const Item& it : items_) {
    const Node& n = it.picture->node();
    const Vec2 s = n.lossyScale();
    const Vec3 at = n.position();
    // Where the picture's origin lands (as PictureTransform puts it): the many out of view
    // are left before their turn is worked out.
    const float tx = targetW / 2.0f + (at.x - eye.x) * kx, ty = targetH / 2.0f - (at.y - eye.y) * ky;
    // The larger scale and the larger pixel factor make this a circle around the picture's shape
    // at any rotation: radius 3.5 at scale 2 and 96 pixels a unit reaches 672 pixels.
    float reach = LocalRadius(*it.picture) * std::max(std::fabs(s.x), std::fabs(s.y)) * std::max(kx, ky);
    if (tx + reach < 0 || tx - reach > targetW || ty + reach < 0 || ty - reach > targetH) continue;
    const Affine xf = PictureTransform(n, at, s, eye, kx, ky, targetW, targetH);
    ++picturesDrawn_;
    DrawPicture(*it.picture, xf);
  }
}

void Renderer::DrawPicture(const Picture& pic, const Affine& xf) {
  if (look_.DrawPicture(pic, xf)) return;
  SDL_Color col = ToSdlColor(pic.color);
  std::vector<Vec2>& poly = draw_.scratch();
  poly.clear();
  float pxRadius = std::min(std::fabs(pic.size.x), std::fabs(pic.size.y)) / 2 * xf.pixelScale();
  switch (pic.shape) {
    case Picture::Shape::Rect:
      if (xf.axisAligned()) {
        // The flip of y, or a negative scale, swaps the corners, so the rectangle is rebuilt from
        // their minimum and absolute differences.
        Vec2 a = xf({pic.offset.x - pic.size.x / 2, pic.offset.y - pic.size.y / 2});
        Vec2 b = xf({pic.offset.x + pic.size.x / 2, pic.offset.y + pic.size.y / 2});
        draw_.FillRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y), col);
        return;
      }
      RectOutline(pic.offset, pic.size, poly);
      break;
    case Picture::Shape::RoundedRect:
      // Segments are chosen from the radius in pixels, not in world units, so the curve's detail
      // follows its size on the screen.
      RoundedRectOutline(pic.offset, pic.size, pic.cornerRadius,
                         QuarterSegments(pic.cornerRadius * xf.pixelScale()), poly);
      break;
    case Picture::Shape::Circle:
      // A circle takes size.x for both axes; size.y has no say in its outline.
      EllipseOutline(pic.offset, {pic.size.x, pic.size.x}, QuarterSegments(pic.size.x / 2 * xf.pixelScale()), poly);
      break;
    case Picture::Shape::Ellipse:
      EllipseOutline(pic.offset, pic.size, QuarterSegments(std::max(pic.size.x, pic.size.y) / 2 * xf.pixelScale()),
                     poly);
      break;
    case Picture::Shape::Capsule:
      CapsuleOutline(pic.offset, pic.size, QuarterSegments(pxRadius), poly);
      break;
    case Picture::Shape::Polygon:
      // The points may form any shape, so they go to FillPolygon and return, while the outlines
      // built in the other cases are convex and share the FillConvex at the end.
      for (Vec2 q : pic.points) poly.push_back(q + pic.offset);
      draw_.FillPolygon(xf, poly, col);
      return;
    case Picture::Shape::Line:
      for (Vec2 q : pic.points) poly.push_back(q + pic.offset);
      draw_.FillPolyline(xf, poly, pic.thickness, col);
      return;
    case Picture::Shape::Sprite: {
      SDL_Texture* tex = sprites_.Get(pic.sprite);
      Vec2 h = pic.size * 0.5f, o = pic.offset;
      if (tex) {
        const Vec2 corners[4] = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
        // The corners start at the bottom left with y up, but v is 0 at the texture's top, so the
        // lower corners take v = 1; otherwise the sprite would stand on its head.
        const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        AppendTexturedQuad(draw_.Geometry(tex), xf, corners, uv, col);
        return;
      }
      RectOutline(pic.offset, pic.size, poly);  // a missing sprite shows as its colour
      break;
    }
  }
  draw_.FillConvex(xf, poly, col);
}

}  // namespace eng

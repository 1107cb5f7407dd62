// Drawing of the UI widgets, canvas by canvas, in tree order.
#include "platform/sdl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

Color Scaled(Color c, float k, float alpha = 1) { return {c.r * k, c.g * k, c.b * k, c.a * alpha}; }

// A control that cannot be used: washed towards grey and half transparent.
Color Greyed(Color c) {
  // The brightness weights add up to 1, so a grey keeps its value in the mix and is only dimmed:
  // opaque white becomes 0.85 with alpha 0.6.
  float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  return {Lerp(c.r, l, 0.7f) * 0.85f, Lerp(c.g, l, 0.7f) * 0.85f, Lerp(c.b, l, 0.7f) * 0.85f, c.a * 0.6f};
}

// Pixels of a rect's local frame (centre origin, y down) to target pixels, turned by
// the node's rotation (counter-clockwise on screen).
Affine RectFrame(const ScreenRect& r, float degrees) {
  // Outlines are built around {0, 0}, so the shift goes to the rect's centre and the turn is about
  // it. With y down the sine terms have the opposite signs to the usual matrix. Without rotation
  // the matrix keeps its defaults, which must be the identity.
  Affine xf;
  xf.tx = r.x + r.w / 2;
  xf.ty = r.y + r.h / 2;
  if (degrees != 0) {
    float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
    xf.m00 = c;
    xf.m01 = s;
    xf.m10 = -s;
    xf.m11 = c;
  }
  return xf;
}
}  // namespace

// Scales, then slides, then shrinks towards the press centre, which is therefore kept in target
// pixels. With the centre at 100 and press_ 0.94, an x of 80 becomes 81.2 and a width of 40
// becomes 37.6.
ScreenRect UiRenderer::ToTarget(const ScreenRect& r) const {
  ScreenRect t{r.x * sx_, r.y * sy_ + slide_, r.w * sx_, r.h * sy_};
  if (press_ != 1) {
    t.x = pressX_ + (t.x - pressX_) * press_;
    t.y = pressY_ + (t.y - pressY_) * press_;
    t.w *= press_;
    t.h *= press_;
  }
  return t;
}

// Sets the state that the drawing methods share: the scales for the whole call, then alpha, slide
// and press afresh for each canvas. With a look, the list of canvases and their alpha and slide
// come from it; without one, canvases are opaque and still.
void UiRenderer::Draw(const UiSystem& ui, float sx, float sy) {
  sx_ = sx;
  sy_ = sy;
  std::vector<Node*> own;
  if (!look_) own = ui.Canvases();
  for (const Node* canvas : look_ ? look_->canvases() : own) {
    alpha_ = look_ ? look_->CanvasAlpha(*canvas) : 1;
    slide_ = look_ ? look_->CanvasSlide(*canvas) * sy : 0;
    press_ = 1;
    // Font sizes and corner radii follow the vertical scale alone, while rects take sx and sy
    // separately.
    DrawNode(ui, *canvas, ui.CanvasScale(*canvas) * sy);
  }
  alpha_ = 1;
  slide_ = 0;
}

// An inactive node hides its whole subtree. A node is drawn before its children, so they lie on
// top of it.
void UiRenderer::DrawNode(const UiSystem& ui, const Node& node, float canvasScale) {
  if (!node.activeSelf()) return;
  // Button is not in this list: a node with nothing but a Button draws nothing and does not sink.
  bool widget = node.getComponent<Image>() || node.getComponent<Label>() || node.getComponent<Slider>() ||
                node.getComponent<Toggle>() || node.getComponent<TextField>();
  // Put back after the children, so that a press reaches the button's subtree but not its
  // siblings.
  float pressWas = press_, pxWas = pressX_, pyWas = pressY_;
  if (widget) {
    ScreenRect r = ToTarget(ui.RectOf(node));
    const Button* b = node.getComponent<Button>();
    // The test for 1 keeps a pressed button inside another from shrinking twice.
    if (b && b->pressed && b->interactable && look_ && look_->enabled() && press_ == 1) {
      // The pressed button sinks towards its centre, with everything on it.
      press_ = 0.94f;
      // The centre comes from the rect measured while press_ was still 1; only then is the rect
      // measured again, shrunk.
      pressX_ = r.x + r.w / 2;
      pressY_ = r.y + r.h / 2;
      r = ToTarget(ui.RectOf(node));
    }
    // The picture goes first as the background and the label last, over whatever else the node
    // carries.
    if (node.getComponent<Image>()) DrawImage(node, r, canvasScale);
    if (node.getComponent<Slider>()) DrawSlider(node, r);
    if (node.getComponent<Toggle>()) DrawToggle(node, r);
    if (node.getComponent<TextField>()) DrawTextField(node, r, canvasScale);
    if (node.getComponent<Label>()) DrawLabel(node, r, canvasScale);
  }
  for (const Node* child : node.children()) DrawNode(ui, *child, canvasScale);
  press_ = pressWas;
  pressX_ = pxWas;
  pressY_ = pyWas;
}

void UiRenderer::DrawImage(const Node& node, const ScreenRect& r, float canvasScale) {
  const Image& img = *node.getComponent<Image>();
  Color color = img.color;
  if (const Button* b = node.getComponent<Button>()) {
    if (!b->interactable) color = Greyed(color);
    else if (b->pressed) color = Scaled(color, 0.75f);
  }
  float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
  if (fill <= 0 || r.w <= 0 || r.h <= 0) return;
  SDL_Color col = Col(color);
  float rot = node.rotation();
  if (img.shape == Image::Shape::Sprite) {
    if (SDL_Texture* tex = sprites_.Get(img.sprite)) {
      Affine xf = RectFrame(r, rot);
      // Fill cuts the quad and its texture coordinates by the same share, so the sprite is
      // cropped, not squeezed: 200 wide at 0.25 spans x -100 to -50 and u 0 to 0.25.
      float x0 = -r.w / 2, x1 = x0 + r.w * fill, y0 = -r.h / 2, y1 = r.h / 2;
      const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      const Vec2 uv[4] = {{0, 0}, {fill, 0}, {fill, 1}, {0, 1}};
      AppendTexturedQuad(draw_.Geometry(tex), xf, corners, uv, col);
      return;
    }
  }
  // A sprite whose texture could not be had falls through to here and shows as a plain rectangle
  // in its colour. A turned one takes the polygon path below.
  if (rot == 0 && (img.shape == Image::Shape::Rect || img.shape == Image::Shape::Sprite)) {
    draw_.FillRect(r.x, r.y, r.w * fill, r.h, col);
    return;
  }
  // The scratch vector is shared by the shapes drawn here, so each user clears it first and is
  // done with it before the next.
  std::vector<Vec2>& poly = draw_.scratch();
  poly.clear();
  float radius = img.cornerRadius * canvasScale;
  switch (img.shape) {
    case Image::Shape::RoundedRect:
      RoundedRectOutline({0, 0}, {r.w, r.h}, radius, QuarterSegments(radius), poly);
      break;
    case Image::Shape::Circle:
      EllipseOutline({0, 0}, {r.w, r.h}, QuarterSegments(std::max(r.w, r.h) / 2), poly);
      break;
    default:
      RectOutline({0, 0}, {r.w, r.h}, poly);
  }
  // Cut in the local frame, before the turn, so the cut edge rotates with the node: 200 wide at
  // 0.25 ends at x = -50.
  if (fill < 1) ClipConvexRight(poly, -r.w / 2 + r.w * fill);
  draw_.FillConvex(RectFrame(r, rot), poly, col);
}

void UiRenderer::DrawLabel(const Node& node, const ScreenRect& r, float canvasScale) {
  const Label& label = *node.getComponent<Label>();
  if (label.text.empty() || label.color.a <= 0) return;
  TextRequest req;
  req.text = label.text;
  req.rich = dynamic_cast<const RichLabel*>(&label) != nullptr;
  req.fontSize = label.fontSize;
  req.pixelsPerUnit = canvasScale;
  req.color = label.color;
  if (look_ && look_->LabelGold(node)) req.color = {1, 0xD1 / 255.0f, 0x66 / 255.0f, label.color.a};
  req.bold = label.bold;
  // At least 1, since 0 would switch wrapping off for a very narrow rect.
  req.wrapWidth = label.wrap ? std::max(1, static_cast<int>(r.w)) : 0;
  req.align = label.align;
  if (const auto* rich = dynamic_cast<const RichLabel*>(&label); rich && rich->rows) {
    req.rows = true;
    req.markupScale = rich->markupScale;
    req.boxHeight = std::max(1, static_cast<int>(r.h));
    req.highlight = rich->highlight;
  }
  // The scale stays out of the request: a label in its pop or on a pressed button is the same
  // rendered text stretched, not a new rendering for each size.
  float k = press_ * (look_ ? look_->LabelScale(node) : 1);
  // Unscaled, the draw list blends the label's pixels itself and no texture is made.
  const bool direct = k == 1 && draw_.DrawsImagesDirectly();
  // Drawn directly, a label needs only its pixels; otherwise it needs a texture.
  auto drawable = [direct](const TextTexture* t) { return t && (direct ? t->w > 0 : t->texture != nullptr); };
  const TextTexture* t = text_.Get(req, !direct);
  if (!drawable(t)) return;
  float tw = t->w * k, th = t->h * k;
  // Aligned by the scaled width, so a scaled label keeps its aligned edge. In a rect from 100 to
  // 300, a text 80 wide starts at 100, 220 or, centred, 160.
  float x = label.align == Label::Align::Left    ? r.x
            : label.align == Label::Align::Right ? r.x + r.w - tw
                                                 : r.x + (r.w - tw) / 2;
  float y = r.y + (r.h - th) / 2;
  // The colour is already in the pixels, so the tint is white and brings only the alpha.
  SDL_Color tint{255, 255, 255, Col(label.color).a};
  if (req.rich) tint.a = static_cast<Uint8>(255 * alpha_);  // markup colours carry their own alpha
  if (k == 1) {
    tw = static_cast<float>(t->w);
    th = static_cast<float>(t->h);
  }
  if (look_) {
    // On a sky too light for the HUD's text, a dark plate behind it (see look::HudPlate).
    if (Color plate = look_->LabelPlate(node); plate.a > 0) {
      // The padding widens the sides only: a text 160 x 40 gets a plate 180 x 40, whose radius of
      // 20 makes it a pill.
      const float pad = std::round(th * 0.25f);
      std::vector<Vec2>& poly = draw_.scratch();
      poly.clear();
      const ScreenRect pr{std::round(x - pad), std::round(y), std::round(tw + 2 * pad), std::round(th)};
      const float radius = std::min(pr.h, pr.w) / 2;
      RoundedRectOutline({0, 0}, {pr.w, pr.h}, radius, QuarterSegments(radius), poly);
      draw_.FillConvex(RectFrame(pr, 0), poly, Col(plate));
    }
  }
  if (look_ && look_->enabled() && label.bold && label.fontSize >= 100 && !req.rich) {
    // Titles and the score stand off the sky on a hard drop shadow in deep ink. The
    // shadow is its own text texture drawn untinted, which the software renderer blits
    // on its fast path (a tinted copy would cost as much as the whole screen).
    TextRequest shadowReq = req;
    // Opaque here; the label's transparency comes with tint.a when drawing, so the shadow fades
    // together with its text.
    shadowReq.color = {0.16f, 0.14f, 0.3f, 1};
    if (const TextTexture* sh = text_.Get(shadowReq, !direct); drawable(sh)) {
      // Font size 120 at scale 1 gives 6 pixels; small windows still get 2.
      float off = std::max(2.0f, std::round(label.fontSize * canvasScale * 0.05f));
      DrawText(*sh, x, y + off, tw, th, SDL_Color{255, 255, 255, tint.a});
    }
    t = text_.Get(req, !direct);  // the pointer from before the shadow's Get may be stale
    if (!drawable(t)) return;
  }
  DrawText(*t, x, y, tw, th, tint);
}

// The direct path takes only an alpha, hence the test for a white tint, and reads w * h pixels,
// hence the test of argb's size. Comparing floats exactly works because an unscaled caller passes
// the same integers converted.
void UiRenderer::DrawText(const TextTexture& t, float x, float y, float w, float h, SDL_Color tint) {
  // Unscaled (all but a label in its pop), it is blended by the draw list itself.
  if (w == static_cast<float>(t.w) && h == static_cast<float>(t.h) && tint.r == 255 && tint.g == 255 &&
      tint.b == 255 && t.argb.size() == static_cast<size_t>(t.w) * static_cast<size_t>(t.h)) {
    draw_.DrawImage(t.texture, t.argb.data(), t.w, t.h, static_cast<int>(std::round(x)),
                    static_cast<int>(std::round(y)), tint.a);
    return;
  }
  draw_.Copy(t.texture, nullptr, {std::round(x), std::round(y), w, h}, tint);
}

void UiRenderer::DrawSlider(const Node& node, const ScreenRect& r) {
  const Slider& s = *node.getComponent<Slider>();
  float alpha = (s.interactable ? 1 : 0.5f) * alpha_;
  // The knob takes at most a third of the width. A rect of 300 x 40 gets a knob of 40 and a track
  // 14.4 high, and the knob's centre travels 260 pixels from x + 20, so the knob stays inside the
  // rect at both ends.
  float knobD = std::min(r.h, r.w / 3);
  float trackH = std::max(2.0f, knobD * 0.36f);
  float left = r.x + knobD / 2, width = std::max(0.0f, r.w - knobD);
  float cy = r.y + r.h / 2;
  float t = std::clamp(s.normalized(), 0.0f, 1.0f);
  std::vector<Vec2>& poly = draw_.scratch();
  auto pill = [&](float x0, float w, Color c) {
    if (w <= 0) return;
    poly.clear();
    float ext = trackH;  // the bar reaches a little past the knob's centre line at both ends
    RoundedRectOutline({0, 0}, {w + ext, trackH}, trackH / 2, QuarterSegments(trackH / 2), poly);
    Affine xf;
    xf.tx = x0 + w / 2;
    xf.ty = cy;
    draw_.FillConvex(xf, poly, ToSdlColor(c, alpha));
  };
  // Track, fill and knob in this order, each over the last. At zero the fill has no width and is
  // skipped.
  pill(left, width, s.trackColor);
  pill(left, width * t, s.fillColor);
  poly.clear();
  EllipseOutline({0, 0}, {knobD, knobD}, QuarterSegments(knobD / 2), poly);
  Affine xf;
  xf.tx = left + width * t;
  xf.ty = cy;
  draw_.FillConvex(xf, poly, ToSdlColor(s.knobColor, alpha));
}

void UiRenderer::DrawToggle(const Node& node, const ScreenRect& r) {
  const Toggle& tg = *node.getComponent<Toggle>();
  // The largest 1.8 : 1 pill that fits, at the left edge and centred in height: a rect of 90 x 60
  // gives 90 x 50.
  float h = std::min(r.h, r.w / 1.8f), w = h * 1.8f;
  float alpha = (tg.interactable ? 1 : 0.5f) * alpha_;
  std::vector<Vec2>& poly = draw_.scratch();
  poly.clear();
  RoundedRectOutline({0, 0}, {w, h}, h / 2, QuarterSegments(h / 2), poly);
  Affine xf;
  xf.tx = r.x + w / 2;
  xf.ty = r.y + r.h / 2;
  draw_.FillConvex(xf, poly, ToSdlColor(tg.isOn() ? tg.onColor : tg.offColor, alpha));
  float d = h * 0.8f, inset = (h - d) / 2;
  poly.clear();
  EllipseOutline({0, 0}, {d, d}, QuarterSegments(d / 2), poly);
  // For that 90 x 50 pill the knob is 40 across with an inset of 5, so its centre is at x + 25
  // when off and x + 65 when on.
  xf.tx = tg.isOn() ? r.x + w - inset - d / 2 : r.x + inset + d / 2;
  draw_.FillConvex(xf, poly, ToSdlColor({1, 1, 1, 1}, alpha));
}

void UiRenderer::DrawTextField(const Node& node, const ScreenRect& r, float canvasScale) {
  const TextField& f = *node.getComponent<TextField>();
  std::vector<Vec2>& poly = draw_.scratch();
  if (!node.getComponent<Image>()) {  // without its own picture the field draws a box
    float radius = std::min(r.h / 4, 16 * canvasScale);
    poly.clear();
    RoundedRectOutline({0, 0}, {r.w, r.h}, radius, QuarterSegments(radius), poly);
    draw_.FillConvex(RectFrame(r, 0), poly, f.focused ? Col({1, 1, 1, 70 / 255.0f}) : Col({0, 0, 0, 90 / 255.0f}));
  }
  bool empty = f.text.empty();
  TextRequest req;
  req.text = empty ? f.placeholder : f.text;
  req.fontSize = f.fontSize;
  req.pixelsPerUnit = canvasScale;
  // The placeholder is grey but takes the text colour's alpha, so it fades with the field.
  req.color = empty ? Color{0.6f, 0.6f, 0.62f, f.textColor.a} : f.textColor;
  req.align = Label::Align::Left;
  float pad = std::max(2.0f, f.fontSize * canvasScale * 0.3f);
  float innerW = std::max(0.0f, r.w - 2 * pad);
  float caretX = r.x + pad;
  if (!req.text.empty()) {
    // Asks for a texture, unlike a label drawn directly, because only a part of the text may be
    // copied.
    const TextTexture* t = text_.Get(req);
    if (t && t->texture) {
      // A long entry shows its end, where the caret is.
      int shown = std::min(t->w, static_cast<int>(innerW));
      // A text 500 wide in 300 pixels is copied from 200 on; a placeholder is copied from its
      // start.
      SDL_Rect src{empty ? 0 : t->w - shown, 0, shown, t->h};
      float y = std::round(r.y + (r.h - t->h) / 2);
      SDL_Color tint{255, 255, 255, Col(req.color).a};
      draw_.Copy(t->texture, &src, {std::round(r.x + pad), y, static_cast<float>(shown), static_cast<float>(t->h)}, tint);
      // Over a placeholder the caret stays at the left padding, where typing begins.
      if (!empty) caretX = r.x + pad + shown;
    }
  }
  if (f.focused) {
    float px = f.fontSize * canvasScale;
    float caretW = std::max(1.0f, std::round(px * 0.08f));
    // Sized by the font and not by the rendered text, so the caret is there at the same height in
    // an empty field: 50 pixels of font size give one 4 wide.
    draw_.FillRect(caretX + 1, r.y + (r.h - px) / 2, caretW, px, Col(f.textColor));
  }
}

}  // namespace eng

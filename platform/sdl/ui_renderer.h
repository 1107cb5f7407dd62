// Draws the canvases of the UI in screen space: images (with horizontal fill), labels and
// rich labels, button feedback, sliders, toggles and text fields, in tree order.
#pragma once

#include "platform/sdl/draw_list.h"
#include "platform/sdl/look.h"
#include "platform/sdl/sprites.h"
#include "platform/sdl/text.h"

namespace eng {

class Node;
class UiSystem;
struct ScreenRect;

class UiRenderer {
 public:
  UiRenderer(DrawList& draw, TextCache& text, SpriteCache& sprites, const class Look* look = nullptr)
      : draw_(draw), text_(text), sprites_(sprites), look_(look) {}
  // sx, sy: target pixels per screen pixel (below 1 at a reduced resolution).
  void Draw(const UiSystem& ui, float sx, float sy);

 private:
  void DrawNode(const UiSystem& ui, const Node& node, float canvasScale);
  void DrawImage(const Node& node, const ScreenRect& r, float canvasScale);
  void DrawLabel(const Node& node, const ScreenRect& r, float canvasScale);
  // A label made by the text cache, drawn at (x, y) in w x h target pixels.
  void DrawText(const TextTexture& t, float x, float y, float w, float h, SDL_Color tint);
  void DrawSlider(const Node& node, const ScreenRect& r);
  void DrawToggle(const Node& node, const ScreenRect& r);
  void DrawTextField(const Node& node, const ScreenRect& r, float canvasScale);
  // Rect in target pixels.
  ScreenRect ToTarget(const ScreenRect& r) const;

  DrawList& draw_;
  TextCache& text_;
  SpriteCache& sprites_;
  // A colour of the canvas being drawn, faded in with it.
  SDL_Color Col(Color c, float alphaScale = 1) const { return ToSdlColor(c, alphaScale * alpha_); }

  const class Look* look_;
  float sx_ = 1, sy_ = 1;
  float alpha_ = 1, slide_ = 0;
  // A pressed button sinks: its subtree is scaled by press_ about (pressX_, pressY_).
  float press_ = 1, pressX_ = 0, pressY_ = 0;
};

}  // namespace eng

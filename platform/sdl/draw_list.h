// Batches what a frame draws into few SDL calls: triangles that share a texture (or none)
// go out in one SDL_RenderGeometry, axis-aligned rectangles as fast fills, in the order
// they were added.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/engine/math.h"
#include "platform/sdl/shapes.h"

namespace eng {

class DrawList {
 public:
  explicit DrawList(SDL_Renderer* renderer) : renderer_(renderer) {}
  SDL_Renderer* renderer() const { return renderer_; }

  // The mesh to append triangles to that use `texture` (null: plain colour).
  Mesh& Geometry(SDL_Texture* texture = nullptr);
  // An axis-aligned rectangle in target pixels.
  void FillRect(float x, float y, float w, float h, SDL_Color color);
  // A texture (or part of it) copied to a rectangle in target pixels, tinted.
  void Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint);
  // Sends everything pending to the renderer.
  void Flush();

  // Scratch outline the drawing code reuses to avoid allocations.
  std::vector<Vec2>& scratch() { return scratch_; }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  Mesh mesh_;
  std::vector<Vec2> scratch_;
};

}  // namespace eng

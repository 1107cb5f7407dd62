// Batching of the frame's draw calls.
#include "platform/sdl/draw_list.h"

#include <cmath>

namespace eng {

Mesh& DrawList::Geometry(SDL_Texture* texture) {
  if (texture != texture_) {
    Flush();
    texture_ = texture;
  }
  return mesh_;
}

void DrawList::FillRect(float x, float y, float w, float h, SDL_Color c) {
  if (c.a == 0 || w <= 0 || h <= 0) return;
  Flush();
  // Whole pixels, edges rounded the same way as the triangle rasteriser's.
  float x0 = std::round(x), y0 = std::round(y), x1 = std::round(x + w), y1 = std::round(y + h);
  if (x1 <= x0 || y1 <= y0) return;
  SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(renderer_, &r);
}

void DrawList::Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint) {
  if (!texture || tint.a == 0) return;
  Flush();
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, tint.a);
  SDL_RenderCopyF(renderer_, texture, src, &dst);
}

void DrawList::Flush() {
  if (mesh_.empty()) {
    mesh_.clear();
    return;
  }
  if (texture_) {
    SDL_SetTextureColorMod(texture_, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture_, 255);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, texture_, mesh_.vertices.data(), static_cast<int>(mesh_.vertices.size()),
                     mesh_.indices.data(), static_cast<int>(mesh_.indices.size()));
  mesh_.clear();
}

}  // namespace eng

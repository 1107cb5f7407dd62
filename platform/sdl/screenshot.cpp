// Reading back the drawn frame and saving it as a PNG.
#include "platform/sdl/screenshot.h"

#include "platform/sdl/png_writer.h"

namespace eng {

SDL_Surface* ReadPixels(SDL_Renderer* renderer) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
  if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

bool SaveScreenshot(SDL_Renderer* renderer, const std::string& path, std::string* error) {
  SDL_Surface* s = ReadPixels(renderer);
  if (!s) {
    if (error) *error = std::string("cannot read the frame: ") + SDL_GetError();
    return false;
  }
  // The frame is opaque: a PNG without an alpha channel shows it as drawn.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(s);
  if (!rgb) {
    if (error) *error = std::string("cannot convert the frame: ") + SDL_GetError();
    return false;
  }
  std::string err = SavePng(rgb, path);
  SDL_FreeSurface(rgb);
  if (!err.empty()) {
    if (error) *error = err;
    return false;
  }
  return true;
}

}  // namespace eng

// Sprite textures by name: a PNG from assets/sprites/NAME.png when there is one, else one
// of the sprites we draw ourselves (the language flags), else none.
#pragma once

#include <SDL.h>

#include <map>
#include <string>

namespace eng {

class SpriteCache {
 public:
  SpriteCache(SDL_Renderer* renderer, std::string assetsDir);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // Null when there is no such sprite (the caller draws a plain shape instead).
  SDL_Texture* Get(const std::string& name);
  // True for the names we can draw without a file.
  static bool IsDrawn(const std::string& name);

 private:
  SDL_Texture* Load(const std::string& name);
  SDL_Renderer* renderer_;
  std::string assetsDir_;
  std::map<std::string, SDL_Texture*> textures_;
};

// Draws a built-in sprite into a new ARGB surface; null for an unknown name.
SDL_Surface* DrawBuiltinSprite(const std::string& name);

}  // namespace eng

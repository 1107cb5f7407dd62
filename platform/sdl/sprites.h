// Sprite textures by name: the sprites we draw ourselves (the language flags and the
// icons), made on first use; none for any other name. The icons, the costly ones, are
// drawn on a worker thread from the moment the cache exists, so the first frame of the
// menu mostly finds them done.
#pragma once

#include <SDL.h>

#include <future>
#include <map>
#include <string>

namespace eng {

class SpriteCache {
 public:
  explicit SpriteCache(SDL_Renderer* renderer);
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
  std::map<std::string, SDL_Texture*> textures_;
  std::future<std::map<std::string, SDL_Surface*>> drawing_;  // the icons, until first needed
  std::map<std::string, SDL_Surface*> drawn_;                 // the icons not yet made textures
};

// Draws a built-in sprite into a new ARGB surface; null for an unknown name.
SDL_Surface* DrawBuiltinSprite(const std::string& name);

}  // namespace eng

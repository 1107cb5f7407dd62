// Sprite loading and the flags we draw ourselves.
#include "platform/sdl/sprites.h"

#include "platform/sdl/icons.h"


namespace eng {

namespace {

// Turns sprite names into SDL textures: flags are painted here with filled rectangles, icons come
// from DrawIcon. The cache's constructor starts a worker that draws the icons into surfaces, and
// the first Load, or else the destructor, waits for it and takes over its map. Textures are made
// from surfaces on the thread that calls Get, and the result, null included, stays in textures_
// until the cache is destroyed.
constexpr int kFlagW = 60, kFlagH = 40;

void Fill(SDL_Surface* s, int x, int y, int w, int h, Uint32 rgb) {
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(s, &r, SDL_MapRGBA(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255));
}

void Stripes(SDL_Surface* s, Uint32 top, Uint32 mid, Uint32 bottom) {
  // The middle band takes what the division leaves over: 40 / 3 is 13, so the bands are 13, 14 and
  // 13 high and no row stays unpainted.
  int h = kFlagH / 3;
  Fill(s, 0, 0, kFlagW, h, top);
  Fill(s, 0, h, kFlagW, kFlagH - 2 * h, mid);
  Fill(s, 0, kFlagH - h, kFlagW, h, bottom);
}

// English: a blue field with a white cross and a red cross inside it, with diagonals
// hinted by the same colours.
void EnglishFlag(SDL_Surface* s) {
  Fill(s, 0, 0, kFlagW, kFlagH, 0x012169);
  for (int x = 0; x < kFlagW; ++x) {
    // At x = 0 the diagonals are at rows 0 and 39, at x = 59 at 39 and 0. Strips reaching past the
    // edge are clipped by SDL_FillRect.
    int y1 = x * kFlagH / kFlagW, y2 = kFlagH - 1 - y1;
    Fill(s, x, y1 - 3, 1, 7, 0xFFFFFF);
    Fill(s, x, y2 - 3, 1, 7, 0xFFFFFF);
    Fill(s, x, y1 - 1, 1, 2, 0xC8102E);
    Fill(s, x, y2, 1, 2, 0xC8102E);
  }
  // Painted after the diagonals so the cross covers their meeting point, and white before red so
  // that a white border remains.
  Fill(s, 0, kFlagH / 2 - 7, kFlagW, 14, 0xFFFFFF);
  Fill(s, kFlagW / 2 - 7, 0, 14, kFlagH, 0xFFFFFF);
  Fill(s, 0, kFlagH / 2 - 4, kFlagW, 8, 0xC8102E);
  Fill(s, kFlagW / 2 - 4, 0, 8, kFlagH, 0xC8102E);
}

}  // namespace

bool SpriteCache::IsDrawn(const std::string& name) {
  return name == "flag_en" || name == "flag_lt" || name == "flag_ru" || name == "flag_de" || IsIcon(name);
}

SDL_Surface* DrawBuiltinSprite(const std::string& name) {
  if (!SpriteCache::IsDrawn(name)) return nullptr;
  if (IsIcon(name)) return DrawIcon(name);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kFlagW, kFlagH, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  if (name == "flag_en") EnglishFlag(s);
  else if (name == "flag_lt") Stripes(s, 0xFDB913, 0x006A44, 0xC1272D);
  else if (name == "flag_ru") Stripes(s, 0xFFFFFF, 0x0039A6, 0xD52B1E);
  else Stripes(s, 0x000000, 0xDD0000, 0xFFCE00);
  return s;
}

SpriteCache::SpriteCache(SDL_Renderer* renderer) : renderer_(renderer) {
  // Surfaces only: textures belong to the renderer's thread and are made on first use.
  drawing_ = std::async(std::launch::async, [] {
    std::map<std::string, SDL_Surface*> icons;
    for (const std::string& name : IconNames()) icons[name] = DrawIcon(name);
    return icons;
  });
}

SpriteCache::~SpriteCache() {
  if (drawing_.valid()) drawn_ = drawing_.get();
  for (auto& [name, s] : drawn_)
    if (s) SDL_FreeSurface(s);
  for (auto& [name, t] : textures_)
    if (t) SDL_DestroyTexture(t);
}

SDL_Texture* SpriteCache::Get(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  SDL_Texture* t = Load(name);
  textures_[name] = t;  // a missing sprite is looked for once
  return t;
}

SDL_Texture* SpriteCache::Load(const std::string& name) {
  // Blocks until the worker has finished; get() also leaves the future invalid, so later calls
  // skip this.
  if (drawing_.valid()) drawn_ = drawing_.get();
  SDL_Surface* surf = nullptr;
  if (auto it = drawn_.find(name); it != drawn_.end()) {
    surf = it->second;
    // Taken out of the map because the surface is freed below; the destructor would otherwise free
    // it again.
    drawn_.erase(it);
  }
  if (!surf) surf = DrawBuiltinSprite(name);
  if (!surf) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surf);
  SDL_FreeSurface(surf);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

}  // namespace eng

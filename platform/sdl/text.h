// Text on the window: the UI font files, and the cache of label textures: a small LRU in
// memory, so that a steady frame renders no new text, filled from the start-up cache (the
// first frames' texts kept in the data folder) or else by the text module's rasteriser.
#pragma once

#include <SDL.h>

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sdl/text_raster.h"
#include "platform/sdl/text_startup_cache.h"

namespace eng {

// True when the regular UI font has a glyph for every code point of `utf8` (line breaks
// and tabs aside). Otherwise fills `missing` (when given) with the missing characters,
// or with a reason when the font or the text module cannot be opened or the text is not
// valid UTF-8.
bool FontProvidesAll(const std::string& utf8, std::string* missing);

// Path of the UI font: assets/fonts/ first, then the system's DejaVu Sans.
std::string FindFontFile(const std::string& assetsDir, bool bold);

// The UI fonts: their files, and the rasteriser that draws with them, made at the first
// text that needs it (loading the text module then).
class Fonts {
 public:
  explicit Fonts(const std::string& assetsDir = "");
  const std::string& file(bool bold) const { return files_[bold ? 1 : 0]; }
  // Null when the text module cannot be loaded (said once on standard error): then no
  // new text is drawn, as with a missing font.
  TextRasteriser* Rasteriser();

 private:
  std::string files_[2];
  std::unique_ptr<TextRasteriser> raster_;
  bool tried_ = false;
};

// A label made: its pixels (straight-alpha ARGB, w x h), which the draw list blends
// straight into the window where it can, and its texture once one was asked for.
struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;
};

// Everything of a request that changes its pixels, as one string.
std::string TextKey(const TextRequest& request);

class TextCache {
 public:
  TextCache(SDL_Renderer* renderer, Fonts& fonts, size_t capacity = 256);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The label for this text, made on a miss; with its texture unless `needTexture` is
  // false (the draw list blends its pixels itself: making a texture cost as much as
  // rasterising the label). Empty (w = 0) for empty text. The pointer stays valid until
  // the next Get.
  const TextTexture* Get(const TextRequest& request, bool needTexture = true);
  // Number of textures rasterised so far (misses the start-up cache did not serve).
  size_t renders() const { return renders_; }
  // Number of misses the start-up cache served.
  size_t startupHits() const { return startupHits_; }
  // Number of misses served by composing digits rasterised before (a climbing score).
  size_t composed() const { return composed_; }
  // Off: every label is rasterised whole (tests compare both ways).
  void SetComposeDigits(bool on) { composeDigits_ = on; }
  size_t size() const { return map_.size(); }
  void Clear();

  // Starts reading the start-up cache at `path` on a worker (checked against its digest,
  // the font files' digests and the text libraries' files); the first Get waits for it.
  // The texts asked for from now until FinishStartup are the first frames' texts.
  void UseStartupCache(const std::string& path);
  // The first frames are shown: writes their texts to the start-up cache (atomically)
  // when they differ from what it held. Later calls do nothing.
  void FinishStartup();
  // Why the start-up cache was not used (empty when it was, or none was asked for).
  const std::string& startupRefusal() const { return refusal_; }

 private:
  struct Entry {
    std::string key;
    TextTexture tex;
  };
  struct Startup;  // the start-up cache while it is in use
  // The digits of one look (size, weight, colour), each rasterised alone, when labels of
  // digits are the digits' cells side by side: checked once, at the look's second label
  // of digits, against whole labels of every pair of digits (kerning, rounding of
  // positions). Otherwise not `usable`.
  struct Digits {
    bool learned = false;  // asked for twice: learnt, usable or not
    bool usable = false;
    int cell = 0, h = 0;
    std::vector<std::uint32_t> glyphs[10];
  };
  TextTexture Make(const TextRequest& request, const std::string& key);
  // A label of digits alone composed from its look's digits; false when it cannot be.
  bool Compose(const TextRequest& request, TextPixels& out);
  Digits LearnDigits(TextRasteriser& raster, const TextRequest& request);
  void Upload(TextTexture& label);  // makes its texture
  void SettleStartup();
  void ConfirmLibraries();

  SDL_Renderer* renderer_;
  Fonts& fonts_;
  size_t capacity_;
  size_t renders_ = 0, startupHits_ = 0, composed_ = 0;
  bool composeDigits_ = true;
  std::unordered_map<std::string, Digits> digits_;  // by TextKey of the look's "0"
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> map_;
  std::unique_ptr<Startup> startup_;
  std::string refusal_;
  std::thread writer_;  // writes the start-up cache beside the frames
};

}  // namespace eng

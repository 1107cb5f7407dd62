// Text: the DejaVu Sans fonts by pixel size, the layout of labels and rich-text runs
// (word wrap, alignment, per-run size and colour, inline sprite icons) into one texture,
// and a small LRU cache of those textures so that a steady frame renders no new text.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/math.h"
#include "platform/ui/widgets.h"

namespace eng {

// True when the regular UI font has a glyph for every code point of `utf8` (line breaks
// and tabs aside). Otherwise fills `missing` (when given) with the missing characters,
// or with a reason when the font cannot be opened or the text is not valid UTF-8.
bool FontProvidesAll(const std::string& utf8, std::string* missing);

// Path of the UI font: assets/fonts/ first, then the system's DejaVu Sans.
std::string FindFontFile(const std::string& assetsDir, bool bold);

// A font file's bytes, mapped read-only: FreeType reads only the tables and glyphs it
// needs, so most of the file is never loaded and nothing is copied at start-up (read
// whole where the file cannot be mapped).
class FontBytes {
 public:
  FontBytes() = default;
  ~FontBytes();
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;
  // False (and empty) when the file cannot be read or is empty.
  bool Load(const std::string& path);
  const char* data() const { return map_ ? static_cast<const char*>(map_) : read_.data(); }
  size_t size() const { return map_ ? mapSize_ : read_.size(); }
  bool empty() const { return size() == 0; }

 private:
  void* map_ = nullptr;
  size_t mapSize_ = 0;
  std::vector<char> read_;
};

// The UI fonts, opened once per pixel size from files mapped once.
class Fonts {
 public:
  explicit Fonts(const std::string& assetsDir = "");
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  // Null when the font file is missing (then no text is drawn).
  TTF_Font* Get(int pixelSize, bool bold);

 private:
  FontBytes files_[2];
  const FontBytes* face_[2] = {&files_[0], &files_[1]};  // bold falls back to regular
  std::map<std::pair<int, bool>, TTF_Font*> open_;
};

// What a label asks to be drawn. Sizes are in pixels of the render target.
struct TextRequest {
  std::string text;
  bool rich = false;       // `text` is markup (RichLabel)
  float fontSize = 48;     // canvas units (markup sizes are in the same units)
  float pixelsPerUnit = 1; // target pixels per canvas unit
  Color color{1, 1, 1, 1}; // base colour; its alpha is applied when drawing, not baked
  bool bold = false;
  int wrapWidth = 0;       // pixels; 0: break only at line breaks
  Label::Align align = Label::Align::Center;
  // Markup laid out as table rows (see RichLabel::rows), needing wrapWidth and boxHeight.
  bool rows = false;
  float markupScale = 1;
  int boxHeight = 0;      // pixels the rows must fit in
  std::string highlight;  // the name of the row to mark
};

struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

class TextCache {
 public:
  TextCache(SDL_Renderer* renderer, Fonts& fonts, size_t capacity = 256);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The texture for this text, rendered on a miss. Null texture for empty text.
  // The pointer stays valid until the next Get.
  const TextTexture* Get(const TextRequest& request);
  // Number of textures rendered so far (misses).
  size_t renders() const { return renders_; }
  size_t size() const { return map_.size(); }
  void Clear();

 private:
  struct Entry {
    std::string key;
    TextTexture tex;
  };
  TextTexture Render(const TextRequest& request);
  TextTexture RenderRows(const TextRequest& request);
  static SDL_Color ToColor(Color c);

  SDL_Renderer* renderer_;
  Fonts& fonts_;
  size_t capacity_;
  size_t renders_ = 0;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> map_;
};

}  // namespace eng

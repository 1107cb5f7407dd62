// Label text into pixels: what a label asks to be drawn, and the text module's face, the
// rasteriser behind it (SDL_ttf, FreeType and HarfBuzz). The module is a library of its
// own (vaylo-text.so), loaded at the first text the start-up cache lacks or on a worker
// once the first frame is shown, so that its libraries are no part of the first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/ui/widgets.h"

namespace eng {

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

// A rendered label: w x h pixels, ARGB8888 (straight alpha), row after row. Empty for
// empty text, or when no font could be opened.
struct TextPixels {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The fonts by pixel size and the layout of labels and rich-text runs (word wrap,
// alignment, per-run size and colour, inline sprite icons) into pixels. One thread at a
// time.
class TextRasteriser {
 public:
  virtual ~TextRasteriser() = default;
  virtual TextPixels Render(const TextRequest& request) = 0;
};

// What the text module offers (its symbol vaylo_text_api).
struct TextModuleApi {
  // The fonts read from these files (bold falls back to regular when its file is missing).
  std::unique_ptr<TextRasteriser> (*makeRasteriser)(const std::string& regularFont, const std::string& boldFont);
  // True when the font file has a glyph for every code point of `utf8` (line breaks and
  // tabs aside); otherwise `missing` names the missing characters, or why the font cannot
  // be opened or the text is not UTF-8.
  bool (*fontProvidesAll)(const std::string& fontFile, const std::string& utf8, std::string* missing);
  // The versions of the libraries that make the glyphs, and the paths they were loaded
  // from: a cache of rendered text is only good for the same.
  std::string (*libraryVersions)();
  std::vector<std::string> (*libraryFiles)();
};

// The text module, loaded on first use (a program that has it linked in uses that copy;
// the game loads vaylo-text.so from beside the window module). Thread-safe; null with
// `error` saying why when it cannot be loaded.
const TextModuleApi* TextModule(std::string* error = nullptr);
// Loads it on a worker of its own unless it is loaded already; returns at once.
void LoadTextModuleAside();
// Whether the module has been loaded (or has failed to load): TextModule() returns at once.
bool TextModuleSettled();
// The loaded module's libraryVersions() and libraryFiles(), asked once as it loads (empty
// when it could not be loaded).
const std::string& TextLibraryVersions();
const std::vector<std::string>& TextLibraryFiles();

}  // namespace eng

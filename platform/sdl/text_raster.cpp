// The text module: the fonts by pixel size through SDL_ttf, the layout of label text into
// lines and rich-text runs, and their glyphs drawn into pixels.
#include "platform/sdl/text_raster.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/file_read.h"
#include "platform/sdl/medal_sprites.h"

namespace eng {

namespace {

// Draws label text into ARGB pixels, for the window module to reach through the exported function
// table. A rasteriser keeps the two font files in memory and their opened fonts by pixel size and
// weight. Render passes plain text or parsed markup runs to Layout, which measures and wraps them
// into lines of pieces, then draws those pieces into one surface; a board in rows skips Layout and
// is set out in columns by RenderRows. Both end in PixelsOf, which copies the surface out and
// frees it. Fonts read their file's bytes for as long as they are open, so the bytes must outlive
// them.
bool ReadFile(const std::string& path, std::vector<char>& out) { return ReadWholeFile(path, out) && !out.empty(); }

// A font file's bytes, mapped read-only: FreeType reads only the tables and glyphs it
// needs, so most of the file is never loaded and nothing is copied (read whole where the
// file cannot be mapped).
class FontBytes {
 public:
  FontBytes() = default;
  ~FontBytes();
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;
  // False (and empty) when the file cannot be read or is empty.
  bool Load(const std::string& path);
  // The pointer belongs to this object, whichever of the two sources it comes from, and ends with
  // it.
  const char* data() const { return map_ ? static_cast<const char*>(map_) : read_.data(); }
  size_t size() const { return map_ ? mapSize_ : read_.size(); }
  bool empty() const { return size() == 0; }

 private:
  void* map_ = nullptr;
  size_t mapSize_ = 0;
  std::vector<char> read_;
};

FontBytes::~FontBytes() {
  if (map_) munmap(map_, mapSize_);
}

bool FontBytes::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    // An empty file is left out because a mapping of length zero fails; directories and devices
    // are not mapped either.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      // The mapping stays valid after the descriptor is closed below; the destructor's munmap ends
      // it.
      void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        map_ = m;
        mapSize_ = static_cast<size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  return map_ || ReadFile(path, read_);
}

// The UI fonts, opened once per pixel size from files mapped once.
class Fonts {
 public:
  Fonts(const std::string& regular, const std::string& bold) {
    // SDL_ttf counts its starts, so this one is matched by the TTF_Quit in the destructor and does
    // not disturb other users of the library.
    TTF_Init();
    const std::string paths[2] = {regular, bold};
    for (int b = 0; b < 2; ++b)
      if (!files_[b].Load(paths[b])) std::fprintf(stderr, "text: cannot read font %s\n", paths[b].c_str());
    // A missing bold file makes bold text use the regular bytes. There is no fallback the other
    // way: without the regular file, regular text has no font.
    if (files_[1].empty()) face_[1] = &files_[0];
  }
  ~Fonts() {
    // The fonts are closed before TTF_Quit, and before files_, a member, releases the bytes they
    // read from.
    for (auto& [k, f] : open_)
      if (f) TTF_CloseFont(f);
    TTF_Quit();
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  // Null when the font file is missing (then no text is drawn).
  TTF_Font* Get(int px, bool bold) {
    auto key = std::make_pair(px, bold);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    const FontBytes& data = *face_[bold ? 1 : 0];
    TTF_Font* f = nullptr;
    // The 1 lets the font close the stream with itself; the bytes behind the stream still belong
    // to files_.
    if (!data.empty()) f = TTF_OpenFontRW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1, px);
    // A null is stored too, so a font that cannot be opened is tried once for each size and
    // weight.
    open_[key] = f;
    return f;
  }

 private:
  FontBytes files_[2];
  const FontBytes* face_[2] = {&files_[0], &files_[1]};  // bold falls back to regular
  std::map<std::pair<int, bool>, TTF_Font*> open_;
};


// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(const std::string& s, size_t i, Uint32& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A continuation
  // byte (0x80 to 0xBF) matches none of the patterns and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 80 A6 starts as 0x2, becomes 0x80, then 0x2026, the
    // ellipsis.
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr Uint32 kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as C0 80, which decodes to 0 though two bytes must reach 0x80,
  // and also surrogates and values past the end of Unicode.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A piece of laid-out text: a run of words on one line, or an inline icon.
struct Piece {
  std::string text;
  int px = 0;          // font size in pixels
  SDL_Color color{};
  bool icon = false;
  std::string spriteSet;  // an icon's sprite set and index
  int spriteIndex = -1;
  int x = 0, w = 0;    // within the line
};

// The width is the sum of the pieces' widths, the heights are the largest among the fonts measured
// on the line. A skip of 0 marks a line that no font has measured yet, which Render uses to drop
// unused last lines.
struct Line {
  std::vector<Piece> pieces;
  int width = 0, ascent = 0, descent = 0, skip = 0;
};

// Builds lines from left to right, adding to the last one. The constructor puts in the first line
// and nothing here removes any, so lines_.back() is valid throughout. A wrap of 0 or less turns
// wrapping off.
class Layout {
 public:
  Layout(Fonts& fonts, bool bold, int wrap) : fonts_(fonts), bold_(bold), wrap_(wrap) { lines_.emplace_back(); }

  void Text(const std::string& text, int px, SDL_Color color) {
    TTF_Font* font = fonts_.Get(px, bold_);
    if (!font) return;
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '\n') {
        Break(px);
        ++i;
        continue;
      }
      // A word with the spaces in front of it.
      size_t start = i;
      while (i < text.size() && text[i] == ' ') ++i;
      size_t wordStart = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
      std::string spaces = text.substr(start, wordStart - start);
      std::string word = text.substr(wordStart, i - wordStart);
      int sw = Measure(font, spaces), ww = Measure(font, word);
      Line& line = lines_.back();
      // A mark standing alone after a space (" ?", " !") stays with the word before it.
      const bool loneMark = word.size() == 1 && std::strchr("?!:;", word[0]) != nullptr;
      if (wrap_ > 0 && !line.pieces.empty() && line.width + sw + ww > wrap_ && !word.empty() && !loneMark) {
        // Break can move the vector's storage, so `line` must not be used after it; Add looks up
        // the last line afresh.
        Break(px);
        Add(font, word, px, color, ww);
      } else {
        Add(font, spaces + word, px, color, sw + ww);
      }
    }
  }

  // An icon takes a square of px by px in the line. The font is needed just for the line's
  // heights, yet without one the icon is left out as text is.
  void Icon(int px, SDL_Color color, const std::string& set = {}, int index = -1) {
    TTF_Font* font = fonts_.Get(px, bold_);
    if (!font) return;
    Line& line = lines_.back();
    if (wrap_ > 0 && !line.pieces.empty() && line.width + px > wrap_) Break(px);
    Piece p;
    p.px = px;
    p.color = color;
    p.icon = true;
    p.spriteSet = set;
    p.spriteIndex = index;
    Place(font, p, px);
  }

  void Break(int px) {
    TTF_Font* font = fonts_.Get(px, bold_);
    Line& line = lines_.back();
    if (font && line.pieces.empty()) Measure(line, font);  // an empty line keeps its height
    lines_.emplace_back();
  }

  std::vector<Line>& lines() { return lines_; }

 private:
  // A size SDL_ttf cannot measure leaves the width at 0.
  static int Measure(TTF_Font* font, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, s.c_str(), &w, &h);
    return w;
  }
  static void Measure(Line& line, TTF_Font* font) {
    line.ascent = std::max(line.ascent, TTF_FontAscent(font));
    // SDL_ttf gives the descent as a negative number; it is kept here as a positive distance below
    // the baseline.
    line.descent = std::max(line.descent, -TTF_FontDescent(font));
    line.skip = std::max(line.skip, TTF_FontLineSkip(font));
  }
  void Add(TTF_Font* font, const std::string& text, int px, SDL_Color color, int w) {
    if (text.empty()) return;
    Line& line = lines_.back();
    if (!line.pieces.empty()) {
      // Text in the same size and colour as the piece before it is joined to that piece, so a
      // whole run of words is drawn in one call. The weight needs no comparison, being the same
      // for the whole layout.
      Piece& last = line.pieces.back();
      if (!last.icon && last.px == px && last.color.r == color.r && last.color.g == color.g &&
          last.color.b == color.b && last.color.a == color.a) {
        last.text += text;
        last.w += w;
        line.width += w;
        return;
      }
    }
    Piece p;
    p.text = text;
    p.px = px;
    p.color = color;
    Place(font, p, w);
  }
  // Puts the piece at the line's present end and widens the line by w. The piece is moved from, so
  // the caller's copy is not to be used afterwards.
  void Place(TTF_Font* font, Piece& p, int w) {
    Line& line = lines_.back();
    p.x = line.width;
    p.w = w;
    line.width += w;
    Measure(line, font);
    line.pieces.push_back(std::move(p));
  }

  Fonts& fonts_;
  bool bold_;
  int wrap_;
  std::vector<Line> lines_;
};

// Rounds to whole pixels and keeps the result from 4 to 400: size 24 at 1.5 pixels per unit gives
// 36, and size 1 gives 4.
int PixelSize(float size, float ppu) { return std::clamp(static_cast<int>(std::lround(size * ppu)), 4, 400); }

// A filled disc in the icon's colour, standing for an inline sprite.
void DrawIcon(SDL_Surface* s, int x0, int y0, int d, SDL_Color c) {
  Uint32 px = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
  // The radius leaves a margin inside the square: for d = 50 it is 21, which is 4 pixels clear on
  // each side.
  float r = d * 0.42f, cx = x0 + d / 2.0f, cy = y0 + d / 2.0f;
  // The pixels are written directly, without SDL's clipping, so the loops themselves must stay
  // inside the surface.
  for (int y = std::max(0, y0); y < std::min(s->h, y0 + d); ++y)
    for (int x = std::max(0, x0); x < std::min(s->w, x0 + d); ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // The pitch is in bytes and a pixel is four of them, hence the division.
      if (dx * dx + dy * dy <= r * r) static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = px;
    }
}


// A glyph run drawn onto a row (blended: rows may lie on the highlight band).
void BlitText(SDL_Surface* dst, TTF_Font* font, const std::string& text, SDL_Color col, int x, int y) {
  if (text.empty()) return;
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), col);
  if (!glyphs) return;
  SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
  SDL_Rect at{x, y, glyphs->w, glyphs->h};
  SDL_BlitSurface(glyphs, nullptr, dst, &at);
  SDL_FreeSurface(glyphs);
}

int TextWidth(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (!s.empty()) TTF_SizeUTF8(font, s.c_str(), &w, &h);
  return w;
}

// `s` cut at a character boundary, with an ellipsis, to fit `width` pixels.
std::string Fit(TTF_Font* font, std::string s, int width) {
  if (TextWidth(font, s) <= width) return s;
  while (!s.empty()) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the last character's lead byte, so
    // that the character is removed whole.
    size_t end = s.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.erase(end);
    // The three bytes are the ellipsis in UTF-8. Its width is part of the test, and it may be all
    // that remains of the text.
    if (TextWidth(font, s + "\xE2\x80\xA6") <= width) return s + "\xE2\x80\xA6";
  }
  // Reached with an empty string, when not even the ellipsis fits.
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}


SDL_Color ToColor(Color c) {
  // Clamped before scaling, since a value outside 0 to 1 would not fit the byte; 0.5 becomes 128.
  auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The drawn surface's pixels, row after row.
TextPixels PixelsOf(SDL_Surface* surf) {
  TextPixels out;
  out.w = surf->w;
  out.h = surf->h;
  out.argb.resize(static_cast<size_t>(out.w) * static_cast<size_t>(out.h));
  // Copied row by row because a surface's pitch may be wider than its pixels, while the result has
  // no padding.
  for (int y = 0; y < out.h; ++y)
    std::memcpy(out.argb.data() + static_cast<size_t>(y) * out.w, static_cast<const char*>(surf->pixels) + y * surf->pitch,
                static_cast<size_t>(out.w) * 4);
  // The surface is consumed here; callers must not touch or free it after this call.
  SDL_FreeSurface(surf);
  return out;
}

// Holds its fonts across calls, so a size opened for one label is ready for the next.
class TtfRasteriser : public TextRasteriser {
 public:
  TtfRasteriser(const std::string& regular, const std::string& bold) : fonts_(regular, bold) {}
  TextPixels Render(const TextRequest& request) override;

 private:
  TextPixels RenderRows(const TextRequest& request);
  Fonts fonts_;
};

TextPixels TtfRasteriser::Render(const TextRequest& r) {
  if (r.text.empty()) return {};
  // Rows need a fixed width to align their columns to, so without a wrap width the same markup
  // goes through the ordinary layout.
  if (r.rich && r.rows && r.wrapWidth > 0) return RenderRows(r);
  Layout layout(fonts_, r.bold, r.wrapWidth);
  int basePx = PixelSize(r.fontSize, r.pixelsPerUnit);
  if (r.rich) {
    for (const RichLabel::Run& run : RichLabel::Parse(r.text, r.fontSize, r.color)) {
      int px = PixelSize(run.size, r.pixelsPerUnit);
      SDL_Color col = ToColor(run.color);
      // The newline's own size gives an empty line its height.
      if (run.newline) layout.Break(px);
      else if (!run.spriteSet.empty()) layout.Icon(px, col, run.spriteSet, run.spriteIndex);
      else layout.Text(run.text, px, col);
    }
  } else {
    SDL_Color col = ToColor(r.color);
    col.a = 255;  // the label's alpha is applied when drawing
    layout.Text(r.text, basePx, col);
  }
  // A last line that is empty and unmeasured is dropped, while blank lines in between keep their
  // height. "A\n\n" lays out as A, a blank line measured by the second break, and an unmeasured
  // line; the first two remain.
  std::vector<Line>& lines = layout.lines();
  while (!lines.empty() && lines.back().pieces.empty() && lines.back().skip == 0) lines.pop_back();
  int w = 0, h = 0;
  for (Line& l : lines) {
    w = std::max(w, l.width);
    h += std::max(l.skip, l.ascent + l.descent);
  }
  // Nothing could be laid out, as when the font is missing; the caller gets empty pixels.
  if (w <= 0 || h <= 0) return {};
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surf) return {};
  SDL_FillRect(surf, nullptr, 0);
  int y = 0;
  for (Line& l : lines) {
    // Lines are aligned within the widest one, not within the wrap width: a line of 60 in a label
    // of 100 starts at 0, 20 or 40.
    int x0 = r.align == Label::Align::Left ? 0 : r.align == Label::Align::Right ? w - l.width : (w - l.width) / 2;
    for (Piece& p : l.pieces) {
      TTF_Font* font = fonts_.Get(p.px, r.bold);
      if (!font) continue;
      // Puts all pieces of a line on one baseline: with a line ascent of 30, a font of ascent 20
      // starts 10 pixels lower.
      int top = y + l.ascent - TTF_FontAscent(font);
      if (p.icon) {
        // Centred on the font's ascent, then lowered by an eighth of its size: ascent 30 and size
        // 24 give 3 + 3, so 6 pixels below the top.
        const int iy = top + (TTF_FontAscent(font) - p.px) / 2 + p.px / 8;
        // Any other sprite set, or a medal that DrawMedal does not draw, becomes a plain disc.
        if (p.spriteSet != "medals" || !DrawMedal(surf, x0 + p.x, iy, p.px, p.spriteIndex))
          DrawIcon(surf, x0 + p.x, iy, p.px, p.color);
        continue;
      }
      SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, p.text.c_str(), p.color);
      if (!glyphs) continue;
      SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);  // pieces never overlap
      SDL_Rect dst{x0 + p.x, top, glyphs->w, glyphs->h};
      SDL_BlitSurface(glyphs, nullptr, surf, &dst);
      SDL_FreeSurface(glyphs);
    }
    // Must advance by the same amount as the pass that summed h, or the last lines would miss the
    // surface.
    y += std::max(l.skip, l.ascent + l.descent);
  }
  return PixelsOf(surf);
}

// The board as the boards' web page shows it: a rank column (medal or number), the name
// (cut with an ellipsis when long), the score right-aligned in bold, a thin rule between
// rows, and the player's own row on a pale band.
TextPixels TtfRasteriser::RenderRows(const TextRequest& r) {
  std::vector<std::vector<RichLabel::Run>> rows(1);
  // Parsed runs are split into rows at each newline. Empty rows at the end are dropped below, but
  // one in the middle keeps its slot and stays blank.
  for (RichLabel::Run& run : RichLabel::Parse(r.text, r.fontSize, r.color)) {
    if (run.newline) rows.emplace_back();
    else rows.back().push_back(std::move(run));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  if (rows.empty()) return {};
  float biggest = 0;
  for (const auto& row : rows)
    for (const auto& run : row) biggest = std::max(biggest, run.size);
  constexpr float kRowSpacing = 1.5f;  // row height in sizes of its largest run
  float scale = r.markupScale;
  if (r.boxHeight > 0 && biggest > 0) {
    // The scale at which all rows just fill the box. Ten rows of size 20 at 2 pixels per unit need
    // 10 * 20 * 1.5 * 2 = 600 pixels, so a box of 300 gives 0.5. It can reduce the markup's scale,
    // but the floor of 0.2 comes first, so a very long board may be taller than its box.
    const float fit = r.boxHeight / (rows.size() * biggest * kRowSpacing * r.pixelsPerUnit);
    scale = std::max(0.2f, std::min(scale, fit));
  }
  const int w = r.wrapWidth;
  // Every row has the height the largest run asks for: in the same example 20 * 0.5 * 1.5 * 2 = 30
  // pixels.
  const int rowH = std::max(4, static_cast<int>(std::lround(biggest * scale * kRowSpacing * r.pixelsPerUnit)));
  const int h = rowH * static_cast<int>(rows.size());
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surf) return {};
  SDL_FillRect(surf, nullptr, 0);
  const int pad = std::max(2, rowH / 6);
  // The rank column is as wide as a row is high, so a medal has a square cell.
  const int rankW = rowH;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const int y = static_cast<int>(i) * rowH;
    // The rank is the first run of a line of three or more; the score is the last.
    const bool ranked = row.size() >= 3;
    const RichLabel::Run* rank = ranked ? &row.front() : nullptr;
    // A row of two runs is a name and a score; a single run is just a name.
    const RichLabel::Run* score = row.size() >= 2 ? &row.back() : nullptr;
    std::string name;
    const RichLabel::Run* nameRun = nullptr;
    // The text runs between rank and score are joined, so a name broken up by markup is still one
    // string. Sprites among them are skipped, and the first text run sets the size and colour for
    // the whole name.
    for (size_t k = ranked ? 1 : 0; k < row.size() - (score ? 1 : 0); ++k)
      if (row[k].spriteSet.empty()) {
        name += row[k].text;
        if (!nameRun) nameRun = &row[k];
      }
    // Compared before Fit shortens the name, so a long name still finds its row. The match is
    // exact, spaces included.
    if (!r.highlight.empty() && name == r.highlight) {
      SDL_Rect band{0, y, w, rowH};
      // Filled before the rule and the text, which lie on top of it; the alpha 0x55 is a third of
      // full.
      SDL_FillRect(surf, &band, SDL_MapRGBA(surf->format, 0x3F, 0xA7, 0xF5, 0x55));
    }
    if (i > 0) {
      SDL_Rect rule{pad, y, w - 2 * pad, std::max(1, rowH / 48)};
      SDL_FillRect(surf, &rule, SDL_MapRGBA(surf->format, 0xF4, 0xF6, 0xFB, 0x30));
    }
    auto centreY = [&](TTF_Font* f) { return y + (rowH - TTF_FontHeight(f)) / 2; };
    if (rank) {
      const int px = PixelSize(rank->size * scale, r.pixelsPerUnit);
      if (!rank->spriteSet.empty()) {
        // The medal is limited to the row's height so it cannot reach into the neighbouring rows.
        const int d = std::min(px, rowH);
        if (rank->spriteSet != "medals" || !DrawMedal(surf, pad + (rankW - d) / 2, y + (rowH - d) / 2, d, rank->spriteIndex))
          DrawIcon(surf, pad + (rankW - d) / 2, y + (rowH - d) / 2, d, ToColor(rank->color));
      } else if (TTF_Font* f = fonts_.Get(px, true)) {
        const std::string t = Trim(rank->text);
        BlitText(surf, f, t, ToColor(rank->color), pad + (rankW - TextWidth(f, t)) / 2, centreY(f));
      }
    }
    // Where the name's room ends. It stays at the right margin when no score is drawn, giving the
    // name the full width.
    int scoreLeft = w - pad;
    if (score && score->spriteSet.empty()) {
      const int px = PixelSize(score->size * scale, r.pixelsPerUnit);
      if (TTF_Font* f = fonts_.Get(px, true)) {
        // The score is placed before the name and takes at most a third of the width; the name
        // gets what is left.
        const std::string t = Fit(f, Trim(score->text), w / 3);
        scoreLeft = w - pad - TextWidth(f, t);
        BlitText(surf, f, t, ToColor(score->color), scoreLeft, centreY(f));
      }
    }
    if (nameRun) {
      const int px = PixelSize(nameRun->size * scale, r.pixelsPerUnit);
      if (TTF_Font* f = fonts_.Get(px, r.bold)) {
        // With w = 300, a pad of 5, a rank column of 30 and a score 60 wide, the name starts at 40
        // and the score at 235, which leaves 235 - 5 - 40 = 190 pixels for the name.
        const int left = rank ? pad + rankW + pad : pad;
        BlitText(surf, f, Fit(f, name, std::max(1, scoreLeft - pad - left)), ToColor(nameRun->color), left,
                 centreY(f));
      }
    }
  }
  return PixelsOf(surf);
}

// Opens the font from its own copy of the file and looks up each code point, collecting the ones
// without a glyph. It needs no rasteriser, as it starts and quits SDL_ttf itself.
bool FontProvidesAll(const std::string& path, const std::string& utf8, std::string* missing) {
  std::vector<char> data;
  if (!ReadFile(path, data)) {
    if (missing) *missing = "cannot read font " + path;
    return false;
  }
  bool ok = true;
  TTF_Init();
  // The size of 16 has no bearing on which glyphs exist. `data` has to stay alive until the font
  // is closed.
  TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1, 16);
  std::string gaps;
  if (!font) {
    gaps = std::string("cannot open font ") + path + ": " + TTF_GetError();
    ok = false;
  } else {
    for (size_t i = 0; i < utf8.size();) {
      Uint32 cp = 0;
      size_t n = DecodeUtf8(utf8, i, cp);
      if (n == 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "invalid UTF-8 at byte %zu", i);
        // The reason replaces the characters gathered so far, and the check stops there because
        // the next character's start is unknown.
        gaps = buf;
        ok = false;
        break;
      }
      if (cp != '\n' && cp != '\r' && cp != '\t' && !TTF_GlyphIsProvided32(font, cp)) {
        ok = false;
        // Each missing character is listed once, in the order of first appearance.
        if (gaps.find(utf8.substr(i, n)) == std::string::npos) gaps += utf8.substr(i, n);
      }
      i += n;
    }
    TTF_CloseFont(font);
  }
  TTF_Quit();
  // Written on success as well, as an empty string, so nothing from an earlier call is left in it.
  if (missing) *missing = gaps;
  return ok;
}

// The path a library was loaded from, when it is loaded.
std::string LoadedFrom(const char* soname) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking never
  // loads one.
  void* h = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  // A library not loaded under this name is reported by the bare name instead of a path.
  if (!h) return soname;
  std::string path = soname;
  struct link_map* map = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) path = map->l_name;
  // Gives back the reference that the dlopen above added; the library stays loaded for its other
  // users.
  dlclose(h);
  return path;
}

std::string LibraryVersions() {
  // FreeType names its version only once SDL_ttf has started it (its start is counted).
  TTF_Init();
  const SDL_version* ttf = TTF_Linked_Version();
  int fm = 0, fn = 0, fp = 0, hm = 0, hn = 0, hp = 0;
  TTF_GetFreeTypeVersion(&fm, &fn, &fp);
  TTF_GetHarfBuzzVersion(&hm, &hn, &hp);
  char buf[128];
  std::snprintf(buf, sizeof buf, "SDL_ttf %d.%d.%d FreeType %d.%d.%d HarfBuzz %d.%d.%d", ttf->major, ttf->minor,
                ttf->patch, fm, fn, fp, hm, hn, hp);
  TTF_Quit();
  return buf;
}

std::vector<std::string> LibraryFiles() {
  return {LoadedFrom("libSDL2_ttf-2.0.so.0"), LoadedFrom("libfreetype.so.6"), LoadedFrom("libharfbuzz.so.0")};
}

// Succeeds even when the font files cannot be read: that is reported on standard error, and Render
// then draws no text.
std::unique_ptr<TextRasteriser> MakeRasteriser(const std::string& regular, const std::string& bold) {
  return std::make_unique<TtfRasteriser>(regular, bold);
}

}  // namespace

}  // namespace eng

// What the window module looks up in this one.
extern "C" __attribute__((visibility("default"))) const eng::TextModuleApi vaylo_text_api = {
    eng::MakeRasteriser, eng::FontProvidesAll, eng::LibraryVersions, eng::LibraryFiles};

// The font files, the label texture cache, and the start-up cache behind it.
#include "platform/sdl/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <utility>

#include "platform/file_read.h"
#include "platform/local/pref_file.h"

namespace eng {

namespace {

// Loads the fonts, breaks label text into lines and keeps one texture per distinct request. On a
// miss TextCache::Get calls Render, which feeds plain text or parsed runs to a Layout; the Layout
// gathers Pieces into Lines, and Render sizes a surface from them, paints the pieces and uploads
// it. Layout and painting take their fonts from the same Fonts object, so measured and drawn sizes
// agree. TextCache keeps references to the fonts and the renderer, so both must outlive it.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSystemBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// The text libraries a start-up cache written now would name: the module's, as loaded.
void NameLibraries(startup_texts::Context& c) {
  c.libraries = TextLibraryVersions();
  c.libraryFiles.clear();
  for (const std::string& f : TextLibraryFiles()) c.libraryFiles.push_back(startup_texts::FileIdentity(f));
}

}  // namespace

// --- fonts -----------------------------------------------------------------------------

std::string FindFontFile(const std::string& assetsDir, bool bold) {
  const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  if (!assetsDir.empty()) {
    std::string local = assetsDir + "/fonts/" + name;
    if (std::ifstream(local).good()) return local;
  }
  return bold ? kSystemBold : kSystemFont;
}

Fonts::Fonts(const std::string& assetsDir) : files_{FindFontFile(assetsDir, false), FindFontFile(assetsDir, true)} {}

TextRasteriser* Fonts::Rasteriser() {
  if (!tried_) {
    tried_ = true;
    std::string error;
    if (const TextModuleApi* api = TextModule(&error)) raster_ = api->makeRasteriser(files_[0], files_[1]);
    else std::fprintf(stderr, "text: %s; no new text is drawn\n", error.c_str());
  }
  return raster_.get();
}

bool FontProvidesAll(const std::string& utf8, std::string* missing) {
  std::string error;
  const TextModuleApi* api = TextModule(&error);
  if (!api) {
    if (missing) *missing = error;
    return false;
  }
  return api->fontProvidesAll(FindFontFile("", false), utf8, missing);
}

std::string TextKey(const TextRequest& r) {
  const Color& c = r.color;
  // Markup runs take the base colour's alpha into their pixels; a plain label's is applied when drawn.
  char head[128];
  std::snprintf(head, sizeof head, "%d|%d|%.4f|%.4f|%02x%02x%02x%02x|%d|%d|%zu|", r.rich ? 1 : 0, r.bold ? 1 : 0,
                r.fontSize, r.pixelsPerUnit, Channel(c.r), Channel(c.g), Channel(c.b), r.rich ? Channel(c.a) : 255,
                r.wrapWidth, static_cast<int>(r.align), r.text.size());
  std::string key = head + r.text;
  if (r.rows) {
    char rows[48];
    std::snprintf(rows, sizeof rows, "|rows|%.4f|%d|", r.markupScale, r.boxHeight);
    key += rows + r.highlight;
  }
  return key;
}

// --- the start-up cache ----------------------------------------------------------------

struct TextCache::Startup {
  std::string path;
  std::thread reader;  // reads and checks the file while the scene is built
  bool read = false;   // the reader is done (joined)
  // Set by the reader.
  std::string fontsDigest;
  startup_texts::Context context;  // the file's, when it was taken
  bool accepted = false;
  std::unordered_map<std::string, TextPixels> stored;
  std::string refusal;
  // The first frames' texts, in the order first asked for.
  struct Shown {
    TextRequest request;
    TextPixels pixels;
    bool fromFile = false;
  };
  std::vector<Shown> shown;
  std::unordered_set<std::string> shownKeys;
  bool rasterised = false;  // a first-frame text the file lacked
  bool confirmed = false;   // the file's libraries compared with the loaded module's
  bool stale = false;       // they differ: nothing from the file may be shown or kept
  bool finished = false;
  bool fontFilesMoved = false;  // the same fonts in files that changed otherwise (copied, touched)
};

void TextCache::UseStartupCache(const std::string& path) {
  if (startup_) return;
  startup_ = std::make_unique<Startup>();
  Startup& s = *startup_;
  s.path = path;
  s.reader = std::thread([&s, regular = fonts_.file(false), bold = fonts_.file(true)] {
    std::string bytes;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(s.path, ec); !ec && size > startup_texts::kMaxFileSize) {
      s.refusal = "too large";
      return;
    }
    if (!ReadWholeFile(s.path, bytes)) {
      s.refusal = "no start-up cache yet";
      return;
    }
    std::vector<startup_texts::Entry> entries;
    if (!startup_texts::Decode(bytes, s.context, entries, s.refusal)) return;
    // The fonts are read and digested again only when their files are not the ones named.
    const bool sameFiles = s.context.fontFiles == startup_texts::FontFiles(regular, bold);
    s.fontsDigest = sameFiles ? s.context.fonts : startup_texts::FontsDigest(regular, bold);
    s.fontFilesMoved = !sameFiles;
    if (s.context.fonts != s.fontsDigest) {
      s.refusal = "made with other fonts";
    } else if (!startup_texts::LibrariesUnchanged(s.context)) {
      s.refusal = "made with other text libraries";
    } else {
      s.accepted = true;
      for (startup_texts::Entry& e : entries) s.stored.emplace(std::move(e.key), std::move(e.pixels));
    }
  });
}

void TextCache::SettleStartup() {
  if (!startup_ || startup_->read) return;
  startup_->reader.join();
  startup_->read = true;
  refusal_ = startup_->refusal;
  ConfirmLibraries();  // at once where the text module is loaded already
}

void TextCache::ConfirmLibraries() {
  Startup& s = *startup_;
  if (s.confirmed || !s.accepted || !TextModuleSettled()) return;
  s.confirmed = true;
  if (!TextModule()) return;
  startup_texts::Context loaded = s.context;
  NameLibraries(loaded);
  if (loaded == s.context) return;
  // The libraries on the disk were not the ones loaded: what came from the file is redrawn.
  s.stale = true;
  s.stored.clear();
  refusal_ = "made with other text libraries";
  Clear();
}

void TextCache::FinishStartup() {
  if (!startup_ || startup_->finished) return;
  SettleStartup();
  Startup& s = *startup_;
  s.finished = true;
  ConfirmLibraries();
  const bool changed =
      s.rasterised || s.stale || !s.accepted || s.fontFilesMoved || s.shown.size() != s.stored.size();
  if (!changed || s.shown.empty()) {
    startup_.reset();
    return;
  }
  // The libraries must be named; what came from a stale file is drawn again.
  TextRasteriser* raster = TextModule() && s.stale ? fonts_.Rasteriser() : nullptr;
  if (!TextModule() || (s.stale && !raster)) {
    startup_.reset();
    return;
  }
  std::vector<startup_texts::Entry> entries;
  for (Startup::Shown& shown : s.shown) {
    if (s.stale && shown.fromFile) shown.pixels = raster->Render(shown.request);
    if (shown.pixels.empty()) continue;
    entries.push_back({TextKey(shown.request), std::move(shown.pixels)});
  }
  startup_texts::Context context;
  NameLibraries(context);
  context.fonts = s.fontsDigest;  // empty unless the reader made it
  std::string path = s.path;
  startup_.reset();
  if (writer_.joinable()) writer_.join();
  // Written beside the frames; a failure (a full disk, a read-only folder) only costs the
  // next start its head start.
  writer_ = std::thread([path = std::move(path), context = std::move(context), entries = std::move(entries),
                         regular = fonts_.file(false), bold = fonts_.file(true)]() mutable {
    const std::filesystem::path file(path);
    context.fontFiles = startup_texts::FontFiles(regular, bold);
    if (context.fonts.empty()) context.fonts = startup_texts::FontsDigest(regular, bold);
    prefs_file::RemoveStaleTemporaries(file.parent_path(), {file.filename().string()});
    std::string error;
    prefs_file::WriteAtomically(file, startup_texts::Encode(context, entries), error);
  });
}

// --- the cache -------------------------------------------------------------------------

TextCache::TextCache(SDL_Renderer* renderer, Fonts& fonts, size_t capacity)
    : renderer_(renderer), fonts_(fonts), capacity_(std::max<size_t>(capacity, 1)) {}

TextCache::~TextCache() {
  FinishStartup();
  if (writer_.joinable()) writer_.join();
  Clear();
}

void TextCache::Clear() {
  for (Entry& e : lru_)
    if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
  lru_.clear();
  map_.clear();
}

const TextTexture* TextCache::Get(const TextRequest& r, bool needTexture) {
  if (startup_ && startup_->read && !startup_->confirmed) ConfirmLibraries();
  std::string key = TextKey(r);
  auto it = map_.find(key);
  if (it != map_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    TextTexture& tex = it->second->tex;
    if (needTexture && !tex.texture) Upload(tex);
    return &tex;
  }
  lru_.push_front(Entry{key, Make(r, key)});
  if (needTexture) Upload(lru_.front().tex);
  map_[key] = lru_.begin();
  while (lru_.size() > capacity_) {
    Entry& old = lru_.back();
    if (old.tex.texture) SDL_DestroyTexture(old.tex.texture);
    map_.erase(old.key);
    lru_.pop_back();
  }
  return &lru_.front().tex;
}

TextTexture TextCache::Make(const TextRequest& r, const std::string& key) {
  if (r.text.empty()) return {};
  SettleStartup();
  TextPixels pixels;
  bool fromFile = false;
  if (startup_) {
    auto stored = startup_->stored.find(key);
    if (stored != startup_->stored.end()) {
      pixels = stored->second;
      fromFile = true;
      ++startupHits_;
    }
  }
  if (!fromFile && Compose(r, pixels)) {
    ++composed_;
  } else if (!fromFile) {
    ++renders_;
    if (TextRasteriser* raster = fonts_.Rasteriser()) pixels = raster->Render(r);
    if (startup_ && !startup_->finished) startup_->rasterised = true;
  }
  if (startup_ && !startup_->finished && !pixels.empty() && startup_->shownKeys.insert(key).second)
    startup_->shown.push_back({r, pixels, fromFile});
  TextTexture out;
  if (pixels.empty()) return out;
  out.w = pixels.w;
  out.h = pixels.h;
  out.argb = std::move(pixels.argb);
  return out;
}

namespace {
constexpr size_t kCheckedDigits = 11;  // the length of the labels the digits are checked against

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every ordered pair of digits once (a de Bruijn sequence: each digit, then it before
// every greater one), cut into labels of eleven digits that overlap by one: they show any
// kerning between digits and any drift of their positions along a label.
std::vector<std::string> EveryDigitPair() {
  std::string all;
  for (char a = '0'; a <= '9'; ++a) {
    all += a;
    for (char b = static_cast<char>(a + 1); b <= '9'; ++b) {
      all += a;
      all += b;
    }
  }
  all += '0';  // the pair that closes the cycle
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < all.size(); i += kCheckedDigits - 1) out.push_back(all.substr(i, kCheckedDigits));
  return out;
}

// The digits' cells side by side.
void ComposeFrom(const std::vector<std::uint32_t> (&glyphs)[10], int cellW, int h, const std::string& text,
                 TextPixels& out) {
  const size_t n = text.size(), cell = static_cast<size_t>(cellW);
  out.w = static_cast<int>(n * cell);
  out.h = h;
  out.argb.clear();
  out.argb.reserve(n * cell * static_cast<size_t>(h));
  for (size_t y = 0; y < static_cast<size_t>(h); ++y)
    for (char c : text) {
      const std::uint32_t* row = glyphs[c - '0'].data() + y * cell;
      out.argb.insert(out.argb.end(), row, row + cell);
    }
}
}  // namespace

bool TextCache::Compose(const TextRequest& r, TextPixels& out) {
  // A label of digits alone is one word on one line: wrapping and alignment never move
  // them. Longer labels than the check's could drift where it did not look.
  if (!composeDigits_ || r.rich || !AllDigits(r.text) || r.text.size() > kCheckedDigits) return false;
  TextRequest look = r;
  look.text = "0";
  look.wrapWidth = 0;
  look.align = Label::Align::Center;
  const std::string lookKey = TextKey(look);
  auto it = digits_.find(lookKey);
  if (it == digits_.end()) {
    // The first label of digits in a look is rasterised whole: most never change (and the
    // first frames' are drawn from the start-up cache), and learning costs a dozen labels.
    digits_.emplace(lookKey, Digits{});
    return false;
  }
  if (!it->second.learned) {
    TextRasteriser* raster = fonts_.Rasteriser();
    if (!raster) return false;
    it->second = LearnDigits(*raster, look);
    it->second.learned = true;
  }
  const Digits& d = it->second;
  if (!d.usable) return false;
  ComposeFrom(d.glyphs, d.cell, d.h, r.text, out);
  return true;
}

TextCache::Digits TextCache::LearnDigits(TextRasteriser& raster, const TextRequest& look) {
  Digits d;
  TextRequest one = look;
  for (int i = 0; i < 10; ++i) {
    one.text = std::string(1, static_cast<char>('0' + i));
    TextPixels p = raster.Render(one);
    if (p.empty() || (i > 0 && (p.w != d.cell || p.h != d.h))) return {};
    d.cell = p.w;
    d.h = p.h;
    d.glyphs[i] = std::move(p.argb);
  }
  // The digits side by side must be the labels rasterised whole, bit for bit.
  for (const std::string& probe : EveryDigitPair()) {
    one.text = probe;
    const TextPixels whole = raster.Render(one);
    TextPixels composed;
    ComposeFrom(d.glyphs, d.cell, d.h, probe, composed);
    if (composed.w != whole.w || composed.h != whole.h || composed.argb != whole.argb) return {};
  }
  d.usable = true;
  return d;
}

void TextCache::Upload(TextTexture& t) {
  if (t.w <= 0 || t.h <= 0) return;
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(t.argb.data(), t.w, t.h, 32, t.w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surf) return;
  t.texture = SDL_CreateTextureFromSurface(renderer_, surf);
  SDL_FreeSurface(surf);
  if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
}

}  // namespace eng

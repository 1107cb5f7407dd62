// The start-up text cache: the file refused when it is damaged, foreign, of another
// format or made with other fonts or text libraries (and then rebuilt), its pixels the
// rasteriser's own, and texts it lacks rasterised as before.
#include "platform/sdl/text_startup_cache.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/text.h"
#include "tests/render/offscreen.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using startup_texts::Context;
using startup_texts::Entry;

TextRequest Request(const std::string& text, float size = 20) {
  TextRequest r;
  r.text = text;
  r.fontSize = size;
  return r;
}

// The first frames of a menu: a plain label, a bold one and markup.
std::vector<TextRequest> MenuTexts() {
  // The Lithuanian text puts multi-byte characters into a key, and the different sizes give the
  // entries different pixel dimensions.
  std::vector<TextRequest> texts{Request("Daily course"), Request("VAYLO", 48), Request("Kokybė: ąčę", 16)};
  texts[1].bold = true;
  texts.push_back(Request("<b>Best</b> 1 234 <size=10>m</size>"));
  texts.back().rich = true;
  return texts;
}

// What this machine's text module would name in a file written now.
Context CurrentContext() {
  // The tests compare decoded files with this context or alter one of its fields to get a file
  // that must be refused. In both pairs the regular font comes first and the bold one second.
  Context c;
  c.fonts = startup_texts::FontsDigest(FindFontFile("", false), FindFontFile("", true));
  c.fontFiles = startup_texts::FontFiles(FindFontFile("", false), FindFontFile("", true));
  c.libraries = TextLibraryVersions();
  for (const std::string& f : TextLibraryFiles()) c.libraryFiles.push_back(startup_texts::FileIdentity(f));
  return c;
}

// Goes straight to the rasteriser without a TextCache, so its pixels serve as the reference for
// what the cache stores. Entries keep the order of `texts`, which lets the tests compare by index.
std::vector<Entry> Rasterised(const std::vector<TextRequest>& texts) {
  auto raster = TextModule()->makeRasteriser(FindFontFile("", false), FindFontFile("", true));
  std::vector<Entry> out;
  for (const TextRequest& r : texts) out.push_back({TextKey(r), raster->Render(r)});
  return out;
}

TEST(StartupTextFile, NamesTheLibrariesAsLoaded) {
  // Each version must start with a digit other than 0, so a library that reported no version as 0
  // would fail here. The pattern is open at the end: HarfBuzz needs just its first digit to match.
  EXPECT_TRUE(std::regex_search(TextLibraryVersions(), std::regex("^SDL_ttf [1-9][0-9.]* FreeType [1-9][0-9.]* HarfBuzz [1-9]")))
      << TextLibraryVersions();
  ASSERT_EQ(TextLibraryFiles().size(), 3u);
  for (const std::string& f : TextLibraryFiles()) EXPECT_TRUE(fs::is_regular_file(f)) << f;
}

// Context, keys, dimensions and pixels must all survive Encode and Decode. The entry count is
// asserted before the loop because the loop indexes both lists.
TEST(StartupTextFile, KeepsWhatWasWritten) {
  const Context context = CurrentContext();
  const std::vector<Entry> entries = Rasterised(MenuTexts());
  Context back;
  std::vector<Entry> read;
  std::string why;
  ASSERT_TRUE(startup_texts::Decode(startup_texts::Encode(context, entries), back, read, why)) << why;
  EXPECT_EQ(back, context);
  ASSERT_EQ(read.size(), entries.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].key, entries[i].key);
    EXPECT_EQ(read[i].pixels.w, entries[i].pixels.w);
    EXPECT_EQ(read[i].pixels.h, entries[i].pixels.h);
    EXPECT_EQ(read[i].pixels.argb, entries[i].pixels.argb) << entries[i].key;
  }
}

// `damage` turns the bytes of a good file into the bad ones, and `why` is a part of the reason
// Decode must give, not the whole text.
struct RefusedCase {
  const char* name;
  std::function<std::string(const std::string& good)> damage;
  const char* why;
};

class StartupTextFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

// The damaged bytes are not sealed again, so a change to the contents is caught by the digest.
// Checking the reason as well as the result makes sure that a case fails at the check it was made
// for.
TEST_P(StartupTextFileRefuses, DamagedForeignOrOld) {
  const std::string good = startup_texts::Encode(CurrentContext(), Rasterised({Request("Daily course")}));
  Context context;
  std::vector<Entry> entries;
  std::string why;
  EXPECT_FALSE(startup_texts::Decode(GetParam().damage(good), context, entries, why));
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
}

// Bytes after the magic and the format: the fonts' digest is the first string.
constexpr size_t kFormatAt = 8;

// The foreign file is 8 + 64 = 72 bytes, long enough to pass the length check and fail on its
// first bytes instead. The cut to 44 bytes leaves 12 in front of the last 32, which are then taken
// for the digest and do not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTextFileRefuses,
    ::testing::Values(
        RefusedCase{"Empty", [](const std::string&) { return std::string(); }, "too short"},
        RefusedCase{"Foreign", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n") + std::string(64, 'x'); },
                    "not a text cache"},
        RefusedCase{"CutInThePixels", [](const std::string& g) { return g.substr(0, g.size() - 100); }, "digest"},
        RefusedCase{"CutAfterTheHeader", [](const std::string& g) { return g.substr(0, 44); }, "digest"},
        RefusedCase{"OnePixelChanged",
                    [](const std::string& g) {
                      std::string b = g;
                      // The digest fills the last 32 bytes, so the byte 40 from the end lies 8
                      // bytes before it, among the last pixels of the entry. One flipped bit there
                      // must be enough.
                      b[b.size() - 40] ^= 1;
                      return b;
                    },
                    "digest"},
        RefusedCase{"DigestChanged",
                    [](const std::string& g) {
                      std::string b = g;
                      // Changes the stored digest itself and leaves the body whole.
                      b.back() ^= 0x80;
                      return b;
                    },
                    "digest"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body with its digest after it, as Encode seals a file.
std::string Seal(std::string body) {
  // SHA-256 gives 32 bytes. This has to match the way Encode seals a file, or the sealed cases
  // would all stop at the digest check.
  unsigned char d[32];
  unsigned int len = 0;
  EVP_Digest(body.data(), body.size(), d, &len, EVP_sha256(), nullptr);
  // The length is passed explicitly because a digest may contain zero bytes, which would end a C
  // string early.
  return body.append(reinterpret_cast<const char*>(d), sizeof d);
}

struct SealedCase {
  const char* name;
  std::function<std::string(const std::string& body)> edit;  // the body without its digest
  const char* why;
};

// Unlike the cases above, these files carry a digest that matches their edited body, so Decode
// gets past it to the checks of format, sizes and length.
class StartupTextFileRefusesSealed : public ::testing::TestWithParam<SealedCase> {};

TEST_P(StartupTextFileRefusesSealed, WellSealedButWrong) {
  std::string good = startup_texts::Encode(CurrentContext(), Rasterised({Request("Daily course")}));
  // Takes off the digest that Encode appended; Seal adds a new one after the edit.
  good.resize(good.size() - 32);
  Context context;
  std::vector<Entry> entries;
  std::string why;
  EXPECT_FALSE(startup_texts::Decode(Seal(GetParam().edit(good)), context, entries, why));
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTextFileRefusesSealed,
    ::testing::Values(SealedCase{"OlderFormat",
                                 [](std::string b) {
                                   // Writes the previous format number into the first byte of the
                                   // field, which holds the low part of the number.
                                   b[kFormatAt] = static_cast<char>(startup_texts::kFormat - 1);
                                   return b;
                                 },
                                 "another format"},
                      SealedCase{"NewerFormat",
                                 [](std::string b) {
                                   // The fourth byte is the highest of the field: with the low
                                   // byte first, a 1 there adds 16777216 to the format number.
                                   b[kFormatAt + 3] = 1;
                                   return b;
                                 },
                                 "another format"},
                      SealedCase{"TrailingBytes", [](std::string b) { return b + "extra"; }, "trailing"},
                      SealedCase{"CutInTheEntries", [](std::string b) { return b.substr(0, b.size() - 8); },
                                 "truncated"},
                      SealedCase{"ImpossibleSize",
                                 [](std::string b) {
                                   // The one entry's width: after its key, which ends the header.
                                   const std::string key = TextKey(Request("Daily course"));
                                   // `at` is the first byte after the key, where the width starts.
                                   // Setting its fourth byte to 0x7F makes the width at least
                                   // 0x7F000000, over two thousand million pixels.
                                   const size_t at = b.find(key) + key.size();
                                   b[at + 3] = 0x7F;
                                   return b;
                                 },
                                 "impossible size"}),
    [](const auto& info) { return std::string(info.param.name); });

// A small fixture: a window's renderer, the fonts, and a cache file in a folder of its own.
class StartupTextCacheTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side out of each other's folder. Anything
  // left under the same name is removed first, because an old cache file would turn a cold start
  // into a warm one. The cache file itself is not created here.
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 200, 200));
    dir = fs::path(::testing::TempDir()) / ("vaylo-texts-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "texts.cache").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // One start: the cache reads the file, draws the first frames' texts, and finishes.
  struct Start {
    size_t renders = 0, hits = 0;
    std::string refusal;
  };
  // Builds a new TextCache each time, so nothing drawn in an earlier start is left in memory and a
  // hit can come just from the file. The counters are taken before FinishStartup, which ends the
  // recording of texts and brings the file up to date.
  Start Run(const std::vector<TextRequest>& texts, Fonts& fonts) {
    TextCache cache(app.sdlRenderer(), fonts);
    cache.UseStartupCache(file);
    for (const TextRequest& r : texts) EXPECT_NE(cache.Get(r)->texture, nullptr) << r.text;
    Start s{cache.renders(), cache.startupHits(), cache.startupRefusal()};
    cache.FinishStartup();
    return s;
  }
  Start Run(const std::vector<TextRequest>& texts) { return Run(texts, fonts); }
  // Gives 0 when the file is missing. Equal numbers before and after a start show that no new file
  // was put in the old one's place; a write into the same file would not show up here.
  ino_t Inode() const {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // A missing or refused file gives an empty list, so callers assert the size before they index
  // into it.
  std::vector<Entry> Stored() const {
    std::string bytes, why;
    Context c;
    std::vector<Entry> entries;
    if (ReadWholeFile(file, bytes)) startup_texts::Decode(bytes, c, entries, why);
    return entries;
  }

  // Owns the renderer the caches draw with. The caches are locals of the tests and of Run, so they
  // are gone before the app is.
  SdlApp app;
  Fonts fonts;
  fs::path dir;
  std::string file;
};

// With the four menu texts the cold start counts 4 renders and 0 hits, and the warm one 0 renders
// and 4 hits. The stored pixels are also compared with fresh ones, since the counters alone would
// not notice wrong pixels in the file.
TEST_F(StartupTextCacheTest, ASecondStartDrawsTheFirstFramesFromTheFile) {
  const std::vector<TextRequest> texts = MenuTexts();
  const Start cold = Run(texts);
  EXPECT_EQ(cold.renders, texts.size());
  EXPECT_EQ(cold.hits, 0u);
  const std::vector<Entry> stored = Stored();
  const std::vector<Entry> fresh = Rasterised(texts);
  ASSERT_EQ(stored.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(stored[i].pixels.argb, fresh[i].pixels.argb) << texts[i].text;

  const ino_t written = Inode();
  const Start warm = Run(texts);
  EXPECT_EQ(warm.renders, 0u) << "the text module drew what the file held";
  EXPECT_EQ(warm.hits, texts.size());
  EXPECT_EQ(warm.refusal, "");
  EXPECT_EQ(Inode(), written) << "an unchanged cache is not written again";
}

// The first start stores two texts. The second asks for four, so it takes 2 from the file,
// rasterises the other 2 and stores all 4. The last start asks for one and leaves one, so the file
// follows the latest start and does not grow with old texts.
TEST_F(StartupTextCacheTest, TextsTheFileLacksAreRasterisedAndKeptForTheNextStart) {
  std::vector<TextRequest> texts = MenuTexts();
  Run({texts[0], texts[1]});
  const Start more = Run(texts);
  EXPECT_EQ(more.hits, 2u);
  EXPECT_EQ(more.renders, texts.size() - 2);
  EXPECT_EQ(Stored().size(), texts.size());
  // Fewer texts on the next start: the file is written again with just those.
  Run({texts[2]});
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].key, TextKey(texts[2]));
}

TEST_F(StartupTextCacheTest, TextsAfterTheFirstFramesAreNotKept) {
  const std::vector<TextRequest> texts = MenuTexts();
  {
    // Run is not used here because a text has to be requested after FinishStartup. Both requests
    // count as renders, but just the first reaches the file.
    TextCache cache(app.sdlRenderer(), fonts);
    cache.UseStartupCache(file);
    cache.Get(texts[0]);
    cache.FinishStartup();
    cache.Get(texts[1]);
    EXPECT_EQ(cache.renders(), 2u) << "later texts are drawn as before";
  }
  ASSERT_EQ(Stored().size(), 1u);
}

// `make` gets the path and correctly rasterised entries, so a case can write a file that is wrong
// in one respect alone. `refusal` is a part of the expected reason.
struct RebuiltCase {
  const char* name;
  // Makes the file the start finds; the fixture's texts are "Daily course" and "VAYLO".
  std::function<void(const std::string& file, const std::vector<Entry>& good)> make;
  const char* refusal;
};

class StartupTextCacheRebuilt : public StartupTextCacheTest, public ::testing::WithParamInterface<RebuiltCase> {};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a cache reads it.
void Write(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// The first start must take nothing from the file, draw both texts itself and replace the file.
// The stored pixels are compared with fresh ones to show that none came over from the refused
// file, and a second start then gets both texts from the new one.
TEST_P(StartupTextCacheRebuilt, RefusedThenRebuilt) {
  const std::vector<TextRequest> texts{Request("Daily course"), Request("VAYLO", 48)};
  GetParam().make(file, Rasterised(texts));
  const Start refused = Run(texts);
  EXPECT_EQ(refused.hits, 0u) << "nothing is taken from a refused file";
  EXPECT_EQ(refused.renders, texts.size());
  EXPECT_NE(refused.refusal.find(GetParam().refusal), std::string::npos) << refused.refusal;
  const std::vector<Entry> stored = Stored(), fresh = Rasterised(texts);
  ASSERT_EQ(stored.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(stored[i].pixels.argb, fresh[i].pixels.argb) << texts[i].text;
  const Start next = Run(texts);
  EXPECT_EQ(next.refusal, "") << "the file was rebuilt";
  EXPECT_EQ(next.hits, texts.size());
}

// A missing file is reported as a refusal too and goes through the same rebuild. The foreign file
// here is 15 bytes, so it fails on its length before its contents matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupTextCacheRebuilt,
    ::testing::Values(
        RebuiltCase{"Missing", [](const std::string&, const std::vector<Entry>&) {}, "no start-up cache"},
        RebuiltCase{"Corrupt",
                    [](const std::string& f, const std::vector<Entry>& good) {
                      std::string b = startup_texts::Encode(CurrentContext(), good);
                      b[b.size() / 2] ^= 0x55;
                      Write(f, b);
                    },
                    "digest"},
        RebuiltCase{"Foreign", [](const std::string& f, const std::vector<Entry>&) { Write(f, "{\"json\": true}\n"); },
                    "too short"},
        RebuiltCase{"TooLarge",
                    [](const std::string& f, const std::vector<Entry>&) {
                      // Starts with the right magic, so the size is what gets it refused. The
                      // length is one byte over the limit, the smallest that must fail.
                      Write(f, "VAYLOTXT");
                      fs::resize_file(f, startup_texts::kMaxFileSize + 1);  // sparse: nothing is written
                    },
                    "too large"},
        RebuiltCase{"OtherFonts",
                    [](const std::string& f, const std::vector<Entry>& good) {
                      Context c = CurrentContext();
                      // The digests are changed along with the file identities, because other
                      // identities with matching digests are still accepted as the same fonts.
                      c.fonts = std::string(64, '0') + " " + std::string(64, '0');
                      c.fontFiles = {"/fonts/Other.ttf 1 1.0", "/fonts/Other-Bold.ttf 1 1.0"};
                      Write(f, startup_texts::Encode(c, good));
                    },
                    "other fonts"},
        RebuiltCase{"OtherLibraryFiles",
                    [](const std::string& f, const std::vector<Entry>& good) {
                      Context c = CurrentContext();
                      // Keeps the path and changes the rest of the identity, while the version
                      // text stays right, so the file identity alone must lead to the refusal.
                      c.libraryFiles[0] = TextLibraryFiles()[0] + " 1 1.0";
                      Write(f, startup_texts::Encode(c, good));
                    },
                    "other text libraries"},
        RebuiltCase{"OtherLibraryVersions",
                    [](const std::string& f, const std::vector<Entry>& good) {
                      // The same files but not the versions loaded: found once the module is.
                      Context c = CurrentContext();
                      // Here the library files match and just the version text differs, so
                      // comparing the files is not enough to refuse it.
                      c.libraries = "SDL_ttf 2.0.0 FreeType 1.0.0 HarfBuzz 1.0.0";
                      std::vector<Entry> wrong = good;
                      // Fills the pixels with opaque magenta, so any of them reaching the rebuilt
                      // file would differ from the fresh rasterisation.
                      for (Entry& e : wrong) std::fill(e.pixels.argb.begin(), e.pixels.argb.end(), 0xFFFF00FFu);
                      Write(f, startup_texts::Encode(c, wrong));
                    },
                    "other text libraries"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse of the case with other fonts: the paths and identities differ but the digests are
// right. The text must come from the file, and the file must still be written again with the
// current identities, although its texts did not change.
TEST_F(StartupTextCacheTest, TheSameFontsInTouchedFilesAreTheSameFonts) {
  const std::vector<TextRequest> texts{Request("Daily course")};
  Context c = CurrentContext();
  c.fontFiles = {"/fonts/Copied.ttf 1 1.0", "/fonts/Copied-Bold.ttf 1 1.0"};
  Write(file, startup_texts::Encode(c, Rasterised(texts)));
  EXPECT_EQ(Run(texts).hits, 1u) << "the digests matched";
  std::string bytes, why;
  Context stored;
  std::vector<Entry> entries;
  ASSERT_TRUE(ReadWholeFile(file, bytes) && startup_texts::Decode(bytes, stored, entries, why)) << why;
  EXPECT_EQ(stored.fontFiles, CurrentContext().fontFiles) << "the files are named as they are now";
}

TEST_F(StartupTextCacheTest, FontsOfTheAssetsFolderAreOtherFonts) {
  const std::vector<TextRequest> texts{Request("Daily course")};
  // Fills the cache file using the default fonts, so the next start has a valid file to refuse.
  Run(texts);
  // A game shipping its own font: the same name, another face.
  fs::create_directories(dir / "assets" / "fonts");
  // The oblique face is stored under the regular face's file name, so a comparison by name would
  // miss the change. The copy throws and fails the test if the DejaVu fonts are not installed at
  // this path.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", dir / "assets" / "fonts" / "DejaVuSans.ttf");
  Fonts own((dir / "assets").string());
  const Start start = Run(texts, own);
  EXPECT_EQ(start.hits, 0u);
  EXPECT_NE(start.refusal.find("other fonts"), std::string::npos) << start.refusal;
}

}  // namespace
}  // namespace eng

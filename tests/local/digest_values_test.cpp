// The game's digests keep the values earlier versions wrote and the server expects: the
// daily seed, the content digest recordings carry and the preference file's key
// fingerprint and signature. The values were worked out apart from the game (Python's
// hashlib and hmac), so a change of the library behind them cannot move them unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/daily_course.h"
#include "platform/local/pref_file.h"
#include "replay/build_info.h"

namespace fs = std::filesystem;

namespace {

std::string HexOf(const std::array<std::uint8_t, 32>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(DigestValues, TheDailySeedIsTheFirstEightBytesOfTheDaysDigest) {
  struct Case {
    const char* day;
    std::uint64_t seed;
  };
  for (const Case& c : {Case{"2026-12-30", 7805485893844328949ull}, Case{"2000-02-29", 17492197857503170501ull}})
    EXPECT_EQ(daily::Seed(c.day), c.seed) << c.day;
}

TEST(DigestValues, TheContentDigestCoversEachSceneFilesNameLengthAndBytes) {
  const fs::path root = fs::path(::testing::TempDir()) / "vaylo-digest-values";
  fs::remove_all(root);
  fs::create_directories(root / "scene" / "b");
  std::ofstream(root / "scene" / "a.json") << "{}";
  std::ofstream(root / "scene" / "b" / "c.json") << "[1]";
  std::string error;
  EXPECT_EQ(HexOf(replay::ContentDigest(root.string(), &error)),
            "551c2e4a443baf412abced9df15d260a0c082e93780e8d3b2f20f48663b33c08");
  EXPECT_EQ(error, "");
  fs::remove_all(root);
}

TEST(DigestValues, ThePreferenceFileNamesItsKeyAndSignsAsBefore) {
  std::string key;
  for (int i = 0; i < 32; ++i) key += static_cast<char>(i);
  const auto file = nlohmann::json::parse(eng::prefs_file::Encode({}, key));
  EXPECT_EQ(file.at("keyId"), "f249472dc09262e0");
  EXPECT_EQ(file.at("signature"), "c4bb10c3a632eacfbb39f218b18c9a23a81f82174869049b21069f956b51b0f5");
}

}  // namespace

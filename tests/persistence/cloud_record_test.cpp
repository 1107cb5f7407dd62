// The cloud record on the real game: records read into a few starting stores (the merge
// field by field, the option fields, short, empty, junk, huge, negative and out-of-range
// records), and the record the writer builds.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "persistence/cloud_merge.h"
#include "tests/game/test_game.h"
#include "tests/persistence/record_checks.h"

namespace gametest {
namespace {

// Stores the reader meets. The game has not loaded progress yet (the consent panel is
// up, as at the first start after consent), so only the store says what is owned.
enum class Device {
  Fresh,      // nothing stored
  Owner,      // plays 5 and progress everywhere: colour option, guidance line and black background on
  CustomOn,   // plays 5, the custom background owned and switched on
};

void Prepare(MemoryPrefs& p, Device d) {
  switch (d) {
    case Device::Fresh: break;
    case Device::Owner:
      for (auto [k, v] : std::map<std::string, int>{{"plays", 5}, {"bscore", 900}, {"bscore2", 400}, {"revv", 30},
                                                    {"start", 100}, {"start2", 50}, {"clvl", 7}, {"hln", 9},
                                                    {"gbbg", 9}})
        p.SetInt(k, v);
      p.SetBool("cancc", true);
      break;
    case Device::CustomOn:
      p.SetInt("plays", 5);
      p.SetInt("gcbg", 7);
      break;
  }
}

using Keys = std::map<std::string, std::optional<int>>;  // nullopt: the key is absent

struct RecordCase {
  const char* name;
  std::string record;
  Device device;
  Keys keys;  // store after the read (and the LoadLocal that ends it)
  bool colour, customBg, customBgOn, helpLine, blackBg;
};

// The store of an owner left as it was, with one more load counted.
const Keys kOwnerUnchanged{{"plays", 6}, {"bscore", 900}, {"bscore2", 400}, {"revv", 30}, {"start", 100},
                           {"start2", 50}, {"clvl", 7},   {"hln", 9},       {"gbbg", 9},  {"gcbg", std::nullopt}};

// The same, with the custom background gained (stored owned and switched off).
Keys OwnerGainingCustomBackground() {
  Keys k = kOwnerUnchanged;
  k["gcbg"] = 5;
  return k;
}

std::string Huge(char c) { return std::string(1 << 20, c); }

const RecordCase kRecords[] = {
    // The example player: best heights 152 and 83, 12 revives, a checkpoint at 150, 37 loads,
    // the colour option, the guidance line shown, campaign level 4.
    {"example record on a fresh device", "152|83|12|150|0|37|7|0|0|9|0|4|1", Device::Fresh,
     {{"bscore", 152}, {"bscore2", 83}, {"revv", 12}, {"start", 150}, {"start2", 0}, {"plays", 38}, {"clvl", 4},
      {"hln", 9}, {"gbbg", std::nullopt}, {"gcbg", std::nullopt}},
     true, false, false, true, false},
    // What the writer gives with nothing stored: nothing to take.
    {"all-zero record", "0|0|0|0|0|0|0|0|0|0|0|0|1", Device::Fresh,
     {{"plays", 2}, {"bscore", std::nullopt}, {"revv", 0}, {"hln", std::nullopt}},
     false, false, false, false, false},
    // As many loads as the device: the device's revives and checkpoints stay, the bests do
    // not fall, and an option owned in the record is owned here too.
    {"as many loads as the device", "1|1|1|1|1|5|7|7|0|9|9|1|1", Device::Owner, OwnerGainingCustomBackground(),
     true, true, false, true, true},
    // One load more: revives and checkpoints follow the record, but bests, level and
    // owned options never fall below the device's own.
    {"one load more keeps the higher bests", "10|11|1|0|2|6|0|0|0|0|0|1|1", Device::Owner,
     {{"bscore", 900}, {"bscore2", 400}, {"revv", 1}, {"start", 0}, {"start2", 2}, {"plays", 7}, {"clvl", 7},
      {"hln", 9}, {"gbbg", 9}, {"cancc", 1}},
     true, false, false, true, true},
    {"one load more with higher bests", "1000|500|1|0|2|6|0|0|0|0|0|9|1", Device::Owner,
     {{"bscore", 1000}, {"bscore2", 500}, {"revv", 1}, {"plays", 7}, {"clvl", 9}},
     true, false, false, true, true},
    // Keeps the colour option, gains the custom background (owned, off), keeps the line and black.
    {"gains the custom background", "5|5|5|5|5|9|0|5|0|0|0|2|1", Device::Owner,
     {{"bscore", 900}, {"revv", 5}, {"start", 5}, {"plays", 10}, {"clvl", 7}, {"gcbg", 5}, {"hln", 9}, {"gbbg", 9}},
     true, true, false, true, true},
    {"custom background already owned and on", "5|5|5|5|5|9|0|7|0|8|8|2|1", Device::CustomOn,
     {{"gcbg", 7}, {"hln", 8}, {"gbbg", 8}, {"plays", 10}},
     false, true, true, true, true},
    // Both sides own the two options: the switches follow the side with more loads.
    {"newer record switches the options off", "0|0|30|0|0|9|0|0|0|8|8|0|1", Device::Owner,
     {{"hln", 8}, {"gbbg", 8}, {"bscore", 900}, {"revv", 30}, {"plays", 10}},
     true, false, false, true, true},
    {"older record leaves the switches", "0|0|0|0|0|3|0|0|0|8|8|0|1", Device::Owner, kOwnerUnchanged,
     true, false, false, true, true},
    {"loads not a number", "1|2|3|4|5|x|7|7|0|9|9|3|1", Device::Owner, OwnerGainingCustomBackground(),
     true, true, false, true, true},
    {"loads beyond 32 bits", "1|2|3|4|5|9999999999|7|7|0|9|9|3|1", Device::Owner, OwnerGainingCustomBackground(),
     true, true, false, true, true},
    // Eleven fields: no campaign level, so the device's stays.
    {"eleven fields", "20|21|22|23|24|50|0|0|0|8|8", Device::Owner,
     {{"bscore", 900}, {"revv", 22}, {"start2", 24}, {"plays", 51}, {"clvl", 7}, {"hln", 8}, {"gbbg", 8}},
     true, false, false, true, true},
    // Twelve fields: the level is there.
    {"twelve fields", "20|21|22|23|24|50|0|0|0|8|8|12", Device::Owner, {{"clvl", 12}, {"plays", 51}},
     true, false, false, true, true},
    // Ten fields: a damaged record. Its bests, loads and options can only add; what goes
    // both ways stays the device's.
    {"ten fields", "1|2|3|4|5|99|7|7|0|9", Device::Owner,
     {{"bscore", 900}, {"revv", 30}, {"start", 100}, {"plays", 100}, {"gcbg", 5}, {"hln", 9}},
     true, true, false, true, true},
    {"a short record with a higher best", "2000|3", Device::Owner, {{"bscore", 2000}, {"bscore2", 400}, {"revv", 30}},
     true, false, false, true, true},
    {"empty", "", Device::Owner, kOwnerUnchanged, true, false, false, true, true},
    {"only separators", "||||||||||||", Device::Owner, kOwnerUnchanged, true, false, false, true, true},
    // Blanks and a sign are allowed; junk, a second sign or a value beyond 32 bits is no
    // number and takes nothing; a negative checkpoint is not taken.
    {"blanks, signs and junk", " 7 |+8|12abc|--4|-40|\t50\n|0|0|0|0|0|2147483648|1", Device::Fresh,
     {{"bscore", 7}, {"bscore2", 8}, {"revv", 0}, {"start", 0}, {"start2", 0}, {"plays", 51}, {"clvl", 1}},
     false, false, false, false, false},
    // Negative and junk values in a newer record take nothing from the device.
    {"hostile negatives", "-5|-5|-5|-5|-5|99|-7|-7|-1|-9|-9|-3|-1", Device::Owner,
     {{"bscore", 900}, {"bscore2", 400}, {"revv", 30}, {"start", 100}, {"start2", 50}, {"plays", 100}, {"clvl", 7},
      {"hln", 9}, {"gbbg", 9}, {"gcbg", std::nullopt}},
     true, false, false, true, true},
    {"hostile junk in a newer record", "a|b|c|d|e|99|f|g|h|i|j|k|l", Device::Owner,
     {{"bscore", 900}, {"revv", 30}, {"start", 100}, {"start2", 50}, {"plays", 100}, {"clvl", 7}, {"hln", 9}},
     true, false, false, true, true},
    {"not UTF-8", "\xff\xfe|3|3|3|3|40|7|0|0|0|0|3|\xc3", Device::Fresh,
     {{"bscore", std::nullopt}, {"bscore2", 3}, {"revv", 3}, {"plays", 41}, {"clvl", 3}},
     true, false, false, false, false},
    {"a megabyte of digits in one field", Huge('9') + "|3|3|3|3|40|0|0|0|0|0|3|1", Device::Fresh,
     {{"bscore", std::nullopt}, {"bscore2", 3}, {"plays", 41}},
     false, false, false, false, false},
    // Values beyond 2 * 10^9 are out of range: nothing is taken from them. The load count
    // stops at the largest an int holds instead of wrapping to a negative one.
    {"values out of range", "1|2000000001|2000000001|1|1|2147483647|0|0|0|0|0|1|1", Device::Fresh,
     {{"plays", 2147483647}, {"bscore", 1}, {"bscore2", std::nullopt}, {"revv", 0}},
     false, false, false, false, false},
    {"values at the edge of the range", "2000000000|1|1|1|1|2000000000|0|0|0|0|0|1|1", Device::Fresh,
     {{"plays", 2000000001}, {"bscore", 2000000000}, {"revv", 1}}, false, false, false, false, false},
    {"a megabyte of separators", Huge('|'), Device::Owner, kOwnerUnchanged, true, false, false, true, true},
};

class RecordReadTest : public TestGame, public ::testing::WithParamInterface<RecordCase> {
 protected:
  void SetUp() override {}
  void PrepareStore() override { Prepare(fake.prefs, GetParam().device); }
};

TEST_P(RecordReadTest, MergesFieldByField) {
  const RecordCase& c = GetParam();
  TestGame::SetUp();
  ASSERT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  gm->StringToGameData(c.record);
  for (const auto& [key, want] : c.keys) {
    if (!want) {
      EXPECT_FALSE(fake.prefs.HasKey(key)) << key;
    } else if (key == "cancc") {
      EXPECT_EQ(fake.prefs.GetBool(key), *want != 0) << key;
    } else {
      EXPECT_TRUE(fake.prefs.HasKey(key)) << key;
      EXPECT_EQ(fake.prefs.GetInt(key), *want) << key;
    }
  }
  EXPECT_EQ(gm->gotColorChanger, c.colour);
  EXPECT_EQ(gm->gotCustomBG, c.customBg);
  EXPECT_EQ(gm->isCustomBG, c.customBgOn);
  EXPECT_EQ(gm->gotHelpLine, c.helpLine);
  EXPECT_EQ(gm->gotBlackBG, c.blackBg);
  // The in-memory figures follow the store.
  EXPECT_EQ(gm->revives, fake.prefs.GetInt("revv"));
  EXPECT_EQ(gm->plays, fake.prefs.GetInt("plays"));
  EXPECT_EQ(gm->start2, fake.prefs.GetInt("start2"));
  // The last step is always the local load, which takes the waiting overlay away.
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  // What would be written back is never worse than the record: no best, load count or
  // level below it, no option it owns missing.
  EXPECT_EQ(WorseThan(cloud::ParseRecord(gm->GameDataToString()), cloud::ParseRecord(c.record)), "");
}

INSTANTIATE_TEST_SUITE_P(Records, RecordReadTest, ::testing::ValuesIn(kRecords), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(TestGame, AColourOptionGainedOnAFreshDeviceShowsBlackUntilChanged) {
  gm->StringToGameData("0|0|0|0|0|9|7|0|0|0|0|1|1");
  EXPECT_TRUE(gm->gotColorChanger);
  for (float v : {gm->rValue.get(), gm->gValue.get(), gm->bValue.get(), gm->rValue2.get(), gm->bValue2.get()})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(gm->playerSprite->color.r, 0.0f);
}

TEST_F(TestGame, ACustomBackgroundGainedFromTheCloudIsOwnedAtTheNextStart) {
  gm->StringToGameData("0|0|0|0|0|99|0|7|0|0|0|1|1");
  ASSERT_TRUE(gm->gotCustomBG);
  // The next start of the game loads from the store alone.
  world.reset();
  world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  gm = world->gm;
  Frame();
  EXPECT_TRUE(gm->gotCustomBG);
  EXPECT_FALSE(gm->isCustomBG);
}

// ---- writing ----

TEST_F(TestGame, TheWriterReadsTheStoreAndPairsTheTwoOwnedOptions) {
  fake.prefs.values.clear();
  EXPECT_EQ(gm->GameDataToString(), "0|0|0|0|0|0|0|0|0|0|0|0|1");
  for (auto [k, v] : std::map<std::string, int>{
           {"bscore", 152}, {"bscore2", 83}, {"revv", 12}, {"start", 150}, {"plays", 37}, {"clvl", 4}})
    fake.prefs.SetInt(k, v);
  gm->revives = 99;  // the running copy is not what is written
  gm->gotColorChanger = true;
  gm->gotHelpLine = true;
  gm->helpLineEnabled = true;
  EXPECT_EQ(gm->GameDataToString(), "152|83|12|150|0|37|7|0|0|9|0|4|1");
  gm->gotColorChanger = false;
  gm->gotCustomBG = true;
  gm->gotBlackBG = true;
  fake.prefs.SetInt("bscore", -3);
  EXPECT_EQ(gm->GameDataToString(), "-3|83|12|150|0|37|0|7|0|9|8|4|1");
}

TEST_F(TestGame, WhatTheWriterWritesTheReaderTakesBack) {
  for (auto [k, v] : std::map<std::string, int>{
           {"bscore", 321}, {"bscore2", 45}, {"revv", 6}, {"start", 75}, {"start2", 25}, {"plays", 12}, {"clvl", 9}})
    fake.prefs.SetInt(k, v);
  gm->gotColorChanger = true;
  gm->gotBlackBG = true;
  gm->isBlackBG = true;
  const std::string record = gm->GameDataToString();
  fake.prefs.values.clear();
  fake.prefs.SetBool("policy", true);
  gm->gotColorChanger = false;
  gm->gotBlackBG = false;
  gm->isBlackBG = false;
  gm->StringToGameData(record);
  for (auto [k, v] : std::map<std::string, int>{
           {"bscore", 321}, {"bscore2", 45}, {"revv", 6}, {"start", 75}, {"start2", 25}, {"plays", 13}, {"clvl", 9},
           {"gbbg", 9}, {"hln", 0}})
    EXPECT_EQ(fake.prefs.GetInt(k), v) << k;
  EXPECT_TRUE(gm->gotColorChanger && gm->gotBlackBG && gm->isBlackBG);
}

}  // namespace
}  // namespace gametest

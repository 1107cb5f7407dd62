// What the randomized models of the cloud save share: the progress that may only grow
// (Held, read from an installation's store or from a saved record) and the player's
// actions on a running installation, the same for the local folder and for our server, and
// the driver of a shard's schedules.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "persistence/cloud_merge.h"
#include "tests/game/fakes.h"

namespace gametest {

// What may only grow: the bests of both modes, the campaign level and the owned options.
struct Held {
  int best = 0, best2 = 0, level = 0;
  bool colour = false, customBg = false, helpLine = false, blackBg = false;

  static Held Of(const MemoryPrefs& p) {
    Held h;
    h.best = p.GetInt("bscore");
    h.best2 = p.GetInt("bscore2");
    h.level = p.GetInt("clvl");
    h.colour = p.GetBool("cancc");
    h.customBg = p.GetInt("gcbg") == 7 || p.GetInt("gcbg") == 5;
    h.helpLine = cloud::Owns(p.GetInt("hln"));
    h.blackBg = cloud::Owns(p.GetInt("gbbg"));
    return h;
  }
  static Held Of(const std::string& record) {
    const cloud::Record r = cloud::ParseRecord(record);
    Held h;
    h.best = r.field[1].value_or(0);
    h.best2 = r.field[2].value_or(0);
    h.level = r.field[12].value_or(0);
    h.colour = r.field[7] == 7;
    h.customBg = r.field[8] == 7;
    h.helpLine = cloud::Owns(r.field[10].value_or(0));
    h.blackBg = cloud::Owns(r.field[11].value_or(0));
    return h;
  }
  void Raise(const Held& o) {
    best = std::max(best, o.best);
    best2 = std::max(best2, o.best2);
    level = std::max(level, o.level);
    colour |= o.colour;
    customBg |= o.customBg;
    helpLine |= o.helpLine;
    blackBg |= o.blackBg;
  }
  // What of `floor` this lacks, or "".
  std::string Below(const Held& floor) const {
    std::ostringstream s;
    if (best < floor.best) s << " best " << best << "<" << floor.best;
    if (best2 < floor.best2) s << " best2 " << best2 << "<" << floor.best2;
    // The store writes level 1 only once the campaign is first shown; 0 and 1 are alike.
    if (std::max(level, 1) < floor.level) s << " level " << level << "<" << floor.level;
    if (floor.colour && !colour) s << " colour option lost";
    if (floor.customBg && !customBg) s << " custom background lost";
    if (floor.helpLine && !helpLine) s << " guidance line lost";
    if (floor.blackBg && !blackBg) s << " black background lost";
    return s.str();
  }
  std::string Text() const {
    std::ostringstream s;
    s << best << "/" << best2 << " L" << std::max(level, 1) << " " << colour << customBg << helpLine << blackBg;
    return s.str();
  }
};


// The player's actions on a running installation: 0 to 2 a new best, 3 a campaign level,
// 4 and 5 a buy, 6 a checkpoint, 7 the hidden panel, 8 the save button, 9 a login from
// the menu, 10 one from the settings (the wipe confirmed), 11 a log-out (confirmed), 12 a
// quit, 13 a kill. `roll(n)` is the schedule's 0..n-1. Returns what was done, for the log
// ("" when the action did not apply).
constexpr int kPlayerActions = 14;

template <class Game>
std::string PlayerAction(Game& d, int what, const std::function<int(int)>& roll) {
  switch (what) {
    case 0: case 1: case 2: {
      const bool normal = roll(2) == 0;
      d.gm->campaignMode = false;
      d.gm->normalGameMode = normal;
      const int score = d.prefs.GetInt(normal ? "bscore" : "bscore2") + 1 + roll(260);
      d.gm->SaveNewHighscore(score, false);
      return std::string("new best ") + (normal ? "" : "(rain) ") + std::to_string(score);
    }
    case 3:
      d.gm->campaignMode = true;
      d.gm->LoadBestScore();
      d.gm->FinishCampaignLevel();
      return "campaign level done";
    case 4: case 5: {
      static const char* const kBuys[] = {"BuyHelpLine", "BuyBlackBG", "BuyCustomBG", "BuyCustomization"};
      const char* buy = kBuys[roll(4)];
      d.Call(buy);
      return std::string(buy) + " with " + std::to_string(d.prefs.GetInt("revv")) + " revives";
    }
    case 6:
      d.gm->campaignMode = false;
      d.gm->normalGameMode = true;
      d.gm->camTransform->setPosition({0, static_cast<float>(d.gm->start + 25 * (1 + roll(4))), 0});
      d.Call("BuyCheckpoint");
      d.gm->camTransform->setPosition({0, 0, 0});
      return "checkpoint bought";
    case 7:
      for (char c : std::string("1121121121121")) d.Call(c == '1' ? "SecretButton1" : "SecretButton2");
      d.Call("SecretButton3");
      d.Call("CloseSecCanvas");
      return "hidden panel";
    case 8: d.Call("SaveGPGdata"); return "save button";
    case 9:
      if (d.services->signedIn()) return "";
      d.Call("OpenGPGmenu");
      d.Call("LoginToGPG");
      d.Call("CloseGPGmenu");
      return "menu login";
    case 10:
      if (d.services->signedIn()) return "";
      d.Call("OpenSettings");
      d.Call("LoginToGPG");
      if (d.Showing(d.gm->warningGPGLogin)) d.Call("EnableGPG");
      return "settings login (confirmed wipe)";
    case 11:
      if (!d.services->signedIn()) return "";
      d.Call("DisableGPG");
      return "log-out (confirmed wipe)";
    case 12: d.Quit(); return "quit";
    default: d.Kill(); return "killed";
  }
}

// The schedules of one gtest shard: shard k of `shards` runs the seeds k + 1,
// k + 1 + shards, ... up to VAYLO_CLOUD_SCHEDULES (else `schedules`), stopping at the first
// failure, which names its seed; VAYLO_CLOUD_SEED=S runs that one seed alone, in shard 0.
inline void RunShardSchedules(std::uint64_t shard, std::uint64_t shards, std::uint64_t schedules,
                              const std::function<std::string(std::uint64_t)>& run) {
  if (const char* one = std::getenv("VAYLO_CLOUD_SEED"); one && *one) {
    if (shard != 0) GTEST_SKIP() << "the one seed runs in shard 0";
    const std::uint64_t seed = std::strtoull(one, nullptr, 10);
    EXPECT_EQ(run(seed), "") << "seed " << seed;
    return;
  }
  if (const char* n = std::getenv("VAYLO_CLOUD_SCHEDULES"); n && *n) schedules = std::strtoull(n, nullptr, 10);
  for (std::uint64_t seed = shard + 1; seed <= schedules; seed += shards) {
    const std::string failure = run(seed);
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << " (rerun with VAYLO_CLOUD_SEED=" << seed << "): " << failure;
      return;
    }
  }
}

}  // namespace gametest

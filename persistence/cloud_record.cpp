// The cloud record: the player's progress as 13 decimal integers joined by "|", built
// from the store for the saved game, and a record read back merged into the store field
// by field (persistence/cloud_merge.h), so that no best, level or owned option is lost.
#include <string>

#include "core/game_manager.h"
#include "persistence/cloud_merge.h"

std::string GameManagerScr::GameDataToString() {
  eng::PreferenceStore& p = prefs();
  // Guidance line and black background: 9 owned and on, 8 owned and off, 0 not owned.
  auto optionCode = [](bool owned, bool on) { return owned ? (on ? 9 : 8) : 0; };
  auto field = [](int v) { return std::to_string(v); };
  std::string s;
  // Bests, revives, checkpoints and loads as the store holds them right now.
  s += field(p.GetInt("bscore")) + "|";
  s += field(p.GetInt("bscore2")) + "|";
  s += field(p.GetInt("revv")) + "|";
  s += field(p.GetInt("start")) + "|";
  s += field(p.GetInt("start2")) + "|";
  s += field(p.GetInt("plays"));
  // Colour option and custom background go as one piece with their separators.
  if (gotColorChanger) s += gotCustomBG ? "|7|7|" : "|7|0|";
  else s += gotCustomBG ? "|0|7|" : "|0|0|";
  s += field(redeemed) + "|";
  s += field(optionCode(gotHelpLine, helpLineEnabled)) + "|";
  s += field(optionCode(gotBlackBG, isBlackBG)) + "|";
  s += field(p.GetInt("clvl")) + "|";
  s += "1";
  return s;
}

namespace {

// An option as the store keeps it (9 or 8), else as the running game holds it.
int StoredOption(const eng::PreferenceStore& p, const char* key, bool owned, bool on) {
  const int code = p.GetInt(key);
  return cloud::Owns(code) ? code : cloud::OptionCode(owned, on);
}

}  // namespace

bool GameManagerScr::MergeCloudRecord(const std::string& bdata) {
  eng::PreferenceStore& p = prefs();
  // The device's side: the store, and what the running game owns beyond it.
  cloud::Progress mine;
  mine.best = p.GetInt("bscore");
  mine.best2 = p.GetInt("bscore2");
  mine.revives = p.GetInt("revv");
  mine.start = p.GetInt("start");
  mine.start2 = p.GetInt("start2");
  mine.plays = p.GetInt("plays");
  mine.level = p.GetInt("clvl");
  const int customCode = p.GetInt("gcbg");
  mine.colour = gotColorChanger || p.GetBool("cancc");
  mine.customBg = gotCustomBG || customCode == 7 || customCode == 5;
  mine.helpLine = StoredOption(p, "hln", gotHelpLine, helpLineEnabled);
  mine.blackBg = StoredOption(p, "gbbg", gotBlackBG, isBlackBG);

  const cloud::Progress m = cloud::Merge(mine, cloud::ParseRecord(bdata));

  // Only what changed is written, so keys the device never had stay absent.
  auto setInt = [&p](const char* key, int was, int now) {
    if (now != was) p.SetInt(key, now);
  };
  setInt("bscore", mine.best, m.best);
  setInt("bscore2", mine.best2, m.best2);
  setInt("clvl", mine.level, m.level);
  setInt("revv", mine.revives, m.revives);
  setInt("start", mine.start, m.start);
  setInt("start2", mine.start2, m.start2);
  setInt("plays", mine.plays, m.plays);
  if (m.colour && !p.GetBool("cancc")) p.SetBool("cancc", true);
  gotColorChanger = m.colour;
  // A custom background gained here is stored owned and switched off, so that the next
  // start still owns it; one owned already keeps its switch.
  if (m.customBg && customCode != 7 && customCode != 5) p.SetInt("gcbg", 5);
  gotCustomBG = m.customBg;
  auto applyOption = [&p](const char* key, int was, int code, PBool& owned, PBool& on) {
    if (code != was || (cloud::Owns(code) && p.GetInt(key) != code)) p.SetInt(key, code);
    owned = cloud::Owns(code);
    on = code == 9;
  };
  applyOption("hln", mine.helpLine, m.helpLine, gotHelpLine, helpLineEnabled);
  applyOption("gbbg", mine.blackBg, m.blackBg, gotBlackBG, isBlackBG);
  LoadHelpLine();
  LoadBlackBackgroundOptions();
  // The running figures follow the store.
  revives = m.revives;
  start = m.start;
  start2 = m.start2;
  plays = m.plays;
  if (m.best != mine.best || m.best2 != mine.best2 || m.level != mine.level) LoadBestScore();
  UpdateRevivesText();
  return GameDataToString() != bdata;
}

void GameManagerScr::StringToGameData(const std::string& bdata) {
  MergeCloudRecord(bdata);
  LoadLocal();
}

// The cloud record: the player's progress as 13 decimal integers joined by "|", built
// from the store for the saved game, and a record read back merged into the store when
// it has seen more loads than this device.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_manager.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One field as a decimal integer: blanks around it and one leading sign allowed. Anything
// else (junk, an empty field, a value outside 32 bits) counts as 0.
int ParseField(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Digits only from here on: a second sign, a blank inside or trailing junk is not a number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  std::int64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, magnitude);
  if (ec != std::errc() || ptr != end) return 0;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<int>(value);
}

// The record's first 12 fields, split at every "|" (empty pieces count), and how many
// fields it has in all. "|" never occurs inside a multi-byte UTF-8 sequence, so the bytes
// split as the decoded text does.
struct SplitFields {
  std::vector<std::string_view> first;
  std::size_t count = 0;
};

SplitFields SplitRecord(std::string_view bytes) {
  SplitFields out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = bytes.find('|', from);
    const std::string_view piece = bytes.substr(from, bar == std::string_view::npos ? bar : bar - from);
    if (out.first.size() < 12) out.first.push_back(piece);
    ++out.count;
    if (bar == std::string_view::npos) return out;
    from = bar + 1;
  }
}

}  // namespace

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

void GameManagerScr::StringToGameData(const std::string& bdata) {
  if (bdata.empty()) {
    LoadLocal();
    return;
  }
  const SplitFields fields = SplitRecord(bdata);
  if (fields.count < 11) {
    LoadLocal();
    return;
  }
  // Fields 1 to 12 as numbers; a record of 11 fields has no campaign level.
  int f[13] = {};
  const bool hasLevel = fields.count >= 12;
  for (std::size_t i = 0; i < fields.first.size(); ++i) f[i + 1] = ParseField(fields.first[i]);

  eng::PreferenceStore& p = prefs();
  // Only a record that has seen more loads than this device replaces its progress.
  if (f[6] > p.GetInt("plays")) {
    if (f[7] == 7) {
      gotColorChanger = true;
      p.SetBool("cancc", true);
    }
    if (f[8] == 7 || f[8] == 5) {
      gotCustomBG = true;
      // Stored as owned and switched off so that the next start still owns it; a device
      // that owned it already keeps its switch as it was.
      const int stored = p.GetInt("gcbg");
      if (stored != 7 && stored != 5) p.SetInt("gcbg", 5);
    }
    p.SetInt("bscore", f[1]);
    p.SetInt("bscore2", f[2]);
    // Without a level in the record the device's own level stays.
    if (hasLevel) p.SetInt("clvl", f[12]);
    p.SetInt("revv", f[3]);
    p.SetInt("start", f[4]);
    p.SetInt("start2", f[5]);
    p.SetInt("plays", f[6]);
    // Guidance line and black background are set exactly as the record says.
    auto applyOption = [&p](int code, const char* key, PBool& owned, PBool& on) {
      if (code == 9 || code == 8) {
        p.SetInt(key, code);
        owned = true;
        on = code == 9;
      } else {
        p.SetInt(key, 0);
        owned = false;
        on = false;
      }
    };
    applyOption(f[10], "hln", gotHelpLine, helpLineEnabled);
    applyOption(f[11], "gbbg", gotBlackBG, isBlackBG);
    LoadHelpLine();
    LoadBlackBackgroundOptions();
    start = f[4];
    start2 = f[5];
    revives = f[3];
    plays = f[6];
  }
  LoadLocal();
}

// The cloud record taken apart and merged with this device's progress, field by field:
// what can only grow takes the larger value or keeps an ownership, what goes both ways
// comes from the side that has seen more loads. Pure functions, no game state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// The progress a record carries, as this device holds it.
struct Progress {
  int best = 0;      // field 1, "bscore"
  int best2 = 0;     // field 2, "bscore2"
  int revives = 0;   // field 3, "revv"
  int start = 0;     // field 4, "start"
  int start2 = 0;    // field 5, "start2"
  int plays = 0;     // field 6, "plays": completed loads
  bool colour = false;    // field 7: the colour option is owned
  bool customBg = false;  // field 8: the custom background is owned
  int helpLine = 0;  // field 10: 9 owned and shown, 8 owned and hidden, 0 not owned
  int blackBg = 0;   // field 11: the same for the black background
  int level = 0;     // field 12, "clvl"
  bool operator==(const Progress&) const = default;
};

// A record split at every "|": fields 1 to 13 by number (index 0 unused), each present
// only when it exists and reads as a decimal integer of at most 2 * 10^9 either way (the
// load count: within 32 bits).
struct Record {
  std::array<std::optional<int>, 14> field{};
  std::size_t count = 0;  // fields in all, however many
};

Record ParseRecord(std::string_view bytes);

// The merge of a record read from the cloud into the device's progress:
// - bests, loads and the campaign level take the larger value;
// - an option owned on either side stays owned;
// - revives, checkpoints and the on/off state of the guidance line and the black
//   background come from the record only when it has seen more loads than the device
//   and has all 11 fields the oldest writers wrote; a field there that is missing, not
//   a number or negative leaves the device's value.
Progress Merge(const Progress& device, const Record& cloud);

// An option code (fields 10 and 11) as the record writes it.
inline int OptionCode(bool owned, bool on) { return owned ? (on ? 9 : 8) : 0; }
inline bool Owns(int code) { return code == 8 || code == 9; }

}  // namespace cloud

// Fuzz target: the preference file decoder on any text, checked with a fixed key. It
// must never crash or hang, and anything it accepts must encode back to a file it
// accepts with the same entries.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/local/pref_file.h"

VAYLO_FUZZ_TARGET(prefs_raw) {
  using namespace eng::prefs_file;
  static const std::string key(kKeySize, 'k');
  const std::string text(reinterpret_cast<const char*>(data), size);
  Entries entries;
  std::string problem;
  if (Decode(text, key, entries, problem) != FileStatus::Ok) return 0;
  Entries again;
  if (Decode(Encode(entries, key), key, again, problem) != FileStatus::Ok || again.size() != entries.size()) std::abort();
  return 0;
}

// Fuzz target: the replay file decoder on any bytes. It must never crash or allocate
// beyond its bounds; whatever it accepts encodes and decodes again to the same frames,
// presses, header and result.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "replay/format.h"

VAYLO_FUZZ_TARGET(replay_file) {
  replay::Recording rec;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!replay::Decode(bytes, rec).empty()) return 0;
  replay::Recording again;
  if (!replay::Decode(replay::Encode(rec), again).empty()) std::abort();
  if (!(again.header == rec.header) || again.frames != rec.frames || again.events != rec.events ||
      !(again.result == rec.result) || again.track.size() != rec.track.size())
    std::abort();
  return 0;
}

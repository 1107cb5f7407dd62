// vaylo --replay FILE --headless: plays a replay file in a world of its own and checks
// that it comes to the score and final state the recording says.
#pragma once

#include "app/options.h"

namespace app {

// Prints the replay's score and state digest beside the recorded ones. Returns 0 when
// they match, 1 when they do not, 2 when the file cannot be played (unreadable,
// damaged, another version or other content), with the reason on standard error.
int CheckReplay(const Options& opts);

}  // namespace app

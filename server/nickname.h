// The server's names for the nickname rule it shares with the game (common/nickname_rule.h):
// every submission passes it, and the store compares names by its keys.
#pragma once

#include "common/nickname_rule.h"

namespace vs {

using nickname::BannedWords;
using nickname::CountCodePoints;

}  // namespace vs

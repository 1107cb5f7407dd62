// Paths of this checkout and its build that tests need: the source folder (for the
// shipped content) and the helper programs that tests start.
#pragma once

#include <string>

namespace gametest {

std::string SourceDir();
const char* PrefsWriterPath();
// The game binary, for runs of the whole program.
const char* GameBinaryPath();
// The leaderboard and accounts server, for the game-services tests against it.
const char* ServerBinaryPath();

}  // namespace gametest

// Paths of this checkout and its build that tests need: the source folder (for the
// shipped content) and the helper programs that tests start.
#pragma once

#include <string>

namespace gametest {

std::string SourceDir();
const char* PrefsWriterPath();
const char* GamePath();  // the vaylo binary, for tests that run the whole game

}  // namespace gametest

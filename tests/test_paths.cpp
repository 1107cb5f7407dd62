// The only test file compiled with the checkout's paths (see tests/CMakeLists.txt).
#include "tests/test_paths.h"

namespace gametest {

std::string SourceDir() { return VAYLO_SOURCE_DIR; }
const char* PrefsWriterPath() { return VAYLO_PREFS_WRITER; }
const char* ServerBinaryPath() { return VAYLO_SERVER_BINARY; }

const char* GameBinaryPath() { return VAYLO_GAME_BINARY; }

}  // namespace gametest

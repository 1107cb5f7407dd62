// Fuzz target: the automation script parser on any text: a list of commands or an
// error with a line, never a crash.
#include <string>

#include "app/script.h"
#include "fuzz/fuzz_target.h"

VAYLO_FUZZ_TARGET(script) {
  (void)app::ParseScript(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

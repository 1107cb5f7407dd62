// Child process for the preference store's kill test: opens the store in the folder
// given, then raises a counter in a loop, four keys a step, until it is killed.
// Every complete state on disk has n == m, s == n copies of "x" (mod 64) and f == n/4.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/local/pref_store.h"
#include "platform/tamper.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prefs_writer DATA_DIR\n");
    return 2;
  }
  eng::FilePreferenceStore store(argv[1]);
  if (eng::TamperingReported()) {
    std::fprintf(stderr, "prefs_writer: the store reported tampering at open\n");
    return 3;
  }
  int n = store.GetInt("n");
  // Tell the parent the store is open, so that it kills us while writing.
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 4;
  // The last run may have been killed half-way through a step: the loop starts by
  // writing that step again, in order, so that every state stays a stage of one step.
  for (;; ++n) {
    store.SetInt("n", n);
    store.SetString("s", std::string(static_cast<std::size_t>(n % 64), 'x'));
    store.SetFloat("f", static_cast<float>(n) / 4.0f);
    store.SetInt("m", n);
    if (n % 16 == 0) store.Flush();
  }
}

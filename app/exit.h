// Leaving the game's process: once a session has put away everything the player owns,
// a headless run ends at once instead of freeing its world piece by piece.
#pragma once

namespace app {

// Builds whose leak checks must see every allocation freed (the sanitizers) keep the
// full teardown at exit.
#if defined(VAYLO_FULL_TEARDOWN)
inline constexpr bool kFullTeardown = true;
#else
inline constexpr bool kFullTeardown = false;
#endif

// Flushes the standard streams and ends the process with `code`, running no destructor
// and no exit handler: the caller has saved and flushed whatever must outlive it.
[[noreturn]] void LeaveProcess(int code);

}  // namespace app

// Loading the window module: a program that has it linked in (the tests) uses that copy;
// the game's program opens vaylo-window.so beside itself (a build tree), else in the
// library folder beside its own folder (an installed or unpacked tree), else in the
// installed library folder, the first time it needs a window.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/window.h"

// Defined by the module; present here only where the module's code is linked in.
extern "C" const app::WindowApi vaylo_window_api __attribute__((weak));

namespace app {

namespace {
struct Loaded {
  const WindowApi* api = nullptr;
  std::string error;
};

// The module's path, or empty when none is installed.
std::string ModulePath() {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(exe.parent_path() / "vaylo-window.so");
#ifdef VAYLO_MODULE_RELDIR
  // An installed tree moved elsewhere (an unpacked package): games/ and lib/ side by side.
  if (!ec) candidates.push_back(exe.parent_path().parent_path() / VAYLO_MODULE_RELDIR / "vaylo-window.so");
#endif
#ifdef VAYLO_INSTALL_LIBDIR
  candidates.push_back(fs::path(VAYLO_INSTALL_LIBDIR) / "vaylo-window.so");
#endif
  for (const fs::path& p : candidates)
    if (fs::is_regular_file(p, ec)) return p.string();
  return "";
}

void Load(Loaded& out) {
  if (&vaylo_window_api) {
    out.api = &vaylo_window_api;
    return;
  }
  const std::string path = ModulePath();
  if (path.empty()) {
    out.error = "the window module vaylo-window.so is not installed beside the game";
    return;
  }
  // Kept for the life of the process: windows and renderers made by it live till exit.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    out.error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return;
  }
  out.api = static_cast<const WindowApi*>(dlsym(lib, "vaylo_window_api"));
  if (!out.api) out.error = path + " is not the game's window module";
}
}  // namespace

const WindowApi* WindowModule(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { Load(loaded); });
  if (!loaded.api && error) *error = loaded.error;
  return loaded.api;
}

}  // namespace app

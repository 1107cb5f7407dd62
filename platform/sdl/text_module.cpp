// Loading the text module: a program that has it linked in (the tests) uses that copy;
// the window module opens vaylo-text.so from its own folder, the first time a text must
// be rasterised, or on a worker once the first frame is shown.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/sdl/text_raster.h"

// Defined by the text module; present here only where its code is linked in.
extern "C" const eng::TextModuleApi vaylo_text_api __attribute__((weak));

namespace eng {

namespace {

struct Loaded {
  std::once_flag once;
  std::atomic<bool> settled{false};
  const TextModuleApi* api = nullptr;
  std::string error;
  std::string versions;
  std::vector<std::string> files;
  std::thread aside;
  ~Loaded() {
    if (aside.joinable()) aside.join();
  }
};

Loaded& State() {
  static Loaded loaded;
  return loaded;
}

// vaylo-text.so beside the library holding this code (the window module), else beside the program.
std::string ModulePath() {
  namespace fs = std::filesystem;
  Dl_info info{};
  std::error_code ec;
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname && *info.dli_fname) {
    const fs::path beside = fs::path(info.dli_fname).parent_path() / "vaylo-text.so";
    if (fs::is_regular_file(beside, ec)) return beside.string();
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::is_regular_file(exe.parent_path() / "vaylo-text.so", ec)) return (exe.parent_path() / "vaylo-text.so").string();
  return "";
}

void Load(Loaded& out) {
  if (&vaylo_text_api) {
    out.api = &vaylo_text_api;
  } else if (const std::string path = ModulePath(); path.empty()) {
    out.error = "the text module vaylo-text.so is not installed beside the window module";
  } else if (void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); !lib) {
    // Kept for the life of the process, as the window module is.
    const char* why = dlerror();
    out.error = "cannot load " + path + ": " + (why ? why : "unknown error");
  } else {
    out.api = static_cast<const TextModuleApi*>(dlsym(lib, "vaylo_text_api"));
    if (!out.api) out.error = path + " is not the game's text module";
  }
  // Asked here, while nothing else can be using the module's libraries.
  if (out.api) {
    out.versions = out.api->libraryVersions();
    out.files = out.api->libraryFiles();
  }
  out.settled = true;
}

}  // namespace

const TextModuleApi* TextModule(std::string* error) {
  Loaded& s = State();
  std::call_once(s.once, [&s] { Load(s); });
  if (!s.api && error) *error = s.error;
  return s.api;
}

void LoadTextModuleAside() {
  Loaded& s = State();
  static std::once_flag started;
  std::call_once(started, [&s] {
    if (!s.settled) s.aside = std::thread([] { TextModule(); });
  });
}

bool TextModuleSettled() { return State().settled; }

const std::string& TextLibraryVersions() {
  TextModule();
  return State().versions;
}

const std::vector<std::string>& TextLibraryFiles() {
  TextModule();
  return State().files;
}

}  // namespace eng

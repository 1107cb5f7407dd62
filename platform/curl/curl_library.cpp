// Loading libcurl with dlopen: every function looked up by name, and the global set-up
// done once, checked to be the thread-safe kind.
#include "platform/curl/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace eng {

namespace {
// Turns the shared library into a table of function pointers and remembers the outcome for the
// whole process. The first LoadCurl call runs Load, and later calls get that same result, so a
// failure is final and is not retried. Load sets ok as its last step; every earlier return leaves
// it false with the reason in error.
struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
};

// Only the first missing name is recorded: if two lookups fail, error still names the earlier one.
template <typename F>
bool Find(void* lib, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  if (!out && error.empty()) {
    error = "libcurl has no ";
    error += name;
  }
  return out != nullptr;
}

Loaded Load() {
  Loaded l;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
  // libcurl's symbols out of later libraries' lookups.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    l.error = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
    return l;
  }
  CurlApi& a = l.api;
  curl_version_info_data* (*version)(CURLversion) = nullptr;
  bool ok = Find(lib, "curl_version_info", version, l.error);
  // &= does not short-circuit, so the remaining lookups still run after a miss.
  ok &= Find(lib, "curl_global_init", a.global_init, l.error);
  ok &= Find(lib, "curl_easy_init", a.easy_init, l.error);
  ok &= Find(lib, "curl_easy_setopt", a.easy_setopt, l.error);
  ok &= Find(lib, "curl_easy_getinfo", a.easy_getinfo, l.error);
  ok &= Find(lib, "curl_easy_strerror", a.easy_strerror, l.error);
  ok &= Find(lib, "curl_easy_cleanup", a.easy_cleanup, l.error);
  ok &= Find(lib, "curl_multi_init", a.multi_init, l.error);
  ok &= Find(lib, "curl_multi_add_handle", a.multi_add_handle, l.error);
  ok &= Find(lib, "curl_multi_remove_handle", a.multi_remove_handle, l.error);
  ok &= Find(lib, "curl_multi_perform", a.multi_perform, l.error);
  ok &= Find(lib, "curl_multi_info_read", a.multi_info_read, l.error);
  ok &= Find(lib, "curl_multi_poll", a.multi_poll, l.error);
  ok &= Find(lib, "curl_multi_wakeup", a.multi_wakeup, l.error);
  ok &= Find(lib, "curl_multi_cleanup", a.multi_cleanup, l.error);
  ok &= Find(lib, "curl_slist_append", a.slist_append, l.error);
  ok &= Find(lib, "curl_slist_free_all", a.slist_free_all, l.error);
  if (!ok) return l;
  const curl_version_info_data* v = version(CURLVERSION_NOW);
  // Must come before global_init, which is only safe beside other threads when this feature bit is
  // set.
  if (!v || !(v->features & CURL_VERSION_THREADSAFE)) {
    l.error = "libcurl " + std::string(v && v->version ? v->version : "?") + " cannot be set up off the main thread";
    return l;
  }
  if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.error = "libcurl's set-up failed";
    return l;
  }
  l.ok = true;
  return l;  // the library stays loaded for the life of the process
}
}  // namespace

const CurlApi* LoadCurl(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  // Callers arriving during the load block here until loaded is filled, then read it without a
  // lock.
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.ok && error) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace eng

// The ICU table from ICU's libraries, opened on first use (common/icu_calls.h). ICU's
// exported names carry its major version (u_charType_72); the headers' own renaming
// gives them, and the libraries' names carry the same number.
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "common/icu_calls.h"

#define VAYLO_ICU_TEXT2(x) #x
#define VAYLO_ICU_TEXT(x) VAYLO_ICU_TEXT2(x)

namespace nickname {

namespace {

struct Loaded {
  IcuCalls calls{};
  std::string error;
};

void* Open(const char* name, std::string& error) {
  void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!lib && error.empty()) {
    const char* why = dlerror();
    error = std::string("cannot load ") + name + ": " + (why ? why : "unknown error");
  }
  return lib;
}

template <typename F>
void Find(void* lib, const char* name, F& out, std::string& error) {
  out = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
  if (!out && error.empty()) error = std::string("ICU has no ") + name;
}

Loaded Load() {
  Loaded l;
  // Kept for the life of the process, as a linked library would be.
  void* uc = Open("libicuuc.so." VAYLO_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), l.error);
  void* i18n = Open("libicui18n.so." VAYLO_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), l.error);
  IcuCalls& c = l.calls;
  Find(uc, VAYLO_ICU_TEXT(u_strFromUTF8), c.strFromUTF8, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_strFromUTF8WithSub), c.strFromUTF8WithSub, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_strToUTF8), c.strToUTF8, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_strToUpper), c.strToUpper, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_errorName), c.errorName, l.error);
  Find(uc, VAYLO_ICU_TEXT(unorm2_getNFKCInstance), c.getNFKCInstance, l.error);
  Find(uc, VAYLO_ICU_TEXT(unorm2_getNFDInstance), c.getNFDInstance, l.error);
  Find(uc, VAYLO_ICU_TEXT(unorm2_normalize), c.normalize, l.error);
  Find(i18n, VAYLO_ICU_TEXT(uspoof_open), c.spoofOpen, l.error);
  Find(i18n, VAYLO_ICU_TEXT(uspoof_getSkeleton), c.spoofGetSkeleton, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_charType), c.charType, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_isUWhiteSpace), c.isUWhiteSpace, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_isUAlphabetic), c.isUAlphabetic, l.error);
  Find(uc, VAYLO_ICU_TEXT(u_hasBinaryProperty), c.hasBinaryProperty, l.error);
  return l;
}

}  // namespace

const IcuCalls& Icu() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.error.empty()) throw std::runtime_error("the nickname rule needs ICU: " + loaded.error);
  return loaded.calls;
}

}  // namespace nickname

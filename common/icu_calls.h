// The ICU functions the nickname rule calls, through one table: the server links ICU and
// fills it at once (icu_linked.cpp); the game loads ICU's libraries the first time a name
// is checked (icu_loaded.cpp), since mapping and relocating them cost every start about a
// millisecond and most starts check no name.
#pragma once

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

namespace nickname {

struct IcuCalls {
  decltype(&u_strFromUTF8) strFromUTF8;
  decltype(&u_strFromUTF8WithSub) strFromUTF8WithSub;
  decltype(&u_strToUTF8) strToUTF8;
  decltype(&u_strToUpper) strToUpper;
  decltype(&u_errorName) errorName;
  decltype(&unorm2_getNFKCInstance) getNFKCInstance;
  decltype(&unorm2_getNFDInstance) getNFDInstance;
  decltype(&unorm2_normalize) normalize;
  decltype(&uspoof_open) spoofOpen;
  decltype(&uspoof_getSkeleton) spoofGetSkeleton;
  decltype(&u_charType) charType;
  decltype(&u_isUWhiteSpace) isUWhiteSpace;
  decltype(&u_isUAlphabetic) isUAlphabetic;
  decltype(&u_hasBinaryProperty) hasBinaryProperty;
};

// The table, ready on return (from any thread). Throws std::runtime_error saying why when
// ICU cannot be loaded.
const IcuCalls& Icu();

}  // namespace nickname

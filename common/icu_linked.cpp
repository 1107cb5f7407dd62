// The ICU table from the functions linked into the program (common/icu_calls.h).
#include "common/icu_calls.h"

namespace nickname {

const IcuCalls& Icu() {
  static const IcuCalls calls{&u_strFromUTF8,      &u_strFromUTF8WithSub,  &u_strToUTF8,   &u_strToUpper,
                              &u_errorName,        &unorm2_getNFKCInstance, &unorm2_getNFDInstance,
                              &unorm2_normalize,   &uspoof_open,           &uspoof_getSkeleton,
                              &u_charType,         &u_isUWhiteSpace,       &u_isUAlphabetic,
                              &u_hasBinaryProperty};
  return calls;
}

}  // namespace nickname

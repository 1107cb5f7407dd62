// Percent-encoding as the game's requests and the server's answers use it: every byte but
// the unreserved ones (ASCII letters, digits, - . _ ~) as %XX in upper-case hex, the way
// curl_easy_escape writes it. Header-only: the game's HTTP client, its remote game
// services and the server all use this one form.
#pragma once

#include <string>
#include <string_view>

namespace common {

inline std::string PercentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace common

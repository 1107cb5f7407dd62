// Device tokens and link codes: random from the system's generator, compared only by
// their hash (the database never holds a token or a code that would work): a token's
// SHA-256, a code's HMAC-SHA256 under a key of the server's (a code has few enough
// values that a bare hash of it is quickly reversed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vs::accounts {

// 256 random bits as 64 lowercase hex digits.
std::string NewDeviceToken();
// Whether the text has the form of a device token (checked before any database call).
bool LooksLikeToken(std::string_view text);
// Eight characters of an alphabet without look-alikes (no 0/O, 1/I/L): 40 bits.
std::string NewLinkCode();
// The code as typed (any case, spaces and dashes ignored) in its stored form; nullopt
// when it cannot be a code.
std::optional<std::string> NormaliseLinkCode(std::string_view typed);
// SHA-256 of the text as 64 lowercase hex digits.
std::string HashHex(std::string_view text);
// HMAC-SHA256 of the text under `key`, as 64 lowercase hex digits.
std::string HmacHex(std::string_view key, std::string_view text);

}  // namespace vs::accounts

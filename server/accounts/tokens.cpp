// Tokens and codes on OpenSSL's generator and hash.
#include "server/accounts/tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vs::accounts {

namespace {

// Makes random device tokens and link codes, checks the form of text that comes back, and turns
// text into hex digests. Nothing is kept between calls. One order matters: a typed code goes
// through NormaliseLinkCode before it is hashed, since a lower-case letter or a dash would give
// another digest. A failure in OpenSSL throws std::runtime_error.
constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";  // 31 letters and digits
constexpr std::size_t kCodeLength = 8;

void RandomBytes(unsigned char* out, int n) {
  if (RAND_bytes(out, n) != 1) throw std::runtime_error("the system's random generator failed");
}

std::string Hex(const unsigned char* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string NewDeviceToken() {
  unsigned char bytes[32];
  RandomBytes(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

// Upper-case digits are refused too, since Hex writes lower case only.
bool LooksLikeToken(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewLinkCode() {
  // Less one for the closing zero byte: 31. Bytes from 248 (8 * 31) up are drawn again; 247 gives
  // index 30, the last letter, Z.
  constexpr unsigned kAlphabet = sizeof kCodeAlphabet - 1;
  std::string code;
  while (code.size() < kCodeLength) {
    unsigned char b;
    RandomBytes(&b, 1);
    // Values past the last whole multiple of the alphabet are thrown away: no letter is likelier.
    if (b >= 256 / kAlphabet * kAlphabet) continue;
    code += kCodeAlphabet[b % kAlphabet];
  }
  return code;
}

// "abcd-2345" becomes "ABCD2345". A look-alike such as 0 or l is refused, not mapped to a
// neighbour.
std::optional<std::string> NormaliseLinkCode(std::string_view typed) {
  if (typed.size() > 32) return std::nullopt;
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool known = false;
    for (const char* p = kCodeAlphabet; *p; ++p) known |= *p == c;
    if (!known) return std::nullopt;
    code += c;
  }
  // Counted after the separators are dropped, so an empty or blank text ends here.
  if (code.size() != kCodeLength) return std::nullopt;
  return code;
}

std::string HashHex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return Hex(digest, n);
}

std::string HmacHex(std::string_view key, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
            text.size(), digest, &n))
    throw std::runtime_error("HMAC-SHA256 failed");
  return Hex(digest, n);
}

}  // namespace vs::accounts

// Issuing and checking run tickets with OpenSSL's HMAC-SHA256 and random bytes.
#include "server/replays/run_tickets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "common/daily_course.h"

namespace vs {

namespace {

// The digits are lower case, as AllHex accepts no others; upper case here would make Check refuse
// our own tickets.
std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Gives two digits per byte, for at most 64 bytes. It throws when the generator fails, so no nonce
// or key is ever made from an unfilled buffer.
std::string RandomHex(std::size_t bytes) {
  unsigned char buf[64];
  if (bytes > sizeof buf || RAND_bytes(buf, static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes for a run ticket");
  return Hex(buf, bytes);
}

// True for an empty string, so callers test the length as well.
bool AllHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

RunTickets::RunTickets(std::string key) : key_(std::move(key)) {
  if (key_.size() < 32) throw std::runtime_error("the run tickets' key is too short");
}

// 16 bytes make the 32 digits that Check demands of a nonce.
std::string RunTickets::NewNonce() { return RandomHex(16); }
std::string RunTickets::NewKey() { return RandomHex(32); }

// The key's characters are used as they are, not decoded from hex. SHA-256 gives 32 bytes, hence
// 64 digits.
std::string RunTickets::Sign(std::string_view text) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &len);
  return Hex(mac, len);
}

std::string RunTickets::Issue(std::int64_t nowMs) const { return Issue(nowMs, NewNonce()); }

std::string RunTickets::Issue(std::int64_t nowMs, const std::string& nonce) const {
  // UtcDay takes seconds. At 1700000000000 ms the text starts "1.1700000000000.2023-11-14."; the
  // day is covered by the signature along with the time.
  const std::string body = "1." + std::to_string(nowMs) + "." + daily::UtcDay(nowMs / 1000) + "." + nonce;
  return body + "." + Sign(body);
}

// The signature is checked before the fields are read. A caller must look at `problem` first,
// since a ticket refused at the last test comes back with its fields already filled.
TicketCheck RunTickets::Check(std::string_view ticket) const {
  TicketCheck out;
  const auto bad = [&out](const char* why) {
    out.problem = why;
    return out;
  };
  // 1 . ms . YYYY-MM-DD . 32 hex . 64 hex
  const std::size_t dot = ticket.rfind('.');
  if (ticket.size() > 200 || dot == std::string_view::npos) return bad("the run ticket is not one of ours");
  const std::string_view body = ticket.substr(0, dot), mac = ticket.substr(dot + 1);
  // The length has to be settled here, because the comparison below reads 64 bytes from both
  // sides.
  if (mac.size() != 64 || !AllHex(mac)) return bad("the run ticket is not one of ours");
  const std::string expected = Sign(body);
  if (CRYPTO_memcmp(expected.data(), mac.data(), 64) != 0) return bad("the run ticket is not signed by this server");
  // Signed by us: the form below is ours, but is checked all the same.
  std::size_t p1 = body.find('.'), p2 = body.find('.', p1 + 1), p3 = body.find('.', p2 + 1);
  if (p1 == std::string_view::npos || p2 == std::string_view::npos || p3 == std::string_view::npos ||
      body.substr(0, p1) != "1")
    return bad("the run ticket is not one of ours");
  const std::string_view ms = body.substr(p1 + 1, p2 - p1 - 1);
  // 15 digits fit easily in 64 bits, so stoll below cannot overflow.
  if (ms.empty() || ms.size() > 15) return bad("the run ticket is not one of ours");
  for (char c : ms)
    if (c < '0' || c > '9') return bad("the run ticket is not one of ours");
  out.issuedMs = std::stoll(std::string(ms));
  out.day = std::string(body.substr(p2 + 1, p3 - p2 - 1));
  // The nonce is all that follows the third dot; a further dot in it fails AllHex.
  out.nonce = std::string(body.substr(p3 + 1));
  if (!daily::IsDay(out.day) || out.nonce.size() != 32 || !AllHex(out.nonce))
    return bad("the run ticket is not one of ours");
  return out;
}

}  // namespace vs

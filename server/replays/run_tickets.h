// Run tickets: the server's signed word that a run began no earlier than a given time.
// "1.<issued unix ms>.<UTC day>.<32 hex nonce>.<64 hex HMAC-SHA256 of the text before the
// last dot>", under a key only the servers know (kept in the database, never logged).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vs {

struct TicketCheck {
  std::string problem;  // "" when the ticket is ours and well formed
  std::int64_t issuedMs = 0;
  std::string day;
  std::string nonce;
};

class RunTickets {
 public:
  // `key`: the secret, 32 bytes or more.
  explicit RunTickets(std::string key);
  // A 32-hex-digit random nonce.
  static std::string NewNonce();
  // A random key for the first server that needs one (64 hex digits).
  static std::string NewKey();

  std::string Issue(std::int64_t nowMs) const;
  std::string Issue(std::int64_t nowMs, const std::string& nonce) const;
  // Whether `ticket` is one of ours: its form and its signature (in constant time). The
  // age, the day and single use are the caller's to judge.
  TicketCheck Check(std::string_view ticket) const;

 private:
  std::string Sign(std::string_view text) const;
  std::string key_;
};

}  // namespace vs

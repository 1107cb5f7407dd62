// Address parsing with inet_pton, network matching, X-Forwarded-For and shortening.
#include "server/client_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace vs {

namespace {
// Works out which client a request comes from, and the forms in which its address is logged and
// rate limited. ParseAddress brings both families to 16 bytes, with IPv4 in the mapped form (ten
// zero bytes, two of 0xFF, then its own four), so one comparison in Network::Contains serves both.
// AddressResolver::ClientOf uses it to walk the forwarded hops, while ShortenAddress and RateKey
// parse an address again to write it in their own form.
bool IsMappedV4(const std::array<std::uint8_t, 16>& a) {
  static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(a.data(), kPrefix, 12) == 0;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string FormatV6(const std::array<std::uint8_t, 16>& a) {
  char buf[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, a.data(), buf, sizeof buf);
  return buf;
}
}  // namespace

std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text) {
  std::string s(text);
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  std::array<std::uint8_t, 16> out{};
  in_addr v4;
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xFF;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  if (inet_pton(AF_INET6, s.c_str(), out.data()) == 1) return out;
  return std::nullopt;
}

std::optional<Network> ParseNetwork(std::string_view text) {
  std::size_t slash = text.find('/');
  auto address = ParseAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  Network n;
  n.bytes = *address;
  // Only an address written without a colon counts its prefix in IPv4 bits: /24 there becomes 96 +
  // 24 = 120, while a mapped one written in IPv6 form keeps its number out of 128.
  bool v4 = IsMappedV4(*address) && text.substr(0, slash).find(':') == std::string_view::npos;
  n.prefix = 128;
  if (slash != std::string_view::npos) {
    std::string_view p = text.substr(slash + 1);
    // At most three digits, so bits cannot overflow before the range check.
    if (p.empty() || p.size() > 3) return std::nullopt;
    int bits = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      bits = bits * 10 + (c - '0');
    }
    if (bits > (v4 ? 32 : 128)) return std::nullopt;
    n.prefix = v4 ? 96 + bits : bits;
  }
  return n;
}

bool Network::Contains(const std::array<std::uint8_t, 16>& a) const {
  // Whole bytes first, then the rest by mask: a prefix of 116 compares 14 bytes and the top 4 bits
  // of the next, with mask 0xF0. For 128 there is no next byte, hence the return when rest is 0.
  int full = prefix / 8, rest = prefix % 8;
  if (std::memcmp(bytes.data(), a.data(), static_cast<std::size_t>(full)) != 0) return false;
  if (rest == 0) return true;
  auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (bytes[static_cast<std::size_t>(full)] & mask) == (a[static_cast<std::size_t>(full)] & mask);
}

bool AddressResolver::Trusted(const std::string& address) const {
  auto a = ParseAddress(address);
  if (!a) return false;
  for (const Network& n : trusted_)
    if (n.Contains(*a)) return true;
  return false;
}

std::string AddressResolver::ClientOf(const std::string& peer, const std::vector<std::string>& forwardedFor) const {
  // A peer outside trusted_ could write any header it likes, so its X-Forwarded-For is ignored.
  if (trusted_.empty() || !Trusted(peer)) return peer;
  std::vector<std::string> hops;
  for (const std::string& header : forwardedFor) {
    std::size_t start = 0;
    while (start <= header.size()) {
      std::size_t comma = header.find(',', start);
      std::string hop = Trim(std::string_view(header).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (!hop.empty()) hops.push_back(hop);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // Proxies add the address they saw at the end, so the search runs backwards: with hops A, B, C
  // and only C in trusted_, the answer is B, and A, which B may have made up, is not used.
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (!ParseAddress(*it)) return peer;  // a hop we cannot read: do not guess past it
    if (!Trusted(*it)) return *it;
  }
  return hops.empty() ? peer : hops.front();
}

std::string ShortenAddress(const std::string& address) {
  auto a = ParseAddress(address);
  if (!a) return "-";
  if (IsMappedV4(*a)) return std::to_string((*a)[12]) + "." + std::to_string((*a)[13]) + "." + std::to_string((*a)[14]) + ".0/24";
  std::fill(a->begin() + 6, a->end(), 0);
  return FormatV6(*a) + "/48";
}

// One IPv6 client often has a whole /64 to itself, so the key is that network. Writing the parsed
// address out again also gives different spellings of one address the same key.
std::string RateKey(const std::string& address) {
  auto a = ParseAddress(address);
  if (!a) return address;
  if (IsMappedV4(*a)) {
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, a->data() + 12, buf, sizeof buf);
    return buf;
  }
  std::fill(a->begin() + 8, a->end(), 0);
  return FormatV6(*a) + "/64";
}

}  // namespace vs

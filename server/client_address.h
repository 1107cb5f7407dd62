// The client's address: from the socket, or from X-Forwarded-For when the peer is a
// trusted proxy; shortened for the log (addresses are personal data).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vs {

// An IPv4 or IPv6 network; IPv4 is held as an IPv4-mapped IPv6 address.
struct Network {
  std::array<std::uint8_t, 16> bytes{};
  int prefix = 128;
  bool Contains(const std::array<std::uint8_t, 16>& address) const;
};

// "10.0.0.1", "10.0.0.0/8", "::1", "fd00::/8"; nullopt when malformed.
std::optional<Network> ParseNetwork(std::string_view text);
std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text);

class AddressResolver {
 public:
  explicit AddressResolver(std::vector<Network> trustedProxies) : trusted_(std::move(trustedProxies)) {}

  // `forwardedFor` holds every X-Forwarded-For header value in order. When the peer is
  // trusted, the client is the right-most address that is not itself a trusted proxy.
  std::string ClientOf(const std::string& peer, const std::vector<std::string>& forwardedFor) const;

 private:
  bool Trusted(const std::string& address) const;
  std::vector<Network> trusted_;
};

// "203.0.113.0/24" for IPv4, "2001:db8:1::/48" for IPv6; text that is no address comes
// back as "-".
std::string ShortenAddress(const std::string& address);
// The key a client's rate limit is kept under: the IPv4 address, or the IPv6 /64 (one
// household or machine usually holds a whole /64).
std::string RateKey(const std::string& address);

}  // namespace vs

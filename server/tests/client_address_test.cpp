// Client addresses: shortening for the log, rate-limit keys and the trusted-proxy rule.
#include <gtest/gtest.h>

#include "server/client_address.h"

namespace vs {
namespace {

TEST(ShortenAddress, KeepsOnlyTheNetwork) {
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.77", "203.0.113.0/24"},
      {"::ffff:203.0.113.77", "203.0.113.0/24"},
      {"2001:db8:1234:5678:9abc::1", "2001:db8:1234::/48"},
      {"::1", "::/48"},
      {"not an address", "-"},
      {"", "-"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ShortenAddress(in), out) << in;
}

TEST(RateKey, IPv4WholeIPv6ByItsSlash64) {
  EXPECT_EQ(RateKey("203.0.113.77"), "203.0.113.77");
  EXPECT_EQ(RateKey("::ffff:203.0.113.77"), "203.0.113.77");
  EXPECT_EQ(RateKey("2001:db8:1:2:aaaa::1"), RateKey("2001:db8:1:2:bbbb::2"));
  EXPECT_NE(RateKey("2001:db8:1:2::1"), RateKey("2001:db8:1:3::1"));
}

TEST(ParseNetwork, AddressesAndPrefixes) {
  auto a = [](const char* s) { return *ParseAddress(s); };
  auto n = ParseNetwork("10.1.0.0/16");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->Contains(a("10.1.200.3")));
  EXPECT_FALSE(n->Contains(a("10.2.0.1")));
  auto one = ParseNetwork("192.0.2.1");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->Contains(a("192.0.2.1")));
  EXPECT_FALSE(one->Contains(a("192.0.2.2")));
  auto v6 = ParseNetwork("fd00::/8");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(v6->Contains(a("fd12::1")));
  EXPECT_FALSE(v6->Contains(a("fe80::1")));
  for (const char* bad : {"10.0.0.0/33", "10.0.0.0/", "fd00::/129", "host.example", "10.0.0.0/x"})
    EXPECT_FALSE(ParseNetwork(bad)) << bad;
}

struct ForwardCase {
  const char* label;
  std::string peer;
  std::vector<std::string> forwarded;
  std::string client;
};

class Forwarded : public testing::TestWithParam<ForwardCase> {};

TEST_P(Forwarded, Resolves) {
  AddressResolver r({*ParseNetwork("10.0.0.0/8"), *ParseNetwork("::1")});
  EXPECT_EQ(r.ClientOf(GetParam().peer, GetParam().forwarded), GetParam().client);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Forwarded,
    testing::Values(ForwardCase{"untrusted_peer_is_the_client", "198.51.100.1", {"203.0.113.5"}, "198.51.100.1"},
                    ForwardCase{"trusted_peer_without_header", "10.0.0.2", {}, "10.0.0.2"},
                    ForwardCase{"trusted_peer_one_hop", "10.0.0.2", {"203.0.113.5"}, "203.0.113.5"},
                    ForwardCase{"spoofed_left_hops_are_ignored", "10.0.0.2", {"1.2.3.4, 203.0.113.5"}, "203.0.113.5"},
                    ForwardCase{"chain_of_trusted_proxies", "10.0.0.2", {"203.0.113.5, 10.0.0.9"}, "203.0.113.5"},
                    ForwardCase{"several_headers_in_order", "::1", {"1.2.3.4", "203.0.113.5"}, "203.0.113.5"},
                    ForwardCase{"unreadable_hop_stops_the_walk", "10.0.0.2", {"203.0.113.5, junk"}, "10.0.0.2"},
                    ForwardCase{"all_hops_trusted", "10.0.0.2", {"10.0.0.7"}, "10.0.0.7"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vs

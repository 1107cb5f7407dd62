// A database URL's password never shows in an error: not in what opening the store
// throws, not in what vaylo-server prints when it cannot start, whatever libpq repeats.
#include <gtest/gtest.h>

#include "server/store/database_secrets.h"
#include "server/store/store.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

struct SecretCase {
  const char* label;
  const char* url;
  std::vector<std::string> secrets;  // none of these may appear
  const char* says;                  // what the message still tells
};

class DatabaseSecrets : public testing::TestWithParam<SecretCase> {};

TEST_P(DatabaseSecrets, StayOutOfErrorsAndStartUpMessages) {
  const SecretCase& c = GetParam();
  std::string message;
  try {
    OpenStore(c.url, "");
    FAIL() << "no database there";
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(c.says), std::string::npos) << message;
  CommandResult r = RunServerCommand({"--listen", "127.0.0.1:0", "--database", c.url},
                                     {{"VAYLO_REQUEST_VALUE", kRequestValue}});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  for (const std::string& s : c.secrets) {
    EXPECT_EQ(message.find(s), std::string::npos) << message;
    EXPECT_EQ(r.output.find(s), std::string::npos) << r.output;
  }
}

// Port 1 on 127.0.0.1 refuses at once; the malformed URLs are the ones libpq quotes back.
INSTANTIATE_TEST_SUITE_P(
    Urls, DatabaseSecrets,
    testing::Values(
        SecretCase{"unknown_scheme", "mysql://u:Secr3tPw@127.0.0.1/db", {"Secr3tPw"}, "unknown database URL scheme"},
        SecretCase{"refused", "postgresql://u:Secr3tPw@127.0.0.1:1/db", {"Secr3tPw"}, "cannot connect"},
        SecretCase{"bad_percent_escape", "postgresql://u:Secr%zz3tPw@127.0.0.1:1/db", {"Secr%zz3tPw"},
                   "percent-encoded"},
        SecretCase{"quoted_whole", "postgresql://u:Secr3tPw@[::1/db", {"Secr3tPw"}, "IPv6"},
        SecretCase{"escaped_password", "postgres://u:Secr%33tPw@[::1/db", {"Secr%33tPw", "Secr3tPw"}, "IPv6"},
        SecretCase{"password_parameter", "postgresql://u@[::1/db?sslmode=disable&password=Secr3tPw", {"Secr3tPw"},
                   "IPv6"},
        SecretCase{"bad_option", "postgresql://u:Secr3tPw@127.0.0.1:1/db?sslmode=bogus", {"Secr3tPw"}, "sslmode"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HideDatabaseSecrets, LeavesTheRestOfTheText) {
  EXPECT_EQ(HideDatabaseSecrets("at u:pw@h and pw again", "postgresql://u:pw@h/db"), "at u:***@h and *** again");
  EXPECT_EQ(HideDatabaseSecrets("user u at h", "postgresql://u@h/db?x=1"), "user u at h") << "no password";
  EXPECT_EQ(HideDatabaseSecrets("a:b@c", "postgresql://u:@h/db"), "a:b@c") << "an empty password hides nothing";
}

}  // namespace
}  // namespace vs::test

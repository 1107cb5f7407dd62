// Names against the real vaylo-server: one entry for names that look the same, bans that
// hold against case and disguises, and the refusals the game recognises as the name's.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/nickname_rule.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

// Posts a submission; returns the status and the body.
std::pair<int, std::string> Post(httplib::Client& c, const std::string& name, long long score) {
  auto res = c.Post("/vaylo/SetScore.php", FormBody(name, std::to_string(score)), "application/x-www-form-urlencoded");
  if (!res) return {0, ""};
  return {res->status, res->body};
}

bool NameRefusal(const std::pair<int, std::string>& r) {
  return r.first == 400 && r.second.rfind(nickname::kRefusalPrefix, 0) == 0;
}

class LookAlikeNames : public testing::Test {
 protected:
  TempDir dir;
  ServerProcess server{dir.path(), {"--view-cache-ms", "0"}};
};

TEST_F(LookAlikeNames, TheSameVisibleNameIsOneEntryUnderItsFirstSpelling) {
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(Post(c, "Ren\u00e9e", 500).first, 200);            // é precomposed
  ASSERT_EQ(Post(c, "Rene\u0301e", 600).first, 200);           // e and a combining accent
  ASSERT_EQ(Post(c, "\u0410nn", 300).first, 200);              // Cyrillic А
  ASSERT_EQ(Post(c, "ANN", 350).first, 200);                   // Latin, capitals
  ASSERT_EQ(Post(c, "\uff21\uff4e\uff4e", 100).first, 200);    // fullwidth: lower, changes nothing
  ASSERT_EQ(Post(c, " Pilot ", 200).first, 200);               // stored trimmed
  ASSERT_EQ(Post(c, "Ann 2", 50).first, 200);                  // a digit makes another name
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Ren\u00e9e|600|\u0410nn|350|Pilot|200|Ann 2|50");
}

TEST_F(LookAlikeNames, ABanHoldsAgainstCaseAndDisguises) {
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(Post(c, "Mallory", 90).first, 200);
  ASSERT_EQ(Post(c, "M.a.l.l.o.r.y", 80).first, 200);
  ASSERT_EQ(Post(c, "Malloryn", 70).first, 200);
  CommandResult r = RunServerCommand({"admin", "ban", "Mallory", "--data-dir", dir / "data"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("removed 2"), std::string::npos) << r.output;
  // The running server sees the other process's write within a second.
  std::string view;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((view = GetText(c, "/vaylo/GetLeaderboard.php")) != "Malloryn|70" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(view, "Malloryn|70");
  for (const char* disguise : {"mallory", "MALLORY", "M a l l o r y", "Mallory_1", "Ma\u0301llory", "\u041c\u0430llory",
                               "\uff2d\uff21\uff2c\uff2c\uff2f\uff32\uff39"})
    EXPECT_TRUE(NameRefusal(Post(c, disguise, 95))) << disguise;
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Malloryn|70");
}

TEST_F(LookAlikeNames, BannedWordsAndBlankNamesAreRefusedAsTheNamesFault) {
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  for (const char* name : {"\uff46\uff55\uff43\uff4b", "fu\u0441k", "fu\u0308ck", "f.u.c.k", "s h i t", "na1zi", "p0rn",
                           "H\u0130TLER", "\u041d\u0406TLER", "\u3164\u3164\u3164", "\uffa0\uffa0\uffa0",
                           "\u0301\u0301\u0301", "ab ", "   "})
    EXPECT_TRUE(NameRefusal(Post(c, name, 10))) << name;
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "");
}

}  // namespace
}  // namespace vs::test

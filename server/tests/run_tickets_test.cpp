// Run tickets and the replay form's base64: a ticket checks only as issued by the key
// that signed it (any changed character refuses it), and base64 is strict RFC 4648.
#include <gtest/gtest.h>

#include "server/replays/replay_rules.h"
#include "server/replays/run_tickets.h"

namespace vs {
namespace {

// Checks run tickets by issuing them with a fixed key and then checking them intact, altered or
// under another key, and checks the base64 decoder and the time margin against fixed values. An
// empty `problem` means a ticket was accepted.
const std::string kKey(64, 'a');

TEST(RunTickets, AnIssuedTicketChecksWithItsFields) {
  RunTickets tickets(kKey);
  // The time is 123 ms past midnight UTC, so the expected day sits right at its boundary.
  const std::string t = tickets.Issue(1'798'675'200'123LL, std::string(32, 'f'));  // 2026-12-31
  // rfind from position 0 can match only at the start, so this is a prefix test; the last field is
  // left open.
  EXPECT_EQ(t.rfind("1.1798675200123.2026-12-31." + std::string(32, 'f') + ".", 0), 0u) << t;
  TicketCheck c = tickets.Check(t);
  EXPECT_EQ(c.problem, "");
  EXPECT_EQ(c.issuedMs, 1'798'675'200'123LL);
  EXPECT_EQ(c.day, "2026-12-31");
  EXPECT_EQ(c.nonce, std::string(32, 'f'));
  EXPECT_NE(tickets.Issue(0), tickets.Issue(0)) << "a new nonce each time";
}

TEST(RunTickets, AnyChangedCharacterOrAnotherKeyRefusesIt) {
  RunTickets tickets(kKey);
  const std::string t = tickets.Issue(1'798'675'200'123LL);
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::string changed = t;
    // A '1' becomes '2' and other characters become '1', so the text really differs at each
    // position.
    changed[i] = changed[i] == '1' ? '2' : '1';
    EXPECT_NE(tickets.Check(changed).problem, "") << "character " << i << ": " << changed;
  }
  EXPECT_NE(RunTickets(std::string(64, 'b')).Check(t).problem, "");
  for (const std::string& bad : {std::string(), t.substr(0, t.size() - 1), t + "0", std::string(300, '1'), t + ".x"})
    EXPECT_NE(tickets.Check(bad).problem, "") << bad;
}

TEST(ReplayForm, Base64IsStrict) {
  const std::pair<const char*, const char*> good[] = {{"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"},
                                                      {"QUJDRA==", "ABCD"}, {"+/+/", "\xfb\xff\xbf"}};
  for (auto [text, bytes] : good) EXPECT_EQ(DecodeBase64(text), std::optional<std::string>(bytes)) << text;
  for (const char* bad : {"QUJ", "QU=D", "QUJD=", "Q===", "QUJ*", "QQ==QUJD", "QQ=A", " QUJD", "QUJD\n"})
    EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
}

TEST(ReplayForm, TheMarginIsTwoSecondsAndTwoPercent) {
  EXPECT_DOUBLE_EQ(AllowedRecordedSeconds(0), 2.0);
  // 300 + 2 + 2% of 300 (6) = 308.
  EXPECT_DOUBLE_EQ(AllowedRecordedSeconds(300), 308.0);
}

}  // namespace
}  // namespace vs

// The leaderboard routines and the nickname in the real game, against a peer server on
// 127.0.0.1 that answers each case as crafted: the board view, the score check and the
// submission of each mode, every kind of failure, and the nickname panel.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/tests/nickname_cases.h"
#include "core/game_manager.h"
#include "leaderboard/board_text.h"
#include "platform/curl/curl_http.h"
#include "platform/ui/ui_system.h"
#include "tests/game/test_game.h"
#include "tests/leaderboard/peer_server.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

using peertest::Answer;

constexpr const char* kRequestValue = "vaylo-local-dev-value";

// Builds the exact markup expected for one of the top three rows, trailing newline included. `i`
// is the sprite index and starts at 0, so first place is Medal(0, "Ann", "1500"). The space before
// the score belongs to the markup.
std::string Medal(int i, const std::string& name, const std::string& score) {
  return "<size=38><sprite=\"medals\" index=\"" + std::to_string(i) + "\"></size>" + name +
         "<size=28><color=#E6E164> " + score + "</color></size>\n";
}
// Counts from 1, unlike Medal: the fourth row of a board is Numbered(4, ...), the first that shows
// a number instead of a sprite.
std::string Numbered(int n, const std::string& name, const std::string& score) {
  return "<size=30><color=#FFFFFF>" + std::to_string(n) + ". </color></size>" + name +
         "<size=28><color=#E6E164> " + score + "</color></size>\n";
}
// `n` counts copies of `s`, not bytes: Repeat("Ж", 290) is 290 characters but 580 bytes in UTF-8.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Runs the game with a real HTTP client against a local peer. Answers are set per script name with
// peer.Set or SetText, a handler is run with Call, and StepUntil then drives frames and network
// until the expected state appears. What the game sent is read back from `peer`, what it remembers
// from fake.prefs.
class LeaderboardGame : public gametest::TestGame {
 protected:
  // The base runs first, so the client, address and request value set here replace whatever it put
  // in the platform.
  void PrepareStore() override {
    TestGame::PrepareStore();
    // Limits() is virtual, so HungServer gets its shorter time limit through this same line.
    http = std::make_unique<eng::CurlHttp>(Limits());
    // The platform gets a raw pointer; the fixture keeps ownership, so `http` has to outlive the
    // game world that uses it.
    fake.platform.http = http.get();
    fake.platform.config.domainUrl = peer.base();
    fake.platform.config.requestValue = kRequestValue;
  }
  // Three seconds stays under StepUntil's default of five, so a request that runs into its time
  // limit still ends while a test is waiting for it.
  virtual eng::HttpLimits Limits() {
    eng::HttpLimits l;
    l.totalTimeoutMs = 3000;
    return l;
  }
  // Drops the game while the HTTP client and the peer are still alive; as members of the fixture
  // they are destroyed only after this has run.
  void TearDown() override { world.reset(); }

  // Steps frames, handing finished requests over first, until `done` holds; false when
  // it still does not after `seconds` of wall time.
  bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
    // The deadline uses wall time because the requests are real; counting frames would say nothing
    // about how long an answer takes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline and before the first step. One that already
    // holds costs no frame, and one that came true during a slow last frame still counts as
    // success.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fake.platform.http->Poll();
      Frame();
      // Gives the network and the peer real time to progress between frames, and keeps the loop
      // from spinning at full speed.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
  // Rain has no flag of its own: it is the selected board when both flags are false, so both are
  // written each time.
  void SelectBoard(GameManagerScr::Board b) {
    gm->campaignMode = b == GameManagerScr::Board::Campaign;
    gm->normalGameMode = b == GameManagerScr::Board::Normal;
  }
  bool Afk() { return GameManagerScr::Showing(gm->afkCanvas); }
  bool NickPanel() { return GameManagerScr::Showing(gm->enterNickPanel); }
  // Finds the text field by position, so the field must stay the second child of the panel.
  // Field() and Type() depend on this too.
  eng::Node& NickField() { return *gm->enterNickPanel->child(1); }
  eng::TextField& Field() { return *NickField().getComponent<eng::TextField>(); }
  // Opens the nickname panel the way the game does: a qualifying best, no stored nickname.
  void OpenPanelByANewBest() {
    // The best of 500 set below beats this lowest score of 100, so the check qualifies.
    peer.SetText("GetLowScore.php", "100");
    SelectBoard(GameManagerScr::Board::Normal);
    fake.prefs.SetInt("bscore", 500);
    // The missing stored name is what leads to the panel; with one stored, the same call submits
    // directly. gm->lNick is left as it is.
    fake.prefs.DeleteKey("nick");
    Call("SendHighscoreToLeaderboard");
    // ASSERT macros return from the function they stand in, so a failure here marks the test as
    // failed but ends just this helper.
    ASSERT_TRUE(StepUntil([&] { return NickPanel(); }));
    // The waiting overlay must have made way for the panel, not stay up together with it.
    ASSERT_FALSE(Afk());
  }
  // Types into the panel's field as the player does; the end of editing runs the filter.
  void Type(const std::string& text) { ASSERT_EQ(world->ui->Type(NickField(), text), ""); }

  // Declared before `http`, so it is destroyed after it: the client goes away while its peer still
  // exists.
  peertest::PeerServer peer;
  std::unique_ptr<eng::CurlHttp> http;
};

// ---- the board view ----

struct ViewCase {
  // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores, so
  // no spaces or dashes here.
  const char* name;
  Answer answer;
  std::string list;    // the rich label's text afterwards
  std::string status;  // the status line afterwards ("<34>" stands for String34)
};

class BoardView : public LeaderboardGame, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(BoardView, ShowsTheListOrItsStatusLine) {
  const ViewCase& c = GetParam();
  peer.Set("GetLeaderboard.php", c.answer);
  SelectBoard(GameManagerScr::Board::Normal);
  Call("ShowLeaderboard");
  EXPECT_TRUE(GameManagerScr::Showing(gm->leaderboardCanvas));
  // ShowLeaderboard puts String30 in the status line before it returns, so the first different
  // text marks the end of the request. That holds for a success too, which leaves the line empty.
  ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text != Strings::String30; }));
  EXPECT_EQ(gm->leaderboardText->text, c.list);
  // String34 is looked up while the test runs, not when the table of cases is built; the table
  // carries the placeholder instead.
  EXPECT_EQ(gm->leaderboardErrorText->text, c.status == "<34>" ? Strings::String34 : c.status);
}

// 290 letters plus the nine characters of "|123456|1" give 299, the longest answer still shown;
// one more letter in k300 brings the String34 status. The final "1" is a name without a score and
// is dropped, so one row is expected.
const std::string k299 = Repeat("a", 290) + "|123456|1";  // 299 characters
const std::string k300 = Repeat("a", 291) + "|123456|1";
// Far above 300 in bytes but below it in characters, so a limit that counted bytes would fail this
// case.
const std::string kCyrillic299 = Repeat("Ж", 290) + "|123456|1";  // 299 characters, 589 bytes

// The status code separates an empty board (200) from no board at all (204), though both bodies
// are empty. Each invalid byte becomes its own U+FFFD, and "<" becomes U+2039 so that no tag can
// start. The literal "\xE2\x80\xB9" is split before "color" because a hex escape takes in every
// hex digit that follows, and "c" is one.
INSTANTIATE_TEST_SUITE_P(
    Peer, BoardView,
    ::testing::Values(
        ViewCase{"FourPlayers",
                 {Answer::How::Text, 200, "Ann|1500|Bob|1400|Cid|1300|Dan|1200"},
                 Medal(0, "Ann", "1500") + Medal(1, "Bob", "1400") + Medal(2, "Cid", "1300") +
                     Numbered(4, "Dan", "1200"),
                 ""},
        ViewCase{"TrailingBarChangesNothing", {Answer::How::Text, 200, "Ann|1500|Bob|1400|"},
                 Medal(0, "Ann", "1500") + Medal(1, "Bob", "1400"), ""},
        ViewCase{"OddFieldIsDropped", {Answer::How::Text, 200, "Ann|1500|Bob"}, Medal(0, "Ann", "1500"), ""},
        ViewCase{"ScoreFieldAsReceived", {Answer::How::Text, 200, "Ann| 15 00x|"}, Medal(0, "Ann", " 15 00x"), ""},
        ViewCase{"EmptyBoard", {Answer::How::Text, 200, ""}, "", "No entries yet."},
        ViewCase{"NoTextWithoutABoard", {Answer::How::Text, 204, ""}, "", "Internet error."},
        ViewCase{"Exactly299", {Answer::How::Text, 200, k299}, Medal(0, Repeat("a", 290), "123456"), ""},
        ViewCase{"Exactly300", {Answer::How::Text, 200, k300}, "", "<34>"},
        ViewCase{"Cyrillic299CountsCharacters", {Answer::How::Text, 200, kCyrillic299},
                 Medal(0, Repeat("Ж", 290), "123456"), ""},
        ViewCase{"InvalidUtf8ShownWithReplacements", {Answer::How::Text, 200, "An\xff\xc3|1\x80"},
                 Medal(0, "An\xEF\xBF\xBD\xEF\xBF\xBD", "1\xEF\xBF\xBD"), ""},
        ViewCase{"MarkupNameIsPlainText", {Answer::How::Text, 200, "<size=400>Eve|<color=#FF0000>9"},
                 Medal(0, "\xE2\x80\xB9size=400>Eve", "\xE2\x80\xB9" "color=#FF0000>9"), ""},
        ViewCase{"HttpErrorStatus", {Answer::How::Text, 500, "Ann|1"}, "", "HTTP Error."},
        ViewCase{"RedirectIsAnHttpError", {Answer::How::Redirect, 302, "/vaylo/elsewhere"}, "", "HTTP Error."},
        ViewCase{"ClosedMidBody", {Answer::How::CutMidBody, 200, ""}, "", "Network Error."},
        ViewCase{"TenMegabytes", {Answer::How::HugeChunked, 200, ""}, "", "<34>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeaderboardGame, AMarkupNameCannotChangeTheLabelsStyle) {
  // The name leaves its color tag unclosed, so if it were read as markup the red could run on into
  // Bob's row as well.
  peer.SetText("GetLeaderboard0.php", "<size=400><color=#FF0000>Eve</color></size>|1|Bob|2");
  SelectBoard(GameManagerScr::Board::Campaign);
  Call("ShowLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return !gm->leaderboardText->text.empty(); }));
  const eng::Color white{1, 1, 1, 1};
  // Parses the label's text with a base size of 40 and white. The rows' own tags use 38, 30 and
  // 28, so a run above 40 could come only from the name.
  for (const auto& run : eng::RichLabel::Parse(gm->leaderboardText->text, 40, white)) {
    EXPECT_LE(run.size, 40.0f) << run.text;  // never the 400 of the name
    EXPECT_FALSE(run.color.r == 1 && run.color.g == 0 && run.color.b == 0) << run.text;
  }
}

// The scripts differ by suffix: none for Normal, 2 for Rain, 0 for Campaign. The score check and
// the submission follow the same scheme.
TEST_F(LeaderboardGame, EachModeViewsItsOwnBoardAndAViewClearsTheListFirst) {
  peer.SetText("GetLeaderboard.php", "N|1");
  peer.SetText("GetLeaderboard2.php", "R|2");
  peer.SetText("GetLeaderboard0.php", "C|3");
  const std::pair<GameManagerScr::Board, std::string> boards[] = {
      {GameManagerScr::Board::Normal, "N"}, {GameManagerScr::Board::Rain, "R"}, {GameManagerScr::Board::Campaign, "C"}};
  for (const auto& [board, name] : boards) {
    SelectBoard(board);
    Call("ShowLeaderboard");
    // Checked before a frame has run, so the clearing must happen inside the call. From the second
    // round on the label still holds the previous board's list, which makes this check count.
    EXPECT_EQ(gm->leaderboardText->text, "");
    EXPECT_EQ(gm->leaderboardErrorText->text, Strings::String30);
    ASSERT_TRUE(StepUntil([&] { return !gm->leaderboardText->text.empty(); }));
    EXPECT_NE(gm->leaderboardText->text.find(name), std::string::npos) << name;
  }
  Call("CloseLeaderboard");
  EXPECT_FALSE(GameManagerScr::Showing(gm->leaderboardCanvas));
}

// ---- the score check and the submission ----

struct CheckCase {
  const char* name;
  GameManagerScr::Board board;
  // "clvl" is one more than the levels completed: 6 stands for five completed levels.
  int best;  // "bscore", "bscore2", or "clvl" in campaign mode
  Answer check;
  std::string submitted;  // the "s" submitted, "" when nothing may be submitted
};

class ScoreCheck : public LeaderboardGame, public ::testing::WithParamInterface<CheckCase> {};

// Follows one call from the check to the end of the submission. The game asks for the board's
// lowest score, compares its best with it, and submits only when the best is strictly greater.
TEST_P(ScoreCheck, SubmitsOnlyABestBelowTheBoardsLowest) {
  const CheckCase& c = GetParam();
  const char* check = c.board == GameManagerScr::Board::Normal ? "GetLowScore.php"
                      : c.board == GameManagerScr::Board::Rain ? "GetLowScore2.php"
                                                               : "GetLowScore0.php";
  const char* submit = c.board == GameManagerScr::Board::Normal ? "SetScore.php"
                       : c.board == GameManagerScr::Board::Rain ? "SetScore2.php"
                                                                : "SetScore0.php";
  peer.Set(check, c.check);
  peer.SetText(submit, "");
  SelectBoard(c.board);
  fake.prefs.SetInt(c.board == GameManagerScr::Board::Normal ? "bscore"
                    : c.board == GameManagerScr::Board::Rain ? "bscore2"
                                                             : "clvl",
                    c.best);
  // With a name in the store a qualifying best is submitted straight away; without it the panel
  // would open and the wait below would end with nothing sent.
  fake.prefs.SetString("nick", "Pilot");
  Call("SendHighscoreToLeaderboard");
  EXPECT_TRUE(Afk());
  // The overlay covers the check and a submission that follows it, so once it is gone the list of
  // submissions is final.
  ASSERT_TRUE(StepUntil([&] { return !Afk(); }));
  EXPECT_EQ(peer.requests(check), 1);
  EXPECT_FALSE(NickPanel());
  const auto subs = peer.submissions();
  if (c.submitted.empty()) {
    EXPECT_TRUE(subs.empty());
  } else {
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].path, submit);
    EXPECT_EQ(subs[0].n, "Pilot");
    EXPECT_EQ(subs[0].s, c.submitted);
    // The value put in the platform's config by PrepareStore must arrive unchanged with the
    // submission.
    EXPECT_EQ(subs[0].scr, kRequestValue);
  }
  // The revives text must be showing at the end of each outcome: submitted, not good enough, or
  // failed.
  EXPECT_TRUE(GameManagerScr::Showing(&gm->revivesText->node()));
}

using B = GameManagerScr::Board;
// In campaign mode a "clvl" of 6 means 5 levels: not above a lowest of 5, but above 4, and then
// "5" is sent. Text that is not a number, or does not fit an int such as 99999999999, counts as 0,
// so a best of 1 qualifies. The failure cases use 999998, a best that would win a comparison, so a
// missing submission must come from the failure itself.
INSTANTIATE_TEST_SUITE_P(
    Peer, ScoreCheck,
    ::testing::Values(CheckCase{"EqualIsNotEnough", B::Normal, 1200, {Answer::How::Text, 200, "1200"}, ""},
                      CheckCase{"OneMoreQualifies", B::Normal, 1201, {Answer::How::Text, 200, "1200"}, "1201"},
                      CheckCase{"RainBoard", B::Rain, 300, {Answer::How::Text, 200, "299"}, "300"},
                      CheckCase{"CampaignComparesLevelsCompleted", B::Campaign, 6, {Answer::How::Text, 200, "5"}, ""},
                      CheckCase{"CampaignSubmitsLevelsCompleted", B::Campaign, 6, {Answer::How::Text, 200, "4"}, "5"},
                      CheckCase{"SpacesAndSignAllowed", B::Normal, 1200, {Answer::How::Text, 200, " +1200\n"}, ""},
                      CheckCase{"NonNumericCountsAsZero", B::Normal, 1, {Answer::How::Text, 200, "twelve"}, "1"},
                      CheckCase{"EmptyCountsAsZero", B::Normal, 1, {Answer::How::Text, 200, ""}, "1"},
                      CheckCase{"OutOfRangeCountsAsZero", B::Normal, 1, {Answer::How::Text, 200, "99999999999"}, "1"},
                      CheckCase{"HttpErrorNeverSubmits", B::Normal, 999998, {Answer::How::Text, 500, "0"}, ""},
                      CheckCase{"RedirectNeverSubmits", B::Normal, 999998, {Answer::How::Redirect, 302, "/x"}, ""},
                      CheckCase{"NetworkFailureNeverSubmits", B::Rain, 999998, {Answer::How::CutMidBody, 200, ""}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeaderboardGame, ARememberedNicknameHoldsTheOverlayUntilTheSubmissionCompletes) {
  peer.SetText("GetLowScore2.php", "10");
  peer.Set("SetScore2.php", Answer{Answer::How::Text, 200, "", 300});
  SelectBoard(B::Rain);
  fake.prefs.SetInt("bscore2", 50);
  fake.prefs.SetString("nick", "Žvaigždė");
  Call("SendHighscoreToLeaderboard");
  // Ends when the request arrives, not when its answer is handled, so the next two checks see the
  // game in the middle of the submission.
  ASSERT_TRUE(StepUntil([&] { return peer.requests("SetScore2.php") == 1; }));
  EXPECT_TRUE(Afk());
  EXPECT_FALSE(NickPanel());
  ASSERT_TRUE(StepUntil([&] { return !Afk(); }));
  ASSERT_EQ(peer.submissions().size(), 1u);
  // The name has letters outside ASCII and must come through the request byte for byte.
  EXPECT_EQ(peer.submissions()[0].n, "Žvaigždė");
  EXPECT_EQ(gm->lNick, "Žvaigždė");
}

TEST_F(LeaderboardGame, ACompletedCampaignLevelOffersTheLevelsCompleted) {
  peer.SetText("GetLowScore0.php", "4");
  peer.SetText("SetScore0.php", "");
  SelectBoard(B::Campaign);
  fake.prefs.SetInt("clvl", 5);
  fake.prefs.SetString("nick", "Climber");
  Call("FinishCampaignLevel");  // level 5 done: "clvl" becomes 6
  // Nothing here calls SendHighscoreToLeaderboard: finishing the level has to start the check by
  // itself. Five completed levels beat the lowest score of 4.
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  EXPECT_EQ(peer.submissions()[0].path, "SetScore0.php");
  EXPECT_EQ(peer.submissions()[0].s, "5");
}

TEST_F(LeaderboardGame, WithoutReachabilityNothingIsAsked) {
  fake.device.SetReachability(eng::Reachability::None);
  SelectBoard(B::Normal);
  fake.prefs.SetInt("bscore", 5000);
  Call("SendHighscoreToLeaderboard");
  // The overlay must not come up even for a moment, so this is checked before the first frame.
  EXPECT_FALSE(Afk());
  Frames(10);
  EXPECT_EQ(peer.requests("GetLowScore.php"), 0);
}

TEST_F(LeaderboardGame, BadServerAddressesFailAtTheNetworkLevelWithOneLogLine) {
  // An empty address, a scheme other than HTTP, and an address with no scheme at all.
  for (const std::string url : {"", "ftp://127.0.0.1/vaylo/", "127.0.0.1:8787/vaylo/"}) {
    gm->domainUrl = url;
    fake.prefs.DeleteKey("unsent");  // the last round's failed check would be retried too
    const size_t before = fake.device.logLines().size();
    SelectBoard(B::Normal);
    Call("ShowLeaderboard");
    // One frame is enough, because such an address is turned down without waiting for the network.
    Frame();
    EXPECT_EQ(gm->leaderboardErrorText->text, "Network Error.") << url;
    // The check fails the same way: no submission, the overlay goes again.
    fake.prefs.SetInt("bscore", 10);
    Call("SendHighscoreToLeaderboard");
    Frame();
    EXPECT_FALSE(Afk()) << url;
    // One line for the view and one for the check. As an ASSERT it also guarantees that the index
    // used on the next line exists.
    ASSERT_EQ(fake.device.logLines().size(), before + 2) << url;
    EXPECT_NE(fake.device.logLines()[before].find("domainUrl"), std::string::npos);
  }
  EXPECT_TRUE(peer.submissions().empty());
}

// The tests point domainUrl at `hung`, so their requests end by the time limit of 800 ms. That
// keeps the tests short and leaves room to look at the game while a request is still pending.
class HungServer : public LeaderboardGame {
 protected:
  eng::HttpLimits Limits() override {
    eng::HttpLimits l;
    l.totalTimeoutMs = 800;
    return l;
  }
  peertest::SilentListener hung;
};

TEST_F(HungServer, TheOverlayGoesAwayAtTheTimeLimitAndTheBackKeyWaitsForIt) {
  gm->domainUrl = hung.base();
  SelectBoard(B::Normal);
  fake.prefs.SetInt("bscore", 10);
  Call("SendHighscoreToLeaderboard");
  const auto start = std::chrono::steady_clock::now();
  // A condition that never holds turns StepUntil into a plain run of frames for the given time;
  // the false it returns is expected. 0.15 s is well inside the 0.8 s limit.
  StepUntil([] { return false; }, 0.15);
  EXPECT_TRUE(Afk());
  scene().input().pressBack();  // ignored while the overlay is up
  Frame();
  EXPECT_TRUE(Afk());
  // Checks that the key was really ignored: the menu is still there and the quit question did not
  // open under the overlay.
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
  ASSERT_TRUE(StepUntil([&] { return !Afk(); }, 3));
  // `start` is taken just after the call, so the measured time can fall slightly short of the full
  // 800 ms; 0.79 allows for that.
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.79);
  EXPECT_FALSE(NickPanel());
}

TEST_F(HungServer, AViewOnAHungServerSaysPleaseWaitThenNetworkError) {
  gm->domainUrl = hung.base();
  Call("ShowLeaderboard");
  StepUntil([] { return false; }, 0.1);
  // The waiting text has to stay for as long as the request is pending.
  EXPECT_EQ(gm->leaderboardErrorText->text, Strings::String30);
  ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text == "Network Error."; }, 3));
}

// ---- the nickname ----

TEST_F(LeaderboardGame, BannedWordsInAnyCaseAndPlaceAreRejected) {
  OpenPanelByANewBest();
  // Mixed case, and words with other characters before or after them, so comparing the whole name
  // exactly would not be enough.
  for (const char* banned : {"FUCK", "xxShitxx", "myNAZI", "PuTiN_1", "gay", "blyat.", "Hitler"}) {
    // Both copies of the name are refilled each round. Otherwise the later rounds would find them
    // empty already and prove nothing about the rejection.
    fake.prefs.SetString("nick", "Old");
    gm->lNick = "Old";
    Type(banned);
    EXPECT_EQ(Field().text, "") << banned;
    EXPECT_EQ(gm->lNick, "") << banned;
    EXPECT_FALSE(fake.prefs.HasKey("nick")) << banned;
  }
  // An accepted name after the rejections shows that the field still works and that the filter
  // writes both copies.
  Type("SkyPilot_7");
  EXPECT_EQ(gm->lNick, "SkyPilot_7");
  EXPECT_EQ(fake.prefs.GetString("nick"), "SkyPilot_7");
  EXPECT_TRUE(NickPanel());  // stored at once, submitted only by the button
  EXPECT_TRUE(peer.submissions().empty());
}

TEST_F(LeaderboardGame, TheFieldTakesSixteenServerSafeCharacters) {
  OpenPanelByANewBest();
  Type("a<b>c!d é_ж-9.\"/%&");
  // Letters of other alphabets, digits, space, underscore, dash and dot stay; the brackets,
  // exclamation mark, quote, slash, percent sign and ampersand are dropped.
  EXPECT_EQ(Field().text, "abcd é_ж-9.");
  Type("Jūratė Žąsų 1234567890");
  // Six letters, a space, four letters and a space make 12, so four of the ten digits fit. The
  // limit counts characters; several of these letters take two bytes.
  EXPECT_EQ(Field().text, "Jūratė Žąsų 1234");
}

TEST_F(LeaderboardGame, NicknamesShorterThanThreeCharactersAreClearedAtSubmission) {
  OpenPanelByANewBest();
  peer.SetText("SetScore.php", "");
  // "Жж" is four bytes but two characters, so it is caught only if the length is counted in
  // characters.
  for (const char* shortNick : {"ab", "Жж"}) {
    Type(shortNick);
    EXPECT_EQ(fake.prefs.GetString("nick"), shortNick);  // the filter lets it through
    // The length is checked here and not at the end of editing. A name that is too short is wiped
    // from the field and the store, the panel stays open and no request starts.
    Call("SubmitScoreToLeaderboard");
    EXPECT_EQ(Field().text, "");
    EXPECT_FALSE(fake.prefs.HasKey("nick"));
    EXPECT_TRUE(NickPanel());
    EXPECT_FALSE(Afk());
  }
  Type("Жжж");
  Call("SubmitScoreToLeaderboard");
  EXPECT_FALSE(NickPanel());
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  EXPECT_EQ(peer.submissions()[0].n, "Жжж");
  // The score is the best of 500 that OpenPanelByANewBest stored.
  EXPECT_EQ(peer.submissions()[0].s, "500");
}

TEST_F(LeaderboardGame, AnEmptyEditKeepsTheNicknameThatSubmitThenUses) {
  OpenPanelByANewBest();
  peer.SetText("SetScore.php", "");
  gm->lNick = "Keeper";
  // An empty field is not treated like a banned word, which clears the name: the name already in
  // gm->lNick is left alone.
  Type("");
  EXPECT_EQ(gm->lNick, "Keeper");
  Call("SubmitScoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  EXPECT_EQ(peer.submissions()[0].n, "Keeper");
}

TEST_F(LeaderboardGame, TheNextQualifyingBestInAnotherModeSkipsThePanel) {
  OpenPanelByANewBest();
  peer.SetText("SetScore.php", "");
  peer.SetText("SetScore0.php", "");
  peer.SetText("GetLowScore0.php", "1");
  Type("Balloonist");
  Call("SubmitScoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  SelectBoard(B::Campaign);
  // A "clvl" of 4 means three completed levels, which beats the lowest score of 1 and is submitted
  // as "3".
  fake.prefs.SetInt("clvl", 4);
  gm->lNick.clear();  // a fresh start of the game: only the store remembers it
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 2 && !Afk(); }));
  EXPECT_FALSE(NickPanel());
  EXPECT_EQ(peer.submissions()[1].path, "SetScore0.php");
  EXPECT_EQ(peer.submissions()[1].n, "Balloonist");
  EXPECT_EQ(peer.submissions()[1].s, "3");
}

TEST_F(LeaderboardGame, TheBackKeyOnThePanelAbandonsTheSubmission) {
  OpenPanelByANewBest();
  peer.SetText("SetScore.php", "");
  // The name is accepted and stored, so a submission is held back only by the back key that
  // follows.
  Type("Quitter");
  scene().input().pressBack();
  Frame();
  EXPECT_FALSE(NickPanel());
  EXPECT_TRUE(GameManagerScr::Showing(&gm->revivesText->node()));
  // Runs on for a moment so that a submission sent late would still reach the peer before the
  // check.
  StepUntil([] { return false; }, 0.1);
  EXPECT_TRUE(peer.submissions().empty());
}

// The cases the server's suite runs too: the panel keeps and submits exactly the names
// the server accepts, under the name the server stores.
class SharedNicknameCases : public LeaderboardGame,
                            public ::testing::WithParamInterface<nickname::cases::Case> {};

TEST_P(SharedNicknameCases, ThePanelSubmitsWhatTheServerAccepts) {
  const nickname::cases::Case& c = GetParam();
  OpenPanelByANewBest();
  peer.SetText("SetScore.php", "");
  // Sets the text directly instead of calling Type(), so the field's own character filter and
  // length limit cannot change the case first; EnterLeaderboardNick gets the raw text.
  Field().text = c.typed;
  gm->EnterLeaderboardNick(Field());
  Call("SubmitScoreToLeaderboard");
  if (c.problem == nickname::Problem::None) {
    ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
    EXPECT_EQ(peer.submissions()[0].n, c.normalised);
    EXPECT_EQ(fake.prefs.GetString("nick"), c.normalised);
    EXPECT_FALSE(NickPanel());
  } else {
    // A refused name gives no event to wait for, so a few frames are run before checking that
    // nothing happened.
    Frames(3);
    EXPECT_TRUE(peer.submissions().empty());
    EXPECT_FALSE(fake.prefs.HasKey("nick"));
    EXPECT_EQ(Field().text, "");
    EXPECT_TRUE(NickPanel());
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, SharedNicknameCases, ::testing::ValuesIn(nickname::cases::kCases),
                         [](const auto& info) { return nickname::cases::Label(info.param); });

// A remembered name the server refuses (a word added to its list, or an older game's rule)
// is forgotten; the next qualifying best asks for another with a word on why.
TEST_F(LeaderboardGame, ANameTheServerRefusesIsForgottenAndTheNextBestAsksForAnother) {
  const std::string refusedText = GameTexts::Get("leaderboard.nickRefused");
  // Stops if the lookup returns the key itself; the comparison with the label further down would
  // then pass without a real sentence on screen.
  ASSERT_NE(refusedText, "leaderboard.nickRefused");
  peer.SetText("GetLowScore.php", "100");
  // It takes both this status and this text for the game to forget the name: the next test keeps
  // it for a 400 with another text and for a 503 with this one.
  peer.SetText("SetScore.php", "the nickname is not allowed", 400);
  SelectBoard(B::Normal);
  fake.prefs.SetInt("bscore", 500);
  fake.prefs.SetString("nick", "Newlybanned");
  Call("SendHighscoreToLeaderboard");
  // The peer records a submission even when it answers with a refusal.
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  EXPECT_FALSE(fake.prefs.HasKey("nick"));
  EXPECT_EQ(gm->lNick, "");
  EXPECT_FALSE(NickPanel()) << "asked at the next qualifying best, not in the middle of this one";

  fake.prefs.SetInt("bscore", 600);
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return NickPanel(); }));
  // The panel must open without the refused name being sent a second time.
  EXPECT_EQ(peer.submissions().size(), 1u);
  EXPECT_EQ(gm->enterNickText->text, refusedText);
  peer.SetText("SetScore.php", "OK\n");
  Type("Renamed");
  Call("SubmitScoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 2 && !Afk(); }));
  EXPECT_EQ(peer.submissions()[1].n, "Renamed");
  EXPECT_EQ(fake.prefs.GetString("nick"), "Renamed");
  // The next time the panel opens, it asks as it always does.
  OpenPanelByANewBest();
  EXPECT_EQ(gm->enterNickText->text, Strings::String27);
}

// Refusals that are not the name's keep it: the score's, an unavailable database.
TEST_F(LeaderboardGame, OtherRefusalsKeepTheRememberedName) {
  // Each answer differs from the name refusal in one respect or more: a 400 about the score, the
  // nickname text under a 503, and a 403 about the request value.
  for (const Answer& a : {Answer{Answer::How::Text, 400, "the score must be below 1000000"},
                          Answer{Answer::How::Text, 503, "the nickname is not allowed"},
                          Answer{Answer::How::Text, 403, "the request value is missing or wrong"}}) {
    peer.SetText("GetLowScore.php", "100");
    peer.Set("SetScore.php", a);
    SelectBoard(B::Normal);
    fake.prefs.SetInt("bscore", 500);
    fake.prefs.SetString("nick", "Keeper");
    // The peer's list grows from round to round, so each round waits for one more than it found.
    const size_t before = peer.submissions().size();
    Call("SendHighscoreToLeaderboard");
    ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == before + 1 && !Afk(); })) << a.status;
    EXPECT_EQ(fake.prefs.GetString("nick"), "Keeper") << a.status;
    EXPECT_EQ(gm->lNick, "Keeper") << a.status;
  }
}

// A name an older game remembered is held to today's rule at the next qualifying best:
// submitted as the server stores it, or forgotten when the server would refuse it.
TEST_F(LeaderboardGame, ARememberedNameIsHeldToTodaysRule) {
  peer.SetText("GetLowScore.php", "100");
  peer.SetText("SetScore.php", "");
  SelectBoard(B::Normal);
  fake.prefs.SetInt("bscore", 500);
  // The trailing space is removed before sending, so the server receives the name in the form it
  // would store.
  fake.prefs.SetString("nick", "Pilot ");
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && !Afk(); }));
  EXPECT_EQ(peer.submissions()[0].n, "Pilot");
  fake.prefs.SetString("nick", "H\u0130TLER");
  fake.prefs.SetInt("bscore", 600);
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return NickPanel(); }));
  EXPECT_FALSE(fake.prefs.HasKey("nick"));
  // Still the one from "Pilot": the refused name never left the game.
  EXPECT_EQ(peer.submissions().size(), 1u);
}

TEST_F(LeaderboardGame, TheStatusLinesAreInThePlayersLanguageAndExactInEnglish) {
  gm->domainUrl = peertest::ClosedPortBase();
  peer.SetText("GetLeaderboard2.php", "", 500);
  const struct {
    const char* lang;
    const char* network;
    const char* http;
  } cases[] = {{"EN", "Network Error.", "HTTP Error."}, {"LT", "Tinklo klaida.", "HTTP klaida."},
               {"RU", "Ошибка сети.", "Ошибка HTTP."}};
  for (const auto& c : cases) {
    gm->SelectLanguage(c.lang);
    // Set again each round because the second half of the loop points the game at the peer, which
    // would give an HTTP status instead of a failed connection.
    gm->domainUrl = peertest::ClosedPortBase();
    SelectBoard(B::Normal);
    Call("ShowLeaderboard");
    ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text == c.network; })) << c.lang;
    gm->domainUrl = peer.base();
    // Argument 1 selects the Rain tab, whose script answers with a 500 here. Changing board also
    // starts a new request, so the status line moves on from the network text.
    Call("ShowBoardTab", eng::HandlerArg(1.0));
    ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text == c.http; })) << c.lang;
  }
}

// ---- the panel around the list ----

TEST_F(LeaderboardGame, TheTabsShowEachBoardMarkTheShownOneAndThePlayersRow) {
  peer.SetText("GetLeaderboard.php", "N|1|");
  peer.SetText("GetLeaderboard2.php", "Pilot|20|R|2|");
  gm->lNick = "Pilot";
  SelectBoard(B::Normal);
  Call("ShowLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return !gm->leaderboardText->text.empty(); }));
  Call("ShowBoardTab", eng::HandlerArg(1.0));
  // Waits for a name that is only on the Rain board, so the list of the first tab cannot end the
  // wait.
  ASSERT_TRUE(StepUntil([&] { return gm->leaderboardText->text.find("Pilot") != std::string::npos; }));
  EXPECT_EQ(peer.requests("GetLeaderboard2.php"), 1);
  // The row to mark is found by the player's current nickname, here set directly in gm->lNick.
  EXPECT_EQ(gm->leaderboardText->highlight, "Pilot");
  // The tab of the board shown is the one in the primary colour.
  auto tabColour = [&](const char* name) {
    // Looks through the canvas's direct children by name; a tab that is not found gives a default
    // colour.
    for (eng::Node* c : gm->leaderboardCanvas->children())
      if (c->name() == name) return c->getComponent<eng::Image>()->color;
    return eng::Color{};
  };
  // Compares the tabs with each other rather than with fixed colours, so a change of palette does
  // not break the test: the shown tab differs and the other two match.
  EXPECT_NE(tabColour("tabRain"), tabColour("tabClassic"));
  EXPECT_EQ(tabColour("tabClassic"), tabColour("tabCampaign"));
  // Viewing another board changes neither the mode selected in the menu.
  EXPECT_TRUE(gm->normalGameMode);
  EXPECT_FALSE(gm->campaignMode);
}

TEST_F(LeaderboardGame, ClosingAndReopeningWhileAViewIsPendingShowsTheListOnce) {
  peer.Set("GetLeaderboard.php", Answer{Answer::How::Text, 200, "A|1|B|2|", 300});
  SelectBoard(B::Normal);
  Call("ShowLeaderboard");
  // Steps the game once with the first request pending before the board is closed.
  Frame();
  Call("CloseLeaderboard");
  Call("ShowLeaderboard");
  // Reopening asks again instead of reusing the pending request, so two answers are on their way
  // to the same label.
  ASSERT_TRUE(StepUntil([&] { return peer.requests("GetLeaderboard.php") == 2 && !gm->leaderboardText->text.empty(); }));
  StepUntil([] { return false; }, 0.6);  // both answers are in
  // An exact comparison, so a list written twice or appended to itself would fail.
  EXPECT_EQ(gm->leaderboardText->text, leaderboard::BoardMarkup("A|1|B|2|"));
}

// ---- a best the server missed ----

TEST_F(LeaderboardGame, ABestTheServerMissedIsSentOnceWhenItAnswersAgain) {
  // The server is down for the check: the best is kept.
  const std::string up = gm->domainUrl;
  // Nothing answers at this address, so the check fails as a network error and the peer never sees
  // the request.
  gm->domainUrl = peertest::ClosedPortBase();
  SelectBoard(B::Normal);
  fake.prefs.SetInt("bscore", 700);
  fake.prefs.SetString("nick", "Pilot");
  gm->lNick = "Pilot";
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return !Afk(); }));
  // The store keeps just a mark that the Normal best is still to be sent; the score and the name
  // have their own keys.
  EXPECT_EQ(fake.prefs.GetInt("unsent"), 1);
  // A board view while it is still down tries once more and keeps it.
  Call("ShowLeaderboard");
  // The view and the retry are separate requests that can finish in either order, so both have to
  // be over before the mark is read.
  ASSERT_TRUE(StepUntil([&] { return gm->unsentRetrying == 0 && gm->leaderboardErrorText->text == "Network Error."; }));
  EXPECT_EQ(fake.prefs.GetInt("unsent"), 1);
  // The server answers again: the next view sends the best, once, without the overlay.
  gm->domainUrl = up;
  peer.SetText("GetLowScore.php", "100");
  peer.SetText("SetScore.php", "");
  peer.SetText("GetLeaderboard.php", "Pilot|700|");
  Call("ShowLeaderboard");
  Call("CloseLeaderboard");
  Call("ShowLeaderboard");  // a second view while the first retry runs starts none
  EXPECT_FALSE(Afk());
  ASSERT_TRUE(StepUntil([&] { return peer.submissions().size() == 1 && gm->unsentRetrying == 0; }));
  EXPECT_EQ(peer.submissions()[0].s, "700");
  EXPECT_EQ(peer.submissions()[0].n, "Pilot");
  // The mark goes away once the submission has succeeded, which is why the view below finds
  // nothing left to send.
  EXPECT_FALSE(fake.prefs.HasKey("unsent"));
  Call("ShowLeaderboard");
  StepUntil([] { return false; }, 0.3);
  EXPECT_EQ(peer.submissions().size(), 1u);
  // The earlier checks went to the closed port, so one request here means that neither the second
  // view nor the last one started another check.
  EXPECT_EQ(peer.requests("GetLowScore.php"), 1);
}

TEST_F(LeaderboardGame, ARefusedSubmissionIsSentAgainAtTheNextStart) {
  peer.SetText("GetLowScore2.php", "10");
  peer.SetText("SetScore2.php", "", 503);
  SelectBoard(B::Rain);
  fake.prefs.SetInt("bscore2", 50);
  fake.prefs.SetString("nick", "Rainer");
  Call("SendHighscoreToLeaderboard");
  ASSERT_TRUE(StepUntil([&] { return peer.requests("SetScore2.php") == 1 && !Afk(); }));
  // Each mode has its own mark, with the same suffix as its best: "unsent2" belongs to "bscore2".
  EXPECT_EQ(fake.prefs.GetInt("unsent2"), 1);
  // The next start of the game, with the server accepting now.
  peer.SetText("SetScore2.php", "");
  // The old game is destroyed before the new one is built, since both use the same platform. The
  // fake store outlives them and carries the mark, the best and the name across the restart.
  world.reset();
  world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  // `gm` pointed into the world just destroyed and has to be set again before use.
  gm = world->gm;
  gm->domainUrl = peer.base();
  Frame();
  // No view is opened and no score is sent by hand, so the second request must come from the start
  // of the game itself.
  ASSERT_TRUE(StepUntil([&] { return peer.requests("SetScore2.php") == 2 && gm->unsentRetrying == 0; }));
  EXPECT_FALSE(fake.prefs.HasKey("unsent2"));
  EXPECT_EQ(peer.submissions().back().n, "Rainer");
  EXPECT_EQ(peer.submissions().back().s, "50");
}

}  // namespace

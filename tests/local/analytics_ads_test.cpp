// The analytics log (one JSON object a line, appended across runs) and the local
// rewarded-video service (outcomes only from Poll).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/local/analytics_jsonl.h"
#include "platform/local/local_ads.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks the analytics log by reading its file back, and the local ad service by driving it with
// made-up times. The ad tests never wait: the number passed to Poll is the service's clock, and
// Show counts from the last time polled. Listeners that record their calls show what was reported
// and in which order, and the tests look at them before and after a Poll because outcomes may
// arrive only there. The last tests cover the text form of the ad settings.
std::vector<json> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> lines;
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions turned off, a bad line gives a discarded value. It is reported and still
    // added, so the line count stays true and the caller's indexes keep matching the file.
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
    lines.push_back(j);
  }
  return lines;
}

TEST(JsonlAnalyticsTest, WritesEachEventAsAJsonLineAtOnceAndAppendsAcrossRuns) {
  // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vaylo-analytics-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  {
    eng::JsonlAnalytics analytics(dir);
    analytics.LevelStart("L1");
    analytics.GameOver(2);
    // Each line is on disk before the next event, not at the end of the run.
    EXPECT_EQ(ReadLines(dir / "analytics.jsonl").size(), 2u);
    analytics.LevelUp(7);
    analytics.Event("buy_rgb");
    // The quote and the line break must be escaped to keep the event on one line. The byte 0xff is
    // not valid UTF-8 and is expected back as U+FFFD, the bytes ef bf bd.
    analytics.Event("odd \"name\"\n\xff");
  }
  // The first object is gone by now, so this one stands for a second run on the same folder.
  eng::JsonlAnalytics again(dir);
  again.Event("save_data");

  const std::vector<json> expected = {
      {{"event", "level_start"}, {"level", "L1"}}, {{"event", "game_over"}, {"level", 2}},
      {{"event", "level_up"}, {"level", 7}},       {{"event", "custom"}, {"name", "buy_rgb"}},
      {{"event", "custom"}, {"name", "odd \"name\"\n\xef\xbf\xbd"}}, {{"event", "custom"}, {"name", "save_data"}},
  };
  std::vector<json> lines = ReadLines(dir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Checked before the conversion below, which would throw if "t" were missing or not a string.
    ASSERT_TRUE(lines[i]["t"].is_string()) << lines[i];
    const std::string t = lines[i]["t"];
    EXPECT_EQ(t.size(), 24u) << t;  // 2024-05-01T12:00:00.123Z
    EXPECT_EQ(t.back(), 'Z') << t;
    // The time differs on each run; with it removed, the rest can be compared exactly, so an extra
    // member would fail too.
    lines[i].erase("t");
    EXPECT_EQ(lines[i], expected[i]);
  }
  // The file holds the events of both runs, six in all, but memory holds only those of this
  // object.
  ASSERT_EQ(again.events().size(), 1u);
  EXPECT_EQ(again.events()[0]["name"], "save_data");
  fs::remove_all(dir);
}

TEST(JsonlAnalyticsTest, KeepsEventsInMemoryWhenTheFileCannotBeOpened) {
  // Folders can't be created under /proc, even by root, so opening the log fails here for every
  // user.
  eng::JsonlAnalytics analytics("/proc/vaylo-no-such-folder");
  analytics.LevelStart("L0");
  ASSERT_EQ(analytics.events().size(), 1u);
  EXPECT_EQ(analytics.events()[0]["level"], "L0");
}

struct Recorder : eng::AdListener {
  void OnAdFinished(const std::string& placement, Result result) override { got.emplace_back(placement, result); }
  std::vector<std::pair<std::string, Result>> got;
};

using Result = eng::AdListener::Result;
using Outcome = std::pair<std::string, Result>;

class LocalAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ads.AddListener(&listener);
    ads.AddListener(&listener);  // added once only
    ads.Initialize("vaylo-desktop");
    // Sets the clock to 100, the start time for a video shown next: at 102.5 a 5 second video is
    // half done.
    ads.Poll(100.0);
  }
  eng::LocalAdService ads{eng::LocalAdSettings{.playSeconds = 5.0}};
  Recorder listener;
};

TEST_F(LocalAdsTest, AVideoWatchedToTheEndFinishesAfterItsLength) {
  EXPECT_TRUE(ads.IsReady("rewardedVideo"));
  ads.Show("rewardedVideo");
  EXPECT_TRUE(ads.playing());
  ads.Poll(102.5);
  EXPECT_NEAR(ads.progress(), 0.5, 1e-9);
  ads.Poll(104.9);
  EXPECT_TRUE(listener.got.empty());
  // The end is inclusive: exactly 5 seconds after the start counts as watched.
  ads.Poll(105.0);
  EXPECT_EQ(listener.got, (std::vector<Outcome>{{"rewardedVideo", Result::Finished}}));
  EXPECT_FALSE(ads.playing());
  ads.Poll(106.0);
  EXPECT_EQ(listener.got.size(), 1u);
}

TEST_F(LocalAdsTest, SkippingEndsTheVideoAtTheNextPollOnceTheControlIsOffered) {
  ads.Show("rewardedVideo");
  ads.Poll(101.0);
  ads.Skip();  // the skip control shows only after 2 s: too early, ignored
  ads.Poll(102.0);
  EXPECT_TRUE(ads.playing());
  // Two seconds have now passed, so this skip counts, though the listener hears of it only at the
  // next Poll. That the video was still playing at 102.0 shows the early skip was dropped, not
  // saved up.
  ads.Skip();
  EXPECT_TRUE(listener.got.empty());
  ads.Poll(102.02);
  EXPECT_EQ(listener.got, (std::vector<Outcome>{{"rewardedVideo", Result::Skipped}}));
}

TEST_F(LocalAdsTest, FailuresAreReportedFromPollToo) {
  // Show then starts no video but leaves a failure for the next Poll to report.
  ads.settings().fails = true;
  ads.Show("rewardedVideo");
  EXPECT_FALSE(ads.playing());
  EXPECT_TRUE(listener.got.empty());
  ads.Poll(100.01);
  EXPECT_EQ(listener.got, (std::vector<Outcome>{{"rewardedVideo", Result::Failed}}));

  // Not initialised, and a second video while one plays, fail as well.
  eng::LocalAdService fresh;
  Recorder other;
  fresh.AddListener(&other);
  fresh.Show("rewardedVideo");
  fresh.Poll(1.0);
  EXPECT_EQ(other.got, (std::vector<Outcome>{{"rewardedVideo", Result::Failed}}));
  ads.settings().fails = false;
  ads.Show("first");
  // Refused because "first" is playing; the refusal must not disturb that video.
  ads.Show("second");
  ads.Poll(100.02);
  EXPECT_EQ(listener.got.back(), (Outcome{"second", Result::Failed}));
  EXPECT_TRUE(ads.playing());
  EXPECT_EQ(ads.placement(), "first");
}

// Both failures are waiting when Poll runs, so one call delivers two outcomes. The leaver removes
// itself during the first and must miss the second, while the other listener still gets both.
TEST_F(LocalAdsTest, AListenerRemovedWhileBeingToldIsNotToldAgain) {
  struct Leaver : eng::AdListener {
    eng::LocalAdService* ads = nullptr;
    int calls = 0;
    void OnAdFinished(const std::string&, Result) override {
      ++calls;
      ads->RemoveListener(this);
    }
  } leaver;
  leaver.ads = &ads;
  ads.AddListener(&leaver);
  ads.settings().fails = true;
  ads.Show("a");
  ads.Show("b");
  ads.Poll(100.01);
  EXPECT_EQ(leaver.calls, 1);
  EXPECT_EQ(listener.got.size(), 2u);
}

struct Told : eng::AdListener {
  void OnAdFinished(const std::string& p, Result r) override {
    lines.push_back("finished " + p + (r == Result::Finished ? " watched" : r == Result::Skipped ? " skipped" : " failed"));
  }
  void OnAdReady(const std::string& p) override { lines.push_back("ready " + p); }
  void OnAdStarted(const std::string& p) override { lines.push_back("started " + p); }
  void OnAdError(const std::string&) override { lines.push_back("error"); }
  std::vector<std::string> lines;
};

// Loading starts at 10.0 and takes 0.5 s, so 10.4 is too early and 10.5 is ready. The video shown
// at 10.6 lasts 1 s and is due at 11.6; the next one has loaded by 12.2.
TEST(LocalAdsReady, AVideoIsReportedReadyOnceLoadedAndAgainAfterEachVideo) {
  eng::LocalAdService ads{eng::LocalAdSettings{.playSeconds = 1, .loadSeconds = 0.5}};
  Told told;
  ads.AddListener(&told);
  ads.Poll(10.0);
  ads.Initialize("id");
  ads.Poll(10.4);
  EXPECT_FALSE(ads.IsReady("rewardedVideo"));
  ads.Poll(10.5);
  ads.Poll(10.6);  // told once
  ads.Show("rewardedVideo");
  EXPECT_FALSE(ads.IsReady("rewardedVideo"));  // while it plays
  ads.Poll(10.7);
  ads.Poll(11.6);
  ads.Poll(12.2);
  EXPECT_EQ(told.lines, (std::vector<std::string>{"ready rewardedVideo", "started rewardedVideo",
                                                  "finished rewardedVideo watched", "ready rewardedVideo"}));
}

// Both services report to the same recorder, so the final list also proves that neither sent
// "ready" or "started".
TEST(LocalAdsReady, NoVideoToLoadIsNeverReadyAndNoGameIdIsAnError) {
  eng::LocalAdService ads{eng::LocalAdSettings{.ready = false}};
  Told told;
  ads.AddListener(&told);
  ads.Initialize("id");
  ads.Poll(5.0);
  EXPECT_FALSE(ads.IsReady("rewardedVideo"));
  ads.Show("rewardedVideo");
  ads.Poll(5.1);
  eng::LocalAdService noId;
  noId.AddListener(&told);
  noId.Initialize("");
  noId.Poll(5.2);
  EXPECT_EQ(told.lines, (std::vector<std::string>{"finished rewardedVideo failed", "error"}));
}

struct SettingsText {
  const char* text;
  bool ok;
};
class LocalAdsSettingsText : public ::testing::TestWithParam<SettingsText> {};

// A refused text must change nothing, even where part of it is valid: "fails=1,colour=red" has to
// leave `fails` false. The parser therefore can't keep values from a text it goes on to refuse.
TEST_P(LocalAdsSettingsText, ReadsWhatItKnowsAndRefusesTheRestUnchanged) {
  eng::LocalAdSettings s;
  const std::string error = eng::ParseLocalAdSettings(GetParam().text, s);
  EXPECT_EQ(error.empty(), GetParam().ok) << error;
  if (!GetParam().ok) {
    EXPECT_EQ(s.playSeconds, 5.0);
    EXPECT_TRUE(s.ready);
    EXPECT_FALSE(s.fails);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, LocalAdsSettingsText,
                         ::testing::Values(SettingsText{"", true}, SettingsText{"ready=0,seconds=3,skip=1,load=0.2,fails=1", true},
                                           SettingsText{"seconds=2.5", true}, SettingsText{"seconds=-1,ready=0", false},
                                           SettingsText{"ready=maybe", false}, SettingsText{"fails=1,colour=red", false},
                                           SettingsText{"seconds=3x", false}, SettingsText{"ready", false}));

TEST(LocalAdsSettingsRead, AllPartsAreRead) {
  eng::LocalAdSettings s;
  ASSERT_EQ(eng::ParseLocalAdSettings("ready=0,seconds=3,skip=1,load=0.2,fails=1", s), "");
  EXPECT_FALSE(s.ready);
  EXPECT_TRUE(s.fails);
  EXPECT_EQ(s.playSeconds, 3);
  // The keys "skip", "load" and "seconds" are shorter than the fields they set.
  EXPECT_EQ(s.skipAfterSeconds, 1);
  EXPECT_EQ(s.loadSeconds, 0.2);
}

}  // namespace

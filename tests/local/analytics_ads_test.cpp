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

std::vector<json> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> lines;
  std::string line;
  while (std::getline(in, line)) {
    json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
    lines.push_back(j);
  }
  return lines;
}

TEST(JsonlAnalyticsTest, WritesEachEventAsAJsonLineAtOnceAndAppendsAcrossRuns) {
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
    analytics.Event("odd \"name\"\n\xff");
  }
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
    ASSERT_TRUE(lines[i]["t"].is_string()) << lines[i];
    const std::string t = lines[i]["t"];
    EXPECT_EQ(t.size(), 24u) << t;  // 2024-05-01T12:00:00.123Z
    EXPECT_EQ(t.back(), 'Z') << t;
    lines[i].erase("t");
    EXPECT_EQ(lines[i], expected[i]);
  }
  ASSERT_EQ(again.events().size(), 1u);
  EXPECT_EQ(again.events()[0]["name"], "save_data");
  fs::remove_all(dir);
}

TEST(JsonlAnalyticsTest, KeepsEventsInMemoryWhenTheFileCannotBeOpened) {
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
  ads.Skip();
  EXPECT_TRUE(listener.got.empty());
  ads.Poll(102.02);
  EXPECT_EQ(listener.got, (std::vector<Outcome>{{"rewardedVideo", Result::Skipped}}));
}

TEST_F(LocalAdsTest, FailuresAreReportedFromPollToo) {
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
  ads.Show("second");
  ads.Poll(100.02);
  EXPECT_EQ(listener.got.back(), (Outcome{"second", Result::Failed}));
  EXPECT_TRUE(ads.playing());
  EXPECT_EQ(ads.placement(), "first");
}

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

}  // namespace

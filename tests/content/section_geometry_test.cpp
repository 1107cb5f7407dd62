// Section geometry on small hand-made sections: shapes from JSON, the balloon's room in a
// gap, speed-dependent zig-zags, headwinds and sliding-block sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "course/section_geometry.h"

namespace {

using nlohmann::json;

json Box(float cx, float cy, float w, float h, float rot = 0) {
  return {{"name", "b"}, {"pos", {cx, cy}}, {"rot", rot},
          {"components", {{{"type", "collider"}, {"shape", "box"}, {"size", {w, h}}, {"tag", "Obstacle"}}}}};
}

// A full-width bar at height y with one opening of `width` centred on `centre`.
void Gap(json& sec, float centre, float width, float y) {
  float l = centre - width / 2, r = centre + width / 2;
  sec["children"].push_back(Box((-3.01f + l) / 2, y, l + 3.01f, 0.4f));
  sec["children"].push_back(Box((r + 3.01f) / 2, y, 3.01f - r, 0.4f));
}

course::PassResult FlyAll(const json& sec, int phase) {
  auto g = course::SectionFromJson(sec);
  return course::Fly(g, course::Flight::AtPhase(phase), course::BalloonShape::Game(0.05f), {{-3.01f, 3.01f}}, -6, 6, 0);
}

TEST(SectionGeometry, ClosedBarStopsTheBalloonBelowIt) {
  json sec = {{"name", "s"}, {"children", {Box(0, 0, 6.02f, 0.4f)}}};
  auto r = FlyAll(sec, 1);
  EXPECT_FALSE(r.passed);
  // Bar bottom at -0.2, balloon reaches 0.125 + 0.4 above its centre.
  EXPECT_NEAR(r.closedAt, -0.725f, 0.06f);
}

struct GapCase {
  float width;
  bool passes;
};
class GapWidth : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapWidth, PassesOnlyWhereTheGrownBalloonFits) {
  json sec = {{"name", "s"}, {"children", json::array()}};
  Gap(sec, 0.5f, GetParam().width, 1.0f);
  EXPECT_EQ(FlyAll(sec, 1).passed, GetParam().passes) << "gap " << GetParam().width;
}

// The balloon is 0.7 wide, grown by 0.05 a side and by its tilt: it needs about 0.89.
INSTANTIATE_TEST_SUITE_P(Widths, GapWidth,
                         ::testing::Values(GapCase{0.7f, false}, GapCase{0.85f, false}, GapCase{0.95f, true},
                                           GapCase{1.6f, true}));

// Two openings at opposite sides, close above each other: the faster climb of phase 20
// leaves too little sideways reach, while phase 1 makes it.
TEST(SectionGeometry, ZigZagDependsOnThePhaseSpeeds) {
  json sec = {{"name", "s"}, {"children", json::array()}};
  Gap(sec, -2.0f, 1.0f, -3.0f);
  Gap(sec, 2.0f, 1.0f, 1.35f);
  EXPECT_TRUE(FlyAll(sec, 1).passed);
  auto fast = FlyAll(sec, 20);
  EXPECT_FALSE(fast.passed);
  EXPECT_GT(fast.closedAt, -3.0f);
}

TEST(SectionGeometry, HeadwindEatsTheSidewaysReach) {
  json calm = {{"name", "s"}, {"children", json::array()}};
  Gap(calm, -2.0f, 1.0f, -3.0f);
  Gap(calm, 2.0f, 1.0f, 2.6f);
  ASSERT_TRUE(FlyAll(calm, 1).passed);
  json windy = calm;
  windy["children"].push_back({{"name", "w"}, {"pos", {0, -0.2}},
                               {"components", {{{"type", "collider"}, {"shape", "box"}, {"size", {6.02, 5.0}},
                                                {"trigger", true}, {"tag", "LeftWind"}}}}});
  EXPECT_FALSE(FlyAll(windy, 1).passed);
  // The same zone tagged for the other direction helps instead.
  windy["children"].back()["components"][0]["tag"] = "RightWind";
  EXPECT_TRUE(FlyAll(windy, 1).passed);
}

TEST(SectionGeometry, ChildTransformsComposeAndTriggersAreNotSolid) {
  json sec = {{"name", "s"},
              {"children",
               {{{"name", "arm"}, {"pos", {1, 0}}, {"rot", 90}, {"children", {Box(2, 0, 0.2f, 0.2f)}}},
                {{"name", "zone"},
                 {"components", {{{"type", "collider"}, {"shape", "circle"}, {"trigger", true}, {"tag", "Revive"}}}}}}}};
  auto g = course::SectionFromJson(sec);
  ASSERT_EQ(g.solids.size(), 1u);
  EXPECT_TRUE(g.winds.empty());
  float minX, maxX, minY, maxY;
  g.Bounds(minX, maxX, minY, maxY);
  EXPECT_NEAR((minX + maxX) / 2, 1.0f, 1e-4f);  // (2, 0) turned a quarter about (1, 0)'s origin
  EXPECT_NEAR((minY + maxY) / 2, 2.0f, 1e-4f);
}

TEST(SectionGeometry, MalformedSectionsAreReportedNotCrashedOn) {
  for (const char* text : {R"({"name":"s","children":[{"name":"a","pos":"up"}]})",
                           R"({"name":"s","children":[{"name":"a","components":[{"type":"collider","shape":"star"}]}]})",
                           R"({"name":"s","children":{"name":"a"}})",
                           R"({"name":"s","components":[{"type":"collider","shape":"polygon","points":[1,2]}]})"}) {
    EXPECT_THROW(course::SectionFromJson(json::parse(text)), std::runtime_error) << text;
  }
}

TEST(SectionGeometry, SweepGoesOutAndBackAtItsSpeed) {
  course::Sweep right{true, 0.8f, 3, 1};
  course::Sweep left{true, 0.8f, 3, -1};
  struct Case {
    float t, dx;
  };
  for (Case c : {Case{0, 0}, Case{1.875f, 1.5f}, Case{3.75f, 3}, Case{5.625f, 1.5f}, Case{7.5f, 0}, Case{9.375f, 1.5f}}) {
    EXPECT_NEAR(right.At(c.t), c.dx, 1e-4f) << c.t;
    EXPECT_NEAR(left.At(c.t), -c.dx, 1e-4f) << c.t;
  }
  course::Sweep fromMiddle = right;
  fromMiddle.phase = 1.875f;  // already half-way out
  fromMiddle.base = 1.5f;     // measured from where it stands
  EXPECT_NEAR(fromMiddle.At(0), 0, 1e-4f);
  EXPECT_NEAR(fromMiddle.At(1.875f), 1.5f, 1e-4f);
}

TEST(SectionGeometry, SlidingBlockIsDodgedWhateverItsPhase) {
  // One block wide enough to close half the shaft, sliding across it.
  json sec = {{"name", "s"},
              {"children", {{{"name", "slider"}, {"pos", {-1.5, 0}},
                             {"components", {{{"type", "collider"}, {"shape", "box"}, {"size", {3.0, 0.5}}},
                                             {{"type", "MovingBlockScr"}, {"isLeft", true}}}}}}}};
  auto g = course::SectionFromJson(sec);
  ASSERT_TRUE(g.anyMoving());
  for (float t0 = 0; t0 < 7.5f; t0 += 0.5f) {
    auto r = course::Fly(g, course::Flight::AtPhase(1), course::BalloonShape::Game(0.05f), {{-3.01f, 3.01f}}, -6, 6, t0);
    EXPECT_TRUE(r.passed) << t0;
    // Where the block stands when the balloon passes it, the balloon cannot be.
    auto blocked = course::BlockedAt(g, course::BalloonShape::Game(0), 0, t0);
    ASSERT_FALSE(blocked.empty());
    float centre = -1.5f + g.solids[0].sweep.At(t0);
    EXPECT_NEAR(blocked.front().first, centre - 1.5f - 0.393f, 1e-3f) << t0;
    EXPECT_NEAR(blocked.front().second, centre + 1.5f + 0.393f, 1e-3f) << t0;
  }
}

}  // namespace

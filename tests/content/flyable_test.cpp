// Every course section of assets/scene can be flown through at the speeds of phase 1
// and phase 20, from a wide range of entry positions, and into every other section.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "course/section_geometry.h"
#include "tests/test_paths.h"

using course::Intervals;

namespace {

constexpr float kHalf = 3.01f;
constexpr float kMargin = 0.05f;      // the balloon is grown by this much on every side
constexpr float kMinEntryWidth = 1.5f;  // total width of entry positions that must lead through

// Section templates by id, read once from the real content.
const std::map<std::string, nlohmann::json>& Sections() {
  static const std::map<std::string, nlohmann::json> all = [] {
    std::map<std::string, nlohmann::json> out;
    namespace fs = std::filesystem;
    fs::path dir = fs::path(gametest::SourceDir()) / "assets" / "scene";
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path());
      nlohmann::json doc = nlohmann::json::parse(in);
      if (!doc.contains("templates")) continue;
      for (const auto& [name, def] : doc["templates"].items()) {
        if (name == "raindrop" || name == "PR") continue;
        out[name] = def;
      }
    }
    return out;
  }();
  return all;
}

std::vector<std::string> SectionIds() {
  std::vector<std::string> ids;
  for (int i = 1; i <= 35; ++i) ids.push_back(std::to_string(i));
  for (int i = 100; i <= 105; ++i) ids.push_back(std::to_string(i));
  return ids;
}

// Time offsets of the sliding blocks when the balloon enters: one full cycle.
std::vector<float> Offsets(const course::SectionGeometry& g) {
  if (!g.anyMoving()) return {0};
  std::vector<float> out;
  for (float t = 0; t < 7.5f; t += 0.25f) out.push_back(t);
  return out;
}

struct Analysis {
  Intervals goodAll;                // entry positions that lead through at every offset
  std::vector<Intervals> exits;     // per offset: where the balloon can leave the top
  std::vector<float> goodWidth;     // per offset: total width of good entries
  std::vector<float> closedAt;      // per offset: highest height reached from the worst entry
};

Analysis Analyse(const std::string& id, int phase) {
  static std::map<std::pair<std::string, int>, Analysis> cache;
  auto key = std::make_pair(id, phase);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  course::SectionGeometry g = course::SectionFromJson(Sections().at(id));
  course::Flight f = course::Flight::AtPhase(phase);
  course::BalloonShape b = course::BalloonShape::Game(kMargin);
  Analysis a;
  bool first = true;
  for (float t0 : Offsets(g)) {
    Intervals good = course::SafeSets(g, f, b, -6.0f, 6.0f, t0).front();
    auto all = course::Fly(g, f, b, good, -6.0f, 6.0f, t0);
    // Where the way closes when the balloon may enter anywhere (for the message).
    auto any = course::Fly(g, f, b, {{-kHalf, kHalf}}, -6.0f, 6.0f, t0);
    a.exits.push_back(all.exits);
    a.goodWidth.push_back(course::Measure(good));
    a.closedAt.push_back(any.passed ? 6.0f : any.closedAt);
    a.goodAll = first ? good : course::Intersect(a.goodAll, good);
    first = false;
  }
  cache[key] = a;
  return a;
}

struct Case {
  std::string id;
  int phase;
};

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const auto& id : SectionIds())
    for (int phase : {1, 20}) out.push_back({id, phase});
  return out;
}

class SectionFlight : public ::testing::TestWithParam<Case> {};

TEST_P(SectionFlight, FitsTheShaftAndLetsTheBalloonThrough) {
  const Case& c = GetParam();
  ASSERT_TRUE(Sections().count(c.id)) << "section " << c.id << " is missing from assets/scene";
  course::SectionGeometry g = course::SectionFromJson(Sections().at(c.id));
  ASSERT_FALSE(g.solids.empty()) << "section " << c.id << " has no solid obstacle";

  if (c.id != "24") {  // the build section's blocks stand on cells that reach past the walls
    float minX, maxX, minY, maxY;
    g.Bounds(minX, maxX, minY, maxY);
    EXPECT_GE(minX, -kHalf - 1e-3f) << "section " << c.id;
    EXPECT_LE(maxX, kHalf + 1e-3f) << "section " << c.id;
    EXPECT_GE(minY, -6.0f) << "section " << c.id;
    EXPECT_LT(maxY, 6.0f) << "section " << c.id;
  }

  Analysis a = Analyse(c.id, c.phase);
  for (size_t k = 0; k < a.exits.size(); ++k) {
    EXPECT_GE(a.goodWidth[k], kMinEntryWidth)
        << "section " << c.id << " at phase " << c.phase << " (sliders " << k * 0.25f
        << " s in): only " << a.goodWidth[k] << " units of entry lead through; the way closes at height "
        << a.closedAt[k];
    EXPECT_FALSE(a.exits[k].empty()) << "section " << c.id << " at phase " << c.phase << ": no way out";
  }
  // Whatever follows this section, the balloon can line up with a way into it.
  for (const auto& next : SectionIds()) {
    if (!Sections().count(next)) continue;
    Analysis b = Analyse(next, c.phase);
    for (size_t k = 0; k < a.exits.size(); ++k)
      EXPECT_FALSE(course::Intersect(a.exits[k], b.goodAll).empty())
          << "section " << c.id << " (sliders " << k * 0.25f << " s in) cannot lead into section " << next
          << " at phase " << c.phase;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return "section" + info.param.id + "_phase" + std::to_string(info.param.phase);
}

INSTANTIATE_TEST_SUITE_P(AllSections, SectionFlight, ::testing::ValuesIn(Cases()), CaseName);

// The run-up from the start (balloon at 0, -2; first section's bottom at 12) reaches any
// position, at the fastest start a checkpoint can give too.
TEST(SectionFlightStart, RunUpReachesEveryEntry) {
  for (int phase : {1, 20}) {
    course::Flight f = course::Flight::AtPhase(phase);
    float reach = f.side * (12.0f - (-2.0f)) / f.climb;
    EXPECT_GE(reach, 2 * kHalf) << "phase " << phase;
  }
}

// The build section's children are only movable blocks on whole cells x -3..3, y 0..2.
TEST(BuildSection, BlocksStandOnDistinctCells) {
  ASSERT_TRUE(Sections().count("24"));
  const auto& kids = Sections().at("24").at("children");
  ASSERT_GE(kids.size(), 3u);
  ASSERT_LE(kids.size(), 5u);
  std::set<std::pair<int, int>> cells;
  for (const auto& k : kids) {
    auto pos = k.value("pos", nlohmann::json::array({0, 0}));
    float x = pos[0].get<float>(), y = pos[1].get<float>();
    EXPECT_EQ(x, std::round(x)) << k["name"];
    EXPECT_EQ(y, std::round(y)) << k["name"];
    EXPECT_TRUE(x >= -3 && x <= 3 && y >= 0 && y <= 2) << k["name"];
    EXPECT_TRUE(cells.insert({static_cast<int>(x), static_cast<int>(y)}).second) << "two blocks on one cell";
    bool solid = false;
    for (const auto& c : k.value("components", nlohmann::json::array()))
      solid |= c.value("type", "") == "collider" && !c.value("trigger", false);
    EXPECT_TRUE(solid) << k["name"] << " has no solid collider";
  }
}

// In the tutorial the build section stands at the origin and the balloon starts right
// below it at (0, -2): straight up must be open.
TEST(BuildSection, TutorialStartCanClimbThrough) {
  ASSERT_TRUE(Sections().count("24"));
  course::SectionGeometry g = course::SectionFromJson(Sections().at("24"));
  auto r = course::Fly(g, course::Flight::AtPhase(1), course::BalloonShape::Game(kMargin), {{0, 0}}, -2.0f, 6.0f, 0);
  EXPECT_TRUE(r.passed) << "closes at " << r.closedAt;
}

}  // namespace

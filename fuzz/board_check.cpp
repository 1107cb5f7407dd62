// Fuzz target: the score check of the normal board, run as the game runs it, with the
// input as the server's answer. A best of 1000 is stored and a nickname is known, so a
// best that qualifies is submitted at once. Never a crash; and where the answer is a
// plain number, the submission happens exactly when that number is below the best.
#include <charconv>
#include <cstdlib>
#include <string>

#include "core/game_manager.h"
#include "fuzz/fuzz_target.h"
#include "platform/engine/scene.h"
#include "tests/game/fakes.h"

namespace {

constexpr int kBest = 1000;

// Answers every check with the body given and counts the submissions.
class AnsweringHttp : public eng::Http {
 public:
  std::string body;
  int submissions = 0;
  eng::Pending<eng::HttpResult> Get(const std::string&) override {
    eng::HttpResult r;
    r.kind = eng::HttpResult::Kind::Body;
    r.status = 200;
    r.body = body;
    eng::Pending<eng::HttpResult> p;
    p.resolve(std::move(r));
    return p;
  }
  eng::Pending<eng::HttpResult> PostForm(const std::string&, std::vector<eng::FormField>) override {
    ++submissions;
    eng::Pending<eng::HttpResult> p;
    p.resolve(eng::HttpResult::Network("not sent"));
    return p;
  }
  void Poll() override {}
};

struct Game {
  gametest::FakePlatform fake;
  AnsweringHttp http;
  eng::Scene scene;
  GameManagerScr* gm = nullptr;
  Game() {
    fake.platform.http = &http;
    gm = scene.CreateNode("GameManager")->addComponent<GameManagerScr>(fake.platform);
    gm->domainUrl = "http://127.0.0.1/vaylo/";
  }
};

}  // namespace

VAYLO_FUZZ_TARGET(board_check) {
  static Game* game = new Game();  // only the answer changes
  game->fake.prefs.values.clear();
  game->fake.prefs.SetInt("bscore", kBest);
  game->fake.prefs.SetString("nick", "Player");
  game->http.body.assign(reinterpret_cast<const char*>(data), size);
  game->http.submissions = 0;
  game->gm->normalGameMode = true;
  game->gm->campaignMode = false;
  game->gm->StartRoutine(game->gm->CheckLowScore());
  if (game->http.submissions > 1) std::abort();
  // A number as the server prints it: digits with an optional minus, in range.
  int lowest = 0;
  const char* end = game->http.body.data() + game->http.body.size();
  auto [ptr, ec] = std::from_chars(game->http.body.data(), end, lowest);
  if (!game->http.body.empty() && ec == std::errc() && ptr == end &&
      (game->http.submissions == 1) != (lowest < kBest))
    std::abort();
  return 0;
}

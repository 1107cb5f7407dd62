// The wiring from content to a running game world: behaviours, bindings, values and
// handler names for the loader, then the checks that the game has what it needs.
#include "world/game_setup.h"

#include <algorithm>
#include <filesystem>
#include <future>

#include "world/field_table.h"
#include "course/moving_block.h"
#include "course/wind_anim.h"
#include "leaderboard/nick_filter.h"
#include "platform/engine/camera.h"
#include "platform/physics.h"
#include "platform/tamper.h"
#include "progress/heart_plus.h"
#include "run/balloon.h"
#include "ui/game_texts.h"

namespace {

using Json = nlohmann::json;

// Fields a run cannot do without: the play field and the panels every run shows.
const char* const kRequiredFields[] = {
    "camTransform",   "balloonTransform", "wallsTransform", "balloonLineTransform", "balloonExtraTransform",
    "stormEntrance",  "stormExit",        "menuCanvas",     "gameUICanvas",         "deadCanvas",
    "escCanvas",      "buildPhaseCanvas", "tutorialUI",     "lvlProgressBarBG",     "scoreText",
    "normalPlayBtn",  "notNormalPlayBtn", "campaignPlayBtn", "revivesText",         "revivePriceText",
    "getRevivesCanvas", "getRevivesText", "openCheckpointInfoButton"};

// Returns "" and fills out, or returns why the value was refused. A string goes through
// ParseHexColor. An array needs three or four numbers in 0..1, and alpha stays 1 when only three
// are given, so [1, 0.5, 0] becomes (1, 0.5, 0, 1).
std::string ReadColor(const Json& v, eng::Color& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    return eng::ParseHexColor(s.c_str(), out) ? "" : "\"" + s + "\" is not a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
  }
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) return "colour components must be numbers";
      c[i] = v[i].get<float>();
      if (c[i] < 0 || c[i] > 1) return "colour components must lie in 0..1";
    }
    // An array reaches out only once each component has passed. AddValues passes the manager's own
    // colour fields as out, so a refused array leaves the previous colour in place.
    out = {c[0], c[1], c[2], c[3]};
    return "";
  }
  return "expected a colour: \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]";
}

// Each factory attaches its component to the node being loaded and fills it from the JSON object,
// with the defaults written here for absent members. The BalloonScr factory keeps a raw pointer to
// gm, so the registry must not be used after the manager is gone.
void AddBehaviours(eng::ContentRegistry& reg, GameManagerScr& gm) {
  GameManagerScr* manager = &gm;
  reg.AddComponent("BalloonScr", [manager](eng::Node& n, const Json& obj, eng::LoadContext& ctx) {
    ctx.CheckMembers(obj, {"type"});
    n.addComponent<BalloonScr>()->gameManager = manager;
  });
  reg.AddComponent("MovingBlockScr", [](eng::Node& n, const Json& obj, eng::LoadContext& ctx) {
    ctx.CheckMembers(obj, {"type", "movingRight", "isLeft", "cspeed", "mapsize", "canMove"});
    auto* b = n.addComponent<MovingBlockScr>();
    b->movingRight = ctx.Bool(obj, "movingRight", true);
    b->isLeft = ctx.Bool(obj, "isLeft", true);
    b->cspeed = ctx.Float(obj, "cspeed", 0.8f);
    b->mapsize = ctx.Int(obj, "mapsize", 3);
    b->canMove = ctx.Bool(obj, "canMove", true);
  });
  reg.AddComponent("WindAnimScr", [](eng::Node& n, const Json& obj, eng::LoadContext& ctx) {
    ctx.CheckMembers(obj, {"type", "isLeft", "speed"});
    ctx.Required(obj, "isLeft");
    auto* w = n.addComponent<WindAnimScr>();
    w->isLeft = ctx.Bool(obj, "isLeft", false);
    w->speed = ctx.Float(obj, "speed", 0.005f);
  });
  reg.AddComponent("HeartPlusAnimScr", [](eng::Node& n, const Json& obj, eng::LoadContext& ctx) {
    ctx.CheckMembers(obj, {"type"});
    n.addComponent<HeartPlusAnimScr>()->transf = &n;
  });
}

// Each binding returns "" or the reason for refusal, and captures the manager by raw pointer. The
// list bindings collect into a local vector and assign it at the end, so one bad entry leaves the
// manager's old list whole.
void AddValues(eng::ContentRegistry& reg, GameManagerScr& gm) {
  GameManagerScr* m = &gm;
  reg.AddValueBinding("bgColors", [m](const Json& v) -> std::string {
    if (!v.is_array() || v.empty()) return "expected a list of at least one colour";
    std::vector<eng::Color> colours;
    for (const Json& c : v) {
      eng::Color col;
      if (std::string e = ReadColor(c, col); !e.empty()) return e;
      colours.push_back(col);
    }
    m->bgColors = colours;
    return "";
  });
  reg.AddValueBinding("blackColor", [m](const Json& v) { return ReadColor(v, m->blackColor); });
  reg.AddValueBinding("customColor", [m](const Json& v) { return ReadColor(v, m->customColor); });
  reg.AddValueBinding("movingObstaclesIds", [m](const Json& v) -> std::string {
    if (!v.is_array() || v.empty()) return "expected a list of at least one block id";
    std::vector<int> ids;
    for (const Json& e : v) {
      if (!e.is_number_integer()) return "block ids must be whole numbers";
      const int id = e.get<int>();
      if (id < 1 || id > m->maxObstacleId) return "block id " + std::to_string(id) + " is not an ordinary block (1..35)";
      ids.push_back(id);
    }
    // The first two campaign levels draw below the first id and need three to choose from.
    if (ids.front() < 4) return "the first id must be 4 or more";
    // The emptiness test at the top is what makes front() valid above. With maxObstacleId at 35,
    // [4, 9, 12] is stored, [4, 36] fails in the loop, and [3, 9] passes the loop but is refused
    // for its first id.
    m->movingObstaclesIds = ids;
    return "";
  });
  reg.AddValueBinding("normalShopBtnYpos", [m](const Json& v) -> std::string {
    if (!v.is_number()) return "expected a number";
    m->normalShopBtnYpos = v.get<float>();
    return "";
  });
  reg.AddValueBinding("placementPoint", [m](const Json& v) -> std::string {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return "expected [x, y]";
    // Moves the manager's own node instead of setting a field, so the manager must already be
    // attached to a node. z is always set to 0.
    m->node().setLocalPosition(eng::Vec3(v[0].get<float>(), v[1].get<float>(), 0));
    return "";
  });
}

}  // namespace

// The tamper handler is replaced first, so no call can reach a manager that is being destroyed.
// The UI system was built on a reference to the scene and therefore goes before it. Resetting the
// scene also destroys the manager, after which gm dangles.
GameWorld::~GameWorld() {
  eng::SetTamperHandler([](const std::string&) {});
  ui.reset();
  scene.reset();
}

eng::ContentRegistry MakeGameRegistry(GameManagerScr& gm) {
  eng::ContentRegistry reg;
  AddBehaviours(reg, gm);
  for (const GameField& f : GameFields()) {
    // Fields without a bind function are not scene references; those that content may set get
    // their value bindings from AddValues.
    if (!f.bind) continue;
    GameManagerScr* m = &gm;
    // The binding keeps a pointer into the vector GameFields() returns, so that vector must
    // outlive the registry and must not be resized.
    const GameField* field = &f;
    reg.AddNodeBinding(f.name, [m, field](eng::Node& n) { return field->bind(*m, n); });
  }
  AddValues(reg, gm);
  // A scratch table, used only to learn the handler names. The handlers that run are registered on
  // the scene's own table in BuildGameWorld.
  eng::HandlerTable names;
  gm.RegisterHandlers(names);
  for (const std::string& n : names.Names()) reg.AddHandlerName(n);
  return reg;
}

// Gathers all problems before returning, joined by "; ", so one load reports everything, for
// example "no node is bound to camTransform, scoreText; values: bgColors is missing".
std::string CheckGameContent(const eng::Scene& scene, const GameManagerScr& gm,
                             const std::vector<std::string>& unboundFields) {
  std::vector<std::string> problems;
  std::string missing;
  for (const char* f : kRequiredFields)
    if (std::find(unboundFields.begin(), unboundFields.end(), f) != unboundFields.end())
      missing += std::string(missing.empty() ? "" : ", ") + f;
  if (!missing.empty()) problems.push_back("no node is bound to " + missing);
  std::string templates;
  auto need = [&](const std::string& name) {
    if (!scene.HasTemplate(name)) templates += (templates.empty() ? "" : ", ") + name;
  };
  // Block templates are named by their id in decimal, in two ranges with inclusive upper limits:
  // ordinary blocks from "1" and storm blocks from "100".
  for (int id = 1; id <= gm.maxObstacleId; ++id) need(std::to_string(id));
  for (int id = 100; id <= gm.maxObstacleStormId; ++id) need(std::to_string(id));
  need("raindrop");
  need("PR");
  if (!templates.empty()) problems.push_back("missing templates " + templates);
  if (gm.bgColors.empty()) problems.push_back("values: bgColors is missing");
  if (gm.movingObstaclesIds.empty()) problems.push_back("values: movingObstaclesIds is missing");
  // A null camTransform is skipped here because it is a required field, reported above when
  // unbound. BuildGameWorld relies on this check when it falls back to this camera.
  if (gm.camTransform && !gm.camTransform->getComponent<eng::Camera>())
    problems.push_back("camTransform (" + gm.camTransform->name() + ") has no camera");
  if (gm.balloonTransform && gm.balloonTransform->childCount() < 3)
    problems.push_back("balloonTransform needs a third child: the anchor of the string");
  std::string out;
  for (const std::string& p : problems) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// The order matters: the manager must exist before the registry can point at it, content must be
// loaded before it is checked, and Awake comes last. If a step throws, the partly built world is
// released through ~GameWorld, which copes with a ui not yet created.
std::unique_ptr<GameWorld> BuildGameWorld(eng::Platform& platform, const std::string& assetsDir, int screenW,
                                          int screenH) {
  auto world = std::make_unique<GameWorld>();
  world->scene = std::make_unique<eng::Scene>();
  eng::Scene& scene = *world->scene;
  scene.SetScreenSize(screenW, screenH);
  scene.SetPhysics(eng::CreateBox2DWorld());
  eng::Node* gmNode = scene.CreateNode("GameManager");
  world->gm = gmNode->addComponent<GameManagerScr>(platform);
  GameManagerScr& gm = *world->gm;
  gm.RegisterHandlers(scene.handlers());

  // The texts are read beside the scene's building; their errors come after the scene's.
  const std::string textsDir = assetsDir + "/texts";
  // Stays invalid when there is no texts directory. If loading the scene throws, destroying this
  // future waits for the reader thread to finish; the thread has its own copy of the path.
  std::future<GameTexts::Table> texts;
  if (std::filesystem::is_directory(textsDir))
    texts = std::async(std::launch::async, [textsDir] { return GameTexts::ReadDirectory(textsDir); });

  const eng::ContentRegistry registry = MakeGameRegistry(gm);
  eng::ContentLoader loader(scene, registry);
  const std::string dir = assetsDir + "/scene";
  loader.LoadDirectory(dir);
  if (std::string problems = CheckGameContent(scene, gm, loader.UnboundFields()); !problems.empty())
    throw eng::LoadError(dir + ": " + problems);
  // get() waits for the reader and rethrows its error here, after the scene's own errors have had
  // their chance. The key check below runs even when no texts were read.
  if (texts.valid()) GameTexts::Use(texts.get());
  if (std::string unknown = GameTexts::UnknownKeys(scene); !unknown.empty())
    throw eng::LoadError(dir + ": " + unknown);
  gm.bannedWords = leaderboard::LoadBannedWords(assetsDir + "/banned_words.txt");
  if (!scene.mainCamera()) scene.SetMainCamera(gm.camTransform->getComponent<eng::Camera>());

  world->ui = std::make_unique<eng::UiSystem>(scene);
  eng::UiSystem* ui = world->ui.get();
  // The raw pointer stays good when the world is handed to the caller, since moving a unique_ptr
  // does not move the UiSystem it owns.
  scene.onInput = [ui](eng::Scene&) { ui->ProcessPointer(); };
  scene.Awake();
  return world;
}

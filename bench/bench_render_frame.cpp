// Frames drawn by the software renderer offscreen at 540x1170, each reporting the median
// and the 99th percentile of the frame time:
//  - BM_RenderFrame: about 150 world pictures of every shape and a busy panel of about 30
//    widgets with text (goal: p99 below 8 ms);
//  - BM_RenderLatePhaseNormal / Rain: the real game in phase 10 (normal mode with its
//    obstacles, rain mode with its rain), with the sky, parallax, a pickup in view with its
//    sparkle and the in-run panel, each frame interleaved with its floor: every row of the
//    window written directly and shown (goal: at most 1.5 times the floor at the median
//    and at p99); also the share of frames that set a text anew (the climbing score) and
//    their median, which was what the frame's p99 was made of, and the share of frames
//    that had a text rasterised (the others composed theirs from digits made before);
//    the labels blended straight into the window; and the share of shapes
//    whose rows were those of the frame before (those that kept still on screen);
//  - BM_ScoreLabels: the HUD's score and its shadow alone, blended by the draw list or
//    blitted by SDL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_setup.h"
#include "platform/engine/camera.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"
#include "platform/sdl/draw_list.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/text.h"
#include "platform/sdl/sdl_app.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"

namespace {

using namespace eng;

// Each benchmark opens its own hidden app, prepares something to show, then times Draw and Present
// with a steady clock and keeps every frame's milliseconds in a vector. The sorted vector gives
// the median and p99, which the library's mean would hide. BuildWorld and BuildPanel make the
// synthetic scene for FrameTimes, while the late-phase run draws a real game world and the floor
// only clears. OpenApp and Report serve those last two.
void BuildWorld(Scene& scene) {
  Node* camNode = scene.CreateNode("Camera");
  auto* cam = camNode->addComponent<Camera>();
  cam->orthographicSize = 6.5f;
  cam->backgroundColor = {0.45f, 0.7f, 0.95f, 1};
  scene.SetMainCamera(cam);
  const Picture::Shape shapes[] = {Picture::Shape::Rect,    Picture::Shape::RoundedRect, Picture::Shape::Circle,
                                   Picture::Shape::Ellipse, Picture::Shape::Capsule,     Picture::Shape::Polygon,
                                   Picture::Shape::Line};
  for (int i = 0; i < 150; ++i) {
    Node* n = scene.CreateNode(std::to_string(i));
    // Ten columns and fifteen rows: picture 149 is in column 9, row 14, at about (2.78, 5.2).
    n->setLocalPosition({-2.8f + (i % 10) * 0.62f, -6.0f + (i / 10) * 0.8f, 0});
    // Every third picture is turned, the others stay straight. Picture 3 gets 111 % 90 = 21.
    n->setLocalRotation(static_cast<float>((i * 37) % 90) * (i % 3 == 0 ? 1.0f : 0.0f));
    auto* p = n->addComponent<Picture>();
    p->shape = shapes[i % 7];
    p->size = {0.5f + (i % 4) * 0.15f, 0.4f + (i % 3) * 0.1f};
    // Every sixth picture is translucent, 25 of the 150, so blending is part of the cost.
    p->color = {0.2f + (i % 5) * 0.15f, 0.3f, 0.9f - (i % 4) * 0.2f, i % 6 == 0 ? 0.6f : 1.0f};
    p->layer = i % 3;
    // The point at the origin dents the top edge, which makes the outline concave.
    p->points = {{-0.3f, -0.2f}, {0.3f, -0.2f}, {0.3f, 0.2f}, {0.0f, 0.0f}, {-0.3f, 0.2f}};
    p->thickness = 0.05f;
  }
}

// The position is local to the parent, so a caption at {0, 0} sits on its button's origin. The
// node is returned for the caller to add its widget.
Node* Ui(Scene& scene, Node* parent, Vec2 pos, Vec2 size) {
  Node* n = scene.CreateNode("w", parent);
  n->setLocalPosition({pos.x, pos.y, 0});
  n->addComponent<UiRect>()->size = size;
  return n;
}

void BuildPanel(Scene& scene) {
  Node* canvas = scene.CreateNode("Canvas");
  canvas->addComponent<Canvas>();
  Node* panel = Ui(scene, canvas, {0, 0}, {960, 1600});
  auto* bg = panel->addComponent<Image>();
  bg->shape = Image::Shape::RoundedRect;
  bg->color = {0.1f, 0.12f, 0.18f, 0.9f};
  auto* title = Ui(scene, panel, {0, 700}, {900, 100})->addComponent<Label>();
  title->text = "Nustatymai";
  title->bold = true;
  title->fontSize = 64;
  auto* board = Ui(scene, panel, {0, 450}, {880, 360})->addComponent<RichLabel>();
  board->text = "1. <color=#FFD700>Ona</color> 900\n2. Jonas <size=36>850</size>\n3. Petras 700\n4. Ieva 650";
  board->fontSize = 44;
  board->align = Label::Align::Left;
  for (int i = 0; i < 8; ++i) {  // buttons with captions
    // Two columns and four rows: button 5 is in column 1, row 2, at (220, -150).
    Node* b = Ui(scene, panel, {-220.0f + (i % 2) * 440, 150.0f - (i / 2) * 150}, {400, 120});
    auto* img = b->addComponent<Image>();
    img->shape = Image::Shape::RoundedRect;
    img->color = {0.3f, 0.6f, 0.9f, 1};
    // The fourth button is disabled, so both button states are drawn.
    b->addComponent<Button>()->interactable = i != 3;
    auto* l = Ui(scene, b, {0, 0}, {400, 120})->addComponent<Label>();
    l->text = std::to_string(i + 1) + ". Button";
  }
  for (int i = 0; i < 3; ++i) {
    Node* row = Ui(scene, panel, {0, -480.0f - i * 110}, {880, 90});
    auto* l = Ui(scene, row, {-250, 0}, {360, 90})->addComponent<Label>();
    l->text = i == 0 ? "Sounds" : i == 1 ? "Music" : "Resolution";
    l->fontSize = 40;
    // The three sliders stand at 0.3, 0.6 and 0.9, set without running any change handler.
    Ui(scene, row, {200, 0}, {440, 70})->addComponent<Slider>()->setValueWithoutNotify(0.3f * (i + 1));
  }
  for (int i = 0; i < 2; ++i) {
    Node* row = Ui(scene, panel, {-220.0f + i * 440, -810}, {400, 90});
    Ui(scene, row, {-100, 0}, {160, 90})->addComponent<Toggle>()->setIsOnWithoutNotify(i == 0);
    Ui(scene, row, {80, 0}, {200, 90})->addComponent<Label>()->text = i == 0 ? "Invert" : "Touch";
  }
  auto* field = Ui(scene, panel, {0, -700}, {700, 100})->addComponent<TextField>();
  field->text = "Jonas";
  field->focused = true;
  Node* barBg = Ui(scene, canvas, {0, -880}, {900, 50});
  barBg->addComponent<Image>()->color = {0, 0, 0, 0.5f};
  auto* fill = Ui(scene, barBg, {0, 0}, {900, 50})->addComponent<Image>();
  fill->color = {1, 0.6f, 0, 1};
  fill->fillAmount = 0.4f;
  for (int i = 0; i < 4; ++i) {
    auto* flag = Ui(scene, canvas, {-330.0f + i * 220, 880}, {150, 100})->addComponent<Image>();
    flag->shape = Image::Shape::Sprite;
    flag->sprite = i == 0 ? "flag_en" : i == 1 ? "flag_lt" : i == 2 ? "flag_ru" : "flag_de";
  }
  auto* score = Ui(scene, canvas, {0, 800}, {600, 120})->addComponent<Label>();
  score->text = "1234";
  score->fontSize = 90;
}

void FrameTimes(benchmark::State& state, int divisor) {
  // SDL picks its drivers when its subsystems start, so both variables must be set before Open.
  // The final 1 replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlApp app;
  SdlAppOptions o;
  o.width = 540;
  o.height = 1170;
  o.hidden = o.offscreen = o.software = true;
  std::string error;
  if (!app.Open(o, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Scene scene;
  UiSystem ui(scene);
  app.SyncScreenSize(scene);
  BuildWorld(scene);
  BuildPanel(scene);
  // A divisor of 3 asks for 180 x 390 instead of 540 x 1170; the scene stays the same.
  app.device().SetResolution(540 / divisor, 1170 / divisor, true);
  app.Draw(scene, &ui);  // warm the text and sprite caches
  app.Present();

  std::vector<double> ms;
  ms.reserve(2000);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    app.Draw(scene, &ui);
    app.Present();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // Nearest rank, rounded: for 1000 frames p99 is index 989 (989.01 + 0.5, cut) and the median
  // index 500. The min keeps the index inside the vector.
  auto pct = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  state.counters["median_ms"] = pct(0.5);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["pictures"] = static_cast<double>(app.renderer().picturesDrawn());
  state.counters["text_renders"] = static_cast<double>(app.renderer().textCache().renders());
}

void Report(benchmark::State& state, std::vector<double>& ms) {
  // With no frames, the unsigned size() - 1 below would wrap round to a huge index.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  state.counters["median_ms"] = pct(0.5);
  state.counters["p99_ms"] = pct(0.99);
}

// On failure the benchmark is already marked as skipped, so a caller only has to return before its
// timing loop.
bool OpenApp(benchmark::State& state, SdlApp& app) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAppOptions o;
  o.width = 540;
  o.height = 1170;
  o.hidden = o.offscreen = o.software = true;
  o.assetsDir = VAYLO_SOURCE_DIR "/assets";
  std::string error;
  if (app.Open(o, &error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

// The floor of a frame: what the frame must do at the least, done the way the frame does
// it: every row of the window written directly (one colour) with the frame's own row
// fill, then presented.
void FloorFrame(SdlApp& app, Uint32 colour) {
  SDL_Surface* s = SDL_GetWindowSurface(app.window());
  auto* base = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < s->h; ++y) FillPixels(reinterpret_cast<Uint32*>(base + static_cast<size_t>(y) * s->pitch), s->w, colour);
  app.Present();
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The game from the phase-10 checkpoint (normal mode with its obstacles, or rain mode);
// one game frame runs between two measured draws (outside the measurement), so rain,
// camera and parallax move. Each iteration times the frame and then its floor, so both
// see the same machine: frame and floor medians and 99th percentiles, and their ratios.
void LatePhase(benchmark::State& state, bool normal) {
  SdlApp app;
  if (!OpenApp(state, app)) return;
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, VAYLO_SOURCE_DIR "/assets", 540, 1170);
  GameManagerScr& gm = *world->gm;
  Scene& scene = *world->scene;
  app.SyncScreenSize(scene);
  if (getenv("VAYLO_BENCH_PLAIN")) app.renderer().look().SetEnabled(false);
  if (getenv("VAYLO_BENCH_NOSCENERY")) app.renderer().look().SetScenery(false);
  // VAYLO_BENCH_SDLBLIT: labels go through SDL's blit, as they did before the draw list
  // blended them.
  if (getenv("VAYLO_BENCH_SDLBLIT")) app.renderer().drawList().SetDirectImages(false);
  scene.Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = false;
  gm.normalGameMode = normal;
  // Both checkpoints: normal mode starts from `start`, rain mode from `start2`.
  gm.start = gm.start2 = static_cast<int>(gm.nextPhaseScore * 10);
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  auto restart = [&] {
    gm.PreLoad();
    gm.StartGame();
    for (int i = 0; i < 120; ++i) scene.Frame(1.0f / 60);
  };
  restart();
  const int phase = static_cast<int>(gm.phase);
  SDL_Surface* surface = SDL_GetWindowSurface(app.window());
  const Uint32 floorColour = SDL_MapRGBA(surface->format, 120, 160, 220, 255);
  std::vector<double> frame, floor, textFrames;
  frame.reserve(static_cast<size_t>(state.max_iterations));
  floor.reserve(static_cast<size_t>(state.max_iterations));
  int frames = 0;
  size_t rasterFrames = 0;
  const size_t shapes0 = app.renderer().drawList().shapes(), reused0 = app.renderer().drawList().rowsReused();
  for (auto _ : state) {
    // The pickup hangs just above the balloon, in view all the time.
    if (gm.pickupRev) {
      Vec3 b = gm.balloonTransform->position();
      gm.pickupRev->setPosition({b.x + 1.2f, b.y + 2.5f, 0});
    }
    scene.Frame(1.0f / 60);
    if (++frames % 600 == 0) restart();
    const TextCache& cache = app.renderer().textCache();
    const size_t rasterised = cache.renders(), texts = rasterised + cache.composed();
    auto t0 = std::chrono::steady_clock::now();
    app.Draw(scene, world->ui.get());
    app.Present();
    auto t1 = std::chrono::steady_clock::now();
    FloorFrame(app, floorColour);
    auto t2 = std::chrono::steady_clock::now();
    frame.push_back(Ms(t0, t1));
    floor.push_back(Ms(t1, t2));
    // Frames that set a text anew (the score as it climbs) were the slow ones: counted
    // apart so the table can say what its p99 is made of, and those of them that had a
    // text rasterised (not composed from digits made before).
    if (cache.renders() + cache.composed() != texts) textFrames.push_back(Ms(t0, t1));
    if (cache.renders() != rasterised) ++rasterFrames;
  }
  // VAYLO_BENCH_SHOT=file.png keeps the last frame, to compare the picture across changes.
  if (const char* shot = getenv("VAYLO_BENCH_SHOT")) {
    app.Draw(scene, world->ui.get());
    std::string error;
    if (!SaveScreenshot(app.sdlRenderer(), shot, &error)) state.SkipWithError(error.c_str());
  }
  Report(state, frame);
  std::vector<double> f = floor;
  std::sort(f.begin(), f.end());
  auto pct = [](const std::vector<double>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
  };
  state.counters["floor_median_ms"] = pct(f, 0.5);
  state.counters["floor_p99_ms"] = pct(f, 0.99);
  state.counters["ratio_median"] = state.counters["median_ms"] / pct(f, 0.5);
  state.counters["ratio_p99"] = state.counters["p99_ms"] / pct(f, 0.99);
  state.counters["text_frames_pct"] = frame.empty() ? 0 : 100.0 * static_cast<double>(textFrames.size()) / frame.size();
  state.counters["raster_frames_pct"] = frame.empty() ? 0 : 100.0 * static_cast<double>(rasterFrames) / frame.size();
  state.counters["labels_direct"] = static_cast<double>(app.renderer().drawList().directImages());
  if (!textFrames.empty()) {
    std::sort(textFrames.begin(), textFrames.end());
    state.counters["text_frames_median_ms"] = pct(textFrames, 0.5);
  }
  const size_t shapes = app.renderer().drawList().shapes() - shapes0;
  state.counters["shapes_reused_pct"] =
      shapes == 0 ? 0 : 100.0 * static_cast<double>(app.renderer().drawList().rowsReused() - reused0) / shapes;
  state.counters["pictures"] = static_cast<double>(app.renderer().picturesDrawn());
  state.counters["tree_walks"] = static_cast<double>(app.renderer().pictureWalks());
  state.counters["phase"] = phase;
}

// The HUD's score and its shadow (a label of the late phase's size, bold) drawn over the
// window: blended by the draw list itself (state.range(0) 1), or copied from their
// textures by SDL's blit (0), each iteration flushed to the window's pixels.
void BM_ScoreLabels(benchmark::State& state) {
  SdlApp app;
  if (!OpenApp(state, app)) return;
  const bool direct = state.range(0) != 0;
  TextCache& cache = app.renderer().textCache();
  DrawList& draw = app.renderer().drawList();
  TextRequest score;
  score.text = "4092";
  score.bold = true;
  score.fontSize = 120;
  score.pixelsPerUnit = 0.5f;
  TextRequest shadow = score;
  shadow.color = {0.16f, 0.14f, 0.3f, 1};
  draw.SetBounds(540, 1170);
  for (auto _ : state) {
    for (const TextRequest* r : {&shadow, &score}) {
      const TextTexture* t = cache.Get(*r);
      if (direct) draw.DrawImage(t->texture, t->argb.data(), t->w, t->h, 190, r == &score ? 60 : 66, 255);
      else draw.Copy(t->texture, nullptr, SDL_FRect{190, r == &score ? 60.0f : 66.0f, float(t->w), float(t->h)},
                     SDL_Color{255, 255, 255, 255});
    }
    draw.Flush();
    SDL_RenderFlush(app.sdlRenderer());
  }
  state.counters["direct"] = static_cast<double>(draw.directImages());
}
BENCHMARK(BM_ScoreLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderLatePhaseNormal(benchmark::State& state) { LatePhase(state, true); }
void BM_RenderLatePhaseRain(benchmark::State& state) { LatePhase(state, false); }

void BM_RenderFrame(benchmark::State& state) { FrameTimes(state, 1); }
void BM_RenderFrameThirdResolution(benchmark::State& state) { FrameTimes(state, 3); }

BENCHMARK(BM_RenderFrame)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameThirdResolution)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLatePhaseNormal)->Iterations(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLatePhaseRain)->Iterations(4000)->Unit(benchmark::kMillisecond);

}  // namespace

// Pixels of whole frames drawn offscreen with the software renderer: the world through
// the camera, draw order and blending, the UI widgets, the resolution divisor and the
// text cache.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "leaderboard/board_text.h"
#include "platform/engine/camera.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"
#include "platform/sdl/icons.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sprites.h"
#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng {
namespace {

// Draws small scenes offscreen and compares the pixels read back with colours worked out from the
// scene's own geometry. A test adds nodes to the fixture's scene, Draw() renders scene and UI
// through the app, and the result comes back as a Frame that is probed at points found with
// Screen() or the UI's RectOf(). Later tests go below the scene and drive the DrawList itself,
// drawing the same content by two paths and demanding equal pixels, with counters proving that the
// fast path was really taken. The icon tests at the end need no scene: they compare digests and
// textures.
constexpr int kW = 540, kH = 960;
// Comes out as (51, 102, 153) in the frame; with no channel above 153, bright text and white
// shapes can be told from it by a simple threshold.
const Color kSky{0.2f, 0.4f, 0.6f, 1};

struct Rgb {
  int r, g, b;
};

::testing::AssertionResult Near(Rgb got, Rgb want, int tol = 3) {
  // The tolerance applies to each channel on its own, so a pixel may be off by 3 in red, green and
  // blue at once and still pass.
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

// Adding a half rounds to the nearest step instead of cutting down: 0.5 becomes 127.5 + 0.5 = 128.
// Channels are expected between 0 and 1.
Rgb Of(Color c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

// A frame read back from the renderer.
class Frame {
 public:
  // Takes over the surface and frees it in the destructor, so a caller must not free it as well,
  // and a Frame is handed on by reference or unique_ptr, not copied.
  explicit Frame(SDL_Surface* s) : s_(s) {}
  ~Frame() { SDL_FreeSurface(s_); }
  // A failed readback leaves a null surface; the size and pixel accessors do not check for it, so
  // this has to be asked first.
  bool ok() const { return s_ != nullptr; }
  int w() const { return s_->w; }
  int h() const { return s_->h; }
  Rgb at(int x, int y) const {
    // The pitch counts bytes, so it is divided by 4 to step in 32-bit pixels. With a pitch of
    // 2160, pixel (2, 1) is at index 540 + 2 = 542. Coordinates are not checked against the size.
    Uint32 v = static_cast<const Uint32*>(s_->pixels)[y * s_->pitch / 4 + x];
    // Expects the ARGB8888 layout, red in bits 16 to 23 and blue in the lowest eight; alpha is
    // dropped.
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }
  Rgb at(Vec2 p) const { return at(int(p.x), int(p.y)); }

 private:
  SDL_Surface* s_;
};

class RenderFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, kW, kH));
    // These check the plain drawing of pictures over a flat sky; the look has its own tests.
    app.renderer().look().SetEnabled(false);
    // Gives the scene the window's size before the camera is used, since turning world points into
    // pixels depends on it.
    app.SyncScreenSize(scene);
    ASSERT_EQ(scene.screenWidth(), kW);
    ASSERT_EQ(scene.screenHeight(), kH);

    Node* camNode = scene.CreateNode("Camera");
    cam = camNode->addComponent<Camera>();
    // This is half the height of the view: 10 world units over 960 pixels make 96 pixels a unit,
    // and the 540 pixels across show 5.625 units.
    cam->orthographicSize = 5;
    cam->backgroundColor = kSky;
    scene.SetMainCamera(cam);
  }

  Picture* AddPicture(const std::string& name, Vec2 pos, Picture::Shape shape, Vec2 size, Color color,
                      int layer = 0, Node* parent = nullptr) {
    // With no parent given the node goes to the top of the tree. Nodes made later come later in
    // tree order, which decides what lies on top within one layer.
    Node* n = scene.CreateNode(name, parent);
    n->setLocalPosition({pos.x, pos.y, 0});
    auto* p = n->addComponent<Picture>();
    p->shape = shape;
    p->size = size;
    p->color = color;
    p->layer = layer;
    return p;
  }

  Node* AddCanvas() {
    Node* c = scene.CreateNode("Canvas");
    c->addComponent<Canvas>();
    return c;
  }

  // A UI node with a rect at `pos` (canvas units from the parent's centre).
  Node* AddUi(Node* parent, const std::string& name, Vec2 pos, Vec2 size) {
    Node* n = scene.CreateNode(name, parent);
    n->setLocalPosition({pos.x, pos.y, 0});
    auto* r = n->addComponent<UiRect>();
    r->size = size;
    return n;
  }

  // Gives pixels with y growing downwards, as Frame::at expects, so a point higher in the world
  // has a smaller y.
  Vec2 Screen(Vec2 world) const { return cam->WorldToScreenPoint({world.x, world.y, 0}); }

  std::unique_ptr<Frame> Draw() {
    // Renders a complete new frame on each call. The pixels are copied out, so an earlier Frame
    // stays usable for comparison after the scene has changed.
    app.Draw(scene, &ui);
    return std::make_unique<Frame>(ReadPixels(app.sdlRenderer()));
  }

  SdlApp app;
  Scene scene;
  // Built from the scene, so it has to stay declared after it: members are constructed in the
  // order of declaration.
  UiSystem ui{scene};
  Camera* cam = nullptr;
};

TEST_F(RenderFrame, WorldShapesLandWhereTheCameraPutsThem) {
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  AddPicture("red", {-1.5f, 3}, Picture::Shape::Rect, {1, 1}, red);
  AddPicture("circle", {1.5f, 3}, Picture::Shape::Circle, {1, 1}, green);
  Picture* bar = AddPicture("bar", {0, 0.5f}, Picture::Shape::Rect, {2, 0.3f}, blue);
  // A quarter turn makes the 2 by 0.3 bar 0.3 wide and 2 high, which the two probes at 0.8 units
  // below tell apart.
  bar->node().setLocalRotation(90);
  auto f = Draw();
  ASSERT_TRUE(f->ok());
  const float ppu = kH / 10.0f;  // pixels per world unit for an orthographic size of 5

  EXPECT_TRUE(Near(f->at(2, 2), Of(kSky))) << "sky at the corner";
  EXPECT_TRUE(Near(f->at(kW - 3, kH - 3), Of(kSky)));

  Vec2 rc = Screen({-1.5f, 3});
  EXPECT_TRUE(Near(f->at(rc), Of(red))) << "rect centre";
  // The square is 96 pixels wide, so its edge lies 48 from the centre; 45 must be red and 51 sky,
  // which leaves room for a soft edge.
  EXPECT_TRUE(Near(f->at(int(rc.x + ppu / 2 - 3), int(rc.y)), Of(red))) << "just inside the right edge";
  EXPECT_TRUE(Near(f->at(int(rc.x + ppu / 2 + 3), int(rc.y)), Of(kSky))) << "just outside the right edge";
  EXPECT_TRUE(Near(f->at(int(rc.x), int(rc.y - ppu / 2 - 3)), Of(kSky))) << "just above";

  Vec2 cc = Screen({1.5f, 3});
  EXPECT_TRUE(Near(f->at(cc), Of(green)));
  // The point (0.42, 0.42) is about 0.59 from the centre, beyond the radius of 0.5, yet still
  // within the square around the circle.
  EXPECT_TRUE(Near(f->at(int(cc.x + ppu * 0.42f), int(cc.y + ppu * 0.42f)), Of(kSky)))
      << "the corner of the circle's square stays empty";

  Vec2 bc = Screen({0, 0.5f});
  EXPECT_TRUE(Near(f->at(int(bc.x), int(bc.y - ppu * 0.8f)), Of(blue))) << "turned bar reaches up";
  EXPECT_TRUE(Near(f->at(int(bc.x + ppu * 0.8f), int(bc.y)), Of(kSky))) << "and no longer sideways";
}

TEST_F(RenderFrame, LayerDecidesOrderThenTreeOrderAndAlphaBlends) {
  const Color yellow{1, 1, 0, 1}, magenta{1, 0, 1, 1}, cyan{0, 1, 1, 1};
  // Tree order alone would put the magenta square over this one, so seeing yellow proves that the
  // layer is compared first.
  AddPicture("top", {-1.5f, 1}, Picture::Shape::Rect, {1, 1}, yellow, 5);  // first in the tree, higher layer
  AddPicture("below", {-1.5f, 1}, Picture::Shape::Rect, {1, 1}, magenta, 0);
  AddPicture("first", {0, 1}, Picture::Shape::Rect, {1, 1}, magenta, 2);  // same layer: the later one is on top
  AddPicture("second", {0, 1}, Picture::Shape::Circle, {1, 1}, cyan, 2);
  AddPicture("black", {1.5f, 1}, Picture::Shape::Rect, {1, 1}, {0, 0, 0, 1}, 0);
  AddPicture("veil", {1.5f, 1}, Picture::Shape::Rect, {1, 1}, {1, 1, 1, 0.5f}, 1);
  // Reaches only 0.25 from the centre, so the probe at 0.4 sees one veil, 128, while the centre
  // sees two: half of the way from 128 to 255 is about 191. The turn brings a rotated shape into
  // the blending check.
  Picture* veiledTurn = AddPicture("veil-turned", {1.5f, 1}, Picture::Shape::Ellipse, {0.5f, 0.5f}, {1, 1, 1, 0.5f}, 2);
  veiledTurn->node().setLocalRotation(30);
  auto f = Draw();
  EXPECT_TRUE(Near(f->at(Screen({-1.5f, 1})), Of(yellow)));
  EXPECT_TRUE(Near(f->at(Screen({0, 1})), Of(cyan)));
  EXPECT_TRUE(Near(f->at(Screen({1.5f + 0.4f, 1})), {128, 128, 128}, 3)) << "half white over black";
  EXPECT_TRUE(Near(f->at(Screen({1.5f, 1})), {191, 191, 191}, 4)) << "two half-white layers";
}

TEST_F(RenderFrame, HiddenThingsAreNotDrawn) {
  Node* off = scene.CreateNode("off");
  off->setActive(false);
  // The picture itself is active and visible; it is the switched-off parent that must hide it.
  AddPicture("child-of-inactive", {0, -1}, Picture::Shape::Rect, {1, 1}, {1, 0, 0, 1}, 0, off);
  AddPicture("invisible", {1.5f, -1}, Picture::Shape::Rect, {1, 1}, {1, 0, 0, 1})->visible = false;
  // The view spans 5 units up and down from the camera, so this one lies far outside it.
  AddPicture("far-away", {0, -50}, Picture::Shape::Rect, {1, 1}, {1, 0, 0, 1});
  AddPicture("shown", {-1.5f, -1}, Picture::Shape::Capsule, {0.5f, 1.2f}, {1, 0, 0, 1});
  auto f = Draw();
  EXPECT_TRUE(Near(f->at(Screen({0, -1})), Of(kSky)));
  EXPECT_TRUE(Near(f->at(Screen({1.5f, -1})), Of(kSky)));
  // The capsule ends at -1.6 and its lower cap is centred at -1.35 with a radius of 0.25, so -1.5
  // is inside the round part.
  EXPECT_TRUE(Near(f->at(Screen({-1.5f, -1.5f})), {255, 0, 0})) << "capsule's lower cap";
  // The count also proves that the inactive and the invisible picture were left out before
  // drawing, not just painted over.
  EXPECT_EQ(app.renderer().picturesDrawn(), 1u) << "the picture outside the view is skipped";
}

// The renderer keeps its list of pictures between frames: every change of the tree's
// shape since the last frame must show in the next one, and nothing else re-walks it.
TEST_F(RenderFrame, TreeChangesBetweenFramesShowInTheNextFrame) {
  Picture* a = AddPicture("a", {-1.5f, -1}, Picture::Shape::Rect, {1, 1}, {1, 0, 0, 1});
  Node* holder = scene.CreateNode("holder");
  auto f = Draw();
  // Read after a first frame, which had to build the list, so that the comparison below sees only
  // what the move and the recolouring cause.
  const size_t walks = app.renderer().pictureWalks();
  a->node().translate({0, 0.1f, 0});
  a->color = {0, 0, 1, 1};
  f = Draw();
  EXPECT_EQ(app.renderer().pictureWalks(), walks) << "moving or recolouring is not a change of shape";
  EXPECT_TRUE(Near(f->at(Screen({-1.5f, -0.9f})), {0, 0, 255}));

  // A change to the tree, a world point to look at afterwards, and the colour expected there.
  struct Change {
    const char* what;
    std::function<void()> apply;
    Vec2 probe;
    Rgb want;
  };
  // Filled in by the first change and used by a later one. The lambdas capture it by reference
  // because it is still null while the table is being built.
  Picture* added = nullptr;
  const Change changes[] = {
      {"a picture added", [&] { added = AddPicture("b", {1.5f, -1}, Picture::Shape::Rect, {1, 1}, {0, 1, 0, 1}); },
       {1.5f, -1}, {0, 255, 0}},
      {"a node switched off", [&] { a->node().setActive(false); }, {-1.5f, -0.9f}, Of(kSky)},
      {"a node switched on", [&] { a->node().setActive(true); }, {-1.5f, -0.9f}, {0, 0, 255}},
      {"a picture moved under a switched-off node", [&] {
         // Switched off before the picture is moved under it, so the move itself is what has to
         // take the picture off the screen.
         holder->setActive(false);
         added->node().setParent(holder);
       }, {1.5f, -1}, Of(kSky)},
      {"a component added to an existing node", [&] {
         // The holder sits at the origin, so its new picture shows at (0, 0) once the node is
         // switched on again.
         auto* p = holder->addComponent<Picture>();
         p->size = {1, 1};
         p->color = {1, 1, 0, 1};
         holder->setActive(true);
       }, {0, 0}, {255, 255, 0}},
      {"a picture added over another", [&] {
         // Layer 1 over the blue picture's layer 0 gives white here; the next two rows lift the
         // blue one to layer 2 and back to 0, and the visible colour must follow both times.
         AddPicture("cover", {-1.5f, -0.9f}, Picture::Shape::Rect, {1, 1}, {1, 1, 1, 1}, 1);
       }, {-1.5f, -0.9f}, {255, 255, 255}},
      // The order of the frame before must not be kept once a layer changes.
      {"a layer raised above it", [&] { a->layer = 2; }, {-1.5f, -0.9f}, {0, 0, 255}},
      {"and lowered again", [&] { a->layer = 0; }, {-1.5f, -0.9f}, {255, 255, 255}},
  };
  // The changes build on each other: each starts from the tree that the ones before left, so the
  // rows of the table cannot be reordered freely.
  for (const Change& c : changes) {
    c.apply();
    f = Draw();
    EXPECT_TRUE(Near(f->at(Screen(c.probe)), c.want)) << c.what;
  }
}

TEST_F(RenderFrame, PolygonsAndLines) {
  Picture* l = AddPicture("ell", {-1, -2}, Picture::Shape::Polygon, {1, 1}, {1, 0.5f, 0, 1});
  // Points are relative to the node at (-1, -2). A fill that treated the outline as convex would
  // also cover the notch probed at (1.5, 1.5).
  l->points = {{0, 0}, {2, 0}, {2, 0.5f}, {0.5f, 0.5f}, {0.5f, 2}, {0, 2}};  // an L, concave
  Picture* line = AddPicture("line", {0, 2}, Picture::Shape::Line, {1, 1}, {1, 1, 1, 1});
  // From the node at (0, 2) the line runs right from (-2, 2) to (0, 2), then down to (0, 1); the
  // probes take one point on each leg and one in the open corner.
  line->points = {{-2, 0}, {0, 0}, {0, -1}};
  line->thickness = 0.2f;
  auto f = Draw();
  EXPECT_TRUE(Near(f->at(Screen({-1 + 1.5f, -2 + 0.25f})), {255, 128, 0}, 2)) << "foot of the L";
  EXPECT_TRUE(Near(f->at(Screen({-1 + 0.25f, -2 + 1.5f})), {255, 128, 0}, 2)) << "stem of the L";
  EXPECT_TRUE(Near(f->at(Screen({-1 + 1.5f, -2 + 1.5f})), Of(kSky))) << "the notch stays empty";
  EXPECT_TRUE(Near(f->at(Screen({-1, 2})), {255, 255, 255}));
  EXPECT_TRUE(Near(f->at(Screen({0, 1.5f})), {255, 255, 255}));
  EXPECT_TRUE(Near(f->at(Screen({-1, 1.5f})), Of(kSky)));
}

TEST_F(RenderFrame, FillImageDrawsOnlyItsLeftPart) {
  Node* canvas = AddCanvas();
  const Color panel{0.1f, 0.1f, 0.1f, 1}, bar{1, 0.6f, 0, 1};
  Node* p = AddUi(canvas, "panel", {0, 0}, {1000, 600});
  p->addComponent<Image>()->color = panel;
  struct Case {
    Image::Shape shape;
    float fill;
  };
  const Case cases[] = {{Image::Shape::Rect, 0.5f}, {Image::Shape::RoundedRect, 0.5f}, {Image::Shape::Rect, 0.25f}};
  std::vector<Node*> bars;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The three bars are stacked 150 canvas units apart, at 150, 0 and -150, and are 80 high, so
    // they do not touch.
    Node* b = AddUi(p, std::to_string(i) + "-fill", {0, 150.0f - 150.0f * i}, {800, 80});
    auto* img = b->addComponent<Image>();
    img->shape = cases[i].shape;
    img->cornerRadius = 20;
    img->color = bar;
    img->fillAmount = cases[i].fill;
    img->fillHorizontal = true;
    bars.push_back(b);
  }
  auto f = Draw();
  for (size_t i = 0; i < bars.size(); ++i) {
    ScreenRect r = ui.RectOf(*bars[i]);
    // The fill must cut the bar, not squeeze it: at a fill of 0.25 the colour ends a quarter of
    // the way along the full rect, and the panel shows from there on.
    float cut = r.x + r.w * cases[i].fill;
    int y = int(r.y + r.h / 2);
    EXPECT_TRUE(Near(f->at(int(cut - 6), y), Of(bar))) << "case " << i << " left of the cut";
    EXPECT_TRUE(Near(f->at(int(r.x + 12), y), Of(bar))) << "case " << i << " start";
    EXPECT_TRUE(Near(f->at(int(cut + 6), y), Of(panel))) << "case " << i << " right of the cut";
    EXPECT_TRUE(Near(f->at(int(r.x + r.w - 12), y), Of(panel))) << "case " << i << " end";
  }
}

TEST_F(RenderFrame, ButtonDarkensWhilePressedAndGreysWhenDisabled) {
  Node* canvas = AddCanvas();
  Node* b = AddUi(canvas, "button", {0, 0}, {400, 160});
  auto* img = b->addComponent<Image>();
  img->shape = Image::Shape::RoundedRect;
  img->color = {0.9f, 0.9f, 0.9f, 1};
  auto* btn = b->addComponent<Button>();
  ScreenRect r = ui.RectOf(*b);
  Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
  // The temporary Frame lives until the end of the statement and at() returns a copy, so the
  // colour outlasts the surface.
  Rgb idle = Draw()->at(c);
  // Sets the state directly instead of sending a pointer event, so only the drawing is tested.
  btn->pressed = true;
  Rgb pressed = Draw()->at(c);
  btn->pressed = false;
  btn->interactable = false;
  Rgb disabled = Draw()->at(c);
  EXPECT_TRUE(Near(idle, {230, 230, 230}));
  EXPECT_LT(pressed.r, idle.r - 30);
  EXPECT_LT(disabled.r, idle.r - 30) << "greyed and see-through";
  EXPECT_GT(disabled.b, pressed.b - 60);
  // Pressed and disabled are both darker than idle, so they must also differ from each other by
  // more than 5 in some channel.
  EXPECT_FALSE(Near(disabled, pressed, 5));
}

TEST_F(RenderFrame, SliderToggleAndTextField) {
  Node* canvas = AddCanvas();
  Node* s = AddUi(canvas, "slider", {0, 400}, {800, 80});
  auto* slider = s->addComponent<Slider>();
  slider->setValueWithoutNotify(0.5f);
  Node* t = AddUi(canvas, "toggle", {0, 200}, {180, 100});
  auto* toggle = t->addComponent<Toggle>();
  toggle->setIsOnWithoutNotify(true);
  Node* tf = AddUi(canvas, "field", {0, -100}, {800, 120});
  auto* field = tf->addComponent<TextField>();
  field->placeholder = "Nickname";

  auto f = Draw();
  ScreenRect sr = ui.RectOf(*s);
  int sy = int(sr.y + sr.h / 2);
  // At a value of 0.5 the knob covers the middle, so the fill and the track are probed at 0.25 and
  // 0.8, well away from it.
  EXPECT_TRUE(Near(f->at(int(sr.x + sr.w * 0.25f), sy), Of(slider->fillColor))) << "filled part";
  EXPECT_TRUE(Near(f->at(int(sr.x + sr.w * 0.8f), sy), Of(slider->trackColor))) << "empty track";
  EXPECT_TRUE(Near(f->at(int(sr.x + sr.w * 0.5f), sy), Of(slider->knobColor))) << "knob in the middle";

  ScreenRect tr = ui.RectOf(*t);
  int ty = int(tr.y + tr.h / 2);
  // The knob's two resting places: whichever side it is not on shows the toggle's background
  // colour.
  Vec2 leftSpot{tr.x + tr.w * 0.2f, float(ty)}, rightSpot{tr.x + tr.w * 0.8f, float(ty)};
  EXPECT_TRUE(Near(f->at(leftSpot), Of(toggle->onColor)));
  EXPECT_TRUE(Near(f->at(rightSpot), {255, 255, 255})) << "knob on the right when on";
  toggle->setIsOnWithoutNotify(false);
  auto g = Draw();
  EXPECT_TRUE(Near(g->at(leftSpot), {255, 255, 255})) << "knob on the left when off";
  EXPECT_TRUE(Near(g->at(rightSpot), Of(toggle->offColor)));

  // Placeholder text in grey inside the box; a caret only while focused.
  ScreenRect fr = ui.RectOf(*tf);
  // Counts the pixels of the field's rect that satisfy a predicate. Anti-aliased letters have no
  // fixed pixel to probe, so an amount is checked instead.
  auto count = [&](const Frame& fr2, auto pred) {
    int n = 0;
    for (int y = int(fr.y); y < int(fr.y + fr.h); ++y)
      for (int x = int(fr.x); x < int(fr.x + fr.w); ++x) n += pred(fr2.at(x, y)) ? 1 : 0;
    return n;
  };
  // Accepts neutral colours of middle brightness, red from 111 to 199 with the other channels
  // within 12 of it; white text falls outside that range.
  auto grey = [](Rgb p) { return p.r > 110 && std::abs(p.r - p.g) < 12 && std::abs(p.r - p.b) < 12 && p.r < 200; };
  auto white = [](Rgb p) { return p.r > 235 && p.g > 235 && p.b > 235; };
  EXPECT_GT(count(*g, grey), 50) << "placeholder drawn";
  // Without focus and without typed text, neither a caret nor white letters may appear.
  EXPECT_EQ(count(*g, white), 0);
  field->text = "Ona";
  field->focused = true;
  auto h = Draw();
  EXPECT_GT(count(*h, white), 80) << "text and caret drawn in the text colour";
}

// The board's list laid out as rows: the scores right-aligned in their gold, the
// player's own row on a band, and a long list shrunk into its box.
TEST_F(RenderFrame, BoardRowsRightAlignScoresAndMarkThePlayersRow) {
  Node* canvas = AddCanvas();
  Node* n = AddUi(canvas, "board", {0, 0}, {840, 880});
  auto* rl = n->addComponent<RichLabel>();
  // The board's text is a run of name and score pairs, each part closed by a bar, so this makes
  // four rows with "me" in the second.
  rl->text = leaderboard::BoardMarkup("Ona|12345|me|40|Zed|7|Four|3|");
  rl->fontSize = 32;
  rl->rows = true;
  rl->markupScale = 1.6f;
  rl->highlight = "me";
  auto f = Draw();
  const ScreenRect r = ui.RectOf(*n);
  const Rgb gold{0xE6, 0xE1, 0x64};
  // True when at least one pixel of the area is close to the score colour. The tolerance of 40 is
  // wide because thin digits are mostly blended edges.
  auto goldIn = [&](float x0, float x1, float y0, float y1) {
    for (int y = int(y0); y < int(y1); ++y)
      for (int x = int(x0); x < int(x1); ++x)
        if (Near(f->at(x, y), gold, 40)) return true;
    return false;
  };
  EXPECT_TRUE(goldIn(r.x + r.w * 0.75f, r.x + r.w, r.y, r.y + r.h)) << "no score at the right edge";
  // The strip from 25 to 60 percent lies between the two ends; gold there would mean that scores
  // follow directly after the names.
  EXPECT_FALSE(goldIn(r.x + r.w * 0.25f, r.x + r.w * 0.6f, r.y, r.y + r.h)) << "a score in the name column";
  // The band: the pixel at the left edge of the second of four rows differs from the sky
  // there, and the first row's does not.
  const float listH = 4 * 38 * 1.6f * 1.5f * (r.w / 840);
  // The list is centred in its box. In canvas units it is 364.8 high, so it starts (880 - 364.8) /
  // 2 = 257.6 below the top; the width ratio in listH turns units into pixels.
  const float top = r.y + (r.h - listH) / 2;
  const int x = int(r.x + 2);
  // One row is a quarter of the list, so 1/8 is the middle of the first row and 3/8 the middle of
  // the second.
  EXPECT_TRUE(Near(f->at(x, int(top + listH / 8)), Of(kSky), 4)) << "the first row is marked";
  EXPECT_FALSE(Near(f->at(x, int(top + listH * 3 / 8)), Of(kSky), 4)) << "the player's row is not marked";

  // Forty entries shrink into the box instead of running out of it.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "n" + std::to_string(i) + "|" + std::to_string(1000 - i) + "|";
  // Asks the text cache directly, because the size of the finished texture shows whether the list
  // was shrunk, which a frame's pixels would not tell clearly.
  TextRequest req;
  req.text = leaderboard::BoardMarkup(many);
  req.rich = req.rows = true;
  req.fontSize = 32;
  req.markupScale = 1.6f;
  req.pixelsPerUnit = ui.CanvasScale(*canvas);
  req.wrapWidth = int(r.w);
  req.boxHeight = int(r.h);
  const TextTexture* t = app.renderer().textCache().Get(req);
  ASSERT_TRUE(t && t->texture);
  // One pixel is allowed for rounding, since the box height was cut down to a whole number. The
  // width must match exactly, as rows reach across the whole box.
  EXPECT_LE(t->h, int(r.h) + 1);
  EXPECT_EQ(t->w, int(r.w));
}

TEST_F(RenderFrame, LabelAlignmentAndRichColours) {
  Node* canvas = AddCanvas();
  const Label::Align aligns[] = {Label::Align::Left, Label::Align::Center, Label::Align::Right};
  std::vector<Node*> nodes;
  for (int i = 0; i < 3; ++i) {
    Node* n = AddUi(canvas, std::to_string(i) + "-label", {0, 500.0f - 200 * i}, {900, 120});
    auto* l = n->addComponent<Label>();
    l->text = "Score 42";
    l->fontSize = 60;
    l->align = aligns[i];
    nodes.push_back(n);
  }
  Node* rich = AddUi(canvas, "rich", {0, -300}, {900, 120});
  auto* rl = rich->addComponent<RichLabel>();
  rl->text = "<color=#FF0000>Red</color> white";
  rl->fontSize = 60;
  auto f = Draw();
  for (int i = 0; i < 3; ++i) {
    ScreenRect r = ui.RectOf(*nodes[i]);
    // The start values lie beyond any real column, so the first bright pixel replaces both; if
    // none is found maxX stays -1 and the assertion after the loops stops the test.
    int minX = 1 << 30, maxX = -1;
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
      for (int x = int(r.x); x < int(r.x + r.w); ++x)
        if (Rgb p = f->at(x, y); p.r > 200 && p.g > 200 && p.b > 200) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
    ASSERT_GE(maxX, 0) << "label " << i << " drew nothing";
    // maxX is the last lit column itself, hence the extra 1: with a rect from 45 and 450 wide,
    // text lit up to column 494 leaves a right gap of 0.
    float leftGap = minX - r.x, rightGap = r.x + r.w - 1 - maxX;
    if (aligns[i] == Label::Align::Left) {
      EXPECT_LT(leftGap, 10);
    } else if (aligns[i] == Label::Align::Right) {
      EXPECT_LT(rightGap, 10);
    } else {
      // Letters have uneven side space of their own, so centred text need not have exactly equal
      // gaps.
      EXPECT_NEAR(leftGap, rightGap, 8);
    }
  }
  ScreenRect r = ui.RectOf(*rich);
  bool red = false;
  // Stops at the first match. The small tolerance accepts the solid core of a stroke but not an
  // edge blended with the sky.
  for (int y = int(r.y); y < int(r.y + r.h) && !red; ++y)
    for (int x = int(r.x); x < int(r.x + r.w) && !red; ++x)
      red = Near(f->at(x, y), {255, 0, 0}, 10);
  EXPECT_TRUE(red) << "the coloured run is drawn red";
}

TEST_F(RenderFrame, DrawnFlagSprite) {
  Node* canvas = AddCanvas();
  Node* n = AddUi(canvas, "flag", {0, 0}, {300, 200});
  auto* img = n->addComponent<Image>();
  img->shape = Image::Shape::Sprite;
  img->sprite = "flag_lt";
  ScreenRect r = ui.RectOf(*n);
  auto f = Draw();
  // The three bands are equally high, so 1/6, 1/2 and 5/6 of the height are their middles, far
  // from the borders that scaling may blur.
  int x = int(r.x + r.w / 2);
  EXPECT_TRUE(Near(f->at(x, int(r.y + r.h / 6)), {0xFD, 0xB9, 0x13}, 6)) << "yellow on top";
  EXPECT_TRUE(Near(f->at(x, int(r.y + r.h / 2)), {0x00, 0x6A, 0x44}, 6)) << "green in the middle";
  EXPECT_TRUE(Near(f->at(x, int(r.y + r.h * 5 / 6)), {0xC1, 0x27, 0x2D}, 6)) << "red below";
}

// Every 3x3 block of the frame has one colour.
bool Blocky(const Frame& f, int k) {
  // Takes blocks of k by k and compares exactly, without tolerance. A partial block at the right
  // or bottom would be skipped, but 540 by 960 divides evenly by 3 into 180 by 320 blocks.
  for (int by = 0; by + k <= f.h(); by += k)
    for (int bx = 0; bx + k <= f.w(); bx += k) {
      // The top left pixel stands for its block, and the others are held against it.
      Rgb c = f.at(bx, by);
      for (int y = by; y < by + k; ++y)
        for (int x = bx; x < bx + k; ++x)
          if (Rgb p = f.at(x, y); p.r != c.r || p.g != c.g || p.b != c.b) return false;
    }
  return true;
}

TEST_F(RenderFrame, ResolutionDivisorDrawsCoarsePixels) {
  AddPicture("circle", {0, 0}, Picture::Shape::Circle, {3, 3}, {1, 1, 1, 1});
  AddPicture("sliver", {1.7f, 2.1f}, Picture::Shape::Rect, {1.0f / 96, 2}, {1, 0, 0, 1});  // 1 pixel wide
  Node* canvas = AddCanvas();
  Node* l = AddUi(canvas, "label", {0, -600}, {900, 150});
  l->addComponent<Label>()->text = "Resolution";

  auto full = Draw();
  // Makes sure the scene has detail that a coarse frame must lose; otherwise the check on the
  // coarse frame would prove nothing.
  EXPECT_FALSE(Blocky(*full, 3)) << "the full-size frame has single-pixel detail";

  // A third of each side, 180 by 320, so that each drawn pixel covers 3 by 3 pixels of the window.
  app.device().SetResolution(kW / 3, kH / 3, true);
  EXPECT_EQ(app.device().resolutionWidth(), kW / 3);
  auto coarse = Draw();
  // The window keeps its size; the smaller picture is stretched over it, so Screen() still gives
  // the right place to probe.
  ASSERT_EQ(coarse->w(), kW);
  ASSERT_EQ(coarse->h(), kH);
  EXPECT_TRUE(Blocky(*coarse, 3));
  EXPECT_TRUE(Near(coarse->at(Screen({0, 0})), {255, 255, 255}));

  app.device().SetResolution(kW, kH, true);  // back to full size: drawn directly again
  EXPECT_FALSE(Blocky(*Draw(), 3));
}

TEST_F(RenderFrame, SteadyFrameRendersNoNewText) {
  Node* canvas = AddCanvas();
  Node* n = AddUi(canvas, "label", {0, 0}, {900, 150});
  auto* l = n->addComponent<Label>();
  l->text = "Best: 120";
  Node* r = AddUi(canvas, "rich", {0, 300}, {900, 150});
  r->addComponent<RichLabel>()->text = "<size=30>1.</size> Ona <color=#FFD700>900</color>";
  Draw();
  // The counter runs on over the renderer's life, so later frames are compared with this value and
  // not with zero.
  size_t first = app.renderer().textCache().renders();
  EXPECT_GE(first, 2u);
  Draw();
  EXPECT_EQ(app.renderer().textCache().renders(), first);
  l->color.a = 0.5f;  // fading a label reuses its texture
  Draw();
  EXPECT_EQ(app.renderer().textCache().renders(), first);
  l->text = "Best: 121";
  Draw();
  // Just one new texture: the changed label is rendered again, while the rich label beside it
  // keeps its own.
  EXPECT_EQ(app.renderer().textCache().renders(), first + 1);
}

// Opaque fills go straight into the window's pixels while SDL draws text and blends; the
// frame must be the one SDL alone draws, in the same order (text under a later panel,
// blends over earlier fills).
TEST_F(RenderFrame, DirectFillsDrawTheSamePixelsAsSdlInTheSameOrder) {
  // With the fast path off, both frames below would come from SDL and agree without testing
  // anything.
  ASSERT_TRUE(app.renderer().drawList().directFill()) << "the software renderer should take the fast path";
  AddPicture("wall", {-2, 0}, Picture::Shape::Rect, {1.3f, 6}, {0.1f, 0.2f, 0.3f, 1});
  AddPicture("disc", {0.4f, 1}, Picture::Shape::Circle, {2.2f, 2.2f}, {0.9f, 0.5f, 0.1f, 1});
  AddPicture("veil", {0, 1}, Picture::Shape::Rect, {3, 1}, {1, 1, 1, 0.4f}, 1);
  AddPicture("tilted", {1.5f, -2}, Picture::Shape::Capsule, {0.6f, 2}, {0.3f, 0.8f, 0.4f, 1}, 2)
      ->node().setLocalRotation(30);
  Node* canvas = AddCanvas();
  AddUi(canvas, "under", {0, -300}, {900, 160})->addComponent<Label>()->text = "Pirmas tekstas";
  // Overlaps the first label and lies under the second. Fills written straight to the window
  // before SDL had drawn the earlier text would leave that text on top of the panel.
  AddUi(canvas, "panel", {150, -300}, {400, 200})->addComponent<Image>()->color = {0.2f, 0.6f, 0.3f, 1};
  AddUi(canvas, "over", {150, -300}, {400, 120})->addComponent<Label>()->text = "Virš";

  // Both counters only grow, so they are read before the frame and must be higher after it,
  // proving that fills and label images went the direct way.
  const size_t before = app.renderer().drawList().directRects();
  const size_t labelsBefore = app.renderer().drawList().directImages();
  auto direct = Draw();
  ASSERT_GT(app.renderer().drawList().directRects(), before);
  ASSERT_GT(app.renderer().drawList().directImages(), labelsBefore);
  // The scene stays as it is and is drawn again; the path is the one thing that differs between
  // the two frames.
  app.renderer().drawList().SetDirectFill(false);
  auto sdl = Draw();
  ASSERT_TRUE(direct->ok() && sdl->ok());
  int differ = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Rgb a = direct->at(x, y), b = sdl->at(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) {
        // Remembers only the first difference in reading order, which is enough to find the shape
        // at fault.
        if (differ++ == 0) firstX = x, firstY = y;
      }
    }
  EXPECT_EQ(differ, 0) << "first differing pixel at " << firstX << "," << firstY;
}

// Every destination value under every alpha, through the direct fills and blends and
// through SDL: opaque columns of each value (narrow rows), then a translucent row of each
// alpha across them (wide rows with a ragged end), in all three channels.
TEST_F(RenderFrame, DirectBlendsEqualSdlsForEveryValueAndAlpha) {
  // Issues the same fills by either path, straight to the draw list, so that no camera or layout
  // rounding comes between.
  auto draw = [&](bool direct) {
    DrawList& d = app.renderer().drawList();
    d.SetDirectFill(direct);
    d.SetBounds(kW, kH);
    // Three columns wider than the 256 values: columns 256 to 258 keep this colour, and a row of
    // 259 leaves a remainder after steps of 4 or 8 pixels.
    d.FillRect(0, 0, 259, 256, SDL_Color{90, 160, 250, 255});  // the ragged end's backdrop
    for (int x = 0; x < 256; ++x)
      d.FillRect(static_cast<float>(x), 0, 1, 256, SDL_Color{Uint8(x), Uint8(255 - x), Uint8(x / 2), 255});
    for (int y = 1; y < 256; ++y)
      d.FillRect(0, static_cast<float>(y), 259, 1, SDL_Color{200, 30, Uint8(y), Uint8(y)});
    // Has to come before the readback, so that everything asked for so far is in the pixels.
    d.Flush();
    return std::make_unique<Frame>(ReadPixels(app.sdlRenderer()));
  };
  const size_t before = app.renderer().drawList().directRects();
  auto direct = draw(true);
  ASSERT_GT(app.renderer().drawList().directRects(), before);
  auto sdl = draw(false);
  ASSERT_TRUE(direct->ok() && sdl->ok());
  int differ = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 259; ++x) {
      Rgb a = direct->at(x, y), b = sdl->at(x, y);
      // The counter goes up only for a pixel that differs, because the colours are compared first.
      // The first five are reported in detail and the rest are merely counted, so a broken blend
      // does not flood the log.
      if ((a.r != b.r || a.g != b.g || a.b != b.b) && differ++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": direct (" << a.r << "," << a.g << "," << a.b << ") SDL ("
                      << b.r << "," << b.g << "," << b.b << ")";
    }
  EXPECT_EQ(differ, 0);
}

// A label's pixels blended straight into the window and copied by SDL from its texture
// must agree: every alpha of a glyph's edge (the columns) over every window value (the
// rows), the label whole, faded, and cut by the window's edges.
struct ImageCase {
  const char* name;
  Uint8 alpha;
  // The label's top left corner in window pixels; it may be negative, which cuts the label at the
  // top and left edges.
  int x, y;
};

// Lets GoogleTest show the case's name in failure messages instead of its raw bytes. It is found
// through the argument's type, so it must stay in the same namespace as ImageCase.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class DirectImages : public RenderFrame, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(DirectImages, EqualSdlsBlitForEveryAlphaAndValue) {
  const ImageCase c = GetParam();
  constexpr int kImgW = 256, kImgH = 256;
  // The surface below merely wraps these pixels and DrawImage reads them again, so the vector has
  // to live until both draws are done.
  std::vector<Uint32> argb(kImgW * kImgH);
  // The column is the alpha and the row sets the colours, so one image holds every alpha from 0 to
  // 255. Pixel (128, 0) has alpha 128, red 255, green 128 and blue 40.
  for (int y = 0; y < kImgH; ++y)
    for (int x = 0; x < kImgW; ++x)
      argb[y * kImgW + x] = Uint32(x) << 24 | Uint32(255 - y) << 16 | Uint32((y * 7 + x) & 0xFF) << 8 | Uint32(y / 3 + 40);
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), kImgW, kImgH, 32, kImgW * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surf, nullptr);
  // The texture has its own copy of the pixels, so the surface can go at once; freeing it does not
  // touch the vector, which the surface never owned.
  SDL_Texture* tex = SDL_CreateTextureFromSurface(app.sdlRenderer(), surf);
  SDL_FreeSurface(surf);
  ASSERT_NE(tex, nullptr);
  // SDL must blend by alpha when it copies the texture, as the direct path does; a plain copy
  // would overwrite the window.
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  auto draw = [&](bool direct) {
    DrawList& d = app.renderer().drawList();
    d.SetDirectFill(direct);
    d.SetBounds(kW, kH);
    d.FillRect(0, 0, kW, kH, SDL_Color{10, 20, 30, 255});
    // Red and green run through all 256 values down the rows, and blue wraps: row 60 gives 300,
    // stored as 44. Rows that fall outside the window are simply cut off.
    for (int y = 0; y < kImgH; ++y)  // the window's value under the label's row y
      d.FillRect(0, static_cast<float>(c.y + y), kW, 1, SDL_Color{Uint8(y), Uint8(255 - y), Uint8(y * 5), 255});
    // Receives the label both as a texture and as raw pixels, one for each path, with the case's
    // alpha laid over the pixels' own.
    d.DrawImage(tex, argb.data(), kImgW, kImgH, c.x, c.y, c.alpha);
    d.FillRect(100, static_cast<float>(c.y + 100), 20, 20, SDL_Color{250, 250, 0, 128});  // after it, in order
    d.Flush();
    return std::make_unique<Frame>(ReadPixels(app.sdlRenderer()));
  };
  const size_t before = app.renderer().drawList().directImages();
  auto direct = draw(true);
  // Exactly one more, since one label is drawn; a silent fall back to SDL would make the
  // comparison empty.
  ASSERT_EQ(app.renderer().drawList().directImages(), before + 1) << "the label should be blended directly";
  auto sdl = draw(false);
  // Only now, after both draws, is the texture no longer needed.
  SDL_DestroyTexture(tex);
  ASSERT_TRUE(direct->ok() && sdl->ok());
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Rgb a = direct->at(x, y), b = sdl->at(x, y);
      if ((a.r != b.r || a.g != b.g || a.b != b.b) && differ++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": direct (" << a.r << "," << a.g << "," << a.b << ") SDL ("
                      << b.r << "," << b.g << "," << b.b << ")";
    }
  EXPECT_EQ(differ, 0);
}

// The cut cases leave 239 by 247 pixels visible at the top left and 200 by 120 at the bottom
// right. The names become parts of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Labels, DirectImages,
                         ::testing::Values(ImageCase{"Whole", 255, 40, 30}, ImageCase{"Faded", 170, 40, 30},
                                           ImageCase{"NearlyGone", 3, 40, 30},
                                           ImageCase{"CutTopLeft", 255, -17, -9},
                                           ImageCase{"FadedCutBottomRight", 90, kW - 200, kH - 120}),
                         [](const auto& info) { return info.param.name; });

// A shape drawn again on exactly the same pixel points takes the rows worked out for it
// the frame before; moved by a fraction of a pixel, cut to other columns, or given a
// hole, it is worked out afresh. The pixels are those of rows worked out every time.
TEST_F(RenderFrame, RowsAreReusedOnlyForTheSamePointsAndClip) {
  // Describes how the second shape differs from the frame before: an offset in pixels, the first
  // column it may draw in, and whether it has a hole.
  struct Change {
    const char* name;
    float dx, dy;
    int colX0;
    bool ring;
    bool reused;  // the changed shape's rows are those of the frame before
  };
  const Change changes[] = {
      {"kept still", 0, 0, 0, false, true},
      {"moved a third of a pixel down", 0, 0.33f, 0, false, false},
      {"moved one pixel across", 1, 0, 0, false, false},
      {"cut to other columns", 0, 0, 120, false, false},
      {"given a hole", 0, 0, 0, true, false},
  };
  std::vector<Vec2> disc, hole;
  EllipseOutline({0, 0}, {3.1f, 2.3f}, 8, disc);
  EllipseOutline({0, 0}, {1.2f, 0.9f}, 6, hole);
  DrawList& d = app.renderer().drawList();
  // Draws two shapes from one outline: the first never changes and shows that its rows survive
  // whatever happens to the second. Without remembering, the same calls give the reference
  // picture.
  auto frame = [&](bool remember, float dx, float dy, int colX0, bool ring) {
    d.SetRememberRows(remember);
    // A scale of 40 with y turned upwards. The fractional offset puts the outline between pixels,
    // so edge rows depend on its exact position.
    const Affine still{40, 0, 0, -40, 200.37f, 300.61f};
    const Affine xf{40, 0, 0, -40, 200.37f + dx, 300.61f + dy};
    for (int i = 0; i < 3; ++i) {  // rows are kept the second time the same points come
      d.BeginFrame();
      d.SetBounds(kW, kH);
      d.FillRect(0, 0, kW, kH, SDL_Color{10, 20, 30, 255});
      d.FillConvex(still, disc, SDL_Color{200, 120, 40, 255});
      d.SetColumns(colX0, kW);
      if (ring)
        d.FillConvexRing(xf, disc, hole, SDL_Color{40, 200, 90, 160});
      else
        d.FillConvex(xf, disc, SDL_Color{40, 200, 90, 160});
      // Lifts the limit again; otherwise the background fill of the next round would be cut to the
      // same columns.
      d.ResetColumns();
      d.Flush();
    }
    return std::make_unique<Frame>(ReadPixels(app.sdlRenderer()));
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Repeated for each case, because the case before ended with remembering off and a different
    // second shape.
    frame(true, 0, 0, 0, false);  // what the change is measured from
    const size_t before = d.rowsReused();
    auto kept = frame(true, c.dx, c.dy, c.colX0, c.ring);
    // Read before the reference run, so that the difference holds only what the changed frames
    // reused.
    const size_t reused = d.rowsReused() - before;
    // The same drawing with rows worked out anew: stale rows wrongly kept for a moved or cut shape
    // would show up as differing pixels.
    auto fresh = frame(false, c.dx, c.dy, c.colX0, c.ring);
    ASSERT_TRUE(kept->ok() && fresh->ok());
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Rgb a = kept->at(x, y), b = fresh->at(x, y);
        differ += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    EXPECT_EQ(differ, 0);
    // Three draws of two shapes: all six reused when nothing changed; otherwise the
    // changed one is worked out in the first two (its rows kept in the second) and
    // reused in the third only.
    EXPECT_EQ(reused, c.reused ? 6u : 4u);
  }
}

TEST_F(RenderFrame, ScreenshotIsAReadablePng) {
  AddPicture("red", {-1.5f, 3}, Picture::Shape::Rect, {1, 1}, {1, 0, 0, 1});
  std::string path = ::testing::TempDir() + "/vaylo_render_shot.png";
  std::string error;
  // Draws the scene and UI itself, so no Draw() is needed first, and reports trouble through the
  // error string.
  ASSERT_TRUE(app.SaveScreenshot(scene, &ui, path, &error)) << error;
  SDL_Surface* png = IMG_Load(path.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  // Frame::at reads 32-bit ARGB, while a loaded PNG may have another layout, so it is converted
  // before it is probed.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(png);
  // Owns the converted surface from here on, so it is not freed by hand; a failed conversion is
  // caught by ok().
  Frame shot(argb);
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.w(), kW);
  EXPECT_EQ(shot.h(), kH);
  EXPECT_TRUE(Near(shot.at(Screen({-1.5f, 3})), {255, 0, 0}));
  EXPECT_TRUE(Near(shot.at(2, 2), Of(kSky)));
  std::remove(path.c_str());

  // A folder that does not exist must make the call return false, with the path in the message so
  // that a user can see what went wrong.
  EXPECT_FALSE(app.SaveScreenshot(scene, &ui, "/nonexistent-dir/shot.png", &error));
  EXPECT_NE(error.find("/nonexistent-dir/shot.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// The icons' pixels, pinned: each one's digest (FNV-1a over its rows) as the shapes
// first drew it, so work on their drawing cannot change a pixel unnoticed.
TEST(SpriteIcons, PixelsAreTheOnesFirstDrawn) {
  const std::pair<const char*, std::uint64_t> icons[] = {
      {"icon_campaign", 0xcf954c494f6591ccull}, {"icon_classic", 0x8b4f61d2a6f24343ull},
      {"icon_rain", 0x6023439d3a5ffd89ull},     {"icon_leaders", 0x55ea4ec3cf95a585ull},
      {"icon_awards", 0x5e0fdb7b62c3a48bull},   {"icon_signin", 0x8a634c2d1c3df7ebull},
      {"icon_settings", 0xf50e69b374a4c603ull}, {"icon_shop", 0x3c2711905df47f93ull}};
  // A new icon fails here until its digest is added to the table, so none can go unpinned.
  ASSERT_EQ(IconNames().size(), std::size(icons));
  for (const auto& [name, digest] : icons) {
    SDL_Surface* s = DrawIcon(name);
    ASSERT_NE(s, nullptr) << name;
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s->h; ++y) {
      // Steps by the pitch but hashes only w * 4 bytes, so padding at the end of a row cannot
      // change the digest.
      const auto* row = static_cast<const unsigned char*>(s->pixels) + y * s->pitch;
      // XOR comes before the multiplication, which wraps modulo 2 to the 64th. The digest depends
      // on the order of the bytes, so swapped rows or channels are noticed too.
      for (int i = 0; i < s->w * 4; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    SDL_FreeSurface(s);
    // When an icon is changed on purpose, its digest in the table has to change with it.
    EXPECT_EQ(h, digest) << name;
  }
}

// Every icon drawn ahead on the sprite cache's worker is the icon drawn on the spot, pixel
// for pixel, once on screen.
TEST(SpriteIcons, DrawnAheadEqualDrawnOnTheSpot) {
  SdlApp app;
  ASSERT_TRUE(rendertest::OpenOffscreen(app, 96, 96));
  SDL_Renderer* r = app.sdlRenderer();
  // Stretches a texture over the whole window on a fixed background and returns the pixels, so
  // that transparency and scaling are part of the comparison.
  auto shown = [&](SDL_Texture* t) {
    SDL_SetRenderDrawColor(r, 10, 20, 30, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_Surface* s = ReadPixels(r);
    // Copies the frame as one block, which relies on rows of 96 pixels following each other
    // without padding.
    std::vector<Uint32> px(static_cast<const Uint32*>(s->pixels), static_cast<const Uint32*>(s->pixels) + 96 * 96);
    SDL_FreeSurface(s);
    return px;
  };
  // Declared after the app, so it is destroyed first, while the renderer behind its textures still
  // exists.
  SpriteCache cache(r);
  for (const std::string& name : IconNames()) {
    // This texture stays the cache's and is not destroyed here, unlike the one made on the spot
    // below.
    SDL_Texture* ahead = cache.Get(name);
    ASSERT_NE(ahead, nullptr) << name;
    SDL_Surface* s = DrawIcon(name);
    SDL_Texture* spot = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    // Blending and linear scaling are set by hand so that both textures are drawn the same way;
    // with another filter the stretched pixels could differ even for equal icons.
    SDL_SetTextureBlendMode(spot, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(spot, SDL_ScaleModeLinear);
    EXPECT_EQ(shown(ahead), shown(spot)) << name;
    SDL_DestroyTexture(spot);
  }
}

}  // namespace
}  // namespace eng

// Valid scene content builds the tree, components, templates, bindings and values it describes.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/engine/animation.h"
#include "platform/engine/camera.h"
#include "platform/engine/picture.h"
#include "platform/physics.h"
#include "tests/loader/loader_fixture.h"

namespace loader_test {
namespace {

using eng::Color;
using eng::Vec2;
using eng::Vec3;

// Loads small JSON documents, given as text or written to a temporary folder, and compares the
// resulting scene with what they describe. The tests on text share the fixture's loader and scene,
// look nodes up by name and read their components, and check that templates can be instantiated
// and that bindings and values reach their receivers. The folder tests add the order in which
// files are built, the wording of errors, and prefetching, where a call made ahead of a load is
// used up by the load of that folder. Sizes are asserted before elements are indexed, so a short
// result stops the test instead of reading past the end.
TEST_F(LoaderTest, BuildsNodesWithTransformsInOrder) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "world", "pos": [1, 2], "children": [
          { "name": "a", "pos": [0.5, -1, -10], "rot": 90, "scale": [2, 3], "active": false },
          { "name": "b", "children": [ { "name": "b0" }, { "name": "b1" } ] },
          { "name": "c" } ] },
      { "name": "second" } ] })",
                  "t.json");

  ASSERT_EQ(scene.roots().size(), 2u);
  eng::Node* world = scene.roots()[0];
  EXPECT_EQ(world->name(), "world");
  EXPECT_EQ(scene.roots()[1]->name(), "second");
  // A position of two numbers leaves z at 0, so [1, 2] becomes (1, 2, 0); node "a" below gives all
  // three and keeps its -10.
  EXPECT_EQ(world->localPosition(), (Vec3{1, 2, 0}));
  ASSERT_EQ(world->childCount(), 3u);
  EXPECT_EQ(world->child(0)->name(), "a");
  EXPECT_EQ(world->child(1)->name(), "b");
  EXPECT_EQ(world->child(2)->name(), "c");
  EXPECT_EQ(world->child(1)->child(1)->name(), "b1");

  eng::Node* a = world->child(0);
  EXPECT_EQ(a->localPosition(), (Vec3{0.5f, -1, -10}));
  EXPECT_FLOAT_EQ(a->localRotation(), 90);
  EXPECT_EQ(a->localScale(), (Vec2{2, 3}));
  EXPECT_FALSE(a->activeSelf());
  // Nodes "b" and "c" leave these keys out, so this checks the defaults: active, and a scale of 1
  // on both axes.
  EXPECT_TRUE(world->child(1)->activeSelf());
  EXPECT_EQ(world->child(2)->localScale(), (Vec2{1, 1}));
}

TEST_F(LoaderTest, BuildsWorldComponents) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "cam", "components": [ { "type": "camera", "orthoSize": 6.5, "background": "#336699" } ] },
      { "name": "zone", "components": [
          { "type": "picture", "shape": "polygon", "points": [[0, 0], [1, 0], [0, 1]],
            "color": [1, 0, 0, 0.5], "layer": 3, "visible": false, "offset": [0.25, 0] },
          { "type": "collider", "shape": "capsule", "size": [0.7, 0.95], "offset": [0, 0.1],
            "trigger": true, "tag": "Revive" },
          { "type": "collider", "shape": "polygon", "points": [[-1, 0], [1, 0], [0, 2]], "enabled": false },
          { "type": "rigidbody" } ] } ] })",
                  "t.json");

  auto* cam = scene.Find("cam")->getComponent<eng::Camera>();
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 6.5f);
  // Each pair of hex digits is divided by 255, so 33 is 51 / 255 = 0.2, and a colour of six digits
  // gets alpha 1.
  EXPECT_EQ(cam->backgroundColor, (Color{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}));

  eng::Node* zone = scene.Find("zone");
  auto* pic = zone->getComponent<eng::Picture>();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->shape, eng::Picture::Shape::Polygon);
  EXPECT_EQ(pic->points, (std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_EQ(pic->color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(pic->layer, 3);
  EXPECT_FALSE(pic->visible);
  EXPECT_EQ(pic->offset, (Vec2{0.25f, 0}));

  // A node may hold several components of one type. They come back in the order of the JSON array,
  // so index 0 is the capsule and index 1 the polygon.
  auto colliders = zone->getComponents<eng::Collider>();
  ASSERT_EQ(colliders.size(), 2u);
  EXPECT_EQ(colliders[0]->shape, eng::Collider::Shape::Capsule);
  EXPECT_EQ(colliders[0]->size, (Vec2{0.7f, 0.95f}));
  EXPECT_TRUE(colliders[0]->isTrigger);
  EXPECT_EQ(colliders[0]->tag, "Revive");
  // The capsule has no "enabled" key and must be on by default; the polygon turns itself off
  // explicitly, which shows that the flag belongs to one collider and not to the node.
  EXPECT_TRUE(colliders[0]->enabled());
  EXPECT_EQ(colliders[1]->shape, eng::Collider::Shape::Polygon);
  EXPECT_FALSE(colliders[1]->enabled());
  EXPECT_NE(zone->getComponent<eng::Rigidbody>(), nullptr);
}

TEST_F(LoaderTest, BuildsAnimationAndStartsItsAutoplayClip) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "heart", "components": [ { "type": "animation", "autoplay": "pulse", "clips": [
          { "name": "spin", "length": 2, "tracks": [ { "property": "rotation", "keys": [[0, 0], [2, 360]] } ] },
          { "name": "pulse", "length": 0.5, "tracks": [
              { "property": "scaleX", "keys": [[0, 1], [0.25, 1.2], [0.5, 1]] },
              { "property": "alpha", "keys": [[0, 1]] } ] } ] } ] },
      { "name": "still", "components": [ { "type": "animation",
          "clips": [ { "name": "idle", "tracks": [] } ] } ] } ] })",
                  "t.json");

  auto* anim = scene.Find("heart")->getComponent<eng::Animation>();
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->clips.size(), 2u);
  // The autoplay clip is deliberately the second in the list: starting whichever clip comes first
  // would run "spin" and fail the check of the current clip below.
  const auto& pulse = anim->clips[1];
  EXPECT_EQ(pulse.name, "pulse");
  EXPECT_FLOAT_EQ(pulse.length, 0.5f);
  ASSERT_EQ(pulse.tracks.size(), 2u);
  EXPECT_EQ(pulse.tracks[0].property, eng::Animation::Property::ScaleX);
  ASSERT_EQ(pulse.tracks[0].keys.size(), 3u);
  // A key is a pair of time and value, in that order: [0.25, 1.2] means 1.2 at a quarter of a
  // second. Swapped, the time would read 1.2, beyond the clip's length of 0.5.
  EXPECT_FLOAT_EQ(pulse.tracks[0].keys[1].time, 0.25f);
  EXPECT_FLOAT_EQ(pulse.tracks[0].keys[1].value, 1.2f);
  EXPECT_EQ(pulse.tracks[1].property, eng::Animation::Property::Alpha);
  EXPECT_TRUE(anim->playing());
  EXPECT_EQ(anim->currentClip(), "pulse");

  // Having clips is not enough to start one: without "autoplay" the component stays stopped. This
  // clip also shows that a missing length and an empty track list are accepted.
  EXPECT_FALSE(scene.Find("still")->getComponent<eng::Animation>()->playing());
}

// Loading gives the slider, toggle and text field their starting values. That must not look like a
// player's change, or opening a scene would run game code such as starting a run or setting the
// volume.
TEST_F(LoaderTest, BuildsWidgetsWithoutCallingTheirHandlers) {
  int calls = 0;
  // All four handlers raise the same counter, so a single comparison with zero after the load
  // covers every widget in the scene below.
  for (const char* h : {"SetVolume", "SetSound", "SetNickname", "PlayNormalGame"})
    scene.handlers().Add(h, [&calls](const eng::HandlerArg&) { ++calls; });

  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "menuCanvas", "components": [ { "type": "canvas", "reference": [1080, 1920], "order": 2 } ],
        "children": [
          { "name": "play", "pos": [0, -300], "components": [
              { "type": "rect", "anchor": [0.5, 0], "pivot": [0.5, 0], "size": [400, 120] },
              { "type": "image", "shape": "roundrect", "color": "#FFCC00", "radius": 30, "raycast": false },
              { "type": "button", "handler": "PlayNormalGame", "arg": "lt", "interactable": false } ] },
          { "name": "title", "components": [
              { "type": "label", "text": "Vaylo", "fontSize": 96, "align": "left", "bold": true, "wrap": false } ] },
          { "name": "board", "components": [ { "type": "richlabel", "text": "<size=40>1.</size> ann" } ] },
          { "name": "bar", "components": [
              { "type": "rect", "stretch": true },
              { "type": "image", "fill": 0.25, "fillHorizontal": true } ] },
          { "name": "volume", "components": [
              { "type": "slider", "handler": "SetVolume", "min": 0, "max": 100, "whole": true, "value": 40 } ] },
          { "name": "sound", "components": [ { "type": "toggle", "handler": "SetSound", "on": true } ] },
          { "name": "nick", "components": [
              { "type": "textfield", "handler": "SetNickname", "text": "ann", "placeholder": "Name",
                "limit": 12, "fontSize": 40 } ] } ] } ] })",
                  "t.json");

  EXPECT_EQ(calls, 0);
  auto* canvas = scene.Find("menuCanvas")->getComponent<eng::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortOrder, 2);

  eng::Node* play = scene.Find("play");
  auto* rect = play->getComponent<eng::UiRect>();
  EXPECT_EQ(rect->anchor, (Vec2{0.5f, 0}));
  EXPECT_EQ(rect->size, (Vec2{400, 120}));
  auto* image = play->getComponent<eng::Image>();
  EXPECT_EQ(image->shape, eng::Image::Shape::RoundedRect);
  EXPECT_FLOAT_EQ(image->cornerRadius, 30);
  EXPECT_FALSE(image->raycastTarget);
  auto* button = play->getComponent<eng::Button>();
  EXPECT_EQ(button->handler, "PlayNormalGame");
  // The expected argument is built from a std::string so that the comparison is with text, the
  // kind the JSON value "lt" has.
  EXPECT_EQ(button->arg, eng::HandlerArg(std::string("lt")));
  EXPECT_FALSE(button->interactable);

  auto* title = scene.Find("title")->getComponent<eng::Label>();
  EXPECT_EQ(title->text, "Vaylo");
  EXPECT_EQ(title->align, eng::Label::Align::Left);
  EXPECT_TRUE(title->bold);
  EXPECT_FALSE(title->wrap);
  EXPECT_NE(scene.Find("board")->getComponent<eng::RichLabel>(), nullptr);

  EXPECT_TRUE(scene.Find("bar")->getComponent<eng::UiRect>()->stretch);
  EXPECT_FLOAT_EQ(scene.Find("bar")->getComponent<eng::Image>()->fillAmount, 0.25f);

  auto* slider = scene.Find("volume")->getComponent<eng::Slider>();
  // 40 is a whole number between the minimum 0 and the maximum 100, so neither the range nor the
  // rounding to whole numbers may alter it.
  EXPECT_FLOAT_EQ(slider->value(), 40);
  EXPECT_FLOAT_EQ(slider->maxValue, 100);
  EXPECT_TRUE(slider->wholeNumbers);
  EXPECT_TRUE(scene.Find("sound")->getComponent<eng::Toggle>()->isOn());
  auto* nick = scene.Find("nick")->getComponent<eng::TextField>();
  EXPECT_EQ(nick->text, "ann");
  EXPECT_EQ(nick->placeholder, "Name");
  EXPECT_EQ(nick->characterLimit, 12);
}

// The argument's kind matters as much as its value: 3 arrives as the double 3.0, true as a bool,
// and a button without "arg" holds the same as a default-constructed HandlerArg.
TEST_F(LoaderTest, ButtonArgumentKeepsItsJsonKind) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "n", "components": [ { "type": "button", "arg": 3 } ] },
      { "name": "b", "components": [ { "type": "button", "arg": true } ] },
      { "name": "none", "components": [ { "type": "button" } ] } ] })",
                  "t.json");
  EXPECT_EQ(scene.Find("n")->getComponent<eng::Button>()->arg, eng::HandlerArg(3.0));
  EXPECT_EQ(scene.Find("b")->getComponent<eng::Button>()->arg, eng::HandlerArg(true));
  EXPECT_EQ(scene.Find("none")->getComponent<eng::Button>()->arg, eng::HandlerArg());
}

// Loading a template only registers it. Each instantiation must then build its own nodes and
// components, so that changing one instance leaves the others and the template's values alone.
TEST_F(LoaderTest, TemplateInstancesAreIndependentTrees) {
  loader.LoadText(R"({ "version": 1, "templates": { "PR": { "name": "PR", "children": [
      { "name": "heart", "pos": [0, 0.5], "components": [
          { "type": "collider", "shape": "circle", "radius": 0.4, "trigger": true, "tag": "Revive" } ] } ] } } })",
                  "t.json");
  // Checking the template at load must leave nothing behind in the scene.
  EXPECT_EQ(scene.nodeCount(), 0u);
  ASSERT_TRUE(scene.HasTemplate("PR"));

  eng::Node* first = scene.Instantiate("PR", {1, 12, 0});
  eng::Node* second = scene.Instantiate("PR", {-1, 24, 0});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  ASSERT_EQ(first->childCount(), 1u);
  ASSERT_EQ(second->childCount(), 1u);
  EXPECT_NE(first->child(0), second->child(0));
  // Two instances of two nodes each, the root "PR" and its child "heart", make 4; the load itself
  // added none.
  EXPECT_EQ(scene.nodeCount(), 4u);

  // Position and tag are changed on the first instance only. If the two shared a node or a
  // component, the second would show (2, 2, 0) or "changed" in the checks below.
  first->child(0)->setLocalPosition({2, 2, 0});
  first->child(0)->getComponent<eng::Collider>()->tag = "changed";
  EXPECT_EQ(second->child(0)->localPosition(), (Vec3{0, 0.5f, 0}));
  EXPECT_EQ(second->child(0)->getComponent<eng::Collider>()->tag, "Revive");
  EXPECT_FLOAT_EQ(second->child(0)->getComponent<eng::Collider>()->radius, 0.4f);
  // The position passed to Instantiate goes to the instance's root, while the child keeps its own
  // local offset of (0, 0.5) from the template.
  EXPECT_EQ(second->position(), (Vec3{-1, 24, 0}));
}

// This test makes its own scene instead of using the fixture, because the loader and the registry
// have to be destroyed while the scene lives on.
TEST(LoaderTemplates, InstantiateWorksAfterLoaderAndRegistryAreGone) {
  eng::Scene scene;
  {
    // Both objects end with this block. Whatever the scene keeps for a template must therefore not
    // refer back to either of them, or the Instantiate call after the block would use a destroyed
    // object.
    eng::ContentRegistry registry;
    registry.AddHandlerName("Pick");
    eng::ContentLoader loader(scene, registry);
    loader.LoadText(R"({ "version": 1, "templates": { "1": { "name": "1", "components": [
        { "type": "button", "handler": "Pick" } ] } } })",
                    "t.json");
  }
  eng::Node* n = scene.Instantiate("1", {0, 0, 0});
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->getComponent<eng::Button>(), nullptr);
  EXPECT_EQ(n->getComponent<eng::Button>()->handler, "Pick");
}

// A "bind" key hands the node to the field of that name, at any depth of the tree: "balloon" is a
// root and "score" a child.
TEST_F(LoaderTest, BindsNodesAndReportsFieldsNobodyBound) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "balloon", "bind": "balloonTransform" },
      { "name": "ui", "children": [
          { "name": "score", "bind": "scoreText", "components": [ { "type": "label", "text": "0" } ] } ] } ] })",
                  "t.json");
  EXPECT_EQ(boundNodes["balloonTransform"], scene.Find("balloon"));
  EXPECT_EQ(boundNodes["scoreText"], scene.Find("score"));
  // The comparison is with the whole list, so it fails both when the one field left without a node
  // is missing and when a field that was bound is still reported.
  EXPECT_EQ(loader.UnboundFields(), std::vector<std::string>{"stormExit"});
}

TEST_F(LoaderTest, PassesValuesToTheirBinders) {
  loader.LoadText(R"({ "version": 1, "values": { "bgColors": ["#000000", [1, 1, 1]], "normalShopBtnYpos": -420 } })",
                  "t.json");
  // This value reaches its binder as the JSON it was written as: the hex string and the list of
  // numbers are still in their two notations, not yet turned into colours.
  EXPECT_EQ(bgColors, nlohmann::json::parse(R"(["#000000", [1, 1, 1]])"));
  EXPECT_DOUBLE_EQ(shopY, -420);
}

TEST_F(LoaderTest, ColoursInEveryNotation) {
  loader.LoadText(R"({ "version": 1, "nodes": [
      { "name": "rgb", "components": [ { "type": "picture", "color": "#FF0000" } ] },
      { "name": "rgba", "components": [ { "type": "picture", "color": "#00FF0080" } ] },
      { "name": "list3", "components": [ { "type": "picture", "color": [0, 0, 1] } ] },
      { "name": "list4", "components": [ { "type": "picture", "color": [0.5, 0.5, 0.5, 0.25] } ] } ] })",
                  "t.json");
  // Looks up the node and its picture without checking for null, so it may be used only with names
  // that the text above defines with a picture.
  auto color = [&](const char* n) { return scene.Find(n)->getComponent<eng::Picture>()->color; };
  EXPECT_EQ(color("rgb"), (Color{1, 0, 0, 1}));
  // Eight hex digits carry alpha in the last pair: 80 is 128, and 128 / 255 is about 0.502, so
  // comparing with 0.5 would fail.
  EXPECT_EQ(color("rgba"), (Color{0, 1, 0, 128 / 255.0f}));
  EXPECT_EQ(color("list3"), (Color{0, 0, 1, 1}));
  EXPECT_EQ(color("list4"), (Color{0.5f, 0.5f, 0.5f, 0.25f}));
}

// Files of a folder load in path order, sub-folders included, and messages name the file.
class LoaderDirectoryTest : public LoaderTest {
 protected:
  // The folder is named after the running test, so tests of this class do not share files. It is
  // emptied first in case an earlier run ended before its clean-up, and "sub" is made here because
  // opening a file for writing does not create its folder.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vaylo-loader-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Replaces a file that already exists. The stream is a temporary, so it is flushed and closed by
  // the end of the statement and a load may follow at once.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
  std::filesystem::path dir;
};

// The files are written with "b" before "a", so the order of creation cannot pass for path order.
// The text file is not JSON and would make the load fail if it were not skipped.
TEST_F(LoaderDirectoryTest, LoadsJsonFilesInPathOrder) {
  Write("b.json", R"({ "version": 1, "nodes": [ { "name": "b" } ] })");
  Write("a.json", R"({ "version": 1, "nodes": [ { "name": "a" } ] })");
  Write("sub/c.json", R"({ "version": 1, "nodes": [ { "name": "c" } ] })");
  Write("notes.txt", "not content");
  loader.LoadDirectory(dir.string());
  ASSERT_EQ(scene.roots().size(), 3u);
  EXPECT_EQ(scene.roots()[0]->name(), "a");
  EXPECT_EQ(scene.roots()[1]->name(), "b");
  EXPECT_EQ(scene.roots()[2]->name(), "c");
}

TEST_F(LoaderDirectoryTest, ErrorsNameTheFile) {
  Write("a.json", R"({ "version": 1, "nodes": [ { "name": "a" } ] })");
  Write("sub/bad.json", R"({ "version": 1, "nodes": [ { "name": 5 } ] })");
  // The message is the file's full path, then the place within the document as a JSON pointer,
  // then the problem. The pointer counts from 0, so /nodes/0/name is the name of the first node.
  std::string expected = (dir / "sub" / "bad.json").string() + ": /nodes/0/name: expected a string";
  try {
    loader.LoadDirectory(dir.string());
    FAIL() << "loaded a bad file";
  } catch (const eng::LoadError& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

// Files are parsed side by side but built in order: the error reported is the first one
// in path order, whether it is a build error or a broken file after it, and nothing of a
// later file is built before it. The same when the files were read ahead (the game's
// start-up prefetch).
TEST_F(LoaderDirectoryTest, TheFirstBadFileInPathOrderIsTheOneReported) {
  // One run of the loader over two files: their contents, the file and the start of the message
  // the error must have, and how many root nodes must exist when it is thrown.
  struct Case {
    const char* first;   // a.json
    const char* second;  // b.json
    const char* wantFile;
    const char* wantText;
    size_t roots;  // built before the error
  };
  // In the first case b.json is broken JSON and may be found so early, yet the wrong name in
  // a.json must win, with 0 roots built. In the second a.json is good, so 1 root stands before
  // b.json fails. In the third a.json cannot be parsed, so the build error in b.json must not
  // surface.
  const Case cases[] = {
      {R"({ "version": 1, "nodes": [ { "name": 5 } ] })", R"({ "version": 1, "nodes": [ )", "a.json",
       ": /nodes/0/name: expected a string", 0},
      {R"({ "version": 1, "nodes": [ { "name": "a" } ] })", R"({ "version": 1, "nodes": [ )", "b.json", ": line 1",
       1},
      {R"({ "version": 1, "nodes": [ { "name": "a" }, )", R"({ "version": 1, "nodes": [ { "name": 5 } ] })",
       "a.json", ": line 1", 0},
  };
  for (const Case& c : cases) {
    for (bool prefetched : {false, true}) {
      // A new scene and loader for every run keep the root count to what this run built; roots
      // left from an earlier case would add to it.
      eng::Scene fresh;
      eng::ContentLoader fresher(fresh, registry);
      Write("a.json", c.first);
      Write("b.json", c.second);
      // These twenty good files come after b.json in path order. Should any be built before the
      // error is thrown, its root would push the count checked below over the expected one.
      for (int i = 0; i < 20; ++i)
        Write("sub/x" + std::to_string(i) + ".json", R"({ "version": 1, "nodes": [ { "name": "x" } ] })");
      if (prefetched) eng::PrefetchContent(dir.string());
      try {
        fresher.LoadDirectory(dir.string());
        // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would return from the
        // test.
        ADD_FAILURE() << "loaded a bad file: " << c.wantFile;
      } catch (const eng::LoadError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind((dir / c.wantFile).string() + c.wantText, 0), 0u) << what;
      }
      EXPECT_EQ(fresh.roots().size(), c.roots) << c.wantFile << (prefetched ? ", prefetched" : "");
    }
  }
}

// A prefetch serves the next loader of its folder, once: another folder is read as
// usual, and a later load of the same folder reads the files as they are then.
TEST_F(LoaderDirectoryTest, APrefetchServesOneLoadOfItsOwnFolder) {
  Write("a.json", R"({ "version": 1, "nodes": [ { "name": "a" } ] })");
  const auto other = dir / "sub";
  Write("sub/o.json", R"({ "version": 1, "nodes": [ { "name": "o" } ] })");
  // This prefetch is still outstanding when the next call names another folder, which is why that
  // second call has no effect and the load of "sub" has to read its files itself.
  eng::PrefetchContent(dir.string());
  eng::PrefetchContent(other.string());  // one at a time: ignored
  {
    eng::Scene s;
    eng::ContentLoader l(s, registry);
    l.LoadDirectory(other.string());
    ASSERT_EQ(s.roots().size(), 1u);
    EXPECT_EQ(s.roots()[0]->name(), "o");
  }
  loader.LoadDirectory(dir.string());
  // The load takes in sub-folders, so a.json and sub/o.json give two roots here, while loading
  // "sub" alone gave one.
  ASSERT_EQ(scene.roots().size(), 2u);
  EXPECT_EQ(scene.roots()[0]->name(), "a");
  // The load above has used up the prefetch, so the file changed now must be read from disk again.
  // Seeing "a" in the new scene would mean that old content was kept.
  Write("a.json", R"({ "version": 1, "nodes": [ { "name": "changed" } ] })");
  eng::Scene again;
  eng::ContentLoader l(again, registry);
  l.LoadDirectory(dir.string());
  EXPECT_EQ(again.roots()[0]->name(), "changed");
  // A folder that is not there fails the same way read ahead.
  eng::PrefetchContent((dir / "nowhere").string());
  try {
    l.LoadDirectory((dir / "nowhere").string());
    ADD_FAILURE() << "loaded a missing folder";
  } catch (const eng::LoadError& e) {
    // The same wording as for a folder that was not prefetched: a failure while reading ahead is
    // held back and reported by the load.
    EXPECT_EQ(std::string(e.what()), (dir / "nowhere").string() + ": not a directory");
  }
}

// The work given to a prefetch (the game's content digest) runs once on its workers
// whatever the folder holds, and not at all when the prefetch is refused.
TEST_F(LoaderDirectoryTest, WorkAfterAPrefetchRunsOnceWhateverTheFolderHolds) {
  Write("a.json", R"({ "version": 1, "nodes": [ { "name": "a" } ] })");
  std::filesystem::create_directories(dir / "empty");
  // The three folders cover files to parse, nothing to parse and no folder at all; the work must
  // run once in each case, even where the load ends in an error.
  for (const std::filesystem::path& folder : {dir, dir / "empty", dir / "nowhere"}) {
    std::atomic<int> runs{0};
    // The counter lives only for this pass of the loop and the work holds a reference to it, so
    // the work must be finished before the pass ends. Loading the folder below sees to that.
    ASSERT_TRUE(eng::PrefetchContent(folder.string(), [&runs] { ++runs; }));
    std::atomic<int> refused{0};
    // Refused even for the same folder, because the first prefetch has not been taken by a loader
    // yet. The second counter shows that the refused work is dropped, not run later.
    EXPECT_FALSE(eng::PrefetchContent(folder.string(), [&refused] { ++refused; }));  // one at a time
    eng::Scene s;
    eng::ContentLoader l(s, registry);
    try {
      l.LoadDirectory(folder.string());
    } catch (const eng::LoadError&) {
      // Only the missing folder may throw. An empty folder has to load without an error, and a
      // LoadError for it would fail here.
      EXPECT_EQ(folder, dir / "nowhere");
    }
    EXPECT_EQ(runs.load(), 1) << folder;  // the loader took the prefetch, and with it the workers
    EXPECT_EQ(refused.load(), 0) << folder;
  }
}

TEST_F(LoaderDirectoryTest, MissingFileOrFolderIsALoadError) {
  std::string missing = (dir / "nothing.json").string();
  // EXPECT_THROW checks the type alone, so the same load is repeated below to read the message. If
  // nothing is thrown, this line is the one that fails.
  EXPECT_THROW(loader.LoadFile(missing), eng::LoadError);
  try {
    loader.LoadFile(missing);
  } catch (const eng::LoadError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot open file");
  }
  EXPECT_THROW(loader.LoadDirectory((dir / "nowhere").string()), eng::LoadError);
}

}  // namespace
}  // namespace loader_test

// Every label of every panel, in each of the three languages, at the two portrait sizes
// and a landscape window, measured with the game's own font as the renderer draws it: its
// text fits its box, stays on its button and clears the icon beside it. Runs over whatever panels the content holds; a few labels of panels that another
// area owns are known to overflow today and are listed (and reported) until mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "world/game_setup.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "tests/game/fakes.h"
#include "tests/test_paths.h"
#include "ui/game_texts.h"
#include "ui/strings.h"
#include "core/game_manager.h"

namespace {

using namespace eng;

struct Size {
  int w, h;
};

std::string Path(const Node& n) {
  std::string p = n.name();
  for (const Node* a = n.parent(); a; a = a->parent()) p = a->name() + "/" + p;
  return p;
}

// The scene file each panel (a root node) comes from.
std::map<std::string, std::string> PanelFiles() {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(gametest::SourceDir() + "/assets/scene")) {
    std::string name = e.path().filename().string();
    if (name.rfind("ui_", 0) != 0) continue;
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(e.path()));
    for (const auto& n : doc.value("nodes", nlohmann::json::array())) out[n.value("name", "")] = name;
  }
  return out;
}

// Every canvas, shown or not (a canvas inside a canvas is part of it).
void AllCanvases(const Node& n, std::vector<const Node*>& out) {
  if (n.getComponent<Canvas>()) {
    out.push_back(&n);
    return;
  }
  for (const Node* c : n.children()) AllCanvases(*c, out);
}

// Icons beside a label: sibling images showing a drawn sprite.
std::vector<const Node*> SiblingIcons(const Node& label) {
  std::vector<const Node*> out;
  if (!label.parent()) return out;
  for (const Node* s : label.parent()->children()) {
    const auto* img = s->getComponent<Image>();
    if (s != &label && s->activeSelf() && img && img->shape == Image::Shape::Sprite) out.push_back(s);
  }
  return out;
}

void Labels(const Node& n, std::vector<const Node*>& out) {
  if (n.getComponent<Label>()) out.push_back(&n);
  for (const Node* c : n.children()) Labels(*c, out);
}

TEST(LabelFit, EveryLabelFitsItsBoxInEveryLanguage) {
  SdlApp app;
  ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
  TextCache& text = app.renderer().textCache();

  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  world->scene->Frame(1.0f / 60);
  const auto files = PanelFiles();
  // Labels known to overflow and waiting for a layout change: reported, not failed.
  // A label listed here that fits again should be taken off the list.
  const std::set<std::string> known = {};

  std::map<std::string, std::string> overflow;  // path -> what
  size_t measured = 0;
  for (const char* lang : {"EN", "LT", "RU"}) {
    world->gm->SelectLanguage(lang);
    for (Size size : {Size{540, 960}, Size{540, 1170}, Size{1280, 720}}) {
      world->scene->SetScreenSize(size.w, size.h);
      std::vector<const Node*> canvases;
      for (const Node* root : world->scene->roots()) AllCanvases(*root, canvases);
      for (const Node* canvas : canvases) {
        float scale = world->ui->CanvasScale(*canvas);
        std::vector<const Node*> labels;
        Labels(*canvas, labels);
        for (const Node* n : labels) {
          const Label& l = *n->getComponent<Label>();
          if (l.text.empty()) continue;
          ScreenRect r = world->ui->RectOf(*n);
          TextRequest req;
          req.text = l.text;
          req.rich = dynamic_cast<const RichLabel*>(&l) != nullptr;
          req.fontSize = l.fontSize;
          req.pixelsPerUnit = scale;
          req.bold = l.bold;
          req.wrapWidth = l.wrap ? std::max(1, static_cast<int>(r.w)) : 0;
          req.align = l.align;
          const TextTexture* t = text.Get(req);
          ASSERT_TRUE(t && t->texture) << Path(*n) << ": the font drew nothing";
          ++measured;
          // A pixel of rounding either way; the font's line gap may reach past the box.
          bool wide = t->w > r.w + 1;
          bool tall = t->h > r.h * 1.15f + 2;
          // The drawn text, placed in its box as the renderer places it, must clear the
          // icon beside it.
          float left = l.align == Label::Align::Left    ? r.x
                       : l.align == Label::Align::Right ? r.x + r.w - t->w
                                                        : r.x + (r.w - t->w) / 2;
          std::string onIcon;
          for (const Node* icon : SiblingIcons(*n)) {
            ScreenRect ir = world->ui->RectOf(*icon);
            float top = r.y + (r.h - t->h) / 2;
            bool across = left < ir.x + ir.w - 1 && left + t->w > ir.x + 1;
            bool down = top < ir.y + ir.h - 1 && top + t->h > ir.y + 1;
            if (across && down) onIcon = icon->name();
          }
          // A caption on a button (centred inside it, not a code beside a flag) also
          // stays on the button.
          bool offButton = false;
          if (const Node* parent = n->parent(); parent && parent->getComponent<Button>()) {
            ScreenRect pr = world->ui->RectOf(*parent);
            if (pr.contains({r.x + r.w / 2, r.y + r.h / 2}))
              offButton = left < pr.x - 1 || left + t->w > pr.x + pr.w + 1;
          }
          if (!wide && !tall && onIcon.empty() && !offButton) continue;
          std::string path = Path(*n);
          overflow[path] += std::string(overflow[path].empty() ? "" : "; ") + lang + " " + std::to_string(size.w) + "x" +
                            std::to_string(size.h) + ": \"" + l.text.substr(0, 40) + "\" " + std::to_string(t->w) +
                            "x" + std::to_string(t->h) + " in " + std::to_string(int(r.w)) + "x" +
                            std::to_string(int(r.h)) +
                            (onIcon.empty() ? "" : " over the icon " + onIcon) +
                            (offButton ? " wider than its button" : "");
        }
      }
    }
  }
  EXPECT_GT(measured, 0u) << "no label was measured";
  for (const auto& [path, what] : overflow) {
    std::string root = path.substr(0, path.find('/'));
    auto f = files.find(root);
    std::string file = f == files.end() ? "?" : f->second;
    if (known.count(path)) {
      std::printf("known overflow (%s) %s: %s\n", file.c_str(), path.c_str(), what.c_str());
      continue;
    }
    ADD_FAILURE() << file << " " << path << ": " << what;
  }
  for (const std::string& k : known) EXPECT_TRUE(overflow.count(k)) << k << " fits now: take it off the list";
}

// Texts the game puts into labels while it runs (notices, the board's status line, the
// reward notice) fit those labels too, with the longest values they carry.
TEST(LabelFit, TextsSetWhileRunningFitTheirLabels) {
  SdlApp app;
  ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
  TextCache& text = app.renderer().textCache();
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  world->scene->Frame(1.0f / 60);
  GameManagerScr& gm = *world->gm;
  const std::string big = "12345";
  struct Runtime {
    Label* label;
    std::function<std::string()> text;
  };
  const std::vector<Runtime> texts = {
      {gm.noticeText, [&] { return GameTexts::Format("notice.cannotAfford", {big, big}); }},
      {gm.noticeText, [&] { return GameTexts::Format("notice.checkpointBought", {big}); }},
      {gm.noticeText, [] { return GameTexts::Get("notice.tutorialNext"); }},
      {gm.noticeText, [] { return GameTexts::Get("notice.nickTooShort"); }},
      {gm.noticeText, [] { return GameTexts::Get("leaderboard.replayVerified"); }},
      {gm.noticeText, [] { return GameTexts::Get("leaderboard.replayRejected"); }},
      {gm.noticeText, [] { return GameTexts::Get("leaderboard.replayUnverifiable"); }},
      {gm.leaderboardErrorText, [] { return GameTexts::Get("leaderboard.networkError"); }},
      {gm.leaderboardErrorText, [] { return GameTexts::Get("leaderboard.httpError"); }},
      {gm.leaderboardErrorText, [] { return GameTexts::Get("leaderboard.internetError"); }},
      {gm.leaderboardErrorText, [] { return GameTexts::Get("leaderboard.noEntries"); }},
      {gm.leaderboardErrorText, [] { return Strings::String34; }},
      {gm.getRevivesText, [&] { return Strings::String18 + big; }},
      {gm.adButton->child(0)->getComponent<Label>(), [] { return GameTexts::Format("shop.videoIn", {"60"}); }},
  };
  for (const char* lang : {"EN", "LT", "RU"}) {
    gm.SelectLanguage(lang);
    for (Size size : {Size{540, 960}, Size{540, 1170}, Size{1280, 720}}) {
      world->scene->SetScreenSize(size.w, size.h);
      for (const Runtime& rt : texts) {
        ASSERT_NE(rt.label, nullptr);
        const Node& n = rt.label->node();
        ScreenRect r = world->ui->RectOf(n);
        TextRequest req;
        req.text = rt.text();
        req.fontSize = rt.label->fontSize;
        req.pixelsPerUnit = world->ui->CanvasScale(n);
        req.bold = rt.label->bold;
        req.wrapWidth = rt.label->wrap ? std::max(1, static_cast<int>(r.w)) : 0;
        req.align = rt.label->align;
        const TextTexture* t = text.Get(req);
        ASSERT_TRUE(t && t->texture) << req.text;
        EXPECT_LE(t->w, r.w + 1) << lang << " " << Path(n) << " \"" << req.text << "\"";
        EXPECT_LE(t->h, r.h * 1.15f + 2) << lang << " " << size.w << "x" << size.h << " " << Path(n) << " \""
                                         << req.text << "\" " << t->h << " in " << r.h;
      }
    }
  }
}

}  // namespace

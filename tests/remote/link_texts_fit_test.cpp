// Every text the linking screen puts into its message, code, device rows and note while
// it runs (the answers, failures, the rows with the longest names it shows), in the
// three languages at the portrait sizes and a landscape window, measured with the game's
// own font: it fits its box, so nothing runs into the title or the buttons; and the
// notice of a computer the server signed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "tests/game/fakes.h"
#include "tests/render/offscreen.h"
#include "tests/test_paths.h"
#include "ui/game_texts.h"
#include "world/game_setup.h"

namespace {

using namespace eng;

TEST(LinkTextsFit, EveryAnswerFitsTheScreensLabels) {
  SdlApp app;
  ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
  TextCache& text = app.renderer().textCache();
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  world->scene->Frame(1.0f / 60);
  GameManagerScr& gm = *world->gm;
  Node* message = world->scene->Find("linkMessage");
  Node* code = world->scene->Find("linkCode");
  Node* row = world->scene->Find("deviceRow0");
  Node* rowName = row ? row->find("deviceName") : nullptr;
  Node* rowButton = row ? row->find("revokeDeviceButton0") : nullptr;
  rowButton = rowButton ? rowButton->find("label") : nullptr;
  Node* note = world->scene->Find("linkDeviceNote");
  ASSERT_TRUE(message && code && rowName && rowButton && note);
  // The longest device names the server takes are 64 characters; host names are rarely
  // past 20: four of those, this computer's mark and the count of the rest.
  const std::string host = "workstation-kitchen1";
  struct Case {
    Node* node;
    std::function<std::string()> text;
  };
  const std::vector<Case> cases = {
      {message, [] { return GameTexts::Get("accounts.linkHint"); }},
      {message, [] { return GameTexts::Get("accounts.signInFirst"); }},
      {message, [] { return GameTexts::Get("accounts.localOnly"); }},
      {message, [] { return GameTexts::Format("accounts.codeShown", {"10"}); }},
      {message, [] { return GameTexts::Get("accounts.codeRefused"); }},
      {message, [] { return GameTexts::Get("accounts.tooManyTries"); }},
      {message, [] { return GameTexts::Get("accounts.unreachable"); }},
      {message, [] { return GameTexts::Get("accounts.signedOut"); }},
      {message, [] { return GameTexts::Get("accounts.failed"); }},
      {message, [] { return GameTexts::Get("accounts.typeCodeFirst"); }},
      {message, [] { return GameTexts::Get("accounts.linked"); }},
      {message, [] { return GameTexts::Get("accounts.deleteConfirm"); }},
      {message, [] { return GameTexts::Get("accounts.deleted"); }},
      {message, [] { return GameTexts::Get("accounts.revoked"); }},
      {message, [] { return GameTexts::Get("accounts.noOthers"); }},
      // A revoke whose list again did not come: what was tried, then why.
      {message,
       [&] {
         return GameTexts::Format("accounts.deviceNotRevoked", {host}) + "\n" + GameTexts::Get("accounts.unreachable");
       }},
      // The device list's rows: this computer's, another's beside its sign-out button, the
      // count of the rest and what a press on a row did.
      {rowName, [&] { return host + " " + GameTexts::Get("accounts.thisDevice"); }},
      {rowButton, [] { return GameTexts::Get("accounts.revokeOne"); }},
      {note,
       [&] {
         return GameTexts::Format("accounts.moreDevices", {"12"}) + "\n" +
                GameTexts::Format("accounts.deviceNotRevoked", {host});
       }},
      {note,
       [&] {
         return GameTexts::Format("accounts.moreDevices", {"12"}) + "\n" +
                GameTexts::Format("accounts.deviceRevoked", {host});
       }},
      {code, [] { return std::string("WWWW-WWWW"); }},
      // The notice of a computer the server signed out.
      {&gm.noticeText->node(), [] { return GameTexts::Get("accounts.signedOutNotice"); }},
  };
  for (const char* lang : {"EN", "LT", "RU"}) {
    gm.SelectLanguage(lang);
    for (auto [w, h] : {std::pair{540, 960}, std::pair{540, 1170}, std::pair{1280, 720}}) {
      world->scene->SetScreenSize(w, h);
      for (const Case& c : cases) {
        const Label& l = *c.node->getComponent<Label>();
        ScreenRect r = world->ui->RectOf(*c.node);
        TextRequest req;
        req.text = c.text();
        req.fontSize = l.fontSize;
        req.pixelsPerUnit = world->ui->CanvasScale(*c.node);
        req.bold = l.bold;
        req.wrapWidth = l.wrap ? std::max(1, static_cast<int>(r.w)) : 0;
        req.align = l.align;
        const TextTexture* t = text.Get(req);
        ASSERT_TRUE(t && t->texture) << req.text;
        EXPECT_LE(t->w, r.w + 1) << lang << " " << w << "x" << h << " \"" << req.text << "\"";
        EXPECT_LE(t->h, r.h * 1.15f + 2) << lang << " " << w << "x" << h << " \"" << req.text << "\" " << t->h
                                         << " in " << r.h;
      }
    }
  }
}

}  // namespace

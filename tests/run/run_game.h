// RunGame: the real game (TestGame) with English texts, the tutorial done, and helpers
// for runs: starting a mode from the menu, a solid put onto the balloon, a course whose
// obstacles are switched off, and the death screen's children.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/physics.h"
#include "run/balloon.h"
#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace gametest {

class RunGame : public TestGame {
 protected:
  void SetUp() override {
    TestGame::SetUp();
    Strings::ChangeLanguage("EN");
    gm->isTutorial = false;
  }

  // Presses the mode's button until the run starts (the first press only selects).
  void StartRun(const std::string& mode) {
    const std::string handler = mode == "normal" ? "PlayNormalGame"
                                : mode == "rain" ? "PlayNotNormalGame"
                                                 : "PlayCampaignMode";
    for (int i = 0; i < 2 && !gm->started; ++i) ASSERT_TRUE(Call(handler));
    ASSERT_TRUE(gm->started);
    ASSERT_FALSE(gm->lost);
  }

  // Switches off every collider of the pooled course (blocks, drops), so that only what
  // a test puts in the balloon's way can end the run.
  void HarmlessCourse() {
    for (eng::Node* n : gm->blocksPool)
      if (n) Disable(*n);
    for (eng::Node* n : gm->rainDrops)
      if (n) Disable(*n);
  }

  // A solid box in the shaft, registered with the physics world.
  eng::Node* Solid(eng::Vec2 at, eng::Vec2 size = {1, 1}) {
    eng::Node* n = scene().CreateNode("testSolid");
    n->setPosition(eng::Vec3(at));
    auto* c = n->addComponent<eng::Collider>();
    c->shape = eng::Collider::Shape::Box;
    c->size = size;
    c->tag = "Obstacle";
    scene().physics()->Register(*n);
    return n;
  }

  // A real crash: a solid appears on the balloon and the physics step reports it.
  void CrashIntoSolid() {
    if (!crashBox) crashBox = Solid({0, -300});
    crashBox->setPosition(gm->balloonTransform->position());
    for (int i = 0; i < 5 && !gm->lost; ++i) Frame();
    crashBox->setPosition({0, -300, 0});
    ASSERT_TRUE(gm->lost) << "the solid on the balloon ended no run";
  }

  // Moves the balloon, the camera, the walls and the placement point up together, as if
  // the run had climbed dy on an empty stretch.
  void Climb(float dy) {
    for (eng::Node* n : {gm->balloonTransform, gm->camTransform, gm->wallsTransform, &gm->node()})
      n->translate({0, dy, 0});
  }

  eng::Node* Dead(size_t child) { return gm->deadCanvas->child(child); }
  std::string ResultLine() { return Text(Dead(1)->getComponent<eng::Label>()); }
  bool Shown(const eng::Node* n) { return GameManagerScr::Showing(n); }
  bool LabelShown(const eng::Label* l) { return l && GameManagerScr::Showing(&l->node()); }
  float CamY() { return gm->camTransform->position().y; }
  BalloonScr& Balloon() { return *gm->balloonTransform->getComponent<BalloonScr>(); }
  int GameOverEvents() {
    int n = 0;
    for (const std::string& e : fake.analytics.events)
      if (e.rfind("GameOver", 0) == 0) ++n;
    return n;
  }

  eng::Node* crashBox = nullptr;

 private:
  static void Disable(eng::Node& n) {
    for (eng::Collider* c : n.getComponents<eng::Collider>()) c->setEnabled(false);
    for (eng::Node* child : n.children()) Disable(*child);
  }
};

}  // namespace gametest

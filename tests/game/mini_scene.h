// MiniGame: a hand-built play field (camera, balloon with its string anchor, walls,
// guidance line) around a game manager that is not woken, for tests of single rules.
#pragma once

#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "platform/physics.h"
#include "tests/game/fakes.h"

namespace gametest {

struct MiniGame {
  FakePlatform fake;
  std::unique_ptr<eng::Scene> scene = std::make_unique<eng::Scene>();
  GameManagerScr* gm = nullptr;
  eng::Camera* camera = nullptr;

  explicit MiniGame(bool physics = false) {
    if (physics) scene->SetPhysics(eng::CreateBox2DWorld());
    gm = scene->CreateNode("GameManager")->addComponent<GameManagerScr>(fake.platform);
    eng::Node* camNode = scene->CreateNode("Camera");
    camera = camNode->addComponent<eng::Camera>();
    scene->SetMainCamera(camera);
    gm->camTransform = camNode;
    gm->cam = camera;
    eng::Node* balloon = scene->CreateNode("Balloon");
    for (const char* c : {"Body", "Knot", "Anchor"}) scene->CreateNode(c, balloon);
    gm->balloonTransform = balloon;
    gm->balloonExtraHolderTransform = balloon->child(2);
    gm->balloonExtraTransform = scene->CreateNode("String");
    gm->balloonLineTransform = scene->CreateNode("Line");
    gm->wallsTransform = scene->CreateNode("Walls");
    gm->bgColors = {{0, 0, 0, 1}, {0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}, {0.5f, 0, 0, 1}};
  }

  // Plain nodes in every pool slot (no colliders), the pickup and the storm gates parked.
  void MakePools() {
    gm->blocksPool.assign(106, nullptr);
    for (int id = 1; id <= 35; ++id) gm->blocksPool[id] = scene->CreateNode("block" + std::to_string(id));
    for (int id = 100; id <= 105; ++id) gm->blocksPool[id] = scene->CreateNode("block" + std::to_string(id));
    gm->rainDrops.assign(31, nullptr);
    for (auto& d : gm->rainDrops) d = scene->CreateNode("raindrop");
    gm->pickupRev = scene->CreateNode("PR");
    gm->stormEntrance = scene->CreateNode("StormEntrance");
    gm->stormExit = scene->CreateNode("StormExit");
    for (eng::Node* n : {gm->pickupRev, gm->stormEntrance, gm->stormExit}) n->setPosition({0, -100, 0});
  }

  // One frame update of the manager with a given frame time (input edges first).
  void Update(float dt) {
    scene->time().deltaTime = dt;
    scene->input().BeginFrame(dt);
    gm->Update();
  }
  eng::Node& point() { return gm->node(); }
  eng::Node& balloon() { return *gm->balloonTransform; }
  void Running(bool normal) {
    gm->campaignMode = false;
    gm->normalGameMode = normal;
    gm->started = true;
    gm->lost = false;
  }
};

}  // namespace gametest

// Building the game's world from its content: the scene with physics, the manager on
// its node, the game's behaviours and bindings for the loader, and the UI system.
#pragma once

#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/loader.h"
#include "platform/engine/scene.h"
#include "platform/platform.h"
#include "platform/ui/ui_system.h"

struct GameWorld {
  std::unique_ptr<eng::Scene> scene;
  GameManagerScr* gm = nullptr;  // owned by its node in the scene
  std::unique_ptr<eng::UiSystem> ui;

  GameWorld() = default;
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;
  // Hands the tamper reaction back before the manager goes away.
  ~GameWorld();
};

// The loader's registry for this manager: the game's behaviours ("BalloonScr",
// "MovingBlockScr", "WindAnimScr", "HeartPlusAnimScr"), a binding for every scene
// reference of the manager (checked by kind), its content values and every handler name.
eng::ContentRegistry MakeGameRegistry(GameManagerScr& gm);

// Loads assetsDir/scene into a new world for a screen of screenW x screenH pixels and
// wakes it. Throws eng::LoadError naming what is wrong: a content error, a required field
// no node is bound to, a missing template or value.
std::unique_ptr<GameWorld> BuildGameWorld(eng::Platform& platform, const std::string& assetsDir, int screenW,
                                          int screenH);

// Checks a loaded scene for what the game cannot run without; "" when all is there.
std::string CheckGameContent(const eng::Scene& scene, const GameManagerScr& gm,
                             const std::vector<std::string>& unboundFields);

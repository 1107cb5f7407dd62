// A scene and a content registry that knows a few game names, for the loader tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/engine/loader.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace loader_test {

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() {
    registry.AddHandlerName("PlayNormalGame");
    registry.AddHandlerName("SetVolume");
    registry.AddHandlerName("SetSound");
    registry.AddHandlerName("SetNickname");
    registry.AddNodeBinding("scoreText", [this](eng::Node& n) -> std::string {
      if (!n.getComponent<eng::Label>()) return "needs a label";
      boundNodes["scoreText"] = &n;
      return "";
    });
    registry.AddNodeBinding("balloonTransform", [this](eng::Node& n) -> std::string {
      boundNodes["balloonTransform"] = &n;
      return "";
    });
    registry.AddNodeBinding("stormExit", [](eng::Node&) -> std::string { return ""; });
    registry.AddValueBinding("bgColors", [this](const nlohmann::json& v) -> std::string {
      if (!v.is_array()) return "expected a list of colours";
      bgColors = v;
      return "";
    });
    registry.AddValueBinding("normalShopBtnYpos", [this](const nlohmann::json& v) -> std::string {
      if (!v.is_number()) return "expected a number";
      shopY = v.get<double>();
      return "";
    });
    // A game-style factory that reads its JSON carelessly: the loader must still
    // turn its exceptions into errors with a place.
    registry.AddComponent("counter", [](eng::Node&, const nlohmann::json& j, eng::LoadContext&) {
      (void)j.at("n").get<int>();
    });
  }

  // Loads `text` as "t.json"; returns the LoadError message, or "" when it loaded.
  std::string ErrorOf(const std::string& text) {
    try {
      loader.LoadText(text, "t.json");
    } catch (const eng::LoadError& e) {
      return e.what();
    }
    return "";
  }

  eng::Scene scene;
  eng::ContentRegistry registry;
  eng::ContentLoader loader{scene, registry};
  std::map<std::string, eng::Node*> boundNodes;
  nlohmann::json bgColors;
  double shopY = 0;
};

}  // namespace loader_test

// Writing the state dump.
#include "app/dump.h"

#include <map>

#include "core/field_table.h"
#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace app {

namespace {
nlohmann::json Vec(eng::Vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// Panel fields: the nodes the game shows and hides.
bool IsPanelField(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string suf(s);
    return name.size() >= suf.size() && name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
  };
  return ends("Canvas") || ends("Panel") || ends("Panel2") || name == "tutorialUI" || name == "leaderboardButton" ||
         name == "gpgMoreButton" || name == "warningGPGLogin" || name == "openCheckpointInfoButton" ||
         name == "lvlProgressBarBG" || name == "stormVisual3" || name == "stormVisual4";
}
}  // namespace

std::string NodePath(const eng::Node& node) {
  std::string own = node.name();
  // Siblings with the same name get "#index" so every path is unique.
  const auto& siblings = node.parent() ? node.parent()->children() : node.scene().roots();
  int same = 0;
  for (const eng::Node* s : siblings)
    if (s->name() == node.name()) ++same;
  if (same > 1) own += "#" + std::to_string(node.siblingIndex());
  return node.parent() ? NodePath(*node.parent()) + "/" + own : own;
}

nlohmann::json DumpPrefs(const eng::PreferenceStore& prefs) {
  nlohmann::json out = nlohmann::json::object();
  for (const std::string& key : prefs.Keys()) {
    eng::PreferenceStore::Type t;
    if (!prefs.TypeOf(key, t)) continue;
    switch (t) {
      case eng::PreferenceStore::Type::Int: out[key] = {{"type", "int"}, {"value", prefs.GetInt(key)}}; break;
      case eng::PreferenceStore::Type::Float: out[key] = {{"type", "float"}, {"value", prefs.GetFloat(key)}}; break;
      case eng::PreferenceStore::Type::String:
        out[key] = {{"type", "string"}, {"value", prefs.GetString(key)}};
        break;
      case eng::PreferenceStore::Type::Bool: out[key] = {{"type", "bool"}, {"value", prefs.GetBool(key)}}; break;
    }
  }
  return out;
}

nlohmann::json DumpState(GameWorld& world, const eng::PreferenceStore& prefs) {
  nlohmann::json out;
  eng::Scene& scene = *world.scene;
  out["frame"] = scene.time().frameCount;
  out["time"] = scene.time().time;
  out["realtime"] = scene.time().realtime;
  out["fields"] = DumpGameFields(*world.gm);
  nlohmann::json nodes = nlohmann::json::object(), labels = nlohmann::json::object();
  scene.ForEachNode([&](eng::Node& n) {
    std::string path = NodePath(n);
    nodes[path] = {{"world", Vec(n.position())}, {"local", Vec(n.localPosition())}, {"active", n.activeSelf()},
                   {"shown", n.activeInHierarchy()}};
    if (auto* l = n.getComponent<eng::Label>()) labels[path] = l->text;
  });
  out["nodes"] = std::move(nodes);
  out["labels"] = std::move(labels);
  nlohmann::json panels = nlohmann::json::object();
  for (const GameField& f : GameFields()) {
    if (!f.bind || !IsPanelField(f.name)) continue;
    nlohmann::json v = f.get(*world.gm);
    if (!v.is_string()) continue;
    if (eng::Node* n = scene.Find(v.get<std::string>())) panels[f.name] = n->activeInHierarchy();
  }
  out["panels"] = std::move(panels);
  out["prefs"] = DumpPrefs(prefs);
  return out;
}

}  // namespace app

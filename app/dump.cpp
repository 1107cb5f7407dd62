// Writing the state dump.
#include "app/dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "world/field_table.h"
#include "core/game_manager.h"
#include "platform/device.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace app {

namespace {
// Builds one JSON object from a running game: clock values, camera, screen sizes, game fields, the
// node tree, panels and stored preferences. DumpState walks the scene once and files node data,
// label texts and widget values in three objects under the same NodePath key, so a reader can join
// them. Panels take a second route: a game field yields a node name, and the scene is searched for
// it.
nlohmann::json Vec(eng::Vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }
nlohmann::json Pair(float x, float y) { return nlohmann::json::array({x, y}); }
nlohmann::json Size(int w, int h) { return nlohmann::json::array({w, h}); }

// "#RRGGBB" of a colour's red, green and blue.
std::string Hex(const eng::Color& c) {
  // Clamping keeps each channel to two hex digits, which the buffer relies on: '#', six digits and
  // the terminator fill its 8 bytes. 0.5 gives 127.5, rounded to 128, written as 80.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

// Panel fields: the nodes the game shows and hides.
bool IsPanelField(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string suf(s);
    // The length test comes first, as the subtraction would wrap round for a name shorter than the
    // suffix.
    return name.size() >= suf.size() && name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
  };
  return ends("Canvas") || ends("Panel") || ends("Panel2") || name == "tutorialUI" || name == "leaderboardButton" ||
         name == "gpgMoreButton" || name == "warningGPGLogin" || name == "openCheckpointInfoButton" ||
         name == "lvlProgressBarBG" || name == "stormVisual3" || name == "stormVisual4";
}
}  // namespace

// Recurses up to the root and joins the names on the way back, so the root's name comes first.
std::string NodePath(const eng::Node& node) {
  std::string own = node.name();
  // Siblings with the same name get "#index" so every path is unique.
  const auto& siblings = node.parent() ? node.parent()->children() : node.scene().roots();
  int same = 0;
  for (const eng::Node* s : siblings)
    if (s->name() == node.name()) ++same;
  // The count includes the node itself, so 1 means the name is not shared. Once it is shared, each
  // namesake gets a suffix, the first one too, so adding a namesake changes the path of a node
  // that had none.
  if (same > 1) own += "#" + std::to_string(node.siblingIndex());
  return node.parent() ? NodePath(*node.parent()) + "/" + own : own;
}

// Each entry names its type, so that an int 1 and a float 1 stay distinct for the reader. A key
// whose type cannot be looked up is left out.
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

// world.scene and world.gm are used without a test, so the game must be built before this is
// called.
nlohmann::json DumpState(GameWorld& world, const eng::PreferenceStore& prefs) {
  nlohmann::json out;
  eng::Scene& scene = *world.scene;
  out["frame"] = scene.time().frameCount;
  out["time"] = scene.time().time;
  out["realtime"] = scene.time().realtime;
  out["timeScale"] = scene.time().timeScale;
  if (const eng::Camera* cam = world.gm->cam)
    out["camera"] = {{"orthographicSize", cam->orthographicSize}, {"background", Hex(cam->backgroundColor)}};
  else
    out["camera"] = nullptr;
  // Without a device both sizes are missing from the dump, whereas a missing camera is written as
  // null.
  if (const eng::Device* device = world.gm->platform().device) {
    out["screen"] = Size(device->screenWidth(), device->screenHeight());
    out["render"] = Size(device->resolutionWidth(), device->resolutionHeight());
  }
  out["fields"] = DumpGameFields(*world.gm);
  // Made as objects up front, so that a scene with no labels or widgets gives {} and not null.
  nlohmann::json nodes = nlohmann::json::object(), labels = nlohmann::json::object(),
                 widgets = nlohmann::json::object();
  scene.ForEachNode([&](eng::Node& n) {
    std::string path = NodePath(n);
    const eng::Vec2 scale = n.localScale();
    nodes[path] = {{"world", Vec(n.position())},   {"local", Vec(n.localPosition())},
                   {"rotation", n.rotation()},      {"scale", Pair(scale.x, scale.y)},
                   {"index", n.siblingIndex()},     {"active", n.activeSelf()},
                   {"shown", n.activeInHierarchy()}};
    if (auto* l = n.getComponent<eng::Label>()) labels[path] = l->text;
    if (auto* sl = n.getComponent<eng::Slider>()) widgets[path] = {{"slider", sl->value()}};
    if (auto* t = n.getComponent<eng::Toggle>()) widgets[path] = {{"toggle", t->isOn()}};
  });
  out["nodes"] = std::move(nodes);
  out["labels"] = std::move(labels);
  out["widgets"] = std::move(widgets);
  nlohmann::json panels = nlohmann::json::object();
  for (const GameField& f : GameFields()) {
    if (!f.bind || !IsPanelField(f.name)) continue;
    nlohmann::json v = f.get(*world.gm);
    // The field's value is used as a node name, so a value that is not a string is skipped. A name
    // the scene cannot find leaves the panel out of the dump, which is not the same as false.
    if (!v.is_string()) continue;
    if (eng::Node* n = scene.Find(v.get<std::string>())) panels[f.name] = n->activeInHierarchy();
  }
  out["panels"] = std::move(panels);
  out["prefs"] = DumpPrefs(prefs);
  return out;
}

}  // namespace app

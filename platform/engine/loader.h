// Scene content from JSON: one loader for nodes, object templates, panels and values.
// Every error names the file and the JSON path (e.g. "assets/ui/menu.json: /nodes/0/
// children/2/components/0/handler: unknown handler \"PlayNormalGam\"").
//
// File format (every file):
//   { "version": 1,
//     "nodes":     [ NODE, ... ],            // built into the scene, top level
//     "templates": { "NAME": NODE, ... },    // registered for Scene::Instantiate
//     "values":    { "FIELD": JSON, ... } }  // bound to the game's value fields
// NODE:
//   { "name": "balloon", "pos": [x, y] or [x, y, z], "rot": deg, "scale": [sx, sy],
//     "active": true, "bind": "balloonTransform",   // optional: game field bound to it
//     "components": [ { "type": "picture", ... }, ... ],
//     "children": [ NODE, ... ] }
// Component types are registered by name (see ContentRegistry); the engine registers
// its own (camera, picture, collider, rigidbody, animation, canvas, rect, image, label,
// richlabel, button, slider, toggle, textfield), the game adds its behaviours.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/node.h"

namespace eng {

class Scene;

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the loader is, for messages; also gives factories the things they check against.
class LoadContext {
 public:
  std::string file;
  std::string path;  // JSON pointer of the object being read
  const class ContentRegistry* registry = nullptr;
  Scene* scene = nullptr;

  [[noreturn]] void Fail(const std::string& what) const;
  // Typed reads of a member; missing required members and wrong types Fail().
  const nlohmann::json& Required(const nlohmann::json& obj, const char* key) const;
  float Float(const nlohmann::json& obj, const char* key, float def) const;
  int Int(const nlohmann::json& obj, const char* key, int def) const;
  bool Bool(const nlohmann::json& obj, const char* key, bool def) const;
  std::string String(const nlohmann::json& obj, const char* key, const std::string& def) const;
  Vec2 Vec2Of(const nlohmann::json& obj, const char* key, Vec2 def) const;
  Color ColorOf(const nlohmann::json& obj, const char* key, Color def) const;  // "#RRGGBB[AA]" or [r,g,b,a]
  // Checks a handler name against the registry; Fail()s when unknown.
  void CheckHandler(const std::string& name) const;

  // The same place, one level down: a member of the object (key) or an array element.
  LoadContext At(const std::string& key) const;
  LoadContext At(size_t index) const;
  // Fail()s unless `obj` is an object whose members are all in `allowed` (catches typos).
  void CheckMembers(const nlohmann::json& obj, std::initializer_list<const char*> allowed) const;
  // An enum given as a string: the index of the member's value in `names`, `def` when
  // the member is absent; an unknown value Fail()s naming the allowed ones.
  int Choice(const nlohmann::json& obj, const char* key, std::initializer_list<const char*> names,
             int def) const;
};

class ContentRegistry {
 public:
  // Builds a component from its JSON object onto the node, Fail()ing on bad members.
  // Templates are checked at load by building them once into a scratch scene that is
  // then thrown away: a factory builds onto its node only and keeps no pointer to it
  // elsewhere (ctx.scene is that scratch scene during the check).
  using ComponentFactory = std::function<void(Node&, const nlohmann::json&, LoadContext&)>;
  // Binds a node to a game field; returns an error text ("needs a label") or "".
  using NodeBinder = std::function<std::string(Node&)>;
  // Takes a value of the "values" section; returns an error text or "".
  using ValueBinder = std::function<std::string(const nlohmann::json&)>;

  ContentRegistry();  // registers the engine's component types
  void AddComponent(const std::string& type, ComponentFactory f) { components_[type] = std::move(f); }
  void AddNodeBinding(const std::string& field, NodeBinder b) { nodeBinders_[field] = std::move(b); }
  void AddValueBinding(const std::string& field, ValueBinder b) { valueBinders_[field] = std::move(b); }
  // Handler names that buttons, sliders, toggles and text fields may name.
  void AddHandlerName(const std::string& name) { handlers_.insert(name); }

  const ComponentFactory* component(const std::string& type) const;
  const NodeBinder* nodeBinder(const std::string& field) const;
  const ValueBinder* valueBinder(const std::string& field) const;
  bool hasHandler(const std::string& name) const { return handlers_.count(name) != 0; }
  const std::map<std::string, NodeBinder>& nodeBindings() const { return nodeBinders_; }

 private:
  std::map<std::string, ComponentFactory> components_;
  std::map<std::string, NodeBinder> nodeBinders_;
  std::map<std::string, ValueBinder> valueBinders_;
  std::set<std::string> handlers_;
};

class ContentLoader {
 public:
  ContentLoader(Scene& scene, const ContentRegistry& registry) : scene_(scene), registry_(registry) {}
  // The registry is copied for the templates when the first one is loaded: add every
  // name to it before loading.
  // Loads one file; throws LoadError with the file and JSON path on any problem.
  void LoadFile(const std::string& path);
  // Loads from text (tests); `name` stands for the file in messages.
  void LoadText(const std::string& text, const std::string& name);
  // Every "*.json" under dir, sorted by path (so content order is stable). Uses what
  // PrefetchContent read of the same folder, if anything.
  void LoadDirectory(const std::string& dir);
  // After all files: every registered node binding that no node named; empty when none.
  std::vector<std::string> UnboundFields() const;

  struct ParsedFolder;
  // Starts reading and parsing the files of LoadDirectory on worker threads; keeps what
  // it finds wrong with the folder itself, and each file's error, for their turn.
  // `afterwards`, when given, runs once on a worker when no file is left to take.
  static std::unique_ptr<ParsedFolder> ReadFolder(const std::string& dir, std::function<void()> afterwards = {});

 private:
  // Builds a parsed file into the scene. The templates' definitions are moved out of
  // `doc` (the file is spent afterwards), not copied.
  void LoadJson(nlohmann::json& doc, LoadContext& ctx);
  // Reading a file's JSON touches nothing of the loader's (files parse side by side);
  // building it into the scene is done in file order.
  static nlohmann::json Parse(const std::string& text, const std::string& name);
  void Apply(nlohmann::json& doc, const std::string& name);
  Scene& scene_;
  const ContentRegistry& registry_;
  std::set<std::string> bound_;
  // Templates are built long after loading; they keep their own copy of the registry.
  std::shared_ptr<const ContentRegistry> templateRegistry_;
};

// Starts reading and parsing every "*.json" under dir on worker threads, for the next
// LoadDirectory of the same folder to build (the game starts it before it opens its
// window, which takes as long). Its errors are the ones that LoadDirectory reports, in
// the same order. A prefetch that no loader takes is dropped at exit. `afterwards`, when
// given, runs once on one of the workers when every file is taken (whatever the folder
// holds), so that more start-up work keeps to the cores the game has. False, with
// nothing started, while another prefetch waits for its loader.
bool PrefetchContent(const std::string& dir, std::function<void()> afterwards = {});

// Builds one NODE object (and its subtree) under parent; used for templates too.
// `bound` collects the fields bound so far; null where binding is not allowed (inside a
// template, whose nodes are built again for every instance).
Node* BuildNode(Scene& scene, Node* parent, const nlohmann::json& def, LoadContext& ctx,
                std::set<std::string>* bound);

}  // namespace eng

// The automation script's commands, carried out on a running session.
#include "app/script_runner.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dump.h"
#include "app/session.h"
#include "core/field_table.h"
#include "core/game_manager.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace app {

namespace {

struct Failure {
  int code;
  std::string message;
};

class Runner {
 public:
  Runner(Session& s, std::string name) : s_(s), name_(std::move(name)) {}

  void Exec(const ScriptCommand& c) {
    const auto& a = c.args;
    // The store and the reachability can be prepared before the game is built (so that
    // its start-up reads them); everything else needs the game.
    if (c.verb == "pref") return Pref(a);
    if (c.verb == "reachability") {
      s_.SetReachability(a[0] == "none" ? eng::Reachability::None
                         : a[0] == "mobile" ? eng::Reachability::Mobile
                                            : eng::Reachability::Local);
      return;
    }
    if (std::string err = s_.EnsureWorld(); !err.empty()) Fail(3, err);
    eng::Scene& scene = *s_.world().scene;
    eng::Input& in = scene.input();
    const std::string& v = c.verb;
    if (v == "frames") {
      Frames(std::stol(a[0]));
    } else if (v == "seconds") {
      double target = std::stod(a[0]);
      bool real = scene.time().timeScale == 0;
      double start = real ? scene.time().realtime : scene.time().time;
      long guard = 0;
      while ((real ? s_.world().scene->time().realtime : s_.world().scene->time().time) - start < target - 1e-9) {
        Frames(1);
        if (++guard > 10'000'000) Fail(1, "seconds did not finish");
        if (s_.quitRequested()) break;
      }
    } else if (v == "timescale") {
      scene.time().timeScale = static_cast<float>(std::stod(a[0]));
    } else if (v == "call") {
      Call(a);
    } else if (v == "back") {
      in.pressBack();
    } else if (v == "pointer") {
      if (a[0] == "up") {
        in.pointerRelease();
      } else {
        bool world = a[1] == "world";
        float x = std::stof(a[world ? 2 : 1]), y = std::stof(a[world ? 3 : 2]);
        eng::Vec2 p{x, y};
        if (world) {
          eng::Camera* cam = scene.mainCamera();
          if (!cam) Fail(1, "no camera to convert world coordinates");
          p = cam->WorldToScreenPoint({x, y, 0});
        }
        if (a[0] == "down") in.pointerPress(p);
        else in.pointerMove(p);
      }
    } else if (v == "axis") {
      in.setHorizontalExact(std::stof(a[0]));
    } else if (v == "accel") {
      in.setAccelerometer({std::stof(a[0]), 0, 0});
    } else if (v == "press" || v == "slider" || v == "toggle" || v == "type") {
      eng::Node& n = NodeNamed(a[0]);
      eng::UiSystem& ui = *s_.world().ui;
      std::string err = v == "press"    ? ui.Press(n)
                        : v == "slider" ? ui.Slide(n, std::stof(a[1]))
                        : v == "toggle" ? ui.SetToggle(n, a[1] == "on")
                                        : ui.Type(n, a[1]);
      if (!err.empty()) Fail(1, v + " " + a[0] + ": " + err);
    } else if (v == "set") {
      if (!FindGameField(a[0])) Fail(2, "no field \"" + a[0] + "\"");
      if (std::string err = SetGameField(*s_.world().gm, a[0], a[1]); !err.empty()) Fail(2, err);
    } else if (v == "move") {
      eng::Node& n = NodeNamed(a[0]);
      eng::Vec3 p = n.position();
      n.setPosition({std::stof(a[1]), std::stof(a[2]), p.z});
    } else if (v == "pref") {
      Pref(a);
    } else if (v == "reachability") {
      s_.SetReachability(a[0] == "none" ? eng::Reachability::None
                         : a[0] == "mobile" ? eng::Reachability::Mobile
                                            : eng::Reachability::Local);
    } else if (v == "autopilot") {
      bool on;
      ParseBool(a[0], on);
      s_.SetAutopilot(on);
    } else if (v == "dump") {
      std::ofstream out(a[0]);
      if (!out) Fail(1, "cannot write " + a[0]);
      out << s_.Dump().dump(2) << "\n";
    } else if (v == "screenshot") {
      if (std::string err = s_.Screenshot(a[0]); !err.empty()) Fail(1, "screenshot: " + err);
    } else if (v == "expect") {
      Expect(a[0], a[1]);
    } else if (v == "expect-text") {
      eng::Node& n = NodeNamed(a[0]);
      auto* label = n.getComponent<eng::Label>();
      if (!label) Fail(2, a[0] + " has no label");
      if (label->text != a[1]) Fail(1, "expected " + a[0] + " to show \"" + a[1] + "\", it shows \"" + label->text + "\"");
    } else if (v == "expect-shown") {
      eng::Node& n = NodeNamed(a[0]);
      bool want;
      ParseBool(a[1], want);
      if (n.activeInHierarchy() != want)
        Fail(1, "expected " + a[0] + (want ? " to be shown" : " to be hidden") + ", it is " +
                    (n.activeInHierarchy() ? "shown" : "hidden"));
    } else if (v == "expect-pref") {
      ExpectPref(a[0], a[1]);
    } else if (v == "until") {
      Until(c);
    }
  }

  [[noreturn]] void Fail(int code, const std::string& m) { throw Failure{code, m}; }

 private:
  // Steps frames until the expect line holds; fails naming it after its wall time.
  void Until(const ScriptCommand& c) {
    const UntilLine u = *SplitUntil(c.args);
    const ScriptCommand expect{c.line, u.verb, u.args, c.source};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(u.seconds);
    for (;;) {
      try {
        Exec(expect);
        return;
      } catch (const Failure& f) {
        if (f.code != 1) throw;
        if (std::chrono::steady_clock::now() >= end || s_.quitRequested()) {
          std::ostringstream limit;
          limit << u.seconds;
          Fail(1, "until: not so within " + limit.str() + " s: " + f.message);
        }
      }
      Frames(1);
      // Frames run far faster than real time here; a short rest lets the network catch up.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  void Frames(long n) {
    for (long i = 0; i < n && !s_.quitRequested(); ++i) s_.Frame(static_cast<float>(s_.options().frameDt));
  }

  // A node by game-manager field (node, label or widget) or by node name.
  eng::Node& NodeNamed(const std::string& name) {
    eng::Scene& scene = *s_.world().scene;
    if (const GameField* f = FindGameField(name)) {
      nlohmann::json j = f->get(*s_.world().gm);
      if (j.is_string())
        if (eng::Node* n = scene.Find(j.get<std::string>())) return *n;
    }
    if (eng::Node* n = scene.Find(name)) return *n;
    Fail(2, "no node or field named \"" + name + "\"");
  }

  void Call(const std::vector<std::string>& a) {
    eng::Scene& scene = *s_.world().scene;
    eng::HandlerArg arg;
    if (a.size() > 1) {
      double d;
      bool b;
      if (ParseNumber(a[1], d)) arg = d;
      else if (a[1] == "true" || a[1] == "false") ParseBool(a[1], b), arg = b;
      else if (eng::Node* n = scene.Find(a[1]); n && (n->getComponent<eng::Slider>() || n->getComponent<eng::TextField>() || n->getComponent<eng::Toggle>())) arg = n;
      else arg = a[1];
    }
    if (!scene.handlers().Has(a[0])) Fail(2, "no handler or operation named \"" + a[0] + "\"");
    scene.handlers().Call(a[0], arg);
  }

  void Pref(const std::vector<std::string>& a) {
    eng::PreferenceStore& p = s_.prefs();
    if (a[0] == "clear") return p.DeleteAll();
    if (a[0] == "delete") return p.DeleteKey(a[1]);
    const std::string &key = a[1], &type = a[2], &val = a[3];
    if (type == "int") p.SetInt(key, static_cast<int>(std::stol(val)));
    else if (type == "float") p.SetFloat(key, std::stof(val));
    else if (type == "bool") p.SetBool(key, val == "true" || val == "on" || val == "1");
    else p.SetString(key, val);
  }

  static bool Close(double a, double b) { return std::fabs(a - b) <= 1e-4; }

  void Expect(const std::string& name, const std::string& want) {
    const GameField* f = FindGameField(name);
    if (!f) Fail(2, "no field \"" + name + "\"");
    nlohmann::json got = f->get(*s_.world().gm);
    bool ok = false;
    double d;
    bool b;
    if (got.is_boolean()) ok = ParseBool(want, b) && b == got.get<bool>();
    else if (got.is_number()) ok = ParseNumber(want, d) && Close(d, got.get<double>());
    else if (got.is_string()) ok = got.get<std::string>() == want;
    else if (got.is_null()) ok = want == "null" || want == "none";
    else if (got.is_array()) {
      std::vector<std::string> parts;
      std::stringstream ss(want);
      std::string part;
      while (std::getline(ss, part, ',')) parts.push_back(part);
      ok = parts.size() <= got.size() && !parts.empty();
      for (size_t i = 0; ok && i < parts.size(); ++i)
        ok = got[i].is_number() && ParseNumber(parts[i], d) && Close(d, got[i].get<double>());
      if (parts.size() != got.size() && !(got.size() == 4 && parts.size() == 3)) ok = false;
    }
    if (!ok) Fail(1, "expected " + name + " = " + want + ", it is " + got.dump());
  }

  void ExpectPref(const std::string& key, const std::string& want) {
    eng::PreferenceStore& p = s_.prefs();
    if (want == "absent") {
      if (p.HasKey(key)) Fail(1, "expected no \"" + key + "\" in the store, it holds " + DumpPrefs(p)[key].dump());
      return;
    }
    if (!p.HasKey(key)) Fail(1, "expected \"" + key + "\" = " + want + " in the store, it is absent");
    eng::PreferenceStore::Type t;
    p.TypeOf(key, t);
    double d;
    bool b, ok = false;
    switch (t) {
      case eng::PreferenceStore::Type::Int: ok = ParseNumber(want, d) && d == p.GetInt(key); break;
      case eng::PreferenceStore::Type::Float: ok = ParseNumber(want, d) && Close(d, p.GetFloat(key)); break;
      case eng::PreferenceStore::Type::Bool: ok = ParseBool(want, b) && b == p.GetBool(key); break;
      case eng::PreferenceStore::Type::String: ok = p.GetString(key) == want; break;
    }
    if (!ok) Fail(1, "expected \"" + key + "\" = " + want + " in the store, it holds " + DumpPrefs(p)[key].dump());
  }

  Session& s_;
  std::string name_;
};

}  // namespace

ScriptResult RunScript(Session& session, const std::vector<ScriptCommand>& commands, const std::string& scriptName) {
  Runner runner(session, scriptName);
  for (const ScriptCommand& c : commands) {
    if (session.quitRequested()) break;
    try {
      runner.Exec(c);
    } catch (const Failure& f) {
      return {f.code, scriptName + ":" + std::to_string(c.line) + ": " + f.message + "\n    " + c.source};
    } catch (const std::exception& e) {
      return {1, scriptName + ":" + std::to_string(c.line) + ": " + e.what() + "\n    " + c.source};
    }
  }
  return {};
}

}  // namespace app

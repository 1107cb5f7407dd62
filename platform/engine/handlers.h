// Named entry points: the handlers that buttons, sliders, toggles and text fields call,
// and the public operations the automation script and tests reach by name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace eng {

class Node;

// At most one argument: nothing, a string, a number, a boolean, or the calling widget.
using HandlerArg = std::variant<std::monostate, std::string, double, bool, Node*>;

class HandlerTable {
 public:
  using Fn = std::function<void(const HandlerArg&)>;
  void Add(const std::string& name, Fn fn) { fns_[name] = std::move(fn); }
  // Convenience for handlers without arguments.
  void Add0(const std::string& name, std::function<void()> fn) {
    fns_[name] = [f = std::move(fn)](const HandlerArg&) { f(); };
  }
  bool Has(const std::string& name) const { return fns_.count(name) != 0; }
  // Returns false when no handler has this name.
  bool Call(const std::string& name, const HandlerArg& arg = {}) const {
    auto it = fns_.find(name);
    if (it == fns_.end()) return false;
    if (onCall) onCall(name);
    it->second(arg);
    return true;
  }
  // Told the name of every handler called, just before it runs (a run's recorder).
  std::function<void(const std::string&)> onCall;

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : fns_) out.push_back(k);
    return out;
  }

 private:
  std::map<std::string, Fn> fns_;
};

}  // namespace eng

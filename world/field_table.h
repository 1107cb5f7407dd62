// Every field of the game manager by its own name: read as JSON (for the dump and the
// automation script), set from text for plain values, and bound to content nodes for
// the fields that hold scene references.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/game_manager.h"

struct GameField {
  std::string name;
  // The value as JSON: numbers, booleans and strings as they are (protected values
  // plainly), points and colours as arrays, nodes and widgets by their node's name
  // (null when unset), lists as arrays.
  std::function<nlohmann::json(const GameManagerScr&)> get;
  // Sets a plain value from text: int, float, bool ("true"/"false"/"1"/"0"), string,
  // point "x,y" or "x,y,z", colour "#RRGGBB[AA]". Returns "" or why the text was refused.
  // Empty for fields that are not plain values.
  std::function<std::string(GameManagerScr&, const std::string&)> set;
  // Binds a content node to a scene-reference field, checking the node's kind
  // ("needs a label"). Empty for fields the game fills itself.
  std::function<std::string(GameManagerScr&, eng::Node&)> bind;
  // The node a scene-reference field points at (a node, or the node of a widget, label,
  // picture or camera); null when unset. Empty for fields that hold no reference.
  std::function<eng::Node*(const GameManagerScr&)> node;
};

// All fields, in the order the manager declares them.
const std::vector<GameField>& GameFields();
const GameField* FindGameField(const std::string& name);
// { "field": value, ... } for every field.
nlohmann::json DumpGameFields(const GameManagerScr& gm);
// Returns "" on success, else a message naming the field.
std::string SetGameField(GameManagerScr& gm, const std::string& name, const std::string& text);

// The game manager's field table: one entry a field, built from member pointers so the
// names, the dump, the script's settings and the content bindings never drift apart.
#include "world/field_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <type_traits>

#include "course/moving_block.h"
#include "platform/engine/camera.h"
#include "platform/engine/node.h"
#include "platform/engine/picture.h"

namespace {

using Json = nlohmann::json;
using G = GameManagerScr;

// Whether a reference field is filled from the content or by the game itself.
enum Origin { kScene, kCreation };

// Compile-time test for a field wrapped in eng::Protected. This general case says no and has no
// Inner, so code naming Inner must sit in an if constexpr branch that is dropped for other types,
// as it does in Field.
template <class T>
struct IsProtected : std::false_type {};
// The wrapped case: Inner is the type of the value inside, which the setter needs because text is
// parsed into a plain value first and only then assigned to the wrapper.
template <class T>
struct IsProtected<eng::Protected<T>> : std::true_type {
  using Inner = T;
};

// The same kind of test for lists, with Inner as the element type. Field uses it to choose how
// each element is shown.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Inner = T;
};

// A node appears in the dump by name alone, so two nodes of the same name look alike there. An
// unset pointer becomes JSON null, which keeps it apart from a node whose name is empty.
Json NodeName(const eng::Node* n) { return n ? Json(n->name()) : Json(nullptr); }
// Four numbers in the order r, g, b, a. The setters read a colour through ParseHexColor instead,
// so the dumped form is not the form that is typed in.
Json ColorJson(const eng::Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }

// ---- text to values (the whole text must be the value) ----
bool ReadFloat(const std::string& s, float& out) {
  // Without this test "" would pass as 0: strtof reads nothing and leaves end at the start, which
  // for an empty string is also its end.
  if (s.empty()) return false;
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  // Each test stops something the others let through: errno a number too large, such as "1e50";
  // the end pointer leftover text, as in "12px"; isfinite the words "nan" and "inf", which strtof
  // reads without an error.
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Whole numbers in base 10 only: "010" is 10, while "0x10" and "1.5" are refused because reading
// stops before the end of the text. As in ReadFloat, out is written only on success.
bool ReadInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // Where long has 64 bits, "3000000000" is read without an error and only the comparison with
  // INT32_MAX refuses it. Where long has 32 bits, errno catches it instead.
  if (errno != 0 || end != s.c_str() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Four exact spellings are accepted; "True", "yes" or " 1" are refused and leave out as it was.
bool ReadBool(const std::string& s, bool& out) {
  // The comma expression stores the value and then yields true as the result of the function, so
  // the return value says that the text was understood, not what it said.
  if (s == "true" || s == "1") return out = true, true;
  if (s == "false" || s == "0") return out = false, true;
  return false;
}

// Splits the text at commas, drops the spaces and reads each part with ReadFloat: "1, 2.5" with a
// count of 2 gives 1 and 2.5. The caller's array must have room for count numbers.
bool ReadFloats(const std::string& s, size_t count, float* out) {
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : s) {
    if (ch == ',') {
      parts.push_back(cur);
      cur.clear();
    } else if (ch != ' ') {
      cur += ch;
    }
  }
  // The last part has no comma after it, so it is added here, even when empty. "1," therefore
  // counts as two parts and fails on the empty second one, instead of passing as a single number.
  parts.push_back(cur);
  // Checked before anything is written, so "1,2,3" given for two numbers is refused outright and
  // no part lands beyond the caller's array.
  if (parts.size() != count) return false;
  // A bad part stops the loop with the earlier numbers already stored: "1,x" leaves 1 in out[0].
  // ReadValue therefore passes a local array and copies it only after success.
  for (size_t i = 0; i < count; ++i)
    if (!ReadFloat(parts[i], out[i])) return false;
  return true;
}

// Picks the reader for a field's type while compiling. The setters in Field depend on its promise:
// true means the text was accepted, false means that the value must not be used.
template <class T>
bool ReadValue(const std::string& s, T& out) {
  // if constexpr is needed here, not a plain if: the branches that do not fit T are dropped, and
  // lines such as out = s would not compile for a float.
  if constexpr (std::is_same_v<T, float>) {
    return ReadFloat(s, out);
  } else if constexpr (std::is_same_v<T, int>) {
    return ReadInt(s, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ReadBool(s, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Text is taken exactly as given, spaces and emptiness included, so setting a string field
    // cannot fail at this step.
    out = s;
    return true;
  } else if constexpr (std::is_same_v<T, eng::Vec2>) {
    float v[2];
    if (!ReadFloats(s, 2, v)) return false;
    out = {v[0], v[1]};
    return true;
  } else if constexpr (std::is_same_v<T, eng::Vec3>) {
    float v[3];
    if (!ReadFloats(s, 3, v)) return false;
    out = {v[0], v[1], v[2]};
    return true;
  } else if constexpr (std::is_same_v<T, eng::Color>) {
    return eng::ParseHexColor(s.c_str(), out);
  } else {
    // A type without a reader still compiles and then refuses every text. Field's protected branch
    // can lead here, since it does not check its inner type against kPlain.
    return false;
  }
}

// The end of the setters' error sentence: for a float field given "abc", the message closes with
// "abc" is not a number. A new type in ReadValue needs its words here too, or its errors will
// speak of text.
template <class T>
constexpr const char* PlainKind() {
  if constexpr (std::is_same_v<T, float>) return "a number";
  if constexpr (std::is_same_v<T, int>) return "a whole number";
  if constexpr (std::is_same_v<T, bool>) return "true or false";
  if constexpr (std::is_same_v<T, eng::Vec2>) return "\"x,y\"";
  if constexpr (std::is_same_v<T, eng::Vec3>) return "\"x,y,z\"";
  if constexpr (std::is_same_v<T, eng::Color>) return "a colour \"#RRGGBB\"";
  return "text";
}

// The types Field treats as simple values, shown by PlainJson and read by ReadValue. The three
// must agree: a type listed here without a reader gets a setter that refuses everything, and one
// with a reader but not listed here gets no setter at all. The comparison is exact, so an enum
// does not count as an int.
template <class T>
constexpr bool kPlain = std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, bool> ||
                        std::is_same_v<T, std::string> || std::is_same_v<T, eng::Vec2> ||
                        std::is_same_v<T, eng::Vec3> || std::is_same_v<T, eng::Color>;

// The engine's own types are spelled out as arrays, [x, y] or [x, y, z]; numbers, flags and
// strings go to the JSON library as they are. Also used for list elements of these types.
template <class T>
Json PlainJson(const T& v) {
  if constexpr (std::is_same_v<T, eng::Vec2>) return Json::array({v.x, v.y});
  else if constexpr (std::is_same_v<T, eng::Vec3>) return Json::array({v.x, v.y, v.z});
  else if constexpr (std::is_same_v<T, eng::Color>) return ColorJson(v);
  else return Json(v);
}

// What a content node must carry to be bound to a widget field.
template <class C>
const char* NeedsMessage() {
  // The texts carry no field name, unlike the setters' errors, so whoever calls bind has to say
  // which field it was. Each test asks for exactly the type C, so the order of these lines does
  // not matter even if one widget class derives from another.
  if constexpr (std::is_same_v<C, eng::RichLabel>) return "needs a rich label";
  if constexpr (std::is_same_v<C, eng::Label>) return "needs a label";
  if constexpr (std::is_same_v<C, eng::Image>) return "needs an image";
  if constexpr (std::is_same_v<C, eng::Picture>) return "needs a picture";
  if constexpr (std::is_same_v<C, eng::Slider>) return "needs a slider";
  if constexpr (std::is_same_v<C, eng::Toggle>) return "needs a toggle";
  if constexpr (std::is_same_v<C, eng::Camera>) return "needs a camera";
  // Reached for a component type without words of its own. The binding works for such a type; only
  // the message is less precise.
  return "is of the wrong kind";
}

// Turns one member pointer into the functions that show, set, bind or find the node of that field,
// chosen by its type. A function that makes no sense for the type is left empty, and callers test
// for that, as SetGameField does with set. The origin matters only for nodes and components on
// nodes, where it decides whether bind exists; for values, lists and sounds it changes nothing.
// The functions capture the member and not a manager, so one table serves any GameManagerScr
// passed in.
template <class T>
GameField Field(const char* name, T G::*m, Origin origin) {
  GameField f;
  f.name = name;
  // The setters capture this by value, so each error message can name its field for as long as the
  // table lives.
  const std::string fieldName = name;
  // Wrapped values need their own branch: kPlain is false for the wrapper itself, so a protected
  // number would otherwise fall to the last branch and be dumped as "generator" with no setter.
  if constexpr (IsProtected<T>::value) {
    using U = typename IsProtected<T>::Inner;
    f.get = [m](const G& gm) { return Json((gm.*m).get()); };
    // The setters return an empty string on success and a message for the user on failure.
    f.set = [m, fieldName](G& gm, const std::string& s) -> std::string {
      // Parsed into a local first, so a refused text leaves the field at its old value.
      U v{};
      if (!ReadValue(s, v)) return fieldName + ": \"" + s + "\" is not " + PlainKind<U>();
      // Assigned through the wrapper and not into the value inside it, so whatever the wrapper
      // does on assignment still happens.
      gm.*m = v;
      return "";
    };
  } else if constexpr (kPlain<T>) {
    f.get = [m](const G& gm) { return PlainJson(gm.*m); };
    f.set = [m, fieldName](G& gm, const std::string& s) -> std::string {
      // Starts from the type's zero value, not the current one, and replaces the field only after
      // the whole text was read: "1,x" for a Vec2 changes neither x nor y.
      T v{};
      if (!ReadValue(s, v)) return fieldName + ": \"" + s + "\" is not " + PlainKind<T>();
      gm.*m = v;
      return "";
    };
  } else if constexpr (std::is_same_v<T, eng::Node*>) {
    f.get = [m](const G& gm) { return NodeName(gm.*m); };
    // Gives the node itself where get gives only its name. The result is null while the field is
    // unset, so callers have to test it.
    f.node = [m](const G& gm) -> eng::Node* { return gm.*m; };
    // A node the game creates for itself gets no bind, so the content cannot put another in its
    // place through this table.
    if (origin == kScene)
      f.bind = [m](G& gm, eng::Node& n) -> std::string {
        // A bare pointer is stored: the node has to outlive the manager's use of it, and binding a
        // second time simply replaces the first node.
        gm.*m = &n;
        return "";
      };
  } else if constexpr (IsVector<T>::value) {
    using U = typename IsVector<T>::Inner;
    // Lists can be shown but not set, bound or asked for a node: the other functions stay empty.
    f.get = [m](const G& gm) {
      Json out = Json::array();
      for (const U& v : gm.*m) {
        // Null entries are written as JSON null and not skipped, so position i in the dump is
        // still element i of the list. A moving block is named by the node it sits on.
        if constexpr (std::is_same_v<U, eng::Node*>) out.push_back(NodeName(v));
        else if constexpr (std::is_same_v<U, MovingBlockScr*>) out.push_back(v ? NodeName(&v->node()) : Json(nullptr));
        else out.push_back(PlainJson(v));
      }
      return out;
    };
  } else if constexpr (std::is_same_v<T, eng::SoundPlayer*>) {
    // A sound player is shown by its volume, a number, and not by a node name. This test and the
    // one for clips must come before the general pointer branch, which would treat them as
    // components with a node to name.
    f.get = [m](const G& gm) { return gm.*m ? Json((gm.*m)->volume()) : Json(nullptr); };
  } else if constexpr (std::is_same_v<T, const eng::SoundClip*>) {
    f.get = [m](const G& gm) { return gm.*m ? Json((gm.*m)->name) : Json(nullptr); };
  } else if constexpr (std::is_pointer_v<T>) {
    // A component on a node: a widget, a picture or the camera, named by its node.
    using C = std::remove_pointer_t<T>;
    // The null test comes first because the node is reached through the component, and an unset
    // field has none to ask.
    f.get = [m](const G& gm) { return gm.*m ? NodeName(&(gm.*m)->node()) : Json(nullptr); };
    f.node = [m](const G& gm) -> eng::Node* { return gm.*m ? &(gm.*m)->node() : nullptr; };
    if (origin == kScene)
      f.bind = [m](G& gm, eng::Node& n) -> std::string {
        // The content names a node, but the field needs the component on it. If the node carries
        // none of type C, the field keeps what it had and the message says what was missing.
        C* c = n.getComponent<C>();
        if (!c) return NeedsMessage<C>();
        gm.*m = c;
        return "";
      };
  } else {
    // The generator: its state is not a value to show.
    f.get = [](const G&) { return Json("generator"); };
  }
  return f;
}

// Each entry gives the name twice, as text and as a member pointer. The compiler checks only the
// pointer: a misspelt text compiles and makes the field known under the wrong name. A member of
// the manager that is not listed cannot be dumped, set or bound through this table.
std::vector<GameField> BuildFields() {
  std::vector<GameField> fields = {
      Field("speed", &GameManagerScr::speed, kScene),
      Field("speed2", &GameManagerScr::speed2, kScene),
      Field("increase", &GameManagerScr::increase, kScene),
      Field("startIncrease", &GameManagerScr::startIncrease, kScene),
      Field("levelSpeed", &GameManagerScr::levelSpeed, kScene),
      Field("windSpeed", &GameManagerScr::windSpeed, kScene),
      Field("balloonLineAddition", &GameManagerScr::balloonLineAddition, kScene),
      Field("nextPhaseScore", &GameManagerScr::nextPhaseScore, kScene),
      Field("phase", &GameManagerScr::phase, kScene),
      Field("maxObstacleId", &GameManagerScr::maxObstacleId, kScene),
      Field("maxObstacleStormId", &GameManagerScr::maxObstacleStormId, kScene),
      Field("movingObstaclesIds", &GameManagerScr::movingObstaclesIds, kScene),
      Field("mBlocks", &GameManagerScr::mBlocks, kScene),
      Field("mapSize", &GameManagerScr::mapSize, kScene),
      Field("privacyPolicyUrl", &GameManagerScr::privacyPolicyUrl, kScene),
      Field("termsOfServiceUrl", &GameManagerScr::termsOfServiceUrl, kScene),
      Field("domainUrl", &GameManagerScr::domainUrl, kScene),
      Field("gameId", &GameManagerScr::gameId, kScene),
      Field("rewardedAdId", &GameManagerScr::rewardedAdId, kScene),
      Field("camTransform", &GameManagerScr::camTransform, kScene),
      Field("balloonTransform", &GameManagerScr::balloonTransform, kScene),
      Field("wallsTransform", &GameManagerScr::wallsTransform, kScene),
      Field("balloonLineTransform", &GameManagerScr::balloonLineTransform, kScene),
      Field("balloonExtraHolderTransform", &GameManagerScr::balloonExtraHolderTransform, kCreation),
      Field("balloonExtraTransform", &GameManagerScr::balloonExtraTransform, kScene),
      Field("cam", &GameManagerScr::cam, kCreation),
      Field("stormEntrance", &GameManagerScr::stormEntrance, kScene),
      Field("stormExit", &GameManagerScr::stormExit, kScene),
      Field("blocksPool", &GameManagerScr::blocksPool, kCreation),
      Field("pickupRev", &GameManagerScr::pickupRev, kCreation),
      Field("selectedBlock", &GameManagerScr::selectedBlock, kCreation),
      Field("stormVisual3", &GameManagerScr::stormVisual3, kScene),
      Field("stormVisual4", &GameManagerScr::stormVisual4, kScene),
      Field("stormExitImg", &GameManagerScr::stormExitImg, kScene),
      Field("rainDrops", &GameManagerScr::rainDrops, kCreation),
      Field("playerSprite", &GameManagerScr::playerSprite, kCreation),
      Field("playerLnSprite", &GameManagerScr::playerLnSprite, kCreation),
      Field("managerStartPos", &GameManagerScr::managerStartPos, kScene),
      Field("playerStartPos", &GameManagerScr::playerStartPos, kScene),
      Field("wallsStartPos", &GameManagerScr::wallsStartPos, kScene),
      Field("camStartPos", &GameManagerScr::camStartPos, kScene),
      Field("started", &GameManagerScr::started, kScene),
      Field("lost", &GameManagerScr::lost, kScene),
      Field("normalGameMode", &GameManagerScr::normalGameMode, kScene),
      Field("campaignMode", &GameManagerScr::campaignMode, kScene),
      Field("isControlsInverted", &GameManagerScr::isControlsInverted, kScene),
      Field("isTouchControls", &GameManagerScr::isTouchControls, kScene),
      Field("isTutorial", &GameManagerScr::isTutorial, kScene),
      Field("leftWind", &GameManagerScr::leftWind, kScene),
      Field("rightWind", &GameManagerScr::rightWind, kScene),
      Field("buildPhase", &GameManagerScr::buildPhase, kScene),
      Field("tookRevives", &GameManagerScr::tookRevives, kScene),
      Field("canTakeRev", &GameManagerScr::canTakeRev, kScene),
      Field("newRecord", &GameManagerScr::newRecord, kScene),
      Field("canCamMove", &GameManagerScr::canCamMove, kScene),
      Field("inStorm", &GameManagerScr::inStorm, kScene),
      Field("canStorm", &GameManagerScr::canStorm, kScene),
      Field("finished", &GameManagerScr::finished, kScene),
      Field("lastBlock", &GameManagerScr::lastBlock, kScene),
      Field("lastBlock2", &GameManagerScr::lastBlock2, kScene),
      Field("revives", &GameManagerScr::revives, kScene),
      Field("revivePrice", &GameManagerScr::revivePrice, kScene),
      Field("start", &GameManagerScr::start, kScene),
      Field("start2", &GameManagerScr::start2, kScene),
      Field("plays", &GameManagerScr::plays, kScene),
      Field("r", &GameManagerScr::r, kScene),
      Field("startWidth", &GameManagerScr::startWidth, kScene),
      Field("startHeight", &GameManagerScr::startHeight, kScene),
      Field("redeemed", &GameManagerScr::redeemed, kScene),
      Field("resQuality", &GameManagerScr::resQuality, kScene),
      Field("bestScore", &GameManagerScr::bestScore, kScene),
      Field("bestScore2", &GameManagerScr::bestScore2, kScene),
      Field("currentlvl", &GameManagerScr::currentlvl, kScene),
      Field("acceleration", &GameManagerScr::acceleration, kScene),
      Field("touchAccel", &GameManagerScr::touchAccel, kScene),
      Field("lastEsc", &GameManagerScr::lastEsc, kScene),
      Field("camPosAdd", &GameManagerScr::camPosAdd, kScene),
      Field("stormStartPos", &GameManagerScr::stormStartPos, kScene),
      Field("currentRainDrop", &GameManagerScr::currentRainDrop, kScene),
      Field("maxRainDrop", &GameManagerScr::maxRainDrop, kScene),
      Field("gotHelpLine", &GameManagerScr::gotHelpLine, kScene),
      Field("helpLineEnabled", &GameManagerScr::helpLineEnabled, kScene),
      Field("gotBlackBG", &GameManagerScr::gotBlackBG, kScene),
      Field("isBlackBG", &GameManagerScr::isBlackBG, kScene),
      Field("gotCustomBG", &GameManagerScr::gotCustomBG, kScene),
      Field("isCustomBG", &GameManagerScr::isCustomBG, kScene),
      Field("bgColors", &GameManagerScr::bgColors, kScene),
      Field("blackColor", &GameManagerScr::blackColor, kScene),
      Field("customColor", &GameManagerScr::customColor, kScene),
      Field("gotColorChanger", &GameManagerScr::gotColorChanger, kScene),
      Field("rValue", &GameManagerScr::rValue, kScene),
      Field("gValue", &GameManagerScr::gValue, kScene),
      Field("bValue", &GameManagerScr::bValue, kScene),
      Field("rValue2", &GameManagerScr::rValue2, kScene),
      Field("gValue2", &GameManagerScr::gValue2, kScene),
      Field("bValue2", &GameManagerScr::bValue2, kScene),
      Field("bg_rValue", &GameManagerScr::bg_rValue, kScene),
      Field("bg_gValue", &GameManagerScr::bg_gValue, kScene),
      Field("bg_bValue", &GameManagerScr::bg_bValue, kScene),
      Field("changedColor", &GameManagerScr::changedColor, kScene),
      Field("changedBgColor", &GameManagerScr::changedBgColor, kScene),
      // Appearance: the sprites' own colours under the tint.
      Field("playerSpriteColor", &GameManagerScr::playerSpriteColor, kCreation),
      Field("playerLnSpriteColor", &GameManagerScr::playerLnSpriteColor, kCreation),
      Field("audioSource", &GameManagerScr::audioSource, kCreation),
      Field("audioSource2", &GameManagerScr::audioSource2, kCreation),
      Field("dieSound", &GameManagerScr::dieSound, kScene),
      Field("clickSound", &GameManagerScr::clickSound, kScene),
      Field("pickupSound", &GameManagerScr::pickupSound, kScene),
      Field("musicClip", &GameManagerScr::musicClip, kScene),
      Field("musicVolume", &GameManagerScr::musicVolume, kScene),
      Field("soundVolume", &GameManagerScr::soundVolume, kScene),
      Field("justAcceptedPolicy", &GameManagerScr::justAcceptedPolicy, kScene),
      Field("canShowAd", &GameManagerScr::canShowAd, kScene),
      Field("lNick", &GameManagerScr::lNick, kScene),
      Field("replaysSending", &GameManagerScr::replaysSending, kScene),
      Field("runTicket", &GameManagerScr::runTicket, kScene),
      Field("openingQuitGameCanvas", &GameManagerScr::openingQuitGameCanvas, kScene),
      Field("logged", &GameManagerScr::logged, kScene),
      Field("linkBusy", &GameManagerScr::linkBusy, kScene),
      Field("isSaving", &GameManagerScr::isSaving, kScene),
      Field("loginFromBtn", &GameManagerScr::loginFromBtn, kScene),
      Field("secretcode", &GameManagerScr::secretcode, kScene),
      Field("leaveText", &GameManagerScr::leaveText, kScene),
      Field("restartText", &GameManagerScr::restartText, kScene),
      Field("reviveText", &GameManagerScr::reviveText, kScene),
      Field("reviveText2", &GameManagerScr::reviveText2, kScene),
      Field("leaveText2", &GameManagerScr::leaveText2, kScene),
      Field("pausedText", &GameManagerScr::pausedText, kScene),
      Field("continueText", &GameManagerScr::continueText, kScene),
      Field("newHighScoreText", &GameManagerScr::newHighScoreText, kScene),
      Field("soundsText", &GameManagerScr::soundsText, kScene),
      Field("musicText", &GameManagerScr::musicText, kScene),
      Field("qualityText", &GameManagerScr::qualityText, kScene),
      Field("settingsText", &GameManagerScr::settingsText, kScene),
      Field("continueBuildPhaseText", &GameManagerScr::continueBuildPhaseText, kScene),
      Field("buildPhaseInfoText", &GameManagerScr::buildPhaseInfoText, kScene),
      Field("confirmGetRevivesText", &GameManagerScr::confirmGetRevivesText, kScene),
      Field("invertControlsText", &GameManagerScr::invertControlsText, kScene),
      Field("touchControlsText", &GameManagerScr::touchControlsText, kScene),
      Field("yesText", &GameManagerScr::yesText, kScene),
      Field("noText", &GameManagerScr::noText, kScene),
      Field("yesText3", &GameManagerScr::yesText3, kScene),
      Field("noText3", &GameManagerScr::noText3, kScene),
      Field("quitGameText", &GameManagerScr::quitGameText, kScene),
      Field("logoutButtonText", &GameManagerScr::logoutButtonText, kScene),
      Field("saveButtonText2", &GameManagerScr::saveButtonText2, kScene),
      Field("logoutButtonText2", &GameManagerScr::logoutButtonText2, kScene),
      Field("loginButtonText2", &GameManagerScr::loginButtonText2, kScene),
      Field("submitText1", &GameManagerScr::submitText1, kScene),
      Field("enterNickText", &GameManagerScr::enterNickText, kScene),
      Field("enterNickText2", &GameManagerScr::enterNickText2, kScene),
      Field("noNetText", &GameManagerScr::noNetText, kScene),
      Field("waitText1", &GameManagerScr::waitText1, kScene),
      Field("waitText2", &GameManagerScr::waitText2, kScene),
      Field("buyText", &GameManagerScr::buyText, kScene),
      Field("buyText2", &GameManagerScr::buyText2, kScene),
      Field("buyText3", &GameManagerScr::buyText3, kScene),
      Field("buyText4", &GameManagerScr::buyText4, kScene),
      Field("buyText5", &GameManagerScr::buyText5, kScene),
      Field("checkpointInfoText", &GameManagerScr::checkpointInfoText, kScene),
      Field("yesText2", &GameManagerScr::yesText2, kScene),
      Field("noText2", &GameManagerScr::noText2, kScene),
      Field("gpgWarningText", &GameManagerScr::gpgWarningText, kScene),
      Field("shopItemNameText", &GameManagerScr::shopItemNameText, kScene),
      Field("scoreText", &GameManagerScr::scoreText, kScene),
      Field("scoreToBeatText", &GameManagerScr::scoreToBeatText, kCreation),
      Field("menuHighscoreText", &GameManagerScr::menuHighscoreText, kScene),
      Field("dailyButtonText", &GameManagerScr::dailyButtonText, kScene),
      Field("dailyBoardButton", &GameManagerScr::dailyBoardButton, kScene),
      Field("getRevivesText", &GameManagerScr::getRevivesText, kScene),
      Field("revivesText", &GameManagerScr::revivesText, kScene),
      Field("revivePriceText", &GameManagerScr::revivePriceText, kScene),
      Field("leaderboardText", &GameManagerScr::leaderboardText, kScene),
      Field("leaderboardErrorText", &GameManagerScr::leaderboardErrorText, kScene),
      Field("debugText", &GameManagerScr::debugText, kScene),
      Field("noticeText", &GameManagerScr::noticeText, kScene),
      Field("gameUICanvas", &GameManagerScr::gameUICanvas, kScene),
      Field("menuCanvas", &GameManagerScr::menuCanvas, kScene),
      Field("deadCanvas", &GameManagerScr::deadCanvas, kScene),
      Field("escCanvas", &GameManagerScr::escCanvas, kScene),
      Field("selectLanguageCanvas", &GameManagerScr::selectLanguageCanvas, kScene),
      Field("settingsCanvas", &GameManagerScr::settingsCanvas, kScene),
      Field("confirmPolicyCanvas", &GameManagerScr::confirmPolicyCanvas, kScene),
      Field("buildPhaseCanvas", &GameManagerScr::buildPhaseCanvas, kScene),
      Field("tutorialUI", &GameManagerScr::tutorialUI, kScene),
      Field("secCanvas", &GameManagerScr::secCanvas, kScene),
      Field("getRevivesCanvas", &GameManagerScr::getRevivesCanvas, kScene),
      Field("testCanvas", &GameManagerScr::testCanvas, kScene),
      Field("leaderboardButton", &GameManagerScr::leaderboardButton, kScene),
      Field("leaderboardCanvas", &GameManagerScr::leaderboardCanvas, kScene),
      Field("afkCanvas", &GameManagerScr::afkCanvas, kScene),
      Field("gpgMoreButton", &GameManagerScr::gpgMoreButton, kScene),
      Field("gpgWarningPanel2", &GameManagerScr::gpgWarningPanel2, kScene),
      Field("noTouchPanel", &GameManagerScr::noTouchPanel, kScene),
      Field("gpgMenuPanel", &GameManagerScr::gpgMenuPanel, kScene),
      Field("warningGPGLogin", &GameManagerScr::warningGPGLogin, kScene),
      Field("quitGameCanvas", &GameManagerScr::quitGameCanvas, kScene),
      Field("enterNickPanel", &GameManagerScr::enterNickPanel, kScene),
      Field("customizationCanvas", &GameManagerScr::customizationCanvas, kScene),
      Field("buyCustomPanel", &GameManagerScr::buyCustomPanel, kScene),
      Field("shopCanvas", &GameManagerScr::shopCanvas, kScene),
      Field("buyHelpLnPanel", &GameManagerScr::buyHelpLnPanel, kScene),
      Field("helpLnSettingsPanel", &GameManagerScr::helpLnSettingsPanel, kScene),
      Field("buyBlackBgPanel", &GameManagerScr::buyBlackBgPanel, kScene),
      Field("blackBgSettingsPanel", &GameManagerScr::blackBgSettingsPanel, kScene),
      Field("buyCustomBgPanel", &GameManagerScr::buyCustomBgPanel, kScene),
      Field("customBgSettingsPanel", &GameManagerScr::customBgSettingsPanel, kScene),
      Field("openCheckpointInfoButton", &GameManagerScr::openCheckpointInfoButton, kScene),
      Field("checkpointPanel", &GameManagerScr::checkpointPanel, kScene),
      Field("lvlProgressBarBG", &GameManagerScr::lvlProgressBarBG, kScene),
      Field("achievementsPanel", &GameManagerScr::achievementsPanel, kScene),
      Field("lvlProgressBar", &GameManagerScr::lvlProgressBar, kCreation),
      Field("lvlProgressBar2", &GameManagerScr::lvlProgressBar2, kCreation),
      Field("languageBtnImg", &GameManagerScr::languageBtnImg, kScene),
      Field("flag_en", &GameManagerScr::flag_en, kScene),
      Field("flag_lt", &GameManagerScr::flag_lt, kScene),
      Field("flag_de", &GameManagerScr::flag_de, kScene),
      Field("flag_ru", &GameManagerScr::flag_ru, kScene),
      Field("balloonPreview", &GameManagerScr::balloonPreview, kScene),
      Field("linePreview", &GameManagerScr::linePreview, kScene),
      Field("bgPreview", &GameManagerScr::bgPreview, kScene),
      Field("adButton", &GameManagerScr::adButton, kScene),
      Field("normalPlayBtn", &GameManagerScr::normalPlayBtn, kScene),
      Field("notNormalPlayBtn", &GameManagerScr::notNormalPlayBtn, kScene),
      Field("campaignPlayBtn", &GameManagerScr::campaignPlayBtn, kScene),
      Field("playBtnXpos", &GameManagerScr::playBtnXpos, kScene),
      Field("normalPlayBtnYpos", &GameManagerScr::normalPlayBtnYpos, kScene),
      Field("playBtnYoffset", &GameManagerScr::playBtnYoffset, kScene),
      Field("helpLineBtn", &GameManagerScr::helpLineBtn, kScene),
      Field("customizationBtn", &GameManagerScr::customizationBtn, kScene),
      Field("customBgBtn", &GameManagerScr::customBgBtn, kScene),
      Field("blackBgBtn", &GameManagerScr::blackBgBtn, kScene),
      Field("shopBtnXpos", &GameManagerScr::shopBtnXpos, kScene),
      Field("normalShopBtnYpos", &GameManagerScr::normalShopBtnYpos, kScene),
      Field("shopBtnYoffset", &GameManagerScr::shopBtnYoffset, kScene),
      Field("shopOnHelpLine", &GameManagerScr::shopOnHelpLine, kScene),
      Field("shopOnCustomization", &GameManagerScr::shopOnCustomization, kScene),
      Field("shopOnCustomBG", &GameManagerScr::shopOnCustomBG, kScene),
      Field("shopOnBlackBG", &GameManagerScr::shopOnBlackBG, kScene),
      Field("rSlider", &GameManagerScr::rSlider, kScene),
      Field("gSlider", &GameManagerScr::gSlider, kScene),
      Field("bSlider", &GameManagerScr::bSlider, kScene),
      Field("rSlider2", &GameManagerScr::rSlider2, kScene),
      Field("gSlider2", &GameManagerScr::gSlider2, kScene),
      Field("bSlider2", &GameManagerScr::bSlider2, kScene),
      Field("bg_rSlider", &GameManagerScr::bg_rSlider, kScene),
      Field("bg_gSlider", &GameManagerScr::bg_gSlider, kScene),
      Field("bg_bSlider", &GameManagerScr::bg_bSlider, kScene),
      Field("helpLnSwitch", &GameManagerScr::helpLnSwitch, kScene),
      Field("blackBgSwitch", &GameManagerScr::blackBgSwitch, kScene),
      Field("customBgSwitch", &GameManagerScr::customBgSwitch, kScene),
      // Leaderboard client and nickname
      Field("bannedWords", &GameManagerScr::bannedWords, kCreation),
  };
  // SAVE_NAME belongs to the class and not to an object, so there is no member pointer to hand to
  // Field and the entry is made by hand. With only get filled in, it appears in the dump, while
  // SetGameField refuses it.
  GameField saveName;
  saveName.name = "SAVE_NAME";
  saveName.get = [](const G&) { return Json(G::SAVE_NAME); };
  fields.push_back(saveName);
  return fields;
}

}  // namespace

// The table is built on the first call and the same one is returned from then on. It is const, so
// its entries never move, and FindGameField relies on that when it keeps their addresses.
const std::vector<GameField>& GameFields() {
  static const std::vector<GameField> fields = BuildFields();
  return fields;
}

// Looks a field up by its exact, case-sensitive name and returns null for an unknown one. The
// pointer leads into the shared table: it stays valid while the program runs and must not be
// deleted.
const GameField* FindGameField(const std::string& name) {
  // The lambda runs once, on the first lookup. Its call to GameFields makes sure that the table
  // exists before any address is taken from it.
  static const std::map<std::string, const GameField*> index = [] {
    std::map<std::string, const GameField*> m;
    // If two entries had the same name, the later one would win, as it would in DumpGameFields, so
    // a dump and a lookup would still mean the same field.
    for (const GameField& f : GameFields()) m[f.name] = &f;
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

nlohmann::json DumpGameFields(const GameManagerScr& gm) {
  // Starts as an object and not as the library's default null. nlohmann::json keeps the keys of an
  // object sorted, so the dump comes out in order of name and not in the order of BuildFields.
  Json out = Json::object();
  // get is called without a test because each branch of Field fills it, and so does the entry for
  // SAVE_NAME. An entry added by hand must do the same, or calling it would throw.
  for (const GameField& f : GameFields()) out[f.name] = f.get(gm);
  return out;
}

// Returns an empty string when the field was set and otherwise the reason it was not, in which
// case the manager is unchanged. The setter assigns the one member and does nothing more: whatever
// the game worked out earlier from the old value is not worked out again here.
std::string SetGameField(GameManagerScr& gm, const std::string& name, const std::string& text) {
  const GameField* f = FindGameField(name);
  if (!f) return "unknown field \"" + name + "\"";
  // Nodes, widgets, sounds and lists have no setter, and calling an empty function would throw.
  // For "SAVE_NAME" the caller gets this message instead.
  if (!f->set) return name + ": not a plain value, cannot be set from text";
  return f->set(gm, text);
}

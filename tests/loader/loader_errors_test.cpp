// Bad scene content: every kind of mistake is a LoadError naming the file and the exact
// JSON path of the offending value, never a crash.
#include <string>

#include "tests/loader/loader_fixture.h"

namespace loader_test {
namespace {

// Runs a table of faulty scene texts through the content loader, one test per row, and checks the
// error each one raises. A row may first load a valid text through the same loader, so that
// clashes between two loads can be provoked; the faulty text then goes in through ErrorOf, which
// hands back the LoadError message. That message must begin with the row's file and path and
// contain the row's words. The handlers, bindings and the "counter" component that the rows refer
// to come from the LoaderTest constructor, so a name changed there can change which error a row
// meets.
struct BadContent {
  // Becomes the last part of the test name, as in
  // BadContent/LoaderErrorTest.NamesFileAndPath/MalformedJson. GoogleTest accepts only letters,
  // digits and underscores here, and two rows with the same label stop the test program at
  // startup.
  const char* label;
  // Has to load without an error itself. The duplicate rows need it: with template "7" already
  // taken from first.json, the "7" in t.json is the second definition, and the error must name
  // t.json, where the repeat stands.
  std::string first;  // loaded before `text` as first.json ("" for none)
  // An owned string rather than a pointer, because some rows build their text at run time:
  // Nested(100), the OneComponent calls and the 5000 brackets of JsonNestedDeeply.
  std::string text;   // loaded as t.json
  // The path is a JSON Pointer: list indexes count from 0, and inside a key "/" is written ~1 and
  // "~" is written ~0, so the template "a/b~c" appears as /templates/a~1b~0c. A missing member is
  // reported at the object that lacks it (/nodes/1), an unknown one at the member itself
  // (/nodes/0/postion). Text that can't be parsed has no path, so a line and column stand in its
  // place.
  const char* where;  // the message starts with this: file and path
  // Holds just the telling part of the message, so the rest can be reworded without touching the
  // table. Where a row lists the allowed values in full, adding a shape to the loader means
  // changing that row too.
  const char* words;  // and contains this
};

// GoogleTest prints the parameter of a failing test through this operator; without it the struct
// would show up as a dump of its bytes. It must stay in the namespace of BadContent to be found.
std::ostream& operator<<(std::ostream& os, const BadContent& c) { return os << c.label; }

// A node tree `depth` levels deep.
std::string Nested(int depth) {
  // Nested(1) gives one node with an empty children list, and Nested(0) an empty nodes list.
  std::string s = R"({ "version": 1, "nodes": [ )";
  for (int i = 0; i < depth; ++i) s += R"({ "name": "n", "children": [ )";
  // Every level opened both a node object and its children list, so each needs "]" before "}". The
  // text stays valid JSON at any depth, which leaves the depth itself as the only thing to reject.
  for (int i = 0; i < depth; ++i) s += "] }";
  return s + " ] }";
}

// Wraps a component object into a file with one node.
std::string OneComponent(const std::string& component) {
  // The component is always the first one of the first node, so paths in rows using this helper
  // begin with /nodes/0/components/0. The argument must be a complete JSON object, braces
  // included.
  return R"({ "version": 1, "nodes": [ { "name": "n", "components": [ )" + component + " ] } ] }";
}

const BadContent kBadContent[] = {
    // The file itself.
    {"MalformedJson", "", "{\n  \"version\": 1,\n  \"nodes\": [ { \"name\": \"a\" ,, } ]\n}",
     "t.json: line 3, column 29: ", "syntax error"},
    {"EmptyFile", "", "", "t.json: line 1, column 1: ", "syntax error"},
    {"NotAnObject", "", "[1, 2]", "t.json: ", "expected an object"},
    {"MissingVersion", "", R"({ "nodes": [] })", "t.json: ", "missing required member \"version\""},
    {"WrongVersion", "", R"({ "version": 2 })", "t.json: /version: ", "unsupported version 2"},
    {"NewerVersionWithNewMembers", "", R"({ "version": 2, "sprites": [] })", "t.json: /version: ",
     "unsupported version 2"},
    {"VersionAsText", "", R"({ "version": "1" })", "t.json: /version: ", "expected the integer 1"},
    {"VersionAsFraction", "", R"({ "version": 1.0 })", "t.json: /version: ", "expected the integer 1"},
    {"UnknownTopLevelMember", "", R"({ "version": 1, "node": [] })", "t.json: /node: ", "unknown member \"node\""},
    {"DuplicateMember", "", R"({ "version": 1, "nodes": [ { "name": "a", "pos": [0, 0], "pos": [1, 1] } ] })",
     "t.json: /nodes/0/pos: ", "appears twice"},
    {"NodesNotAList", "", R"({ "version": 1, "nodes": { "name": "a" } })", "t.json: /nodes: ", "expected an array"},

    // Nodes.
    {"MissingName", "", R"({ "version": 1, "nodes": [ { "name": "a" }, { "pos": [0, 0] } ] })",
     "t.json: /nodes/1: ", "missing required member \"name\""},
    {"NameNotAString", "", R"({ "version": 1, "nodes": [ { "name": 7 } ] })", "t.json: /nodes/0/name: ",
     "expected a string"},
    {"PosAsString", "", R"({ "version": 1, "nodes": [ { "name": "a", "pos": "0,0" } ] })",
     "t.json: /nodes/0/pos: ", "expected [x, y] or [x, y, z]"},
    {"PosElementNotANumber", "", R"({ "version": 1, "nodes": [ { "name": "a", "pos": [0, "1"] } ] })",
     "t.json: /nodes/0/pos/1: ", "expected a number"},
    {"ScaleWithThreeValues", "", R"({ "version": 1, "nodes": [ { "name": "a", "scale": [1, 1, 1] } ] })",
     "t.json: /nodes/0/scale: ", "expected [x, y]"},
    {"ScaleElementNotANumber", "", R"({ "version": 1, "nodes": [ { "name": "a", "scale": [1, null] } ] })",
     "t.json: /nodes/0/scale/1: ", "expected a number"},
    {"ActiveAsNumber", "", R"({ "version": 1, "nodes": [ { "name": "a", "active": 0 } ] })",
     "t.json: /nodes/0/active: ", "expected true or false"},
    {"HugeNumber", "", R"({ "version": 1, "nodes": [ { "name": "a", "rot": 1e300 } ] })", "t.json: /nodes/0/rot: ",
     "out of range"},
    {"NumberBeyondDouble", "", R"({ "version": 1, "nodes": [ { "name": "a", "pos": [0, 1e999] } ] })",
     "t.json: /nodes/0/pos/1: ", "number out of range"},
    {"NumberBeyondDoubleInAValue", "", R"({ "version": 1, "values": { "normalShopBtnYpos": -1e400 } })",
     "t.json: /values/normalShopBtnYpos: ", "number out of range"},
    {"VersionBeyondDouble", "", R"({ "version": 1e999 })", "t.json: /version: ", "number out of range"},
    {"JsonNestedDeeply", "", R"({ "version": 1, "values": { "normalShopBtnYpos": )" + std::string(5000, '[') +
                                 std::string(5000, ']') + "} }",
     "t.json: /values/normalShopBtnYpos/", "nested deeper than"},
    {"UnknownNodeMember", "", R"({ "version": 1, "nodes": [ { "name": "a", "postion": [0, 0] } ] })",
     "t.json: /nodes/0/postion: ", "unknown member \"postion\""},
    {"ChildrenNotAList", "", R"({ "version": 1, "nodes": [ { "name": "a", "children": { "name": "b" } } ] })",
     "t.json: /nodes/0/children: ", "expected an array"},
    {"NestedTooDeeply", "", Nested(100), "t.json: /nodes/0/children/0/children/0/", "nested too deeply"},

    // Components.
    {"UnknownComponentType", "",
     R"({ "version": 1, "nodes": [ { "name": "a", "children": [ { "name": "b" },
         { "name": "c", "components": [ { "type": "lable" } ] } ] } ] })",
     "t.json: /nodes/0/children/1/components/0/type: ", "unknown component type \"lable\""},
    {"MissingComponentType", "", OneComponent(R"({ "shape": "rect" })"), "t.json: /nodes/0/components/0: ",
     "missing required member \"type\""},
    {"UnknownComponentMember", "", OneComponent(R"({ "type": "picture", "colour": "#FFFFFF" })"),
     "t.json: /nodes/0/components/0/colour: ", "unknown member \"colour\""},
    {"BadEnumValue", "", OneComponent(R"({ "type": "picture", "shape": "hexagon" })"),
     "t.json: /nodes/0/components/0/shape: ",
     "unknown value \"hexagon\" (allowed: rect, roundrect, circle, ellipse, capsule, polygon, line, sprite)"},
    {"BadColliderShape", "", OneComponent(R"({ "type": "collider", "shape": "rect" })"),
     "t.json: /nodes/0/components/0/shape: ", "allowed: box, circle, capsule, polygon"},
    {"BadColour", "", OneComponent(R"({ "type": "picture", "color": "#GG0000" })"),
     "t.json: /nodes/0/components/0/color: ", "expected a colour"},
    {"ColourComponentOver1", "", OneComponent(R"({ "type": "image", "color": [255, 0, 0] })"),
     "t.json: /nodes/0/components/0/color/0: ", "0..1"},
    {"ColourComponentNotANumber", "", OneComponent(R"({ "type": "image", "color": [1, 0, "0"] })"),
     "t.json: /nodes/0/components/0/color/2: ", "expected a number"},
    {"ColourAsWrongText", "", OneComponent(R"({ "type": "image", "color": "red" })"),
     "t.json: /nodes/0/components/0/color: ", "expected a colour"},
    {"IntegerAsFraction", "", OneComponent(R"({ "type": "picture", "layer": 1.5 })"),
     "t.json: /nodes/0/components/0/layer: ", "expected an integer"},
    {"PolygonPictureTooFewPoints", "", OneComponent(R"({ "type": "picture", "shape": "polygon", "points": [[0, 0]] })"),
     "t.json: /nodes/0/components/0/points: ", "at least 3 points"},
    {"PointNotAPair", "", OneComponent(R"({ "type": "picture", "shape": "line", "points": [[0, 0], [1]] })"),
     "t.json: /nodes/0/components/0/points/1: ", "expected [x, y]"},
    {"ColliderPolygonTooManyPoints", "",
     OneComponent(R"({ "type": "collider", "shape": "polygon",
                       "points": [[1,0],[0.7,0.7],[0,1],[-0.7,0.7],[-1,0],[-0.7,-0.7],[0,-1],[0.7,-0.7],[0.9,-0.3]] })"),
     "t.json: /nodes/0/components/0/points: ", "3 to 8 points"},
    {"ColliderPolygonNotConvex", "",
     OneComponent(R"({ "type": "collider", "shape": "polygon", "points": [[0,0],[2,0],[1,0.2],[1,2]] })"),
     "t.json: /nodes/0/components/0/points: ", "convex"},
    {"ColliderPolygonFlat", "",
     OneComponent(R"({ "type": "collider", "shape": "polygon", "points": [[0,0],[1,0],[2,0]] })"),
     "t.json: /nodes/0/components/0/points: ", "collinear"},
    {"ColliderZeroSize", "", OneComponent(R"({ "type": "collider", "size": [0, 1] })"),
     "t.json: /nodes/0/components/0/size: ", "greater than 0"},
    {"ColliderNegativeRadius", "", OneComponent(R"({ "type": "collider", "shape": "circle", "radius": -1 })"),
     "t.json: /nodes/0/components/0/radius: ", "greater than 0"},
    {"LyingCapsule", "", OneComponent(R"({ "type": "collider", "shape": "capsule", "size": [2, 1] })"),
     "t.json: /nodes/0/components/0/size: ", "height must be at least its width"},
    {"RigidbodyWithMembers", "", OneComponent(R"({ "type": "rigidbody", "mass": 1 })"),
     "t.json: /nodes/0/components/0/mass: ", "unknown member"},
    {"AutoplayUnknownClip", "",
     OneComponent(R"({ "type": "animation", "autoplay": "pulse", "clips": [ { "name": "spin" } ] })"),
     "t.json: /nodes/0/components/0/autoplay: ", "no clip named \"pulse\""},
    {"AnimationBadProperty", "",
     OneComponent(R"({ "type": "animation", "clips": [ { "name": "a", "tracks": [
                        { "property": "offsetZ", "keys": [[0, 1]] } ] } ] })"),
     "t.json: /nodes/0/components/0/clips/0/tracks/0/property: ", "allowed: offsetX"},
    {"AnimationKeysOutOfOrder", "",
     OneComponent(R"({ "type": "animation", "clips": [ { "name": "a", "tracks": [
                        { "property": "alpha", "keys": [[0, 1], [0.5, 0], [0.2, 1]] } ] } ] })"),
     "t.json: /nodes/0/components/0/clips/0/tracks/0/keys/2: ", "time order"},
    {"AnimationClipTwice", "",
     OneComponent(R"({ "type": "animation", "clips": [ { "name": "a" }, { "name": "a" } ] })"),
     "t.json: /nodes/0/components/0/clips/1/name: ", "defined twice"},
    {"ImageFillOutOfRange", "", OneComponent(R"({ "type": "image", "fill": 1.5 })"),
     "t.json: /nodes/0/components/0/fill: ", "0..1"},
    {"SliderMaxBelowMin", "", OneComponent(R"({ "type": "slider", "min": 3, "max": 1 })"),
     "t.json: /nodes/0/components/0/max: ", "less than min"},
    {"ButtonArgList", "", OneComponent(R"({ "type": "button", "arg": [1] })"),
     "t.json: /nodes/0/components/0/arg: ", "expected a string, a number or true/false"},
    {"FactoryReadingCarelessly", "", OneComponent(R"({ "type": "counter", "n": "x" })"),
     "t.json: /nodes/0/components/0: ", "bad value"},

    // Handlers.
    {"UnknownButtonHandler", "",
     R"({ "version": 1, "nodes": [ { "name": "menu", "children": [ { "name": "0" }, { "name": "1" }, { "name": "2" },
         { "name": "play", "components": [ { "type": "image" },
             { "type": "button", "handler": "PlayNormalGam" } ] } ] } ] })",
     "t.json: /nodes/0/children/3/components/1/handler: ", "unknown handler \"PlayNormalGam\""},
    {"UnknownSliderHandler", "", OneComponent(R"({ "type": "slider", "handler": "SetVolum" })"),
     "t.json: /nodes/0/components/0/handler: ", "unknown handler \"SetVolum\""},
    {"UnknownToggleHandler", "", OneComponent(R"({ "type": "toggle", "handler": "SetSounds" })"),
     "t.json: /nodes/0/components/0/handler: ", "unknown handler \"SetSounds\""},
    {"UnknownTextFieldHandler", "", OneComponent(R"({ "type": "textfield", "handler": "" })"),
     "t.json: /nodes/0/components/0/handler: ", "unknown handler \"\""},

    // Bindings.
    {"UnknownBindField", "", R"({ "version": 1, "nodes": [ { "name": "a", "bind": "scoreTxt" } ] })",
     "t.json: /nodes/0/bind: ", "unknown field \"scoreTxt\""},
    {"BinderRejectsNode", "", R"({ "version": 1, "nodes": [ { "name": "a", "bind": "scoreText" } ] })",
     "t.json: /nodes/0/bind: ", "field \"scoreText\" needs a label"},
    {"DuplicateBind", "",
     R"({ "version": 1, "nodes": [ { "name": "a", "bind": "balloonTransform" },
                                   { "name": "b", "bind": "balloonTransform" } ] })",
     "t.json: /nodes/1/bind: ", "field \"balloonTransform\" is bound twice"},
    {"DuplicateBindAcrossFiles", R"({ "version": 1, "nodes": [ { "name": "a", "bind": "balloonTransform" } ] })",
     R"({ "version": 1, "nodes": [ { "name": "b", "children": [ { "name": "c", "bind": "balloonTransform" } ] } ] })",
     "t.json: /nodes/0/children/0/bind: ", "is bound twice"},
    {"BindInsideTemplate", "",
     R"({ "version": 1, "templates": { "PR": { "name": "PR", "children": [ { "name": "h", "bind": "stormExit" } ] } } })",
     "t.json: /templates/PR/children/0/bind: ", "cannot be bound"},

    // Templates.
    {"DuplicateTemplateInOneFile", "", R"({ "version": 1, "templates": { "1": { "name": "1" }, "1": { "name": "x" } } })",
     "t.json: /templates/1: ", "appears twice"},
    {"DuplicateTemplateAcrossFiles", R"({ "version": 1, "templates": { "7": { "name": "7" } } })",
     R"({ "version": 1, "templates": { "6": { "name": "6" }, "7": { "name": "7" } } })", "t.json: /templates/7: ",
     "template \"7\" is defined twice"},
    {"BadContentInsideTemplate", "",
     R"({ "version": 1, "templates": { "12": { "name": "12", "children": [
         { "name": "wall", "components": [ { "type": "collider", "shape": "hexagon" } ] } ] } } })",
     "t.json: /templates/12/children/0/components/0/shape: ", "unknown value \"hexagon\""},
    {"TemplateNameNeedsEscaping", "", R"({ "version": 1, "templates": { "a/b~c": { "nam": "x" } } })",
     "t.json: /templates/a~1b~0c/nam: ", "unknown member"},
    {"TemplatesNotAnObject", "", R"({ "version": 1, "templates": [] })", "t.json: /templates: ", "expected an object"},

    // Values.
    {"UnknownValueField", "", R"({ "version": 1, "values": { "bgColours": [] } })", "t.json: /values/bgColours: ",
     "unknown field \"bgColours\""},
    {"ValueBinderRejects", "", R"({ "version": 1, "values": { "normalShopBtnYpos": "low" } })",
     "t.json: /values/normalShopBtnYpos: ", "expected a number"},
};

// LoaderTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. Each row gets a newly built fixture, so
// templates and bindings from one row can't clash with those of another.
class LoaderErrorTest : public LoaderTest, public ::testing::WithParamInterface<BadContent> {};

TEST_P(LoaderErrorTest, NamesFileAndPath) {
  const BadContent& c = GetParam();
  // Called directly and not through ErrorOf, so an error in this text fails the test instead of
  // passing for the expected one. Using the same loader matters, as it has to remember the
  // templates and bound fields of the first load.
  if (!c.first.empty()) loader.LoadText(c.first, "first.json");
  // ErrorOf catches LoadError only. An exception of another type, such as one straight from the
  // JSON library, passes through it and fails the test, which is how a leak out of the loader
  // shows up.
  std::string message = ErrorOf(c.text);
  // An empty message means that the text was accepted. Stopping here gives that reason instead of
  // two failed comparisons with an empty string.
  ASSERT_FALSE(message.empty()) << "loaded without an error";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // ": " that ends most `where` strings also fixes the end of the path: "/nodes/0/pos: " doesn't
  // match an error at "/nodes/0/pos/1: ". The two deep nesting rows end in "/" instead and leave
  // open the exact depth at which the loader gives up.
  EXPECT_EQ(message.rfind(c.where, 0), 0u) << message;
  // The position of the words is left free, because a message may put a field name or other detail
  // before them, as in: field "scoreText" needs a label.
  EXPECT_NE(message.find(c.words), std::string::npos) << message;
}

// Makes one test of each table row, named by its label, so a new row needs no other code and can
// be run alone with a test filter.
INSTANTIATE_TEST_SUITE_P(BadContent, LoaderErrorTest, ::testing::ValuesIn(kBadContent),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace loader_test

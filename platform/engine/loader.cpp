// The scene-content loader: reads JSON files into nodes, templates and values, and
// turns every problem into a LoadError naming the file and the JSON path.
#include "platform/engine/loader.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/file_read.h"

namespace eng {

namespace {

using nlohmann::json;

// Deeper node trees than this are certainly a mistake (and would eat the stack).
constexpr int kMaxNodeDepth = 64;

// One JSON pointer reference token: "~" and "/" are escaped.
std::string PointerToken(const std::string& key) {
  // Characters are escaped one at a time, so the "~" that an escape adds is not escaped again:
  // "a/b~c" becomes "a~1b~0c".
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string Join(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

const json* Member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // A member set to null still counts as present here, so it goes on to the caller's type check
  // and fails there instead of taking the default.
  return it == obj.end() ? nullptr : &*it;
}

// Runs a step of loading; exceptions other than LoadError (a factory reading JSON with
// get<>(), a bad_alloc from a silly size...) become LoadErrors at the place.
template <class F>
auto Guarded(const LoadContext& ctx, F&& f) -> decltype(f()) {
  // The order of the handlers matters: LoadError is itself a std::exception, so it has to be let
  // through first. Otherwise an error raised deeper down would be wrapped again, with this outer
  // place put in front of its own. Fail() does not return, which is why the last two handlers need
  // no return value.
  try {
    return f();
  } catch (const LoadError&) {
    throw;
  } catch (const json::exception& e) {
    ctx.Fail(std::string("bad value: ") + e.what());
  } catch (const std::exception& e) {
    ctx.Fail(e.what());
  }
}

// A JSON number that fits a float. `place()` gives the place of the value itself: it is
// worked out only for an error, since the places of the many numbers read well cost the
// start-up more than the reading.
template <class Place>
float NumberOf(const json& v, Place&& place) {
  if (!v.is_number()) place().Fail("expected a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) place().Fail("number out of range");
  return static_cast<float>(d);
}

Vec3 Vec3Of(const LoadContext& ctx, const json& obj, const char* key, Vec3 def) {
  const json* v = Member(obj, key);
  if (!v) return def;
  if (!v->is_array() || (v->size() != 2 && v->size() != 3)) ctx.At(key).Fail("expected [x, y] or [x, y, z]");
  float c[3] = {0, 0, 0};
  for (size_t i = 0; i < v->size(); ++i) c[i] = NumberOf((*v)[i], [&] { return ctx.At(key).At(i); });
  return {c[0], c[1], c[2]};
}

// How deep `parent` sits (top-level nodes have depth 1).
int DepthOf(const Node* parent) {
  int d = 0;
  for (const Node* n = parent; n; n = n->parent()) ++d;
  return d;
}

// No content nests anywhere near this deep; deeper text is refused while parsing, so
// nothing later (copies, dumps, node building) recurses without bound.
constexpr std::size_t kMaxJsonDepth = 256;

// Thrown by the parse callback when the text nests too deeply.
struct TooDeep {};

// Records the first repeated member name while parsing: nlohmann keeps only the last of
// two equal keys, which would silently drop a template or a component's setting. Also
// knows where the parser is, for errors that the JSON library reports without a place.
class DuplicateKeyFinder {
 public:
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        // Counts this container as an element of the array around it. That must happen before its
        // own frame is pushed, or the new frame would be advanced instead.
        Advance();
        // With 256 containers already open, the next one is refused. Throwing from the callback
        // stops the parser at once, before it builds the deeper value.
        if (frames_.size() >= kMaxJsonDepth) throw TooDeep{};
        // An array's index starts at -1, so the first Advance() makes it 0, the index of the first
        // element.
        frames_.push_back({event == E::array_start, -1, {}, {}});
        break;
      case E::object_end:
      case E::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case E::key:
        if (!frames_.empty()) {
          Frame& f = frames_.back();
          f.key = parsed.get<std::string>();
          // Each open object has its own set of names, so the same name in two sibling objects is
          // no duplicate. Only the first repeat is recorded; its path is taken now because the
          // frames change as parsing goes on.
          if (!f.keys.insert(f.key).second && !found_) {
            found_ = true;
            path_ = PathOfTopObject();
            key_ = f.key;
          }
        }
        break;
      case E::value:
        Advance();
        break;
    }
    // A false result would make nlohmann drop the value from the document, so every event is
    // accepted and the duplicate is left for LoadText to report.
    return true;
  }
  bool found() const { return found_; }
  const std::string& path() const { return path_; }  // of the object holding the key
  const std::string& key() const { return key_; }
  // The JSON pointer of the value the parser is reading now.
  std::string CurrentPath() const {
    std::string p = PathOfTopObject();
    if (!frames_.empty()) {
      const Frame& f = frames_.back();
      // For an array, index is the last element announced so far. A number the parser cannot
      // represent fails before its value event, so its own position is one further: after elements
      // 0 and 1 the index is 1 and the bad number is element 2.
      p += "/" + (f.isArray ? std::to_string(f.index + 1) : PointerToken(f.key));
    }
    return p;
  }

 private:
  struct Frame {
    bool isArray;
    long index;
    std::string key;
    std::set<std::string> keys;
  };
  void Advance() {
    if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
  }
  // Where the innermost open object sits: the current element of every enclosing one.
  std::string PathOfTopObject() const {
    std::string p;
    // Stops before the last frame, since the place of the innermost container is given by the
    // frames around it. In {"nodes": [{ the frames are an object at key "nodes", an array at index
    // 0 and the new object, which gives "/nodes/0".
    for (size_t i = 0; i + 1 < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      p += "/" + (f.isArray ? std::to_string(f.index) : PointerToken(f.key));
    }
    return p;
  }
  std::vector<Frame> frames_;
  bool found_ = false;
  std::string path_, key_;
};

// "line L, column C" of a byte position (1-based, as nlohmann counts) in the text.
std::string LineColumn(const std::string& text, size_t byte) {
  size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < end; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

// nlohmann's message without its own prefix and position ("syntax error while ...").
std::string ParseErrorText(const std::string& what) {
  size_t col = what.find("column ");
  if (col != std::string::npos) {
    size_t colon = what.find(": ", col);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

}  // namespace

// ---------------------------------------------------------------- LoadContext

void LoadContext::Fail(const std::string& what) const {
  throw LoadError(file + ": " + (path.empty() ? std::string() : path + ": ") + what);
}

LoadContext LoadContext::At(const std::string& key) const {
  // Works on a copy, so the caller's context keeps its own path and can be reused for the next
  // member. The registry and scene pointers are carried along.
  LoadContext c = *this;
  c.path += "/" + PointerToken(key);
  return c;
}

LoadContext LoadContext::At(size_t index) const {
  LoadContext c = *this;
  c.path += "/" + std::to_string(index);
  return c;
}

void LoadContext::CheckMembers(const json& obj, std::initializer_list<const char*> allowed) const {
  if (!obj.is_object()) Fail("expected an object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; });
    // Fails at the unknown member itself, so the path in the message ends with the misspelt name.
    if (!known) At(it.key()).Fail("unknown member \"" + it.key() + "\" (allowed: " + Join(allowed) + ")");
  }
}

const json& LoadContext::Required(const json& obj, const char* key) const {
  // The returned reference points into obj, so it is valid only as long as that JSON value lives
  // unchanged.
  if (!obj.is_object()) Fail("expected an object");
  const json* v = Member(obj, key);
  if (!v) Fail(std::string("missing required member \"") + key + "\"");
  return *v;
}

float LoadContext::Float(const json& obj, const char* key, float def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  return NumberOf(*v, [&] { return At(key); });
}

int LoadContext::Int(const json& obj, const char* key, int def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  // A number written with a fraction or exponent is stored as floating point, so 3.0 is refused
  // here just like 3.5.
  if (!v->is_number_integer()) At(key).Fail("expected an integer");
  // nlohmann stores non-negative integers from text as unsigned. They are compared as unsigned
  // first, because a value above the range of long long would wrap when read as signed:
  // 18446744073709551615 would turn into -1 and pass the check below.
  if (v->is_number_unsigned()) {
    if (v->get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX)) At(key).Fail("number out of range");
    return static_cast<int>(v->get<unsigned long long>());
  }
  long long n = v->get<long long>();
  if (n < INT_MIN || n > INT_MAX) At(key).Fail("number out of range");
  return static_cast<int>(n);
}

bool LoadContext::Bool(const json& obj, const char* key, bool def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  if (!v->is_boolean()) At(key).Fail("expected true or false");
  return v->get<bool>();
}

std::string LoadContext::String(const json& obj, const char* key, const std::string& def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  if (!v->is_string()) At(key).Fail("expected a string");
  return v->get<std::string>();
}

Vec2 LoadContext::Vec2Of(const json& obj, const char* key, Vec2 def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  if (!v->is_array() || v->size() != 2) At(key).Fail("expected [x, y]");
  return {NumberOf((*v)[0], [&] { return At(key).At(size_t{0}); }),
          NumberOf((*v)[1], [&] { return At(key).At(size_t{1}); })};
}

Color LoadContext::ColorOf(const json& obj, const char* key, Color def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  const char* expected = "expected a colour \"#RRGGBB\", \"#RRGGBBAA\", [r, g, b] or [r, g, b, a]";
  if (v->is_string()) {
    Color c;
    if (!ParseHexColor(v->get_ref<const std::string&>().c_str(), c)) At(key).Fail(expected);
    return c;
  }
  if (!v->is_array() || (v->size() != 3 && v->size() != 4)) At(key).Fail(expected);
  float comp[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v->size(); ++i) {
    comp[i] = NumberOf((*v)[i], [&] { return At(key).At(i); });
    if (!(comp[i] >= 0 && comp[i] <= 1)) At(key).At(i).Fail("colour components are 0..1");
  }
  return {comp[0], comp[1], comp[2], comp[3]};
}

int LoadContext::Choice(const json& obj, const char* key, std::initializer_list<const char*> names,
                        int def) const {
  const json* v = Member(obj, key);
  if (!v) return def;
  if (!v->is_string()) At(key).Fail("expected a string");
  const std::string& s = v->get_ref<const std::string&>();
  // The result is the position in names, so a caller that casts it to an enum must list the names
  // in the enum's order. With {"left", "center"}, "center" gives 1. The comparison is
  // case-sensitive.
  int i = 0;
  for (const char* n : names) {
    if (s == n) return i;
    ++i;
  }
  At(key).Fail("unknown value \"" + s + "\" (allowed: " + Join(names) + ")");
}

void LoadContext::CheckHandler(const std::string& name) const {
  // Without a registry no name can be confirmed, so it counts as unknown. The message carries this
  // context's own path, so call it on the context of the member that holds the name.
  if (!registry || !registry->hasHandler(name)) Fail("unknown handler \"" + name + "\"");
}

// ------------------------------------------------------------ ContentRegistry

const ContentRegistry::ComponentFactory* ContentRegistry::component(const std::string& type) const {
  // The pointer refers to the entry inside the map. Adding other types does not move it, as
  // std::map keeps its elements in place.
  auto it = components_.find(type);
  return it == components_.end() ? nullptr : &it->second;
}

const ContentRegistry::NodeBinder* ContentRegistry::nodeBinder(const std::string& field) const {
  auto it = nodeBinders_.find(field);
  return it == nodeBinders_.end() ? nullptr : &it->second;
}

const ContentRegistry::ValueBinder* ContentRegistry::valueBinder(const std::string& field) const {
  auto it = valueBinders_.find(field);
  return it == valueBinders_.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------------- BuildNode

Node* BuildNode(Scene& scene, Node* parent, const json& def, LoadContext& ctx, std::set<std::string>* bound) {
  // A top-level node has a null parent and depth 0 passes; a parent at depth 63 may still get a
  // child, one at depth 64 may not. This check also bounds the recursion over the children below.
  if (DepthOf(parent) >= kMaxNodeDepth) ctx.Fail("nodes are nested too deeply");
  // Every member of the node itself is read and checked before CreateNode, so a wrong type among
  // them throws before this node exists in the scene.
  ctx.CheckMembers(def, {"name", "pos", "rot", "scale", "active", "bind", "components", "children"});
  const json& nameJson = ctx.Required(def, "name");
  if (!nameJson.is_string()) ctx.At("name").Fail("expected a string");
  Vec3 pos = Vec3Of(ctx, def, "pos", {});
  float rot = ctx.Float(def, "rot", 0);
  Vec2 scale = ctx.Vec2Of(def, "scale", {1, 1});
  bool active = ctx.Bool(def, "active", true);
  std::string bind = ctx.String(def, "bind", "");
  const json* components = Member(def, "components");
  if (components && !components->is_array()) ctx.At("components").Fail("expected an array of components");
  const json* children = Member(def, "children");
  if (children && !children->is_array()) ctx.At("children").Fail("expected an array of nodes");
  // Past this check a node with "bind" has a non-null bound, which the binding step near the end
  // relies on when it dereferences it.
  if (Member(def, "bind") && !bound) ctx.At("bind").Fail("nodes inside a template cannot be bound");

  Node* node = scene.CreateNode(nameJson.get<std::string>(), parent);
  node->setLocalPosition(pos);
  node->setLocalRotation(rot);
  node->setLocalScale(scale);

  if (components) {
    LoadContext list = ctx.At("components");
    // Components are built in array order, so a factory can find the ones listed before its own on
    // the node, but not those after it.
    for (size_t i = 0; i < components->size(); ++i) {
      const json& c = (*components)[i];
      LoadContext cctx = list.At(i);
      const json& type = cctx.Required(c, "type");
      if (!type.is_string()) cctx.At("type").Fail("expected a string");
      const auto* factory = ctx.registry ? ctx.registry->component(type.get<std::string>()) : nullptr;
      if (!factory) cctx.At("type").Fail("unknown component type \"" + type.get<std::string>() + "\"");
      // The factory receives the whole object, "type" included, so a factory that calls
      // CheckMembers has to allow "type" too. Exceptions from reading the JSON are reported at
      // this component's path, such as "/nodes/0/components/1".
      Guarded(cctx, [&] { (*factory)(*node, c, cctx); });
    }
  }

  if (children) {
    LoadContext list = ctx.At("children");
    for (size_t i = 0; i < children->size(); ++i) {
      LoadContext child = list.At(i);
      // Children are built depth first and share the same bound set, so one field named twice
      // anywhere in the tree is caught.
      BuildNode(scene, node, (*children)[i], child, bound);
    }
  }

  // Bound last, so the binder sees the node's components and children.
  if (Member(def, "bind")) {
    LoadContext at = ctx.At("bind");
    const auto* binder = ctx.registry ? ctx.registry->nodeBinder(bind) : nullptr;
    if (!binder) at.Fail("unknown field \"" + bind + "\"");
    if (bound->count(bind)) at.Fail("field \"" + bind + "\" is bound twice");
    // The binder reports a misfit as text, and that becomes an error at "bind". The name goes into
    // bound only after success, so the set holds just the fields that really got a node.
    std::string err = Guarded(at, [&] { return (*binder)(*node); });
    if (!err.empty()) at.Fail("field \"" + bind + "\" " + err);
    bound->insert(bind);
  }

  // Applied after the components, children and binder, so none of those steps runs with this
  // node's "active": false already in force.
  if (!active) node->setActive(false);
  return node;
}

// --------------------------------------------------------------- ContentLoader

void ContentLoader::LoadJson(json& doc, LoadContext& ctx) {
  // The version first: a newer file may well have members this game does not know.
  const json& version = ctx.Required(doc, "version");
  if (!version.is_number_integer()) ctx.At("version").Fail("expected the integer 1");
  if (version != 1)
    ctx.At("version").Fail("unsupported version " + version.dump() + " (this game reads version 1)");
  ctx.CheckMembers(doc, {"version", "nodes", "templates", "values"});

  if (const json* nodes = Member(doc, "nodes")) {
    LoadContext list = ctx.At("nodes");
    if (!nodes->is_array()) list.Fail("expected an array of nodes");
    for (size_t i = 0; i < nodes->size(); ++i) {
      LoadContext n = list.At(i);
      BuildNode(scene_, nullptr, (*nodes)[i], n, &bound_);
    }
  }

  if (json* templates = doc.is_object() && doc.contains("templates") ? &doc["templates"] : nullptr) {
    LoadContext list = ctx.At("templates");
    if (!templates->is_object()) list.Fail("expected an object of templates by name");
    if (!templateRegistry_) templateRegistry_ = std::make_shared<const ContentRegistry>(registry_);
    for (auto it = templates->begin(); it != templates->end(); ++it) {
      const std::string name = it.key();
      LoadContext t = list.At(name);
      if (scene_.HasTemplate(name)) t.Fail("template \"" + name + "\" is defined twice");
      // Checked now by building it once into a scratch scene, so that instantiating it
      // during play cannot fail.
      {
        Scene scratch;
        LoadContext check = t;
        check.registry = templateRegistry_.get();
        check.scene = &scratch;
        BuildNode(scratch, nullptr, it.value(), check, nullptr);
      }
      auto def = std::make_shared<const json>(std::move(it.value()));
      auto registry = templateRegistry_;
      std::string file = t.file, path = t.path;
      scene_.RegisterTemplate(name, [def, registry, file, path](Scene& scene) {
        LoadContext c;
        c.file = file;
        c.path = path;
        c.registry = registry.get();
        c.scene = &scene;
        return BuildNode(scene, nullptr, *def, c, nullptr);
      });
    }
  }

  if (const json* values = Member(doc, "values")) {
    LoadContext list = ctx.At("values");
    if (!values->is_object()) list.Fail("expected an object of values by field name");
    for (auto it = values->begin(); it != values->end(); ++it) {
      LoadContext v = list.At(it.key());
      const auto* binder = registry_.valueBinder(it.key());
      if (!binder) v.Fail("unknown field \"" + it.key() + "\"");
      std::string err = Guarded(v, [&] { return (*binder)(it.value()); });
      if (!err.empty()) v.Fail(err);  // the path already names the field
    }
  }
}

namespace {
// The JSON library's own document builder, counting the member names it reads and
// stopping at the depth limit: a file with no error parses at the library's full speed.
class CountingDomBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit CountingDomBuilder(json& doc) : json_sax_dom_parser(doc, true) {}
  bool start_object(std::size_t n) { return Deeper() && json_sax_dom_parser::start_object(n); }
  bool start_array(std::size_t n) { return Deeper() && json_sax_dom_parser::start_array(n); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool key(std::string& k) {
    ++keys_;
    return json_sax_dom_parser::key(k);
  }
  size_t keys() const { return keys_; }

 private:
  bool Deeper() { return ++depth_ <= kMaxJsonDepth; }
  size_t depth_ = 0, keys_ = 0;
};

size_t MemberCount(const json& v) {
  size_t n = v.is_object() ? v.size() : 0;
  if (v.is_structured())
    for (const json& child : v) n += MemberCount(child);
  return n;
}

// Parses a file that is well-formed, within the depth limit and without a repeated member
// name (the document then holds every name read: a repeated one would replace the first);
// false for any other, which the careful parse then explains.
bool ParseSound(const std::string& text, json& doc) {
  try {
    CountingDomBuilder builder(doc);
    return json::sax_parse(text, &builder) && builder.keys() == MemberCount(doc);
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

json ContentLoader::Parse(const std::string& text, const std::string& name) {
  LoadContext ctx;
  ctx.file = name;
  json doc;
  if (ParseSound(text, doc)) return doc;
  // Something is wrong with the file: parsed again, slowly, to say what and where.
  DuplicateKeyFinder dups;
  try {
    doc = json::parse(text, std::ref(dups));
  } catch (const json::parse_error& e) {
    throw LoadError(name + ": " + LineColumn(text, e.byte) + ": " + ParseErrorText(e.what()));
  } catch (const TooDeep&) {
    throw LoadError(name + ": " + dups.CurrentPath() + ": nested deeper than " + std::to_string(kMaxJsonDepth));
  } catch (const json::out_of_range&) {
    throw LoadError(name + ": " + dups.CurrentPath() + ": number out of range");
  } catch (const std::exception& e) {
    throw LoadError(name + ": " + dups.CurrentPath() + ": " + e.what());
  }
  if (dups.found()) {
    LoadContext at = ctx;
    at.path = dups.path();
    at.At(dups.key()).Fail("member \"" + dups.key() + "\" appears twice");
  }
  return doc;
}

void ContentLoader::Apply(json& doc, const std::string& name) {
  LoadContext ctx;
  ctx.file = name;
  ctx.registry = &registry_;
  ctx.scene = &scene_;
  try {
    LoadJson(doc, ctx);
  } catch (const LoadError&) {
    throw;
  } catch (const std::exception& e) {
    // Steps that are not guarded on their own still name the file.
    throw LoadError(name + ": " + e.what());
  }
}

void ContentLoader::LoadText(const std::string& text, const std::string& name) {
  json doc = Parse(text, name);
  Apply(doc, name);
}

void ContentLoader::LoadFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) throw LoadError(path + ": cannot open file");
  LoadText(text, path);
}

// A folder's files being read and parsed on worker threads: each file's document, or the
// error its turn reports, handed over as soon as that file is done, so the scene is built
// from the first files while the later ones are still being parsed.
struct ContentLoader::ParsedFolder {
  struct File {
    std::string path;
    json doc;
    std::exception_ptr error;
    bool ready = false;
  };
  std::exception_ptr folderError;  // the folder itself could not be listed
  std::vector<File> files;
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};  // a loader that failed takes no more files
  std::function<void()> afterwards;
  std::atomic<bool> afterwardsTaken{false};
  std::vector<std::thread> workers;

  ~ParsedFolder() {
    stop = true;
    for (std::thread& t : workers) t.join();
  }
  // File i once it is read and parsed.
  File& Wait(size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return files[i].ready; });
    return files[i];
  }
  void Work() {
    for (size_t i; !stop && (i = next++) < files.size();) {
      File& f = files[i];
      try {
        std::string text;
        if (!ReadWholeFile(f.path, text)) throw LoadError(f.path + ": cannot open file");
        f.doc = Parse(text, f.path);
      } catch (...) {
        f.error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        f.ready = true;
      }
      done.notify_all();
    }
    if (afterwards && !afterwardsTaken.exchange(true)) afterwards();
  }
};

namespace {
// The cores this process may run on (a pinned game, a container's share), not the machine's.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}
}  // namespace

std::unique_ptr<ContentLoader::ParsedFolder> ContentLoader::ReadFolder(const std::string& dir,
                                                                       std::function<void()> afterwards) {
  namespace fs = std::filesystem;
  auto folder = std::make_unique<ParsedFolder>();
  folder->afterwards = std::move(afterwards);
  // The work after the files runs even when there are none.
  auto startAfterwards = [&] {
    ParsedFolder* state = folder.get();
    if (state->afterwards) state->workers.emplace_back([state] { state->Work(); });
  };
  std::vector<fs::path> paths;
  try {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw LoadError(dir + ": not a directory");
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) throw LoadError(dir + ": cannot read directory: " + ec.message());
    for (; it != end; it.increment(ec)) {
      if (ec) throw LoadError(dir + ": cannot read directory: " + ec.message());
      if (it->path().extension() == ".json" && it->is_regular_file(ec)) paths.push_back(it->path());
    }
    if (ec) throw LoadError(dir + ": cannot read directory: " + ec.message());
  } catch (...) {
    folder->folderError = std::current_exception();
    startAfterwards();
    return folder;
  }
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.generic_string() < b.generic_string(); });
  // Reading and parsing is most of the start-up's content time: it runs on workers while
  // the loader builds each file into the scene in path order (mostly waiting for them),
  // one worker for each core the game may run on, up to four: more only took cores from
  // each other. A file that cannot be read or parsed fails when its turn comes, so the
  // error is the one a plain walk gives.
  folder->files.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) folder->files[i].path = paths[i].string();
  const size_t workers = std::min<size_t>({4, paths.size(), static_cast<size_t>(UsableCores())});
  ParsedFolder* state = folder.get();  // the workers end before it goes (its destructor joins them)
  for (size_t t = 0; t < workers; ++t) folder->workers.emplace_back([state] { state->Work(); });
  if (workers == 0) startAfterwards();
  return folder;
}

namespace {
// The one prefetch under way or done, until a loader of its folder takes it.
struct Prefetch {
  std::mutex mutex;
  std::string dir;
  std::unique_ptr<ContentLoader::ParsedFolder> parsed;
};
Prefetch& ThePrefetch() {
  static Prefetch p;
  return p;
}
}  // namespace

bool PrefetchContent(const std::string& dir, std::function<void()> afterwards) {
  Prefetch& p = ThePrefetch();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.parsed) return false;  // one at a time
  p.dir = dir;
  p.parsed = ContentLoader::ReadFolder(dir, std::move(afterwards));
  return true;
}

void ContentLoader::LoadDirectory(const std::string& dir) {
  std::unique_ptr<ParsedFolder> folder;
  {
    Prefetch& p = ThePrefetch();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.parsed && p.dir == dir) folder = std::move(p.parsed);
  }
  if (!folder) folder = ReadFolder(dir);
  if (folder->folderError) std::rethrow_exception(folder->folderError);
  for (size_t i = 0; i < folder->files.size(); ++i) {
    ParsedFolder::File& f = folder->Wait(i);
    if (f.error) std::rethrow_exception(f.error);
    Apply(f.doc, f.path);
  }
  // The built scene holds what it needs: freeing the documents (some hundred thousand
  // allocations) is left to a thread of its own, off the start-up's path. The workers
  // are joined here, so whatever they run afterwards has run when the loader returns.
  std::vector<json> spent;
  spent.reserve(folder->files.size());
  for (ParsedFolder::File& f : folder->files) spent.push_back(std::move(f.doc));
  folder.reset();
  std::thread([docs = std::move(spent)] {}).detach();
}

std::vector<std::string> ContentLoader::UnboundFields() const {
  std::vector<std::string> out;
  // Means something only after the last file, since each load can bind more fields. The names come
  // out sorted, as the bindings are in a map.
  for (const auto& [field, binder] : registry_.nodeBindings())
    if (!bound_.count(field)) out.push_back(field);
  return out;
}

}  // namespace eng

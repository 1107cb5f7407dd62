// The scene: owns every node, the object templates, the clocks, input, physics, the
// routines and delayed calls, and runs one frame in the fixed order:
//   0. Start() of behaviours that have not started yet
//   1. input edges and the eased axis, then the frame tap (a recorder or a player) and
//      the onInput hook (the UI system)
//   2. physics steps while the scaled accumulator holds 0.02 s: FixedUpdate of every
//      behaviour, Box2D step, contact and trigger callbacks
//   3. Update of every behaviour, then animations
//   4. timed routines whose wait is over, then due delayed and repeating calls
//   5. render (the onRender hook; the headless backend leaves it empty)
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/frame_tap.h"
#include "platform/engine/handlers.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "platform/engine/routine.h"
#include "platform/engine/time.h"
#include "platform/physics.h"

namespace eng {

class Animation;
class Camera;

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // --- nodes ---
  // Creates a node under `parent` (top level when null). The scene owns it.
  Node* CreateNode(const std::string& name, Node* parent = nullptr);
  // First node with this name, depth first over the top-level nodes in order.
  Node* Find(const std::string& name) const;
  const std::vector<Node*>& roots() const { return roots_; }
  size_t nodeCount() const { return nodes_.size(); }
  // Every node in tree order (depth first, children in order).
  void ForEachNode(const std::function<void(Node&)>& fn) const;
  // Changes whenever the tree's shape does (a node created, re-parented, switched on or
  // off, a component added): whoever draws or lays out the tree keeps its lists of
  // pictures and canvases until it changes, instead of walking the tree every frame.
  // Values are never repeated across scenes, so a list cannot outlive its scene unseen.
  unsigned long structureVersion() const { return structureVersion_; }
  void NoteStructureChange();

  // --- templates: instances are created once and moved, never destroyed ---
  using TemplateBuilder = std::function<Node*(Scene&)>;
  void RegisterTemplate(const std::string& name, TemplateBuilder build);
  bool HasTemplate(const std::string& name) const { return templates_.count(name) != 0; }
  // Builds the template at a world position. Its behaviours get Awake() at once when the
  // scene is already awake, and Start() before their first frame. Returns null for an
  // unknown name.
  Node* Instantiate(const std::string& name, Vec3 worldPos, float rotation = 0);

  // --- clocks, input, physics, camera, screen ---
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  PhysicsWorld* physics() const { return physics_.get(); }
  void SetPhysics(std::unique_ptr<PhysicsWorld> world);
  Camera* mainCamera() const;
  void SetMainCamera(Camera* cam) { camera_ = cam; }
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }
  void SetScreenSize(int w, int h) { screenW_ = w; screenH_ = h; }

  // The named handlers that widgets, the automation script and tests call.
  HandlerTable& handlers() { return handlers_; }

  // --- life cycle ---
  // Calls Awake() on every behaviour built so far, in tree order, and registers colliders.
  void Awake();
  bool awake() const { return awake_; }
  // One frame; realDt is the real time since the last frame, in seconds.
  void Frame(float realDt);
  std::function<void(Scene&)> onRender;
  // Called between steps 1 and 2 (the UI system dispatches pointer and keys here).
  std::function<void(Scene&)> onInput;
  // Called before onInput (a recorder or a player; null: none). Not owned.
  void SetFrameTap(FrameTap* tap) { tap_ = tap; }
  FrameTap* frameTap() const { return tap_; }
  // True while Frame runs (a handler called now acts inside a frame, not between two).
  bool inFrame() const { return inFrame_; }
  // Scaled time not yet spent on physics steps: part of the clocks a recording restores.
  double fixedAccumulator() const { return fixedAccumulator_; }
  void SetFixedAccumulator(double seconds) { fixedAccumulator_ = seconds >= 0 ? seconds : 0; }
  // Replaces the physics world by an empty one of its kind with every collider of the
  // scene registered again in tree order, so its contacts and internal order are those
  // of a freshly built scene. False when the world cannot make another.
  bool ResetPhysics();

  // --- routines and delayed calls (Behaviour forwards here) ---
  RoutineHandle StartRoutine(Behaviour* owner, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutines(Behaviour* owner);
  void StopAllRoutines();
  size_t runningRoutines() const;
  void Invoke(Behaviour* owner, const std::string& method, float delay, float repeat);
  void CancelInvoke(Behaviour* owner, const std::string& method);
  bool IsInvoking(const Behaviour* owner, const std::string& method) const;

  // Called by Node when a component is attached (behaviours join the frame loop).
  void OnComponentAdded(Component& c);

 private:
  struct RoutineSlot;
  struct InvokeSlot {
    Behaviour* owner;
    std::string method;
    double due;
    float repeat;  // <= 0: once
    bool cancelled = false;
  };
  void RunStarts();
  void RunPhysicsSteps();
  void RunRoutines();
  void RunInvokes();
  void ResumeRoutine(size_t index);
  void DestroyRoutineFrame(RoutineSlot& slot);
  void CompactRoutines();
  void RegisterPendingColliders();
  void AwakeNew(Node* root, size_t firstBehaviour);
  friend struct RoutineBusy;

  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<Node*> roots_;
  std::map<std::string, TemplateBuilder> templates_;
  std::vector<Behaviour*> behaviours_;  // in creation order
  std::vector<Behaviour*> pendingStart_;
  std::vector<Animation*> animations_;
  std::vector<Node*> pendingRegister_;  // nodes whose new colliders join physics before the next step
  int instantiating_ = 0;               // > 0 while a template builder runs
  int routineBusy_ = 0;                 // > 0 while routines run or frames are destroyed: no erasing
  std::vector<std::unique_ptr<RoutineSlot>> routines_;
  std::vector<InvokeSlot> invokes_;
  RoutineHandle nextRoutine_ = 1;
  HandlerTable handlers_;
  Time time_;
  Input input_;
  std::unique_ptr<PhysicsWorld> physics_;
  Camera* camera_ = nullptr;
  FrameTap* tap_ = nullptr;
  bool inFrame_ = false;
  double fixedAccumulator_ = 0;
  int screenW_ = 540, screenH_ = 1170;
  bool awake_ = false;
  unsigned long structureVersion_ = 0;
};

}  // namespace eng

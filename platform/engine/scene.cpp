// The scene: node ownership, the behaviour life cycle and the fixed frame order
// (starts, input, physics steps, updates and animations, routines and delayed calls).
#include "platform/engine/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/engine/animation.h"
#include "platform/engine/camera.h"

namespace eng {

namespace {
// Slack for comparing accumulated times against targets, so that a target computed from
// float seconds is not missed by a rounding error and ended one frame late.
constexpr double kTimeEpsilon = 1e-6;
// A stalled frame is already capped at 1/3 s; this also bounds a large time scale.
constexpr int kMaxStepsPerFrame = 50;

bool Runs(const Behaviour* b) { return b->started && b->node().activeInHierarchy(); }
}  // namespace

struct Scene::RoutineSlot {
  RoutineHandle id;
  Behaviour* owner;
  Routine::Handle frame;        // null once finished or stopped (the slot is erased later)
  bool running = false;         // its code is on the stack right now
  bool stopRequested = false;   // stopped while running: destroy when it suspends
};

// Holds off erasing routine slots while routines run (slots are reached by index and
// pointer); the outermost holder erases the finished ones.
struct RoutineBusy {
  Scene& scene;
  explicit RoutineBusy(Scene& s) : scene(s) { ++scene.routineBusy_; }
  ~RoutineBusy() {
    if (--scene.routineBusy_ == 0) scene.CompactRoutines();
  }
  RoutineBusy(const RoutineBusy&) = delete;
  RoutineBusy& operator=(const RoutineBusy&) = delete;
};

Scene::Scene() { NoteStructureChange(); }

Scene::~Scene() {
  // Routine frames may hold pointers into nodes: destroy them first, then the nodes
  // (their colliders unregister), then the physics world.
  StopAllRoutines();
  invokes_.clear();
  behaviours_.clear();
  pendingStart_.clear();
  animations_.clear();
  pendingRegister_.clear();
  camera_ = nullptr;
  roots_.clear();
  nodes_.clear();
  NoteStructureChange();
  physics_.reset();
}

// --- nodes ---

Node* Scene::CreateNode(const std::string& name, Node* parent) {
  nodes_.push_back(std::make_unique<Node>(*this, name));
  Node* n = nodes_.back().get();
  if (parent)
    n->setParent(parent, false);
  else
    roots_.push_back(n);
  NoteStructureChange();
  return n;
}

void Scene::NoteStructureChange() {
  static std::atomic<unsigned long> counter{0};
  structureVersion_ = ++counter;
}

Node* Scene::Find(const std::string& name) const {
  for (Node* r : roots_)
    if (Node* f = r->find(name)) return f;
  return nullptr;
}

namespace {
void VisitTree(Node& n, const std::function<void(Node&)>& fn) {
  fn(n);
  for (size_t i = 0; i < n.childCount(); ++i) VisitTree(*n.child(i), fn);
}
}  // namespace

void Scene::ForEachNode(const std::function<void(Node&)>& fn) const {
  for (size_t i = 0; i < roots_.size(); ++i) VisitTree(*roots_[i], fn);
}

// --- templates ---

void Scene::RegisterTemplate(const std::string& name, TemplateBuilder build) { templates_[name] = std::move(build); }

Node* Scene::Instantiate(const std::string& name, Vec3 worldPos, float rotation) {
  auto it = templates_.find(name);
  if (it == templates_.end()) return nullptr;
  size_t firstBehaviour = behaviours_.size();
  Node* root = nullptr;
  {
    struct Depth {
      int& d;
      explicit Depth(int& x) : d(x) { ++d; }
      ~Depth() { --d; }
    } depth(instantiating_);
    TemplateBuilder build = it->second;  // the builder may register templates
    root = build(*this);
  }
  if (!root) return nullptr;
  root->setPosition(worldPos);
  root->setRotation(rotation);
  if (!awake_) return root;  // Awake() handles it with the rest of the scene
  if (instantiating_ > 0) {
    // Built by an outer builder: that Instantiate finishes the job.
    pendingRegister_.push_back(root);
    return root;
  }
  if (physics_) physics_->Register(*root);
  RegisterPendingColliders();
  AwakeNew(root, firstBehaviour);
  return root;
}

// Awake() of behaviours created since `firstBehaviour`: the template's tree first, in
// tree order, then any built elsewhere by the builder, in creation order.
void Scene::AwakeNew(Node* root, size_t firstBehaviour) {
  std::vector<Behaviour*> order;
  if (root)
    VisitTree(*root, [&](Node& n) {
      for (auto& c : n.components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->awoken) order.push_back(b);
    });
  for (size_t i = firstBehaviour; i < behaviours_.size(); ++i)
    if (!behaviours_[i]->awoken && std::find(order.begin(), order.end(), behaviours_[i]) == order.end())
      order.push_back(behaviours_[i]);
  for (Behaviour* b : order) {
    if (b->awoken) continue;
    b->awoken = true;
    b->Awake();
  }
}

// --- clocks, physics, camera ---

void Scene::SetPhysics(std::unique_ptr<PhysicsWorld> world) {
  pendingRegister_.clear();
  physics_ = std::move(world);
  if (physics_ && awake_)
    for (size_t i = 0; i < roots_.size(); ++i) physics_->Register(*roots_[i]);
}

bool Scene::ResetPhysics() {
  if (!physics_) return false;
  std::unique_ptr<PhysicsWorld> fresh = physics_->CreateEmpty();
  if (!fresh) return false;
  // The old world lets go of the colliders before the new one takes them.
  physics_.reset();
  SetPhysics(std::move(fresh));
  return true;
}

Camera* Scene::mainCamera() const { return camera_; }

void Scene::OnComponentAdded(Component& c) {
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    behaviours_.push_back(b);
    pendingStart_.push_back(b);
    if (awake_ && instantiating_ == 0) {
      b->awoken = true;
      b->Awake();
    }
    return;
  }
  if (auto* cam = dynamic_cast<Camera*>(&c)) {
    if (!camera_) camera_ = cam;
    return;
  }
  if (auto* anim = dynamic_cast<Animation*>(&c)) {
    animations_.push_back(anim);
    return;
  }
  // A collider added by code joins physics before the next step, once its shape is set.
  if (dynamic_cast<Collider*>(&c) && awake_ && instantiating_ == 0 && physics_) pendingRegister_.push_back(&c.node());
}

void Scene::RegisterPendingColliders() {
  if (!physics_) {
    pendingRegister_.clear();
    return;
  }
  // Register may run user code in principle; take the list first.
  std::vector<Node*> nodes;
  nodes.swap(pendingRegister_);
  for (Node* n : nodes) physics_->Register(*n);
}

// --- life cycle ---

void Scene::Awake() {
  if (physics_)
    for (size_t i = 0; i < roots_.size(); ++i) physics_->Register(*roots_[i]);
  pendingRegister_.clear();
  std::vector<Behaviour*> order;
  ForEachNode([&](Node& n) {
    for (auto& c : n.components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->awoken) order.push_back(b);
  });
  awake_ = true;
  for (Behaviour* b : order) {
    if (b->awoken) continue;
    b->awoken = true;
    b->Awake();
  }
  // Behaviours built by code during those Awake calls got theirs when they were added;
  // sweep up anything left (e.g. on nodes that were detached from the tree).
  for (size_t i = 0; i < behaviours_.size(); ++i) {
    Behaviour* b = behaviours_[i];
    if (b->awoken) continue;
    b->awoken = true;
    b->Awake();
  }
}

void Scene::Frame(float realDt) {
  if (!(realDt >= 0) || !std::isfinite(realDt)) realDt = 0;  // negative or NaN: no time passes
  if (!awake_) Awake();
  ++time_.frameCount;
  time_.unscaledDeltaTime = realDt;
  float scale = std::isfinite(time_.timeScale) && time_.timeScale > 0 ? time_.timeScale : 0;
  time_.deltaTime = std::min(realDt, Time::kMaxDeltaTime) * scale;
  time_.time += time_.deltaTime;
  time_.realtime += realDt;

  RegisterPendingColliders();
  RunStarts();

  struct InFrame {
    bool& flag;
    explicit InFrame(bool& f) : flag(f) { flag = true; }
    ~InFrame() { flag = false; }
  } inFrame(inFrame_);

  input_.BeginFrame(realDt);
  if (tap_) tap_->OnFrameInput(*this, realDt);
  if (onInput) onInput(*this);

  RunPhysicsSteps();

  for (size_t i = 0; i < behaviours_.size(); ++i) {
    Behaviour* b = behaviours_[i];
    if (Runs(b)) b->Update();
  }
  for (size_t i = 0; i < animations_.size(); ++i) {
    Animation* a = animations_[i];
    if (a->node().activeInHierarchy()) a->Tick(time_.deltaTime);
  }

  RunRoutines();
  RunInvokes();

  if (onRender) onRender(*this);
}

void Scene::RunStarts() {
  // Start() may add behaviours: they join the list and start in this same pass.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Behaviour* b = pendingStart_[i];
    if (b->started || !b->node().activeInHierarchy()) continue;  // inactive: starts once active
    if (!b->awoken) {
      b->awoken = true;
      b->Awake();
    }
    b->started = true;
    b->Start();
  }
  pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), [](Behaviour* b) { return b->started; }),
                      pendingStart_.end());
}

void Scene::RunPhysicsSteps() {
  double step = time_.fixedDeltaTime > 0 ? static_cast<double>(time_.fixedDeltaTime) : Time::kFixedDeltaTime;
  fixedAccumulator_ += time_.deltaTime;
  int steps = 0;
  const float frameDt = time_.deltaTime;
  while (fixedAccumulator_ + kTimeEpsilon >= step) {
    if (++steps > kMaxStepsPerFrame) {
      fixedAccumulator_ = 0;  // drop the backlog rather than spiral
      break;
    }
    fixedAccumulator_ -= step;
    time_.inFixedStep = true;
    time_.deltaTime = static_cast<float>(step);
    for (size_t i = 0; i < behaviours_.size(); ++i) {
      Behaviour* b = behaviours_[i];
      if (Runs(b)) b->FixedUpdate();
    }
    if (physics_) {
      RegisterPendingColliders();
      physics_->Sync();
      physics_->Step(static_cast<float>(step));
      physics_->Dispatch();
    }
    time_.inFixedStep = false;
    time_.deltaTime = frameDt;
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

// --- routines ---

RoutineHandle Scene::StartRoutine(Behaviour* owner, Routine routine) {
  Routine::Handle frame = routine.release();
  if (!frame) return 0;
  frame.promise().time = &time_;
  RoutineHandle id = nextRoutine_++;
  routines_.push_back(std::make_unique<RoutineSlot>(RoutineSlot{id, owner, frame}));
  ResumeRoutine(routines_.size() - 1);
  return id;
}

void Scene::ResumeRoutine(size_t index) {
  RoutineBusy busy(*this);
  RoutineSlot* slot = routines_[index].get();
  if (!slot->frame || slot->running) return;
  slot->frame.promise().wait = {};
  slot->running = true;
  slot->frame.resume();
  slot->running = false;
  if (!slot->frame.done() && !slot->stopRequested) return;
  std::exception_ptr error = slot->frame.done() ? slot->frame.promise().error : nullptr;
  DestroyRoutineFrame(*slot);
  if (error) {
    // The slot goes before the error travels on (busy's destructor erases it).
    std::rethrow_exception(error);
  }
}

void Scene::DestroyRoutineFrame(RoutineSlot& slot) {
  if (!slot.frame) return;
  if (slot.running) {
    slot.stopRequested = true;
    return;
  }
  RoutineBusy busy(*this);  // locals of the frame may stop or start routines
  Routine::Handle frame = std::exchange(slot.frame, {});
  frame.destroy();
}

void Scene::CompactRoutines() {
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const auto& s) { return !s->frame; }),
                  routines_.end());
}

void Scene::StopRoutine(RoutineHandle handle) {
  if (handle == 0) return;
  RoutineBusy busy(*this);
  for (size_t i = 0; i < routines_.size(); ++i)
    if (routines_[i]->id == handle) {
      DestroyRoutineFrame(*routines_[i]);
      return;
    }
}

void Scene::StopRoutines(Behaviour* owner) {
  RoutineBusy busy(*this);
  for (size_t i = 0; i < routines_.size(); ++i)
    if (routines_[i]->owner == owner) DestroyRoutineFrame(*routines_[i]);
}

void Scene::StopAllRoutines() {
  RoutineBusy busy(*this);
  for (size_t i = 0; i < routines_.size(); ++i) DestroyRoutineFrame(*routines_[i]);
}

size_t Scene::runningRoutines() const {
  size_t n = 0;
  for (auto& s : routines_)
    if (s->frame && !s->stopRequested) ++n;
  return n;
}

namespace {
bool WaitOver(const WaitCondition& w, const Time& t) {
  switch (w.kind) {
    case WaitCondition::Kind::None: return true;
    case WaitCondition::Kind::Scaled: return t.time + kTimeEpsilon >= w.until;
    case WaitCondition::Kind::Realtime: return t.realtime + kTimeEpsilon >= w.until;
    case WaitCondition::Kind::NextFrame: return t.frameCount > w.afterFrame;
    case WaitCondition::Kind::Ready: return !w.ready || w.ready();
  }
  return true;
}
}  // namespace

void Scene::RunRoutines() {
  RoutineBusy busy(*this);
  // Routines started during this pass have already run to their first wait.
  const size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineSlot& slot = *routines_[i];
    if (!slot.frame || slot.running || slot.stopRequested) continue;
    if (WaitOver(slot.frame.promise().wait, time_)) ResumeRoutine(i);
  }
}

// --- delayed and repeating calls ---

void Scene::Invoke(Behaviour* owner, const std::string& method, float delay, float repeat) {
  if (!owner) return;
  invokes_.push_back(InvokeSlot{owner, method, time_.time + delay, repeat});
}

void Scene::CancelInvoke(Behaviour* owner, const std::string& method) {
  for (auto& s : invokes_)
    if (s.owner == owner && (method.empty() || s.method == method)) s.cancelled = true;
}

bool Scene::IsInvoking(const Behaviour* owner, const std::string& method) const {
  for (auto& s : invokes_)
    if (!s.cancelled && s.owner == owner && (method.empty() || s.method == method)) return true;
  return false;
}

void Scene::RunInvokes() {
  // Calls may add or cancel calls: index iteration, new ones wait for the next frame.
  const size_t count = invokes_.size();
  for (size_t i = 0; i < count; ++i) {
    if (invokes_[i].cancelled || time_.time + kTimeEpsilon < invokes_[i].due) continue;
    Behaviour* owner = invokes_[i].owner;
    std::string method = invokes_[i].method;
    if (invokes_[i].repeat > 0)
      invokes_[i].due += invokes_[i].repeat;
    else
      invokes_[i].cancelled = true;
    if (!owner->CallMethod(method)) {
      std::fprintf(stderr, "vaylo: Invoke of unknown method \"%s\" on node \"%s\" ignored\n", method.c_str(),
                   owner->node().name().c_str());
      invokes_[i].cancelled = true;
    }
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeSlot& s) { return s.cancelled; }),
                 invokes_.end());
}

}  // namespace eng

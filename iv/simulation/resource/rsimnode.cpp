// rSimNode: construction, class and name, the run walks, its behaviours,
// updates and part hand-off. The tree and its walks are in rsimnodetree.cpp,
// the token text in rsimnodetokens.cpp.
#include "simulation/resource/rsimnode.h"

#include <cstring>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "local/rxlt.h"
#include "scene/rdsggraph.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/engine/rsimguard.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimattribute.h"
#include "simulation/resource/rsimnode_p.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

using namespace rsimnode_detail;

namespace {

// The copy is made with new[] and includes the terminator ("Arm" takes 4 bytes); whoever holds it
// must free it with delete[], as name_ is.
char* CopyText(const char* s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

// "Component 'C', behaviour 'B' (operation)": who a run walk's fault report
// is about.
rString WalkWho(rFunctionality* f, const char* operation) {
  rSimResource* component = f->GetResource();
  const char* componentName = component ? component->GetName() : nullptr;
  const char* name = f->GetName();
  return rString(rxlt("Component '%1', behaviour '%2' (%3)", componentName ? componentName : "",
                      name ? name : "", operation));
}

// Calls one behaviour of a run walk (Open, Halt, Continue, Close and the
// initial state): one that throws is reported and the walk goes on with the
// next, so that a reset always completes.
template <class F>
void GuardedCall(rSimEngine* engine, rFunctionality* f, const char* operation, F&& call) {
  // The report text is handed over as a callable, so the component and behaviour are looked up
  // through f when that callable runs. f and operation are captured by value.
  rSimGuarded(engine, [f, operation] { return WalkWho(f, operation); }, std::forward<F>(call));
}

// Puts newer (unlinked) at old's place among its siblings, and moves old's
// children after newer's own. Works on both trees (rSimNode and rDsgNode).
template <class T>
void TakePlace(T* newer, T* old) {
  // newer must be unlinked before the call, because its own links are overwritten here without
  // telling its former neighbours.
  rTNode<T>* n = newer;
  rTNode<T>* o = old;
  n->parent = o->parent;
  n->prev = o->prev;
  n->next = o->next;
  // An old node with no previous sibling was its parent's first child, so the parent's pointer
  // changes instead. With neither, old was a root and nothing above needs fixing.
  if (o->prev)
    static_cast<rTNode<T>*>(o->prev)->next = newer;
  else if (o->parent)
    static_cast<rTNode<T>*>(o->parent)->firstChild = newer;
  if (o->next) static_cast<rTNode<T>*>(o->next)->prev = newer;
  // Old is cut loose so that deleting it later cannot disturb the neighbours that now point at
  // newer.
  o->parent = o->prev = o->next = nullptr;
  T* c = o->firstChild;
  if (!c) return;
  // Moved children are appended: newer with A, B and old with C, D gives A, B, C, D.
  T* last = n->firstChild;
  if (!last) {
    n->firstChild = c;
  } else {
    while (static_cast<rTNode<T>*>(last)->next) last = static_cast<rTNode<T>*>(last)->next;
    static_cast<rTNode<T>*>(last)->next = c;
    static_cast<rTNode<T>*>(c)->prev = last;
  }
  // Starts at the first moved child, since newer's own children already have the right parent.
  for (; c; c = static_cast<rTNode<T>*>(c)->next) static_cast<rTNode<T>*>(c)->parent = newer;
  // Without this, old's destructor would delete the children that now belong to newer.
  o->firstChild = nullptr;
}

bool IsComponent(rSimNode* n) { return n->GetNodeType() == rSimNode::ResourceType; }

// The top object that owns the tree of n, or null.
Kinetra* SimulationOf(rSimNode* n) {
  // A null or different root fails the cast and gives null, so callers must be ready for a node
  // outside a simulation.
  rSimWorld* world = dynamic_cast<rSimWorld*>(n->GetWorldRootNode());
  return world ? world->GetSimulation() : nullptr;
}

}  // namespace

// --- adapter ---

rSimNode* rSimNode::ResIterAdapter::Parent(rSimNode* n) { return IsComponent(n) ? nullptr : n->parent; }

// Keeps an iteration inside one component: nested components are stepped over together with their
// subtrees, and Parent stops at the component itself. Children link A, component B, link C are
// seen as A, C.
rSimNode* rSimNode::ResIterAdapter::Child(rSimNode* n) {
  rSimNode* c = n->firstChild;
  while (c && IsComponent(c)) c = c->next;
  return c;
}

rSimNode* rSimNode::ResIterAdapter::Next(rSimNode* n) {
  rSimNode* c = n->next;
  while (c && IsComponent(c)) c = c->next;
  return c;
}

rSimNode* rSimNode::ResIterAdapter::Prev(rSimNode* n) {
  rSimNode* c = n->prev;
  while (c && IsComponent(c)) c = c->prev;
  return c;
}

// --- construction ---

rSimNode::rSimNode() : geometry_(new rGeometry) {
  // The element only borrows these parts by address, which is why the copy constructor has to set
  // them all again.
  element_.SetGroupData(this);
  element_.SetTransform(&transforms_);
  element_.SetBound(&bound_);
  element_.SetGeometry(geometry_);
  element_.SetFlag(rDsgElement::Shown);
}

rSimNode::rSimNode(const rSimNode& o)
    : rTNode<rSimNode>(o),
      bound_(o.bound_),
      transforms_(o.transforms_),
      element_(o.element_),
      id_(o.id_),
      name_(CopyText(o.name_)),
      geometry_(new rGeometry(*o.geometry_)) {
  // The copied element borrowed the source's parts: point it at our own.
  element_.SetGroupData(this);
  element_.SetTransform(&transforms_);
  element_.SetBound(&bound_);
  element_.SetGeometry(geometry_);
  // Behaviours are cloned in list order, and one whose Clone answers null is left out.
  for (rFunctionality* f = o.functionalities_.head; f; f = FList::Next(f)) {
    if (rFunctionality* copy = f->Clone()) functionalities_.AddTail(copy);
  }
}

rSimNode::~rSimNode() {
  delete[] name_;
  name_ = nullptr;
  // The element lets go of the geometry before it is deleted, so it never holds a dangling
  // pointer.
  element_.SetGeometry(nullptr);
  delete geometry_;
  geometry_ = nullptr;
  // The display children are detached before DeleteChildren destroys the nodes whose elements they
  // are.
  element_.DetachChildren();
  id_ = -2;
  DeleteChildren();
  functionalities_.DeleteAll();
  variables_.SetVarSpace(nullptr);
}

// --- state of behaviours ---

void rSimNode::Renumber() {}

void rSimNode::SetInternalState() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->SetInitialState(); });
}

void rSimNode::RestoreInternalState() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) {
    // No engine is at hand in this walk, so the guard gets null; one failing behaviour still does
    // not keep the others from being restored.
    GuardedCall(nullptr, f, "RestoreInitialState", [f] { f->RestoreInitialState(); });
  });
}

void rSimNode::ClearInternalState() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->ClearInitialState(); });
}

void rSimNode::SetModifiedInternal() {}

// --- class and name ---

void rSimNode::SetClassName(const char* name) {
  rSimNodeClass* cls = Class();
  if (!rASSERT(cls)) return;
  // The name lives in the class object, so the change shows on all nodes that share the class.
  cls->SetName(name);
}

const char* rSimNode::GetClassName() {
  rSimNodeClass* cls = Class();
  if (!rASSERT(cls)) return nullptr;
  return cls->GetName().c_str();
}

int rSimNode::GetNodeType() { return PlainType; }

void rSimNode::SetName(const char* name) {
  // The old text is freed before the new one is copied, so name must not point into this node's
  // own name_. A null or empty name leaves the node unnamed until GetName generates one.
  delete[] name_;
  name_ = nullptr;
  if (!name || !*name) return;
  name_ = CopyText(name);
  // Sent after name_ is set, so a receiver that asks the node already gets the new name.
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncName, this, nullptr);
  element_.SetName(name_);
}

const char* rSimNode::GetName(rSimNodeClass* cls) {
  if (name_) return name_;
  if (!cls) return nullptr;
  // A class "Gripper" and id 12 give "Gripper#12". The result is stored, so later calls return it
  // even if the class has been renamed since.
  rString generated = cls->GetName() + Format("#%d", int(id_));
  name_ = CopyText(generated.c_str());
  return name_;
}

// --- run walks ---

void rSimNode::UpdateNode(double, UpdateOptions) {}

// The run walks guard each behaviour on its own (GuardedCall): a behaviour
// that throws is reported (the run is halted) and the others still get their
// call.
void rSimNode::Open(rSimEngine* engine) {
  ForEachFunctionality(functionalities_, [engine](rFunctionality* f) {
    GuardedCall(engine, f, "Open", [f, engine] {
      // The state is saved before Open can change it, so that Close can bring back what was there
      // before the run. Both calls share one guard: if saving throws, this behaviour is not
      // opened.
      f->SetInitialState();
      f->Open(engine);
    });
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->Open(engine);
}

void rSimNode::Halt(rSimEngine* engine) {
  ForEachFunctionality(functionalities_, [engine](rFunctionality* f) {
    GuardedCall(engine, f, "Halt", [f, engine] { f->Halt(engine); });
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->Halt(engine);
}

void rSimNode::Continue(rSimEngine* engine) {
  ForEachFunctionality(functionalities_, [engine](rFunctionality* f) {
    GuardedCall(engine, f, "Continue", [f, engine] { f->Continue(engine); });
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->Continue(engine);
}

void rSimNode::Close(rSimEngine* engine) {
  ForEachFunctionality(functionalities_, [engine](rFunctionality* f) {
    GuardedCall(engine, f, "Close", [f, engine] { f->Close(engine); });
    // Guarded separately from Close, so the saved state is restored even when the behaviour's
    // Close throws.
    GuardedCall(engine, f, "RestoreInitialState", [f] { f->RestoreInitialState(); });
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->Close(engine);
}

void rSimNode::Configure(rSimEngine* engine) {
  // Not guarded, unlike the run walks: an exception ends the walk and reaches the caller.
  ForEachFunctionality(functionalities_, [engine](rFunctionality* f) { f->Configure(engine); });
  for (rSimNode* c = firstChild; c; c = c->next) c->Configure(engine);
}

void rSimNode::SetState() {
  SetInternalState();
  for (rSimNode* c = firstChild; c; c = c->next) c->SetState();
}

void rSimNode::RestoreState() {
  // Restoring may move nodes, so the walk does not follow live links.
  rTQTable<rSimNode*> nodes;
  // The table lists parents before their children and holds bare pointers. A restore may move
  // nodes, but must not delete one that is still waiting.
  Walk(CollectNodeHelper, &nodes);
  for (int i = 0; i < nodes.Count(); ++i) nodes[i]->RestoreInternalState();
}

void rSimNode::ClearState() {
  ClearInternalState();
  for (rSimNode* c = firstChild; c; c = c->next) c->ClearState();
}

bool rSimNode::ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit) {
  // Every interactive behaviour (flag 512) of this node is asked, even after
  // one took the event; children are not visited.
  unsigned answer = 0;
  for (rFunctionality* f = functionalities_.head; f; f = FList::Next(f)) {
    // The flag is checked before the cast, and a flagged behaviour that does not implement
    // rInteractive is passed over.
    if (!f->TestFlag(rFunctionality::FlagInteractive)) continue;
    if (auto* interactive = dynamic_cast<rInteractive*>(f)) answer |= interactive->ProcessInteractive(event, window, hit);
  }
  return answer != 0;
}

// --- behaviours ---

bool rSimNode::AddFunctionality(rFunctionality* f) {
  if (!rASSERT(f)) return false;
  // The behaviour is in the list and knows its node before Associate runs, so Associate can rely
  // on both. From here on the node owns it and deletes it in its destructor.
  functionalities_.AddTail(f);
  f->SetNode(this, true);
  f->Associate();
  return true;
}

rFunctionality* rSimNode::RemoveFunctionality(rFunctionality* f) {
  if (!rASSERT(f)) return nullptr;
  // UnAssociate runs while the behaviour is still in the list. The answer hands ownership back to
  // the caller.
  f->UnAssociate();
  functionalities_.Remove(f);
  return f;
}

void rSimNode::SetResource(rSimResource* resource) {
  variables_.SetVarSpace(resource ? resource->GetVariableSpace() : nullptr);
}

rSimResource* rSimNode::GetResource() { return nullptr; }

bool rSimNode::IsContained() { return false; }

void rSimNode::SetModified(bool modified) {
  SetModifiedInternal();
  // Only true is passed down the tree; with false just this node's SetModifiedInternal has run.
  if (!modified) return;
  for (rSimNode* c = firstChild; c; c = c->next) c->SetModified(true);
}

bool rSimNode::MigrateFromNode(rSimNode* old) {
  if (!rASSERT(old && old != this)) return false;
  rSimResource* r = old->GetResource();
  const char* oldName = old->GetName(nullptr);
  // The name has to be copied, since old frees its text when it is deleted below.
  char* name = CopyText(oldName);
  delete[] name_;
  name_ = name;
  if (name_) element_.SetName(name_);
  SetResource(r);
  if (r) {
    // Sent while both nodes are still alive and old still has its behaviours and children. The
    // resolver stays invalid from here until the tree is whole again.
    r->SignalSyncronization(SyncMigrate, old, this);
    r->GetNodeResolver()->SetValid(false);
  }
  finalized_ = old->finalized_;
  geometry_->ShareFrom(*old->geometry_);
  element_.SetGeometry(geometry_);
  // The head is fetched anew each round because Remove takes it off the list. Order is kept, and
  // the behaviours change node without UnAssociate or Associate.
  while (rFunctionality* f = old->functionalities_.head) {
    old->functionalities_.Remove(f);
    functionalities_.AddTail(f);
    f->SetNode(this, true);
  }
  // TakePlace needs an unlinked node, so this one leaves its present position first. The node tree
  // and the display tree are then changed alike, to stay in step.
  Detach();
  TakePlace<rSimNode>(this, old);
  TakePlace<rDsgNode>(&element_, &old->element_);
  // Old has no children or behaviours left, so its destructor frees only its own parts.
  delete old;
  if (r) r->GetNodeResolver()->SetValid(true);
  return true;
}

// --- updates ---

double rSimNode::CurrentTime(double t) {
  // A negative time means the engine's present time: -1 with the engine at 12.5 gives 12.5, while
  // 0 is taken as it stands. Outside a simulation the negative value is passed on.
  if (t >= 0.0) return t;
  if (Kinetra* k = SimulationOf(this)) return k->GetEngine()->GetTime();
  return t;
}

void rSimNode::Update(double t, UpdateOptions o) {
  // A node that is not finalized stops the walk for its whole subtree.
  if (!finalized_) return;
  t = CurrentTime(t);
  // Behaviours come before UpdateNode, so a joint variable they change moves the link in this same
  // update.
  ForEachFunctionality(functionalities_, [t](rFunctionality* f) { f->Update(t); });
  UpdateNode(t, o);
  for (rSimNode* c = firstChild; c; c = c->next) c->Update(t, o);
}

namespace {

// The chain from the root down to n.
std::vector<rSimNode*> PathFromRoot(rSimNode* n) {
  std::vector<rSimNode*> chain;
  for (; n; n = n->GetParent()) chain.push_back(n);
  // The chain was gathered from n upwards and is reversed, because UpdateChainMatrices needs each
  // parent's world matrix before the child's.
  return std::vector<rSimNode*>(chain.rbegin(), chain.rend());
}

void UpdateChainMatrices(const std::vector<rSimNode*>& chain, bool force) {
  bool changed = false;
  rMatrix parentWorld;
  for (rSimNode* n : chain) {
    // The answer is fed into the next node, so one changed transform makes those further down the
    // chain update as well.
    changed = n->Transform()->Update(changed, parentWorld, force);
    parentWorld = n->Transform()->GetWorldMatrix();
  }
}

void UpdateDisplayPass(rDsgGroup* element, bool force) {
  rDsgUpdateInfo info;
  info.force = force;
  element->Update(info, false);
}

}  // namespace

void rSimNode::UpdateTreePath(double t, bool pathOnly, bool force) {
  t = CurrentTime(t);
  if (pathOnly) {
    // Brings only this node and its ancestors up to date; siblings and children are left alone.
    // Unlike Update, this way does not test finalized_.
    std::vector<rSimNode*> chain = PathFromRoot(this);
    for (rSimNode* n : chain) {
      ForEachFunctionality(n->functionalities_, [t](rFunctionality* f) { f->Update(t); });
      n->UpdateNode(t, UpdateFull);
    }
    UpdateChainMatrices(chain, force);
    return;
  }
  rSimNode* root = GetWorldRootNode();
  root->Update(t, UpdateFull);
  UpdateDisplayPass(&root->element_, force);
}

void rSimNode::UpdateGraph(bool pathOnly) {
  if (pathOnly)
    UpdateChainMatrices(PathFromRoot(this), true);
  else
    UpdateDisplayPass(&element_, false);
}

// --- part hand-off ---

// Hands part to holder (whose node is g) where it stands: both paths are
// brought up to date at t (force: even when nothing is marked changed) and
// the part's matrix becomes relative to g.
void rSimNode::HandOver(rSimResource* part, rFunctionality* holder, rSimNode* g, double t, bool force) {
  // Both world matrices must be current before they are combined. With g at x = 1000 and the part
  // at x = 1200, neither turned, the relative matrix is a shift of 200.
  g->UpdateTreePath(t, true, force);
  part->UpdateTreePath(t, true, force);
  rMatrix m = g->transforms_.GetInverseWorldMatrix() * part->transforms_.GetWorldMatrix();
  m.ResetLastColumn();
  static_cast<rSimEvent*>(part)->MoveToFunctionality(holder, &m);
}

void rSimNode::Grab(rSimResource* part, rFunctionality* holder, double t) {
  if (!part) return;
  rSimNode* g = holder ? holder->GetNode() : nullptr;
  if (!rASSERT(holder && g)) return;
  HandOver(part, holder, g, t, false);
  rSimEvent* event = part;
  // A part in processing that has no scheduled event is scheduled at once, provided the holder is
  // switched on. Outside a simulation the part's own event time is used.
  if (event->GetType() == rSimEvent::Processing && !event->IsScheduled() && holder->TestFlag(rFunctionality::FlagOn)) {
    Kinetra* k = SimulationOf(part);
    event->Schedule(rSimEvent::Processing, k ? k->GetEngine()->GetTime() : event->GetTime());
  }
  // A part that already has a parent keeps its place in the tree; Release, by contrast, always
  // moves it under g.
  if (!part->parent) g->AddChild(part);
}

void rSimNode::Release(rSimResource* part, rFunctionality* holder, double t) {
  if (!part) return;
  rSimNode* g = holder ? holder->GetNode() : nullptr;
  if (!rASSERT(holder && g)) return;
  HandOver(part, holder, g, t, true);
  // Detached only after HandOver, because the part's world matrix depends on the parents it had
  // until now.
  part->Detach();
  g->AddChild(part);
}

// --- features, variables, geometry ---

rTTreeIterator<rFeatureNode, rTStdTreeAdapter<rFeatureNode>> rSimNode::FeatureBegin() {
  rSimNodeClass* cls = Class();
  if (!cls) return rTTreeIterator<rFeatureNode, rTStdTreeAdapter<rFeatureNode>>();
  return cls->Begin();
}

void rSimNode::AddNodeVar(rVariable* v) {
  if (!v) return;
  v->SetFlag(3);
  variables_.AddVar(v);
}

void rSimNode::RemoveNodeVar(rVariable* v) {
  if (v) variables_.Remove(v, false);
}

void rSimNode::SetGeometry(rGeometry* geometry) {
  // Setting the same holder again must do nothing, or the delete below would free the geometry
  // still in use.
  if (geometry == geometry_) return;
  element_.SetGeometry(geometry);
  delete geometry_;
  geometry_ = geometry;
}

// data must point to an rTQTable<rSimNode*>, as RestoreState passes it; nothing checks the cast.
void rSimNode::CollectNodeHelper(rSimNode* node, void* data) { static_cast<rTQTable<rSimNode*>*>(data)->Add(node); }

void rSimNode::CountNodesHelper(rSimNode*, void* data) { ++*static_cast<int*>(data); }

// Calls f on a node before its children and follows the live links afterwards, so f must not move
// or delete nodes. Code that does so collects them first, as RestoreState does.
void rSimNode::Walk(void (*f)(rSimNode*, void*), void* data) {
  f(this, data);
  for (rSimNode* c = firstChild; c; c = c->next) c->Walk(f, data);
}

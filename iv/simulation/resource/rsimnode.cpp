#include "simulation/resource/rsimnode.h"

#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "simulation/kinetra.h"
#include "local/rxlt.h"
#include "rt/rtqtable.h"
#include "scene/rdsggraph.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/engine/rsimguard.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimattribute.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/resource/rsimworld.h"

namespace {

using FList = rTDLinkList<rFunctionality>;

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
  rSimGuarded(engine, [f, operation] { return WalkWho(f, operation); }, std::forward<F>(call));
}

// Calls f on every behaviour of the list in order; the next one is taken
// after the call, so f may not delete the following behaviour.
template <class F>
void ForEachFunctionality(FList& list, F f) {
  for (rFunctionality* b = list.head; b;) {
    rFunctionality* next = FList::Next(b);
    f(b);
    b = next;
  }
}

// Puts newer (unlinked) at old's place among its siblings, and moves old's
// children after newer's own. Works on both trees (rSimNode and rDsgNode).
template <class T>
void TakePlace(T* newer, T* old) {
  rTNode<T>* n = newer;
  rTNode<T>* o = old;
  n->parent = o->parent;
  n->prev = o->prev;
  n->next = o->next;
  if (o->prev)
    static_cast<rTNode<T>*>(o->prev)->next = newer;
  else if (o->parent)
    static_cast<rTNode<T>*>(o->parent)->firstChild = newer;
  if (o->next) static_cast<rTNode<T>*>(o->next)->prev = newer;
  o->parent = o->prev = o->next = nullptr;
  T* c = o->firstChild;
  if (!c) return;
  T* last = n->firstChild;
  if (!last) {
    n->firstChild = c;
  } else {
    while (static_cast<rTNode<T>*>(last)->next) last = static_cast<rTNode<T>*>(last)->next;
    static_cast<rTNode<T>*>(last)->next = c;
    static_cast<rTNode<T>*>(c)->prev = last;
  }
  for (; c; c = static_cast<rTNode<T>*>(c)->next) static_cast<rTNode<T>*>(c)->parent = newer;
  o->firstChild = nullptr;
}

// The first node of root's subtree, in pre-order, that matches.
template <class Match>
rSimNode* FindPreOrder(rSimNode* root, Match match) {
  if (match(root)) return root;
  for (rSimNode* c = root->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* n = FindPreOrder(c, match)) return n;
  return nullptr;
}

bool IsComponent(rSimNode* n) { return n->GetNodeType() == rSimNode::ResourceType; }

// The top object that owns the tree of n, or null.
Kinetra* SimulationOf(rSimNode* n) {
  rSimWorld* world = dynamic_cast<rSimWorld*>(n->GetWorldRootNode());
  return world ? world->GetSimulation() : nullptr;
}

// The stream failed: with an error text it is a stream error; without one
// it simply ended, which the block reader reports as the missing brace.
bool StreamGood(rStream* s) {
  if (s->GetError() == rStream::NoError) return true;
  if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
  return false;
}

}  // namespace

// --- adapter ---

rSimNode* rSimNode::ResIterAdapter::Parent(rSimNode* n) { return IsComponent(n) ? nullptr : n->parent; }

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
  for (rFunctionality* f = o.functionalities_.head; f; f = FList::Next(f)) {
    if (rFunctionality* copy = f->Clone()) functionalities_.AddTail(copy);
  }
}

rSimNode::~rSimNode() {
  delete[] name_;
  name_ = nullptr;
  element_.SetGeometry(nullptr);
  delete geometry_;
  geometry_ = nullptr;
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
  cls->SetName(name);
}

const char* rSimNode::GetClassName() {
  rSimNodeClass* cls = Class();
  if (!rASSERT(cls)) return nullptr;
  return cls->GetName().c_str();
}

int rSimNode::GetNodeType() { return PlainType; }

void rSimNode::SetName(const char* name) {
  delete[] name_;
  name_ = nullptr;
  if (!name || !*name) return;
  name_ = CopyText(name);
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncName, this, nullptr);
  element_.SetName(name_);
}

const char* rSimNode::GetName(rSimNodeClass* cls) {
  if (name_) return name_;
  if (!cls) return nullptr;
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
    GuardedCall(engine, f, "RestoreInitialState", [f] { f->RestoreInitialState(); });
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->Close(engine);
}

void rSimNode::Configure(rSimEngine* engine) {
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
    if (!f->TestFlag(rFunctionality::FlagInteractive)) continue;
    if (auto* interactive = dynamic_cast<rInteractive*>(f)) answer |= interactive->ProcessInteractive(event, window, hit);
  }
  return answer != 0;
}

// --- tree changes ---

void rSimNode::Detach() {
  if (parent) {
    if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncDetach, this, nullptr);
  }
  rTNode<rSimNode>::Detach();
  element_.Unlink();
}

void rSimNode::AttachTo(rSimNode* newParent) {
  if (!newParent) return;
  rTNode<rSimNode>::Detach();
  newParent->AddChild(this);
  transforms_.SetChanged(true);
  element_.Link(&newParent->element_);
}

void rSimNode::AddChild(rSimNode* child) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddChild, child, this);
  LinkNode(child, 1);
}

void rSimNode::AddLastChild(rSimNode* child) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddLastChild, child, this);
  LinkNode(child, 2);
}

void rSimNode::AddNext(rSimNode* sibling) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddNext, sibling, this);
  LinkNode(sibling, 3);
}

void rSimNode::AddPrev(rSimNode* sibling) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddPrev, sibling, this);
  LinkNode(sibling, 4);
}

void rSimNode::LinkNode(rSimNode* n, int how) {
  if (!n) return;
  // A node linked under itself or one of its own descendants would make the
  // tree a loop (and every walk endless).
  if (!rASSERT(!n->IsChild(this))) return;
  if ((how == 3 || how == 4) && n == this) return;
  n->Detach();
  switch (how) {
    case 1:
      rTNode<rSimNode>::AddChild(n);
      element_.AddChild(&n->element_);
      break;
    case 2: {
      rSimNode* last = lastAppended_.Get();
      if (!last || last->parent != this) last = firstChild;
      while (last && last->next) last = last->next;
      if (!last) {
        rTNode<rSimNode>::AddChild(n);
        element_.AddLastChild(&n->element_);
      } else {
        last->next = n;
        n->prev = last;
        n->next = nullptr;
        n->parent = this;
        // The display children follow the node children; when the previous
        // last node is also the last display child, link after it directly.
        if (last->element_.parent == &element_ && !last->element_.next)
          last->element_.AddNext(&n->element_);
        else
          element_.AddLastChild(&n->element_);
      }
      lastAppended_ = n;
      break;
    }
    case 3:
      n->parent = parent;
      n->prev = this;
      n->next = next;
      if (next) next->prev = n;
      next = n;
      if (element_.parent) element_.AddNext(&n->element_);
      break;
    case 4:
      n->parent = parent;
      n->next = this;
      n->prev = prev;
      if (prev)
        prev->next = n;
      else if (parent)
        parent->firstChild = n;
      prev = n;
      if (element_.parent) element_.AddPrev(&n->element_);
      break;
  }
  n->transforms_.SetChanged(true);
}

// --- load, numbering and evaluation walks ---

void rSimNode::ResolveFunctions() {
  ForEachFunctionality(functionalities_, [this](rFunctionality* f) {
    f->SetNode(this, false);
    f->Resolve();
    f->Associate();
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->ResolveFunctions();
}

void rSimNode::RenumberFunctions() {
  Renumber();
  ForEachFunctionality(functionalities_, [this](rFunctionality* f) { f->SetNode(this, true); });
  for (rSimNode* c = firstChild; c; c = c->next) c->RenumberFunctions();
}

void rSimNode::RemapFeatures() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->RemapFeatures(); });
  for (rSimNode* c = firstChild; c; c = c->next) c->RemapFeatures();
}

void rSimNode::EvaluateNodeTree(bool flag) {
  EvaluateTree(flag);
  ApplyAttributes();
}

void rSimNode::ApplyAttributes() {
  if (rSimNodeClass* cls = Class()) {
    rTDLinkList<rSimAttribute>& attributes = cls->Attributes();
    for (rSimAttribute* a = attributes.head; a; a = rTDLinkList<rSimAttribute>::Next(a)) a->Apply(this);
  }
  for (rSimNode* c = firstChild; c; c = c->next) c->ApplyAttributes();
}

bool rSimNode::Evaluate(rFeatureEvaluation*, bool) { return false; }

void rSimNode::EvaluateTree(bool flag) {
  Evaluate(nullptr, flag);
  for (rSimNode* c = firstChild; c; c = c->next) c->EvaluateTree(flag);
}

void rSimNode::EvaluateFunctionalityTree() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->Evaluate(); });
  for (rSimNode* c = firstChild; c; c = c->next) c->EvaluateFunctionalityTree();
}

void rSimNode::FinalizeFunctions() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->Finalize(); });
  finalized_ = true;
  for (rSimNode* c = firstChild; c; c = c->next) c->FinalizeFunctions();
}

bool rSimNode::IsUnique() { return false; }

void rSimNode::MakeUnique(bool remap) {
  if (IsUnique()) return;
  for (rSimNode* c = firstChild; c; c = c->next) c->MakeUnique(false);
  if (remap) RemapFeatures();
}

// --- token text ---

bool rSimNode::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) {
    // A block nested too deep fails the stream with a text that names the place.
    if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
    throw rMessage(rString(rxlt("Missing open curly bracket")));
  }
  rStringToken key;
  while (block.Next(key)) {
    ReadToken(s, key, nullptr);
    if (s->GetError() != rStream::NoError) break;
  }
  if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
  if (block.IsClosed()) return true;
  throw rMessage(rString(rxlt("Missing close curly brace")));
}

bool rSimNode::Write(rStream* s) {
  *s << "Node ";
  rString(rRuntimeClassName(typeid(*this))).Write(*s);
  *s << "\n{\n";
  WriteContent(s, nullptr);
  for (rSimNode* c = firstChild; c; c = c->next) c->Write(s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

bool rSimNode::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  switch (key.KeyIndex("Name:Feature:NodeClass:SharedNodeClass:Functionality:Node:Group:Resource:Joint:Id:")) {
    case 1: {  // Name
      rString name;
      name.Read(*s);
      if (!StreamGood(s)) return false;
      SetName(name.c_str());
      return true;
    }
    case 2: {  // Feature
      rFeatureNode* tree = rFeatureLoader::Load(s, "Feature", nullptr);
      if (!tree) {
        // The loader's reason (a nesting bound, a syntax error) names the place.
        rString reason = rFeatureLoader::GetLastError();
        if (reason.IsEmpty()) throw rMessage(rString(rxlt("Error reading feature")));
        throw rMessage(rString(rxlt("Error reading feature")), rMessage(reason));
      }
      if (!cls || !*cls) {
        delete tree;
        throw rMessage(rString(rxlt("Error reading feature")));
      }
      (*cls)->SetFeatureTree(tree, this);
      return s->GetError() == rStream::NoError;
    }
    case 3: {  // NodeClass
      if (!cls || !*cls) throw rMessage(rString(rxlt("Error reading class")));
      bool read = false;
      try {
        read = (*cls)->Read(s, this);
      } catch (const rMessage& m) {
        throw rMessage(rString(rxlt("Error reading class")), m);
      }
      if (!read) throw rMessage(rString(rxlt("Error reading class")));
      return s->GetError() == rStream::NoError;
    }
    case 4: {  // SharedNodeClass
      int classId = 0;
      *s >> classId;
      if (!StreamGood(s)) return false;
      rGeometry* geometry = nullptr;
      // Class ids count from 1. The class found must be of the kind the node
      // holds (a component never takes a group's class).
      rSimNodeClass* found = classId > 0 ? FindSharedNodeClass(classId, &geometry) : nullptr;
      if (!found || !cls || !*cls || typeid(*found) != typeid(**cls))
        throw rMessage(rString(rxlt("Bad shared class reference")));
      *cls = found;
      SetGeometry(geometry ? new rGeometry(*geometry) : new rGeometry);
      return true;
    }
    case 5: {  // Functionality
      if (rFunctionality* f = rSimTokens::LoadFunctionality(s, this)) functionalities_.AddTail(f);
      return s->GetError() == rStream::NoError;
    }
    case 6:
    case 7:
    case 8:
    case 9: {  // a child block
      rSimNode* child = rSimTokens::LoadNode(s, key.c_str(), this);
      if (!child) throw rMessage(rString(rxlt("Error reading node")));
      return s->GetError() == rStream::NoError;
    }
    case 10: {  // Id
      std::int32_t id = 0;
      *s >> id;
      if (!StreamGood(s)) return false;
      id_ = id;
      return true;
    }
    default:
      rSimTokens::SkipUnrecognised(s, key);
      return StreamGood(s);
  }
}

bool rSimNode::WriteContent(rStream* s, rSimNodeClass* cls) {
  if (name_) {
    *s << "Name ";
    rString(name_).Write(*s);
    *s << "\n";
  }
  if (id_ != 0) *s << "Id " << int(id_) << "\n";
  if (cls) {
    // The first node of a save to write a class writes its block; the others
    // refer back to it by class id.
    if (cls->IncrementWriteCount() == 1)
      cls->Write(s);
    else
      *s << "SharedNodeClass " << cls->GetClassId() << "\n";
  }
  for (rFunctionality* f = functionalities_.head; f; f = FList::Next(f)) f->Write(s);
  return s->GetError() == rStream::NoError;
}

// --- behaviours ---

bool rSimNode::AddFunctionality(rFunctionality* f) {
  if (!rASSERT(f)) return false;
  functionalities_.AddTail(f);
  f->SetNode(this, true);
  f->Associate();
  return true;
}

rFunctionality* rSimNode::RemoveFunctionality(rFunctionality* f) {
  if (!rASSERT(f)) return nullptr;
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
  if (!modified) return;
  for (rSimNode* c = firstChild; c; c = c->next) c->SetModified(true);
}

bool rSimNode::MigrateFromNode(rSimNode* old) {
  if (!rASSERT(old && old != this)) return false;
  rSimResource* r = old->GetResource();
  const char* oldName = old->GetName(nullptr);
  char* name = CopyText(oldName);
  delete[] name_;
  name_ = name;
  if (name_) element_.SetName(name_);
  SetResource(r);
  if (r) {
    r->SignalSyncronization(SyncMigrate, old, this);
    r->GetNodeResolver()->SetValid(false);
  }
  finalized_ = old->finalized_;
  geometry_->ShareFrom(*old->geometry_);
  element_.SetGeometry(geometry_);
  while (rFunctionality* f = old->functionalities_.head) {
    old->functionalities_.Remove(f);
    functionalities_.AddTail(f);
    f->SetNode(this, true);
  }
  Detach();
  TakePlace<rSimNode>(this, old);
  TakePlace<rDsgNode>(&element_, &old->element_);
  delete old;
  if (r) r->GetNodeResolver()->SetValid(true);
  return true;
}

// --- updates ---

double rSimNode::CurrentTime(double t) {
  if (t >= 0.0) return t;
  if (Kinetra* k = SimulationOf(this)) return k->GetEngine()->GetTime();
  return t;
}

void rSimNode::Update(double t, UpdateOptions o) {
  if (!finalized_) return;
  t = CurrentTime(t);
  ForEachFunctionality(functionalities_, [t](rFunctionality* f) { f->Update(t); });
  UpdateNode(t, o);
  for (rSimNode* c = firstChild; c; c = c->next) c->Update(t, o);
}

namespace {

// The chain from the root down to n.
std::vector<rSimNode*> PathFromRoot(rSimNode* n) {
  std::vector<rSimNode*> chain;
  for (; n; n = n->GetParent()) chain.push_back(n);
  return std::vector<rSimNode*>(chain.rbegin(), chain.rend());
}

void UpdateChainMatrices(const std::vector<rSimNode*>& chain, bool force) {
  bool changed = false;
  rMatrix parentWorld;
  for (rSimNode* n : chain) {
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

// --- copies ---

rSimNode* rSimNode::CloneTree(rSimNode* newParent) {
  if (!newParent) RenumberNodes();
  rSimNode* copy = Clone();
  if (!copy) {
    if (!newParent) ResetNodeNumbering();
    return nullptr;
  }
  if (newParent) newParent->AddLastChild(copy);
  for (rSimNode* c = firstChild; c; c = c->next) c->CloneTree(copy);
  if (newParent) return copy;
  copy->ResolveFunctions();
  copy->UpdateInterfaceConnections();
  copy->RenumberFunctions();
  copy->ResetNodeNumbering();
  ResetNodeNumbering();
  copy->FinalizeFunctions();
  copy->EvaluateTree(true);
  return copy;
}

rSimNode* rSimNode::SharedCloneTree(rSimNode* newParent, bool force) {
  if (!newParent) RenumberNodes();
  rSimNode* copy = SharedClone(force);
  if (!copy) {
    if (!newParent) ResetNodeNumbering();
    return nullptr;
  }
  if (newParent) newParent->AddLastChild(copy);
  for (rSimNode* c = firstChild; c; c = c->next) c->SharedCloneTree(copy, force);
  if (newParent) return copy;
  copy->ResolveFunctions();
  copy->UpdateInterfaceConnections();
  copy->RenumberFunctions();
  copy->ResetNodeNumbering();
  ResetNodeNumbering();
  copy->EvaluateFunctionalityTree();
  copy->FinalizeFunctions();
  return copy;
}

// --- numbering and references ---

namespace {

struct Numbering {
  int nodes = 1;
};

void RenumberOne(rSimNode* n, void* data) {
  Numbering* numbering = static_cast<Numbering*>(data);
  if (rSimNodeClass* cls = n->Class()) {
    if (cls->GetClassId() == 0) {
      cls->SetClassId(++rSimNodeClass::ClassCounter());
      cls->SetWriteCount(0);
    }
  }
  n->SetId(numbering->nodes++);
  n->Renumber();
  ForEachFunctionality(n->Functionalities(), [n](rFunctionality* f) { f->SetNode(n, true); });
}

void ResetOne(rSimNode* n, void*) {
  n->SetId(0);
  if (rSimNodeClass* cls = n->Class()) cls->SetClassId(0);
}

}  // namespace

namespace {

// The first node read with each class id, so that a layout whose classes are
// shared by many nodes reads in linear time: a shared class reference would
// otherwise walk the tree from its root. Entries are weak and checked on use
// (node alive, in the same tree, its class still carrying the id), and
// numbering clears the index, since it gives every class a new id.
thread_local std::unordered_map<int, rTSmartPtr<rSimNode>> classIndex;

rSimNode* IndexedClassNode(rSimNode* root, int classId) {
  auto it = classIndex.find(classId);
  if (it == classIndex.end()) return nullptr;
  rSimNode* n = it->second.Get();
  rSimNodeClass* cls = n ? n->Class() : nullptr;
  if (cls && cls->GetClassId() == classId && n->GetWorldRootNode() == root) return n;
  classIndex.erase(it);
  return nullptr;
}

}  // namespace

void rSimNode::NoteClassId(rSimNode* node, int classId) {
  if (!node || classId <= 0) return;
  // The first node read with the id comes first in the tree; keep it.
  if (IndexedClassNode(node->GetWorldRootNode(), classId)) return;
  classIndex[classId] = node;
}

void rSimNode::RenumberNodes() {
  classIndex.clear();
  rSimNodeClass::ClassCounter() = 0;
  Numbering numbering;
  Walk(RenumberOne, &numbering);
}

void rSimNode::ResetNodeNumbering() {
  classIndex.clear();
  GetWorldRootNode()->Walk(ResetOne, nullptr);
}

rSimNode* rSimNode::ResolveNode(std::uintptr_t id) {
  if (id == 0 || id > std::uintptr_t(INT32_MAX)) return nullptr;
  return FindPreOrder(GetWorldRootNode(),
                      [id](rSimNode* n) { return n->GetNodeType() != WorldType && n->GetId() == std::int32_t(id); });
}

namespace {

// The behaviours of n's component from n: n's own, then its children that
// belong to the same component (so nested components and plain nodes are
// not entered), depth first.
template <class Match>
rFunctionality* FindInComponent(rSimNode* n, Match match) {
  for (rFunctionality* f = n->Functionalities().head; f; f = FList::Next(f))
    if (match(f)) return f;
  rSimResource* r = n->GetResource();
  if (!r) return nullptr;
  for (rSimNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetResource() != r) continue;
    if (rFunctionality* f = FindInComponent(c, match)) return f;
  }
  return nullptr;
}

}  // namespace

rFunctionality* rSimNode::ResolveFunctionality(std::uintptr_t id) {
  if (id == 0 || id > std::uintptr_t(INT32_MAX)) return nullptr;
  return FindInComponent(this, [id](rFunctionality* f) { return f->GetId() == std::int32_t(id); });
}

rFunctionality* rSimNode::FindFunctionality(const char* name) {
  if (!name) return nullptr;
  return FindInComponent(this, [name](rFunctionality* f) {
    const char* n = f->GetName();
    return n && std::strcmp(n, name) == 0;
  });
}

// --- interfaces ---

rSimInterface* rSimNode::IterateInterfaces(rSimInterface* after) {
  rFunctionality* f = after ? FList::Next(after) : functionalities_.head;
  for (; f; f = FList::Next(f))
    if (rSimInterface* i = dynamic_cast<rSimInterface*>(f)) return i;
  return nullptr;
}

void rSimNode::UpdateInterfaceConnections() {
  rTQTable<rSimNode*> nodes;
  Walk(CollectNodeHelper, &nodes);
  for (int i = 0; i < nodes.Count(); ++i) {
    rSimNode* n = nodes[i];
    for (rSimInterface* s = n->IterateInterfaces(nullptr); s; s = n->IterateInterfaces(s)) s->UpdateConnection();
  }
}

// --- tree queries ---

rSimNode* rSimNode::GetWorldRootNode() {
  rSimNode* n = this;
  while (n->parent) n = n->parent;
  return n;
}

rSimNodeClass* rSimNode::FindSharedNodeClass(int classId, rGeometry** geometry) {
  rSimNode* root = GetWorldRootNode();
  rSimNode* found = IndexedClassNode(root, classId);
  if (!found) {
    found = FindPreOrder(root, [classId](rSimNode* n) {
      rSimNodeClass* cls = n->Class();
      return rASSERT(cls) && cls->GetClassId() == classId;
    });
    if (!found) return nullptr;
    NoteClassId(found, classId);
  }
  if (geometry) *geometry = found->GetGeometry();
  return found->Class();
}

bool rSimNode::GetNodeSelected() { return element_.IsSelected(); }

void rSimNode::SetNodeSelected(bool selected) { element_.SetSelected(selected); }

bool rSimNode::GetAnyParentSelected() {
  for (rSimNode* n = parent; n; n = n->parent)
    if (n->GetNodeSelected()) return true;
  return false;
}

bool rSimNode::IsChild(rSimNode* q) {
  for (; q; q = q->parent)
    if (q == this) return true;
  return false;
}

int rSimNode::CountNodes() {
  int count = 0;
  Walk(CountNodesHelper, &count);
  return count;
}

rSimAttribute* rSimNode::FindAttributeType(const char* type) {
  rSimNodeClass* cls = Class();
  if (!cls || !type) return nullptr;
  for (rSimAttribute* a = cls->Attributes().head; a; a = rTDLinkList<rSimAttribute>::Next(a))
    if (std::strcmp(a->GetTypeName(), type) == 0) return a;
  return nullptr;
}

void rSimNode::UnAssociateAll() {
  rSimResource* r = GetResource();
  if (!r) return;
  rSimNode* root = r;
  for (ResIterator it = ResIterator::Begin(root); !it.AtEnd(); ++it)
    ForEachFunctionality((*it).functionalities_, [](rFunctionality* f) { f->UnAssociate(); });
}

// --- part hand-off ---

// Hands part to holder (whose node is g) where it stands: both paths are
// brought up to date at t (force: even when nothing is marked changed) and
// the part's matrix becomes relative to g.
void rSimNode::HandOver(rSimResource* part, rFunctionality* holder, rSimNode* g, double t, bool force) {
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
  if (event->GetType() == rSimEvent::Processing && !event->IsScheduled() && holder->TestFlag(rFunctionality::FlagOn)) {
    Kinetra* k = SimulationOf(part);
    event->Schedule(rSimEvent::Processing, k ? k->GetEngine()->GetTime() : event->GetTime());
  }
  if (!part->parent) g->AddChild(part);
}

void rSimNode::Release(rSimResource* part, rFunctionality* holder, double t) {
  if (!part) return;
  rSimNode* g = holder ? holder->GetNode() : nullptr;
  if (!rASSERT(holder && g)) return;
  HandOver(part, holder, g, t, true);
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
  if (geometry == geometry_) return;
  element_.SetGeometry(geometry);
  delete geometry_;
  geometry_ = geometry;
}

void rSimNode::CollectNodeHelper(rSimNode* node, void* data) { static_cast<rTQTable<rSimNode*>*>(data)->Add(node); }

void rSimNode::CountNodesHelper(rSimNode*, void* data) { ++*static_cast<int*>(data); }

void rSimNode::Walk(void (*f)(rSimNode*, void*), void* data) {
  f(this, data);
  for (rSimNode* c = firstChild; c; c = c->next) c->Walk(f, data);
}

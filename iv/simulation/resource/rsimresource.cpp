// The component: construction, copying, its node operations, the token keys,
// the reactions to variable changes and the tree-change signalling.
#include "simulation/resource/rsimresource.h"

#include <cstring>
#include <typeinfo>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "rt/rtsmartptr.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimnodememento.h"
#include "simulation/resource/rsimresourceclassmanager.h"

namespace {

bool IsComponentOrLink(rSimNode* n) {
  int type = n->GetNodeType();
  return type == rSimNode::ResourceType || type == rSimNode::LinkType;
}

bool SameNodeName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Pre-order from n through components and links only (nested components
// included): a node of another kind is neither visited nor entered. Stops
// at the first node for which visit answers true and answers that node.
template <class Visit>
rSimNode* WalkComponentsAndLinks(rSimNode* n, Visit&& visit) {
  if (!IsComponentOrLink(n)) return nullptr;
  if (visit(n)) return n;
  for (rSimNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* found = WalkComponentsAndLinks(c, visit)) return found;
  return nullptr;
}

// Throws "Streaming error" (with the stream's description) when the stream
// failed while a key was read.
void CheckKeyStream(rStream* s) {
  if (s->GetError() != rStream::NoError) throw rMessage(rxlt("Streaming error"), s->GetDescription(), rMessage::Highlight);
}

}  // namespace

// ---------------------------------------------------------------------------
// construction and copying

rSimResource::rSimResource() {
  class_ = new rSimResourceClass();
  // The class manager registers every new component with its new class;
  // copies share a registered class and are not registered.
  variables_.SetOwner(this, &VariableSpaceCallback);
  Visualization()->SetLevel(rDsgGroup::ComponentLevel);
  SetPart(this);
  rSimResourceClassManager::AddClass(class_.Get(), this);
}

rSimResource::rSimResource(const rSimResource& o)
    : rSimNode(o), rSimEvent(o), rDllObject(o), class_(o.class_), formatUpgraded_(o.formatUpgraded_) {
  // Only the component's own variables are copied: the borrowed ones belong
  // to the behaviours, whose clones enter their own when they associate.
  for (int i = 0; i < o.variables_.Count(); ++i) {
    rVariable* v = o.variables_[i];
    if (v && o.variables_.Owns(v)) variables_.Add(v->Clone());
  }
  variables_.SetName(o.variables_.GetName());
  variables_.SetOwner(this, &VariableSpaceCallback);
  Visualization()->SetLevel(rDsgGroup::ComponentLevel);
  SetPart(this);
  SetResolversValid();
}

rSimResource& rSimResource::operator=(const rSimResource& o) {
  if (this == &o) return *this;
  class_ = o.class_;
  SetGeometry(o.GetGeometry() ? new rGeometry(*o.GetGeometry()) : new rGeometry());
  return *this;
}

rSimResource::~rSimResource() {
  SignalSyncronization(SyncDetach, this, nullptr);
  delete memento_;
  memento_ = nullptr;
  if (rFunctionality* holder = GetHolder()) holder->Remove(this);
  UnAssociateAll();
  variableResolver_.SetValid(false);
  nodeResolver_.SetValid(false);
  functionalityResolver_.SetValid(false);
  featureResolver_.SetValid(false);
  // The node's destructor still deletes the children and the behaviours;
  // the component is gone for its listeners by then.
  batch_ = true;
}

void rSimResource::SetResolversValid() {
  nodeResolver_.SetValid(true);
  functionalityResolver_.SetValid(true);
  featureResolver_.SetValid(true);
}

// ---------------------------------------------------------------------------
// node operations

void rSimResource::Renumber() { nextFunctionalityId_ = 1; }

void rSimResource::SetInternalState() {
  // A component that is not held as a part records its placement here (its
  // memento) before its behaviours record theirs; that record makes it
  // static. One that has a memento records into it again.
  if (!memento_ && !IsContained()) memento_ = new rSimNodeMemento(this);
  if (memento_) memento_->SetState();
  rSimNode::SetInternalState();
}

void rSimResource::RestoreInternalState() {
  rSimNode::RestoreInternalState();
  // The recorded placement is put back after the behaviours.
  if (memento_) memento_->RestoreState();
}

void rSimResource::ClearInternalState() {
  rSimNode::ClearInternalState();
  delete memento_;
  memento_ = nullptr;
}

void rSimResource::SetModifiedInternal() { SetInternalState(); }

rSimNodeClass* rSimResource::Class() { return class_.Get(); }

int rSimResource::GetNodeType() { return ResourceType; }

const char* rSimResource::GetName(rSimNodeClass* cls) { return rSimNode::GetName(cls ? cls : class_.Get()); }

void rSimResource::Open(rSimEngine* engine) {
  SetEngine(engine);
  rSimNode::Open(engine);
}

void rSimResource::AddChild(rSimNode* child) {
  if (!child) return;
  rSimNode::AddChild(child);
  if (child->GetNodeType() == LinkType) child->SetResource(this);
}

void rSimResource::AddLastChild(rSimNode* child) {
  if (!child) return;
  rSimNode::AddLastChild(child);
  if (child->GetNodeType() == LinkType) child->SetResource(this);
}

void rSimResource::ResolveFunctions() {
  SetResolversValid();
  // A behaviour's failure leaves the walk at once; the resolvers are marked
  // valid again on the way out all the same.
  struct Valid {
    rSimResource* r;
    ~Valid() { r->variableResolver_.SetValid(true); }
  } valid{this};
  rSimNode::ResolveFunctions();
}

bool rSimResource::Evaluate(rFeatureEvaluation*, bool flag) {
  rFeatureEvaluation evaluation;
  SetResolversValid();
  rRootFeature* root = class_->GetRootFeature();
  if (!rASSERT(root)) return false;
  root->SetGeometry(GetGeometry() ? GetGeometry()->AllocContainer() : nullptr);
  root->TraverseSetVariableSpace(&variables_);
  if (!root->EvaluateFeaturesBegin(&evaluation, flag)) return false;
  // Only the component node's own behaviours: the links evaluate theirs.
  for (rFunctionality* f = Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
    f->Evaluate();
    f->RemapFeatures();
  }
  return root->EvaluateFeaturesEnd(&evaluation, flag);
}

void rSimResource::FinalizeFunctions() {
  variableResolver_.SetValid(true);
  variables_.BatchBegin();
  variables_.Resolve(false);
  variables_.BatchEnd();
  rSimNode::FinalizeFunctions();
}

rSimNode* rSimResource::Clone() {
  rSimResource* copy = new rSimResource(*this);
  copy->MakeUnique(true);
  return copy;
}

rSimNode* rSimResource::SharedClone(bool force) {
  if (!force && IsContained()) return nullptr;
  return new rSimResource(*this);
}

bool rSimResource::IsUnique() { return class_->GetRefCount() == 1; }

void rSimResource::MakeUnique(bool remap) {
  if (IsUnique()) return;
  featureResolver_.SetValid(false);
  // The next evaluation fills the new geometry from the class's features.
  SetGeometry(new rGeometry());
  class_ = new rSimResourceClass(*class_);
  for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->MakeUnique(false);
  featureResolver_.SetValid(true);
  if (remap) RemapFeatures();
}

bool rSimResource::Read(rStream* s) {
  if (!rSimNode::Read(s)) return false;
  SetResolversValid();
  return true;
}

bool rSimResource::Write(rStream* s) {
  *s << "Node ";
  rString(rRuntimeClassName(typeid(*this))).Write(*s);
  *s << "\n{\n";
  // A component whose own entries failed writes nothing more: a half
  // component with its children would read back as a different tree.
  if (!WriteContent(s, nullptr)) return false;
  for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->Write(s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

bool rSimResource::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  switch (key.KeyIndex("VariableSpace:Location:", ':')) {
    case 1: {
      rString name;  // the space's name item is not kept
      name.Read(*s);
      if (!variables_.Read(s)) throw rMessage("Error while reading Resource Variables");
      CheckKeyStream(s);
      return true;
    }
    case 2: {
      *s >> Transform()->EditLocalMatrix();
      CheckKeyStream(s);
      return true;
    }
    default: {
      bool ok = cls ? rSimNode::ReadToken(s, key, cls) : ReadTokenWithClass<rSimResourceClass>(s, key, class_);
      CheckKeyStream(s);
      return ok;
    }
  }
}

bool rSimResource::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimNode::WriteContent(s, cls ? cls : class_.Get());
  rMatrix local = Transform()->GetLocalMatrix();
  *s << "Location " << local << "\n";
  variables_.Write(s);
  return s->GetError() == rStream::NoError;
}

bool rSimResource::AddFunctionality(rFunctionality* f) { return rSimNode::AddFunctionality(f); }

rFunctionality* rSimResource::RemoveFunctionality(rFunctionality* f) { return rSimNode::RemoveFunctionality(f); }

void rSimResource::SetResource(rSimResource*) {}

rSimResource* rSimResource::GetResource() { return this; }

bool rSimResource::IsContained() { return GetHolder() != nullptr; }

bool rSimResource::IsStatic() { return memento_ != nullptr; }

// ---------------------------------------------------------------------------
// component operations

int rSimResource::FindUniqueFunctionalityId() { return nextFunctionalityId_++; }

rSimNode* rSimResource::FindWorldNode(const char* name) {
  if (!name) return nullptr;
  rSimNode* root = this;
  while (root->GetParent()) root = root->GetParent();
  using Walk = rTTreeIterator<rSimNode, rTStdTreeAdapter<rSimNode>>;
  for (Walk it(root); !it.AtEnd(); ++it) {
    rSimNode* n = &*it;
    if (IsComponentOrLink(n) && SameNodeName(n->GetName(nullptr), name)) return n;
  }
  return nullptr;
}

rSimNode* rSimResource::FindResourceNode(const char* name) {
  if (!name) return nullptr;
  return WalkComponentsAndLinks(this, [name](rSimNode* n) { return SameNodeName(n->GetName(nullptr), name); });
}

namespace {

int CountInterfaces(rSimNode* root, bool connectedOnly) {
  int count = 0;
  WalkComponentsAndLinks(root, [&](rSimNode* n) {
    for (rFunctionality* f = n->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      auto* i = dynamic_cast<rSimInterface*>(f);
      if (i && (!connectedOnly || i->IsConnected())) ++count;
    }
    return false;
  });
  return count;
}

}  // namespace

int rSimResource::InterfaceCount() { return CountInterfaces(this, false); }

int rSimResource::ConnectedInterfaceCount() { return CountInterfaces(this, true); }

rFeatureNode* rSimResource::FindFrameFeature(const char* name) {
  if (!name) return nullptr;
  class_.operator->();  // an empty class reference is a fault
  // Only this component's own nodes: nested components and nodes that
  // belong to no component are neither searched nor entered.
  rFeatureNode* found = nullptr;
  auto search = [&](auto&& self, rSimNode* n) -> bool {
    if (n->GetResource() != this) return false;
    if (rSimNodeClass* cls = n->Class()) found = cls->FindFrameFeature(name);
    if (found) return true;
    for (rSimNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
      if (self(self, c)) return true;
    return false;
  };
  search(search, this);
  return found;
}

rFeatureNode* rSimResource::FindNamedFeature(const char* name) {
  if (!name) return nullptr;
  class_.operator->();
  rFeatureNode* found = nullptr;
  WalkComponentsAndLinks(this, [&](rSimNode* n) {
    if (rSimNodeClass* cls = n->Class()) found = cls->FindNamedFeature(name);
    return found != nullptr;
  });
  return found;
}

rFeatureNode* rSimResource::FindGeoFeature(const rGeoSet* set) {
  if (!set) return nullptr;
  class_.operator->();
  rFeatureNode* found = nullptr;
  WalkComponentsAndLinks(this, [&](rSimNode* n) {
    if (rSimNodeClass* cls = n->Class()) found = cls->FindGeoSetFeature(set);
    return found != nullptr;
  });
  return found;
}

rFunctionality* rSimResource::FindFunctionalityByTest(FunctionalityTest test, void* user) {
  if (!test) return nullptr;
  for (FunctionalityIterator it = FuncBegin(), end = FuncEnd(); it != end; ++it)
    if (test(&*it, user)) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------------------
// tree-change signalling

void rSimResource::BeginSyncronizationBatch() { batch_ = true; }

void rSimResource::EndSyncronizationBatch() {
  batch_ = false;
  SignalSyncronization(SyncBatch, nullptr, nullptr);
}

void rSimResource::SignalSyncronization(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other) {
  if (!batch_) syncEvent_.Signal(kind, node, other);
}

// ---------------------------------------------------------------------------
// variables

int rSimResource::OnVariableValueChanged(rVariable* v) {
  if (!v) return 0;
  unsigned flags = v->GetFlags();
  if (flags & rVariable::Rebuild) {
    // A shared class is copied before the parameter reshapes it.
    if (!IsUnique()) MakeUnique(true);
    EvaluateNodeTree(true);
  }
  if (flags & rVariable::Reconfigure) Configure(nullptr);
  if (flags & rVariable::Update) {
    rSimEngine* engine = GetEngine();
    Kinetra* simulation = engine ? engine->GetSimulation() : nullptr;
    // A running simulation moves the tree on its own next update.
    if (!(simulation && simulation->IsRunning())) Update(engine ? engine->GetTime() : -1.0, UpdateOptions(0));
  }
  return 0;
}

void rSimResource::VariableSpaceCallback(void* owner, rVariable* v) {
  if (!owner || !v) return;
  static_cast<rSimResource*>(owner)->OnVariableValueChanged(v);
}

void rSimResource::CollectInto(rSimNode* node, void* components) {
  if (auto* r = dynamic_cast<rSimResource*>(node)) static_cast<std::vector<rSimResource*>*>(components)->push_back(r);
}

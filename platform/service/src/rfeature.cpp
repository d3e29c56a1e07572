/*
 * A tree of features with named parameters is evaluated into geometry sets and stored as nested
 * text blocks. An evaluation walks down from a feature with an rFeatureEvaluation that carries the
 * transform and int stacks, and the sets made on the way go into the root's rGeoContainer, marked
 * with the feature that made them. That mark is how a later evaluation finds the old sets to
 * remove, so the root needs its geometry before sets can be kept. Changes in the tree are
 * signalled through the root's event, and the loader builds features by class name from a
 * registry.
 */
#include "service/rfeature.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rtokenblock.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncutil.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rmessage.h"

namespace {

// One switch for the whole process: while it is on, OnParameterChanged updates the feature at
// once.
bool gDirectEvaluation = false;

// Parameter name lists end with a null pointer, so a class without parameters still needs this one
// entry.
const char* const kNoParameters[] = {nullptr};

// A failed feature block: the text goes to the loader's status.
struct LoadError {
  rString text;
  rString detail;
};

// Kept per thread, so loads on different threads do not overwrite each other's text; Load clears
// it on entry.
thread_local rString tlLastError;

// The mutex guards creators once the registry has been set up.
struct Registry {
  std::mutex mutex;
  std::map<rString, rFeatureLoader::Creator> creators;
};

}  // namespace

// rfeatures.cpp
void rEnterBuiltInFeatures(std::map<rString, rFeatureLoader::Creator>& creators);

namespace {

Registry& GetRegistry() {
  static Registry registry;
  // Runs once, on the first call, and needs no lock because the language makes other threads wait
  // for a static's initialisation. For the same reason rEnterBuiltInFeatures must not come back
  // through GetRegistry.
  static const bool builtIns = (rEnterBuiltInFeatures(registry.creators), true);
  (void)builtIns;
  return registry;
}

// Messages go to the context tied to the stream, or to the general one if the stream has none.
rMessageContext* ContextOf(rStream* s) {
  rMessageContext* c = rMessageContext::GetFrom(s);
  return c ? c : rMessageContext::Get();
}

bool IsParameterName(const rFeatureNode& f, const rString& key) {
  for (const char* const* n = f.GetParameterNames(); *n; ++n)
    if (key == *n) return true;
  return false;
}

}  // namespace

// --------------------------------------------------------- rFeatureEvaluation

rFeatureEvaluation::rFeatureEvaluation() : transforms_(1, rMatrix()), ints_(1, 0) {}

// Each entry is already the full product down to its level, so the top alone places a set: pushing
// A and then B leaves A * B on top.
void rFeatureEvaluation::PushTransform(const rMatrix& local) { transforms_.push_back(transforms_.back() * local); }

// The entry made by the constructor stays, however often this is called, so back() has something
// to return.
void rFeatureEvaluation::PopTransform() {
  if (transforms_.size() > 1) transforms_.pop_back();
}

void rFeatureEvaluation::PopInt() {
  if (ints_.size() > 1) ints_.pop_back();
}

// --------------------------------------------------------------- rFeatureNode

rFeatureNode::rFeatureNode() { space_.SetOwner(this, &rFeatureNode::OnParameterChanged); }

// Only variables that the other space owns are cloned. The change callback is set last, with this
// copy as the owner, so that later changes reach the copy and not the original.
rFeatureNode::rFeatureNode(const rFeatureNode& o) : rTNode<rFeatureNode>(o), name_(o.name_), id_(o.id_) {
  for (int i = 0; i < o.space_.Count(); ++i) {
    rVariable* v = o.space_[i];
    if (v && o.space_.Owns(v)) space_.Add(v->Clone());
  }
  space_.SetVarSpace(o.space_.GetVarSpace());
  space_.SetOwner(this, &rFeatureNode::OnParameterChanged);
}

namespace {
// The tree being torn down on this thread and its root feature, found once
// for the whole subtree: looking it up for every dying feature would walk to
// the top each time, quadratic in the depth of the tree.
struct Teardown {
  bool active = false;
  rRootFeature* root = nullptr;
};
thread_local Teardown t_teardown;
}  // namespace

rFeatureNode::~rFeatureNode() {
  // Cut the callback first: a variable changing during destruction must not reach a feature that
  // is half gone.
  space_.SetOwner(nullptr, nullptr);
  // The features below die inside this call, still linked to the same top.
  const bool outermost = !t_teardown.active;
  // A feature with a parent finds its root here, while the links upward still hold; nested
  // destructors reuse the result.
  if (outermost) t_teardown = Teardown{true, parent ? parent->GetRootFeature() : nullptr};
  // A feature without a parent that dies during another tree's teardown must not report to that
  // tree's root.
  rRootFeature* root = parent ? t_teardown.root : nullptr;
  DeleteChildren();
  if (outermost) t_teardown = Teardown{};
  // The address is kept only to be compared with the marks on the sets.
  if (root && !root->IsDying()) {
    // The generated sets stay in the root's geometry (which may already be
    // gone); the next evaluation of the root removes them.
    root->deadFeatures_.push_back(this);
    // Listeners may tear down other trees: they start a teardown of their own.
    const Teardown outer = std::exchange(t_teardown, Teardown{});
    // Listeners get a feature whose derived part and children are already destroyed, so virtual
    // calls on it end in rFeatureNode's own versions.
    root->GetEvent().Signal(Deleted, this, parent);
    t_teardown = outer;
  }
}

int rFeatureNode::GetChildCount() const {
  int n = 0;
  for (rFeatureNode* c = firstChild; c; c = c->next) ++n;
  return n;
}

// Gives null for an index past the end and for a negative one, which skips the loop and fails the
// test for 0.
rFeatureNode* rFeatureNode::GetChild(int i) const {
  rFeatureNode* c = firstChild;
  for (; c && i > 0; --i) c = c->next;
  return i == 0 ? c : nullptr;
}

// A node counts as its own ancestor, which Attach relies on to refuse a node as its own child.
bool rFeatureNode::IsAncestorOf(const rFeatureNode* node) const {
  for (; node; node = node->parent)
    if (node == this) return true;
  return false;
}

// Refuses null and a node that is this feature or lies above it, since that would close the tree
// into a ring. On false nothing has changed and the caller still has the node.
bool rFeatureNode::Attach(rFeatureNode* node, bool last) {
  if (!node || node->IsAncestorOf(this)) return false;
  // Read before the relinking below, which sets a new parent.
  bool moved = node->parent != nullptr;
  if (!last) {
    AddChild(node);
  } else {
    // Detach before looking for the tail: if node is already the last child here, the search would
    // otherwise find node itself and link it to itself.
    node->Detach();
    rFeatureNode* tail = firstChild;
    while (tail && tail->next) tail = tail->next;
    node->parent = this;
    node->prev = tail;
    node->next = nullptr;
    if (tail)
      tail->next = node;
    else
      firstChild = node;
  }
  if (rRootFeature* root = GetRootFeature()) {
    // Rebuild is sent only when a node that had no parent goes directly under the root; a new node
    // placed deeper is signalled as Moved, like one that changes place.
    if (!root->IsDying()) root->GetEvent().Signal(this == root && !moved ? Rebuild : Moved, node, this);
  }
  return true;
}

bool rFeatureNode::AddLastChild(rFeatureNode* node) { return Attach(node, true); }
bool rFeatureNode::AddFirstChild(rFeatureNode* node) { return Attach(node, false); }

// CloneSelf supplies the feature itself, and the children are cloned recursively and appended,
// which keeps their order. The caller gets a tree without a parent.
rFeatureNode* rFeatureNode::Clone() const {
  rFeatureNode* copy = CloneSelf();
  for (rFeatureNode* c = firstChild; c; c = c->next) copy->Attach(c->Clone(), true);
  return copy;
}

rRootFeature* rFeatureNode::GetRootFeature() {
  rFeatureNode* n = this;
  while (n->parent) n = n->parent;
  // A flag rather than GetType: this runs while features are being destroyed.
  return n->isRoot_ ? static_cast<rRootFeature*>(n) : nullptr;
}

// --- variables ---

void rFeatureNode::TraverseSetVariableSpace(rVariableSpace* base) {
  for (auto it = Begin(); !it.AtEnd(); ++it) {
    rFeatureNode& f = *it;
    f.space_.SetVarSpace(base);
    // Expressions compiled against the old base must look their names up again.
    f.space_.Resolve(true);
  }
}

const char* const* rFeatureNode::GetParameterNames() const { return kNoParameters; }

void rFeatureNode::AddParameter(const char* name, const char* defaultText) {
  space_.Add(new rExpressionVariable(name, defaultText));
}

// Variables in the space that are not on the class's parameter list are not reachable here, even
// if the name matches.
rVariable* rFeatureNode::GetParameterVariable(const char* name) const {
  rString key(name);
  if (!IsParameterName(*this, key)) return nullptr;
  return space_.rVariableSpace::Find(name);
}

rString rFeatureNode::GetParameter(const char* name) const {
  auto* v = dynamic_cast<rExpressionVariable*>(GetParameterVariable(name));
  return v ? v->GetExpression() : rString();
}

// True means that the text was taken, not that it compiles; false means no such parameter or one
// that is not an expression.
bool rFeatureNode::SetParameter(const char* name, const rString& text) {
  auto* v = dynamic_cast<rExpressionVariable*>(GetParameterVariable(name));
  if (!v) return false;
  try {
    v->SetExpression(text.c_str());
  } catch (const std::exception&) {
    // The text is kept; it may compile once the feature is bound to the
    // component's variables, and evaluation reports it if it still fails.
  }
  return true;
}

namespace {

// The value of an expression variable as a double; false when it has none.
bool ValueAsDouble(rVariable* v, double& out) {
  if (!v) return false;
  // Asking for the value may throw when the expression fails; the callers catch that and report
  // it.
  void* p = v->GetPtr();
  const rFuncUtil* t = v->GetValType();
  if (!p || !t) return false;
  if (t == rTFuncUtil<double>::GetGlobal()) out = *static_cast<double*>(p);
  else if (t == rTFuncUtil<int>::GetGlobal()) out = *static_cast<int*>(p);
  else if (t == rTFuncUtil<bool>::GetGlobal()) out = *static_cast<bool*>(p) ? 1.0 : 0.0;
  else return false;
  return true;
}

void ReportEvaluation(const rFeatureNode& f, const char* parameter, const std::exception& e) {
  rString text = rLocalText("Error evaluating feature") + ": " + f.GetName() + " (" + parameter + ")";
  const auto* re = dynamic_cast<const rException*>(&e);
  rMessageContext::Get()->AddWarning(rMessage(text, re ? re->GetError() : rString(e.what()), rMessage::Highlight));
}

}  // namespace

// The default stands in for a missing parameter, one without a value, one of another type and one
// that fails; only a failure adds a warning.
double rFeatureNode::GetDoubleParameter(const char* name, double def) const {
  double d = def;
  try {
    if (!ValueAsDouble(GetParameterVariable(name), d)) return def;
  } catch (const std::exception& e) {
    ReportEvaluation(*this, name, e);
    return def;
  }
  return d;
}

int rFeatureNode::GetIntParameter(const char* name, int def) const {
  double d = 0.0;
  try {
    if (!ValueAsDouble(GetParameterVariable(name), d)) return def;
  } catch (const std::exception& e) {
    ReportEvaluation(*this, name, e);
    return def;
  }
  // Written as a negated range so that NaN, which fails both comparisons, also gives the default.
  // The bounds keep the cast within a 32-bit int; it cuts toward zero, so 2.9 gives 2 and -2.9
  // gives -2.
  if (!(d > -2.0e9 && d < 2.0e9)) return def;
  return int(d);
}

// A vector value is accepted as a pure position. Whatever gives neither a matrix nor a vector ends
// as a default rMatrix.
rMatrix rFeatureNode::GetMatrixParameter(const char* name) const {
  rVariable* v = GetParameterVariable(name);
  if (!v) return rMatrix();
  try {
    void* p = v->GetPtr();
    const rFuncUtil* t = v->GetValType();
    if (p && t == rTFuncUtil<rMatrix>::GetGlobal()) return *static_cast<rMatrix*>(p);
    if (p && t == rTFuncUtil<rVector>::GetGlobal()) {
      rMatrix m;
      m.SetPosition(*static_cast<rVector*>(p));
      return m;
    }
  } catch (const std::exception& e) {
    ReportEvaluation(*this, name, e);
  }
  return rMatrix();
}

void rFeatureNode::OnParameterChanged(void* owner, rVariable* v) {
  auto* f = static_cast<rFeatureNode*>(owner);
  if (!f || !v) return;
  if (gDirectEvaluation) f->LocalUpdate(nullptr);
}

// --- evaluation ---

void rFeatureNode::SetDirectEvaluation(bool on) { gDirectEvaluation = on; }
bool rFeatureNode::GetDirectEvaluation() { return gDirectEvaluation; }

bool rFeatureNode::LocalEvaluateBegin(rFeatureEvaluation*, bool) { return true; }
void rFeatureNode::LocalEvaluateEnd(rFeatureEvaluation*, bool) {}

// The base takes all children in order; a class can override this to have only some of them
// evaluated.
void rFeatureNode::GetActiveChildren(std::vector<rFeatureNode*>& out) {
  out.clear();
  for (rFeatureNode* c = firstChild; c; c = c->next) out.push_back(c);
}

// False from LocalEvaluateBegin skips the children, but whoever called this still calls
// EvaluateFeaturesEnd, so LocalEvaluateEnd must cope with a begin that refused. A failing child
// does not stop its siblings; it only turns the result false.
bool rFeatureNode::EvaluateFeaturesBegin(rFeatureEvaluation* ev, bool flag) {
  if (!ev) return false;
  if (!LocalEvaluateBegin(ev, flag)) return false;
  std::vector<rFeatureNode*> children;
  GetActiveChildren(children);
  bool ok = true;
  for (rFeatureNode* c : children) {
    // The depths are noted per child: if a child pushes two transforms and pops none, both are
    // dropped before the next sibling starts.
    int transforms = ev->GetTransformDepth();
    int ints = ev->GetIntDepth();
    if (!c->EvaluateFeaturesBegin(ev, flag)) ok = false;
    c->EvaluateFeaturesEnd(ev, flag);
    // A child leaves the stacks as it found them, whatever it did.
    while (ev->GetTransformDepth() > transforms) ev->PopTransform();
    while (ev->GetIntDepth() > ints) ev->PopInt();
  }
  return ok;
}

bool rFeatureNode::EvaluateFeaturesEnd(rFeatureEvaluation* ev, bool flag) {
  if (!ev) return false;
  LocalEvaluateEnd(ev, flag);
  return true;
}

// Evaluates this subtree again on its own, without the rest of the tree. It fails if there is no
// root or the root has no geometry.
bool rFeatureNode::LocalUpdate(rFeatureEvaluation* ev) {
  // An operation above makes its geometry from this subtree's: it must be
  // made again as a whole.
  rFeatureNode* top = nullptr;
  for (rFeatureNode* n = parent; n; n = n->parent)
    if (n->UsesChildGeometry()) top = n;
  // The loop kept the highest such ancestor, so nothing above it can redirect again and the
  // recursion goes one level deep.
  if (top) return top->LocalUpdate(ev);
  rRootFeature* root = GetRootFeature();
  if (!root || !root->GetGeometry()) return false;
  // The old sets must go first, or the evaluation would add the new ones beside them.
  DeleteFeatureVisualization(true);
  rFeatureEvaluation local;
  if (ev) local.SetMode(ev->GetMode());
  // The walk starts below the ancestors, so their transforms are put on the stack beforehand:
  // under a parent that shifts by 10 in X, this feature starts with that shift.
  if (parent && parent != root) local.PushTransform(parent->GetFullPathTransformation());
  bool ok = EvaluateFeaturesBegin(&local, true);
  EvaluateFeaturesEnd(&local, true);
  // Sent even when the evaluation failed, because the old sets are gone by then.
  SignalSyncronization(Changed, this, nullptr);
  return ok;
}

rMatrix rFeatureNode::GetLocalTransform() const { return rMatrix(); }

// Multiplies from the top of the tree down to this feature, its own transform included; the chain
// is gathered upward and so is read in reverse.
rMatrix rFeatureNode::GetFullPathTransformation() {
  std::vector<rFeatureNode*> chain;
  for (rFeatureNode* n = this; n; n = n->parent) chain.push_back(n);
  rMatrix m;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) m *= (*it)->GetLocalTransform();
  return m;
}

// One child that refuses makes the whole subtree refuse, and a feature without children agrees.
// Only the outermost call fills in container, as the children are asked with null.
bool rFeatureNode::GeometryOptimizationPossible(rFeatureEvaluation* ev, rGeoContainer** container) {
  if (container) {
    rRootFeature* root = GetRootFeature();
    *container = root ? root->GetGeometry() : nullptr;
  }
  for (rFeatureNode* c = firstChild; c; c = c->next)
    if (!c->GeometryOptimizationPossible(ev, nullptr)) return false;
  return true;
}

void rFeatureNode::DeleteFeatureVisualization(bool recursive) {
  rRootFeature* root = GetRootFeature();
  rGeoContainer* geo = root ? root->GetGeometry() : nullptr;
  if (!geo) return;
  std::unordered_set<const void*> owners{this};
  if (recursive)
    for (auto it = Begin(); !it.AtEnd(); ++it) owners.insert(&*it);
  // Backwards, so that removing set i does not shift the sets still to be visited.
  for (int i = geo->Count() - 1; i >= 0; --i) {
    rGeoSet* set = geo->GetSet(i);
    if (set && set->GetFeatureObject() && owners.count(set->GetFeatureObject())) {
      geo->RemoveSet(set);
      delete set;
    }
  }
}

// Takes over the set: it goes to the root's geometry or, if there is none, is deleted here. After
// a null result the caller must not touch it again.
rGeoSet* rFeatureNode::EmitNewSet(rFeatureEvaluation* ev, rGeoSet* set) {
  if (!set) return nullptr;
  rRootFeature* root = GetRootFeature();
  rGeoContainer* geo = root ? root->GetGeometry() : nullptr;
  if (!geo) {
    delete set;
    return nullptr;
  }
  if (ev && ev->GetTransform() != rMatrix()) set->Transform(ev->GetTransform());
  // Without this mark the set would count as made by others, and later evaluations would leave it
  // in place.
  set->SetFeatureObject(this);
  geo->AddSet(set, true);
  return set;
}

// The given set stays with the caller; a clone is emitted and linked back to its source.
rGeoSet* rFeatureNode::EmitSet(rFeatureEvaluation* ev, const rGeoSet& set) {
  rGeoSet* copy = EmitNewSet(ev, set.Clone());
  if (copy) copy->SetLinkedSet(const_cast<rGeoSet*>(&set));
  return copy;
}

// --- synchronisation ---

rFeatureNode::SyncEvent* rFeatureNode::GetSyncronizationEvent() {
  rRootFeature* root = GetRootFeature();
  return root ? &root->GetEvent() : nullptr;
}

void rFeatureNode::SignalSyncronization(NodeSyncronization kind, rFeatureNode* node, rFeatureNode* other) {
  rRootFeature* root = GetRootFeature();
  if (root && !root->IsDying()) root->GetEvent().Signal(kind, node, other);
}

// --- text form ---

bool rFeatureNode::ReadToken(const rString&, rStream*) { return false; }

bool rFeatureNode::WriteContent(rStream* s) const { return s && s->GetError() == rStream::NoError; }

// Writes the block that ReadBlock reads: class name, then name, id, parameters, the class's own
// content and the children, nested in the same form. The result reflects the stream's error state
// after the last write.
bool rFeatureNode::Write(rStream* s) const {
  if (!s) return false;
  *s << "Feature ";
  rString(GetClassName()).Write(*s);
  *s << "\n{\n";
  *s << "Name ";
  name_.Write(*s);
  *s << "\nId " << id_ << "\n";
  for (const char* const* n = GetParameterNames(); *n; ++n) {
    rVariable* v = GetParameterVariable(*n);
    // A listed name without a variable is left out, as a key without a value could not be read
    // back.
    if (!v) continue;
    *s << *n << " ";
    v->WriteValue(s);
    *s << "\n";
  }
  WriteContent(s);
  for (rFeatureNode* c = firstChild; c; c = c->next) c->Write(s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

// --------------------------------------------------------------- rRootFeature

rRootFeature::rRootFeature() {
  // Set only here; GetRootFeature casts to rRootFeature on the strength of it.
  isRoot_ = true;
  SetName("Root");
}

rRootFeature::~rRootFeature() {
  // Must come before the children go: their destructors test it and then neither signal nor add to
  // deadFeatures_. Deleting them here, not in the base destructor, lets them find a root whose
  // members still exist.
  dying_ = true;
  DeleteChildren();
}

rFeatureNode* rRootFeature::CloneSelf() const {
  auto* r = new rRootFeature();
  r->SetName(GetName());
  r->SetId(GetId());
  return r;
}

void rRootFeature::SetGeometry(rGeoContainer* geometry) { geometry_ = geometry; }

bool rRootFeature::LocalEvaluateBegin(rFeatureEvaluation*, bool) {
  if (!geometry_) {
    deadFeatures_.clear();
    return true;
  }
  // Take out what the tree made last time, including the sets of features
  // deleted since; sets made by others stay. Most trees have made nothing:
  // they need no table of the features.
  bool made = false;
  for (int i = 0; i < geometry_->Count() && !made; ++i) {
    rGeoSet* set = geometry_->GetSet(i);
    made = set && set->GetFeatureObject();
  }
  if (!made) {
    deadFeatures_.clear();
    return true;
  }
  // The addresses of deleted features join those of the living, so sets left by either are found,
  // while sets marked by another tree's features stay.
  std::unordered_set<const void*> owners(deadFeatures_.begin(), deadFeatures_.end());
  deadFeatures_.clear();
  for (auto it = Begin(); !it.AtEnd(); ++it) owners.insert(&*it);
  for (int i = geometry_->Count() - 1; i >= 0; --i) {
    rGeoSet* set = geometry_->GetSet(i);
    if (set && set->GetFeatureObject() && owners.count(set->GetFeatureObject())) {
      geometry_->RemoveSet(set);
      delete set;
    }
  }
  return true;
}

void rRootFeature::LocalEvaluateEnd(rFeatureEvaluation*, bool) {}

// -------------------------------------------------------------- rFeatureLoader

namespace {

// With post false the caller has already given its own message. The section is skipped in both
// cases, and only a section that cannot be skipped ends the load.
void SkipUnknown(rStream* s, const rString& key, bool post = true) {
  if (post) ContextOf(s)->AddMessage(rLocalText("Unknown token encountered") + ": " + key);
  rString fault;
  if (!rTokenBlock::SkipSection(*s, &fault)) throw LoadError{rLocalText("File corrupted"), fault};
}

// Turns a failed stream into a LoadError, with the stream's location as the detail if it has no
// text of its own.
void CheckStream(rStream* s) {
  if (s->GetError() != rStream::NoError)
    throw LoadError{rLocalText("Streaming error"), s->GetErrorText().IsEmpty() ? s->GetLocation() : s->GetErrorText()};
}

// Declared ahead because ReadBlock and LoadFeature call each other, once per level of nesting.
rFeatureNode* LoadFeature(rStream* s);

// Keys may come in different orders and may repeat; for a repeated Name or Id the last one wins.
void ReadBlock(rFeatureNode* f, rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) {
    // A block nested too deep fails the stream with a text naming the place.
    if (!s->GetErrorText().IsEmpty()) throw LoadError{rLocalText("Syntax error"), s->GetErrorText()};
    throw LoadError{rLocalText("Syntax error"), rLocalText("\"{\" expected at") + " " + s->GetLocation()};
  }
  rStringToken t;
  for (;;) {
    // Next gives false both at the closing brace and on bad input, and IsClosed tells the two
    // apart.
    if (!block.Next(t)) {
      if (block.IsClosed()) return;
      if (!s->GetErrorText().IsEmpty()) throw LoadError{rLocalText("Syntax error"), s->GetErrorText()};
      throw LoadError{rLocalText("Syntax error"), rLocalText("Feature block not closed at") + " " + s->GetLocation()};
    }
    // The test itself consumes the comment, so its branch has nothing left to do.
    if (rTokenBlock::SkipComment(*s, t)) {
    } else if (t == "Name") {
      rString name;
      name.Read(*s);
      CheckStream(s);
      f->SetName(name);
    } else if (t == "Id") {
      int id = 0;
      *s >> id;
      CheckStream(s);
      f->SetId(id);
    } else if (t == "Feature") {
      // Null means a class that is not registered, whose block has already been skipped; reading
      // goes on with the next key.
      if (rFeatureNode* child = LoadFeature(s)) f->AddLastChild(child);
    } else if (IsParameterName(*f, t)) {
      rVariable* v = f->GetParameterVariable(t.c_str());
      if (!v->ReadValue(s)) CheckStream(s);
    } else {
      bool known = false;
      try {
        known = f->ReadToken(t, s);
      } catch (const rMessage& m) {
        // Converted so that the single handler in Load reports a feature's own reading errors like
        // the rest.
        throw LoadError{m.GetText(), m.GetDetail()};
      }
      if (!known) SkipUnknown(s, t);
    }
    CheckStream(s);
  }
}

// One block after "Feature". An unknown class is skipped with a message and
// gives null; malformed input throws LoadError.
rFeatureNode* LoadFeature(rStream* s) {
  rString cls;
  if (!cls.Read(*s)) throw LoadError{rLocalText("Syntax error"), rLocalText("Feature class expected at") + " " + s->GetLocation()};
  rFeatureNode* f = rFeatureLoader::Create(cls.c_str());
  if (!f) {
    ContextOf(s)->AddMessage(rLocalText("Unknown feature class") + ": " + cls);
    SkipUnknown(s, cls, false);
    return nullptr;
  }
  try {
    ReadBlock(f, s);
  } catch (...) {
    // Children read so far are already attached and are deleted along with f.
    delete f;
    throw;
  }
  return f;
}

}  // namespace

// The keyword must already have been read, so the stream stands at the class name. Without a
// parent the caller receives the new tree to keep.
rFeatureNode* rFeatureLoader::Load(rStream* s, const char* keyword, rFeatureNode* parent) {
  tlLastError = rString();
  (void)keyword;  // the caller has read it
  if (!s) {
    tlLastError = rLocalText("Invalid stream handle");
    return nullptr;
  }
  rFeatureNode* f = nullptr;
  try {
    f = LoadFeature(s);
    // An unknown class inside a block is merely skipped, but at the top there is nothing to
    // return, so it counts as an error.
    if (!f) {
      tlLastError = rLocalText("Error reading feature");
      return nullptr;
    }
  } catch (const LoadError& e) {
    tlLastError = e.detail.IsEmpty() ? e.text : e.text + ": " + e.detail;
    ContextOf(s)->AddError(rMessage(e.text, e.detail, rMessage::Highlight));
    return nullptr;
  }
  // Attached only once the whole tree is read: a failed load leaves the parent as it was, and a
  // good one signals once.
  if (parent) parent->AddLastChild(f);
  return f;
}

bool rFeatureLoader::Write(rStream* s, const rFeatureNode* feature) { return s && feature && feature->Write(s); }

rFeatureNode* rFeatureLoader::Create(const char* className) {
  Creator c = nullptr;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.creators.find(rString(className));
    if (it != r.creators.end()) c = it->second;
  }
  // The creator runs after the lock is released, so it may use the registry itself without a
  // deadlock.
  return c ? c() : nullptr;
}

bool rFeatureLoader::Register(const char* className, Creator creator) {
  if (!className || !creator) return false;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The first registration of a name stays: a second one, even for a built-in class, changes
  // nothing and returns false.
  return r.creators.emplace(rString(className), creator).second;
}

rString rFeatureLoader::GetLastError() { return tlLastError; }

// Writes a matrix as a chain of six calls joined by points, the position first and then the
// rotations about Z, Y and X.
rString rTransformText(const rMatrix& m) {
  double w = 0, p = 0, r = 0;
  m.GetWPR(&w, &p, &r, 0);
  const rVector pos = m.GetP();
  // Must keep the same order as names below: the angles from GetWPR are listed backwards, so r
  // goes to Rz, p to Ry and w to Rx.
  const double values[6] = {pos.x, pos.y, pos.z, r, p, w};
  const char* names[6] = {"Tx(", "Ty(", "Tz(", "Rz(", "Ry(", "Rx("};
  rString text;
  for (int i = 0; i < 6; ++i) {
    if (i) text += ".";
    text += names[i];
    // -0 reads back as 0; writing it as "-0" would only look odd.
    rString number = rDoubleToText(values[i] == 0.0 ? 0.0 : values[i]);
    // A whole number past the int range written without a point would be
    // read as an int literal, which the expression language refuses.
    if (std::fabs(values[i]) >= 2147483648.0 && !std::strpbrk(number.c_str(), ".eEni")) number += ".0";
    text += number;
    text += ")";
  }
  return text;
}

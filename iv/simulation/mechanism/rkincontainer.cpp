/*
 * Binds a kinematics to a controller's joints and to two scene nodes, and saves and loads that
 * binding. Reading may create map slots before a kinematics is known; Resolve then gives the
 * variables their resolvers, fits the map to the kinematics' joint count, fills in missing nodes
 * and publishes the secondary joints. From then on SetKinematics repeats the fitting itself, and
 * UpdateSecJoints copies computed values into the published variables. The container owns slots
 * and secondary variables, while the controller holds registrations of them, so the two are kept
 * in step whenever one is created or dropped.
 */
#include "simulation/mechanism/rkincontainer.h"

#include <cstddef>
#include <cstdio>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace {
constexpr unsigned kParameterFlag = 512;
// What one slot of a joint map takes: its variable, its entry in the map and
// its entry in the controller's variables.
constexpr std::size_t kSlotBytes = sizeof(rKinContainer::JointVar) + 2 * sizeof(void*);

// An expression that yields no matrix counts as a default-constructed one, so callers of the
// offset getters need no null check.
rMatrix ValueOf(rTExpressionVariable<rMatrix>& v) {
  const rMatrix* m = v.Evaluate();
  return m ? *m : rMatrix();
}

// The first node at the greatest depth below component, depth first in
// child order; child components and their trees are not entered.
void Deepest(rSimNode* node, int depth, rSimNode*& best, int& bestDepth) {
  // The strict comparison lets the first of several equally deep nodes win. With children A and B,
  // each holding one leaf, A's leaf at depth 2 is chosen and B's leaf, also at 2, does not replace
  // it.
  if (depth > bestDepth) {
    best = node;
    bestDepth = depth;
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (dynamic_cast<rSimResource*>(c)) continue;
    Deepest(c, depth + 1, best, bestDepth);
  }
}
}  // namespace

rKinContainer::rKinContainer(rSimController* controller, bool implicitMap)
    : rootNode_("RootNode", nullptr),
      flangeNode_("FlangeNode", nullptr),
      rootOffset_("RootOffset"),
      flangeOffset_("FlangeOffset"),
      controller_(controller),
      implicit_(implicitMap) {
  for (rVariable* v : {static_cast<rVariable*>(&rootNode_), static_cast<rVariable*>(&flangeNode_),
                       static_cast<rVariable*>(&rootOffset_), static_cast<rVariable*>(&flangeOffset_)})
    v->SetFlags(v->GetFlags() | kParameterFlag);
}

rKinContainer::rKinContainer(rSimController* controller, rKinContainer& o) : rKinContainer(controller, o.implicit_) {
  // By reference text: a copied controller finds its root and flange among
  // its own component's nodes when it is resolved.
  rootNode_.CopyFromPtrVar(&o.rootNode_);
  // Offsets are copied as expression text, so the copy evaluates its own expression and not the
  // source's current value.
  flangeNode_.CopyFromPtrVar(&o.flangeNode_);
  rootOffset_.SetExpression(o.rootOffset_.GetExpression().c_str());
  flangeOffset_.SetExpression(o.flangeOffset_.GetExpression().c_str());
}

rKinContainer::~rKinContainer() {
  ClearSecJoints();
  for (int i = map_.Count() - 1; i >= 0; --i) delete map_[i];
  map_.Clear();
}

rKinNode* rKinContainer::CreateNode(rKinChain* chain) { return new rKinNode(this, chain); }

// Registers just the four fixed variables. Map slots and secondary joints are registered where
// they are created, in NewSlot and RebuildSecJoints.
void rKinContainer::AddVars() {
  controller_->AddVariable(&rootNode_);
  controller_->AddVariable(&flangeNode_);
  controller_->AddVariable(&rootOffset_);
  controller_->AddVariable(&flangeOffset_);
}

void rKinContainer::RemVars() {
  controller_->RemoveVariable(&rootNode_);
  controller_->RemoveVariable(&flangeNode_);
  controller_->RemoveVariable(&rootOffset_);
  controller_->RemoveVariable(&flangeOffset_);
}

rSimResource* rKinContainer::GetResource() const { return controller_->GetResource(); }

// The casts in these getters let const callers use the variables' non-const access; a node getter
// returns null while its variable has no target.
rSimNode* rKinContainer::GetRootNode() const { return const_cast<NodeVar&>(rootNode_).Get(); }
rSimNode* rKinContainer::GetFlangeNode() const { return const_cast<NodeVar&>(flangeNode_).Get(); }
rMatrix rKinContainer::GetRootOffset() const { return ValueOf(const_cast<rTExpressionVariable<rMatrix>&>(rootOffset_)); }
rMatrix rKinContainer::GetFlangeOffset() const {
  return ValueOf(const_cast<rTExpressionVariable<rMatrix>&>(flangeOffset_));
}

// Slots made by ReadToken have no joint resolver yet, so the existing ones get it first.
// AdjustJointCount then gives it to the slots it adds and cuts those beyond the kinematics' joint
// count.
void rKinContainer::Resolve() {
  for (int i = 0; i < map_.Count(); ++i) map_[i]->SetSourceResolver(&controller_->GetJointResolver());
  if (GetKinematics()) AdjustJointCount(GetKinematics()->GetJointCount());
  rSimResource* component = GetResource();
  rootNode_.SetSourceResolver(controller_->GetNodeResolver());
  flangeNode_.SetSourceResolver(controller_->GetNodeResolver());
  // Defaults apply only where the variable yields no node: the component itself for the root, its
  // deepest node for the flange. A component without child nodes becomes its own flange.
  if (component && !GetRootNode()) rootNode_.Set(component);
  if (component && !GetFlangeNode()) {
    rSimNode* best = component;
    int depth = 0;
    Deepest(component, 0, best, depth);
    flangeNode_.Set(best);
  }
  // Must be set before the next call, because RebuildSecJoints publishes nothing while the
  // container is unresolved.
  resolved_ = true;
  RebuildSecJoints();
}

// The slot's name comes from the count before it is added, so name and position agree: the third
// slot is "Joint_2". The new slot is empty and has no resolver; the caller supplies these where
// needed.
rKinContainer::JointVar* rKinContainer::NewSlot() {
  char name[32];
  std::snprintf(name, sizeof name, "Joint_%d", map_.Count());
  auto* v = new JointVar(name, nullptr);
  map_.Add(v);
  if (!implicit_) controller_->AddVariable(v);
  return v;
}

// Slots leave only from the end, which keeps the remaining names equal to their positions. The
// controller lets go of the variable before it is deleted.
void rKinContainer::DropLastSlot() {
  JointVar* v = map_[map_.Count() - 1];
  if (!implicit_) controller_->RemoveVariable(v);
  delete v;
  map_.RemoveAt(map_.Count() - 1);
}

// Existing slots keep their assignment; only new ones get a default. Growing from 4 to 6 slots
// with a 5-joint controller gives slot 4 joint 4 and leaves slot 5 empty.
void rKinContainer::AdjustJointCount(int count) {
  while (map_.Count() < count) {
    const int n = map_.Count();
    JointVar* v = NewSlot();
    v->SetSourceResolver(&controller_->GetJointResolver());
    // One-to-one by default, while the controller has the joint.
    if (controller_->JointCount() >= n + 1) {
      v->Set(controller_->GetJoint(n));
      v->NotifyChange();
    }
  }
  while (map_.Count() > count) DropLastSlot();
}

// Grows the map but never shrinks it, and assigns no default joints, as the reader fills the slot
// it asked for. Slots skipped on the way stay empty. Returns the slot count, not the index.
int rKinContainer::EnsureJoint(int index) {
  while (map_.Count() <= index) NewSlot();
  return map_.Count();
}

// Before resolution this only stores the pointer, and Resolve does the fitting later.
void rKinContainer::SetKinematics(rFwdKinematics* kinematics) {
  kinematics_ = kinematics;
  if (resolved_ && kinematics) {
    AdjustJointCount(kinematics->GetJointCount());
    RebuildSecJoints();
  }
}

// Prefers the joint's original index and falls back to its current one when the original is -1. An
// empty slot or an index out of range gives -1, so callers must test for it.
int rKinContainer::GetJointIndex(int i) const {
  rSimJointInfo* joint = GetJoint(i);
  if (!joint) return -1;
  return joint->GetOriginalIndex() != -1 ? joint->GetOriginalIndex() : joint->GetIndex();
}

rSimJointInfo* rKinContainer::GetJoint(int i) const {
  JointVar* v = GetSlot(i);
  return v ? v->Get() : nullptr;
}

// Walks backwards so that removal does not shift entries still to be visited, and unregisters each
// variable before deleting it.
void rKinContainer::ClearSecJoints() {
  for (int i = secondary_.Count() - 1; i >= 0; --i) {
    controller_->RemoveVariable(secondary_[i]);
    delete secondary_[i];
    secondary_.RemoveAt(i);
  }
}

// Variables are recreated from scratch, so pointers obtained earlier from GetSecJoint are dangling
// after this call. Their order is the kinematics' own, which UpdateSecJoints relies on to match
// values by position.
void rKinContainer::RebuildSecJoints() {
  ClearSecJoints();
  rFwdKinematics* k = GetKinematics();
  if (!resolved_ || !k) return;
  for (int i = 0; i < k->GetSecondaryJointCount(); ++i) {
    const char* name = k->GetSecondaryJointName(i);
    auto* v = new rTVariable<double>(name ? name : "");
    v->UnsetFlags(4);
    secondary_.Add(v);
    controller_->AddVariable(v);
  }
}

// Copies up to the shorter of the two counts, so an object made for another kinematics cannot
// cause a read past its values. Each variable is notified after its value is set.
void rKinContainer::UpdateSecJoints(rKinObject* object) {
  if (!resolved_ || !GetKinematics() || !object) return;
  const double* values = object->GetSecondaryJoints();
  const int n = object->GetSecondaryJointCount();
  for (int i = 0; i < secondary_.Count() && i < n; ++i) {
    secondary_[i]->SetValue(values[i]);
    secondary_[i]->NotifyChange();
  }
}

// A node without a target is left out, and Resolve supplies the default after loading. Slots are
// written with their numbers, which lets ReadToken put each entry back in its place.
bool rKinContainer::WriteContent(rStream* s) {
  if (GetRootNode()) {
    *s << "RootNode ";
    rootNode_.WriteValue(s);
    *s << "\n";
  }
  if (GetFlangeNode()) {
    *s << "FlangeNode ";
    flangeNode_.WriteValue(s);
    *s << "\n";
  }
  *s << "RootOffset ";
  rootOffset_.WriteValue(s);
  *s << "\n";
  *s << "FlangeOffset ";
  flangeOffset_.WriteValue(s);
  *s << "\n";
  if (!implicit_) {
    *s << "JointMap\n{\n";
    for (int i = 0; i < map_.Count(); ++i) {
      *s << "Joint " << i << " ";
      map_[i]->WriteValue(s);
      *s << "\n";
    }
    *s << "}\n";
  }
  return s->GetError() == rStream::NoError;
}

// KeyIndex counts from 1 in the order of the list, so the cases must follow that order. An unknown
// key returns false.
bool rKinContainer::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("RootNode:FlangeNode:RootOffset:FlangeOffset:JointMap", ':')) {
    case 1: rootNode_.ReadValue(s); return s->GetError() == rStream::NoError;
    case 2: flangeNode_.ReadValue(s); return s->GetError() == rStream::NoError;
    case 3: rootOffset_.ReadValue(s); return s->GetError() == rStream::NoError;
    case 4: flangeOffset_.ReadValue(s); return s->GetError() == rStream::NoError;
    case 5: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {
        if (!(token == "Joint")) return false;
        int index = -1;
        *s >> index;
        // A negative slot names no kinematic joint: the entry is refused.
        if (s->GetError() != rStream::NoError || index < 0) return false;
        // The map grows to hold the slot, a variable of the controller for
        // each slot below it: a slot number in a file must not make the
        // reader create variables without bound.
        if (!rSimTokens::FitsTableBudget(index + 1LL, kSlotBytes)) {
          // The shift by 20 turns the byte budget into MiB for the message.
          rSimTokens::MessagesOf(s)->AddError(rString(
              rxlt("%1: joint map slot %2 is refused; its slots would take more than %3 MiB",
                   rBehaviourName(controller_).c_str(), Format("%d", index).c_str(),
                   Format("%d", int(rSimTokens::kTableBudget >> 20)).c_str())));
          return false;
        }
        // Entries may come in any order: reading slot 3 first creates slots 0 to 3, and a later
        // entry for slot 1 fills the one already there.
        EnsureJoint(index);
        if (!map_[index]->ReadValue(s)) return false;
      }
      return block.IsClosed() && s->GetError() == rStream::NoError;
    }
    default: return false;
  }
}

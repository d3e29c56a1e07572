// The joint list of the joint controller: association, the placement of
// borrowed joints, the list notifications of lending and borrowing, joint
// references and the "Joints" block. Motion is in rsimcontrollermotion.cpp.
#include "simulation/control/rsimcontroller.h"

#include <cstring>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtresolveriterator.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The markings of a published joint variable: the bits every behaviour
// variable on the property sheet carries (3), and an edit updates the
// component at once.
constexpr unsigned kJointVariableFlags = rVariable::Update | 3u;

// The joints as a walk for the resolver: the list counted and indexed.
struct JointArrayAdapter {
  static int Count(rSimController& c) { return c.JointCount(); }
  static rSimJointInfo& At(rSimController& c, int i) { return *c.GetJoint(i); }
};
using JointWalk = rTArrayIterator<rSimJointInfo, rSimController, JointArrayAdapter>;

[[noreturn]] void ThrowAssociating() { throw rMessage(rString(rxlt("Error Associating rSimController"))); }

}  // namespace

// ---------------------------------------------------------------------------
// JointResolver

rSimController::JointResolver::~JointResolver() { DismissClients(); }

// Borrowed joints take part too. The walk goes by position and stops at the first match, so of two
// joints sharing a name the later one cannot be reached this way.
void* rSimController::JointResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < controller_->JointCount(); ++i) {
    rSimJointInfo* j = controller_->GetJoint(i);
    if (j && j->Name == name) return j;
  }
  return nullptr;
}

// Ids count positions from 1: with six joints, id 6 finds position 5, while id 7 gives 6, which is
// not below the count, and GetJoint(-1) answers null.
void* rSimController::JointResolver::ResolveID(unsigned id) {
  // Id 0 wraps round to the largest number and so resolves to nothing.
  return controller_->GetJoint(id - 1u < unsigned(controller_->JointCount()) ? int(id - 1u) : -1);
}

rString rSimController::JointResolver::GetName(void* joint) {
  return joint ? static_cast<rSimJointInfo*>(joint)->Name : rString();
}

// A joint with original index 2 answers 3, wherever it stands in the list now. An original index
// of -1 means none is set, and the present index is used. The answer 0 for null matches ResolveID,
// where 0 finds nothing.
unsigned rSimController::JointResolver::GetID(void* joint) {
  if (!joint) return 0;
  auto* j = static_cast<rSimJointInfo*>(joint);
  return unsigned((j->GetOriginalIndex() == -1 ? j->GetIndex() : j->GetOriginalIndex()) + 1);
}

rPointerResolver::Iterator rSimController::JointResolver::Begin() {
  return rRefResolverIterator(JointWalk::Begin(controller_), this);
}

rPointerResolver::Iterator rSimController::JointResolver::End() {
  return rRefResolverIterator(JointWalk::End(controller_), this);
}

// ---------------------------------------------------------------------------
// construction

rSimController::rSimController()
    : highlight_(rMatReader::FindMaterial("#UNREACHABLE", true)), jointsVar_("Joints", this) {
  jointsVar_.SetFlag(rVariable::NotListed);
  AddVariable(&jointsVar_);
}

rSimController::rSimController(const rSimController& o)
    : rFunctionality(o),
      rSimExportList(o),
      engine_(o.engine_),
      endTime_(o.endTime_),
      finished_(o.finished_),
      startTime_(o.startTime_),
      motionTime_(o.motionTime_),
      mode_(o.mode_),
      highlight_(o.highlight_),
      jointsVar_("Joints", this),
      limitMode_(o.limitMode_) {
  jointsVar_.SetFlag(rVariable::NotListed);
  AddVariable(&jointsVar_);
  // The loop passes each copy's own index back to SetOwner and does not number by position, so a
  // negative placement mark survives for Finalize.
  for (int i = 0; i < JointCount(); ++i)
    if (rSimJointInfo* j = GetJoint(i)) j->SetOwner(this, j->GetIndex());
}

rSimController::~rSimController() {
  UnConnectAll();
  ClearPoint();
}

// ---------------------------------------------------------------------------
// joints

rSimJointInfo* rSimController::GetJoint(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return static_cast<rSimJointInfo*>(GetItem(i));
}

void rSimController::ReindexJoints() {
  // A negative index is a placement mark that Finalize still has to read. Numbering would
  // overwrite it, so a single mark leaves the whole list as it is.
  for (int i = 0; i < JointCount(); ++i)
    if (GetJoint(i)->GetIndex() < 0) return;
  for (int i = 0; i < JointCount(); ++i) {
    rSimJointInfo* j = GetJoint(i);
    j->SetOwner(j->GetOwner(), i);
  }
}

void rSimController::AddJoint(rSimJointInfo* joint) {
  if (!rASSERT(joint)) return;
  // Index and owner are set before AddItem because the addition may be reported to ItemAdded,
  // which compares the owner with this controller. The count is taken before appending, so the
  // first joint gets 0.
  joint->SetOriginalIndex(JointCount());
  joint->SetOwner(this, joint->GetIndex());
  AddItem(joint);
}

// ---------------------------------------------------------------------------
// association

void rSimController::Associate() {
  rFunctionality::Associate();
  try {
    rSimResource* r = GetResource();
    rVariableSpace* space = r ? r->GetVariableSpace() : nullptr;
    for (int i = 0; i < JointCount(); ++i) {
      rSimJointInfo* j = GetJoint(i);
      rSimJointInfo::JointVar& var = j->GetJointVar();
      var.SetName(j->Name.c_str());
      var.SetFlag(kJointVariableFlags);
      j->SetValueStorage(static_cast<double*>(var.GetPtr()));
      j->SetVariableSpace(space);
      j->SetOriginalIndex(i);
      // A marked joint keeps both its owner and its mark until Finalize places it. The others
      // become this controller's and take their position as index.
      if (j->GetIndex() < 0)
        j->SetOwner(j->GetOwner(), j->GetIndex());
      else
        j->SetOwner(this, i);
      SetJointValue(i, j->InitialValue);
      if (space) space->AddVar(&var);
    }
    resolver_.SetValid(true);
    SetValid();
  } catch (const rAssertFailure&) {
    throw;
  } catch (...) {
    ThrowAssociating();
  }
}

void rSimController::UnAssociate() {
  UnConnectAll();
  if (rSimResource* r = GetResource()) {
    rVariableSpace* space = r->GetVariableSpace();
    for (int i = 0; i < JointCount(); ++i) {
      rSimJointInfo* j = GetJoint(i);
      // Borrowed joints are passed over: their variable and value storage stay as they are for the
      // owner.
      if (j->GetOwner() != this) continue;
      // The joint's own variable leaves, not whichever variable happens to
      // carry its name (two joints may share one).
      space->Remove(&j->GetJointVar(), false);
      j->SetValueStorage(nullptr);
    }
  }
  rFunctionality::UnAssociate();
}

void rSimController::Finalize() {
  FindJointNodes();
  // A mark is the complement of the wanted position: index -3 gives ~(-3) = 2, so the joint is
  // swapped to position 2 and gets index 2. A swap towards the end can bring another marked joint
  // to position i, which this pass has already visited, hence the repeat. The loop ends because
  // each move turns one negative index into a non-negative one and no mark is added.
  for (bool moved = true; moved;) {
    moved = false;
    for (int i = 0; i < JointCount(); ++i) {
      rSimJointInfo* j = GetJoint(i);
      if (j->GetIndex() >= 0 || j->GetOwner() == this) continue;
      int k = ~j->GetIndex();
      if (k >= JointCount()) {
        // A mark beyond the list cannot be honoured: the joint stays where
        // it stands and takes that place.
        j->SetOwner(j->GetOwner(), i);
      } else {
        SwapItems(i, k);
        j->SetOwner(j->GetOwner(), k);
      }
      moved = true;
    }
  }
  rFunctionality::Finalize();
}

// ---------------------------------------------------------------------------
// list notifications

void rSimController::ItemAdded(rSimExportable* item) {
  // Points and interpolator were made for the old list. Listeners hear false now and true further
  // down, once the new joint is in place.
  ClearPoint();
  int a = FindItem(item);
  if (!rASSERT(a != -1)) return;
  auto* j = static_cast<rSimJointInfo*>(item);
  try {
    rSimJointInfo::JointVar& var = j->GetJointVar();
    var.SetName(j->Name.c_str());
    var.SetFlag(kJointVariableFlags);
    j->SetValueStorage(static_cast<double*>(var.GetPtr()));
    if (j->GetOwner() == this) {
      rVariableSpace* space = GetResource() ? GetResource()->GetVariableSpace() : nullptr;
      j->SetVariableSpace(space);
      if (space) space->AddVar(&var);
    }
    int last = JointCount() - 1;
    j->SetOwner(j->GetOwner(), j->GetIndex() < 0 ? j->GetIndex() : last);
    ReindexJoints();
    // The tables come before the value, since SetJointValue may paint the joint's nodes through
    // them.
    FindJointNodes();
    SetJointValue(last, j->InitialValue);
    pointEvent_.Signal(this, true);
    JointAdded(j);
  } catch (const rAssertFailure&) {
    throw;
  } catch (...) {
    ThrowAssociating();
  }
}

// Runs while the joint is still in the list, which FindItem relies on; renumbering waits for
// AfterItemRemoved. Without a resource nothing is done.
void rSimController::ItemRemoved(rSimExportable* item) {
  if (!GetResource()) return;
  ClearPoint();
  int a = FindItem(item);
  if (!rASSERT(a != -1)) return;
  auto* j = static_cast<rSimJointInfo*>(item);
  JointRemoved(j);
  rSimController* owner = j->GetOwner();
  // A borrowed joint goes back to its owner and needs its number in that owner's list again. A
  // joint of this controller is left as it is.
  if (owner && owner != this) {
    j->SetOwner(owner, a);
    if (j->GetOriginalIndex() != -1)
      j->RestoreOriginalIndex();
    else
      // Never associated by its owner: its place there is its position.
      j->SetIndex(owner->FindItem(j));
  }
}

// The joint has left the list by now, so the numbers and node tables can be rebuilt from the final
// positions. The true signal then follows the false one sent by ClearPoint in ItemRemoved.
void rSimController::AfterItemRemoved(rSimExportable* item) {
  ReindexJoints();
  FindJointNodes();
  pointEvent_.Signal(this, true);
  AfterJointRemoved(static_cast<rSimJointInfo*>(item));
}

// ---------------------------------------------------------------------------
// token block

bool rSimController::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Joints \"\"\n{\n";
  for (int i = 0; i < JointCount(); ++i) {
    rSimJointInfo* j = GetJoint(i);
    // Borrowed joints are left out, so that a joint is not written by both its owner and its
    // borrower.
    if (j->GetOwner() == this) *s << *j;
  }
  *s << "}\n";
  return s->Assert();
}

bool rSimController::ReadToken(rStream* s, rString& key) {
  if (key != "Joints") return rFunctionality::ReadToken(s, key);
  rString name;
  *s >> name;
  if (!s->Assert()) return false;
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token;
  while (block.Next(token)) {
    // One entry of another kind fails the whole block; joints read before it remain in the list.
    if (!(token == "JointInfo")) return false;
    rString className;
    *s >> className;
    if (!s->Assert()) return false;
    auto* joint = new rSimJointInfo;
    *s >> *joint;
    // The list takes the joint before the stream is checked, so a joint whose reading failed is
    // still held by the list and not lost.
    AddJoint(joint);
    if (!s->Assert()) return false;
  }
  return block.IsClosed() && s->Assert();
}

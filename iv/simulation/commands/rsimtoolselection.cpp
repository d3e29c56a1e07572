/*
 * Keeps a single picked robot frame, with the layer name given to the constructor telling a tool
 * selection from a base selection. Pick records are tested in TestItemAdd and taken over in
 * ItemAdded, and both resolve them through FrameOf. current_ is written by the item callbacks
 * alone and is a weak pointer, so it turns null when the frame dies. SetCurrentFrame builds such a
 * record and takes the same path.
 */
#include "simulation/commands/rsimtoolselection.h"

#include "foundation/rassert.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rlayer.h"
#include "simulation/control/rsimbaseframe.h"

const char* const rSimToolSelection::ClassID = "SimToolSelection";
const char* const rSimBaseSelection::ClassID = "SimBaseSelection";

rSimRobotFrameSelection::rSimRobotFrameSelection(const char* classId, const char* layer, const char* alias)
    : rFramePickSelection(classId, alias), layer_(layer) {}

rSimRobotFrameSelection::~rSimRobotFrameSelection() = default;

rSimBaseFrame* rSimRobotFrameSelection::FrameOf(const rHitInfo& hit, const char* layer) {
  const rFrame* frame = hit.GetFrame();
  if (!frame || !frame->GetUserData() || !layer) return nullptr;
  const rFrameSet* set = frame->GetSet();
  const rLayer* l = set ? set->GetLayer() : nullptr;
  if (!l || l->GetName() != layer) return nullptr;
  const auto* element = dynamic_cast<const rDsgGroup*>(hit.GetElement());
  if (!element || element->GetLevel() != rDsgGroup::BehaviourLevel) return nullptr;
  // User data carries no type, so this cast rests entirely on the layer and element tests above;
  // none of them may be dropped or moved below it.
  return static_cast<rSimBaseFrame*>(frame->GetUserData());
}

rString rSimRobotFrameSelection::GetItemName(int) const {
  rSimBaseFrame* frame = current_.Get();
  if (!rASSERT(frame)) return rString();
  return frame->GetFrame().GetName();
}

bool rSimRobotFrameSelection::TestItemAdd(rHitInfo* hit) { return hit && FrameOf(*hit, layer_); }

void rSimRobotFrameSelection::ItemAdded(rHitInfo* hit) {
  if (rSimBaseFrame* frame = hit ? FrameOf(*hit, layer_) : nullptr) current_ = frame;
}

void rSimRobotFrameSelection::ItemRemoved(rHitInfo*) { current_ = nullptr; }

rSimBaseFrame* rSimRobotFrameSelection::GetCurrentFrame() const { return current_.Get(); }

void rSimRobotFrameSelection::SetCurrentFrame(rSimBaseFrame* frame) {
  if (!frame) {
    ClearAndAddItem(nullptr);
    return;
  }
  rHitInfo hit(&frame->GetElement(), &frame->GetFrameSet());
  hit.SetFrame(&frame->GetFrame());
  // current_ is not set here: ItemAdded does it once the record has passed TestItemAdd, so a tool
  // frame given to the base selection leaves it empty.
  ClearAndAddItem(&hit);
}

rSimToolSelection::rSimToolSelection() : rSimRobotFrameSelection(ClassID, "WexTools") {}
rSimToolSelection::rSimToolSelection(const rString& alias) : rSimRobotFrameSelection(ClassID, "WexTools", alias.c_str()) {}
rSimToolSelection::~rSimToolSelection() = default;

rSimBaseSelection::rSimBaseSelection() : rSimRobotFrameSelection(ClassID, "WexBases") {}
rSimBaseSelection::rSimBaseSelection(const rString& alias) : rSimRobotFrameSelection(ClassID, "WexBases", alias.c_str()) {}
rSimBaseSelection::~rSimBaseSelection() = default;

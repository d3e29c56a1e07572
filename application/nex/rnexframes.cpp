/*
 * Ties controller frames to the scene frames that show them, and keeps the selections that hold
 * picked ones. Each frame object enters its scene frame's address in a registry when built and
 * takes it out when destroyed; the selections turn a picked scene frame back into its controller
 * frame through that registry. The connection selection stands apart, holding one functionality
 * instead of picks. The functions at the end map kind numbers to selection classes and C++ types,
 * and lead from a robot component to its controller.
 */
#include "nex/rnexframes.h"

#include <unordered_map>

#include "nex/rnexbillboards.h"
#include "scene/rdsgnode.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/nex/rnex1connection.h"

namespace {

// Scene frames carry all sorts of user data (robot frames, features), and
// a pick record may outlive its frame: a scene frame is taken for a
// controller frame only while one owns it, looked up by address without
// touching the frame.
std::unordered_map<const rFrame*, rNexFrame*>& NexFramesAlive() {
  // Local to the function, so the map exists as soon as the first frame is built, whatever the
  // initialisation order.
  static std::unordered_map<const rFrame*, rNexFrame*> alive;
  return alive;
}

}  // namespace

rNexFrame::rNexFrame(const char* material) {
  // The key is the address of a member, so the entry holds only while this object stays where it
  // was built.
  NexFramesAlive()[&frame] = this;
  frame.SetUserData(this);
  // Looked up, never made: a library without the kind's material keeps the
  // frame's default look and gains no empty material of that name.
  if (rMaterial* m = rMatReader::FindMaterial(material, false)) frame.SetMaterial(m);
}

// The body runs before the member frame is destroyed, so the registry never points at a frame
// whose storage is gone.
rNexFrame::~rNexFrame() { NexFramesAlive().erase(&frame); }

rNexFrame* rNexFrame::Of(const rFrame* frame) {
  const auto found = NexFramesAlive().find(frame);
  return found == NexFramesAlive().end() ? nullptr : found->second;
}

rNexBase::rNexBase() : rNexFrame("#NEXBASE") {}
rNexTool::rNexTool() : rNexFrame("#NEXTOOL") {}
rNexPosition::rNexPosition() : rNexFrame("#NEXPOSITION") {}

// --- selections ----------------------------------------------------------------------

const char* const rNexFrameSelection::ClassID = "NexFrameSelection";
const char* const rNexBaseSelection::ClassID = "NexBaseSelection";
const char* const rNexToolSelection::ClassID = "NexToolSelection";
const char* const rNexPositionSelection::ClassID = "NexPositionSelection";

rNexFrameSelection::rNexFrameSelection() : rNexFrameSelection(ClassID) {}
rNexFrameSelection::rNexFrameSelection(const char* classId) : rFramePickSelection(classId, classId) {}
rNexFrameSelection::~rNexFrameSelection() = default;

rNexFrame* rNexFrameSelection::GetCurrentFrame() const {
  // Only the first entry counts: if it is no controller frame the answer is null, even when later
  // entries are.
  const rHitInfo* first = Count() > 0 ? GetItem(0) : nullptr;
  return first ? rNexFrame::Of(first->GetFrame()) : nullptr;
}

void rNexFrameSelection::SetCurrentFrame(rNexFrame* frame) {
  BeginSelection();
  Clear();
  if (frame) {
    rHitInfo hit(frame->node, frame->frame.GetSet());
    // GetCurrentFrame looks up exactly this address, so the hit must carry it.
    hit.SetFrame(&frame->frame);
    AddItem(hit);
  }
  EndSelection();
  UpdateCommands();
}

// ClassID here is the derived class's own, which hides the base's, so each kind passes its own id.
rNexBaseSelection::rNexBaseSelection() : rNexFrameSelection(ClassID) {}
rNexToolSelection::rNexToolSelection() : rNexFrameSelection(ClassID) {}
rNexPositionSelection::rNexPositionSelection() : rNexFrameSelection(ClassID) {}

const char* const rNex1ConnectionSelection::ClassID = "NexConnectionSelection";

rNex1ConnectionSelection::rNex1ConnectionSelection() : rHitInfoSelection(ClassID, ClassID) {}
rNex1ConnectionSelection::~rNex1ConnectionSelection() = default;

rFunctionality* rNex1ConnectionSelection::GetConnection() const { return connection_.Get(); }

int rNex1ConnectionSelection::Count() const { return connection_.Get() ? 1 : 0; }

rString rNex1ConnectionSelection::GetItemName(int index) const {
  rFunctionality* connection = connection_.Get();
  return connection && index == 0 ? rString(connection->GetName()) : rString();
}

void rNex1ConnectionSelection::SetConnection(rFunctionality* connection) {
  BeginSelection();
  connection_ = connection;
  EndSelection();
}

const char* rNexSelectionClassOf(int kind) {
  switch (kind) {
    case NexAnyFrame: return rNexFrameSelection::ClassID;
    case NexBaseFrame: return rNexBaseSelection::ClassID;
    case NexToolFrame: return rNexToolSelection::ClassID;
    case NexPositionFrame: return rNexPositionSelection::ClassID;
    default: return nullptr;
  }
}

// Null is of no kind, not even kind 0. The casts test the object's real type, whichever selection
// holds it.
bool rNexFrameIsKind(const rNexFrame* frame, int kind) {
  if (!frame) return false;
  switch (kind) {
    case NexAnyFrame: return true;
    case NexBaseFrame: return dynamic_cast<const rNexBase*>(frame) != nullptr;
    case NexToolFrame: return dynamic_cast<const rNexTool*>(frame) != nullptr;
    case NexPositionFrame: return dynamic_cast<const rNexPosition*>(frame) != nullptr;
    default: return false;
  }
}

rSimRobotController* rNexControllerOf(rSimResource* owner) {
  rNex1Connection* link = FindNexConnection(owner);
  return link ? link->GetController() : nullptr;
}

/*
 * Edits one selected controller frame by dragging, and picks such frames in the 3D view. Open
 * fixes the reference, pick_state checks the selection, and run_state gives the world pose to the
 * application data and starts the utility. Each change then reaches Notify, where the subclass's
 * Stepped brings the utility's world result back into the reference. Throughout, the world pose is
 * reference_ * edited matrix, and only the edited part is written to the frame.
 */
#include "nex/rnexframecommands.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/resource/rsimnode.h"

namespace {

// This table and the three below are indexed by the frame kind, 0 to 3, so their entries must stay
// in the same order.
constexpr const char* kNexKindNames[] = {"SelectNexFrame", "SelectNexBase", "SelectNexTool", "SelectNexPosition"};
constexpr const char* kNexDragDescriptions[] = {"This command rotates NEX Frames", "This command rotates NEX Bases",
                                                "This command rotates NEX Tools", "This command rotates NEX Positions"};
constexpr const char* kNexSelectPrompts[] = {"Click to select NEX frames.", "Click to select NEX bases.",
                                             "Click to select NEX tools.", "Click to select NEX positions."};
constexpr const char* kNexSelectDescriptions[] = {"This command selects NEX Frames", "This command selects NEX Bases",
                                                  "This command selects NEX Tools",
                                                  "This command selects NEX Positions"};

// A change of less than this (position and orientation) is a click on the
// handle, not an edit of the controller's frame.
constexpr double kNexChangeTolerance = 0.01;

// A missing node or transform gives a default-constructed matrix, so callers can multiply the
// result without a null check.
rMatrix NexWorldOf(rSimNode* node) {
  return node && node->Transform() ? node->Transform()->GetWorldMatrix() : rMatrix();
}

}  // namespace

rNexFrameDragCommand::rNexFrameDragCommand(const char* utility, const char* multiselectWarning, const char* runMessage)
    : rCommand(Interactive), utilityName_(utility), multiselectWarning_(multiselectWarning), runMessage_(runMessage) {
  AddState(&rNexFrameDragCommand::pick_state);
  AddState(&rNexFrameDragCommand::run_state);
}

rNexFrameDragCommand::~rNexFrameDragCommand() = default;

void rNexFrameDragCommand::SetFrameKind(int kind) {
  kind_ = kind;
  // The check also guards KindDescription, whose overrides index their table unchecked. An
  // out-of-range kind keeps the earlier name and description.
  if (kind < 0 || kind > 3) return;
  SetName(kNexKindNames[kind]);
  SetDescription(KindDescription(kind));
}

rNexFrameSelection* rNexFrameDragCommand::Selection() const {
  const char* id = rNexSelectionClassOf(kind_);
  return id ? dynamic_cast<rNexFrameSelection*>(GetSelectionClass(id)) : nullptr;
}

rNexFrame* rNexFrameDragCommand::Current() const {
  rNexFrameSelection* selection = Selection();
  return selection ? selection->GetCurrentFrame() : nullptr;
}

// The command's kind, not the frame's type, decides which matrix is read. On false, m is left as
// it was.
bool rNexFrameDragCommand::ReadEdited(rNexFrame* frame, rMatrix& m) const {
  if (!frame) return false;
  if (kind_ == NexBaseFrame) {
    auto* base = dynamic_cast<rNexBase*>(frame);
    if (!rASSERT(base != nullptr)) return false;
    m = *base->editMatrix;
    return true;
  }
  m = frame->frame.GetMatrix();
  return true;
}

void rNexFrameDragCommand::WriteEdited(rNexFrame* frame, const rMatrix& m) const {
  if (kind_ == NexBaseFrame) {
    if (auto* base = dynamic_cast<rNexBase*>(frame)) *base->editMatrix = m;
    return;
  }
  // Through the frame, so that its set redraws it.
  frame->frame.SetMatrix(m);
}

void rNexFrameDragCommand::Open() {
  if (!utility_) utility_ = rResolveDragUtility<rDragUtilityCommand>(*this, utilityName_);
  // The state of the last run is cleared before the first early return, so that a failed Open
  // leaves no old frame or reference behind.
  referenceNode_ = nullptr;
  reference_ = rMatrix();
  editing_ = nullptr;
  modified_ = false;
  rNexFrameSelection* selection = Selection();
  if (!rASSERT(selection != nullptr) || selection->Count() == 0) return;
  rNexFrame* frame = selection->GetCurrentFrame();
  // saved_ keeps the matrix as it was at opening; Notify measures the size of the change against
  // it.
  if (!ReadEdited(frame, saved_)) return;
  editing_ = frame;
  // Without a controller the command can still run, with the default-constructed reference set
  // above.
  rSimRobotController* controller = controllerOf_ ? controllerOf_(frame->owner) : nullptr;
  if (!controller) return;
  // The reference is taken once here and does not follow the robot while the command is open.
  switch (kind_) {
    case NexToolFrame:
      referenceNode_ = controller->GetFlangeNode();
      reference_ = NexWorldOf(referenceNode_);
      break;
    case NexPositionFrame: {
      referenceNode_ = controller->GetWorldBaseNode();
      rASSERT(dynamic_cast<rNexPosition*>(frame) != nullptr);
      const rTransforms* node = frame->node ? frame->node->GetTransforms() : nullptr;
      // The position's node lies between the world base and the edited matrix. With nothing
      // rotated, a base at x = 1000 and a node at x = 200 give a reference at x = 1200, so an
      // edited x of 50 appears at 1250.
      reference_ = NexWorldOf(referenceNode_) * (node ? node->GetLocalMatrix() : rMatrix());
      break;
    }
    default:
      referenceNode_ = controller->GetWorldBaseNode();
      reference_ = NexWorldOf(referenceNode_);
      break;
  }
}

void rNexFrameDragCommand::Close() {
  // The utility pointer is kept after this, so the next Open does not resolve it again.
  rStopFollowingDragUtility(this, utility_);
  referenceNode_ = nullptr;
}

// Goes on to run_state only with exactly one frame selected, because Notify edits just the
// selection's current frame.
void rNexFrameDragCommand::pick_state() {
  rNexFrameSelection* selection = Selection();
  if (!rASSERT(selection != nullptr) || !utility_) return;
  if (selection->Count() == 0) {
    WarningMessage(rxlt("Nothing Selected"));
    return;
  }
  if (selection->Count() > 1) {
    WarningMessage(rxlt(multiselectWarning_));
    return;
  }
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!appData_) return;
  SetNextState(&rNexFrameDragCommand::run_state);
}

void rNexFrameDragCommand::run_state() {
  Message(rxlt(runMessage_));
  rNexFrame* frame = Current();
  rMatrix edited;
  if (!appData_ || !ReadEdited(frame, edited)) return;
  editing_ = frame;
  // One run is one undo step.
  CreateUndoStateNow();
  // Following the utility and setting both matrices come before Execute, so that the utility
  // starts at the frame's world pose and its first change already reaches Notify.
  rFollowDragUtility(this, utility_, &rNexFrameDragCommand::Notify);
  appData_->SetParentMatrix(reference_);
  appData_->SetObjectMatrix(reference_ * edited);
  Execute(utility_);
}

void rNexFrameDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rNexFrameSelection* selection = Selection();
  // The frame the drag started on must still be the selected one: a frame
  // that died or was dropped from the selection ends the command.
  rNexFrame* frame = editing_.Get();
  rMatrix edited;
  if (!selection || selection->Count() == 0 || !frame || selection->GetCurrentFrame() != frame ||
      !ReadEdited(frame, edited)) {
    if (utility_) utility_->StopCommand();
    return;
  }
  // Stepped starts from the matrix just read, so whatever the utility does not change, such as the
  // orientation during a translation, is carried over.
  const rMatrix next = Stepped(edited);
  WriteEdited(frame, next);
  // Compared with the matrix at opening, not with the last step, so small steps add up: with steps
  // of 0.004 along x, the third, at 0.012, signals. The matrix is written in any case; only the
  // signal waits for the tolerance, and modified_ keeps it to one.
  if (!modified_ && !next.Equals(saved_, kNexChangeTolerance, kNexChangeTolerance)) {
    modified_ = true;
    frameChanged.Signal(frame);
  }
  // Hands the written pose back, so that the application data agrees with the frame before the
  // next step.
  if (appData_) appData_->SetObjectMatrix(reference_ * next);
  BatchRender();
}

rCommandMemento* rNexFrameDragCommand::CreateMemento() {
  rNexFrame* frame = Current();
  rMatrix edited;
  // Without a current frame there is nothing to keep, and the caller gets null.
  if (!ReadEdited(frame, edited)) return nullptr;
  auto* memento = new rNexFrameMemento;
  memento->frame = frame;
  memento->matrix = edited;
  return memento;
}

// Goes by the frame's own type and not by kind_, since the kind may have been changed after the
// memento was taken. Returns 0 when the memento is of another type or its frame is gone.
int rNexFrameDragCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rNexFrameMemento*>(&memento);
  rNexFrame* frame = m ? m->frame.Get() : nullptr;
  if (!frame) return 0;
  if (auto* base = dynamic_cast<rNexBase*>(frame))
    *base->editMatrix = m->matrix;
  else
    frame->frame.SetMatrix(m->matrix);
  return Restored;
}

// --- translate and rotate -------------------------------------------------------------

rNexFrameTranslateCommand::rNexFrameTranslateCommand()
    : rNexFrameDragCommand("simTranslate", "Cannot Translate Nex Frame with Multiselect", "Translate NEX Frame") {
  // A direct name, because no kind is set here; a later SetFrameKind with a kind from 0 to 3
  // replaces it.
  SetName("TranslateNexFrame");
}

const char* rNexFrameTranslateCommand::KindDescription(int kind) const { return kNexDragDescriptions[kind]; }

// Replaces only the position. With an unrotated reference at x = 1000, a world x of 1250 becomes
// 250. If the utility is not a translate command or the reference cannot be inverted, the matrix
// comes back unchanged.
rMatrix rNexFrameTranslateCommand::Stepped(const rMatrix& edited) {
  rMatrix next = edited;
  rMatrix inverse = reference_;
  auto* translate = dynamic_cast<rTranslateCommand*>(utility_);
  if (!translate || !inverse.Invert()) return next;
  next.SetPosition(inverse.Transform(translate->GetWorldPosition()));
  return next;
}

rNexFrameRotateCommand::rNexFrameRotateCommand()
    : rNexFrameDragCommand("simRotate", "Cannot Rotate with Multiselect", "Rotate NEX Frame") {
  // Must be called from this constructor, not the base's: SetFrameKind calls KindDescription,
  // which is still pure virtual while the base is being built.
  SetFrameKind(NexAnyFrame);
}

const char* rNexFrameRotateCommand::KindDescription(int kind) const { return kNexDragDescriptions[kind]; }

void rNexFrameRotateCommand::Open() {
  if (!orientSnap_) orientSnap_ = rResolveDragUtility<rOrientSnapCommand>(*this, "simOrientSnap");
  rNexFrameDragCommand::Open();
  // Tools and bases look into the face they are snapped to.
  normalAxis_.Set(orientSnap_, rOrientSnapCommand::RobotZ);
}

void rNexFrameRotateCommand::Close() {
  // Undoes the steps of Open in reverse order: the axis was set last, so it is restored first.
  normalAxis_.Restore();
  rNexFrameDragCommand::Close();
}

rMatrix rNexFrameRotateCommand::Stepped(const rMatrix& edited) {
  rMatrix next = edited;
  rMatrix inverse = reference_;
  auto* rotate = dynamic_cast<rRotateCommand*>(utility_);
  if (!rotate || !inverse.Invert()) return next;
  // The utility reports a full world matrix. Only its angles, brought into the reference, are used
  // below; the position of the edited matrix stays as it was.
  const rMatrix turned = inverse * rotate->GetAbsolutePosition();
  double a = 0.0, b = 0.0, c = 0.0;
  turned.GetEuler(&a, &b, &c, 0);
  next.SetEuler(a, b, c);
  return next;
}

// --- select ---------------------------------------------------------------------------

rNexFrameSelectCommand::rNexFrameSelectCommand() {
  SetSelectType(0, "selClickSelect", Replace);
  SetFrameKind(NexAnyFrame);
}

rNexFrameSelectCommand::~rNexFrameSelectCommand() = default;

void rNexFrameSelectCommand::SetFrameKind(int kind) {
  kind_ = kind;
  if (kind < 0 || kind > 3) return;
  SetName(kNexKindNames[kind]);
  SetPrompt(rxlt(kNexSelectPrompts[kind]));
  SetDescription(rxlt(kNexSelectDescriptions[kind]));
}

rSelection* rNexFrameSelectCommand::GetSelection() {
  const char* id = rNexSelectionClassOf(kind_);
  return id ? GetSelectionClass(id) : nullptr;
}

bool rNexFrameSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  if (!entry.frame) return false;
  rNexFrame* frame = rNexFrame::Of(entry.frame);
  // All tests come before the first write to hit, so a refused entry leaves it untouched.
  if (!frame || !rNexFrameIsKind(frame, kind_)) return false;
  hit.SetElement(entry.element);
  hit.SetGeoSet(entry.set);
  hit.SetFrame(entry.frame);
  hit.SetPrimitive(-1);
  hit.SetPoint(entry.point);
  return true;
}

rNex1ConnectionSelectCommand::rNex1ConnectionSelectCommand() {
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rxlt("Click to select NEX connections."));
}

rNex1ConnectionSelectCommand::~rNex1ConnectionSelectCommand() = default;

rSelection* rNex1ConnectionSelectCommand::GetSelection() {
  return GetSelectionClass(rNex1ConnectionSelection::ClassID);
}

/*
 * Drags one robot tool or base frame with the translate or rotate utility, one mechanism serving
 * both kinds of frame and both motions. Open picks the utility by motion and the selection by
 * frame kind, and init_state lets through only a single frame that may be changed. StartDrag
 * places the handle, records the undo state and runs the utility. Notify then converts the
 * handle's world placement into the coordinates of the frame's node and writes it to the frame
 * list. CreateMemento and Undo reach the frame through the same FindList lookup.
 */
#include "simulation/commands/rrobotframedragcommands.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/resource/rsimnode.h"

// --- memento -----------------------------------------------------------------------------

rRobotFrameDragCommand::FrameMemento::FrameMemento(const rRobotFrameDragCommand* owner, rSimBaseFrame* frame,
                                                   const rMatrix& matrix)
    : owner_(owner), frame_(frame), matrix_(matrix) {}

rRobotFrameDragCommand::FrameMemento::~FrameMemento() = default;

rSimBaseFrame* rRobotFrameDragCommand::FrameMemento::GetFrame() const { return frame_.Get(); }

// --- the shared mechanism ------------------------------------------------------------------

rRobotFrameDragCommand::rRobotFrameDragCommand(FrameKind kind, Motion motion, const char* name, const Texts& texts)
    : rCommand(Interactive), kind_(kind), motion_(motion), texts_(texts) {
  SetName(name);
  // Only the state matching the motion is added, and init_state makes the same choice when it goes
  // on.
  AddState(&rRobotFrameDragCommand::init_state);
  if (motion == Translation)
    AddState(&rRobotFrameDragCommand::translate_state);
  else
    AddState(&rRobotFrameDragCommand::rotate_state);
}

rRobotFrameDragCommand::~rRobotFrameDragCommand() = default;

// Finds the list through the functionality the frame belongs to, cast to the tool or base list
// according to kind_. A null frame, a missing owner, an owner of the other kind or an unlisted
// frame gives null with index -1 or below 0, so callers must test the list before using the index.
rSimBaseFrameList* rRobotFrameDragCommand::FindList(rSimBaseFrame* frame, int& index) const {
  index = -1;
  rFunctionality* owner = frame ? frame->GetFunctionality() : nullptr;
  if (!owner) return nullptr;
  rSimBaseFrameList* list = nullptr;
  if (kind_ == ToolFrame)
    list = dynamic_cast<rSimToolList*>(owner);
  else
    list = dynamic_cast<rSimBaseList*>(owner);
  if (!list) return nullptr;
  index = list->FindItem(frame);
  return index < 0 ? nullptr : list;
}

// Frame matrices in the list are relative to this node: world takes them out to world space and
// inverse brings a handle placement back. On false both outputs are left unwritten.
bool rRobotFrameDragCommand::NodeMatrices(rSimBaseFrame* frame, rMatrix& world, rMatrix& inverse) {
  rSimNode* node = frame ? frame->GetNode() : nullptr;
  if (!rASSERT(node)) return false;
  world = node->Transform()->GetWorldMatrix();
  inverse = node->Transform()->GetInverseWorldMatrix();
  return true;
}

void rRobotFrameDragCommand::Open() {
  if (!utility_) {
    if (motion_ == Translation)
      utility_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
    else
      utility_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
  }
  // A translation never resolves the orient snap, so the pointer passed to direction_.Set below
  // stays null for it.
  if (motion_ == Rotation && !orientSnap_)
    orientSnap_ = rResolveDragUtility<rOrientSnapCommand>(*this, "simOrientSnap");
  const char* selectionClass = kind_ == ToolFrame ? rSimToolSelection::ClassID : rSimBaseSelection::ClassID;
  selection_ = dynamic_cast<rSimRobotFrameSelection*>(GetSelectionClass(selectionClass));
  rASSERT(selection_);
  direction_.Set(orientSnap_, rOrientSnapCommand::RobotZ);
}

void rRobotFrameDragCommand::Close() {
  rStopFollowingDragUtility(this, utility_);
  direction_.Restore();
  // Once cleared, a late report from the utility finds no frame in Notify and changes nothing.
  dragged_ = nullptr;
}

// Each refusal returns without naming a next state, so the drag state is not reached. The checks
// run from the selection to the frame itself, since the later ones need exactly one current frame.
void rRobotFrameDragCommand::init_state() {
  if (!selection_ || selection_->Count() == 0) {
    WarningMessage(rxlt("Nothing Selected"));
    return;
  }
  if (selection_->Count() > 1) {
    WarningMessage(rxlt(texts_.multiSelect));
    return;
  }
  app_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!rASSERT(app_)) return;
  rSimBaseFrame* frame = selection_->GetCurrentFrame();
  if (!rASSERT(frame && frame->GetFunctionality())) return;
  if (!frame->GetOwnerFunctionality()) {
    WarningMessage(rxlt(texts_.unassociated));
    return;
  }
  if (frame->IsParametric()) {
    WarningMessage(rxlt(texts_.parametric));
    return;
  }
  if (motion_ == Translation)
    SetNextState(&rRobotFrameDragCommand::translate_state);
  else
    SetNextState(&rRobotFrameDragCommand::rotate_state);
}

void rRobotFrameDragCommand::translate_state() { StartDrag(); }

void rRobotFrameDragCommand::rotate_state() { StartDrag(); }

// Both motions start here. The order matters: the handle's matrices and dragged_ must be set
// before the utility runs, because Notify works from them.
void rRobotFrameDragCommand::StartDrag() {
  Message(rxlt(texts_.message));
  rFollowDragUtility(this, utility_, &rRobotFrameDragCommand::Notify);
  rSimBaseFrame* frame = selection_->GetCurrentFrame();
  int index = -1;
  rSimBaseFrameList* list = FindList(frame, index);
  if (!rASSERT(list)) return;
  rMatrix world, inverse;
  if (!NodeMatrices(frame, world, inverse)) return;
  app_->SetParentMatrix(world);
  // Example: with an unrotated node at x=2000 and a frame at x=100 in it, the handle starts at
  // x=2100.
  app_->SetObjectMatrix(world * list->GetFrameMatrix(index));
  dragged_ = frame;
  // This is taken while the list still holds the starting matrix. Notify records no steps itself,
  // so one undo takes back the whole run.
  CreateUndoStateNow();
  Execute(utility_);
}

void rRobotFrameDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rSimBaseFrame* frame = dragged_.Get();
  // The frame died while its drag ran (its robot was deleted): nothing to
  // follow any more.
  if (!frame || !app_) return;
  // The index is looked up on every report instead of being kept from StartDrag, so it fits the
  // list as it is now.
  int index = -1;
  rSimBaseFrameList* list = FindList(frame, index);
  if (!rASSERT(list)) return;
  rMatrix world, inverse;
  if (!NodeMatrices(frame, world, inverse)) return;
  // Starting from the stored matrix keeps whatever the motion does not write.
  rMatrix t = list->GetFrameMatrix(index);
  if (motion_ == Translation) {
    // The cast fits because Open resolved utility_ from the same motion_.
    auto* translate = static_cast<rTranslateCommand*>(utility_);
    // The handle's absolute position is used, so steps do not add up rounding. Example: with the
    // unrotated node at x=2000, a handle at x=2150 gives the frame x=150.
    t.SetPosition(inverse.Transform(translate->GetWorldPosition()));
  } else {
    auto* rotate = static_cast<rRotateCommand*>(utility_);
    // The handle's frame is first expressed in the node's coordinates; only its angles are then
    // carried over, not its position.
    const rMatrix turned = inverse * rotate->GetAbsolutePosition();
    double a = 0.0, b = 0.0, c = 0.0;
    turned.GetEuler(&a, &b, &c, 0);
    t.SetEuler(a, b, c);
  }
  list->SetFrameTransformation(index, t);
  // The object matrix is rebuilt from the matrix just written, so the application data follows the
  // frame.
  app_->SetObjectMatrix(world * t);
  BatchRender();
}

// The frame comes from the current selection, not from dragged_, so a snapshot can also be made
// when no drag is running. With no selected frame in a matching list there is nothing to record.
rCommandMemento* rRobotFrameDragCommand::CreateMemento() {
  if (!selection_ || selection_->Count() == 0) return nullptr;
  rSimBaseFrame* frame = selection_->GetCurrentFrame();
  int index = -1;
  rSimBaseFrameList* list = FindList(frame, index);
  if (!list) return nullptr;
  return new FrameMemento(this, frame, list->GetFrameMatrix(index));
}

int rRobotFrameDragCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<FrameMemento*>(&memento);
  // A memento made by another command is refused, because that command may look in the other kind
  // of list.
  if (!rASSERT(m && m->GetOwner() == this)) return 0;
  int index = -1;
  // The memento names the frame, not its index, so the matrix returns to the right entry even if
  // the list's order has changed. A frame no longer found restores nothing and gives 0.
  rSimBaseFrameList* list = FindList(m->GetFrame(), index);
  if (!list) return 0;
  list->SetFrameTransformation(index, m->GetMatrix());
  return Restored;
}

// --- the four commands ---------------------------------------------------------------------

rToolTranslateCommand::rToolTranslateCommand()
    : rRobotFrameDragCommand(ToolFrame, Translation, "TranslateTool",
                             {"Translate Tool", "Cannot Translate Robot Tool with Multiselect",
                              "Unassociated Tool cannot be manipulated. Command aborted!",
                              "Parametric Tool cannot be manipulated. Command aborted!"}) {}
rToolTranslateCommand::~rToolTranslateCommand() = default;

// The texts are the prompt and then the refusals for several selected frames, an unassociated
// frame and a parametric one; they are translated only when shown.
rToolRotateCommand::rToolRotateCommand()
    : rRobotFrameDragCommand(ToolFrame, Rotation, "RotateTool",
                             {"Rotate Tool", "Cannot Rotate Robot Tool with Multiselect",
                              "Unassociated Tool cannot be manipulated. Command aborted!",
                              "Parametric Tool cannot be manipulated. Command aborted!"}) {}
rToolRotateCommand::~rToolRotateCommand() = default;

// BaseFrame makes Open take the base selection and FindList search the base list; the drag itself
// is the same as for a tool.
dIzuzTranslateCommand::dIzuzTranslateCommand()
    : rRobotFrameDragCommand(BaseFrame, Translation, "TranslateBase",
                             {"Translate Base", "Cannot Translate Robot Base with Multiselect",
                              "Unassociated Base cannot be manipulated. Command aborted!",
                              "Parametric Base cannot be manipulated. Command aborted!"}) {}
dIzuzTranslateCommand::~dIzuzTranslateCommand() = default;

// Rotation makes Open resolve the orient snap as well and makes Notify write angles instead of a
// position.
dIzuzRotateCommand::dIzuzRotateCommand()
    : rRobotFrameDragCommand(BaseFrame, Rotation, "RotateBase",
                             {"Rotate Base", "Cannot Rotate Robot Base with Multiselect",
                              "Unassociated Base cannot be manipulated. Command aborted!",
                              "Parametric Base cannot be manipulated. Command aborted!"}) {}
dIzuzRotateCommand::~dIzuzRotateCommand() = default;

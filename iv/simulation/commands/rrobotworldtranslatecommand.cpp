/*
 * Moves a robot's world frame by changing the offset of its world base node, and keeps the undo
 * records for that. Prepare picks the robot from the program selection and holds it in
 * controller_; WorldBase looks the node up from there on each call, so a run depends on Prepare
 * having succeeded. StartWorldDrag places the handles, and the command's Step turns their movement
 * into a new offset. Undo works from the robot stored in its record and not from controller_.
 */
#include "simulation/commands/rrobotworldtranslatecommand.h"

#include <memory>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/language/rwexprogram.h"

namespace {

// Sets the offset and brings the node's world matrix up to date at once
// (its change reaches the positions held in the world), then the frames
// drawn below it.
void PlaceWorldBaseNode(dIzuzNode* base, const rMatrix& offset) {
  base->SetOffset(offset);
  base->UpdateGraph(true);
  base->UpdateGraph(false);
}

}  // namespace

// --- rRobotWorldDragCommand -------------------------------------------------------

rRobotWorldDragCommand::WorldMemento::~WorldMemento() = default;

rRobotWorldDragCommand::~rRobotWorldDragCommand() = default;

void rRobotWorldDragCommand::Open() {
  rWexDragCommand::Open();
  selection_ = dynamic_cast<rWexProgramSelection*>(GetSelectionClass(rWexProgramSelection::ClassID));
  // Open forgets the robot of an earlier run, so WorldBase answers null until Prepare has found a
  // new one.
  controller_ = nullptr;
  rASSERT(selection_);
}

rSimRobotController* rRobotWorldDragCommand::GetController() const { return controller_.Get(); }

// Clears the robot before the checks, so a refused run leaves none behind. The count is checked
// before the current program is read: an empty or multiple selection is refused with its own
// warning.
bool rRobotWorldDragCommand::Prepare(const rString& multiselect, const rString& notRobot) {
  if (!rASSERT(selection_)) return false;
  controller_ = nullptr;
  if (selection_->Count() == 0) {
    WarningMessage(rxlt("Nothing Selected"));
    return false;
  }
  if (selection_->Count() > 1) {
    WarningMessage(multiselect);
    return false;
  }
  if (!FetchApplicationData()) return false;
  rWexProgram* program = selection_->GetCurrentProgram();
  // A missing program and a controller of another type both end up as null here and get the same
  // warning.
  controller_ = program ? dynamic_cast<rSimRobotController*>(program->GetController()) : nullptr;
  if (!controller_.Get()) {
    WarningMessage(notRobot);
    return false;
  }
  return true;
}

dIzuzNode* rRobotWorldDragCommand::WorldBase() const {
  rSimRobotController* controller = controller_.Get();
  return controller ? dynamic_cast<dIzuzNode*>(controller->GetWorldBaseNode()) : nullptr;
}

// Without a base node or a parent the result is a default-constructed matrix.
rMatrix rRobotWorldDragCommand::ParentInWorld() const {
  dIzuzNode* base = WorldBase();
  rSimNode* parent = base ? base->GetParent() : nullptr;
  return parent ? parent->Transform()->GetWorldMatrix() : rMatrix();
}

void rRobotWorldDragCommand::PlaceWorldBase(const rMatrix& offset) {
  dIzuzNode* base = WorldBase();
  if (base) PlaceWorldBaseNode(base, offset);
}

void rRobotWorldDragCommand::StartWorldDrag(const rString& message) {
  dIzuzNode* base = WorldBase();
  if (!base) return;
  const rMatrix parent = ParentInWorld();
  // The handles need a world matrix, so the offset is multiplied by the parent's; the parent goes
  // along separately. Step keeps the same product up to date.
  StartDrag(message, parent, parent * base->GetOffset());
}

// Answers null when the robot has no world base node; otherwise the caller owns the record.
// NewMemento supplies the derived type that IsOwnMemento later tests for.
rCommandMemento* rRobotWorldDragCommand::Capture() {
  dIzuzNode* base = WorldBase();
  if (!base) return nullptr;
  std::unique_ptr<WorldMemento> memento(NewMemento());
  memento->controller = controller_.Get();
  memento->offset = base->GetOffset();
  return memento.release();
}

// Records the present offset of the robot named in the given memento, which need not be the one in
// controller_. A foreign memento, or a robot or base node that is gone, gives null.
rCommandMemento* rRobotWorldDragCommand::CaptureAgain(rCommandMemento& memento) {
  if (!IsOwnMemento(memento)) return nullptr;
  auto& old = static_cast<WorldMemento&>(memento);
  rSimRobotController* controller = old.controller.Get();
  auto* base = controller ? dynamic_cast<dIzuzNode*>(controller->GetWorldBaseNode()) : nullptr;
  if (!base) return nullptr;
  std::unique_ptr<WorldMemento> now(NewMemento());
  now->controller = controller;
  now->offset = base->GetOffset();
  return now.release();
}

// The type test must come before the static_cast. The offset is put back as a whole, position and
// orientation, through the same helper as the drag, so the dependent frames are updated in the
// same way.
int rRobotWorldDragCommand::Restore(rCommandMemento& memento) {
  if (!rASSERT(IsOwnMemento(memento))) return 0;
  auto& own = static_cast<WorldMemento&>(memento);
  rSimRobotController* controller = own.controller.Get();
  auto* base = controller ? dynamic_cast<dIzuzNode*>(controller->GetWorldBaseNode()) : nullptr;
  if (!base) return 0;
  PlaceWorldBaseNode(base, own.offset);
  BatchRender();
  return Restored;
}

// --- rRobotWorldTranslateCommand ----------------------------------------------------

rRobotWorldTranslateCommand::rRWTransMemento::~rRWTransMemento() = default;

rRobotWorldTranslateCommand::rRobotWorldTranslateCommand()
    : rRobotWorldDragCommand(TranslateUtility, "TranslateRobotWorld") {
  AddState(&rRobotWorldTranslateCommand::init_state);
  AddState(&rRobotWorldTranslateCommand::translate_state);
}

rRobotWorldTranslateCommand::~rRobotWorldTranslateCommand() = default;

void rRobotWorldTranslateCommand::init_state() {
  if (Prepare(rxlt("Cannot Translate Robot World with Multiselect"),
              rxlt("Must be robot controller to translate world")))
    SetNextState(&rRobotWorldTranslateCommand::translate_state);
}

void rRobotWorldTranslateCommand::translate_state() { StartWorldDrag(rxlt("Translate Robot World Frame")); }

void rRobotWorldTranslateCommand::Step() {
  rTranslateCommand* drag = GetTranslateCommand();
  dIzuzNode* base = WorldBase();
  if (!drag || !base || !app_) return;
  const rMatrix parent = ParentInWorld();
  rMatrix offset = base->GetOffset();
  // The handles' world position is brought into the parent's frame. With a parent that is only
  // shifted by (100, 0, 0), handles at (150, 20, 0) give the offset position (50, 20, 0); the
  // orientation stays as it was.
  offset.SetPosition((~parent).Transform(drag->GetWorldPosition()));
  PlaceWorldBase(offset);
  // The object matrix is set from the new offset, so the handles stay on the frame that was just
  // placed.
  app_->SetObjectMatrix(parent * offset);
  BatchRender();
}

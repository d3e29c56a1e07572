/*
 * Drags motion positions of a statement, a routine or a whole program with the shared translate
 * and rotate utilities, and makes the result undoable. Open finds the utility, a derived Prepare
 * picks the positions from the selection, and StartDrag records the old targets, follows the
 * utility and runs it; each change then reaches Step through Notify. Close unhooks the utility and
 * restores its settings. For undo, the base class swaps mementos while the positions class
 * captures and restores chain targets, and the three last classes say which positions and which
 * owner are involved.
 */
#include "simulation/wex/commands/rwexdragcommand.h"

#include <memory>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"

// The record handed to the manager for the state an Undo replaces; the
// Undo that follows fills it with a memento of the derived command's class.
class rWexDragCommand::Replaced : public rCommandMemento {
public:
  // Empty until Undo fills it, and still empty if the state could not be captured; undoing such a
  // record does nothing.
  std::unique_ptr<rCommandMemento> inner;
};

// --- rWexDragCommand --------------------------------------------------------------

rWexDragCommand::rWexDragCommand(Utility utility, const char* name, unsigned options)
    : rCommand(Interactive), utility_(utility), options_(options) {
  SetName(name);
}

rWexDragCommand::~rWexDragCommand() = default;

// Null when the command was set up for the other utility or none has been found yet.
rTranslateCommand* rWexDragCommand::GetTranslateCommand() const { return dynamic_cast<rTranslateCommand*>(drag_); }
rRotateCommand* rWexDragCommand::GetRotateCommand() const { return dynamic_cast<rRotateCommand*>(drag_); }

void rWexDragCommand::Open() {
  pending_ = nullptr;
  // A utility found by an earlier Open is kept, so the lookup runs again only if it failed before.
  if (!drag_) {
    if (utility_ == TranslateUtility)
      drag_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
    else
      drag_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
    if (!drag_) return;
  }
  if ((options_ & RobotOrient) && !orient_) {
    orient_ = rResolveDragUtility<rOrientSnapCommand>(*this, "simOrientSnap");
    if (!orient_) return;
  }
  // Reached only with the needed utilities in place. Both settings are changed here for the time
  // the command is open, and Close puts them back.
  freeForm_.Save(drag_, (options_ & FreeFormOff) != 0);
  direction_.Set(orient_, rOrientSnapCommand::RobotZ);
}

void rWexDragCommand::Close() {
  rStopFollowingDragUtility(this, drag_);
  freeForm_.Restore();
  direction_.Restore();
}

// Must run before StartDrag, which refuses to start without app_. The Prepare methods call it
// first.
rApplicationData* rWexDragCommand::FetchApplicationData() {
  app_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rASSERT(app_);
  return app_;
}

void rWexDragCommand::StartDrag(const rString& message, const rMatrix& parent, const rMatrix& object) {
  if (!rASSERT(drag_ && app_)) return;
  // The flag tells CreateMemento that this request is for the state before the drag, not for an
  // Undo. It must be cleared again right after, or later Undo calls would get a capture of the
  // current selection in place of a Replaced record.
  capturing_ = true;
  CreateUndoStateNow();
  capturing_ = false;
  Message(message);
  // Following and both matrices are set up before Execute, so the utility has its starting frame
  // and its changes are heard from the beginning.
  rFollowDragUtility(this, drag_, &rWexDragCommand::Notify);
  app_->SetParentMatrix(parent);
  app_->SetObjectMatrix(object);
  Execute(drag_);
}

void rWexDragCommand::Notify(rCommand* command, rCommand::NotificationType type) {
  // The type is a bit mask: a dragged or a typed change is enough, and other notifications are
  // ignored.
  if (command != drag_ || !(type & (DragChanged | TypedChanged))) return;
  Step();
}

rCommandMemento* rWexDragCommand::CreateMemento() {
  if (capturing_) return Capture();
  // Asked by Undo or Redo for the state the next memento replaces.
  auto* replaced = new Replaced;
  // pending_ only points at the record, which goes to the caller. Undo uses the pointer once and
  // clears it.
  pending_ = replaced;
  return replaced;
}

// Swaps states, so the same code serves Undo and Redo. Say a drag moved a target from A to B: Undo
// gets the memento with A, stores B in the pending record, and restores A. Redo then gets that
// record, stores A in the next one, and restores B.
int rWexDragCommand::Undo(rCommandMemento& memento) {
  // The record CreateMemento just handed out (the manager asks for it right
  // before each Undo) takes the state of this memento's own target.
  Replaced* replaced = pending_;
  pending_ = nullptr;
  rCommandMemento* own = &memento;
  // A record made by an earlier Undo carries the real memento inside; one from StartDrag is used
  // directly.
  if (auto* wrapped = dynamic_cast<Replaced*>(&memento)) {
    own = wrapped->inner.get();
    if (!own) return 0;
  }
  // Must come before Restore, which overwrites the targets being captured here.
  if (replaced && replaced != own) replaced->inner.reset(CaptureAgain(*own));
  return Restore(*own);
}

// --- rWexPositionsDragCommand -----------------------------------------------------

rWexPositionsDragCommand::PositionsMemento::~PositionsMemento() = default;

// A statement that is null or has no kinematic chain as target is left out, so there may be fewer
// entries than statements.
void rWexPositionsDragCommand::PositionsMemento::Add(rWexMotionStatement* statement) {
  if (rKinChain* chain = ChainOf(statement)) entries.push_back({statement, chain->GetTarget()});
}

rWexPositionsDragCommand::~rWexPositionsDragCommand() = default;

// Gives null for a null statement as well as for another kind of target, so callers can pass a
// reference's Get() result unchecked.
rKinChain* rWexPositionsDragCommand::ChainOf(rWexMotionStatement* statement) {
  return statement ? dynamic_cast<rKinChain*>(statement->GetTarget()) : nullptr;
}

// On false, out is left untouched.
bool rWexPositionsDragCommand::BaseInWorld(rWexMotionStatement* statement, rMatrix& out) {
  rKinChain* chain = ChainOf(statement);
  rSimBaseFrame* base = chain ? chain->GetBase() : nullptr;
  if (!base) return false;
  base->GetPosInWorld(out);
  return true;
}

std::vector<rWexMotionStatement*> rWexPositionsDragCommand::MotionsOf(rWexRoutine* routine) {
  std::vector<rWexMotionStatement*> out;
  if (!routine) return out;
  for (int i = 0; i < routine->GetStatementCount(); ++i)
    if (auto* motion = dynamic_cast<rWexMotionStatement*>(routine->GetStatement(i))) out.push_back(motion);
  return out;
}

std::vector<rWexMotionStatement*> rWexPositionsDragCommand::PositionsWithBase(
    const std::vector<rWexMotionStatement*>& positions) {
  std::vector<rWexMotionStatement*> out;
  rMatrix base;
  for (rWexMotionStatement* statement : positions) {
    // Only the answer counts here; the matrix is not used further.
    if (BaseInWorld(statement, base)) {
      out.push_back(statement);
      continue;
    }
    // A position measured from no robot base cannot be placed in the world:
    // it stays where it is.
    WarningMessage(rString(rxlt("No Base defined for position statement")) + ": " +
                   rWexStatementSelection::ItemText(statement));
  }
  return out;
}

// References that have become null are skipped, so the result can be shorter than moving_.
std::vector<rWexMotionStatement*> rWexPositionsDragCommand::DraggedPositions() {
  std::vector<rWexMotionStatement*> out;
  for (auto& statement : moving_)
    if (statement.Get()) out.push_back(statement.Get());
  return out;
}

// Gives null when the owner is gone or no position has a chain, so no empty memento is made for a
// drag. The unique_ptr frees the memento on that early return.
rCommandMemento* rWexPositionsDragCommand::Capture() {
  rSmartTarget* owner = DraggedOwner();
  if (!owner) return nullptr;
  std::unique_ptr<PositionsMemento> memento(NewMemento());
  memento->owner = owner;
  for (rWexMotionStatement* statement : DraggedPositions()) memento->Add(statement);
  if (memento->entries.empty()) return nullptr;
  return memento.release();
}

rCommandMemento* rWexPositionsDragCommand::CaptureAgain(rCommandMemento& memento) {
  if (!IsOwnMemento(memento)) return nullptr;
  auto& old = static_cast<PositionsMemento&>(memento);
  if (!old.owner) return nullptr;
  std::unique_ptr<PositionsMemento> now(NewMemento());
  now->owner = old.owner.Get();
  // Goes through the old memento's statements and not the present selection, because the user may
  // have selected something else since the drag. Statements that are gone drop out in Add.
  for (auto& entry : old.entries) now->Add(entry.statement.Get());
  return now.release();
}

int rWexPositionsDragCommand::Restore(rCommandMemento& memento) {
  if (!rASSERT(IsOwnMemento(memento))) return 0;
  auto& own = static_cast<PositionsMemento&>(memento);
  // The statement, routine or program was deleted: nothing to put back.
  if (!own.owner) return 0;
  int restored = 0;
  for (auto& entry : own.entries) {
    // A statement may have been deleted or lost its chain since the capture; it is passed over and
    // the others are still restored.
    rKinChain* chain = ChainOf(entry.statement.Get());
    if (!chain) continue;
    chain->SetTarget(entry.target);
    ++restored;
  }
  // One render after the loop covers all the changed targets.
  BatchRender();
  return restored > 0 ? Restored : 0;
}

// --- rWexRoutineDragCommand -------------------------------------------------------

rWexRoutineDragCommand::~rWexRoutineDragCommand() = default;

void rWexRoutineDragCommand::Open() {
  rWexDragCommand::Open();
  selection_ = dynamic_cast<rWexRoutineSelection*>(GetSelectionClass(rWexRoutineSelection::ClassID));
  rASSERT(selection_);
}

void rWexRoutineDragCommand::SetRoutine(rWexRoutine* routine) {
  routine_ = routine;
  rWexProgram* program = routine ? routine->GetProgram() : nullptr;
  // Stays null if the routine has no program or the program's controller is not a robot
  // controller; Prepare then warns and stops.
  robot_ = program ? dynamic_cast<rSimRobotController*>(program->GetController()) : nullptr;
}

rWexRoutine* rWexRoutineDragCommand::GetRoutine() const { return routine_.Get(); }
rSimRobotController* rWexRoutineDragCommand::GetRobotController() const { return robot_.Get(); }
rWexMotionStatement* rWexRoutineDragCommand::GetReferenceStatement() const { return reference_.Get(); }

bool rWexRoutineDragCommand::Prepare() {
  FetchApplicationData();
  selection_ = dynamic_cast<rWexRoutineSelection*>(GetSelectionClass(rWexRoutineSelection::ClassID));
  if (!rASSERT(selection_ && app_)) return false;
  SetRoutine(selection_->GetCurrentRoutine());
  // Cleared before the checks, so a Prepare that fails leaves no positions of an earlier routine
  // behind.
  reference_ = nullptr;
  moving_.clear();
  if (!routine_.Get()) {
    WarningMessage(rxlt("No sequence selected"));
    return false;
  }
  if (!robot_.Get()) {
    WarningMessage(rxlt("No robot selected"));
    return false;
  }
  const std::vector<rWexMotionStatement*> motions = MotionsOf(routine_.Get());
  if (motions.empty()) {
    WarningMessage(rxlt("No motion statements in sequence"));
    return false;
  }
  for (rWexMotionStatement* statement : PositionsWithBase(motions)) moving_.emplace_back(statement);
  // No further message is needed, since PositionsWithBase has warned about each position it
  // dropped.
  if (moving_.empty()) return false;
  // The first position that has a base becomes the reference for the whole routine; it is not
  // always the first motion statement.
  reference_ = moving_.front().Get();
  return true;
}

rSmartTarget* rWexRoutineDragCommand::DraggedOwner() { return routine_.Get(); }

rMatrix rWexRoutineDragCommand::ReferenceInWorld() const {
  rMatrix base;
  rKinChain* chain = ChainOf(reference_.Get());
  if (!chain || !BaseInWorld(reference_.Get(), base)) return rMatrix();
  // The target is relative to the robot base. With no rotation, a base at x = 1000 and a target at
  // x = 200 give x = 1200 in the world. Without a chain or base a default matrix is returned.
  return base * chain->GetTarget();
}

// --- rWexProgramDragCommand -------------------------------------------------------

rWexProgramDragCommand::~rWexProgramDragCommand() = default;

void rWexProgramDragCommand::Open() {
  rWexDragCommand::Open();
  selection_ = dynamic_cast<rWexProgramSelection*>(GetSelectionClass(rWexProgramSelection::ClassID));
  rASSERT(selection_);
}

// Keeps the program only if it has a controller, so a null program_ afterwards covers both no
// program and no controller. Both fields are set before ArmDrag is called.
void rWexProgramDragCommand::SetProgram(rWexProgram* program) {
  program_ = program;
  controller_ = program ? program->GetController() : nullptr;
  if (controller_.Get()) {
    ArmDrag();
    return;
  }
  program_ = nullptr;
}

rWexProgram* rWexProgramDragCommand::GetProgram() const { return program_.Get(); }
rSimController* rWexProgramDragCommand::GetController() const { return controller_.Get(); }

bool rWexProgramDragCommand::Prepare() {
  FetchApplicationData();
  selection_ = dynamic_cast<rWexProgramSelection*>(GetSelectionClass(rWexProgramSelection::ClassID));
  if (!rASSERT(selection_ && app_)) return false;
  moving_.clear();
  // This can call ArmDrag while moving_ is still empty; the positions are gathered further down.
  SetProgram(selection_->GetCurrentProgram());
  rWexProgram* program = program_.Get();
  if (!program) {
    WarningMessage(rxlt("No Sequence Selected"));
    return false;
  }
  // The main routine's motions come first, then those of the other routines in order. A null main
  // routine just adds none.
  std::vector<rWexMotionStatement*> motions = MotionsOf(program->GetMainRoutine());
  for (int i = 0; i < program->GetRoutineCount(); ++i)
    for (rWexMotionStatement* statement : MotionsOf(program->GetRoutine(i))) motions.push_back(statement);
  for (rWexMotionStatement* statement : PositionsWithBase(motions)) moving_.emplace_back(statement);
  // Unlike the routine command, this one goes on with no usable positions; Capture then returns
  // null.
  return true;
}

rSmartTarget* rWexProgramDragCommand::DraggedOwner() { return program_.Get(); }

// The frame is that of the component holding the controller, or a default matrix when either is
// gone.
rMatrix rWexProgramDragCommand::ComponentInWorld() const {
  rSimController* controller = controller_.Get();
  rSimResource* component = controller ? controller->GetResource() : nullptr;
  return component ? component->Transform()->GetWorldMatrix() : rMatrix();
}

// --- rWexStatementDragCommand -----------------------------------------------------

rWexStatementDragCommand::~rWexStatementDragCommand() = default;

void rWexStatementDragCommand::Open() {
  rWexDragCommand::Open();
  selection_ = dynamic_cast<rWexStatementSelection*>(GetSelectionClass(rWexStatementSelection::ClassID));
  rASSERT(selection_);
}

// Null only clears the statement. ArmDrag runs after the new one is stored.
void rWexStatementDragCommand::SetMotionStatement(rWexMotionStatement* statement) {
  statement_ = nullptr;
  if (!statement) return;
  statement_ = statement;
  ArmDrag();
}

rWexMotionStatement* rWexStatementDragCommand::GetMotionStatement() const { return statement_.Get(); }

bool rWexStatementDragCommand::Prepare(const rString& notMotion, const rString& notRobot) {
  FetchApplicationData();
  selection_ = dynamic_cast<rWexStatementSelection*>(GetSelectionClass(rWexStatementSelection::ClassID));
  if (!rASSERT(selection_ && app_)) return false;
  // Cleared first, so each failed check below leaves no statement from an earlier run.
  statement_ = nullptr;
  rWexStatement* statement = selection_->GetCurrentStatement();
  if (!statement) {
    WarningMessage(rxlt("No Statement Selected"));
    return false;
  }
  auto* motion = dynamic_cast<rWexMotionStatement*>(statement);
  if (!motion) {
    WarningMessage(notMotion);
    return false;
  }
  rKinChain* chain = ChainOf(motion);
  if (!chain) {
    WarningMessage(notRobot);
    return false;
  }
  // Checked before SetMotionStatement, so the drag is not armed for a position that cannot be
  // placed in the world.
  if (!chain->GetBase()) {
    WarningMessage(rxlt("No Base defined for position statement"));
    return false;
  }
  SetMotionStatement(motion);
  return true;
}

// The statement is its own owner: once it is deleted, Restore finds no owner and does nothing.
rSmartTarget* rWexStatementDragCommand::DraggedOwner() { return statement_.Get(); }

// Replaces the list in moving_ with the single statement, or nothing once it is gone.
std::vector<rWexMotionStatement*> rWexStatementDragCommand::DraggedPositions() {
  if (rWexMotionStatement* statement = statement_.Get()) return {statement};
  return {};
}

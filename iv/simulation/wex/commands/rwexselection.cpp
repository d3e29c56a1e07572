#include "simulation/wex/commands/rwexselection.h"

#include "foundation/rassert.h"
#include "scene/rframe.h"
#include "scene/rlayer.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

const char* const rWexRoutineSelection::ClassID = "WexRoutineSelection";
const char* const rWexProgramSelection::ClassID = "WexProgramSelection";
const char* const rWexStatementSelection::ClassID = "WexStatementSelection";

rWexStatement* rWexPickedStatement(const rHitInfo* hit) {
  rFrame* frame = hit ? hit->GetFrame() : nullptr;
  if (!frame || !frame->GetUserData()) return nullptr;
  // Robot tool, base and world frames carry user data of other kinds; only
  // the frames of the positions layer are markers of motion statements.
  rFrameSet* set = frame->GetSet();
  rLayer* layer = set ? set->GetLayer() : nullptr;
  if (!layer || layer->GetName() != "WexPositions") return nullptr;
  return static_cast<rWexMotionStatement*>(frame->GetUserData());
}

// --- current-object selections ---------------------------------------------------

rWexCurrentSelection::~rWexCurrentSelection() = default;

int rWexCurrentSelection::Count() const { return current_.Get() ? 1 : 0; }

rSmartTarget* rWexCurrentSelection::CurrentTarget() const { return current_.Get(); }

void rWexCurrentSelection::SetCurrentTarget(rSmartTarget* target, bool announced) {
  BeginSelection();
  current_ = target;
  if (announced) announced_ = true;
  EndSelection();
}

// --- routine selection ----------------------------------------------------------

rWexRoutineSelection::rWexRoutineSelection() : rWexCurrentSelection(ClassID) {}
rWexRoutineSelection::rWexRoutineSelection(const rString& alias) : rWexCurrentSelection(ClassID, alias.c_str()) {}
rWexRoutineSelection::~rWexRoutineSelection() = default;

rWexRoutine* rWexRoutineSelection::GetCurrentRoutine() const { return dynamic_cast<rWexRoutine*>(CurrentTarget()); }

// Asked only while a routine is current (Count 1).
rString rWexRoutineSelection::GetItemName(int) const {
  rWexRoutine* routine = GetCurrentRoutine();
  if (!rASSERT(routine)) return rString();
  return rString(routine->name);
}

// The pick only names the routine: no record is kept, since Count answers
// for the routine and not for records (a record whose marker dies must
// still find its way out of the library's table).
bool rWexRoutineSelection::TestItemAdd(rHitInfo* hit) {
  rWexStatement* statement = rWexPickedStatement(hit);
  if (!statement) return false;
  rWexRoutine* routine = statement->GetRoutine();
  current_ = routine;
  return true;
}

void rWexRoutineSelection::SetCurrentRoutine(rWexRoutine* routine) { SetCurrentTarget(routine, true); }

// --- program selection ----------------------------------------------------------

rWexProgramSelection::rWexProgramSelection() : rWexCurrentSelection(ClassID) {}
rWexProgramSelection::rWexProgramSelection(const rString& alias) : rWexCurrentSelection(ClassID, alias.c_str()) {}
rWexProgramSelection::~rWexProgramSelection() = default;

rWexProgram* rWexProgramSelection::GetCurrentProgram() const { return dynamic_cast<rWexProgram*>(CurrentTarget()); }

// Asked only while a program is current (Count 1).
rString rWexProgramSelection::GetItemName(int) const {
  rWexProgram* program = GetCurrentProgram();
  if (!rASSERT(program)) return rString();
  return rString(program->programName);
}

// As for routines: the pick names the program, no record is kept. It sets
// the program as SetCurrentProgram does, with its change signal.
bool rWexProgramSelection::TestItemAdd(rHitInfo* hit) {
  rWexStatement* statement = rWexPickedStatement(hit);
  if (!statement) return false;
  rWexRoutine* routine = statement->GetRoutine();
  SetCurrentProgram(routine ? routine->GetProgram() : nullptr);
  return true;
}

void rWexProgramSelection::SetCurrentProgram(rWexProgram* program) { SetCurrentTarget(program, true); }

// --- statement selection --------------------------------------------------------

rWexStatementSelection::rWexStatementSelection() : rFramePickSelection(ClassID) {}
rWexStatementSelection::rWexStatementSelection(const rString& alias) : rFramePickSelection(ClassID, alias.c_str()) {}
rWexStatementSelection::~rWexStatementSelection() = default;

rWexStatement* rWexStatementSelection::GetCurrentStatement() const { return statement_.Get(); }

int rWexStatementSelection::Count() const {
  const int records = rHitInfoSelection::Count();
  if (records != 0) return records;
  return statement_.Get() ? 1 : 0;
}

void rWexStatementSelection::Clear() {
  BeginSelection();
  rHitInfoSelection::Clear();
  statement_ = nullptr;
  EndSelection();
}

bool rWexStatementSelection::TestItemAdd(rHitInfo* hit) { return rWexPickedStatement(hit) != nullptr; }

void rWexStatementSelection::ItemAdded(rHitInfo* hit) {
  if (rWexStatement* statement = rWexPickedStatement(hit)) statement_ = statement;
}

void rWexStatementSelection::ItemRemoved(rHitInfo*) { statement_ = nullptr; }

void rWexStatementSelection::SetCurrentStatement(rWexStatement* statement) {
  auto* motion = dynamic_cast<rWexMotionStatement*>(statement);
  auto* chain = motion ? dynamic_cast<rKinChain*>(motion->GetTarget()) : nullptr;
  if (rSimBaseFrame* base = chain ? chain->GetBase() : nullptr) {
    // The marker hangs in the base frame's group: the record names both,
    // and the add sequence makes the statement current.
    rHitInfo hit(&base->GetElement(), &motion->GetMarkerSet());
    hit.SetFrame(&motion->GetMarker());
    ClearAndAddItem(&hit);
    return;
  }
  BeginSelection();
  Clear();
  statement_ = statement;
  EndSelection();
}

// Asked only while a statement is current.
rString rWexStatementSelection::GetItemName(int) const {
  if (!rASSERT(statement_.Get())) return rString();
  return ItemText(statement_.Get());
}

rString rWexStatementSelection::ItemText(const rWexStatement* statement) {
  if (!statement) return rString();
  rWexRoutine* routine = statement->GetRoutine();
  const int index = routine ? routine->GetIndex(statement) : -1;
  rString kind;
  if (auto* motion = dynamic_cast<const rWexMotionStatement*>(statement))
    kind = rString("Move ") + motion->GetMarker().GetName();
  else if (dynamic_cast<const rWexWaitBinStatement*>(statement))
    kind = "Wait on input";
  else if (dynamic_cast<const rWexSetBinStatement*>(statement))
    kind = "Set output";
  else if (dynamic_cast<const rWexGraspStatement*>(statement))
    kind = "Grasp";
  else if (dynamic_cast<const rWexReleaseStatement*>(statement))
    kind = "Release";
  else if (dynamic_cast<const rWexDelayStatement*>(statement))
    kind = "Delay";
  else if (dynamic_cast<const rWexCommentStatement*>(statement))
    kind = "Comment";
  else if (auto* call = dynamic_cast<const rWexCallStatement*>(statement))
    // The stored name: an unresolved call has no routine to ask.
    kind = rString("Call ") + call->GetRoutineName();
  return Format("#%d :", index) + kind;
}

/*
 * Carries the selected component's program into the controls that show and edit it. The resource
 * label follows the selection, works its way from the component to executor, program, main routine
 * and first statement, and hands these to the linked controls, each of which may be absent. The
 * routine box passes a chosen routine on to the grid, while the remote box lists the routes an
 * executor publishes and rebuilds the list at each of its events. Both boxes block their own
 * signals while they refill, so listeners see no half-built list.
 */
#include "teach/rwexselectors.h"

#include <string>

#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/relidedlabel.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "teach/rwexstatementgrid.h"

// --- rWexRoutineCombobox --------------------------------------------------------

rWexRoutineCombobox::rWexRoutineCombobox(QWidget* owner) : QComboBox(owner) {
  setEnabled(false);
  // QComboBox emits activated only for a choice by the user, so the setCurrentIndex calls in
  // RefreshItems do not lead back to Change.
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
}

rWexRoutineCombobox::~rWexRoutineCombobox() = default;

void rWexRoutineCombobox::SetProgram(rWexProgram* program) {
  // Setting the same program again keeps a chosen subroutine if the program still lists it. The
  // loop only compares addresses, so routine_ is not used before it is known to exist.
  if (program && program == program_ && routine_ && routine_ != program->GetMainRoutine()) {
    for (int i = 0; i < program->GetRoutineCount(); ++i)
      if (program->GetRoutine(i) == routine_) return;
  }
  // This comes before SetRoutine, whose RefreshItems lists the routines of program_.
  program_ = program;
  SetRoutine(program ? program->GetMainRoutine() : nullptr);
  RefreshItems();
}

void rWexRoutineCombobox::SetRoutine(rWexRoutine* routine) {
  // RefreshItems selects the item by routine_, so the member is set first. The callback runs last
  // and finds both the box and the grid up to date.
  routine_ = routine;
  RefreshItems();
  if (grid_) grid_->SetRoutine(routine);
  if (OnRoutineChanged) OnRoutineChanged(this);
}

void rWexRoutineCombobox::RefreshItems() {
  const QSignalBlocker quiet(this);
  clear();
  setEditText(QString());
  setEnabled(false);
  if (!program_) return;
  addItem(QStringLiteral("Main"));
  setCurrentIndex(0);
  for (int i = 0; i < program_->GetRoutineCount(); ++i) {
    rWexRoutine* r = program_->GetRoutine(i);
    addItem(QString::fromUtf8(r->name.c_str()));
    // Main holds index 0, so subroutine i stands at i + 1: the one with i = 2 is item 3. If
    // routine_ is not among the subroutines, Main stays selected.
    if (r == routine_) setCurrentIndex(i + 1);
  }
  setEnabled(true);
}

void rWexRoutineCombobox::Change() {
  // routine_ is the old routine here and the new one at the end, as SetRoutine replaces it in
  // between. If no name matches, the same routine is simply shown again.
  if (routine_) routine_->SetPathVisibility(false);
  if (program_) {
    // The text is copied first because SetRoutine rebuilds the items.
    const std::string text = currentText().toStdString();
    if (text == "Main") {
      SetRoutine(program_->GetMainRoutine());
    } else {
      for (int i = 0; i < program_->GetRoutineCount(); ++i)
        if (program_->GetRoutine(i)->name == text.c_str()) SetRoutine(program_->GetRoutine(i));
    }
  }
  if (routine_) routine_->SetPathVisibility(true);
}

rWexRoutine* rWexRoutineCombobox::AddRoutine(const char* name) {
  if (!program_ || !name) return nullptr;
  // A name already in use selects that routine instead of adding a second one.
  if (rWexRoutine* existing = program_->GetRoutine(name)) {
    SetRoutine(existing);
    return routine_;
  }
  rWexRoutine* added = program_->AddRoutine(name);
  if (added) SetRoutine(added);
  // If nothing was added this is the routine chosen before, so a non-null result does not prove
  // that the name was added.
  return routine_;
}

bool rWexRoutineCombobox::IsUniqueRoutineName(const char* name) const {
  if (!program_ || !name) return false;
  for (int i = 0; i < program_->GetRoutineCount(); ++i)
    if (program_->GetRoutine(i)->name == name) return false;
  return true;
}

rString rWexRoutineCombobox::GetUniqueRoutineName(const char* base) {
  if (!program_ || !base) return rString(base ? base : "");
  if (IsUniqueRoutineName(base)) return rString(base);
  // Among count + 2 suffixes one is free: each subroutine takes at most one.
  const int count = program_->GetRoutineCount();
  // With Sub and Sub_2 present the count is 2 and i runs from 2 to 4: Sub_2 is taken, so Sub_3 is
  // returned.
  for (int i = 2; i <= count + 2; ++i) {
    lastUniqueName_ = rString(base) + Format("_%d", i);
    if (IsUniqueRoutineName(lastUniqueName_.c_str())) return lastUniqueName_;
  }
  return lastUniqueName_;
}

// --- rWexRemoteRoutineCombobox --------------------------------------------------

rWexRemoteRoutineCombobox::rWexRemoteRoutineCombobox(QWidget* owner) : QComboBox(owner) {
  setEnabled(false);
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
}

rWexRemoteRoutineCombobox::~rWexRemoteRoutineCombobox() { client_.DisconnectAll(); }

void rWexRemoteRoutineCombobox::SetExecutor(rWexExecutor* executor) {
  setEditText(QString());
  // The old link must go first, or events of the former executor would still rebuild this list.
  UnRegisterCurrentExecutor();
  executor_ = executor;
  if (executor) {
    setEnabled(true);
    Connect(executor->GetActionPublishEvent(), this, &rWexRemoteRoutineCombobox::PublisherStatusChangedEvent, &client_);
    // The event reports later changes only, so the first filling needs a direct call.
    PublisherStatusChangedEvent(executor);
  } else {
    // Without an executor the box is emptied here directly, and OnPublisherStatusChanged does not
    // run.
    setEnabled(false);
    const QSignalBlocker quiet(this);
    clear();
  }
}

int rWexRemoteRoutineCombobox::PublisherStatusChangedEvent(rWexPublisherInterface*) {
  {
    // The inner block releases the signals before the callback below, so changes the handler makes
    // to the box are reported again.
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    if (executor_) {
      rWexPublisherInterface* published = executor_;
      const int count = published->GetPublishedActionCount();
      for (int i = 0; i < count; ++i) {
        const rString route = published->GetPublishedAction(i);
        // Gripper routes are driven by grasp and release, never called.
        if (route.Str().find('%') != std::string::npos) continue;
        addItem(QString::fromUtf8(route.c_str()));
        // The index comes from the box and not from i, because skipped routes leave gaps: of the
        // routes A%1, B and C, C has i = 2 but item 1. The local count hides the box's own method,
        // hence this->.
        if (route == routineName_) selected = this->count() - 1;
      }
    }
    // Adding to an empty box selects the first item; only the wanted one
    // stays selected.
    setCurrentIndex(selected);
  }
  if (OnPublisherStatusChanged) OnPublisherStatusChanged(this);
  return 0;
}

void rWexRemoteRoutineCombobox::SetRoutineName(const rString& name) {
  // The name is kept even if it is not listed. findText then gives -1, which clears the selection,
  // and a later rebuild selects the name once it is published.
  routineName_ = name;
  const QSignalBlocker quiet(this);
  setCurrentIndex(findText(QString::fromUtf8(name.c_str()), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void rWexRemoteRoutineCombobox::UnRegisterCurrentExecutor() { client_.DisconnectAll(); }

void rWexRemoteRoutineCombobox::Change() {
  if (OnRoutineChanged) OnRoutineChanged(this);
}

// --- rWexProgramNameEdit --------------------------------------------------------

rWexProgramNameEdit::rWexProgramNameEdit(QWidget* owner) : QLineEdit(owner) {
  setEnabled(false);
  // textEdited comes from the user's typing and not from setText, so SetProgram can fill the field
  // without writing back to the program.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Change(); });
}

rWexProgramNameEdit::~rWexProgramNameEdit() = default;

void rWexProgramNameEdit::SetProgram(rWexProgram* program) {
  program_ = program;
  setEnabled(program != nullptr);
  setText(program ? QString::fromUtf8(program->programName.c_str()) : QString());
}

void rWexProgramNameEdit::Change() {
  // Written at each edit, in the same UTF-8 form that SetProgram reads.
  if (program_) program_->programName = rStoreString(text().toUtf8().constData());
}

// --- rCurrentResourceLabel ------------------------------------------------------

namespace {

// The first WEX executor of the node's tree: depth first, each node's
// behaviours in order.
rWexExecutor* FirstExecutorBelow(rSimNode* node) {
  // A node's own behaviours come before its children, so an executor on the component itself wins
  // over one further down. The node must not be null.
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* executor = dynamic_cast<rWexExecutor*>(f)) return executor;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rWexExecutor* executor = FirstExecutorBelow(c)) return executor;
  return nullptr;
}

}  // namespace

rCurrentResourceLabel::rCurrentResourceLabel(QWidget* owner) : QLabel(owner) {}

rCurrentResourceLabel::~rCurrentResourceLabel() { client_.DisconnectAll(); }

void rCurrentResourceLabel::SetCommandManager(rCommander* commander) {
  commander_ = commander;
  // The old link is dropped before the null test, so passing null detaches the label. The present
  // selection is not read here; the label follows from the next change on.
  client_.DisconnectAll();
  selection_ = nullptr;
  if (!commander) return;
  selection_ = dynamic_cast<rSimResourceSelection*>(
      commander->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  if (selection_)
    Connect(selection_->GetSelectionChangedEvent(), this, &rCurrentResourceLabel::NotifySelectionChanged, &client_);
  else
    dIzuzDialog::GetGlobal()->Message(rxlt("Error Finding Resource Selection"), 2, 1);
}

int rCurrentResourceLabel::NotifySelectionChanged(rSelection* selection) {
  setText(QString());
  // The former resource is kept only to be compared at the end.
  rSimNode* old = resource_;
  // All members are cleared first, so wherever the chain below stops, the rest stays null and no
  // control receives a value of the former component.
  resource_ = nullptr;
  executor_ = nullptr;
  controller_ = nullptr;
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  auto* resources = dynamic_cast<rSimResourceSelection*>(selection);
  if (resources && resources->Count() == 1) {
    if (auto* component = dynamic_cast<rSimResource*>(resources->GetNode(0))) {
      resource_ = component;
      setText(rShownText(QString::fromUtf8(component->GetName())));
      executor_ = FirstExecutorBelow(component);
      if (executor_) controller_ = executor_->GetController();
      // The program is fetched only when the executor has a controller; otherwise the controls
      // show no program.
      if (controller_) program_ = executor_->GetProgram();
      if (program_) routine_ = program_->GetMainRoutine();
      if (routine_) statement_ = routine_->GetStatement(0);
    }
  }
  if (remote_) remote_->SetExecutor(executor_);
  if (routines_) {
    routines_->SetProgram(program_);
    // SetProgram may keep a subroutine chosen earlier when the program is the same. This call puts
    // the box back on the main routine.
    routines_->SetRoutine(routine_);
  }
  if (grid_) {
    // The routine goes first because the statement belongs to it.
    grid_->SetRoutine(routine_);
    grid_->SetStatement(statement_);
  }
  if (nameLabel_)
    nameLabel_->setText(program_ ? rShownText(QString::fromUtf8(program_->programName.c_str()))
                                 : QString::fromUtf8(rxlt("No Program")));
  if (nameEdit_) nameEdit_->SetProgram(program_);
  // Runs after all controls are updated, and only for a different resource; selecting the same one
  // again refreshes the controls without this call.
  if (resource_ != old && OnChanged) OnChanged(this);
  return 0;
}

rWexProgram* rCurrentResourceLabel::GetWexProgram() {
  // Asks the executor again and stores the answer, so a program exchanged since the last selection
  // change is found. routine_ and statement_ stay as they were.
  program_ = executor_ ? executor_->GetProgram() : nullptr;
  return program_;
}

// The teach window's program and sequence actions: new, load, save, delete
// and export of the bound executor's program; new, rename, delete, copy,
// cut and paste of its sequences; the sequence list.
#include <QAction>
#include <QListWidget>
#include <exception>
#include <memory>

#include "commands/rfiledialogsupport.h"
#include "foundation/rdialog.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "scene/rmessage.h"
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/export/rnexcodeexport.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"

namespace {

// Label and patterns are split by a bar, and a semicolon joins patterns within one entry. The save
// filter puts this string first, so the index 1 passed to AskFile means *.wex and *.xml there, and
// 2 means *.src; a change of order must be followed in those calls.
const char* const kWexProgramFilter = "Program Files (*.wex)|*.wex;*.xml";
const char* const kWexNexcodeFilter = "Nexcode Program Files (*.src)|*.src";

// The save dialogs' filter: a program is entry 1, a controller program 2.
rString WexSaveFilter() { return rString(kWexProgramFilter) + "|" + kWexNexcodeFilter; }

// Both directions go through UTF-8, so names with letters outside ASCII survive the trip between
// the widgets and the program.
QString WexQt(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString WexR(const QString& s) { return rString(s.toUtf8().constData()); }

}  // namespace

// Swaps each character outside the allowed set for an underscore, so "Cell 1.a" becomes
// "Cell_1_a". The length stays the same, an empty name stays empty, and no extension is added: the
// export appends ".src" itself.
rString TFormWEX::ProposedFileName(const rString& programName) {
  static const QString allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  QString name = WexQt(programName);
  for (QChar& c : name)
    if (!allowed.contains(c)) c = '_';
  return WexR(name);
}

// --- programs ------------------------------------------------------------------------

void TFormWEX::wexProgramNewExecute() {
  if (!executor_ || running_) return;
  QString name;
  // For a resource called R1 the dialog proposes "R1_Program"; with no bound resource the proposal
  // is just "_Program".
  if (boundResource_) name = QString::fromUtf8(boundResource_->GetName());
  name += "_Program";
  if (!AskText(rxlt("Program Name"), rxlt("Enter Program Name"), name)) return;
  try {
    rWexExecutor* executor = executor_;
    // The grid and the three pointers let go of the old program before NewProgram replaces it, so
    // nothing in the window still points into it. A cancelled name dialog returns earlier and
    // changes nothing.
    grid_->SetRoutine(nullptr);
    program_ = nullptr;
    routine_ = nullptr;
    statement_ = nullptr;
    executor->NewProgram(name.toUtf8().constData());
    selectionLevel_ = 0;
    // The same executor is bound again by way of null, so that the window takes up the program the
    // executor now holds. The local copy keeps the pointer across the unbinding.
    BindExecutor(nullptr, false);
    BindExecutor(executor, false);
    MarkModified();
  } catch (const std::exception&) {
    Warn(rxlt("Error Setting Program Name"));
  }
}

// Works in the order ask, open, read, swap. Each failure before the swap returns while the
// window's pointers and the executor's program are still untouched.
void TFormWEX::wexProgramLoadExecute() {
  if (!executor_ || running_) return;
  QString file;
  if (!AskFile(false, kWexProgramFilter, 1, file)) return;
  rUri uri;
  if (!rFileDialogSupport::FileUriOf(file, uri)) {
    Warn(rxlt("Error Opening file %1 for input", file.toUtf8().constData()));
    return;
  }
  std::unique_ptr<rStream> stream(uri.Open(0));
  // A missing stream object and a stream that reports itself unusable end in the same warning.
  if (!stream || !stream->Assert()) {
    Warn(rxlt("Error Opening file %1 for input", file.toUtf8().constData()));
    return;
  }
  // Read into a new program and swap only on success: a file that fails
  // to read leaves the executor's program as it was.
  rWexProgram* read = nullptr;
  // ReadDocument can fail by throwing or by returning null; both are brought down to null so that
  // one check below handles them.
  try {
    read = rWexProgram::ReadDocument(stream.get(), executor_);
  } catch (const std::exception&) {
    read = nullptr;
  }
  // Ends the stream here rather than at the end of the function, so it is gone before a warning
  // box waits for the user or the window is rebound.
  stream.reset();
  if (!read) {
    Warn(rxlt("Error Loading Program %1", file.toUtf8().constData()));
    return;
  }
  rWexExecutor* executor = executor_;
  grid_->SetRoutine(nullptr);
  // The paths are hidden while the window's pointers still refer to the old program, so this has
  // to come before they are cleared.
  if (boundResource_) ShowPaths(false);
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  // The program just read is handed over as a raw pointer and is not deleted here afterwards.
  executor->SetProgram(read, uri.GetString().c_str());
  MarkModified();
  selectionLevel_ = 0;
  BindExecutor(nullptr, false);
  BindExecutor(executor, false);
}

// Unlike new, load and delete, saving is not refused during a run, since it leaves the window's
// pointers and the executor's program in place.
void TFormWEX::wexProgramSaveExecute() {
  if (!executor_ || !program_) return;
  QString file = WexQt(ProposedFileName(rString(program_->programName)));
  if (!AskFile(true, WexSaveFilter(), 1, file)) return;
  rUri uri;
  if (!rFileDialogSupport::FileUriOf(file, uri)) {
    Warn(rxlt("Error Opening file %1 for output", file.toUtf8().constData()));
    return;
  }
  std::unique_ptr<rStream> stream(uri.Open(14));
  if (!stream || !stream->Assert()) {
    Warn(rxlt("Error Opening file %1 for output", file.toUtf8().constData()));
    return;
  }
  // A false result and an exception both leave this false and give the one warning below.
  bool written = false;
  try {
    written = executor_->WriteProgram(stream.get());
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) Warn(rxlt("Error Saving Program %1", file.toUtf8().constData()));
}

// The question comes after the guards and before any change, so a refusal leaves the window as it
// was. From there the order is that of loading: hide the paths, drop the pointers, change the
// executor, bind it again.
void TFormWEX::wexProgramDeleteExecute() {
  if (!executor_ || !program_ || running_) return;
  if (!Confirm(rxlt("Are You sure?"))) return;
  rWexExecutor* executor = executor_;
  if (boundResource_) ShowPaths(false);
  grid_->SetRoutine(nullptr);
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  executor->DeleteProgram();
  selectionLevel_ = 0;
  BindExecutor(nullptr, false);
  BindExecutor(executor, false);
  MarkModified();
}

void TFormWEX::wexProgramSaveAsNexExecute() {
  if (!executor_ || !program_) return;
  // A program named "Cell 1" is proposed as "Cell_1.src".
  QString file = WexQt(ProposedFileName(rString(program_->programName))) + ".src";
  // The program dialog's filter with the controller program's entry chosen.
  if (!AskFile(true, WexSaveFilter(), 2, file)) return;
  // Without a commander the exporter is given a null command manager.
  rNexcodeExport exporter(executor_, commander_ ? &commander_->GetManager() : nullptr);
  const rNexcodeExport::Report report = exporter.Export(WexR(file));
  // The keys go to the routine panel afterwards, not back to the field they
  // were in: an arrow key must not change a jog row the user left.
  if (report.ok)
    if (auto* routinePanel = findChild<QWidget*>("PanelRoutine")) routinePanel->setFocus(Qt::OtherFocusReason);
  // A written pair is noted on the message panel, which keeps the user
  // working; a failure stops him with a box.
  if (!report.ok)
    Warn(report.message.c_str());
  else if (rMessageContext* context = rMessageContext::Get())
    context->AddMessage(report.message);
}

// --- sequences -----------------------------------------------------------------------

void TFormWEX::wexRoutineNewExecute() {
  if (!program_ || running_) return;
  QString name = WexQt(program_->GetUniqueName("Sequence"));
  if (!AskText(rxlt("Sequence Name"), rxlt("Enter Sequence Name"), name)) return;
  try {
    // Asks again until the name is free or the user cancels. A cancel returns silently, and
    // success returns from inside the loop.
    for (;;) {
      const rString wanted = WexR(name);
      // Main is tested apart from the lookup and without regard to case, so "main" and "MAIN" are
      // refused too.
      if (!program_->GetRoutine(wanted.c_str()) && name.compare("Main", Qt::CaseInsensitive) != 0) {
        rWexRoutine* routine = program_->AddRoutine(wanted.c_str());
        if (!routine) break;
        // Set before the list is rebuilt, because RefreshRoutineList makes the item current whose
        // sequence equals routine_.
        routine_ = routine;
        RefreshRoutineList();
        SetCurrentRoutine(routine);
        MarkModified();
        return;
      }
      Inform(rxlt("The sequence name you entered is not unique"));
      if (!AskText(rxlt("Sequence Name"), rxlt("Enter Unique Sequence Name"), name)) return;
    }
  } catch (const std::exception&) {
  }
  // Reached in two ways: AddRoutine returned null, or a call in the loop threw.
  Warn(rxlt("Error Setting Sequence Name"));
}

void TFormWEX::wexRoutineRenameExecute() {
  if (!program_ || !routine_ || running_) return;
  if (routine_ == program_->GetMainRoutine()) {
    Warn(rxlt("Cannot Rename Main"));
    return;
  }
  const QString old = WexQt(rString(routine_->name));
  QString name = old;
  // An unchanged name ends the action like a cancel. Without that test the lookup below would find
  // the sequence itself and call its own name a duplicate.
  if (!AskText(rxlt("Sequence Name"), rxlt("Rename Sequence"), name) || name == old) return;
  while (program_->GetRoutine(WexR(name).c_str()) || name == "Main") {
    Inform(rxlt("The sequence name you entered is not unique"));
    if (!AskText(rxlt("Sequence Name"), rxlt("Enter Unique Sequence Name"), name) || name == old) return;
  }
  try {
    // A rename is a change of the world like any other.
    if (program_->RenameRoutine(routine_, WexR(name).c_str()))
      MarkModified();
    else
      Warn(rxlt("Failed to Rename Sequence"));
  } catch (const std::exception&) {
    Warn(rxlt("Error Setting Sequence Name"));
  }
  // Runs after a failed rename as well, so the list, the call combo and the grid are refreshed
  // whatever the outcome.
  RefreshRoutineList();
  RefreshCallRoutineCombo();
  grid_->InitializeGrid();
}

// Handles a name typed straight into the list. By then the item shows the new text, so the name
// from before the edit is read from the item's data, where RefreshRoutineList stored it.
void TFormWEX::ListViewSequencesEdited(QListWidgetItem* item) {
  if (!program_ || !item || running_) return;
  const QString old = item->data(Qt::UserRole + 1).toString();
  const QString edited = item->text();
  if (edited == old) return;
  // Setting an item's text or data makes the list widget report a change again; the flag is up
  // while this function does so itself.
  refreshingList_ = true;
  if (old == "Main") {
    Warn(rxlt("Cannot Rename Main"));
    item->setText("Main");
  } else if (rWexRoutine* routine = program_->GetRoutine(WexR(old).c_str())) {
    // The rename is tried only when the lookup finds no sequence of the new name. If A is edited
    // to B and B exists, the item goes back to A.
    if (program_->GetRoutine(WexR(edited).c_str()) || !program_->RenameRoutine(routine, WexR(edited).c_str()))
      item->setText(old);
  }
  // Stores the name now shown as the old name for the next edit. Without this, a second edit would
  // look up a name the program no longer has.
  item->setData(Qt::UserRole + 1, item->text());
  refreshingList_ = false;
  RefreshCallRoutineCombo();
  grid_->InitializeGrid();
  MarkModified();
}

// A run alone does not forbid deleting; only a sequence the executor is active in is refused,
// besides Main.
void TFormWEX::wexRoutineDeleteExecute() {
  if (!program_ || !routine_) return;
  if (routine_ == program_->GetMainRoutine()) {
    Warn(rxlt("Cannot delete Main"));
    return;
  }
  // The executor stands in this sequence, or returns to it: deleted, it
  // would go on in freed memory (a paused run too).
  if (executor_ && executor_->IsRoutineActive(routine_)) {
    Warn(rxlt("Cannot delete %1: the robot program is running it", routine_->name.c_str()));
    return;
  }
  if (!Confirm(rxlt("Are You sure?"))) return;
  // The pointer is kept in a local because the window gives up its current sequence before the
  // program deletes it.
  rWexRoutine* doomed = routine_;
  SetCurrentRoutine(nullptr);
  program_->DeleteRoutine(doomed);
  MarkModified();
  RefreshRoutineList();
  RefreshItemStates();
}

// Copying takes nothing out of the program, so Main and a running program are both allowed here,
// unlike in a cut. The item states are refreshed because pasting depends on the clipboard.
void TFormWEX::wexRoutineCopyExecute() {
  if (!program_ || !routine_) return;
  program_->CopyRoutine(routine_);
  RefreshItemStates();
}

void TFormWEX::wexRoutineCutExecute() {
  if (!program_ || !routine_ || running_) return;
  if (routine_ == program_->GetMainRoutine()) {
    Warn(rxlt("Cannot Cut Main"));
    return;
  }
  // A cut deletes the sequence: not one the executor stands in (see Delete).
  if (executor_ && executor_->IsRoutineActive(routine_)) {
    Warn(rxlt("Cannot cut %1: the robot program is running it", routine_->name.c_str()));
    return;
  }
  // Same order as in Delete: the window lets go of the sequence first, then the program removes
  // it.
  rWexRoutine* cut = routine_;
  SetCurrentRoutine(nullptr);
  program_->CutRoutine(cut);
  RefreshRoutineList();
  MarkModified();
  RefreshItemStates();
}

void TFormWEX::wexRoutinePasteExecute() {
  if (!program_ || !program_->GetClipboardRoutine()) return;
  rWexRoutine* pasted = program_->PasteRoutine();
  if (!pasted) return;
  MarkModified();
  // As for a new sequence, the pointer is set first so that the rebuilt list marks the pasted item
  // as current.
  routine_ = pasted;
  RefreshRoutineList();
  SetCurrentRoutine(pasted);
}

// Finds the sequence by the item's caption, which relies on names being unique in the program. A
// null item only refreshes the item states.
void TFormWEX::ListViewSequencesSelectItem(QListWidgetItem* item) {
  if (item && program_) {
    if (boundResource_) ShowPaths(false);
    const QString caption = item->text();
    if (caption == "Main") {
      SetCurrentRoutine(program_->GetMainRoutine());
    } else {
      // Main is not looked for in this loop; the branch above takes it from GetMainRoutine.
      for (int i = 0; i < program_->GetRoutineCount(); ++i)
        if (WexQt(rString(program_->GetRoutine(i)->name)) == caption) SetCurrentRoutine(program_->GetRoutine(i));
    }
  }
  RefreshItemStates();
}

// Rebuilds the list from the program, and leaves it empty when there is none. Clearing deletes the
// old items, so an item pointer must not be kept across this call. The flag is up because clearing
// and selecting make the widget send signals.
void TFormWEX::RefreshRoutineList() {
  refreshingList_ = true;
  sequences_->clear();
  if (program_) {
    auto add = [this](const QString& caption, bool editable, rWexRoutine* routine) {
      auto* item = new QListWidgetItem(caption, sequences_);
      SetSequenceImage(item, 0);
      // The edit handler reads this copy of the caption as the old name.
      item->setData(Qt::UserRole + 1, caption);
      if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
      // The null test keeps Main, which is added without a sequence, from matching when routine_
      // is null as well.
      if (routine && routine == routine_) sequences_->setCurrentItem(item);
    };
    // Main takes row 0, so sequence 0 of the program stands in row 1. It can be edited like the
    // others, but the edit handler puts its name back.
    add("Main", true, nullptr);
    for (int i = 0; i < program_->GetRoutineCount(); ++i)
      add(WexQt(rString(program_->GetRoutine(i)->name)), true, program_->GetRoutine(i));
  }
  refreshingList_ = false;
}

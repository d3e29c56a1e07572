/*
 * Asks for a file name to save under as a one-state command: Run sets up the dialog given to
 * SetDialog, shows it and answers through the references in the record. Without a dialog or a
 * record it leaves the caller's values alone.
 */
#include "commands/rsavedialogcommand.h"

#include <QFileDialog>

#include "foundation/rassert.h"
#include "commands/rfiledialogsupport.h"

rSaveDialogCommand::rSaveDialogCommand() : rTCommand2(rCommand::SubStep) {
  SetDoesNotChangeWorld(true);
  AddState(&rSaveDialogCommand::Run);
}

void rSaveDialogCommand::Run() {
  if (!rASSERT(dialog_)) return;
  Param* p = GetParam();
  if (!p) return;
  rUri& file = p->Get1();
  bool& accepted = p->Get2();

  dialog_->setAcceptMode(QFileDialog::AcceptSave);
  dialog_->setDefaultSuffix(QStringLiteral("nwm"));
  rFileDialogSupport::SetFilter(dialog_, "NWM files|*.nwm", 1);
  dialog_->setWindowTitle(QStringLiteral("Save As"));
  // With this option off the dialog asks before an existing file is replaced.
  dialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
  rFileDialogSupport::PresetFileOrFolder(dialog_, file);
  accepted = false;
  QString chosen;
  if (rFileDialogSupport::Run(dialog_, chosen) && rFileDialogSupport::HandBack(chosen, file)) accepted = true;
}

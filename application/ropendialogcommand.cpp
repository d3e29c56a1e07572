/*
 * Runs the open dialog with the caller's filter and starting folder, then hands the chosen file
 * back through the command's arguments together with a success flag.
 */
#include "ropendialogcommand.h"

#include <QFileDialog>

#include "foundation/rassert.h"
#include "rfiledialogsupport.h"

rOpenDialogCommand::rOpenDialogCommand() : rTCommand3(rCommand::SubStep) {
  // Asking for a file name leaves the world as it is.
  SetDoesNotChangeWorld(true);
  AddState(&rOpenDialogCommand::Run);
}

void rOpenDialogCommand::Run() {
  if (!rASSERT(dialog_)) return;
  Param* p = GetParam();
  if (!p) return;
  rUri& file = p->Get1();
  bool& accepted = p->Get2();
  const rString& filter = p->Get3();

  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  rFileDialogSupport::SetFilter(dialog_, filter, 1);
  dialog_->setDefaultSuffix(QStringLiteral("nwm"));
  rFileDialogSupport::SetInitialFolder(dialog_, file.GetLocalPath());
  // Cleared before the dialog runs, so a cancel or a failed hand-back leaves false.
  accepted = false;
  QString chosen;
  if (rFileDialogSupport::Run(dialog_, chosen) && rFileDialogSupport::HandBack(chosen, file)) accepted = true;
}

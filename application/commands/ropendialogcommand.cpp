/*
 * Asks for a file to open as a one-state command. Run unpacks whichever of two argument records
 * came with the run, and Ask sets up the dialog, shows it and answers through the caller's
 * references. SetDialog must have been called before, or Run returns without answering.
 */
#include "commands/ropendialogcommand.h"

#include <QFileDialog>

#include "foundation/rassert.h"
#include "foundation/rtexthook.h"
#include "commands/rfiledialogsupport.h"

rOpenDialogCommand::rOpenDialogCommand() : rTCommand3(rCommand::SubStep) {
  // Asking for a file name leaves the world as it is.
  SetDoesNotChangeWorld(true);
  AddState(&rOpenDialogCommand::Run);
}

void rOpenDialogCommand::Run() {
  if (!rASSERT(dialog_)) return;
  if (Param* p = GetParam()) {
    Ask(p->Get1(), p->Get2(), p->Get3(), rLocalText("Open"));
  } else if (auto* titled = commandData ? dynamic_cast<TitledParam*>(static_cast<rEventParam*>(commandData)) : nullptr) {
    Ask(titled->Get1(), titled->Get2(), titled->Get3(), titled->Get4());
  }
}

void rOpenDialogCommand::Ask(rUri& file, bool& accepted, const rString& filter, const rString& title) {
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  dialog_->setWindowTitle(QString::fromUtf8(title.c_str()));
  rFileDialogSupport::SetFilter(dialog_, filter, 1);
  dialog_->setDefaultSuffix(QStringLiteral("nwm"));
  rFileDialogSupport::SetInitialFolder(dialog_, file.GetLocalPath());
  // Cleared before the dialog runs, so a cancel or a failed HandBack answers false whatever the
  // caller passed in.
  accepted = false;
  QString chosen;
  if (rFileDialogSupport::Run(dialog_, chosen) && rFileDialogSupport::HandBack(chosen, file)) accepted = true;
}

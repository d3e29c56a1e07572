#include "commands/rgenericsavedialogcommand.h"

#include <QFileDialog>

#include "foundation/rassert.h"
#include "commands/rfiledialogsupport.h"

rGenericSaveDialogCommand::rGenericSaveDialogCommand() : rTCommand4(rCommand::SubStep) {
  SetDoesNotChangeWorld(true);
  AddState(&rGenericSaveDialogCommand::Run);
}

rString rGenericSaveDialogCommand::FilterEntry(const rString& filter, int k) {
  return rFileDialogSupport::FilterEntry(filter, k);
}

void rGenericSaveDialogCommand::Run() {
  if (!rASSERT(dialog_)) return;
  Param* p = GetParam();
  if (!p) return;
  rUri& file = p->Get1();
  bool& accepted = p->Get2();
  rString& filter = p->Get3();
  const rString& title = p->Get4();

  // A filter without entries ("*.txt") offers every file and answers no type.
  const bool typed = filter.Pos('|') >= 0;
  const rString offered = typed ? filter : rString("All Files|*.*");
  dialog_->setAcceptMode(QFileDialog::AcceptSave);
  dialog_->setDefaultSuffix(typed ? QStringLiteral("nwm") : QString());
  rFileDialogSupport::SetFilter(dialog_, offered, 1);
  dialog_->setWindowTitle(QString::fromUtf8(title.c_str()));
  dialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
  rFileDialogSupport::PresetFileOrFolder(dialog_, file);
  accepted = false;
  QString chosen;
  if (!rFileDialogSupport::Run(dialog_, chosen) || !rFileDialogSupport::HandBack(chosen, file)) return;
  accepted = true;
  filter = typed ? FilterEntry(filter, rFileDialogSupport::SelectedEntry(dialog_, filter)) : rString();
}

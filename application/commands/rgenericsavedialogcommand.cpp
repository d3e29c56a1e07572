#include "commands/rgenericsavedialogcommand.h"

#include <QFileDialog>

#include "foundation/rassert.h"
#include "commands/rfiledialogsupport.h"

namespace {

// The extension of a name filter's first pattern ("Pictures (*.bmp *.png)"
// gives "bmp"); none when that pattern is not a plain extension.
QString SuffixOf(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open) return QString();
  const QString first = nameFilter.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
  if (!first.startsWith(QStringLiteral("*."))) return QString();
  const QString suffix = first.mid(2);
  return suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString() : suffix;
}

// Keeps the default extension in step with the type the user picks while
// the dialog is open.
struct FollowedType {
  QMetaObject::Connection link;
  ~FollowedType() { QObject::disconnect(link); }
};

}  // namespace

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
  rFileDialogSupport::SetFilter(dialog_, offered, 1);
  // A name typed without an extension takes the chosen type's, so that the
  // dialog asks about replacing the file that is then written.
  dialog_->setDefaultSuffix(typed ? SuffixOf(dialog_->selectedNameFilter()) : QString());
  const FollowedType follow{QObject::connect(dialog_, &QFileDialog::filterSelected, dialog_, [dialog = dialog_](const QString& chosen) {
    dialog->setDefaultSuffix(SuffixOf(chosen));
  })};
  dialog_->setWindowTitle(QString::fromUtf8(title.c_str()));
  dialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
  rFileDialogSupport::PresetFileOrFolder(dialog_, file);
  accepted = false;
  QString chosen;
  if (!rFileDialogSupport::Run(dialog_, chosen) || !rFileDialogSupport::HandBack(chosen, file)) return;
  accepted = true;
  filter = typed ? FilterEntry(filter, rFileDialogSupport::SelectedEntry(dialog_, filter)) : rString();
}

#include "commands/rfiledialogsupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QRegularExpression>
#include <climits>
#include <string>

#include <unistd.h>

#include "foundation/rdialog.h"
#include "foundation/rtexthook.h"
#include "service/rbitmapreader.h"

namespace rFileDialogSupport {

QStringList FilterEntries(const rString& filter) {
  QStringList parts = QString::fromUtf8(filter.c_str()).split(QLatin1Char('|'));
  QStringList entries;
  if (filter.IsEmpty()) return entries;
  for (qsizetype i = 0; i < parts.size(); i += 2)
    entries << (i + 1 < parts.size() ? parts[i] + QLatin1Char('|') + parts[i + 1] : parts[i]);
  return entries;
}

rString FilterEntry(const rString& filter, int k) {
  QStringList entries = FilterEntries(filter);
  if (entries.isEmpty()) return rString();
  qsizetype i = k < 1 ? 0 : qMin<qsizetype>(k - 1, entries.size() - 1);
  return rString(entries[i].toUtf8().toStdString());
}

void ProposeImageBeside(rUri& layout, const rString& writerFilter) {
  if (rBitmapReader* first = rBitmapReader::FindWriterForFilter(FilterEntry(writerFilter, 1).c_str()))
    first->SetBitmapUriExtension(layout);
}

QStringList NameFilters(const rString& filter) {
  QStringList filters;
  for (const QString& entry : FilterEntries(filter)) {
    qsizetype bar = entry.indexOf(QLatin1Char('|'));
    QString description = bar < 0 ? entry : entry.left(bar);
    // The dialog adds the patterns itself: a description that lists them
    // already ("Text Files (*.txt)") would show them twice.
    static const QRegularExpression listed(QStringLiteral("\\s*\\([^()]*[*?][^()]*\\)\\s*$"));
    description.remove(listed);
    QString patterns = bar < 0 ? QString() : entry.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "*.*" means every file, also those without a dot; Qt's "*" does. (A
    // save dialog would also turn a typed "pic.png" into "pic.*" on "*.*".)
    for (QString& pattern : list)
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    patterns = list.join(QLatin1Char(' '));
    if (patterns.isEmpty()) patterns = QStringLiteral("*");
    filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

void SetFilter(QFileDialog* dialog, const rString& filter, int k) {
  QStringList filters = NameFilters(filter);
  dialog->setNameFilters(filters);
  if (filters.isEmpty()) return;
  qsizetype i = k < 1 ? 0 : qMin<qsizetype>(k - 1, filters.size() - 1);
  dialog->selectNameFilter(filters[i]);
}

int SelectedEntry(const QFileDialog* dialog, const rString& filter) {
  qsizetype i = NameFilters(filter).indexOf(dialog->selectedNameFilter());
  return i < 0 ? 1 : int(i) + 1;
}

bool FileUriOf(const QString& path, rUri& uri) {
  const rString local(path.toUtf8().toStdString());
  if (!local.StartsWith("/")) return false;
  const rUri candidate = rUri::FromLocalPath(local);
  if (candidate.HasFragment() || candidate.GetLocalPath() != local) return false;
  uri = candidate;
  return true;
}

QString ShownAddress(const rUri& uri) {
  if (uri.GetScheme() == "file" && !uri.HasFragment()) {
    const rString local = uri.GetLocalPath();
    if (local.StartsWith("/")) return QString::fromUtf8(local.c_str());
  }
  return QString::fromUtf8(uri.GetString().c_str());
}

rUri TypedAddress(const QString& text) {
  if (text.startsWith(u'/')) return rUri::FromLocalPath(rString(text.toUtf8().constData()));
  return rUri(rString(text.toUtf8().constData()));
}

QString NameTooLong(const QString& path) {
  const QFileInfo info(path);
  // The limit is the folder's file system's, in bytes of the name as the
  // system spells it; a folder not there yet has the usual one.
  long limit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  if (QFile::encodeName(info.fileName()).size() <= limit) return QString();
  const rString text =
      rLocalText("The file name is longer than the %1 bytes a name may have", std::to_string(limit).c_str());
  return QString::fromUtf8(text.c_str());
}

bool HandBack(const QString& chosen, rUri& file) {
  QString why = NameTooLong(chosen);
  if (why.isEmpty() && FileUriOf(chosen, file)) return true;
  if (why.isEmpty()) why = QString::fromUtf8(rLocalText("No address of the program gives it back").c_str());
  rString text = rLocalText("This file name cannot be used: %1 (%2)", chosen.toUtf8().constData(),
                            why.toUtf8().constData());
  rString caption = rLocalText("Warning");
  dIzuzDialog::GetGlobal()->Message(text.c_str(), caption.c_str(), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
  return false;
}

void SetInitialFolder(QFileDialog* dialog, const rString& path) {
  if (path.IsEmpty()) return;
  QFileInfo info(QString::fromUtf8(path.c_str()));
  dialog->setDirectory(info.isDir() ? info.filePath() : info.path());
}

void PresetFileOrFolder(QFileDialog* dialog, const rUri& file) {
  rUri folder(file);
  folder.ChangeToDir();
  if (folder.GetString() != file.GetString()) {
    rString local = file.GetLocalPath();
    if (!local.IsEmpty()) dialog->selectFile(QString::fromUtf8(local.c_str()));
  } else {
    // A folder leaves the name of the dialog's last use as it is.
    SetInitialFolder(dialog, file.GetLocalPath());
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"); name && name->text().isEmpty()) {
      // Without a default extension an empty name stands for the folder, and
      // the dialog selects the folder's own entry for it. That selection
      // outlives a name that then comes while the field has no keys (a drop)
      // and greys Save for it: the dialog starts with nothing selected.
      if (auto* files = dialog->findChild<QAbstractItemView*>("listView"))
        if (files->selectionModel()) files->selectionModel()->clearSelection();
    }
  }
}

namespace {

// A completion list of a dialog's name field belongs to the dialog: when
// the file model answers after the dialog has closed (a name typed and
// confirmed with Return), the list would open over the main window and take
// the next click. It is closed whenever it shows while its dialog is hidden.
constexpr const char* kGuardName = "zsCompletionGuard";

class CompletionGuard : public QObject {
public:
  explicit CompletionGuard(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {}

  // Closes the lists that show and watches each one (once) from now on.
  static void CloseAndWatch(QFileDialog* dialog) {
    QObject* guard = dialog->findChild<QObject*>(kGuardName, Qt::FindDirectChildrenOnly);
    if (!guard) {
      guard = new CompletionGuard(dialog);
      guard->setObjectName(kGuardName);
    }
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
      QAbstractItemView* list = completer->popup();
      if (!list) continue;
      if (list->isVisible()) list->hide();
      list->removeEventFilter(guard);
      list->installEventFilter(guard);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !dialog_->isVisible())
      if (auto* list = qobject_cast<QWidget*>(watched))
        QMetaObject::invokeMethod(list, &QWidget::hide, Qt::QueuedConnection);
    return false;
  }

private:
  QFileDialog* dialog_;
};

}  // namespace

namespace {

// The dialog greys its Save button, without a word, for a name longer than
// the folder allows: a line under its fields says why while the name is so.
constexpr const char* kNameProblemName = "FileNameProblem";

void SayWhyANameIsRefused(QFileDialog* dialog) {
  if (dialog->findChild<QLabel*>(kNameProblemName)) return;
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (!edit || !grid) return;
  auto* problem = new QLabel(dialog);
  problem->setObjectName(kNameProblemName);
  problem->setWordWrap(true);
  problem->hide();
  grid->addWidget(problem, grid->rowCount(), 0, 1, grid->columnCount());
  QObject::connect(edit, &QLineEdit::textChanged, problem, [dialog, problem](const QString& text) {
    const QString why = text.isEmpty() ? QString() : NameTooLong(QDir(dialog->directory()).absoluteFilePath(text));
    problem->setText(why);
    problem->setVisible(!why.isEmpty());
  });
}

}  // namespace

bool Run(QFileDialog* dialog, QString& chosen) {
  SayWhyANameIsRefused(dialog);
  const int answer = dialog->exec();
  CompletionGuard::CloseAndWatch(dialog);
  if (answer != QDialog::Accepted) return false;
  QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  chosen = files.first();
  return true;
}

}  // namespace rFileDialogSupport

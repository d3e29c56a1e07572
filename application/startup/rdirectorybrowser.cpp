/*
 * Runs a folder dialog confined to one root and keeps the result for the getters. Execute maps the
 * root number to a folder, lets Initialised place the dialog, and stores the choice only after
 * checking it. The starting folder, each folder entered and the final choice all pass the same
 * IsUnder test.
 */
#include "startup/rdirectorybrowser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "commands/rfiledialogsupport.h"
#include "local/rxlt.h"

namespace {

// The path with links resolved where it exists (a link inside the root may
// lead out of it), else cleaned.
QString RealPath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so such a path is compared with its
  // links unresolved.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool IsUnder(const QString& path, const QString& root) {
  const QString p = RealPath(path);
  const QString r = RealPath(root);
  if (p == r || r == QDir::rootPath()) return true;
  // The slash keeps siblings out: with root "/home/ann", "/home/anna" shares the prefix but does
  // not start with "/home/ann/".
  return p.startsWith(r.endsWith('/') ? r : r + '/');
}

}  // namespace

rDirectoryBrowser::rDirectoryBrowser(QObject* owner)
    : QObject(owner), title_(QString::fromUtf8(rxlt("Select a directory..."))) {}

rDirectoryBrowser::~rDirectoryBrowser() = default;

QString rDirectoryBrowser::RootFolder(int root) {
  switch (root) {
    case brDesktop:
    case brDrives:
      return QDir::rootPath();
    case brDesktopDir:
      return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case brPersonal:
      return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case brFonts:
      return QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
    case brPrograms:
    case brStartMenu:
      return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    case brTemplates:
      return QDir::home().filePath("Templates");
    default:
      return {};
  }
}

bool rDirectoryBrowser::Execute() {
  const QString root = RootFolder(root_);
  if (root.isEmpty() || !QFileInfo(root).isDir()) return false;

  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("DirectoryBrowserDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowTitle(title_);
  // The root is the one place of the side bar, and the dialog goes no
  // higher than it.
  dialog.setSidebarUrls({QUrl::fromLocalFile(root)});
  // The side bar alone does not stop the user from moving up, so a folder entered outside the root
  // sends the dialog back to it.
  connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, root](const QString& dir) {
    if (!IsUnder(dir, root)) dialog.setDirectory(root);
  });
  Initialised(&dialog, root);

  QString chosen;
  if (!rFileDialogSupport::Run(&dialog, chosen)) return false;
  // A path typed into the name field may lead anywhere: outside the root
  // it counts as no choice.
  if (!QFileInfo(chosen).isDir() || !IsUnder(chosen, root)) return false;
  // Cleaning drops a trailing slash, which would leave fileName empty: "/home/ann/" becomes
  // "/home/ann", named "ann". Only "/" still has no name and takes the path instead.
  fullPath_ = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
  folderName_ = QFileInfo(fullPath_).fileName();
  if (folderName_.isEmpty()) folderName_ = fullPath_;
  iconIndex_ = 0;
  return true;
}

void rDirectoryBrowser::Initialised(QFileDialog* dialog, const QString& root) {
  if (options_ & bdStatusText) dialog->setLabelText(QFileDialog::LookIn, statusText_);
  // IsUnder compares resolved paths, so an initial folder that is a link leading out of the root
  // is passed over too.
  const bool useInitial = !initialDir_.isEmpty() && QFileInfo(initialDir_).isDir() && IsUnder(initialDir_, root);
  dialog->setDirectory(useInitial ? initialDir_ : root);
}

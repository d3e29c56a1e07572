// The folder chooser: a choice fills FullPath and FolderName, a cancel
// keeps the last choice, the dialog opens on the initial folder with the
// title, and a root keeps the dialog (and the answer) under its folder.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

#include "startup/rdirectorybrowser.h"
#include "testsupport.h"

namespace {

// Acts on the folder dialog once it is shown modally.
void OnChooserDialog(std::function<void(QFileDialog&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*dialog);
  });
  timer->start(10);
}

// Types a folder into the dialog's name field, as a user does. (selectFile
// leaves the field alone while it has the focus, and picks the folder in the
// list only once the list has been read, which happens in the background.)
void TypeFolder(QFileDialog& d, const QString& path) {
  auto* name = d.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(path);
}

QString ChooserFolderOf(const zstest::TempDir& dir, const char* name = nullptr) {
  const QString base = QString::fromStdString(dir.Path().string());
  return name ? QDir(base).filePath(name) : base;
}

TEST(DirectoryBrowser, AChoiceIsKeptACancelLeavesItAndTheDialogOpensOnTheInitialFolder) {
  zstest::TempDir tmp;
  ASSERT_TRUE(QDir(ChooserFolderOf(tmp)).mkpath("Parts/Conveyors"));
  rDirectoryBrowser browser;
  EXPECT_EQ(browser.GetTitle(), "Select a directory...");
  EXPECT_EQ(browser.GetRoot(), rDirectoryBrowser::brDesktop);
  browser.SetTitle("Component folder");
  browser.SetInitialDir(ChooserFolderOf(tmp, "Parts"));
  browser.SetOptions(rDirectoryBrowser::bdStatusText | rDirectoryBrowser::bdReturnOnlyFsDirs);
  browser.SetStatusText("Where the catalogue lives");

  QString openedOn, title, status;
  OnChooserDialog([&](QFileDialog& d) {
    openedOn = d.directory().absolutePath();
    title = d.windowTitle();
    status = d.labelText(QFileDialog::LookIn);
    TypeFolder(d, ChooserFolderOf(tmp, "Parts/Conveyors"));
    QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
  });
  ASSERT_TRUE(browser.Execute());
  EXPECT_EQ(openedOn, ChooserFolderOf(tmp, "Parts"));
  EXPECT_EQ(title, "Component folder");
  EXPECT_EQ(status, "Where the catalogue lives");
  EXPECT_EQ(browser.GetFullPath(), ChooserFolderOf(tmp, "Parts/Conveyors"));
  EXPECT_EQ(browser.GetFolderName(), "Conveyors");

  OnChooserDialog([](QFileDialog& d) { d.reject(); });
  EXPECT_FALSE(browser.Execute());
  EXPECT_EQ(browser.GetFullPath(), ChooserFolderOf(tmp, "Parts/Conveyors"));
  EXPECT_EQ(browser.GetFolderName(), "Conveyors");

  // An initial folder that is none opens the dialog at its root.
  browser.SetInitialDir(ChooserFolderOf(tmp, "missing"));
  OnChooserDialog([&](QFileDialog& d) {
    openedOn = d.directory().absolutePath();
    d.reject();
  });
  EXPECT_FALSE(browser.Execute());
  EXPECT_EQ(openedOn, QDir::rootPath());
}

// The user's desktop folder as root, under a home of the test's own.
class DirectoryBrowserRoot : public ::testing::Test {
protected:
  void SetUp() override {
    savedHome = qgetenv("HOME");
    qputenv("HOME", ChooserFolderOf(home).toUtf8());
    ASSERT_TRUE(QDir(ChooserFolderOf(home)).mkpath("Desktop/Cells"));
  }
  void TearDown() override { qputenv("HOME", savedHome); }
  zstest::TempDir home;
  zstest::TempDir outside;
  QByteArray savedHome;
};

TEST_F(DirectoryBrowserRoot, TheDialogStaysUnderItsRootAndAnAnswerOutsideItIsNoChoice) {
  const QString desktop = rDirectoryBrowser::RootFolder(rDirectoryBrowser::brDesktopDir);
  ASSERT_EQ(desktop, ChooserFolderOf(home, "Desktop"));
  rDirectoryBrowser browser;
  browser.SetRoot(rDirectoryBrowser::brDesktopDir);
  // An initial folder above the root: the dialog opens at the root.
  browser.SetInitialDir(ChooserFolderOf(outside));
  QString openedOn, afterLeaving;
  OnChooserDialog([&](QFileDialog& d) {
    openedOn = d.directory().absolutePath();
    d.setDirectory(ChooserFolderOf(outside));
    emit d.directoryEntered(ChooserFolderOf(outside));
    afterLeaving = d.directory().absolutePath();
    TypeFolder(d, QDir(desktop).filePath("Cells"));
    QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
  });
  ASSERT_TRUE(browser.Execute());
  EXPECT_EQ(openedOn, desktop);
  EXPECT_EQ(afterLeaving, desktop);
  EXPECT_EQ(browser.GetFullPath(), QDir(desktop).filePath("Cells"));

  // A folder outside typed into the name field is no choice.
  OnChooserDialog([&](QFileDialog& d) {
    TypeFolder(d, ChooserFolderOf(outside));
    QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
  });
  EXPECT_FALSE(browser.Execute());
  EXPECT_EQ(browser.GetFullPath(), QDir(desktop).filePath("Cells"));

  // Roots that are no folder here show nothing (a dialog that shows all
  // the same is closed and counted, so the test cannot hang in it).
  int shown = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&shown] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      d->reject();
    }
  });
  watch.start(10);
  for (int root : {int(rDirectoryBrowser::brPrinters), int(rDirectoryBrowser::brRecycleBin), 16, -1}) {
    browser.SetRoot(root);
    EXPECT_FALSE(browser.Execute()) << root;
  }
  EXPECT_EQ(shown, 0);
}

}  // namespace

// The test support's guards against tests that hang or write where they must
// not: a window nobody answers fails its test and is closed, a file dialog
// takes the name the test typed even while its list holds another file, and
// no save target inside the source tree gets through.
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

TEST(TestSupportSourceTree, IsTheCheckedOutTreeWithoutTheBuildTreeLinksResolved) {
  zstest::TempDir tmp;
  // For a path that ends in a slash, parent_path takes off just the slash, so the link leads to
  // the sample folder itself.
  fs::create_directory_symlink(fs::path(zstest::SamplePath("")).parent_path(), tmp.Path() / "linked");
  // A name counts by where it leads: a file not yet there is inside, since a save would create it,
  // and so is one reached through the link. The samples lie one level below the root, so "../" is
  // still inside and "../../" is not.
  const struct {
    std::string path;
    bool inside;
  } rows[] = {
      {zstest::SamplePath("cell.nwm"), true},
      {zstest::SamplePath("not-yet-there.nwm"), true},
      {zstest::SamplePath("../CMakeLists.txt"), true},
      {zstest::SamplePath("../../beside-the-tree.nwm"), false},
      {tmp / "linked/cell.nwm", true},
      {tmp / "cell.nwm", false},
      {zsapptest::ScreenshotDir().toStdString() + "/shot.png", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(zstest::InSourceTree(row.path), row.inside) << row.path;
}

TEST(TestSupportSourceTree, ASampleCopyIsOutsideAndHoldsTheSample) {
  zstest::TempDir tmp;
  const std::string copy = zstest::SampleCopy(tmp, "robotcell.nwm");
  EXPECT_FALSE(zstest::InSourceTree(copy));
  EXPECT_EQ(zstest::ReadFile(copy), zstest::ReadFile(zstest::SamplePath("robotcell.nwm")));
  // The files a sample names beside it come along.
  EXPECT_TRUE(fs::exists(tmp.Path() / "samples/robotcell_robot1.xml"));
  // A second copy goes into the same samples folder, which by now exists and holds files.
  EXPECT_EQ(zstest::SampleCopy(tmp, "cell.nwm"), (tmp.Path() / "samples/cell.nwm").string());
}

// A shorter wait for the answer for one test.
class ScopedModalLimit {
public:
  // ModalLimit gives a reference to the shared limit. The old value is read before the body
  // overwrites it, and the destructor puts it back however the test ends.
  explicit ScopedModalLimit(std::chrono::milliseconds limit) : old_(zsapptest::ModalLimit()) {
    zsapptest::ModalLimit() = limit;
  }
  ~ScopedModalLimit() { zsapptest::ModalLimit() = old_; }

private:
  std::chrono::milliseconds old_;
};

TEST(ModalWatchdog, AWindowNobodyAnswersFailsTheTestNamingItsTextAndIsClosedWithoutAYes) {
  ScopedModalLimit limit(std::chrono::milliseconds(300));
  // closedWith is what exec returns after the forced closing: the No button for the message box,
  // so that nothing is replaced, and Rejected for a dialog that has no buttons.
  const struct {
    const char* text;
    std::function<std::unique_ptr<QDialog>()> make;
    int closedWith;
  } rows[] = {
      {"cell.nwm already exists.",
       [] {
         return std::make_unique<QMessageBox>(QMessageBox::Warning, "Save As",
                                              "cell.nwm already exists.\nDo you want to replace it?",
                                              QMessageBox::Yes | QMessageBox::No);
       },
       QMessageBox::No},
      {"Pick a station",
       [] {
         auto dialog = std::make_unique<QDialog>();
         dialog->setWindowTitle("Stations");
         (new QVBoxLayout(dialog.get()))->addWidget(new QLabel("Pick a station"));
         return dialog;
       },
       QDialog::Rejected},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::unique_ptr<QDialog> dialog = row.make();
    int answer = -1;
    // Passes only if exec causes exactly one nonfatal failure whose message contains the row's
    // text. The -1 set before is none of the expected results, so a value must really have come
    // back.
    EXPECT_NONFATAL_FAILURE(answer = dialog->exec(), row.text);
    EXPECT_EQ(answer, row.closedWith);
    EXPECT_FALSE(dialog->isVisible());
  }
  // The picture is named after the suite and the test, so renaming this test means changing the
  // name here too.
  EXPECT_TRUE(QFile::exists(zsapptest::ScreenshotDir() +
                            "/unanswered-ModalWatchdog."
                            "AWindowNobodyAnswersFailsTheTestNamingItsTextAndIsClosedWithoutAYes.png"));
}

// A save dialog on a folder holding cell.nwm, preset to it.
class TypedFileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    zstest::WriteFile(tmp / "cell.nwm", "the user's cell");
    // Qt's own dialog is made of widgets that findChild can reach, such as the list; a native one
    // is not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(QString::fromStdString(tmp / "cell.nwm"));
  }

  zstest::TempDir tmp;
  QFileDialog dialog;
};

TEST_F(TypedFileDialog, TheTypedNameWinsOverTheFileSelectedInTheListWhileTheListHasTheFocus) {
  // What a refresh of the list does on a loaded machine, made certain: the
  // preset file selected in the list, and the keyboard focus there.
  const QString typed = QString::fromStdString(tmp / "new cell.nwm");
  // exec blocks until the dialog closes, so the steps are queued beforehand and run inside its
  // event loop.
  QTimer::singleShot(0, &dialog, [&] {
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    // The file model fills in the background, so the search is repeated until cell.nwm turns up,
    // for at most 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QModelIndexList hits =
          list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, "cell.nwm");
      if (hits.isEmpty()) return false;
      list->selectionModel()->select(hits.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return true;
    }, 20000));
    list->setFocus();
    // Makes sure the case is really set up: at this moment the dialog would still hand back the
    // preset file.
    ASSERT_EQ(dialog.selectedFiles().join('|').toStdString(), tmp / "cell.nwm");
    zsapptest::TypeIntoFileDialog(dialog, typed);
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.selectedFiles().join('|'), typed) << dialog.selectedFiles().join('|').toStdString();
  EXPECT_EQ(zstest::ReadFile(tmp / "cell.nwm"), "the user's cell");
}

// Outside the test body: a fatal failure's check takes no local names.
int RefusedSaveResult = -1;
// Leaves the dialog's result in the global, where the test can read it after the expected fatal
// failure has been caught.
void SaveIntoTheSamples() {
  zstest::TempDir tmp;
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDirectory(QString::fromStdString(tmp.Path().string()));
  QTimer::singleShot(0, &dialog, [&] {
    zsapptest::TypeIntoFileDialog(dialog, QString::fromStdString(zstest::SamplePath("refused.nwm")));
  });
  RefusedSaveResult = dialog.exec();
}

TEST(TypedFileDialogTarget, ASaveIntoTheSourceTreeIsRefusedAndTheDialogCancelled) {
  EXPECT_FATAL_FAILURE(SaveIntoTheSamples(), "inside the source tree");
  EXPECT_EQ(RefusedSaveResult, QDialog::Rejected);
}

TEST(ModalWatchdogDeathTest, ASaveDialogHandingBackAFileOfTheSourceTreeStopsTheProcessBeforeTheWrite) {
  // In this style the child process starts the program anew and runs just this test, instead of
  // going on from a fork in which the other threads are gone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // accept is protected in QFileDialog, so it is called by name, directly and without an event
  // loop. The child must end there, with the text on its error stream.
  EXPECT_DEATH(
      {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        dialog.selectFile(QString::fromStdString(zstest::SamplePath("refused.nwm")));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
      },
      "inside the source tree");
  // Checked in the parent process, on the disk both share, so a file written by the child would be
  // seen.
  EXPECT_FALSE(fs::exists(zstest::SamplePath("refused.nwm")));
}

}  // namespace

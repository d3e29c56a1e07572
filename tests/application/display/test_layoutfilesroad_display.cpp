// A layout's files through the File and Help menus, on a real display with
// the program's own dialogs and message boxes: Import adds to the world and
// leaves it changed, New asks whether to save (Cancel keeps the world, Yes
// saves into the layout's file and then empties it), Open reads the saved
// file back, Export > Screen Bitmap writes the view's picture under the name
// typed, and Help > Help Document says when the help file is not there.
// Screenshots: "layoutfiles-<stage>".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "service/rcommandmanager.h"
#include "startup/rdocuments.h"
#include "startup/rqthooks.h"
#include "toolwindows/rformregistry.h"
#include "testsupport.h"
#include "view3d/rcgraphicsframe.h"

namespace {

namespace fs = std::filesystem;

// Once a file dialog is up: its title is noted, a screenshot of the window
// with it taken, the file type whose pattern is type picked (when given),
// then the path typed.
void TypeWhenDialogShown(TFormMain& window, const QString& shot, const QString& path, QString* title = nullptr,
                         const QString& type = QString()) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, &window, shot, path, title, type] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    if (title) *title = dialog->windowTitle();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (!type.isEmpty()) {
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      QString entry;
      for (int i = 0; types && i < types->count(); ++i)
        if (types->itemText(i).contains(type)) entry = types->itemText(i);
      EXPECT_FALSE(entry.isEmpty()) << "no file type " << type.toStdString();
      if (!entry.isEmpty()) zsapptest::PickFromList(types, entry);
    }
    EXPECT_FALSE(zsapptest::ScreenshotWith(&window, dialog, shot).isEmpty());
    zsapptest::TypeIntoFileDialog(*dialog, path);
  });
  timer->start(20);
}

// What a message box asked.
struct Asked {
  QString title, text;
};

// Once the program's message box is up: what it asks is noted, a screenshot
// taken, and the button of that text clicked.
void AnswerWhenBoxShown(TFormMain& window, const QString& shot, const QString& button, std::vector<Asked>& asked) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, &window, shot, button, &asked] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->objectName() != rQtHooks::MessageBoxName) return;
    timer->stop();
    timer->deleteLater();
    asked.push_back({box->windowTitle(), box->text()});
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_FALSE(zsapptest::ScreenshotWith(&window, box, shot).isEmpty());
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove('&') == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    ADD_FAILURE() << "no button " << button.toStdString() << " in " << box->text().toStdString();
    box->reject();
  });
  timer->start(20);
}

class LayoutFilesRoad : public zsapptest::SampleWindowTest {
protected:
  void SetUp() override {
    InstallQtHooks();
    for (const char* key : {"Moxel.MyDocuments", "Moxel.MyBitmaps"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void TearDown() override {
    SetUrlOpener(nullptr);
    SetHelpFile(rString());
    SampleWindowTest::TearDown();
    RemoveQtHooks();
    for (const char* key : {"Moxel.MyDocuments", "Moxel.MyBitmaps"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  QAction* Item(std::initializer_list<const char*> path) { return zsapptest::MenuBarItem(*window, path); }
  bool Modified() { return window->GetCommandManager()->GetManager().IsWorldModified(); }
  int Components() { return zsapptest::ComponentCount(*window); }
};

TEST_F(LayoutFilesRoad, ImportNewWithItsQuestionOpenExportAndHelp) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", nullptr));
  TFormMain& w = *window;
  const fs::path cell = tmp.Path() / "samples" / "cell.nwm";
  ASSERT_TRUE(fs::exists(cell));
  const fs::path other = tmp.Path() / "other.nwm";
  fs::copy_file(cell, other);
  const int start = Components();
  ASSERT_GT(start, 0);
  ASSERT_FALSE(Modified());

  // File > Import: the other layout joins the world, which is now changed
  // and named after the file read last; the folder of the file is
  // remembered for the next dialog.
  TypeWhenDialogShown(w, "layoutfiles-1-import-dialog", QString::fromStdString(other));
  ASSERT_NE(Item({"File", "Import"}), nullptr);
  Item({"File", "Import"})->trigger();
  EXPECT_EQ(Components(), 2 * start);
  EXPECT_TRUE(Modified());
  const std::string documents =
      rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments").Str();
  EXPECT_TRUE(QString::fromStdString(documents).endsWith(QString::fromStdString(tmp.Path().filename().string() + "/")))
      << documents;
  EXPECT_TRUE(w.windowTitle().endsWith(QString::fromStdString(other))) << w.windowTitle().toStdString();
  EXPECT_TRUE(zsapptest::WaitForFrame(w.GetGraphicsFrame()->GetPanel()));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "layoutfiles-2-imported").isEmpty());

  // File > New asks; Cancel keeps everything as it was.
  std::vector<Asked> asked;
  AnswerWhenBoxShown(w, "layoutfiles-3-new-question", "Cancel", asked);
  Item({"File", "New"})->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Do you want to save changes to the layout?");
  EXPECT_EQ(asked[0].title, "Confirm");
  EXPECT_EQ(Components(), 2 * start);
  EXPECT_TRUE(Modified());

  // File > New, Yes: the layout is saved into its file, then emptied.
  const auto writtenBefore = fs::last_write_time(other);
  AnswerWhenBoxShown(w, "layoutfiles-4-new-question-yes", "Yes", asked);
  Item({"File", "New"})->trigger();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(fs::last_write_time(other), writtenBefore) << "not saved";
  EXPECT_EQ(Components(), 0);
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(w.windowTitle().endsWith(": <Untitled>")) << w.windowTitle().toStdString();

  // File > Open in the empty world asks nothing and reads the saved file:
  // the imported components were saved with the others.
  TypeWhenDialogShown(w, "layoutfiles-5-open-dialog", QString::fromStdString(other));
  Item({"File", "Open"})->trigger();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Components(), 2 * start);
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(w.windowTitle().endsWith(QString::fromStdString(other))) << w.windowTitle().toStdString();
  ASSERT_TRUE(zsapptest::WaitForFrame(w.GetGraphicsFrame()->GetPanel()));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "layoutfiles-6-opened").isEmpty());

  // File > Export > Screen Bitmap: the view's picture under the name typed.
  const fs::path shot = tmp.Path() / "shot.png";
  QString title;
  TypeWhenDialogShown(w, "layoutfiles-7-export-dialog", QString::fromStdString(shot), &title, "*.png");
  ASSERT_NE(Item({"File", "Export", "Screen Bitmap"}), nullptr);
  Item({"File", "Export", "Screen Bitmap"})->trigger();
  EXPECT_EQ(title, "Export Screen Image");
  std::string files;
  for (const auto& entry : fs::directory_iterator(tmp.Path())) files += entry.path().filename().string() + " ";
  ASSERT_TRUE(fs::exists(shot)) << w.GetCommandManager()->Error().c_str() << " in the folder: " << files;
  const QImage picture(QString::fromStdString(shot));
  ASSERT_FALSE(picture.isNull());
  const QWidget* view = w.GetGraphicsFrame()->GetPanel();
  EXPECT_EQ(picture.height(), view->height());
  EXPECT_LE(view->width() - picture.width(), 7);  // cut to a multiple of 8 pixels
  EXPECT_FALSE(zsapptest::SaveScreenshot(picture, "layoutfiles-8-exported").isEmpty());

  // Help > Help Document without the help file: said in the shell's words.
  SetHelpFile(rString((tmp / "missing.html").c_str()));
  AnswerWhenBoxShown(w, "layoutfiles-9-help-missing", "OK", asked);
  Item({"Help", "Help Document"})->trigger();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].text, "The specified file was not found.");
  EXPECT_EQ(asked[2].title, "Warning");

  // Help > Modulons: the maker's web site in the browser, nothing asked.
  std::vector<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  Item({"Help", "Modulons"})->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].scheme().startsWith("http")) << opened[0].toString().toStdString();
  EXPECT_EQ(asked.size(), 3u);
}

// File > Import of a geometry file the import library crashes on (a fuzz
// finding: an OBJ that names itself as its material library): the program
// says on its message panel why the file is refused and lives on, the
// world as it was, and a good geometry file imports after it.
TEST_F(LayoutFilesRoad, ImportOfAGeometryTheImportLibraryCrashesOnIsRefusedAndTheProgramLivesOn) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", nullptr));
  TFormMain& w = *window;
  const int start = Components();
  const std::string finding = zstest::ReadFile(zstest::DataPath("fuzz/geometry/obj-names-itself-as-material-library"));
  const fs::path model = tmp.Path() / "self" / "model.obj";
  fs::create_directories(model.parent_path());
  zstest::WriteFile(model.string(), finding.substr(finding.find('\n') + 1));

  // The message panel says why.
  QTextEdit* messages = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(messages, nullptr);
  TypeWhenDialogShown(w, "layoutfiles-crashing-1-import-dialog", QString::fromStdString(model.string()));
  Item({"File", "Import"})->trigger();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QString text = messages->toPlainText();
        return text.contains("File not recognized as a geometry") &&
               text.contains("self/model.obj: the import library failed on it (signal ");
      },
      10000))
      << messages->toPlainText().toStdString();
  EXPECT_EQ(Components(), start);
  EXPECT_FALSE(zsapptest::Screenshot(&w, "layoutfiles-crashing-2-refused").isEmpty());

  const fs::path tetra = tmp.Path() / "tetra.stl";
  zstest::WriteFile(tetra.string(),
                    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                    "endloop\nendfacet\nendsolid t\n");
  TypeWhenDialogShown(w, "layoutfiles-crashing-3-import-dialog", QString::fromStdString(tetra.string()));
  Item({"File", "Import"})->trigger();
  EXPECT_EQ(Components(), start + 1);
  ASSERT_TRUE(zsapptest::WaitForFrame(w.GetGraphicsFrame()->GetPanel()));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "layoutfiles-crashing-4-imported").isEmpty());
}

}  // namespace

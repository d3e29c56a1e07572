// A new user's road with a material of their own, in the real main window
// on a real display, from a fresh start (the settings a first start makes,
// with a system material file that holds a "Glass"): Tools > Materials >
// Edit Material File opens the Material Editor, Insert makes a material
// from the "Glass" preset with a colour from the colour dialog (named
// "Glass": only the editor's own materials take names), F2 renames it to a
// name of the user's own, Save puts it through the real save dialog into
// the folder the dialog proposes (the user's Materials folder). Once the
// editor is closed the material is offered in Assign Materials and in a
// material picker, and after the program has started again. Assign
// Materials lists the materials under their names as they are. A material
// renamed in place to a system material's name keeps that name; the library
// reads the system's first and says that the user's is not offered. The
// note Assign Materials opens first shows its picture and its whole text.
// Screenshots "materialroad-<n>-<stage>", "materialroad-rename-steel",
// "materialroad-note".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

#include "apptestsupport.h"
#include "userfolders.h"
#include "editors/rmaterialpicker.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "materials/unitmaterial.h"
#include "messagecollector.h"
#include "materials/unitmaterialassociate.h"
#include "rt/rtqtable.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

namespace fs = std::filesystem;

// Every key a first start writes: cleared before and after, so the window
// starts as on a fresh install.
const char* const kMaterialRoadKeys[] = {"Moxel.RootUri",
                                         "Moxel.BitmapUri",
                                         "Moxel.SystemMaterialUri",
                                         "Moxel.LegacyMaterialUri",
                                         "Moxel.MaterialUri",
                                         "Moxel.MyComponents",
                                         "Moxel.MyLayouts",
                                         "Moxel.MyDocuments",
                                         "L10n.Language",
                                         "Scene.Lights",
                                         "CurrentProduct.ShowMaterialNote"};

// Once a modal window of class T is up: act on it (the test's answer).
template <class T>
void WhenModalShown(std::function<void(T&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!window || !window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    act(*window);
  });
  timer->start(20);
}

class MaterialRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : kMaterialRoadKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    folders.emplace(tmp.Path());
    components = folders->Components();
    // The system materials the program ships, among them a "Glass".
    const fs::path system = tmp.Path() / "prog" / "Materials" / "SystemMaterials.3ds";
    fs::create_directories(system.parent_path());
    rTQTable<rMaterial*> shipped;
    for (const char* name : {"Glass", "Steel"}) shipped.Add(new rMaterial(name));
    const int written = rMatReader::WriteMatFromList(rUri::FromLocalPath(system.string().c_str()), shipped,
                                                     rMatReader::FindWriter(nullptr, "r3dsmat"));
    for (int i = 0; i < shipped.Count(); ++i) delete shipped[i];
    ASSERT_EQ(written, rMatReader::FileOk);
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.SystemMaterialUri",
                           rStoreString(rUri::FromLocalPath(system.string().c_str()).GetString()), 1);
    // The note of Assign Materials is answered once: "don't show again".
    rEnvironment::SetValue<rStoreInt>(rEnvironment::GetGlobal(), "CurrentProduct.ShowMaterialNote", 0, 1);
  }
  void TearDown() override {
    window.reset();
    rMatReader::ClearLibrary();
    for (const char* key : kMaterialRoadKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    folders.reset();
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
  }

  // The program started as a user starts it: a new main window.
  void Start() {
    window = zsapptest::MakeMainWindow(tmp, "ShowClock=1\n", {});
    window->resize(1400, 900);
    window->showMaximized();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  }
  QAction* MenuItem(const char* name) {
    auto* a = window->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Tools > Materials > Edit Material File, and the preset of that name in
  // the editor's Insert menu.
  void OpenEditor(const char* preset, TFormMaterial*& editor, QAction*& entry) {
    QAction* edit = MenuItem("EditMaterialFile1");
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    editor = qobject_cast<TFormMaterial*>(GetFormByName("FormMaterial"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    auto* insert = editor->findChild<QMenu*>("Insert1");
    ASSERT_NE(insert, nullptr);
    for (QAction* a : insert->actions())
      if (a->text() == preset) entry = a;
    ASSERT_NE(entry, nullptr);
  }
  // F2 on the editor's row, text typed over the name, Enter; returns once
  // the field has closed.
  static void RenameInPlace(TFormMaterial& editor, int row, const char* text) {
    auto* list = editor.findChild<QListWidget*>("ListViewMaterials");
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(row);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QLineEdit* e : list->findChildren<QLineEdit*>())
            if (e->isVisible()) field = e;
          return field != nullptr;
        },
        3000));
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (QLineEdit* e : list->findChildren<QLineEdit*>())
            if (e->isVisible()) return false;
          return true;
        },
        3000));
  }
  // File > Save through the real save dialog, the name typed into the
  // folder it proposes; returns that folder.
  static QString SaveThroughTheDialog(TFormMaterial& editor, const char* name, const char* shot) {
    QString proposed;
    WhenModalShown<QFileDialog>([&](QFileDialog& d) {
      proposed = d.directory().absolutePath();
      if (shot) zsapptest::Screenshot(&d, shot);
      zsapptest::TypeIntoFileDialog(d, proposed + "/" + name);
    });
    editor.Action("ActionSave")->trigger();
    return proposed;
  }
  // The names Assign Materials lists, opened from the menu as a user does.
  QStringList AssignMaterialsList(const char* shot) {
    QAction* assign = MenuItem("AssignMaterials1");
    if (!assign) return {};
    assign->trigger();
    auto* form = qobject_cast<TFormMaterialAssociate*>(GetFormByName("FormMaterialAssociate"));
    EXPECT_NE(form, nullptr);
    if (!form) return {};
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    auto* list = form->findChild<QListWidget*>("ListViewMaterials");
    QStringList names;
    for (int i = 0; list && i < list->count(); ++i) names << list->item(i)->text();
    EXPECT_FALSE(zsapptest::Screenshot(form, shot).isEmpty());
    form->close();
    return names;
  }
  // The names a material picker (all materials, not only the system's) offers.
  static QStringList PickerList() {
    rMaterialComboBox picker;
    picker.SetShowSystemMaterials(false);
    QStringList names;
    for (int i = 0; i < picker.GetComboBox()->count(); ++i) names << picker.GetComboBox()->itemText(i);
    return names;
  }

  zstest::TempDir tmp;
  fs::path components;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previousBox = nullptr;
  std::optional<zsapptest::UserFolders> folders;
};

}  // namespace

TEST_F(MaterialRoad, AMaterialSavedInTheEditorIsOfferedForAssigningOnceTheEditorClosesAndAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(Start());

  // 1. Tools > Materials > Edit Material File: a material from the "Glass"
  // preset in a colour picked in the colour dialog. The editor holds no
  // other: it is named "Glass", whatever the library holds.
  TFormMaterial* editor = nullptr;
  QAction* glass = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenEditor("Glass", editor, glass));
  ASSERT_NE(rMatReader::FindMaterial("Glass"), nullptr);
  WhenModalShown<QColorDialog>([](QColorDialog& d) {
    d.setCurrentColor(QColor(40, 90, 220));
    d.accept();
  });
  glass->trigger();
  ASSERT_EQ(editor->GetMaterialCount(), 1);
  EXPECT_EQ(std::string(editor->GetMaterial(0)->GetName().c_str()), "Glass");
  // F2: a name of the user's own, which no system material has.
  ASSERT_NO_FATAL_FAILURE(RenameInPlace(*editor, 0, "Road Glass"));
  const QString name = QString::fromUtf8(editor->GetMaterial(0)->GetName().c_str());
  ASSERT_EQ(name, "Road Glass");
  // The user's material as the library offers it: not a system one.
  const auto offered = [&name] {
    rMaterial* m = rMatReader::FindMaterial(name.toUtf8().constData());
    return m && !m->IsSystem();
  };
  EXPECT_FALSE(zsapptest::Screenshot(editor, "materialroad-1-made").isEmpty());

  // 2. File > Save: the dialog proposes the user's Materials folder, where
  // the typed name is saved. Saving writes the file; the library is read
  // again when the editor closes.
  const fs::path folder = components / "My Materials";
  const QString proposed = SaveThroughTheDialog(*editor, "road", "materialroad-2-save-dialog");
  EXPECT_EQ(QFileInfo(proposed), QFileInfo(QString::fromStdString(folder.string())));
  ASSERT_TRUE(fs::is_regular_file(folder / "road.3ds")) << proposed.toStdString();
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_FALSE(offered()) << "the save read the library";

  // 3. Offered once the editor is closed.
  editor->close();
  EXPECT_TRUE(offered());
  // The assignment window lists a material under its name in lower case.
  EXPECT_TRUE(AssignMaterialsList("materialroad-3-assign-closed").contains(name.toLower()));
  EXPECT_TRUE(PickerList().contains(name));

  // 4. The program starts again: the settings go to the environment file
  // as the program writes it at its end and come back from it; a new
  // process holds no material of the files it read before, and reads the
  // user's folder at start.
  window.reset();
  const std::string envFile = tmp / "environment.env";
  rString problem;
  ASSERT_TRUE(rEnvironment::GetGlobal()->Write(envFile.c_str(), &problem)) << problem.c_str();
  for (const char* key : kMaterialRoadKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  ASSERT_TRUE(rEnvironment::GetGlobal()->Read(envFile.c_str(), &problem)) << problem.c_str();
  rMatReader::ClearLibrary();
  ASSERT_FALSE(PickerList().contains(name));
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(offered());
  EXPECT_TRUE(AssignMaterialsList("materialroad-5-assign-restarted").contains(name.toLower()));
  EXPECT_TRUE(PickerList().contains(name));
  EXPECT_FALSE(zsapptest::Screenshot(window.get(), "materialroad-6-restarted").isEmpty());
}

// Only the editor's own materials take names: a rename in place to a system
// material's name stands. Saved into the user's folder, the material is not
// offered (the library reads the system's "Steel" first), and the library
// says so when the editor closes.
TEST_F(MaterialRoad, ARenameToASystemMaterialsNameStandsAndTheLibrarySaysItIsNotOffered) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TFormMaterial* editor = nullptr;
  QAction* paint = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenEditor("Paint", editor, paint));
  WhenModalShown<QColorDialog>([](QColorDialog& d) { d.accept(); });
  paint->trigger();
  ASSERT_EQ(editor->GetMaterialCount(), 1);
  ASSERT_EQ(std::string(editor->GetMaterial(0)->GetName().c_str()), "Paint");

  ASSERT_NO_FATAL_FAILURE(RenameInPlace(*editor, 0, "Steel"));
  auto* list = editor->findChild<QListWidget*>("ListViewMaterials");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(editor->GetMaterial(0)->GetName().c_str()), "Steel");
  EXPECT_EQ(list->item(0)->text().toStdString(), "Steel");
  EXPECT_TRUE(dLogDialog::Default().Log().empty()) << dLogDialog::Default().Log()[0].text.c_str();
  EXPECT_FALSE(zsapptest::Screenshot(editor, "materialroad-rename-steel").isEmpty());

  zstest::MessageCollector messages{{.current = true}};
  SaveThroughTheDialog(*editor, "steel", nullptr);
  ASSERT_TRUE(fs::is_regular_file(components / "My Materials" / "steel.3ds"));
  editor->close();
  EXPECT_TRUE(messages.Has("Steel in ")) << messages.All();
  EXPECT_TRUE(messages.Has("is not offered: a material of that name was read before")) << messages.All();
  rMaterial* steel = rMatReader::FindMaterial("Steel");
  ASSERT_NE(steel, nullptr);
  EXPECT_TRUE(steel->IsSystem());
}

TEST_F(MaterialRoad, TheMaterialNoteShowsItsPictureTextAndCheckBox) {
  rEnvironment::GetGlobal()->SetEntry("CurrentProduct.ShowMaterialNote", nullptr, 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  bool shown = false, pictured = false, whole = false;
  WhenModalShown<QDialog>([&](QDialog& note) {
    shown = note.windowTitle() == "Material Note";
    auto* picture = note.findChild<QLabel*>("NotePicture");
    pictured = picture && picture->isVisible() && !picture->pixmap().isNull() &&
               picture->geometry() == QRect(5, 10, 34, 34);
    auto* box = note.findChild<QCheckBox*>("CheckBoxDontShow");
    // At (60, 60), at least 200 wide and as wide as its text needs: the
    // question is shown whole, not cut at the box's edge.
    whole = box && box->text() == "Don't show this dialog box again." && box->pos() == QPoint(60, 60) &&
            box->height() == 20 && box->width() >= 200 && box->width() >= box->sizeHint().width() &&
            box->geometry().right() < note.width();
    zsapptest::Screenshot(&note, "materialroad-note");
    if (box) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    for (QPushButton* b : note.findChildren<QPushButton*>())
      if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    if (note.isVisible()) note.reject();
  });
  const QStringList names = AssignMaterialsList("materialroad-note-assign");
  EXPECT_TRUE(shown) << "no material note";
  EXPECT_TRUE(pictured) << "the note shows no picture at (5, 10)";
  EXPECT_TRUE(whole) << "the note's check box is not at (60, 60), 20 high and wide enough for its text";
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), "CurrentProduct.ShowMaterialNote"), 0);
  // Listed under their names in lower case.
  EXPECT_TRUE(names.contains("glass") && names.contains("steel")) << names.join(", ").toStdString();
}

namespace {

// What the window manager's close button does: WM_DELETE_WINDOW sent to the
// window through the X server.
void MaterialRoadWindowManagerClose(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "not on X11";
  xcb_connection_t* c = x11->connection();
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(window.winId());
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

}  // namespace

// Assign Materials closed with the window manager's close button, the
// Materials folder changed in Tools > Options, and Tools > Materials tried
// again: the menu is offered and Assign Materials opens.
TEST_F(MaterialRoad, TheMaterialsMenuComesBackAfterAWindowManagerCloseAndANewMaterialsFolder) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto* menu = window->findChild<QMenu*>("Materials1");
  ASSERT_NE(menu, nullptr);
  auto* form = qobject_cast<TFormMaterialAssociate*>(GetFormByName("FormMaterialAssociate"));
  ASSERT_NE(form, nullptr);
  QAction* assign = MenuItem("AssignMaterials1");
  ASSERT_NE(assign, nullptr);

  assign->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_FALSE(menu->menuAction()->isEnabled()) << "Materials is offered while Assign Materials is open";
  ASSERT_NO_FATAL_FAILURE(MaterialRoadWindowManagerClose(*form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000)) << "the close button closed nothing";
  EXPECT_TRUE(menu->menuAction()->isEnabled()) << "Materials is greyed after the close";

  // Tools > Options: a new Materials folder, OK.
  const fs::path materials = tmp.Path() / "Other Materials";
  fs::create_directories(materials);
  QWidget* options = GetFormByName("FormOptions");
  ASSERT_NE(options, nullptr);
  bool applied = false;
  auto* timer = new QTimer(window.get());
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (QApplication::activeModalWidget() != options || !options->isVisible()) return;
    timer->stop();
    auto* field = options->findChild<QLineEdit*>("EditMaterialUri");
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromStdString(materials.string()));
    // Options takes no list without a catalogue root that is there: a first
    // start lists none of its own yet, and the roots an earlier start kept
    // may name folders gone since. The user's components folder is one.
    auto* roots = options->findChild<QLineEdit*>("EditRootUri");
    QTest::mouseClick(roots, Qt::LeftButton);
    QTest::keyClick(roots, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(roots, QString::fromStdString("Mine," + components.string()));
    QTest::mouseClick(options->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
    applied = !options->isVisible();
    if (!applied) options->close();
  });
  timer->start(20);
  MenuItem("miOptions")->trigger();
  timer->stop();
  ASSERT_TRUE(applied) << "Options refused: " << ::testing::PrintToString(dLogDialog::Default().Log().size());
  const rString stored =
      rUri(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MaterialUri")).GetLocalPath();
  EXPECT_EQ(QDir(QString::fromUtf8(stored.c_str())).canonicalPath(),
            QDir(QString::fromStdString(materials.string())).canonicalPath());

  EXPECT_TRUE(menu->menuAction()->isEnabled()) << "Materials is greyed after Options";
  assign->trigger();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form)) << "Assign Materials did not open again";
  zsapptest::Screenshot(window.get(), "materialroad-reopened");
  form->close();
  EXPECT_TRUE(menu->menuAction()->isEnabled());
}

// The options dialog over the real main window: new catalogue roots show in
// the browser at "Apply", and a floor and grid change is drawn in the 3D
// view and, once the environment is written and read back, is what the next
// window starts with (the view's size-cull threshold included). Each stage
// leaves a screenshot.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "filedialogstubs.h"
#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "options/unitoptions.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "rt/rtcommand.h"
#include "scene/rfloorset.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "simcontext/rsimcontext.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitedit.h"
#include "toolwindows/unitsavebitmap.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The keys a test here writes, restored afterwards: the process's
// environment outlives the windows.
const char* const kOptionsDisplayKeys[] = {
    "Moxel.MaterialUri", "Moxel.BitmapUri", "Moxel.RootList", "Moxel.RootNames", "Moxel.List",
    "Moxel.ComponentMap", "Application.NoRebuildMoxel", "L10n.Language", "CurrentProduct.Simulation.SimulationScale",
    "World.Floor.Enabled", "World.Floor.AutoSize", "World.Grid.Enabled", "World.Floor.SizeX", "World.Floor.SizeY",
    "World.Grid.SpacingX", "World.Grid.SpacingY", "World.Grid.MajorWidth", "World.Grid.MajorStyle",
    "World.Floor.Color", "World.Grid.MajorColor", "World.Grid.MinorColor", "World.Texture.Enabled",
    "World.Transparancy.Enabled", "Render.Platform.SetSizeCull.Threshold", "Render.Platform.Optimization",
    "World.Background.Color", "Application.Docking"};

// Stands in for the map rebuild, which would walk the user's catalogue.
struct OptionsDisplayMapStandIn : rTCommand1<int> {
  OptionsDisplayMapStandIn() : rTCommand1(SubStep) { AddState(&OptionsDisplayMapStandIn::Run); }
  void Run() {
    ++runs;
    SetNextState(nullptr);
  }
  int runs = 0;
};

// Pixels of the view that are clearly red (the floor colour chosen here;
// the default world holds none).
int OptionsRedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > c.green() + 60 && c.red() > c.blue() + 60) ++n;
    }
  return n;
}

class OptionsWindow : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : kOptionsDisplayKeys) {
      const rBagEntry* e = env->GetPtr(key);
      kept[key] = {e ? e->Clone() : nullptr, env->GetKeyFlags(key)};
    }
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    for (const char* d : {"bitmaps", "materials", "parts/Fixtures"}) std::filesystem::create_directories(tmp.Path() / d);
  }
  void TearDown() override {
    w.reset();
    ClearFormSlot("FormBrowser");
    ClearFormSlot("FormOptions");
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
    rEnvironment* env = rEnvironment::GetGlobal();
    for (auto& [key, saved] : kept) env->SetEntry(key, saved.first, saved.second);
  }
  void Open() {
    w = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
    w->GetCommandManager()->RegisterCommand("simGenerateMoxelMap", &mapStandIn);
    w->resize(1200, 800);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
    panel = w->GetGraphicsFrame()->GetPanel();
    options = qobject_cast<TFormOptions*>(GetFormByName("FormOptions"));
    ASSERT_NE(options, nullptr);
  }
  // Shows the dialog (without its modal loop) on the page of that index.
  void ShowOptions(int page) {
    options->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    options->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
    options->findChild<QLineEdit*>("EditBitmapUri")->setText(QString::fromStdString(tmp / "bitmaps"));
    options->findChild<QLineEdit*>("EditMaterialUri")->setText(QString::fromStdString(tmp / "materials"));
    options->findChild<QLineEdit*>("EditRootUri")->setText(QString::fromStdString("Fixture Parts," + tmp / "parts"));
  }
  QImage Drawn() {
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    return panel->grabFramebuffer();
  }

  zstest::TempDir tmp;
  std::map<std::string, std::pair<rBagEntry*, int>> kept;
  dIzuzDialog* previousBox = nullptr;
  OptionsDisplayMapStandIn mapStandIn;
  std::unique_ptr<TFormMain> w;
  rOpenGLPanel* panel = nullptr;
  TFormOptions* options = nullptr;
};

TEST_F(OptionsWindow, NewRootsRefreshTheBrowser) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
  ASSERT_NE(browser, nullptr);
  ASSERT_NO_FATAL_FAILURE(ShowOptions(0));
  options->findChild<QLineEdit*>("EditWebRootUri")->clear();
  EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), options, "options_general").isEmpty());
  options->findChild<QPushButton*>("ButtonApply")->click();
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  ASSERT_EQ(browser->GetRoots().Count(), 1);
  EXPECT_EQ(browser->GetRoots()[0]->Name.Str(), "Fixture Parts");
  EXPECT_EQ(mapStandIn.runs, 1);
  EXPECT_TRUE(options->isVisible());  // "Apply" keeps the dialog open
  options->findChild<QPushButton*>("ButtonOk")->click();
  EXPECT_FALSE(options->isVisible());
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "options_browser_refreshed").isEmpty());
}

TEST_F(OptionsWindow, FloorAndGridChangeIsDrawnAndSurvivesARestart) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(OptionsRedPixels(Drawn()), 0);
  ASSERT_NO_FATAL_FAILURE(ShowOptions(1));
  options->AskColor = [](QColor& c) {
    c = QColor(200, 30, 30);
    return true;
  };
  options->findChild<QPushButton*>("ButtonSetColorFloor")->click();
  options->findChild<QLineEdit*>("EditSpacingX")->setText("2000");
  options->findChild<QLineEdit*>("EditSpacingY")->setText("1000");
  options->findChild<QComboBox*>("ComboBoxMajorLineStyle")->setCurrentIndex(1);
  options->findChild<QComboBox*>("ComboBoxDisplayThreshold")->setCurrentIndex(2);
  EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), options, "options_world").isEmpty());
  options->findChild<QPushButton*>("ButtonOk")->click();
  ASSERT_FALSE(options->isVisible()) << ::testing::PrintToString(dLogDialog::Default().Log().size());

  const int red = OptionsRedPixels(Drawn());
  EXPECT_GT(red, 1000);
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "options_world_applied").isEmpty());
  EXPECT_EQ(w->GetGraphicsFrame()->GetTraverser()->GetDetailThreshold(), 10.0);

  // A restart: the environment written as the program ends, the world keys
  // gone from memory, the file read as the program starts, a new window.
  const std::string file = tmp / "environment.env";
  rString error;
  ASSERT_TRUE(rEnvironment::GetGlobal()->Write(file.c_str(), &error)) << error.Str();
  w.reset();
  ClearFormSlot("FormOptions");
  for (const char* key : kOptionsDisplayKeys)
    if (std::string(key).rfind("World.", 0) == 0 || std::string(key).rfind("Render.", 0) == 0)
      rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  ASSERT_TRUE(rEnvironment::GetGlobal()->Read(file.c_str(), &error)) << error.Str();
  ASSERT_NO_FATAL_FAILURE(Open());

  rFloorSet& floor = w->GetSimContext()->Floor;
  EXPECT_EQ(floor.GetSpacingX(), 2000);
  EXPECT_EQ(floor.GetSpacingY(), 1000);
  EXPECT_EQ(floor.GetMajorStyle(), 5);
  EXPECT_NEAR(floor.GetFloorMaterial()->GetDiffuse()[0], 200.0 / 255.0, 1e-6);
  EXPECT_EQ(w->GetGraphicsFrame()->GetTraverser()->GetDetailThreshold(), 10.0);
  EXPECT_NEAR(OptionsRedPixels(Drawn()), red, red / 10);
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "options_world_restarted").isEmpty());
  // The dialog of the new window shows what the world started with.
  ASSERT_NO_FATAL_FAILURE(ShowOptions(1));
  EXPECT_EQ(options->findChild<QComboBox*>("ComboBoxDisplayThreshold")->currentText(), "10 pixels");
  EXPECT_EQ(options->findChild<QLineEdit*>("EditSpacingY")->text(), "1000");
  options->findChild<QPushButton*>("ButtonCancel")->click();
}

// The view starts with the stored threshold whatever number it is; the
// dialog lists one it has no entry for as its first entry.
TEST_F(OptionsWindow, TheViewStartsWithAnyStoredSizeCullThreshold) {
  for (double pixels : {25000.0, -3.0, 7.0}) {
    SCOPED_TRACE(pixels);
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Render.Platform.SetSizeCull.Threshold", rStoreDouble(pixels), 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(w->GetGraphicsFrame()->GetTraverser()->GetDetailThreshold(), pixels);
    ASSERT_NO_FATAL_FAILURE(ShowOptions(1));
    EXPECT_EQ(options->findChild<QComboBox*>("ComboBoxDisplayThreshold")->currentIndex(), 0);
    options->findChild<QPushButton*>("ButtonCancel")->click();
    w.reset();
    ClearFormSlot("FormBrowser");
    ClearFormSlot("FormOptions");
  }
}

TEST_F(OptionsWindow, TheRootEditorTheTextEditorAndTheImageExportShowOverTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowOptions(0));
  options->findChild<QLineEdit*>("EditRootUri")->setText("Main,/srv/parts;Extra,/srv/more");
  bool shot = false;
  bool addShot = false;
  options->RunDialog = [&](QDialog& form) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (form.objectName() == "AddRootForm") {
      // The add dialog's captions show whole beside its fields.
      const int fieldsLeft = form.findChild<QLineEdit*>("DescriptionEdit")->x();
      EXPECT_EQ(form.findChild<QLineEdit*>("AddressEdit")->x(), fieldsLeft);
      for (QLabel* label : form.findChildren<QLabel*>()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
        EXPECT_LE(label->x() + label->width(), fieldsLeft) << label->text().toStdString();
      }
      EXPECT_LE(form.findChild<QPushButton*>("AddressBrowse")->geometry().right(), form.width());
      addShot = !zsapptest::ScreenshotWith(w.get(), &form, "options_addroot").isEmpty();
      return false;
    }
    form.findChild<QListWidget*>("RootList")->setCurrentRow(1);
    shot = !zsapptest::ScreenshotWith(w.get(), &form, "options_rootlist").isEmpty();
    // "Add" opens the add dialog over the list editor.
    form.findChild<QPushButton*>("RootAdd")->click();
    return false;
  };
  options->EditRootList(false);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(addShot);
  options->findChild<QPushButton*>("ButtonCancel")->click();

  auto* editor = qobject_cast<TFormEdit*>(GetFormByName("FormEdit"));
  ASSERT_NE(editor, nullptr);
  QStringList lines{"; a robot program's notes", "MoveTo P1", "MoveTo P2", "WaitFor Part"};
  editor->SetContents(&lines);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  EXPECT_TRUE(editor->FindDialog1Find("moveto"));
  EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), editor, "texteditor").isEmpty());
  editor->close();
  EXPECT_FALSE(editor->isVisible());

  // The export through the real picture writer, at a size of its own.
  auto* exportForm = qobject_cast<TFormSaveBitmap*>(GetFormByName("FormSaveBitmap"));
  ASSERT_NE(exportForm, nullptr);
  zsapptest::FileAndFilterAnswer answer;
  answer.file = tmp / "world.png";
  for (const QString& part : QString::fromUtf8(rBitmapReader::GetAllWriterFilters(nullptr).c_str()).split('|'))
    if (part.contains("png", Qt::CaseInsensitive) && !part.startsWith('*') && answer.entry.empty())
      answer.entry = part.toStdString();
  ASSERT_FALSE(answer.entry.empty());
  answer.entry += "|*.png";
  w->GetCommandManager()->RegisterCommand("dlgGenericFileSave", &answer);
  exportForm->ShowModal = [this](TFormSaveBitmap& form) {
    form.EditX()->setText("640");
    form.EditY()->setText("360");
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "imageexport_size").isEmpty());
    form.findChild<QPushButton*>("btnOK")->click();
    return form.result();
  };
  w->GetCommandManager()->Execute(rString("simGenericSaveBitmap"));
  const QImage written(QString::fromStdString(answer.file));
  EXPECT_EQ(written.size(), QSize(640, 360));
}


// The web root list's Add opens "Add Web Root": its captions are shown
// whole ("Description:" was cut to "Descriptio"), and the fields take the
// rest of the row. Screenshot: "options_addwebroot".
TEST_F(OptionsWindow, TheAddWebRootCaptionsAreShownWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowOptions(0));
  bool shown = false;
  options->RunDialog = [&](QDialog& form) {
    if (form.objectName() == "WebRootListForm") {
      form.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
      auto* add = form.findChild<QPushButton*>("WebRootAdd");
      EXPECT_NE(add, nullptr);
      if (add) QTest::mouseClick(add, Qt::LeftButton);
      return false;
    }
    EXPECT_EQ(form.objectName(), "AddWebRootForm");
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Add Web Root");
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    EXPECT_EQ(labels.size(), 2);
    for (QLabel* label : labels) {
      SCOPED_TRACE(label->text().toStdString());
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << "the caption is cut";
      EXPECT_TRUE(form.rect().contains(label->geometry()));
    }
    for (const char* name : {"DescriptionEdit", "AddressEdit"}) {
      auto* field = form.findChild<QLineEdit*>(name);
      EXPECT_NE(field, nullptr) << name;
      if (field) {
        EXPECT_GT(field->width(), 250) << name;
      }
    }
    shown = !zsapptest::ScreenshotWith(w.get(), &form, "options_addwebroot").isEmpty();
    return false;
  };
  options->findChild<QPushButton*>("ButtonWebRootBrowse")->click();
  EXPECT_TRUE(shown);
  options->findChild<QPushButton*>("ButtonCancel")->click();
}

}  // namespace

// Tools > Options and Apply, then OK, with nothing touched but the paths the
// test folder needs: a stored time format outside the list stays stored as
// it was (the list shows no format), and the colours shown and stored again
// come back unchanged (silver 192 and the background's blue 196 were
// written back one step darker at each Apply). Screenshot:
// "options_untouched".
TEST_F(OptionsWindow, AnUntouchedApplyAndOkWriteBackWhatWasStored) {
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "CurrentProduct.Simulation.SimulationScale", rStoreInt(9), rEnvironment::Persisted);
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto stored = [&](const char* key, int component) {
    const rStoreVector v = rEnvironment::GetValue<rStoreVector>(env, key);
    return component == 0 ? v.x : component == 1 ? v.y : v.z;
  };
  const double floor = stored("World.Floor.Color", 0);
  const double background = stored("World.Background.Color", 2);
  ASSERT_EQ(std::lround(floor * 255), 192);
  ASSERT_EQ(std::lround(background * 255), 196);
  bool shown = false;
  int selected = 0;
  auto* timer = new QTimer(w.get());
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (QApplication::activeModalWidget() != options || !options->isVisible()) return;
    timer->stop();
    shown = true;
    selected = options->findChild<QComboBox*>("TimeScaleComboBox")->currentIndex();
    // The test's own folders stand for the user's (typed, as a user would).
    options->findChild<QLineEdit*>("EditBitmapUri")->setText(QString::fromStdString(tmp / "bitmaps"));
    options->findChild<QLineEdit*>("EditMaterialUri")->setText(QString::fromStdString(tmp / "materials"));
    options->findChild<QLineEdit*>("EditRootUri")->setText(QString::fromStdString("Fixture Parts," + tmp / "parts"));
    zsapptest::ScreenshotWith(w.get(), options, "options_untouched");
    QTest::mouseClick(options->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    QTest::mouseClick(options->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    QTest::mouseClick(options->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
  });
  timer->start(20);
  QAction* item = zsapptest::MenuBarItem(*w, {"Tools", "Options"});
  ASSERT_NE(item, nullptr);
  item->trigger();
  timer->stop();
  ASSERT_TRUE(shown) << "Tools > Options showed no dialog";
  EXPECT_FALSE(options->isVisible()) << ::testing::PrintToString(dLogDialog::Default().Log().size());
  EXPECT_EQ(selected, -1) << "a format outside the list was shown as one of it";
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "CurrentProduct.Simulation.SimulationScale").value, 9);
  EXPECT_NEAR(stored("World.Floor.Color", 0), floor, 1e-6);
  EXPECT_NEAR(stored("World.Background.Color", 2), background, 1e-6);
  EXPECT_NEAR(w->GetSimContext()->Floor.GetFloorMaterial()->GetDiffuse()[0], floor, 1e-6);
}

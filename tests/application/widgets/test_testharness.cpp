// The developer test window and its test frame in a real main window
// (offscreen): memory marks, the command list file, the module lists, the
// cycle loops, the dialogs' folders and size checks, the import, the 3D
// Studio and rendering scene exports, the load/save loop and "FooCommand".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "developer/dlgctestharness.h"
#include "developer/frmtestharness.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmemdebug.h"
#include "foundation/rmodule.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoreader.h"
#include "service/rmycommand.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Records the message boxes instead of showing them.
class HarnessBoxes : public dIzuzDialog {
public:
  // SetGlobal hands back the dialog in force before, which is kept so that the destructor can put
  // it back. Several of these objects must therefore go in the reverse order of their making.
  HarnessBoxes() { old_ = SetGlobal(this); }
  ~HarnessBoxes() override { SetGlobal(old_ == &dLogDialog::Default() ? nullptr : old_); }
  using dIzuzDialog::Message;
  // Answers at once, so a box never stops a test. A text and its type are pushed together, so
  // equal indexes belong to the same box as long as neither list is cleared alone.
  int Message(const char* text, const char*, int type, int) override {
    texts.push_back(text);
    types.push_back(type);
    return AnswerOK;
  }
  // Notices are dropped without a trace: a test that finds texts empty has shown that no message
  // came, not that no notice did.
  void Notice(const char*, const char*) override {}
  std::vector<std::string> texts;
  std::vector<int> types;

private:
  dIzuzDialog* old_;
};

// A tetrahedron of edge 100 at the origin, as ASCII STL.
std::string HarnessTetraStl() {
  // One row a facet, its corners in counter-clockwise order seen from outside. The first row turns
  // so that its normal points to -z, away from the solid. The 12 corners name 4 different points,
  // which is where the point counts of 4 and 8 in the export tests come from.
  const char* facets[4][3] = {{"0 0 0", "0 100 0", "100 0 0"},
                              {"0 0 0", "100 0 0", "0 0 100"},
                              {"0 0 0", "0 0 100", "0 100 0"},
                              {"100 0 0", "0 100 0", "0 0 100"}};
  std::string text = "solid t\n";
  for (const auto& f : facets) {
    // The normal is left at zero, so the order of the corners is all the file says about which
    // side is out.
    text += " facet normal 0 0 0\n  outer loop\n";
    for (const char* v : f) text += std::string("   vertex ") + v + "\n";
    text += "  endloop\n endfacet\n";
  }
  return text + "endsolid t\n";
}

// Reads an exported file back and adds up the points of its polygon meshes, passing over sets of
// other kinds. A file that yields no meshes counts as 0 and so fails the callers' comparison with
// 4 or 8.
int HarnessPointCount(const std::string& path) {
  rGeoContainer back;
  rGeoReader::ReadFile(rUri(("file:///" + path).c_str()), back);
  int points = 0;
  for (int i = 0; i < back.Count(); ++i)
    if (auto* m = dynamic_cast<const rPolyMesh*>(back.GetSet(i))) points += m->PointCount();
  return points;
}

// Each test gets its own main window and temporary folder and works the harness through mouse
// clicks and typed keys. The harness and the frame are plain pointers that the fixture does not
// delete; it owns just the window. A test sets file before a click and looks at asked and folders
// after it.
struct TestHarnessWindow : ::testing::Test {
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    harness = qobject_cast<TfrmTstHarness*>(GetFormByName("frmTstHarness"));
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use harness and
    // frame without checking them.
    ASSERT_NE(harness, nullptr);
    frame = harness->GetTestFrame();
    ASSERT_NE(frame, nullptr);
    // The dialogs answer with the test's file and record where they opened.
    auto answer = [this](QFileDialog* dialog, QString& chosen) {
      // Recorded before the answer is decided, so a cancelled dialog is counted as well; an empty
      // asked means that no dialog came up at all.
      asked.push_back(dialog->objectName());
      folders.push_back(QDir(dialog->directory()).absolutePath());
      chosen = QString::fromStdString(file);
      return !file.empty();
    };
    // The answer reads file through this when a dialog opens, not when it is installed, so a test
    // may change file between two clicks.
    frame->RunFileDialog = answer;
    harness->RunFileDialog = answer;
    harness->show();
    // The later clicks need a window that is really on screen: ClickIn refuses a button that is
    // not visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness));
  }
  void TearDown() override {
    // Dropped ahead of the window, so that no pointer to the form is left in the fixture once the
    // window is gone.
    harness = nullptr;
    window.reset();
    // The environment is global and outlives the window; an entry left by one test would decide
    // the dialog folder in the next.
    for (const char* key : {"Moxel.ComponentUri", "Moxel.MyComponents"})
      rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }

  // Brings the page holding the widget to the front, as a user would, and
  // clicks it.
  // Buttons of the test frame; those of the window's own pages by their page.
  void Click(const char* name) { ClickIn(frame, name); }
  // Takes the page as the root of the search, because names such as Button1, Button2 and Button3
  // are used both in the frame and on the window's own pages.
  void ClickPage(const char* page, const char* name) { ClickIn(harness->findChild<QWidget*>(page), name); }
  // Its assertions leave just this helper, not the test that called it: after a failed click the
  // test goes on and its own checks run too.
  void ClickIn(QWidget* root, const char* name) {
    ASSERT_NE(root, nullptr) << name;
    auto* button = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    // Qt puts a tab page inside a stacked widget inside the QTabWidget, so a page is recognized by
    // its grandparent. The walk goes on up to the top window, which brings nested pages to the
    // front too: the frame's own tab and then the harness tab that holds the frame.
    for (QWidget* w = button; w; w = w->parentWidget())
      if (auto* pages = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        if (pages->indexOf(w) >= 0) pages->setCurrentWidget(w);
    // Can hold only after the pages have been switched, since a widget on a page at the back is
    // not visible.
    ASSERT_TRUE(button->isVisible()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Gives nullptr for a name the frame does not have, and Type and Counter use the result
  // unchecked, so a renamed field must be renamed in the tests as well.
  QLineEdit* Field(const char* name) { return frame->findChild<QLineEdit*>(name); }
  void Type(const char* name, const char* text) {
    QLineEdit* e = Field(name);
    e->clear();
    // Sends one key after the other, so the field handles the text as typed input. An empty text
    // sends none and leaves the field cleared.
    QTest::keyClicks(e, text);
  }
  QString Counter() { return Field("CycleCount")->text(); }
  // Commands are fired at this inner manager, while registering, looking up and the message text
  // go through window->GetCommandManager() itself.
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  std::string Put(const char* name, const std::string& text) {
    const std::string path = tmp / name;
    zstest::WriteFile(path, text);
    return path;
  }
  // A tetrahedron component loaded into the world at the point; it becomes
  // the active component.
  void LoadTetra(const char* name, const rVector& at) {
    const std::string path = Put(name, HarnessTetraStl());
    // The component is placed with its origin at the point: for (1000, 0, 0) the corner 0 0 0 of
    // the file ends up at 1000 0 0, which the scene test looks for.
    FireCommandWithUriAndPoint(Manager(), "simLoadGeometry", rUri(("file:///" + path).c_str()), at);
  }

  // Declared first and so destroyed last, after the window that may still use files in the folder.
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TfrmTstHarness* harness = nullptr;
  TdlgCTestHarness* frame = nullptr;
  std::string file;  // what the dialogs answer (empty: cancel)
  std::vector<QString> asked;
  std::vector<QString> folders;
};

}  // namespace

TEST_F(TestHarnessWindow, IsShownByTheViewsCommandWithItsPagesAndWorksOnThatView) {
  // SetUp has already shown the form; without hiding it the visibility check after the command
  // would prove nothing.
  harness->hide();
  EXPECT_EQ(harness->windowTitle(), "Test Harness");
  EXPECT_EQ(harness->objectName(), "frmTstHarness");
  EXPECT_TRUE(IsFormClassRegistered("frmTstHarness"));
  auto* pages = harness->findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(pages, nullptr);
  QStringList captions;
  for (int i = 0; i < pages->count(); ++i) captions << pages->tabText(i);
  EXPECT_EQ(captions, QStringList({"Old", "Memory", "Commands", "Modules"}));
  EXPECT_EQ(frame->objectName(), "dlgTestHarness1");
  EXPECT_EQ(pages->widget(0), frame->parentWidget());

  // Cleared first, so that the view found afterwards can only have come with the command's
  // parameter.
  frame->SetGraphicsFrame(nullptr);
  TCGraphicsFrame* view = window->GetGraphicsFrame();
  FireCommand(Manager(), "grfTestHarness", 0, new rTEventParam1<TCGraphicsFrame*>(view));
  EXPECT_TRUE(harness->isVisible());
  EXPECT_EQ(frame->GetGraphicsFrame(), view);
  EXPECT_FALSE(harness->isModal());

  QWidget* statistics = GetFormByName("FormStatistics");
  ASSERT_NE(statistics, nullptr);
  // This Button1 opens the statistics form; the frame has a Button1 too, which starts the print.
  ClickPage("TabOld", "Button1");
  EXPECT_TRUE(statistics->isVisible());
  statistics->hide();
}

TEST_F(TestHarnessWindow, MarkStaysDownWhileAMarkIsSetAndASecondPressDropsIt) {
  auto* mark = harness->findChild<QAbstractButton*>("MemMark");
  ASSERT_NE(mark, nullptr);
  ClickPage("TabMemory", "MemMark");
  EXPECT_TRUE(harness->IsMemoryMarked());
  EXPECT_TRUE(mark->isChecked());
  // The form's state, the button's state and the debug heap's mark are three separate things that
  // have to change together.
  EXPECT_TRUE(rMemDebug::HasMark());
  ClickPage("TabMemory", "MemDump");  // reports on the error stream; the mark stays
  EXPECT_TRUE(rMemDebug::HasMark());
  // The mark is global to the process, so this second press also leaves none behind for the tests
  // that follow.
  ClickPage("TabMemory", "MemMark");
  EXPECT_FALSE(harness->IsMemoryMarked());
  EXPECT_FALSE(mark->isChecked());
  EXPECT_FALSE(rMemDebug::HasMark());
}

TEST_F(TestHarnessWindow, TheCommandListIsWrittenSortedOnePerLine) {
  // A name in capitals that sorts ahead of the other commands, so that the first line is known
  // whatever else is registered.
  window->GetCommandManager()->RegisterCommand("AAA_First", &TdlgCTestHarness::FooCommand());
  file = tmp / "commands.txt";
  ClickPage("TabCommands", "Button2");
  ASSERT_EQ(asked, std::vector<QString>({"SaveDialog1"}));
  const std::string text = zstest::ReadFile(file);
  std::vector<std::string> lines;
  // Takes only lines that end in a newline: "a\nb\n" gives two, "a\nb" gives one. If the last line
  // were not ended, the count below would be one short.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  const auto& table = window->GetCommandManager()->GetAvailableCommands();
  EXPECT_EQ(int(lines.size()), table.Count());
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_EQ(lines.front(), "AAA_First");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "grfTestHarness"), lines.end());
  window->GetCommandManager()->UnRegisterCommand("AAA_First");

  // A file that cannot be written is reported.
  HarnessBoxes boxes;
  // The folders on the way do not exist, so opening the file for writing has to fail.
  file = tmp / "no/such/folder/commands.txt";
  ClickPage("TabCommands", "Button2");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.types[0], dIzuzDialog::Error);
}

TEST_F(TestHarnessWindow, ModulesAreListedByTypeAndByLibraryTheSameOnEveryRefresh) {
  constexpr int kType = 5;  // a type nobody registers: its modules are this test's
  ASSERT_FALSE(rModule::IsTypeEnabled(kType));
  // The file exists but cannot be loaded as a library, which fits the "[Not loaded]" and "N/L"
  // expected below.
  const std::string library = Put("libparts.so", "not a library");
  rModPackage package(library.c_str());
  // Builds a module from a description element alone, the way a library is known before it is
  // loaded. The module refers to package, which therefore has to live longer.
  auto described = [&](const char* name, const char* version) {
    rXMLTree::Element e("MODULE");
    e.SetAttribute("TYPE", std::to_string(kType).c_str());
    e.SetAttribute("NAME", name);
    e.SetAttribute("VERSION", version);
    e.SetAttribute("DESCRIPTION", "a part");
    return new rModule(&package, &e);
  };
  rModuleList* list = rModuleList::GetGlobal();
  // The modules go before their package does, whatever the test's outcome.
  struct Unregister {
    ~Unregister() { rModuleList::GetGlobal()->UnregisterModuleType(kType); }
  } unregister;
  list->AddModule(described("Feeder", "1.2"));
  list->AddModule(described("Sorter", "2.0"));
  // Made without a package, so it is expected under its type as hardcoded, and under no library.
  list->AddModule(new rModule("Builtin", "3.1", "made in code", kType));

  auto* types = harness->findChild<QTreeWidget*>("ModTypes");
  auto* packages = harness->findChild<QTreeWidget*>("ModPkgs");
  auto* details = harness->findChild<QTreeWidget*>("ModDet");
  ASSERT_TRUE(types && packages && details);
  EXPECT_EQ(details->columnCount(), 6);
  EXPECT_EQ(details->headerItem()->text(4), "Stat");
  // Flattens the tree to one list, with modules indented by two spaces, so that two states of the
  // tree can be compared as a whole.
  auto typesText = [&] {
    QStringList lines;
    for (int i = 0; i < types->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = types->topLevelItem(i);
      lines << top->text(0);
      for (int k = 0; k < top->childCount(); ++k) lines << "  " + top->child(k)->text(0);
    }
    return lines;
  };
  // The second round shows that a refresh replaces the rows: if it added to them, the type would
  // have 6 modules instead of 3.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ClickPage("TabModules", "Button3");
    // Types without modules have a node as well, so the position of a node is its type number and
    // kType can serve as the index.
    ASSERT_EQ(types->topLevelItemCount(), rModule::TypeCount);
    QTreeWidgetItem* typeNode = types->topLevelItem(kType);
    EXPECT_EQ(typeNode->text(0), "Type 5 <DISABLED>");
    ASSERT_EQ(typeNode->childCount(), 3);
    EXPECT_EQ(typeNode->child(0)->text(0), "Feeder [libparts.so]");
    EXPECT_EQ(typeNode->child(1)->text(0), "Sorter [libparts.so]");
    EXPECT_EQ(typeNode->child(2)->text(0), "Builtin <Hardcoded>");
    const QString prefix = QString::fromStdString("libparts.so: ");
    QList<QTreeWidgetItem*> ours;
    for (int i = 0; i < packages->topLevelItemCount(); ++i)
      if (packages->topLevelItem(i)->text(0).startsWith(prefix)) ours << packages->topLevelItem(i);
    ASSERT_EQ(ours.size(), 1);  // one library, listed once
    // Nothing stands between the prefix, which ends in a space, and " @ ", so the text expected
    // here has two spaces in a row.
    EXPECT_EQ(ours[0]->text(0), prefix + " @ " + QString::fromStdString(library) + " [Not loaded]");
    ASSERT_EQ(ours[0]->childCount(), 2);
    EXPECT_EQ(ours[0]->child(0)->text(0), "Feeder: 1.2: Type 5");
    EXPECT_EQ(ours[0]->child(1)->text(0), "Sorter: 2.0: Type 5");
    QList<QTreeWidgetItem*> rows;
    // The list also holds modules the program registered itself, so the test's own rows are picked
    // by their type.
    for (int i = 0; i < details->topLevelItemCount(); ++i)
      if (details->topLevelItem(i)->text(1) == "Type 5") rows << details->topLevelItem(i);
    ASSERT_EQ(rows.size(), 3);
    const QStringList feeder = {"Feeder", "Type 5", "1.2", "libparts.so", "N/L", "a part"};
    const QStringList builtin = {"Builtin", "Type 5", "3.1", "<Hardcoded>", "RC: 0", "made in code"};
    for (int c = 0; c < 6; ++c) {
      // Rows keep the order of registration: 0 is Feeder and 2 is Builtin, which has a reference
      // count where the unloaded one says N/L.
      EXPECT_EQ(rows[0]->text(c), feeder[c]);
      EXPECT_EQ(rows[2]->text(c), builtin[c]);
    }
  }
  const QStringList first = typesText();
  ClickPage("TabModules", "Button3");
  EXPECT_EQ(typesText(), first);
}

TEST_F(TestHarnessWindow, GeometryLoopsCountTheCyclesAndEndWithDone) {
  // A text that is not wholly a number counts as 0: "12ab" runs no cycles rather than 12, and so
  // does an empty field.
  const struct {
    const char* maxCycle;
    const char* done;
  } cases[] = {{"5", "5 Done"}, {"0", "0 Done"}, {"12ab", "0 Done"}, {"", "0 Done"}, {"3", "3 Done"}};
  for (const char* button : {"ButtonPoints", "ButtonFacets"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(button) + " " + c.maxCycle);
      Type("MaxCycle", c.maxCycle);
      // Three cases in a row end in "0 Done"; overwriting the counter makes sure that each result
      // was written by its own click.
      Field("CycleCount")->setText("x");
      Click(button);
      EXPECT_EQ(Counter(), c.done);
    }
  // A click on a statistics label runs the points loop.
  Type("MaxCycle", "2");
  auto* polys = frame->findChild<QWidget*>("LabelPolys");
  // The label is no button, so Click cannot be used, and its page has to be brought to the front
  // by hand.
  frame->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(frame->findChild<QWidget*>("TabDynaLod"));
  QTest::mouseClick(polys, Qt::LeftButton);
  EXPECT_EQ(Counter(), "2 Done");
  EXPECT_TRUE(asked.empty());
}

TEST_F(TestHarnessWindow, GeoLoadOpensInTheComponentFolderOrElseInTheWorkingFolder) {
  const QString components = QString::fromStdString(tmp / "Parts");
  const QString mine = QString::fromStdString(tmp / "My Components");
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir().mkpath(components));
  ASSERT_TRUE(QDir().mkpath(mine));
  // The content is no geometry, yet the loop below still counts its 4 cycles: the counter tells of
  // cycles run, not of successful loads.
  zstest::WriteFile(tmp / "Parts/robot.nwm", "x");
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyComponents", rStoreString(("file:///" + (tmp / "My Components") + "/").c_str()), 0);
  const struct {
    const char* name;
    std::string componentUri;  // empty: the key is absent
    QString folder;
  } cases[] = {
      {"a component file", "file:///" + (tmp / "Parts/robot.nwm"), components},
      {"a folder", "file:///" + (tmp / "Parts") + "/", components},
      // "My Components" is set, and is not where the dialog opens.
      {"no key", "", working},
      {"the bare prefix", "file:///", working},
      {"shorter than the prefix", "file", working},
      {"another scheme", "http://example.org/parts/", working},
  };
  file = tmp / "Parts/robot.nwm";
  Type("MaxCycle", "4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent key and a key with an empty value are different things; a null entry gives the
    // absent one.
    if (c.componentUri.empty())
      env->SetEntry("Moxel.ComponentUri", nullptr, 0);
    else
      rEnvironment::SetValue<rStoreString>(env, "Moxel.ComponentUri", rStoreString(c.componentUri.c_str()), 0);
    folders.clear();
    Field("CycleCount")->setText("0");
    Click("GeoLoad");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], c.folder);
    EXPECT_EQ(Counter(), "4 Done");
  }
  file.clear();  // cancelled: no loop
  Field("CycleCount")->setText("0");
  Click("GeoLoad");
  EXPECT_EQ(Counter(), "0");
}

TEST_F(TestHarnessWindow, PrintAcceptsSizesFrom1To16000AndRefusesTheRest) {
  HarnessBoxes boxes;
  // Both sizes have to pass. 16000 and 16001 stand on either side of the upper limit, 1 and 0 on
  // either side of the lower one, and "12ab" is refused as a whole instead of being read as 12.
  const struct {
    const char* x;
    const char* y;
    bool accepted;
  } cases[] = {{"1280", "1024", true}, {"16000", "1", true},   {"16001", "1024", false},
               {"-5", "1024", false},  {"12ab", "1", false},   {"1280", "0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " x " + c.y);
    asked.clear();
    boxes.texts.clear();
    Type("EditXSize", c.x);
    Type("EditYSize", c.y);
    Click("Button1");
    // An accepted size leads to one file dialog. As file is empty here, that dialog is cancelled
    // and the test prints nothing.
    EXPECT_EQ(asked.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(boxes.texts.size(), c.accepted ? 0u : 1u);
  }
  // Just texts is cleared in the loop, so types has gathered the boxes of all refused cases, and
  // the last one belongs to 1280 x 0.
  EXPECT_EQ(boxes.types.back(), dIzuzDialog::Error);
}

TEST_F(TestHarnessWindow, ImportBuildsAComponentOutsideTheLayoutAndReportsAFileThatIsNoGeometry) {
  HarnessBoxes boxes;
  // Taken before the import, because the imported component must not be added to the layout's
  // count.
  const int before = zsapptest::ComponentCount(*window);
  file = Put("tetra.stl", HarnessTetraStl());
  Click("Button2");
  rSimNode* imported = frame->GetImportedComponent();
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(rString(imported->GetName()), "Import3DS");
  auto* feature = dynamic_cast<rGeoFeature*>(imported->Class()->GetFeatureTree());
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(feature->GetFileUri().GetString(), rString(("file://" + file).c_str()));  // the absolute path
  EXPECT_TRUE(feature->IsLoaded());
  EXPECT_EQ(zsapptest::ComponentCount(*window), before);
  EXPECT_TRUE(boxes.texts.empty());

  file = Put("bad.stl", "no geometry here");
  Click("Button2");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("File not recognized as a geometry"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(frame->GetImportedComponent(), imported);  // the last good import stays
}

TEST_F(TestHarnessWindow, ExportsTheSelectedComponentOrTheWholeLayoutAs3DStudio) {
  HarnessBoxes boxes;
  file = tmp / "none.3ds";
  Click("Button3");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Select a Modulon first");
  // The selection is checked before a file is asked for.
  EXPECT_TRUE(asked.empty());

  LoadTetra("a.stl", rVector(0.0));
  LoadTetra("b.stl", rVector(1000.0, 0.0, 0.0));
  ASSERT_EQ(zsapptest::ComponentCount(*window), 2);
  boxes.texts.clear();
  file = tmp / "one.3ds";
  Click("Button3");
  // The component loaded last is the active one, so just the second tetrahedron is written: 4
  // points. With the full layout it is 2 times 4, or 8.
  EXPECT_EQ(HarnessPointCount(file), 4);
  frame->findChild<QCheckBox*>("CheckFullLayout")->setChecked(true);
  file = tmp / "all.3ds";
  Click("Button3");
  EXPECT_EQ(HarnessPointCount(file), 8);
  // A file that cannot be opened is not written, and nothing breaks.
  file = tmp / "no/such/folder/x.3ds";
  Click("Button3");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(TestHarnessScene, CleansMaterialNames) {
  // Blanks, tabs, line ends and the characters # * % are dropped and the rest is kept in order.
  // Different names can become equal this way, as the first two do, and a name can become empty.
  const struct {
    const char* name;
    const char* clean;
  } cases[] = {{"Red #1", "Red1"}, {"R e#d*1%\t\n", "Red1"}, {"Steel", "Steel"}, {" #*%", ""}};
  for (const auto& c : cases) EXPECT_EQ(TdlgCTestHarness::SceneName(c.name), c.clean) << c.name;
}

TEST(TestHarnessScene, TwoMeshesWriteOneVertexListWithTheirMaterialsInOrderOfUse) {
  rTSmartRefPtr<rMaterial> red(new rMaterial);
  red->SetName("Red #1");
  red->SetAmbient(0.5f, 0.5f, 0.5f);
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  rTSmartRefPtr<rMaterial> blue(new rMaterial);
  blue->SetName("Blue*%\t");
  blue->SetAmbient(1.0f, 0.5f, 0.25f);
  blue->SetDiffuse(0.0f, 0.5f, 1.0f);

  auto* a = new rPolyMesh;  // a triangle taking its mesh's material
  a->SetMaterial(red.Get());
  {
    rPolygon* p = a->NewPolygon();
    for (const rVector& v : {rVector(0, 0, 0), rVector(1, 0, 0), rVector(0, 1, 0)}) p->AddVertex(a->AddPoint(v));
  }
  auto* b = new rPolyMesh;  // a quad of the mesh's material, then a triangle of its own
  b->SetMaterial(blue.Get());
  rPolyPoint* q[4];
  const rVector corners[4] = {rVector(0, 0, 1), rVector(2, 0, 1), rVector(2, 2, 1), rVector(0, 2, 1)};
  for (int i = 0; i < 4; ++i) q[i] = b->AddPoint(corners[i]);
  rPolygon* quad = b->NewPolygon();
  for (rPolyPoint* p : q) quad->AddVertex(p);
  rPolygon* own = b->NewPolygon();
  // Reuses three points of the quad, so the mesh still adds 4 vertices to the file and this
  // triangle refers to numbers 4, 5 and 7.
  for (int i : {0, 1, 3}) own->AddVertex(q[i]);
  own->SetMaterial(red.Get());

  rGeometry geometry;
  geometry.AllocContainer()->AddSet(a, true);
  auto* lines = new rLineSet;  // no polygons: not in the scene
  // The line set stands between the two meshes, so its points would shift the vertex numbers of
  // the second mesh if they were counted.
  lines->NewLine(lines->AddPoint(rVector(-5.0)), lines->AddPoint(rVector(5.0)));
  geometry.GetContainer()->AddSet(lines, true);
  geometry.GetContainer()->AddSet(b, true);
  TdlgCTestHarness::SceneCamera camera;
  camera.eye = rVector(1, 2, 3);
  camera.target = rVector(0, 0, 0.5);
  camera.fieldOfView = 45.0;
  camera.aspect = 1.5;
  camera.nearDistance = 10.0;
  rMemoryStream out;
  TdlgCTestHarness::WriteScene(out, geometry, camera);
  // Ambient colours are written at a tenth, 0.5 as 0.05, and diffuse ones unchanged. Vertices are
  // numbered from 1 across the meshes: 1 to 3 for the triangle, 4 to 7 for the quad, which is cut
  // into 7 4 5 and 5 6 7. Each material is defined once but named again whenever it changes
  // between polygons.
  const std::string golden =
      "background 0.0 0.0 0.0\n"
      "lookat 1 2 3   0 0 0.5  0.0 0.0 1.0\n"
      "persp 45 1.5 10 0\n"
      "resolution 512 512 4\n"
      "trace 3 3 5\n"
      "global\t50000\t100\t.05\t200\t.1\t.05\t10\n"
      "material Red1\n"
      "r_amb 0.05 0.05 0.05\n"
      "r_diff 1 0 0\n"
      "\n"
      "material Blue\n"
      "r_amb 0.1 0.05 0.025\n"
      "r_diff 0 0.5 1\n"
      "\n"
      "\n"
      "# this adds vertices to the scene\n"
      "vertex 0 0 0\n"
      "vertex 1 0 0\n"
      "vertex 0 1 0\n"
      "vertex 0 0 1\n"
      "vertex 2 0 1\n"
      "vertex 2 2 1\n"
      "vertex 0 2 1\n"
      "\n"
      "material Red1\n"
      "poly 1 0 0 2 0 0 3 0 0 \n"
      "material Blue\n"
      "poly 7 0 0 4 0 0 5 0 0 \n"
      "poly 5 0 0 6 0 0 7 0 0 \n"
      "material Red1\n"
      "poly 4 0 0 5 0 0 7 0 0 \n";
  EXPECT_EQ(out.GetText(), golden);

  // Without polygon meshes nothing at all is written.
  rGeometry empty;
  rGeometry linesOnly;
  auto* line = new rLineSet;
  line->NewLine(line->AddPoint(rVector(0.0)), line->AddPoint(rVector(1.0)));
  linesOnly.AllocContainer()->AddSet(line, true);
  // One geometry was given no container and the other has a container without meshes; both must
  // leave out even the background and camera lines.
  for (const rGeometry* g : {&empty, &linesOnly}) {
    rMemoryStream nothing;
    TdlgCTestHarness::WriteScene(nothing, *g, camera);
    EXPECT_EQ(nothing.GetText(), "");
  }
}

TEST_F(TestHarnessWindow, TheSceneFileOfTheWorldHoldsOneVertexListOfAllComponents) {
  file = tmp / "empty.lf";
  // The file is still created, with length 0, although there is nothing to write.
  Click("Button8");
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
  EXPECT_EQ(zstest::ReadFile(file), "");  // an empty world writes nothing

  LoadTetra("a.stl", rVector(0.0));
  LoadTetra("b.stl", rVector(1000.0, 0.0, 0.0));
  file = tmp / "world.lf";
  Click("Button8");
  const std::string text = zstest::ReadFile(file);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("# this adds vertices"), 1);
  // The leading newline ties the match to the start of a line. Two tetrahedra with 4 points and 4
  // facets each give 8 of both.
  EXPECT_EQ(count("\nvertex "), 8);
  EXPECT_EQ(count("\npoly "), 8);
  EXPECT_NE(text.find("\nvertex 1000 0 0\n"), std::string::npos) << text;
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(text.rfind("background 0.0 0.0 0.0\nlookat ", 0), 0u);
}

TEST_F(TestHarnessWindow, ReadSaveLoadsAndSavesTheFileOnceACycle) {
  LoadTetra("a.stl", rVector(0.0));
  const std::string layout = tmp / "cell.nwm";
  FireCommand(Manager(), "simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(rUri(("file:///" + layout).c_str()), false));
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(layout)));
  // Emptied so that the one component found after the cycles must come from loading the file.
  FireCommand(Manager(), "simClearWorld", 0, nullptr);
  ASSERT_EQ(zsapptest::ComponentCount(*window), 0);

  file = layout;
  Click("Button10");
  EXPECT_EQ(Field("EditComponentFileName")->text(), QString::fromStdString(layout));
  Type("MaxCycle", "3");
  Click("ButtonSaveRead");
  // Three cycles run with the indexes 0, 1 and 2. Unlike the geometry loops, this one leaves the
  // bare index without "Done".
  EXPECT_EQ(Counter(), "2");  // the last index
  EXPECT_EQ(zsapptest::ComponentCount(*window), 1);  // cleared before each load
  EXPECT_FALSE(Manager().IsWorldModified());  // saved after the last load

  // A file that does not exist runs nothing.
  Type("EditComponentFileName", (tmp / "missing.nwm").c_str());
  Field("CycleCount")->setText("x");
  Click("ButtonSaveRead");
  EXPECT_EQ(Counter(), "x");
}

TEST_F(TestHarnessWindow, ExtrudeRegistersFooCommandOnceAndRunsItEachTime) {
  rMyCommand& foo = TdlgCTestHarness::FooCommand();
  // The command is one object shared by the whole process, and its count carries over from earlier
  // runs, so the checks work from the count at the start.
  const int runs = foo.GetRunCount();
  Click("Button9");
  EXPECT_EQ(window->GetCommandManager()->GetCommand("FooCommand"), &foo);
  Click("Button9");
  // Both clicks ran the command, the second without a new object: from a count of 0 the message
  // would say "run 2 times".
  EXPECT_EQ(foo.GetRunCount(), runs + 2);
  EXPECT_EQ(window->GetCommandManager()->Message(), rString(("Test command run " + std::to_string(runs + 2) + " times").c_str()));
}

TEST_F(TestHarnessWindow, AbortSaysItIsNotImplemented) {
  HarnessBoxes boxes;
  Click("ButtonAbort");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Not Currently Implemented");
}

// The main window's creation and services.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QTabBar>
#include <QTest>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rdialog.h"
#include "foundation/rexception.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "mainwindow/rcataloguefolders.h"
#include "messagecollector.h"
#include "startup/rapplication.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "startup/unitsplash.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcommand.h"
#include "service/rcommand.h"
#include "simulation/commands/rmoxelmapfile.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
  // Windows of earlier tests may have kept their dock arrangement, which wins
  // over the product's tab panels.
  void SetUp() override {
    for (const char* key : {"L10n.Language", "Application.Docking"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void TearDown() override {
    window.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  TFormMain& Make(const std::string& section, std::initializer_list<const char*> extra = {}) {
    zstest::WriteFile(tmp / "p.ini", "[P]\n" + section);
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    for (const char* e : extra) args << e;
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    return *window;
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(MainWindowTest, CreationStoresTheRunTimePointersAndRegistersTheShellCommands) {
  TFormMain& w = Make("");
  rEnvironment* env = rEnvironment::GetGlobal();
  EXPECT_EQ(GetEnvPointer<rCommandManager*>(env, "Application.CommandManager"), &w.GetCommandManager()->GetManager());
  EXPECT_EQ(env->GetKeyFlags("Application.CommandManager"), 0);
  // The application object is published untyped: a reader asks for void*.
  EXPECT_EQ(GetEnvPointer<void*>(env, "Runtime.AppPointer"), static_cast<void*>(QCoreApplication::instance()));
  EXPECT_EQ(env->GetKeyFlags("Runtime.AppPointer"), 0);
  for (const char* name : {"dlgFileOpen", "dlgFileSave", "dlgGenericFileSave", "GetPlatformDelimiter"})
    EXPECT_NE(w.GetCommandManager()->GetCommand(rString(name)), nullptr) << name;
  // The caption names the product and the (still untitled) layout.
  EXPECT_EQ(w.windowTitle(), "P 2.4: <Untitled>");
  EXPECT_EQ(w.minimumSize(), QSize(800, 600));
  // Every tool window of the start-up groups exists, owned by the window
  // (a docked one through the panel it docked into).
  for (const char* name : {"FormSplash", "FormEdit", "FormMaterial", "FormMessages", "FormOptions", "FormNote",
                           "frmTstHarness", "FormSnapFilters"}) {
    ASSERT_NE(GetFormByName(name), nullptr) << name;
    QObject* owner = GetFormByName(name)->parent();
    while (owner && owner != &w) owner = owner->parent();
    EXPECT_EQ(owner, &w) << name;
  }
  EXPECT_EQ(GetFormByName("FormBrowser"), nullptr);  // only as a tab panel
  for (const char* name : {"MainMenu", "PanelTop", "PanelTop2", "PanelSelectionBar", "PanelDynaBar",
                           "PanelMiddle", "PanelCenter", "GraphicsFrame1", "SplitterBottom", "PanelMessages",
                           "StatusBar", "PanelStatusLeft", "SelectionPanel", "SelectionLabel", "SelItemLabel",
                           "PanelGridControls", "PanelStatusRight", "LabelStatus", "CommandManager",
                           "CurrentParameters", "CurrentProduct", "CurrentSystem", "OpenDialog1", "SaveDialog1",
                           "CallbackTimer", "ProgressResetTimer"})
    EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
  window.reset();
  EXPECT_EQ(GetFormByName("FormEdit"), nullptr);  // slots do not dangle
}

TEST_F(MainWindowTest, TabPanelsOpenInOrderUntilTheFirstEmptyName) {
  TFormMain& w = Make("TabPanel1=FormWEX\nTabPanel2=FormBrowser\nTabPanel4=FormNex\n");
  QWidget* wex = GetFormByName("FormWEX");
  QWidget* browser = GetFormByName("FormBrowser");
  ASSERT_NE(wex, nullptr);
  ASSERT_NE(browser, nullptr);
  // Tab panels are docked as tabs in their order.
  QStringList tabs;
  for (QTabBar* bar : w.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
  EXPECT_EQ(tabs, QStringList({static_cast<QWidget*>(wex->parent())->windowTitle(),
                               static_cast<QWidget*>(browser->parent())->windowTitle()}));
  EXPECT_EQ(GetFormByName("FormNex"), nullptr);
}

TEST_F(MainWindowTest, TheFirstTabPanelIsTheTabInFrontAtEveryStart) {
  TFormMain& w = Make("TabPanel1=FormBrowser\nTabPanel2=FormWEX\n");
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QWidget* wex = GetFormByName("FormWEX");
  QWidget* browser = GetFormByName("FormBrowser");
  ASSERT_NE(wex, nullptr);
  ASSERT_NE(browser, nullptr);
  // Tabs behind stay visible widgets; what the user sees is the region.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !browser->visibleRegion().isEmpty() && wex->visibleRegion().isEmpty(); }, 5000));

  // The user brings the teach window to the front; the next window starts
  // again with the first tab panel in front and keeps nothing.
  static_cast<QWidget*>(wex->parent())->raise();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wex->visibleRegion().isEmpty(); }, 5000));
  window.reset();
  EXPECT_FALSE(rEnvironment::GetGlobal()->IsSet("Application.Docking"));
  TFormMain& again = Make("TabPanel1=FormBrowser\nTabPanel2=FormWEX\n");
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  wex = GetFormByName("FormWEX");
  browser = GetFormByName("FormBrowser");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !browser->visibleRegion().isEmpty() && wex->visibleRegion().isEmpty(); }, 5000));
}

TEST_F(MainWindowTest, TheLanguageOfTheEnvironmentWins) {
  rEnvironment* env = rEnvironment::GetGlobal();
  Make("Language=de\n");
  EXPECT_EQ(rString(rEnvironment::GetValue<rStoreString>(env, "L10n.Language")), rString("de"));
  EXPECT_EQ(env->GetKeyFlags("L10n.Language"), 1);

  rEnvironment::SetValue<rStoreString>(env, "L10n.Language", rStoreString(""), 1);
  Make("Language=de\n", {"/l=fr"});
  EXPECT_EQ(rString(rEnvironment::GetValue<rStoreString>(env, "L10n.Language")), rString(""));
}

TEST_F(MainWindowTest, HiddenElementsOfTheMainWindow) {
  TFormMain& w = Make("HiddenElement1=FormMain_Exit\n");
  auto* exit = w.findChild<QAction*>("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_FALSE(exit->isVisible());
}

TEST_F(MainWindowTest, AToolWindowTheProductHidesStaysHiddenWhenDockedAndShownAgain) {
  const std::string section =
      "TabPanel1=FormBrowser\nTabPanel2=FormWEX\nHiddenElement1=FormWEX\nHiddenElement2=FormMain_ToolButtonColl\n";
  for (int run = 0; run < 2; ++run) {  // the second run finds the arrangement the first one kept
    SCOPED_TRACE(run);
    TFormMain& w = Make(section);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget* wex = GetFormByName("FormWEX");
    QWidget* browser = GetFormByName("FormBrowser");
    ASSERT_NE(wex, nullptr);
    ASSERT_NE(browser, nullptr);
    auto* wexDock = qobject_cast<QDockWidget*>(wex->parentWidget());
    auto* browserDock = qobject_cast<QDockWidget*>(browser->parentWidget());
    ASSERT_NE(wexDock, nullptr);
    ASSERT_NE(browserDock, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(wex->isVisible());
    EXPECT_FALSE(wexDock->isVisible());
    EXPECT_TRUE(browserDock->isVisible());
    // View > Tabbed Panel off and on again brings back only what was shown.
    QAction* tabbed = w.findChild<QAction*>("miTabbedPanel");
    ASSERT_NE(tabbed, nullptr);
    tabbed->trigger();
    EXPECT_FALSE(browserDock->isVisible());
    tabbed->trigger();
    EXPECT_TRUE(browserDock->isVisible());
    EXPECT_FALSE(wexDock->isVisible());
    // A button of the status bar's tool bar stays hidden once the bar is
    // laid out.
    auto* collision = w.findChild<QWidget*>("ToolButtonColl");
    ASSERT_NE(collision, nullptr);
    EXPECT_FALSE(collision->isVisible());
    EXPECT_TRUE(w.findChild<QWidget*>("ToolButtonGridTrans")->isVisible());
    window.reset();
  }
  rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
}

// A tool window the product hid in one run and lists again in the next is
// back among the tabs, not hidden until View > Tabbed Panel is toggled.
TEST_F(MainWindowTest, AToolWindowTheProductNoLongerHidesIsBackAtTheNextStart) {
  const std::string shown = "TabPanel1=FormBrowser\nTabPanel2=FormWEX\n";
  for (int run = 0; run < 2; ++run) {  // the first runs with FormWEX hidden
    SCOPED_TRACE(run);
    TFormMain& w = Make(run == 0 ? shown + "HiddenElement1=FormWEX\n" : shown);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget* wex = GetFormByName("FormWEX");
    QWidget* browser = GetFormByName("FormBrowser");
    ASSERT_TRUE(wex && browser);
    auto* wexDock = qobject_cast<QDockWidget*>(wex->parentWidget());
    auto* browserDock = qobject_cast<QDockWidget*>(browser->parentWidget());
    ASSERT_TRUE(wexDock && browserDock);
    QCoreApplication::processEvents();
    if (run == 0) {
      EXPECT_TRUE(wexDock->isHidden());
      window.reset();
      continue;
    }
    EXPECT_FALSE(wexDock->isHidden()) << "a window the product lists is hidden";
    EXPECT_FALSE(browserDock->isHidden());
    EXPECT_TRUE(w.tabifiedDockWidgets(browserDock).contains(wexDock));
    // Its tab brings it to the front.
    wexDock->raise();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wex->isVisible(); }, 5000));
    window.reset();
  }
  rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
}

// The catalogue keys a start reads, kept and put back around a test.
class MainWindowCatalogueKeys {
public:
  MainWindowCatalogueKeys() {
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : kKeys) {
      const rBagEntry* e = env->GetPtr(key);
      kept_.emplace_back(e ? e->Clone() : nullptr, env->GetKeyFlags(key));
    }
  }
  ~MainWindowCatalogueKeys() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
      rEnvironment::GetGlobal()->SetEntry(kKeys[i], kept_[i].first, kept_[i].second);
  }
  static constexpr const char* kKeys[] = {"Moxel.RootUri", "Moxel.ComponentMap", "Moxel.LocalMap"};

private:
  std::vector<std::pair<rBagEntry*, int>> kept_;
};

// The catalogue's first-start folders lie in exactly the folder the
// settings' "ComponentPath" names, whatever its names hold; a value that
// names no folder the user could mean (one holding a NUL, a relative path
// that would lie at the file system's root) is refused with a warning, and
// the default folder is used.
TEST_F(MainWindowTest, TheCatalogueFolderIsExactlyTheOneTheSettingsName) {
  static constexpr const char* kFolderKeys[] = {"Moxel.RootUri",     "Moxel.BitmapUri",   "Moxel.SystemMaterialUri",
                                                "Moxel.LegacyMaterialUri", "Moxel.MaterialUri", "Moxel.MyComponents",
                                                "Moxel.MyLayouts"};
  rEnvironment* env = rEnvironment::GetGlobal();
  std::vector<std::pair<rBagEntry*, int>> kept;
  for (const char* key : kFolderKeys) {
    const rBagEntry* e = env->GetPtr(key);
    kept.emplace_back(e ? e->Clone() : nullptr, env->GetKeyFlags(key));
  }
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
  const QVariant keptPath = settings.value("ComponentPath");
  const std::string fallback =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/Modulons 2.4/";
  const std::string odd = tmp / "a#b%23c\\d%";
  struct Case {
    std::string value;
    std::string folder;   // the local path of "Moxel.RootUri"
    const char* warning;  // part of the warning, or null: none
  };
  const Case cases[] = {
      {odd, odd + "/", nullptr},
      {tmp / "#x/", tmp / "#x/", nullptr},
      // Not absolute: no folder is made at the file system's root.
      {(tmp / "rel cat").substr(1), fallback, "is not an absolute path"},
      {"--target-directory=" + (tmp / "opt"), fallback, "is not an absolute path"},
      // Control characters other than NUL are part of the name.
      {tmp / "t\tab", tmp / "t\tab/", nullptr},
      {tmp / "line\nend", tmp / "line\nend/", nullptr},
      {std::string("/a\0b", 4), fallback, "holds a NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (const char* key : kFolderKeys) env->SetEntry(key, nullptr, 0);
    settings.setValue("ComponentPath", QString::fromStdString(c.value));
    settings.sync();
    zstest::MessageCollector messages({.current = true});
    SetCatalogueFolderKeys("2.4");
    const rUri root(rEnvironment::GetValue<rStoreString>(env, "Moxel.RootUri").c_str());
    EXPECT_FALSE(root.HasFragment());
    EXPECT_EQ(root.GetLocalPath().Str(), c.folder);
    const rUri mine(rEnvironment::GetValue<rStoreString>(env, "Moxel.MyComponents").c_str());
    EXPECT_EQ(mine.GetLocalPath().Str(), c.folder + "My Components/");
    if (c.warning) {
      EXPECT_TRUE(messages.Has(c.warning)) << messages.All();
    } else {
      EXPECT_TRUE(messages.texts.empty()) << messages.All();
      EXPECT_TRUE(std::filesystem::is_directory(c.folder + "My Bitmaps")) << "made where the setting says";
    }
  }
  if (keptPath.isValid())
    settings.setValue("ComponentPath", keptPath);
  else
    settings.remove("ComponentPath");
  settings.sync();
  for (std::size_t i = 0; i < std::size(kFolderKeys); ++i) env->SetEntry(kFolderKeys[i], kept[i].first, kept[i].second);
}

TEST_F(MainWindowTest, TheCatalogueMapIsReadAtStartSoItsComponentsAreKnownFromTheFirstStart) {
  MainWindowCatalogueKeys keys;
  rEnvironment* env = rEnvironment::GetGlobal();
  const std::string catalogue = tmp / "catalogue";
  std::filesystem::create_directories(catalogue);
  rUri root = rUri::FromLocalPath(rString(catalogue));
  root.ChangeToDir();
  rEnvironment::SetValue(env, "Moxel.RootUri", rStoreString(root.GetString()), 0);
  rEnvironment::StoreList files;
  files.Add(rStoreString("moxel:moxel.map"));
  rEnvironment::SetValue(env, "Moxel.ComponentMap", files, 0);
  // The map a fresh install ships beside its catalogue.
  rEnvironment::StoreMap shipped;
  shipped.Insert("id-table", "moxel:Moxel/Starter/Table.nwm");
  shipped.Insert("id-robot", "moxel:Moxel/Starter/Robot.nwm");
  rString failure;
  ASSERT_TRUE(rWriteMoxelMapFile(rUri("moxel:moxel.map"), shipped, &failure)) << failure.c_str();

  env->SetEntry("Moxel.LocalMap", nullptr, 0);
  Make("");
  ASSERT_TRUE(env->IsSet("Moxel.LocalMap"));
  auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map["id-table"], "moxel:Moxel/Starter/Table.nwm");
  // The map in memory is this run's: the file stays its stored form.
  EXPECT_EQ(env->GetKeyFlags("Moxel.LocalMap"), rEnvironment::RunTime);
  // An identifier of the catalogue leads to its file.
  rUri table("nwid:id-table");
  ASSERT_TRUE(table.ChangeScheme("moxel"));
  EXPECT_EQ(table.GetString(), "moxel:Moxel/Starter/Table.nwm");
  window.reset();

  // An entry without its value costs only its own identifier: the others
  // are known all the same.
  {
    const std::string file = catalogue + "/moxel.map";
    const std::string damaged =
        "<MAP:STRING:STRING>\n"
        "<ENTRY>\n<KEY>id-robot</KEY>\n<VALUE>moxel:Moxel/Starter/Robot.nwm</VALUE>\n</ENTRY>\n"
        "<ENTRY>\n<KEY>id-lost</KEY>\n</ENTRY>\n"
        "<ENTRY>\n<KEY>id-table</KEY>\n<VALUE>moxel:Moxel/Starter/Table.nwm</VALUE>\n</ENTRY>\n"
        "</MAP:STRING:STRING>\n";
    zstest::WriteFile(file, damaged);
    env->SetEntry("Moxel.LocalMap", nullptr, 0);
    Make("");
    ASSERT_TRUE(env->IsSet("Moxel.LocalMap"));
    auto read = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
    EXPECT_EQ(read.Count(), 3);
    EXPECT_EQ(read["id-table"], "moxel:Moxel/Starter/Table.nwm");
    EXPECT_EQ(read["id-robot"], "moxel:Moxel/Starter/Robot.nwm");
    EXPECT_EQ(zstest::ReadFile(file), damaged);
    window.reset();
  }

  // A map file that does not read leaves the map unset and the file as it
  // was; no file at all is an empty catalogue.
  for (const char* text : {static_cast<const char*>("<MAP:STRING:STRING><ENTRY><KEY>x</KEY>"),
                           static_cast<const char*>(nullptr)}) {
    const std::string file = catalogue + "/moxel.map";
    if (text)
      zstest::WriteFile(file, text);
    else
      std::filesystem::remove(file);
    env->SetEntry("Moxel.LocalMap", nullptr, 0);
    Make("");
    EXPECT_FALSE(env->IsSet("Moxel.LocalMap")) << (text ? text : "no file");
    if (text) {
      EXPECT_EQ(zstest::ReadFile(file), text);
    }
    window.reset();
  }
}

// Writes 42 into the caller's int.
class AnswerCommand : public rTCommand1<int&> {
public:
  AnswerCommand() { AddState(&AnswerCommand::Run); }
  void Run() {
    if (auto* p = GetParam()) p->Get1() = 42;
    SetNextState(nullptr);
  }
};

TEST_F(MainWindowTest, FireCommandWithIntHandsTheResultBack) {
  TFormMain& w = Make("");
  AnswerCommand answer;
  w.GetCommandManager()->RegisterCommand("credShowCredits", &answer);
  int result = 0;
  FireCommandWithInt(w.GetCommandManager()->GetManager(), "credShowCredits", result);
  EXPECT_EQ(result, 42);
  result = 7;
  FireCommandWithInt(w.GetCommandManager()->GetManager(), "noSuchCommand", result);  // nothing runs
  EXPECT_EQ(result, 7);
  w.GetCommandManager()->UnRegisterCommand("credShowCredits");
}

TEST_F(MainWindowTest, ProductListenersAreKeptInOrderAndAllCalled) {
  TFormMain& w = Make("");
  std::vector<int> calls;
  w.AddProductChangedListener(nullptr);
  EXPECT_EQ(w.GetProductChangedListenerCount(), 0);
  for (int i = 0; i < 9; ++i) w.AddProductChangedListener([&calls, i](QObject*) { calls.push_back(i); });
  EXPECT_EQ(w.GetProductChangedListenerCount(), 9);
  rProductInfo demo;
  demo.InternalName = "Demo";
  demo.Version = "2.4";
  w.GetCurrentProduct()->SetProduct(demo);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(MainWindowTest, RenderRequestsReachTheViewAndTheCallbackTimerIsOneShot) {
  TFormMain& w = Make("");
  int renders = 0, direct = 0;
  QObject::connect(&w, &TFormMain::RenderRequested, [&](bool) { ++renders; });
  QObject::connect(&w, &TFormMain::DirectRenderRequested, [&](bool) { ++direct; });
  emit w.GetCommandManager()->OnRenderRequest(nullptr);
  emit w.GetCommandManager()->OnDirectRenderRequest(nullptr);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(direct, 1);
  w.GetCallbackTimer()->start();
  w.RunDeferredCallback();
  EXPECT_FALSE(w.GetCallbackTimer()->isActive());
}

// A widget whose handler of one event type throws.
class Throwing : public QWidget {
public:
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  bool event(QEvent* e) override {
    if (e->type() == Type()) {
      ++seen;
      if (seen == 1) throw rException("handler failed");
      return true;
    }
    return QWidget::event(e);
  }
  int seen = 0;
};

TEST(ApplicationGuard, AnExceptionOfAnEventHandlerIsReportedAndDeliveryGoesOn) {
  dIzuzDialog* previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();
  Throwing w;
  QEvent first(Throwing::Type());
  EXPECT_FALSE(rApplication::GuardedNotify(*qApp, &w, &first));
  auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, rString("handler failed"));
  EXPECT_EQ(log[0].type, int(dIzuzDialog::Error));
  QEvent second(Throwing::Type());
  EXPECT_TRUE(rApplication::GuardedNotify(*qApp, &w, &second));
  EXPECT_EQ(w.seen, 2);
  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previous);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheWindowOwnsTheSimulationAndOpensTheModelFileWhenFirstShown) {
  const std::string cell = zstest::SamplePath("cell.nwm");
  TFormMain& w = Make("", {cell.c_str()});
  rSimContext* sim = w.GetSimContext();
  ASSERT_NE(sim, nullptr);
  // The simulation's command table is on the window's manager before the
  // creation sequence ends.
  for (const char* name : {"simLoadLayout", "simNavigate", "simClearWorld", "simOrbit"})
    EXPECT_NE(w.GetCommandManager()->GetCommand(name), nullptr) << name;
  EXPECT_EQ(sim->Simulation.GetWorld()->GetFirstChild(), nullptr);
  w.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetWorld()->GetFirstChild() != nullptr; }, 10000));
  EXPECT_NE(sim->Simulation.GetWorld()->GetFirstChild(), nullptr) << w.GetCommandManager()->Error().c_str();
}

TEST_F(MainWindowTest, TheSplashTellsWhatLoadsUntilTheProductIsSetUpAndTheDefaultCommandRuns) {
  const std::string cell = zstest::SamplePath("cell.nwm");
  TFormMain& w = Make("", {cell.c_str()});
  auto* splash = qobject_cast<TFormSplash*>(GetFormByName("FormSplash"));
  ASSERT_NE(splash, nullptr);
  rSimContext* sim = w.GetSimContext();
  // What the product setup of the first show sees.
  bool setUp = false, splashShown = false, loaded = false;
  QString text;
  w.AddProductChangedListener([&](QObject* sender) {
    if (sender) return;
    setUp = true;
    splashShown = splash->isVisible();
    text = splash->GetProgressText();
    loaded = sim->Simulation.GetWorld()->GetFirstChild() != nullptr;
  });
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return setUp; }, 10000));
  EXPECT_TRUE(loaded) << "the product is set up after the load";
  EXPECT_TRUE(splashShown) << "the splash still shows";
  EXPECT_EQ(text, QString::fromUtf8(("Loading " + cell).c_str()));
  // Then the splash goes; the application bears the product's name.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash->isVisible(); }, 5000));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "P");
}

TEST_F(MainWindowTest, SkinTemplatesCoverTheDockedToolWindowsEachOnce) {
  const std::string folder = tmp / "templates";
  std::filesystem::create_directories(folder);
  const std::string templates = "/st=" + folder;
  TFormMain& w = Make("TabPanel1=FormBrowser\nTabPanel2=FormWEX\n", {templates.c_str()});
  std::set<std::string> owners;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    owners.insert(name.substr(0, name.find('_')));
    ++files;
  }
  // The tool bar and selection bar dock into the window's panels, the tab
  // panels into its dock area; a floating window still has its own.
  for (const char* owner : {"FormMainToolBar", "FormSelectionBar", "FormWEX", "FormSplash"})
    EXPECT_TRUE(owners.count(owner)) << owner;
  // Writing them again writes the same pictures, none twice.
  const std::string again = tmp / "again";
  std::filesystem::create_directories(again);
  EXPECT_EQ(w.SaveSkinTemplates(rString(again.c_str())), files);
}

// A template folder that does not exist: writing fails at the first file,
// and the error reaches the user, naming that file.
// The catalogue map is made under the hourglass, from the command's start
// to its end.
TEST_F(MainWindowTest, TheMapCommandShowsTheHourglassFromItsStartToItsEnd) {
  TFormMain& w = Make("");
  rCommand* map = w.GetCommandManager()->GetCommand("simGenerateMoxelMap");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  map->GetPreExecuteEvent().Signal(map);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  map->GetPostExecuteEvent().Signal(map);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A skin template that cannot be written ends the start: the creation of
// the window fails with the writer's error (the program shows it and ends),
// and what was made is taken apart.
TEST_F(MainWindowTest, SkinTemplatesIntoAMissingFolderEndTheStartWithTheError) {
  dIzuzDialog* previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();
  const std::string folder = tmp / "missing";
  const std::string templates = "/st=" + folder;
  try {
    Make("", {templates.c_str()});
    ADD_FAILURE() << "the window was made";
  } catch (const rException& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Cannot create file \"" + folder + "/", 0), 0u) << text;
  }
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(GetFormByName("FormSplash"), nullptr);
  EXPECT_TRUE(dLogDialog::Default().Log().empty()) << "the error was shown and the start went on";
  EXPECT_FALSE(std::filesystem::exists(folder));
  // A window made afterwards works as ever.
  Make("");
  EXPECT_NE(window->GetCommandManager(), nullptr);
  EXPECT_THROW(window->SaveSkinTemplates(rString(folder.c_str())), rException);
  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previous);
}

}  // namespace

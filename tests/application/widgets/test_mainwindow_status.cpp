// The main window's status bar driven through its widgets: the switches of
// the editing commands write the application data and run their commands,
// the frame-visibility switch and its menu show and hide the robot frame
// layers and remember them from one run to the next, the selection labels
// follow the current selection class, and the popup's object commands are
// off for a feature that was not picked in a view. Docking keeps its sides
// within their limits.
#include <QDockWidget>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "foundation/ruri.h"
#include "scene/rdsgnode.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

const char* const kFrameKeys[] = {"Simulation.FrameVisibility.All",           "Simulation.FrameVisibility.Wex.Tools",
                                  "Simulation.FrameVisibility.Wex.Bases",     "Simulation.FrameVisibility.Wex.Positions",
                                  "Simulation.FrameVisibility.Nex.Tools",     "Simulation.FrameVisibility.Nex.Bases",
                                  "Simulation.FrameVisibility.Nex.Positions"};

int EnvInt(const char* key) { return rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), key).value; }
bool EnvSet(const char* key) { return rEnvironment::GetGlobal()->IsSet(key); }
bool Shown(const char* layer) { return rLayerControl::FindLayer(layer)->GetVisibility(1); }

// A selection class whose items are plain names.
class NamedItems : public rSelection {
public:
  NamedItems() : rSelection("NamedItems", "Parts") {}
  int Count() const override { return int(names.size()); }
  rString GetItemName(int index) const override { return rString(names[std::size_t(index)].c_str()); }
  void Set(std::vector<std::string> items) {
    BeginSelection();
    names = std::move(items);
    EndSelection();
  }
  std::vector<std::string> names;
};

class StatusBar : public ::testing::Test {
protected:
  void SetUp() override {
    ClearKeys();
    Open();
  }
  void TearDown() override {
    window.reset();
    ClearKeys();
    ShowFrameLayers();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  static void ClearKeys() {
    for (const char* key : kFrameKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  // The frame layers live as long as the process (the controller window's
  // are made once, and no later window makes them again): each one a switch
  // hid is shown again, as a new start finds it.
  static void ShowFrameLayers() {
    for (const char* name : {"WexTools", "WexBases", "WexPositions", "NexTools", "NexBases", "NexPositions"})
      if (rLayer* layer = rLayerControl::FindLayer(name)) {
        layer->SetLocking(false);
        layer->SetVisibility(true);
        layer->SetLocking(true);
      }
  }
  // The frame keys as the next start finds them in its environment file
  // (the other keys of the process stay as they are).
  static void ReadFrameKeys(const std::string& file) {
    rEnvironment back;
    rString error;
    ASSERT_TRUE(back.Read(file.c_str(), &error)) << error.c_str();
    ClearKeys();
    for (const char* key : kFrameKeys)
      if (rBagEntry* e = back.GetPtr(key)) rEnvironment::GetGlobal()->SetEntry(key, e->Clone(), back.GetKeyFlags(key));
  }
  // The environment written to its file when a run ends.
  std::string WriteEnvironment() {
    const std::string file = tmp / "environment.env";
    rString error;
    EXPECT_TRUE(rEnvironment::GetGlobal()->Write(file.c_str(), &error)) << error.c_str();
    return file;
  }
  void Open() {
    window.reset();
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    window->resize(1000, 700);
  }
  template <class T = QToolButton>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rApplicationData& Data() { return window->GetSimContext()->AppData; }
  QString Label(const char* name) { return Find<QLabel>(name)->text(); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(StatusBar, GridAndCoordinateSwitchesSetWhatTheMoveCommandsRead) {
  // The application data starts with what the switches show.
  EXPECT_EQ(Data().GetRefCoordSystem(), rApplicationData::World);
  EXPECT_FALSE(Data().GetTranslationSnap());
  EXPECT_FALSE(Data().GetRotationSnap());
  EXPECT_DOUBLE_EQ(Data().GetTranslationStep(), 100.0);
  EXPECT_DOUBLE_EQ(Data().GetRotationStep(), 15.0);

  QToolButton* worldLocal = Find("ToolButtonWorldLocal");
  const qint64 worldIcon = worldLocal->icon().cacheKey();
  worldLocal->click();
  EXPECT_EQ(Data().GetRefCoordSystem(), rApplicationData::Local);
  EXPECT_NE(worldLocal->icon().cacheKey(), worldIcon);
  worldLocal->click();
  EXPECT_EQ(Data().GetRefCoordSystem(), rApplicationData::World);

  const char* trans[] = {"ToolButtonGridTrans", "ValueEditGridTrans"};
  const char* rot[] = {"ToolButtonGridRot", "ValueEditGridRot"};
  struct Case {
    const char* const* names;  // the switch and the value edit
    bool (rApplicationData::*on)() const;
    double (rApplicationData::*step)() const;
    const char* typed;
    double kept;
    const char* shown;
  } cases[] = {
      {trans, &rApplicationData::GetTranslationSnap, &rApplicationData::GetTranslationStep, "250.5", 250.5, "250.50"},
      {rot, &rApplicationData::GetRotationSnap, &rApplicationData::GetRotationStep, "22.5", 22.5, "22.50"},
      // The value as typed, shown with two decimals: a third one is kept.
      {trans, &rApplicationData::GetTranslationSnap, &rApplicationData::GetTranslationStep, "12.345", 12.345, "12.35"},
      {rot, &rApplicationData::GetRotationSnap, &rApplicationData::GetRotationStep, "0.005", 0.005, "0.01"},
      // An expression is taken.
      {trans, &rApplicationData::GetTranslationSnap, &rApplicationData::GetTranslationStep, "10*2.5", 25, "25.00"},
      // Any step is the grid's: large, zero (the commands then snap to no
      // grid) or negative.
      {trans, &rApplicationData::GetTranslationSnap, &rApplicationData::GetTranslationStep, "2500000", 2500000,
       "2500000"},
      {rot, &rApplicationData::GetRotationSnap, &rApplicationData::GetRotationStep, "720", 720, "720"},
      {trans, &rApplicationData::GetTranslationSnap, &rApplicationData::GetTranslationStep, "0", 0, "0"},
      {rot, &rApplicationData::GetRotationSnap, &rApplicationData::GetRotationStep, "-15", -15, "-15"},
  };
  // A value edit takes what is typed while it is on screen.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names[1]) + " " + c.typed);
    QToolButton* button = Find(c.names[0]);
    button->click();
    EXPECT_TRUE((Data().*c.on)());
    button->click();
    EXPECT_FALSE((Data().*c.on)());
    auto* edit = Find<QLineEdit>(c.names[1]);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ((Data().*c.step)(), c.kept);
    edit->clearFocus();
    EXPECT_EQ(edit->text(), c.shown);
  }
}

TEST_F(StatusBar, CommandButtonsRunTheirCommandsAndShowTheirState) {
  auto* collision = Find<rCommandToolButton>("ToolButtonColl");
  auto* collisionCommand = dynamic_cast<rCollisionTestCommand*>(window->GetCommandManager()->GetCommand("simCollisionTest"));
  ASSERT_NE(collisionCommand, nullptr);
  EXPECT_FALSE(collision->Down());
  collision->click();
  EXPECT_TRUE(collisionCommand->IsTestEnabled());
  EXPECT_TRUE(collision->Down());
  EXPECT_TRUE(Data().GetCollisionDetection());
  // The command now waits for the component to test; the user leaves that
  // with Escape, and checking stays on until the button is pressed again.
  Manager().Abort(true);
  EXPECT_TRUE(collision->Down());
  EXPECT_TRUE(Data().GetCollisionDetection());
  collision->click();
  EXPECT_FALSE(collisionCommand->IsTestEnabled());
  EXPECT_FALSE(collision->Down());
  EXPECT_FALSE(Data().GetCollisionDetection());

  // The joint-limit check starts on and the button shows it.
  auto* limits = Find<rCommandToolButton>("rCommandToolButtonLimitTest");
  EXPECT_TRUE(limits->Down());
  limits->click();
  EXPECT_FALSE(limits->Down());
  EXPECT_FALSE(window->GetSimContext()->AppData.GetLimitTest());

  auto* notes = Find<rCommandToolButton>("rCommandToolButtonShowNotes");
  auto* notesCommand =
      dynamic_cast<rSetNotesVisibilityCommand*>(window->GetCommandManager()->GetCommand("simSetNotesVisibility"));
  ASSERT_NE(notesCommand, nullptr);
  const bool visible = notesCommand->GetVisibility();
  notes->click();
  EXPECT_NE(notesCommand->GetVisibility(), visible);
  EXPECT_EQ(notes->Down(), notesCommand->GetVisibility());

  auto* hold = Find<rCommandToolButton>("rCommandToolHold");
  EXPECT_EQ(hold->text(), "Hold");
  EXPECT_EQ(hold->GetCurrentCommand(), window->GetCommandManager()->GetCommand("simHoldPoints"));

  // Closing with collision checking on: the button goes up as its command
  // dies, which reaches no application data any more.
  collision->click();
  ASSERT_TRUE(collision->Down());
  EXPECT_NO_THROW(window.reset());
}

TEST_F(StatusBar, TheFrameSwitchAndItsMenuShowAndHideTheFrameLayers) {
  QToolButton* all = Find("ToolButtonPositionVisibility");
  auto* menu = Find<QMenu>("popFrames");
  ASSERT_EQ(all->menu(), menu);
  QStringList captions;
  for (QAction* a : menu->actions()) {
    captions << a->text();
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(a->isEnabled());
  }
  EXPECT_EQ(captions, (QStringList{"Wex Tools", "Wex Bases", "Wex Positions", "Nex Tools", "Nex Bases", "Nex Positions"}));
  // Every key is written at the first start.
  for (const char* key : kFrameKeys) {
    EXPECT_TRUE(EnvSet(key)) << key;
    EXPECT_EQ(EnvInt(key), 1) << key;
  }
  EXPECT_TRUE(all->isChecked());
  EXPECT_TRUE(Shown("ROOT_FRAME"));

  all->click();
  EXPECT_FALSE(Shown("ROOT_FRAME"));
  EXPECT_FALSE(Shown("RobotFrames"));
  EXPECT_EQ(EnvInt("Simulation.FrameVisibility.All"), 0);
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  // The layers stay locked against anyone else.
  EXPECT_TRUE(rLayerControl::FindLayer("ROOT_FRAME")->GetLocking());
  all->click();
  EXPECT_TRUE(Shown("ROOT_FRAME"));
  EXPECT_TRUE(Shown("RobotFrames"));
  EXPECT_EQ(EnvInt("Simulation.FrameVisibility.All"), 1);

  QAction* wexBases = Find<QAction>("miPopWexBases");
  wexBases->trigger();
  EXPECT_FALSE(wexBases->isChecked());
  EXPECT_FALSE(Shown("WexBases"));
  EXPECT_TRUE(Shown("WexTools"));
  EXPECT_EQ(EnvInt("Simulation.FrameVisibility.Wex.Bases"), 0);
  EXPECT_TRUE(rLayerControl::FindLayer("WexBases")->GetLocking());
  wexBases->trigger();
  EXPECT_TRUE(wexBases->isChecked());
  EXPECT_TRUE(Shown("WexBases"));
  EXPECT_EQ(EnvInt("Simulation.FrameVisibility.Wex.Bases"), 1);

  // The controller window's frame layers follow their switches as well.
  ASSERT_NE(window->OpenToolForm("FormNex"), nullptr);
  QAction* nexTools = Find<QAction>("miPopNexTools");
  nexTools->trigger();
  EXPECT_FALSE(nexTools->isChecked());
  EXPECT_FALSE(Shown("NexTools"));
  EXPECT_TRUE(rLayerControl::FindLayer("NexTools")->GetLocking());
  EXPECT_EQ(EnvInt("Simulation.FrameVisibility.Nex.Tools"), 0);
  nexTools->trigger();
  EXPECT_TRUE(Shown("NexTools"));
}

TEST_F(StatusBar, FrameVisibilityComesBackAtTheNextStartThroughTheEnvironmentFile) {
  Find<QAction>("miPopWexPositions")->trigger();
  Find("ToolButtonPositionVisibility")->click();
  window.reset();
  const std::string file = WriteEnvironment();
  for (const char* key : kFrameKeys)
    EXPECT_NE(zstest::ReadFile(file).find(std::string("NAME=\"") + key + "\""), std::string::npos) << key;
  ReadFrameKeys(file);
  Open();  // the next run, with the environment file the last one left
  EXPECT_FALSE(Find("ToolButtonPositionVisibility")->isChecked());
  EXPECT_FALSE(Shown("ROOT_FRAME"));
  EXPECT_FALSE(Shown("RobotFrames"));
  QAction* positions = Find<QAction>("miPopWexPositions");
  EXPECT_FALSE(positions->isChecked());
  EXPECT_FALSE(positions->isEnabled());
  EXPECT_FALSE(Shown("WexPositions"));
  EXPECT_TRUE(Find<QAction>("miPopWexTools")->isChecked());
  EXPECT_TRUE(Shown("WexTools"));

  // A file written by hand: all frames on, the Wex and Nex bases hidden,
  // the Nex tools shown.
  window.reset();
  ShowFrameLayers();
  auto key = [](const char* name, int value) {
    return std::string("<KEY FLAG=\"1\" NAME=\"") + name + "\"><INT>" + std::to_string(value) + "</INT></KEY>\n";
  };
  zstest::WriteFile(file, "<ENVIRONMENT>\n" + key("Simulation.FrameVisibility.All", 1) +
                              key("Simulation.FrameVisibility.Wex.Bases", 0) +
                              key("Simulation.FrameVisibility.Wex.Tools", 1) +
                              key("Simulation.FrameVisibility.Nex.Bases", 0) +
                              key("Simulation.FrameVisibility.Nex.Tools", 1) + "</ENVIRONMENT>\n");
  ReadFrameKeys(file);
  Open();
  EXPECT_TRUE(Find("ToolButtonPositionVisibility")->isChecked());
  EXPECT_TRUE(Shown("ROOT_FRAME"));
  EXPECT_FALSE(Find<QAction>("miPopWexBases")->isChecked());
  EXPECT_FALSE(Shown("WexBases"));
  EXPECT_TRUE(Find<QAction>("miPopWexTools")->isChecked());
  EXPECT_TRUE(Shown("WexTools"));
  EXPECT_TRUE(Shown("WexPositions"));
  // The controller window makes its frame layers visible; the status bar
  // applies the keys to them when it reads them at start, where the
  // controller window, a tab panel, is made before it.
  ASSERT_NE(window->OpenToolForm("FormNex"), nullptr);
  EXPECT_TRUE(Shown("NexTools"));
  EXPECT_TRUE(Shown("NexBases"));
  EXPECT_TRUE(rLayerControl::FindLayer("NexBases")->GetLocking());
  Open();
  EXPECT_TRUE(Find<QAction>("miPopNexTools")->isChecked());
  EXPECT_TRUE(Shown("NexTools"));
  EXPECT_FALSE(Find<QAction>("miPopNexBases")->isChecked());
  EXPECT_FALSE(Shown("NexBases"));
}

TEST_F(StatusBar, SelectionLabelsFollowTheCurrentClassAndItsItems) {
  NamedItems parts, others;
  rSelectionPool* pool = Manager().GetSelectionPool();
  ASSERT_TRUE(pool->Register(&parts));
  ASSERT_TRUE(pool->Register(&others));
  pool->SetCurrent(&parts);
  EXPECT_EQ(Label("SelectionLabel"), "Parts");
  EXPECT_EQ(Label("SelItemLabel"), "");

  struct Case {
    std::vector<std::string> items;
    const char* shown;
  } cases[] = {
      {{"Conveyor"}, "Conveyor"},
      {{""}, "1 item"},  // an item without a name
      {{"a", "b", "c"}, "3 items"},
      {{"a", ""}, "2 items"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    parts.Set(c.items);
    EXPECT_EQ(Label("SelItemLabel"), c.shown);
  }

  // Another class takes over the labels; the first one no longer reaches
  // them.
  parts.Set({"Conveyor"});
  others.SetAliasName("Others");
  pool->SetCurrent(&others);
  EXPECT_EQ(Label("SelectionLabel"), "Others");
  EXPECT_EQ(Label("SelItemLabel"), "");
  parts.Set({"a", "b"});
  EXPECT_EQ(Label("SelItemLabel"), "");
  others.Set({"x", "y", "z", "w"});
  EXPECT_EQ(Label("SelItemLabel"), "4 items");

  pool->SetCurrent(nullptr);
  EXPECT_EQ(Label("SelectionLabel"), "");
  EXPECT_EQ(Label("SelItemLabel"), "");
  pool->UnRegister(&parts);
  pool->UnRegister(&others);
}

TEST_F(StatusBar, ObjectCommandsOfAFeatureNotPickedInAViewAreShownButOff) {
  rSelectionPool* pool = Manager().GetSelectionPool();
  auto* features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  ASSERT_NE(features, nullptr);
  rRootFeature root;
  auto* a = new rGeoFeature();
  auto* b = new rGeoFeature();
  root.AddLastChild(a);
  root.AddLastChild(b);
  auto element = std::make_unique<rDsgElement>("element");
  pool->SetCurrent(features);
  QMenu* menu = window->GetViewMenu();
  auto objectCommands = [&] {
    QList<QAction*> found;
    for (QAction* action : menu->actions())
      if (action->objectName() == "miObjectCmd") found << action;
    return found;
  };
  auto enabled = [&](const char* caption) {
    for (QAction* action : objectCommands())
      if (action->text() == caption) return action->isEnabled();
    ADD_FAILURE() << caption << " missing";
    return false;
  };

  struct Case {
    const char* what;
    std::vector<rFeatureNode*> items;
    bool withElement;
    bool deleteEnabled;
  } cases[] = {
      {"one feature picked in a view", {a}, true, true},
      {"one feature without its element", {a}, false, false},
      {"two features, one without element", {a, b}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    features->Clear();
    for (rFeatureNode* f : c.items) features->AddFeature(f, c.withElement && f == a ? element.get() : nullptr);
    emit menu->aboutToShow();
    int commands = 0;
    for (int i = 0; i < features->GetCommandCount(); ++i) commands += features->GetEntry(i)->name != rString("-");
    ASSERT_EQ(objectCommands().size(), commands);  // every command shows
    EXPECT_EQ(enabled("Delete"), c.deleteEnabled);
    EXPECT_EQ(enabled("Translate"), c.deleteEnabled);
  }

  // Clicking a command that is off runs nothing.
  features->Clear();
  features->AddFeature(a);
  emit menu->aboutToShow();
  int started = 0;
  struct Counter {
    int* n;
    void On(rCommand*) { ++*n; }
  } counter{&started};
  rEventClient links;
  Connect(Manager().GetCommandEvent(), &counter, &Counter::On, &links);
  for (QAction* action : objectCommands()) action->trigger();
  EXPECT_EQ(started, 0);
  features->Clear();
  pool->SetCurrent(nullptr);
}

TEST_F(StatusBar, UngroupIsOfferedForOneSelectedGroupOnly) {
  const std::string file = tmp / "grouped.nwm";
  zstest::WriteFile(file,
                    "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\nNode \"rSimGroup\"\n{\nName \"Cell\"\nLocation 1 0 "
                    "0 0 0 1 0 0 0 0 1 0 0 0 0 1\nNode \"rSimResource\"\n{\nName \"Inner\"\nId 1\nNodeClass\n{\nId 1\n}\n}\n}"
                    "\nNode \"rSimResource\"\n{\nName \"Outer\"\nId 2\nNodeClass\n{\nId 2\n}\n}\n}\n");
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + file).c_str())));
  rSimNode* group = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  ASSERT_NE(dynamic_cast<rSimGroup*>(group), nullptr);
  rSimNode* outer = group->GetNextSibling();
  ASSERT_NE(outer, nullptr);
  auto* resources = dynamic_cast<rSimResourceSelection*>(window->GetSimContext()->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  QAction* ungroup = Find<QAction>("miUngroup");

  resources->SetActiveNode(group);
  EXPECT_TRUE(ungroup->isVisible());
  resources->AddNode(outer);  // two selected
  EXPECT_FALSE(ungroup->isVisible());
  resources->SetActiveNode(outer);  // one component, not a group
  EXPECT_FALSE(ungroup->isVisible());
  resources->SetActiveNode(group);
  EXPECT_TRUE(ungroup->isVisible());
  resources->Clear();
  EXPECT_FALSE(ungroup->isVisible());
}

TEST_F(StatusBar, TheItemLabelFollowsARenameOfTheSelectedComponent) {
  const std::string file = tmp / "two.nwm";
  zstest::WriteFile(file,
                    "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\nNode \"rSimResource\"\n{\nName \"First\"\nId 1\n"
                    "NodeClass\n{\nId 1\n}\n}\nNode \"rSimResource\"\n{\nName \"Second\"\nId 2\nNodeClass\n{\nId 2\n}\n}\n}\n");
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + file).c_str())));
  rSimNode* first = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  ASSERT_NE(first, nullptr);
  rSimNode* second = first->GetNextSibling();
  ASSERT_NE(second, nullptr);
  auto* resources = dynamic_cast<rSimResourceSelection*>(window->GetSimContext()->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  Manager().GetSelectionPool()->SetCurrent(resources);

  resources->SetActiveNode(first);
  EXPECT_EQ(Label("SelItemLabel"), "First");
  first->SetName("Infeed");
  EXPECT_EQ(Label("SelItemLabel"), "Infeed");
  // Once another component is named, the first one's name no longer counts.
  resources->SetActiveNode(second);
  EXPECT_EQ(Label("SelItemLabel"), "Second");
  first->SetName("Outfeed");
  EXPECT_EQ(Label("SelItemLabel"), "Second");
  second->SetName("Buffer");
  EXPECT_EQ(Label("SelItemLabel"), "Buffer");
  resources->Clear();
  EXPECT_EQ(Label("SelItemLabel"), "");
  second->SetName("Sink");
  EXPECT_EQ(Label("SelItemLabel"), "");
}

TEST_F(StatusBar, DockedSidesKeepBetweenTheNarrowestWidthAndHalfTheWindowAtTheDrop) {
  QWidget* form = window->OpenToolForm("FormWEX");
  ASSERT_NE(form, nullptr);
  QDockWidget* dock = window->DockToolForm(form, Qt::LeftDockWidgetArea);
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->minimumWidth(), 220);
  EXPECT_EQ(dock->maximumWidth(), 500);
  // Only the sides: the top belongs to the tool bars.
  EXPECT_FALSE(dock->isAreaAllowed(Qt::TopDockWidgetArea));
  EXPECT_FALSE(dock->isAreaAllowed(Qt::BottomDockWidgetArea));
  // The limits follow the window's width at the next docking...
  window->resize(1400, 700);
  window->addDockWidget(Qt::RightDockWidgetArea, dock);
  EXPECT_EQ(dock->maximumWidth(), 700);
  // ... and only then: resizing the shown window leaves them as they were
  // set at the drop.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (int width : {1700, 1000}) {
    window->resize(width, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->width() == width; }, 5000)) << window->width();
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->maximumWidth(), 700) << width;
  }
  dock->setFloating(true);
  EXPECT_EQ(dock->maximumWidth(), QWIDGETSIZE_MAX);

  // View > Tabbed Panel hides and shows the docked tool windows.
  dock->setFloating(false);
  QAction* tabbed = window->findChild<QAction*>("miTabbedPanel");
  ASSERT_NE(tabbed, nullptr);
  tabbed->trigger();
  EXPECT_TRUE(dock->isHidden());
  tabbed->trigger();
  EXPECT_FALSE(dock->isHidden());

  // A plain part of a window is not docked.
  auto* part = new QLabel("part", window.get());
  EXPECT_EQ(window->DockToolForm(part), nullptr);
}

}  // namespace

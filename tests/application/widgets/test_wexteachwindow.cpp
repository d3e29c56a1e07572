// The teach window inside a real main window (offscreen) on the sample
// robot cell: binding, the enabling rules against the window's state (also
// while the simulation runs), the sequence actions with scripted answers,
// and programs saved, loaded back and exported.
#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QTextEdit>
#include <QTimer>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QToolBar>
#include <QToolButton>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "rt/rtcmdevent.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/wex/commands/rwexselection.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/wex/commands/rwexdragcommand.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexstatement.h"
#include "teach/rwexbillboards.h"
#include "teach/rwexstatementgrid.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "startup/rparameterinfo.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "apptestsupport.h"
#include "teachtestsupport.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

std::string TeachFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text with every decimal number written to 9 significant digits.
std::string TeachRounded(const std::string& text) {
  static const std::regex number(R"(-?\d+\.\d+)");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i) {
    out.append(at, text.cbegin() + i->position());
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", std::stod(i->str()));
    out += std::string(buffer) == "-0" ? "0" : buffer;
    at = text.cbegin() + i->position() + i->length();
  }
  out.append(at, text.cend());
  return out;
}

class TeachWindowTest : public zsapptest::TeachWindowFixture {
 protected:
  // The window's questions answered from texts and files, in turn; each text
  // question is noted in asked. No answer left (or a null text) cancels.
  void PrepareTeachWindow() override {
    teach->AskText = [this](const QString& caption, const QString& prompt, QString& value) {
      asked.push_back((caption + "/" + prompt + "/" + value).toStdString());
      if (texts.empty()) return false;
      std::optional<QString> next = texts.front();
      texts.pop_front();
      if (!next) return false;
      value = *next;
      return true;
    };
    teach->AskFile = [this](bool, const rString&, int, QString& file) {
      if (files.empty()) return false;
      file = QString::fromStdString(files.front());
      files.pop_front();
      return true;
    };
  }
  void Run(const char* action) {
    QAction* a = teach->Action(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Runs the simulation from the menu until ready holds, then pauses it
  // there from the menu.
  void RunUntilThenPause(const std::function<bool()>& ready) {
    QAction* run = window->findChild<QAction*>("miRun");
    QAction* pause = window->findChild<QAction*>("miPause");
    ASSERT_TRUE(run && pause);
    run->trigger();
    ASSERT_TRUE(QTest::qWaitFor(ready, 20000));
    pause->trigger();
    ASSERT_FALSE(window->GetSimContext()->Simulation.IsRunning());
  }
  QStringList SequenceCaptions() const {
    QStringList out;
    for (int i = 0; i < teach->Sequences()->count(); ++i) out << teach->Sequences()->item(i)->text();
    return out;
  }
  std::string CurrentName() const {
    if (!teach->GetRoutine()) return "<none>";
    if (teach->GetRoutine() == teach->GetProgram()->GetMainRoutine()) return "Main";
    return rString(teach->GetRoutine()->name).c_str();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const dLogDialog::Record& r : dLogDialog::Default().Log()) out.push_back(r.text.c_str());
    return out;
  }
  std::set<std::string> Enabled(const std::vector<const char*>& names) const {
    std::set<std::string> on;
    for (const char* n : names)
      if (teach->Action(n) && teach->Action(n)->isEnabled()) on.insert(n);
    return on;
  }

  std::deque<std::optional<QString>> texts;
  std::deque<std::string> files;
  std::vector<std::string> asked;
};

TEST_F(TeachWindowTest, WithTwoRobotsTheFirstShowBindsNothingAndAPickedProgramOpensAtProgramLevel) {
  EXPECT_EQ(teach->GetExecutor(), nullptr);
  EXPECT_EQ(teach->GetSelectionLevel(), 0);
  EXPECT_TRUE(SequenceCaptions().isEmpty());

  Bind("Robot1");
  // A program with subroutines opens at program level, every path shown.
  EXPECT_EQ(teach->GetSelectionLevel(), 1);
  EXPECT_EQ(teach->GetRoutine(), nullptr);
  EXPECT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place"}));
  EXPECT_TRUE(teach->GetProgram()->GetMainRoutine()->GetPathVisibility());
  EXPECT_EQ(teach->findChild<QLabel*>("ResourceLabel")->text(), "Robot1");

  // A second pick of the bound program unbinds it; a third binds again.
  teach->BindExecutor(Executor("Robot1"), false);
  EXPECT_EQ(teach->GetExecutor(), nullptr);
  EXPECT_TRUE(SequenceCaptions().isEmpty());
  Bind("Robot1");
  EXPECT_EQ(teach->GetSelectionLevel(), 1);
}

// The sequence list shows the routine pictures, 6 on the current sequence
// and 0 on the others, large icons at start; its pop-up menu switches
// between small and large icons and runs the sequence actions, with the
// routine pictures on new, copy, paste and delete.
TEST_F(TeachWindowTest, TheSequenceListShowsRoutinePicturesAndItsMenuSwitchesTheirSize) {
  Bind("Robot1");
  QListWidget* list = teach->Sequences();
  ASSERT_NE(teach->RoutineImages(), nullptr);
  ASSERT_EQ(teach->RoutineImages()->Count(), 7);
  auto images = [list] {
    std::string out;
    for (int i = 0; i < list->count(); ++i) out += std::to_string(list->item(i)->data(Qt::UserRole).toInt());
    return out;
  };
  auto picture = [](const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  EXPECT_EQ(images(), "000");
  teach->ListViewSequencesSelectItem(list->item(1));
  EXPECT_EQ(images(), "060");
  EXPECT_EQ(picture(list->item(1)->icon()), teach->RoutineImages()->GetShownImage(6));
  EXPECT_EQ(picture(list->item(0)->icon()), teach->RoutineImages()->GetShownImage(0));
  EXPECT_FALSE(list->item(1)->font().bold());
  teach->ListViewSequencesSelectItem(list->item(0));
  EXPECT_EQ(images(), "600");

  QMenu* menu = teach->RoutineMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
  std::vector<std::string> entries;
  for (QAction* a : menu->actions())
    entries.push_back(a->isSeparator() ? std::string("-") : a->objectName().toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"SmallIcons1", "LargeIcons1", "-", "NewSequence1", "CutRoutine1",
                                               "CopySequence1", "PasteSequence1", "Delete1", "RenameSequence1", "-",
                                               "Load1", "Save1"}));
  auto entry = [menu](const char* name) { return menu->findChild<QAction*>(name); };
  EXPECT_EQ(entry("SmallIcons1")->text(), "Small Icons");
  EXPECT_EQ(entry("LargeIcons1")->text(), "Large Icons");
  EXPECT_TRUE(entry("LargeIcons1")->isChecked());
  EXPECT_FALSE(entry("SmallIcons1")->isChecked());
  EXPECT_EQ(list->viewMode(), QListView::IconMode);
  const struct {
    const char* entry;
    const char* action;
    int image;  // -1: no picture
  } bound[] = {{"NewSequence1", "wexRoutineNew", 4},  {"CutRoutine1", "wexRoutineCut", -1},
               {"CopySequence1", "wexRoutineCopy", 2}, {"PasteSequence1", "wexRoutinePaste", 3},
               {"Delete1", "wexRoutineDelete", 5},     {"RenameSequence1", "wexRoutineRename", -1},
               {"Load1", "wexProgramLoad", -1},        {"Save1", "wexProgramSave", -1}};
  for (const auto& b : bound) {
    SCOPED_TRACE(b.entry);
    QAction* a = entry(b.entry);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), teach->Action(b.action)->text());
    EXPECT_EQ(a->isEnabled(), teach->Action(b.action)->isEnabled());
    if (b.image < 0)
      EXPECT_TRUE(a->icon().isNull());
    else
      EXPECT_EQ(picture(a->icon()), teach->RoutineImages()->GetShownImage(b.image));
  }

  entry("SmallIcons1")->trigger();
  EXPECT_TRUE(entry("SmallIcons1")->isChecked());
  EXPECT_FALSE(entry("LargeIcons1")->isChecked());
  EXPECT_EQ(list->viewMode(), QListView::ListMode);
  entry("LargeIcons1")->trigger();
  EXPECT_FALSE(entry("SmallIcons1")->isChecked());
  EXPECT_EQ(list->viewMode(), QListView::IconMode);

  // An entry runs its action and follows its state.
  texts.push_back(QString("Extra"));
  entry("NewSequence1")->trigger();
  EXPECT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place", "Extra"}));
  teach->Action("wexRoutineCopy")->setEnabled(false);
  EXPECT_FALSE(entry("CopySequence1")->isEnabled());
  teach->RefreshItemStates();
  EXPECT_EQ(entry("CopySequence1")->isEnabled(), teach->Action("wexRoutineCopy")->isEnabled());
}

// The sequence list's pictures, item by item: 6 for the current one, 0 for
// the others.
static std::string TeachSequenceImages(QListWidget* list) {
  std::string out;
  for (int i = 0; i < list->count(); ++i) out += std::to_string(list->item(i)->data(Qt::UserRole).toInt());
  return out;
}

// A sequence chosen with the arrow keys becomes current as a clicked one
// does; a click on the chosen sequence makes it current again.
TEST_F(TeachWindowTest, TheSequenceChosenWithTheKeysOrClickedAgainBecomesCurrent) {
  Bind("Robot1");
  QListWidget* list = teach->Sequences();
  ASSERT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place"}));
  auto click = [list](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  };
  click(1);
  EXPECT_EQ(CurrentName(), "Pick");
  EXPECT_EQ(TeachSequenceImages(list), "060");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Left);
  ASSERT_EQ(list->currentRow(), 0);
  EXPECT_EQ(CurrentName(), "Main");
  EXPECT_EQ(TeachSequenceImages(list), "600");
  EXPECT_EQ(teach->Grid()->GetRoutine(), teach->GetProgram()->GetMainRoutine());
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_EQ(CurrentName(), "Pick");
  EXPECT_EQ(TeachSequenceImages(list), "060");

  teach->SetCurrentRoutine(nullptr);
  ASSERT_EQ(list->currentRow(), 1);
  click(1);
  EXPECT_EQ(CurrentName(), "Pick");
  EXPECT_EQ(TeachSequenceImages(list), "060");
}

// A sequence may be named with nothing: its own item, not Main's, is marked
// and chosen as current, and its statements show for it.
TEST_F(TeachWindowTest, ASequenceWithAnEmptyNameIsMarkedCurrentInItsOwnItem) {
  Bind("Robot1");
  QListWidget* list = teach->Sequences();
  texts.push_back(QString());
  Run("wexRoutineNew");
  ASSERT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place", ""}));
  ASSERT_NE(teach->GetRoutine(), teach->GetProgram()->GetMainRoutine());
  EXPECT_EQ(CurrentName(), "");
  EXPECT_EQ(TeachSequenceImages(list), "0006");
  EXPECT_EQ(list->currentRow(), 3);
  // Main clicked, then the unnamed one again.
  teach->ListViewSequencesSelectItem(list->item(0));
  EXPECT_EQ(TeachSequenceImages(list), "6000");
  teach->ListViewSequencesSelectItem(list->item(3));
  EXPECT_EQ(CurrentName(), "");
  EXPECT_EQ(TeachSequenceImages(list), "0006");
}

// Without pictures of its own in the skin, a program's billboard is a plain
// square: neither material has a texture.
TEST_F(TeachWindowTest, WithoutSkinPicturesTheBillboardsCarryNoTexture) {
  ASSERT_NE(teach->Billboards(), nullptr);
  EXPECT_EQ(teach->Billboards()->GetNormalMaterial()->GetTexture1(), nullptr);
  EXPECT_EQ(teach->Billboards()->GetActiveMaterial()->GetTexture1(), nullptr);
}

TEST_F(TeachWindowTest, AProgramPickedInTheSelectionBindsItsRobot) {
  Bind("Robot1");
  auto* programs = dynamic_cast<rWexProgramSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rWexProgramSelection::ClassID));
  ASSERT_NE(programs, nullptr);
  // The window made Robot1's program the selection's current one.
  EXPECT_EQ(programs->GetCurrentProgram(), Executor("Robot1")->GetProgram());
  programs->SetCurrentProgram(Executor("Robot2")->GetProgram());
  EXPECT_EQ(teach->GetExecutor(), Executor("Robot2"));
  EXPECT_EQ(teach->findChild<QLabel*>("ResourceLabel")->text(), "Robot2");
  // The program drags follow the bound program, and let go when unbound.
  for (const char* name : {"SimTranslateProgram", "SimRotateProgram"}) {
    SCOPED_TRACE(name);
    auto* drag = dynamic_cast<rWexProgramDragCommand*>(Manager().ResolveCommand(name));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->GetProgram(), Executor("Robot2")->GetProgram());
  }
  teach->BindExecutor(nullptr, false);
  for (const char* name : {"SimTranslateProgram", "SimRotateProgram"})
    EXPECT_EQ(dynamic_cast<rWexProgramDragCommand*>(Manager().ResolveCommand(name))->GetProgram(), nullptr) << name;
}

TEST_F(TeachWindowTest, ShownWithTheOnlyRobotOfTheWorldItBindsItAndMakesItAProgram) {
  teach->hide();
  // Every other executor (the second robot's, the gripper's) goes, and
  // Robot1 loses its program.
  for (rWexExecutor* e : teach->WorldExecutors()) {
    if (e == Executor("Robot1")) continue;
    rSimNode* node = e->GetNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->RemoveFunctionality(e), e);
    delete e;
  }
  Executor("Robot1")->DeleteProgram();
  ASSERT_EQ(teach->WorldExecutors().size(), 1);
  Manager().ClearWorldModified();

  teach->show();
  EXPECT_EQ(teach->GetExecutor(), Executor("Robot1"));
  ASSERT_NE(teach->GetProgram(), nullptr);
  EXPECT_EQ(rString(teach->GetProgram()->programName), "Robot1_Program");
  EXPECT_EQ(CurrentName(), "Main");
  EXPECT_EQ(SequenceCaptions(), QStringList{"Main"});
  EXPECT_TRUE(Manager().IsWorldModified());
}

TEST_F(TeachWindowTest, HidingTheWindowGivesThePickBackToComponents) {
  rSelectionPool* pool = Manager().GetSelectionPool();
  for (const char* kind : {rWexStatementSelection::ClassID, rWexProgramSelection::ClassID}) {
    SCOPED_TRACE(kind);
    teach->show();
    ASSERT_TRUE(pool->SetCurrent(pool->GetSelectionClass(kind)));
    teach->hide();
    ASSERT_NE(pool->GetCurrent(), nullptr);
    EXPECT_STREQ(pool->GetCurrent()->GetClass(), rSimResourceSelection::ClassID);
  }
}

// The teach tab in front is the "Wex" context: the selection focus moves to
// programs, with the robot's positions, tools, bases and sequences offered.
TEST_F(TeachWindowTest, TheTeachTabInFrontMovesTheSelectionFocusToPrograms) {
  ASSERT_NE(teach->AppContext(), nullptr);
  EXPECT_EQ(teach->AppContext()->GetRegName(), rString("Wex"));
  window->ActivateFormContext(window.get());
  ASSERT_NE(window->GetCurrentAppContext(), teach->AppContext());
  auto* dock = window->findChild<QDockWidget*>("DockFormWEX");
  ASSERT_NE(dock, nullptr);
  dock->hide();
  dock->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetCurrentAppContext() == teach->AppContext(); }, 5000));
  rSelectionController* focus = Manager().GetSelectionController();
  ASSERT_NE(focus->GetCurrentFocusGroup(), nullptr);
  EXPECT_EQ(focus->GetCurrentFocusGroup()->GetName(), rString("WexProgramSelection"));
  std::set<std::string> offered;
  for (int i = 0; i < focus->GetContextCount(); ++i)
    if (focus->GetContextGroup(i)) offered.insert(focus->GetContextGroup(i)->GetName().c_str());
  for (const char* group : {"WexPositionOrder", "WexToolOrder", "WexBaseOrder", "WexProgramSelection", "DefaultOrder"})
    EXPECT_TRUE(offered.count(group)) << group;
}

// Grasp and Release need the gripper's routes; plug-and-play docking or
// undocking a component brings or takes them, and the actions follow.
TEST_F(TeachWindowTest, GraspAndReleaseFollowEveryDockAndUndockByPlugAndPlay) {
  auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(Manager().ResolveCommand("simPlugPlay"));
  ASSERT_NE(plugPlay, nullptr);
  rWexExecutor* robot = Executor("Robot1");
  rWexExecutor* gripper = Executor("Gripper");
  ASSERT_TRUE(robot && gripper);
  Bind("Robot1");
  Pick("Main");
  const std::vector<const char*> gripping = {"wexStatementAddGrasp", "wexStatementAddRelease"};
  ASSERT_EQ(Enabled(gripping).size(), 2u);
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  robot->RemovePublisher(gripper);
  plugPlay->GetUnDockedEvent().Signal(resources);
  EXPECT_TRUE(Enabled(gripping).empty());
  robot->AddPublisher(gripper);
  plugPlay->GetDockedEvent().Signal(resources);
  EXPECT_EQ(Enabled(gripping).size(), 2u);
}

// A sequence made current while the user works in a selection command
// (picking components) goes on with the same group of the class current
// then (picking positions).
TEST_F(TeachWindowTest, ASequenceMadeCurrentRestartsTheWorkingGroupForTheCurrentSelection) {
  Bind("Robot1");
  rSelectionPool* pool = Manager().GetSelectionPool();
  rSelection* components = pool->GetSelectionClass(rSimResourceSelection::ClassID);
  rSelection* positions = pool->GetSelectionClass(rWexStatementSelection::ClassID);
  ASSERT_TRUE(components && positions);
  ASSERT_TRUE(pool->SetCurrent(components));
  rCommand* pickComponents = components->GetCommand("Select");
  ASSERT_NE(pickComponents, nullptr);
  ASSERT_TRUE(Manager().Execute(pickComponents));
  ASSERT_EQ(Manager().GetConcreteCommand(false), pickComponents);
  ASSERT_TRUE(pool->SetCurrent(positions));
  Pick("Main");
  EXPECT_EQ(Manager().GetConcreteCommand(false), positions->GetCommand("Select"));
  // While the simulation runs the window starts nothing.
  Manager().Abort();
  ASSERT_TRUE(Manager().Execute(pickComponents));
  window->GetSimContext()->SetRunning(true);
  teach->SetCurrentRoutine(teach->GetProgram()->GetMainRoutine());
  EXPECT_EQ(Manager().GetConcreteCommand(false), pickComponents);
}

// The three jog buttons share the jog bar: "Jog Joints" is padded with
// spaces as the bar widens, and the bar keeps the product's colour 3.
TEST_F(TeachWindowTest, TheJogButtonsSpreadOverTheJogBarInTheProductsColour) {
  auto* jogJoints = teach->findChild<QToolButton*>("rCommandToolButtonJogJoints");
  auto* bar = teach->findChild<QToolBar*>("ToolBarJog");
  ASSERT_TRUE(jogJoints && bar);
  auto* dock = window->findChild<QDockWidget*>("DockFormWEX");
  ASSERT_NE(dock, nullptr);
  window->resizeDocks({dock}, {420}, Qt::Horizontal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return jogJoints->text().trimmed() == "Jog Joints" && jogJoints->text().startsWith(' '); }, 5000))
      << jogJoints->text().toStdString();
  const int wide = jogJoints->text().size();
  window->resizeDocks({dock}, {230}, Qt::Horizontal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return jogJoints->text().size() < wide; }, 5000));
  EXPECT_EQ(jogJoints->text().trimmed(), "Jog Joints");
  const QColor colour = window->GetParameters()->GetColor(3);
  for (const char* name : {"PanelColor", "PanelColorTopBorder", "ToolBarJog"}) {
    auto* part = teach->findChild<QWidget*>(name);
    ASSERT_NE(part, nullptr) << name;
    EXPECT_EQ(part->palette().color(QPalette::Window), colour) << name;
  }
}

// The window at its design width: the statement buttons wrap after Halt
// into a second row and every one of them stays in sight, each carrying its
// own name (skins, caption tables and hidden-element lists reach it); the
// Set Base, Set Tool and Move Home buttons exist but stay hidden. The
// sequence and program buttons show pictures, so all eight fit the bar
// without an overflow menu, and the three jog buttons show their large
// pictures.
TEST_F(TeachWindowTest, AtItsDesignWidthEveryButtonIsInSightWithItsNameAndPicture) {
  auto* dock = window->findChild<QDockWidget*>("DockFormWEX");
  ASSERT_NE(dock, nullptr);
  window->resizeDocks({dock}, {220}, Qt::Horizontal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->width() <= 240; }, 5000)) << teach->width();
  QApplication::processEvents();
  auto* bar = teach->findChild<QWidget*>("ToolBar2");
  ASSERT_NE(bar, nullptr);
  const struct {
    const char* button;
    const char* caption;
    bool shown;
    int row;
  } buttons[] = {{"ToolButtonPtp", "PTP", true, 0},
                 {"ToolButtonLin", "Linear", true, 0},
                 {"ToolButtonGrasp", "Grasp", true, 0},
                 {"ToolButton1Release", "Release", true, 0},
                 {"ToolButtonCall", "Call Routine", true, 0},
                 {"ToolButtonComment", "Comment", true, 0},
                 {"ToolButtonDelay", "Delay", true, 0},
                 {"ToolButtonStop", "Halt Simulation", true, 0},
                 {"ToolButtonSetOutput", "Bin Out", true, 1},
                 {"ToolButtonWaitInput", "Bin In", true, 1},
                 {"ToolButtonCallRemote", "Start Remote Routine", true, 1},
                 {"ToolButtonWaitRemote", "Wait for Remote Routine", true, 1},
                 {"ToolButtonDelete", "Delete", true, 1},
                 {"ToolButtonSetBase", "Set Base", false, 1},
                 {"ToolButtonSetTool", "Set Tool", false, 1},
                 {"ToolButtonHome", "Move Home", false, 1}};
  const int firstRow = bar->findChild<QToolButton*>("ToolButtonPtp")->y();
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    auto* button = bar->findChild<QToolButton*>(b.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->isVisibleTo(teach), b.shown);
    if (!b.shown) continue;
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->y() > firstRow, b.row == 1);
    EXPECT_LE(button->mapTo(teach, QPoint(button->width(), 0)).x(), teach->width());
  }

  auto* routineBar = teach->findChild<QWidget*>("ToolBar1");
  ASSERT_NE(routineBar, nullptr);
  for (const char* name : {"wexRoutineNew", "wexRoutineCut", "wexRoutineCopy", "wexRoutinePaste", "wexRoutineDelete",
                           "wexProgramLoad", "wexProgramSave", "wexProgramSaveAsNex"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(teach->Action(name)->icon().isNull());
    QToolButton* button = nullptr;
    for (QToolButton* b : routineBar->findChildren<QToolButton*>())
      if (b->defaultAction() == teach->Action(name)) button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(teach));
    EXPECT_LE(button->mapTo(teach, QPoint(button->width(), 0)).x(), teach->width());
  }
  auto* toNex = teach->findChild<QToolButton*>("ToolButtonWexToNex");
  ASSERT_NE(toNex, nullptr);
  EXPECT_EQ(toNex->defaultAction(), teach->Action("wexProgramSaveAsNex"));

  for (const char* name : {"rCommandToolButtonJogJoints", "rCommandToolButtonTrnTool", "rCommandToolButtonRotTool"}) {
    auto* jog = teach->findChild<QToolButton*>(name);
    ASSERT_NE(jog, nullptr) << name;
    EXPECT_EQ(jog->iconSize(), QSize(32, 32)) << name;
    EXPECT_EQ(jog->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << name;
    EXPECT_FALSE(jog->icon().isNull()) << name;
  }
}

// The statement, action and jog pictures come from named image lists, so a
// skin that replaces an image reaches the grid, the buttons and the jog bar.
TEST_F(TeachWindowTest, TheWindowsPicturesComeFromImageListsASkinCanReplace) {
  auto* statements = teach->findChild<TImageList*>("imlStatements");
  auto* jog = teach->findChild<TImageList*>("ImageListJog32");
  ASSERT_TRUE(statements && jog);
  ASSERT_EQ(statements->Count(), 26);
  ASSERT_EQ(jog->Count(), 3);
  auto filled = [](int size, QColor colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgb(255, 0, 255));  // the mask colour, as a skin's bitmap carries it
    return image;
  };
  auto shown = [](const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  statements->Replace(22, filled(16, Qt::red), qRgb(255, 0, 255));
  statements->Replace(5, filled(16, Qt::blue), qRgb(255, 0, 255));
  jog->Replace(1, filled(32, Qt::green), qRgb(255, 0, 255));
  EXPECT_EQ(shown(teach->Action("wexProgramLoad")->icon(), 16), statements->GetShownImage(22));
  EXPECT_EQ(shown(teach->Action("wexStatementAddPtp")->icon(), 16), statements->GetShownImage(5));
  ASSERT_GT(teach->Grid()->Images.size(), 5);
  EXPECT_EQ(teach->Grid()->Images[5].toImage().convertToFormat(QImage::Format_ARGB32), statements->GetShownImage(5));
  auto* translate = teach->findChild<QToolButton*>("rCommandToolButtonTrnTool");
  ASSERT_NE(translate, nullptr);
  EXPECT_EQ(shown(translate->icon(), 32), jog->GetShownImage(1));
}

TEST_F(TeachWindowTest, ActionsFollowTheWindowStateAndDuringARunOnlyPasteDeleteAndCallKeepTheirRules) {
  const std::vector<const char*> watched = {
      "wexProgramNew",    "wexProgramSave",   "wexRoutineNew",         "wexRoutineCopy",
      "wexRoutineDelete", "wexRoutinePaste",  "wexRoutineRename",      "wexStatementAddPtp",
      "wexStatementAddDelay", "wexStatementAddCallRoutine", "wexStatementDelete", "wexProgramSaveAsNex"};
  struct Case {
    const char* state;
    std::function<void()> reach;
    std::set<std::string> enabled;
  };
  const std::set<std::string> mainEnabled = {
      "wexProgramNew", "wexProgramSave", "wexRoutineNew", "wexRoutineCopy", "wexRoutineRename",
      "wexStatementAddPtp", "wexStatementAddDelay", "wexStatementAddCallRoutine", "wexStatementDelete",
      "wexProgramSaveAsNex"};
  std::set<std::string> copied = mainEnabled;
  copied.insert("wexRoutinePaste");
  std::set<std::string> onPick = mainEnabled;
  onPick.insert("wexRoutineDelete");
  const Case cases[] = {
      {"unbound", [] {}, {}},
      {"program level", [&] { Bind("Robot1"); }, {"wexProgramNew", "wexProgramSave", "wexRoutineNew",
                                                   "wexProgramSaveAsNex"}},
      // Main may call either subroutine; it is never deleted.
      {"Main current", [&] { Bind("Robot1"); Pick("Main"); }, mainEnabled},
      {"a subroutine current", [&] { Bind("Robot1"); Pick("Pick"); }, onPick},
      {"a copy held", [&] { Bind("Robot1"); Pick("Main"); Run("wexRoutineCopy"); }, copied},
      // While it runs paste, delete and call keep their own rules: a paste
      // adds a sequence, a call comes after the statements the executor
      // stands on, and a sequence it stands in is refused at the click. The
      // run's start makes "Main" current, which is never deleted.
      {"running with a copy held",
       [&] {
         Bind("Robot1");
         Pick("Pick");
         Run("wexRoutineCopy");
         window->GetSimContext()->SetRunning(true);
       },
       {"wexRoutinePaste", "wexStatementAddCallRoutine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    window->GetSimContext()->SetRunning(false);
    teach->BindExecutor(nullptr, false);
    c.reach();
    EXPECT_EQ(Enabled(watched), c.enabled);
  }
  // Stopping gives them back; the executor's reset shows "Main" again.
  window->GetSimContext()->SetRunning(false);
  EXPECT_EQ(CurrentName(), "Main");
  EXPECT_EQ(Enabled(watched), copied);
  // A subroutine made current during a run: all three follow their rules,
  // and a paste adds the copy.
  window->GetSimContext()->SetRunning(true);
  Pick("Pick");
  EXPECT_EQ(Enabled(watched),
            (std::set<std::string>{"wexRoutinePaste", "wexRoutineDelete", "wexStatementAddCallRoutine"}));
  const int before = teach->GetProgram()->GetRoutineCount();
  Run("wexRoutinePaste");
  EXPECT_EQ(teach->GetProgram()->GetRoutineCount(), before + 1);
  window->GetSimContext()->SetRunning(false);
}

// A run paused while the robot program stands in a sequence: that sequence
// is neither deleted nor cut (the executor would go on in it), another one
// is deleted.
TEST_F(TeachWindowTest, ASequenceTheProgramStandsInIsNotDeletedAnotherIs) {
  Bind("Robot1");
  rWexExecutor* executor = teach->GetExecutor();
  rWexProgram* program = teach->GetProgram();
  ASSERT_TRUE(executor && program);
  rWexRoutine* first = program->GetRoutine("Pick");
  rWexRoutine* second = program->GetRoutine("Place");
  ASSERT_TRUE(first && second);
  ASSERT_NO_FATAL_FAILURE(RunUntilThenPause([&] { return executor->IsRoutineActive(first); }));
  ASSERT_TRUE(executor->IsRoutineActive(first));
  ASSERT_FALSE(executor->IsRoutineActive(second));

  Pick("Pick");
  dLogDialog::Default().ClearLog();
  texts.clear();
  Run("wexRoutineDelete");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete Pick: the robot program is running it"});
  EXPECT_EQ(program->GetRoutine("Pick"), first);
  dLogDialog::Default().ClearLog();
  Run("wexRoutineCut");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot cut Pick: the robot program is running it"});
  EXPECT_EQ(program->GetRoutine("Pick"), first);

  Pick("Place");
  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  Run("wexRoutineDelete");
  EXPECT_EQ(program->GetRoutine("Place"), nullptr);
  EXPECT_TRUE(executor->IsRoutineActive(first));
}

// A run paused inside a sequence while the robot moves through two taught
// points: neither the statement it stands on nor the next point of its
// motion is deleted by the statement bar's Delete (the executor would go on
// in freed memory); the run goes on through them, and a statement of a
// sequence the program is not in is deleted.
TEST_F(TeachWindowTest, TheStatementsAPausedProgramStandsOnAreNotDeleted) {
  Bind("Robot1");
  rWexExecutor* executor = teach->GetExecutor();
  rWexProgram* program = teach->GetProgram();
  ASSERT_TRUE(executor && program);
  rWexRoutine* first = program->GetRoutine("Pick");
  rWexRoutine* second = program->GetRoutine("Place");
  ASSERT_TRUE(first && second);
  QAction* run = window->findChild<QAction*>("miRun");
  auto* erase = teach->findChild<QToolButton*>("ToolButtonDelete");
  ASSERT_TRUE(run && erase);
  ASSERT_NO_FATAL_FAILURE(RunUntilThenPause([&] {
    return executor->GetCurrentRoutine() == first && executor->IsBatchActive() && executor->GetPointEntryCount() >= 2;
  }));
  ASSERT_EQ(executor->GetCurrentRoutine(), first);
  const int at = executor->GetStatementIndex();
  const int count = first->GetStatementCount();
  ASSERT_LT(at + 1, count);
  rWexStatement* standing = first->GetStatement(at);
  rWexStatement* next = first->GetStatement(at + 1);

  Pick("Pick");
  for (int index : {at + 1, at}) {
    SCOPED_TRACE(index);
    teach->Grid()->SetStatement(first->GetStatement(index));
    ASSERT_EQ(teach->Grid()->GetStatement(), first->GetStatement(index));
    ASSERT_TRUE(erase->isEnabled());
    dLogDialog::Default().ClearLog();
    QTest::mouseClick(erase, Qt::LeftButton);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete the statement: the robot program is running it"});
    EXPECT_EQ(first->GetStatementCount(), count);
  }
  EXPECT_EQ(first->GetStatement(at), standing);
  EXPECT_EQ(first->GetStatement(at + 1), next);

  Pick("Place");
  const int placeCount = second->GetStatementCount();
  ASSERT_GT(placeCount, 0);
  teach->Grid()->SetStatement(second->GetStatement(0));
  ASSERT_FALSE(executor->IsStatementActive(teach->Grid()->GetStatement()));
  dLogDialog::Default().ClearLog();
  QTest::mouseClick(erase, Qt::LeftButton);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(second->GetStatementCount(), placeCount - 1);

  // The run goes on through both points.
  run->trigger();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return executor->GetCurrentRoutine() != first || executor->GetStatementIndex() > at + 1; }, 20000));
  window->GetSimContext()->SetRunning(false);
}

TEST_F(TeachWindowTest, SequenceActionsRefuseMainAndReservedNamesAndChangeTheWorldOtherwise) {
  struct Case {
    const char* what;
    const char* current;  // picked first
    // Run directly: Delete is disabled for "Main", and its handler refuses
    // it on its own as well.
    std::function<void(TFormWEX*)> action;
    std::vector<std::optional<QString>> answers;  // names asked for
    std::vector<int> boxAnswers;                   // message boxes
    std::vector<std::string> messages;
    QStringList sequences;  // afterwards
    std::string currentAfter;
    bool modified;
  };
  const Case cases[] = {
      {"Delete refuses Main", "Main", std::mem_fn(&TFormWEX::wexRoutineDeleteExecute), {}, {}, {"Cannot delete Main"},
       {"Main", "Pick", "Place"}, "Main", false},
      {"Cut refuses Main", "Main", std::mem_fn(&TFormWEX::wexRoutineCutExecute), {}, {}, {"Cannot Cut Main"}, {"Main", "Pick", "Place"}, "Main",
       false},
      {"Rename refuses Main", "Main", std::mem_fn(&TFormWEX::wexRoutineRenameExecute), {}, {}, {"Cannot Rename Main"},
       {"Main", "Pick", "Place"}, "Main", false},
      {"a new sequence named main is refused, then one of a free name is made current", "Main",
       std::mem_fn(&TFormWEX::wexRoutineNewExecute), {QString("main"), QString("Sorting")}, {}, {"The sequence name you entered is not unique"},
       {"Main", "Pick", "Place", "Sorting"}, "Sorting", true},
      {"an empty name makes a sequence without a name", "Main", std::mem_fn(&TFormWEX::wexRoutineNewExecute), {QString("")}, {}, {},
       {"Main", "Pick", "Place", ""}, "", true},
      {"a cancelled new sequence changes nothing", "Main", std::mem_fn(&TFormWEX::wexRoutineNewExecute), {std::nullopt}, {}, {},
       {"Main", "Pick", "Place"}, "Main", false},
      {"a rename marks the world modified", "Pick", std::mem_fn(&TFormWEX::wexRoutineRenameExecute), {QString("Grip")}, {}, {},
       {"Main", "Grip", "Place"}, "Grip", true},
      {"a rename to main is refused by the program", "Pick", std::mem_fn(&TFormWEX::wexRoutineRenameExecute), {QString("main")}, {},
       {"Failed to Rename Sequence"}, {"Main", "Pick", "Place"}, "Pick", false},
      {"a rename to a used name asks again", "Pick", std::mem_fn(&TFormWEX::wexRoutineRenameExecute), {QString("Place"), std::nullopt}, {},
       {"The sequence name you entered is not unique"}, {"Main", "Pick", "Place"}, "Pick", false},
      {"a delete answered No keeps the sequence", "Place", std::mem_fn(&TFormWEX::wexRoutineDeleteExecute), {}, {dIzuzDialog::AnswerNo},
       {"Are You sure?"}, {"Main", "Pick", "Place"}, "Place", false},
      {"a delete answered Yes removes it", "Place", std::mem_fn(&TFormWEX::wexRoutineDeleteExecute), {}, {dIzuzDialog::AnswerYes},
       {"Are You sure?"}, {"Main", "Pick"}, "<none>", true},
      {"a cut removes it", "Pick", std::mem_fn(&TFormWEX::wexRoutineCutExecute), {}, {}, {}, {"Main", "Place"}, "<none>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the sample's program.
    rWexExecutor* executor = Executor("Robot1");
    teach->BindExecutor(nullptr, false);
    std::unique_ptr<rStream> in(rUri(("file://" + zstest::SamplePath("robotcell_robot1.xml")).c_str()).Open(0));
    ASSERT_TRUE(executor->ReadProgram(in.get()));
    Bind("Robot1");
    Pick(c.current);
    Manager().ClearWorldModified();
    dLogDialog::Default().ClearLog();
    texts.assign(c.answers.begin(), c.answers.end());
    for (int a : c.boxAnswers) dLogDialog::Default().PushAnswer(a);
    c.action(teach);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(SequenceCaptions(), c.sequences);
    EXPECT_EQ(CurrentName(), c.currentAfter);
    EXPECT_EQ(Manager().IsWorldModified(), c.modified);
    EXPECT_TRUE(texts.empty()) << "answers left";
  }
}

namespace {
// A command whose state runs what the test gives it and then waits.
class TeachWorkingCommand : public rCommand {
public:
  TeachWorkingCommand() : rCommand(Interactive) { AddState(&TeachWorkingCommand::Work); }
  std::function<void()> work;

private:
  void Work() {
    if (work) work();
    ProcessEventMethod(&TeachWorkingCommand::Input);
  }
  void Input(rCommandEvent*, rWindowData*) {}
};
}  // namespace

// A statement selected resets the command manager: a command whose own
// state selects it goes on, and outside any command the gesture in
// progress (a cancelled click) is forgotten.
TEST_F(TeachWindowTest, ASelectedStatementResetsTheCommandManager) {
  Bind("Robot1");
  Pick("Pick");
  rWexRoutine* routine = teach->GetRoutine();
  ASSERT_NE(routine, nullptr);
  ASSERT_GT(routine->GetStatementCount(), 1);
  TeachWorkingCommand working;
  working.work = [&] { teach->Grid()->SetStatement(routine->GetStatement(routine->GetStatementCount() - 1)); };
  ASSERT_TRUE(Manager().Execute(&working, rCommand::Interactive));
  EXPECT_EQ(Manager().GetConcreteCommand(false), &working) << "the command was ended from inside its own state";
  Manager().Abort(true);

  Manager().CancelNextClick();
  ASSERT_TRUE(Manager().IsClickCancelled());
  teach->Grid()->SetStatement(routine->GetStatement(0));
  EXPECT_FALSE(Manager().IsClickCancelled());
  Manager().Reset();
}

TEST_F(TeachWindowTest, AnInPlaceEditRenamesASubroutineOrSetsTheCaptionBack) {
  struct Case {
    const char* what;
    const char* item;
    const char* typed;
    std::vector<std::string> messages;
    QStringList sequences;
    bool modified;
  };
  const Case cases[] = {
      {"a free name renames", "Pick", "Grip", {}, {"Main", "Grip", "Place"}, true},
      // Every edit marks the world modified, a refused one too.
      {"a used name goes back without a message", "Pick", "Place", {}, {"Main", "Pick", "Place"}, true},
      {"Main is never renamed", "Main", "Start", {"Cannot Rename Main"}, {"Main", "Pick", "Place"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rWexExecutor* executor = Executor("Robot1");
    teach->BindExecutor(nullptr, false);
    std::unique_ptr<rStream> in(rUri(("file://" + zstest::SamplePath("robotcell_robot1.xml")).c_str()).Open(0));
    ASSERT_TRUE(executor->ReadProgram(in.get()));
    Bind("Robot1");
    Manager().ClearWorldModified();
    dLogDialog::Default().ClearLog();
    const QList<QListWidgetItem*> found = teach->Sequences()->findItems(c.item, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.front()->flags() & Qt::ItemIsEditable) << "every caption can be edited in place";
    // What the list's editor does when the edit is confirmed.
    found.front()->setText(c.typed);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(SequenceCaptions(), c.sequences);
    EXPECT_EQ(Manager().IsWorldModified(), c.modified);
  }
}

TEST_F(TeachWindowTest, APastedSequenceBecomesCurrentUnderAFreeName) {
  Bind("Robot1");
  Pick("Pick");
  Run("wexRoutineCopy");
  ASSERT_TRUE(teach->Action("wexRoutinePaste")->isEnabled());
  Pick("Main");
  Run("wexRoutinePaste");
  const QStringList after = SequenceCaptions();
  ASSERT_EQ(after.size(), 4);
  EXPECT_NE(CurrentName(), "Main");
  EXPECT_NE(CurrentName(), "Pick");
  EXPECT_TRUE(after.contains(QString::fromStdString(CurrentName())));
  // The copy holds what the original holds.
  EXPECT_EQ(teach->GetRoutine()->GetStatementCount(), teach->GetProgram()->GetRoutine("Pick")->GetStatementCount());
  EXPECT_TRUE(Manager().IsWorldModified());
}

TEST_F(TeachWindowTest, AProgramSavedAndLoadedBackIsEqualAlsoUnderTheControllerExtension) {
  Bind("Robot1");
  // A name chosen under ".src" is the file the program is written to, as
  // a WEX document (the dialog asked before it replaced a file).
  const std::string saved = tmp / "robot.src";
  files = {saved};
  Run("wexProgramSave");
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(std::filesystem::exists(tmp / "robot.wex"));
  EXPECT_FALSE(Manager().IsWorldModified());

  rWexProgram* before = teach->GetProgram();
  files = {saved};
  Run("wexProgramLoad");
  EXPECT_TRUE(Messages().empty());
  ASSERT_NE(teach->GetProgram(), nullptr);
  EXPECT_NE(teach->GetProgram(), before);
  EXPECT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place"}));
  EXPECT_TRUE(Manager().IsWorldModified());

  const std::string again = tmp / "again.wex";
  files = {again};
  Run("wexProgramSave");
  // Frames are recomputed from the joints when a program is bound, so the
  // last bits of a matrix may differ; everything else is the same text.
  EXPECT_EQ(TeachRounded(TeachFileText(again)), TeachRounded(TeachFileText(saved)));
}

TEST_F(TeachWindowTest, AProgramFileThatFailsToReadLeavesTheProgramAsItWas) {
  Bind("Robot1");
  rWexProgram* before = teach->GetProgram();
  const std::string broken = tmp / "broken.wex";
  zstest::WriteFile(broken, "<not a program");
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"unreadable document", broken, "Error Loading Program"},
      {"missing file", tmp / "missing.wex", "Error Opening file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dLogDialog::Default().ClearLog();
    files = {c.file};
    Run("wexProgramLoad");
    const std::vector<std::string> shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(c.message, 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(c.file), std::string::npos) << shown[0];
    EXPECT_EQ(Executor("Robot1")->GetProgram(), before);
    EXPECT_EQ(teach->GetProgram(), before);
    EXPECT_EQ(SequenceCaptions(), (QStringList{"Main", "Pick", "Place"}));
  }
}

TEST_F(TeachWindowTest, NewAndDeleteProgramRebindAndExportWritesThePairAndReportsIt) {
  Bind("Robot2");
  texts = {QString("Fresh")};
  Run("wexProgramNew");
  ASSERT_NE(teach->GetProgram(), nullptr);
  EXPECT_EQ(rString(teach->GetProgram()->programName), "Fresh");
  EXPECT_EQ(CurrentName(), "Main");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Program Name/Enter Program Name/Robot2_Program");
  EXPECT_TRUE(Manager().IsWorldModified());

  files = {tmp / "fresh.src"};
  Run("wexProgramSaveAsNex");
  EXPECT_TRUE(std::filesystem::exists(tmp / "fresh.src"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "fresh.dat"));
  // Reported on the message panel, with no box to answer.
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  auto* panel = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel->toPlainText().contains("Nexcode export: robot program"); }, 10000))
      << panel->toPlainText().toStdString();
  EXPECT_TRUE(panel->toPlainText().contains(QString::fromStdString(tmp / "fresh.src")));

  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  Run("wexProgramDelete");
  EXPECT_EQ(Executor("Robot2")->GetProgram(), nullptr);
  EXPECT_EQ(teach->GetExecutor(), Executor("Robot2"));
  EXPECT_EQ(teach->GetProgram(), nullptr);
  EXPECT_TRUE(SequenceCaptions().isEmpty());
  EXPECT_FALSE(teach->Action("wexRoutineNew")->isEnabled());
}

// The export asks in the program save dialog with the controller program's
// entry chosen; the next save offers the program entry first again.
class TeachRealDialogs : public zsapptest::TeachWindowFixture {};

TEST_F(TeachRealDialogs, TheExportAsksWithTheControllerEntryAndTheNextSaveWithTheProgramEntry) {
  Bind("Robot1");
  const struct {
    const char* action;
    const char* file;
  } runs[] = {{"wexProgramSaveAsNex", "cell.src"}, {"wexProgramSave", "cell.wex"}};
  std::vector<std::string> filters;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.action);
    QToolButton* button = nullptr;
    for (QToolButton* b : teach->findChildren<QToolButton*>())
      if (b->defaultAction() == teach->Action(run.action) && b->isVisible()) button = b;
    ASSERT_NE(button, nullptr);
    const QString path = QString::fromStdString(tmp / run.file);
    bool answered = false;
    QTimer::singleShot(0, teach, [&] {
      QFileDialog* dialog = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }, 20000));
      filters.push_back((dialog->nameFilters().join('|') + " @ " + dialog->selectedNameFilter()).toStdString());
      zsapptest::TypeIntoFileDialog(*dialog, path);
      answered = true;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
  }
  EXPECT_EQ(filters, (std::vector<std::string>{
                         "Program Files (*.wex *.xml)|Nexcode Program Files (*.src) @ Nexcode Program Files (*.src)",
                         "Program Files (*.wex *.xml)|Nexcode Program Files (*.src) @ Program Files (*.wex *.xml)"}));
  EXPECT_TRUE(std::filesystem::exists(tmp / "cell.src"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "cell.dat"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "cell.wex"));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

TEST(TeachWindowNames, TheProposedFileNameKeepsOnlyLettersDigitsUnderscoresAndDashes) {
  EXPECT_EQ(TFormWEX::ProposedFileName("Robot 1/Pick-up_2"), "Robot_1_Pick-up_2");
  EXPECT_EQ(TFormWEX::ProposedFileName("a.b:c"), "a_b_c");
}

}  // namespace

namespace {

// An edit of a sequence while a run is paused inside Pick: the sequence it
// changes, and whether it deletes its first statement through the
// statement bar or puts a comment in before it.
struct PausedEditCase {
  const char* name;
  const char* sequence;
  bool insert;
  friend void PrintTo(const PausedEditCase& c, std::ostream* os) { *os << c.name; }
};

class TeachWindowPausedEdit : public TeachWindowTest, public ::testing::WithParamInterface<PausedEditCase> {};

// Every statement the robot program starts, in order.
struct PausedEditTrace {
  rWexExecutor* executor = nullptr;
  std::vector<rWexStatement*> started;
  int On(int index) {
    // A statement is told once when the program reaches it and again as it
    // starts; each counts once.
    rWexRoutine* routine = executor->GetCurrentRoutine();
    rWexStatement* statement = routine ? routine->GetStatement(index) : nullptr;
    if (statement && (started.empty() || started.back() != statement)) started.push_back(statement);
    return 0;
  }
};

}  // namespace

// A run paused in a delay of Pick, with an earlier statement of Pick (or of
// Main, which Pick returns to) deleted or one put in before: on resume the
// program runs on from the same place, every statement after it in turn.
TEST_P(TeachWindowPausedEdit, ARunPausedInASequenceGoesOnFromTheSameStatement) {
  const PausedEditCase& c = GetParam();
  Bind("Robot1");
  rWexExecutor* executor = teach->GetExecutor();
  rWexProgram* program = teach->GetProgram();
  ASSERT_TRUE(executor && program);
  rWexRoutine* main = program->GetMainRoutine();
  rWexRoutine* pick = program->GetRoutine("Pick");
  rWexRoutine* place = program->GetRoutine("Place");
  ASSERT_TRUE(main && pick && place);
  ASSERT_EQ(main->GetStatementCount(), 5);
  // Pick ends in a wait and two comments; Main goes on with the remote call
  // and the call of Place.
  auto* delay = new rWexDelayStatement(pick, 3.0);
  auto* first = new rWexCommentStatement(pick, "first", false);
  auto* second = new rWexCommentStatement(pick, "second", false);
  pick->AddStatement(delay);
  pick->AddStatement(first);
  pick->AddStatement(second);
  const std::vector<rWexStatement*> expected{first, second, main->GetStatement(2), main->GetStatement(3),
                                             place->GetStatement(0)};

  QAction* run = window->findChild<QAction*>("miRun");
  auto* erase = teach->findChild<QToolButton*>("ToolButtonDelete");
  ASSERT_TRUE(run && erase);
  ASSERT_NO_FATAL_FAILURE(RunUntilThenPause([&] {
    return executor->GetCurrentRoutine() == pick && executor->GetScheduleState() == rWexExecutor::ScheduleDelay;
  }));
  ASSERT_EQ(executor->GetCurrentRoutine(), pick);
  ASSERT_EQ(pick->GetStatement(executor->GetStatementIndex()), first);

  rWexRoutine* edited = c.sequence == std::string("Main") ? main : pick;
  const int count = edited->GetStatementCount();
  Pick(c.sequence);
  if (c.insert) {
    teach->Grid()->InsertFirst(new rWexCommentStatement(edited, "put in", false));
    EXPECT_EQ(edited->GetStatementCount(), count + 1);
  } else {
    teach->Grid()->SetStatement(edited->GetStatement(0));
    ASSERT_FALSE(executor->IsStatementActive(edited->GetStatement(0)));
    dLogDialog::Default().ClearLog();
    QTest::mouseClick(erase, Qt::LeftButton);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(edited->GetStatementCount(), count - 1);
  }
  EXPECT_EQ(pick->GetStatement(executor->GetStatementIndex()), first);

  PausedEditTrace trace{executor, {}};
  rEventClient client;
  Connect(executor->GetStatementEvent(), &trace, &PausedEditTrace::On, &client);
  run->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return trace.started.size() >= expected.size(); }, 20000));
  window->GetSimContext()->SetRunning(false);
  client.DisconnectAll();
  trace.started.resize(std::min(trace.started.size(), expected.size()));
  EXPECT_EQ(trace.started, expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, TeachWindowPausedEdit,
                         ::testing::Values(PausedEditCase{"DeleteBefore", "Pick", false},
                                           PausedEditCase{"InsertBefore", "Pick", true},
                                           PausedEditCase{"DeleteBeforeTheReturn", "Main", false},
                                           PausedEditCase{"InsertBeforeTheReturn", "Main", true}),
                         [](const ::testing::TestParamInfo<PausedEditCase>& info) { return info.param.name; });

// A component named with megabytes (just under the item budget of a file)
// is shown cut to what a label can show, in the status bar and in the teach
// window bound to its program: a label lays out all it holds at every
// layout pass, and a whole name of megabytes takes tens of seconds there.
// Both still begin with the name, end in an ellipsis, and leave the window
// no wider than it was.
TEST_F(TeachWindowTest, AComponentNamedWithMegabytesIsShownCutToWhatItsLabelShows) {
  rSimNode* robot = Find(window->GetSimContext()->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(robot, nullptr);
  const std::string name = "Robot" + std::string((8u << 20) - 16 - 5, 'R');
  robot->SetName(name.c_str());
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  ASSERT_TRUE(Manager().GetSelectionPool()->SetCurrent(resources));
  const int wide = window->minimumSizeHint().width();
  resources->SetActiveNode(robot);
  rWexExecutor* executor = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(executor, nullptr);
  teach->BindExecutor(executor, false);
  ASSERT_EQ(teach->GetExecutor(), executor);
  for (const char* shown : {"SelItemLabel", "ResourceLabel"}) {
    SCOPED_TRACE(shown);
    auto* label = window->findChild<QLabel*>(shown);
    ASSERT_NE(label, nullptr);
    const QString text = label->text();
    EXPECT_LT(text.size(), 100000);
    EXPECT_TRUE(text.startsWith("RobotRRR")) << text.left(20).toStdString();
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
  }
  EXPECT_LE(window->minimumSizeHint().width(), wide);
}

// A new user's road with the starter catalogue, in the real main window on
// a real display, on the settings the program's own first start makes (the
// component folder of the settings file, the starter components installed
// into its "Moxel/" as scripts/run installs them): the catalogue lists the
// starter components; a double-click and a drag place them; plug-and-play
// by mouse snaps the gripper onto the robot's flange and the conveyor onto
// the feeder; the teach window makes a program of a pose, a pose taught by
// dragging a robot link, grasp and release, which runs and moves the robot;
// the statistics window shows the shares of the states the conveyor's
// driver reported during the run; the cell saved, cleared and opened again
// runs the same. A conveyor double-clicked into the feeder and the sink is
// dragged off them by plug-and-play and then plugged onto the feeder (the
// user guide's whole first cell is test_firstcell_display.cpp's).
// The starter components are packed (File > Export, Create Component
// Package) and a package of one of them is judged installed from the first
// start on, as the catalogue's map is read at start.
// Screenshots: "starter-<n>-<stage>", "starter-overlap-<n>-<stage>",
// "starter-package-create",
// "starter-package-install".
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "startercell.h"
#include "userfolders.h"
#include "catalogue/ruridragobject.h"
#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "filedialogstubs.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "packages/unitpackage.h"
#include "packages/unitpackagecreate.h"
#include "ropenglpanel.h"
#include "rt/rtcommand.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontext.h"
#include "startup/rparameterinfo.h"
#include "startup/rqthooks.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rpackagecommands.h"
#include "simulation/commands/rpackagereader.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/statistics/rsimstatistics.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexroutine.h"
#include "statistics/unitstatistics.h"
#include "teach/unitwex.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"
#include "toolwindows/unitdynabar.h"
#include "view3d/rcgraphicsframe.h"

namespace {

namespace fs = std::filesystem;

class StarterRoad : public zsapptest::StarterCellFixture {
protected:
  // The road's own product section: the catalogue in the first tab, the
  // clock shown.
  QStringList Arguments() override {
    zstest::WriteFile(tmp / "p.ini", "[P]\nTabPanel1=FormBrowser\nShowClock=1\n");
    return {"Zemostudio", QString::fromStdString("/i=" + tmp / "p.ini"), "/p=P"};
  }
  void TearDown() override {
    StarterCellFixture::TearDown();
    ClearFormSlot("FormPackage");
    ClearFormSlot("FormPackageCreate");
  }
  void Shot(const char* name) { StarterCellFixture::Shot(QString("starter-") + name); }
  void DoubleClickEntry(const char* name) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name;
    browser->GetListView()->scrollTo(browser->GetListModel()->index(row, 0));
    QWidget* viewport = browser->GetListView()->viewport();
    const QPoint at = browser->GetListView()->visualRect(browser->GetListModel()->index(row, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &second);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  }
  // Drags the entry onto the view at the panel point, as the list's drag
  // and the view's drop do it.
  void DragEntry(const char* name, QPoint at) {
    ASSERT_TRUE(browser->SelectEntryRow(Row(name))) << name;
    std::unique_ptr<QMimeData> data(browser->lvCatalogueStartDrag());
    ASSERT_NE(dynamic_cast<rUriDragObject*>(data.get()), nullptr);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    ASSERT_TRUE(drop.isAccepted());
  }
  // The component placed last: the one not in before.
  rSimResource* Newest(const std::vector<rSimNode*>& before) {
    for (rSimNode* n = World()->GetFirstChild(); n; n = n->GetNextSibling())
      if (std::find(before.begin(), before.end(), n) == before.end()) return dynamic_cast<rSimResource*>(n);
    return nullptr;
  }
  std::vector<rSimNode*> Placed() {
    std::vector<rSimNode*> all;
    for (rSimNode* n = World()->GetFirstChild(); n; n = n->GetNextSibling()) all.push_back(n);
    return all;
  }
  bool PlugPlayRuns() const {
    for (int i = 0; i < manager->GetStackDepth(); ++i)
      if (manager->GetCommandName(manager->GetStackCommand(i)) == rString("simPlugPlay")) return true;
    return false;
  }
  // With plug-and-play running on moved: presses on the view and drags so
  // that the section own comes onto peer on the screen, then releases.
  void PlugByMouse(rSimInterfaceSection* own, rSimInterfaceSection* peer, const char* shot) {
    World()->UpdateGraph(false);
    const QPoint grip = Screen(SectionAt(own));
    const QPoint way = Screen(SectionAt(peer)) - grip;
    QTest::mousePress(panel, Qt::LeftButton, {}, grip);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(panel, grip + way * i / steps, 15);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    Shot(shot);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, grip + way, 15);
  }
  // Starts jogging from the teach window's button and drags link sideways by
  // dx pixels in the view; answers whether the jog took the drag.
  bool JogByDragging(TFormWEX* teach, rSimNode* link, int dx) {
    auto* command = dynamic_cast<rJointJogCommand*>(manager->ResolveCommand("wexJogJoint"));
    auto* button = teach->findChild<QToolButton*>("rCommandToolButtonJogJoints");
    EXPECT_TRUE(command && button && button->isEnabled()) << "no jog button";
    if (!command || !button || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return command->IsActive(); }, 5000)) << "jogging did not start";
    if (!command->IsActive()) return false;
    // A point of the view where the link is in front, by the command's own pick.
    r3dWindowData& wd = w->GetGraphicsFrame()->GetWindowData();
    QPoint on(-1, -1);
    for (int y = 10; y < panel->height() && on.x() < 0; y += 6)
      for (int x = 10; x < panel->width() && on.x() < 0; x += 6) {
        wd.UpdateCursor(x, y);
        if (command->PickNode(&wd) == link) on = QPoint(x, y);
      }
    EXPECT_GE(on.x(), 0) << "the link " << link->GetName() << " is nowhere in the view";
    if (on.x() < 0) return false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          zsapptest::Hover(panel, on);
          return command->GetPickedNode() == link;
        },
        5000));
    QTest::mousePress(panel, Qt::LeftButton, {}, on);
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(panel, on + QPoint(dx * step / 6, 0), 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, on + QPoint(dx, 0), 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !command->IsDragging(); }, 10000));
    manager->Abort();
    sim->Simulation.Update();
    return true;
  }
  // The teach window, docked and bound to the robot's program.
  struct TeachBinding {
    TFormWEX* window = nullptr;
    rSimRobotController* controller = nullptr;
    rWexRoutine* routine = nullptr;
  };
  void OpenTeach(rSimResource* robot, TeachBinding& bound) {
    auto* teach = qobject_cast<TFormWEX*>(w->OpenToolForm("FormWEX"));
    ASSERT_NE(teach, nullptr);
    w->DockToolForm(teach);
    ASSERT_TRUE(QTest::qWaitFor([&] { return teach->isVisible(); }, 10000));
    auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
    auto* controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    ASSERT_TRUE(program && controller);
    if (teach->GetExecutor() != program) teach->BindExecutor(program, true);
    ASSERT_EQ(teach->GetExecutor(), program);
    ASSERT_NE(teach->GetRoutine(), nullptr);
    bound = {teach, controller, teach->GetRoutine()};
  }
  // Triggers one of the teach window's actions, as its button does; false
  // when it is missing or disabled.
  static bool TriggerTeach(TFormWEX* teach, const char* action) {
    QAction* a = teach->Action(action);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  rSimResourceSelection* Components() {
    return dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  }
  // Runs the simulation headless from its start for seconds and answers
  // what a run leaves: parts made, robot joints.
  std::vector<double> RunAndRecord(double seconds, rSimResource* feeder, rSimRobotController* controller) {
    sim->SimReset();
    sim->Simulation.Run(seconds);
    for (int i = 0; i < 1000000 && sim->Simulation.Simulate(); ++i) {
    }
    std::vector<double> seen;
    seen.push_back(dynamic_cast<rResourceCreator*>(feeder->FindFunctionality("Source"))->GetCount());
    for (int j = 0; j < 6; ++j) seen.push_back(controller->GetJoint(j)->GetJointVar().GetValue());
    sim->SimReset();
    return seen;
  }

  // The menu bar's item at that path, as a user reaches it ("&" ignored).
  QAction* MenuItem(std::initializer_list<const char*> path) { return zsapptest::MenuBarItem(*w, path); }
  // The component files a package holds, by their catalogue paths.
  static std::vector<std::string> PackageFiles(const std::string& pack) {
    rUri description = rUri::FromLocalPath(pack.c_str());
    description.SetFragment("package.dat");
    std::unique_ptr<rStream> in(description.Open(rUri::Binary));
    std::vector<std::string> files;
    if (!in || !in->Assert()) return files;
    const std::string text = in->ReadAll().Str();
    for (std::size_t at = text.find("moxel=\""); at != std::string::npos; at = text.find("moxel=\"", at)) {
      at += 7;
      files.push_back(text.substr(at, text.find('"', at) - at));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  static int DuplicateQuestions() {
    int n = 0;
    for (const auto& r : dLogDialog::Default().Log())
      if (r.text.Str().find("Duplicate NWIDs found") != std::string::npos) ++n;
    return n;
  }
};

// The answer of "dlgGenericFileSave": the file the test chose.
class StarterExportFile : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  StarterExportFile() : rTCommand4(SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&StarterExportFile::Run);
  }
  void Run() {
    ++shown;
    GetParam()->Get2() = !answer.empty();
    if (!answer.empty()) GetParam()->Get1() = rUri::FromLocalPath(answer.c_str());
  }
  std::string answer;
  int shown = 0;
};

// From the first start on, the catalogue's map knows the starter
// components: File > Export > "Layout Components as Package" packs those
// in the world, and Create Component Package over the starter folder packs
// all seven without asking about duplicates.
TEST_F(StarterRoad, TheStarterComponentsArePackedFromTheFirstStart) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  for (const char* name : {"Table", "Conveyor"}) {
    ASSERT_NO_FATAL_FAILURE(DoubleClickEntry(name));
    EndPlacing();
  }
  StarterExportFile file;
  w->GetCommandManager()->RegisterCommand("dlgGenericFileSave", &file);
  QAction* exportItem = MenuItem({"File", "Export", "Layout Components as Package"});
  ASSERT_NE(exportItem, nullptr);
  const std::string exported = tmp / "layout.nwp";
  file.answer = exported;
  exportItem->trigger();
  EXPECT_EQ(file.shown, 1);
  ASSERT_TRUE(fs::exists(exported)) << "no package written";
  EXPECT_EQ(PackageFiles(exported), (std::vector<std::string>{"Moxel/Starter/Conveyor.nwm", "Moxel/Starter/Table.nwm"}));

  auto* create = qobject_cast<TFormPackageCreate*>(GetFormByName("FormPackageCreate"));
  ASSERT_NE(create, nullptr);
  const std::string made = tmp / "starter.nwp";
  const int asked = DuplicateQuestions();
  bool checked = false;
  create->ShowModal = [&](TFormPackageCreate& form) {
    QTimer::singleShot(0, &form, [&] {
      QTreeWidgetItem* starterFolder = nullptr;
      QTreeWidget* tree = form.FileTree();
      std::function<void(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) {
        if (item->text(0) == "Starter") starterFolder = item;
        item->setExpanded(true);
        for (int i = 0; i < item->childCount() && !starterFolder; ++i) find(item->child(i));
      };
      for (int i = 0; i < tree->topLevelItemCount() && !starterFolder; ++i) find(tree->topLevelItem(i));
      if (starterFolder) {
        starterFolder->setCheckState(0, Qt::Checked);
        checked = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.PendingLabels() == 0; }, 20000));
        EXPECT_EQ(form.ItemsLabel()->text().toStdString(), "7");
        // The labels the worker posted have arrived.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              for (int i = 0; i < starterFolder->childCount(); ++i)
                if (!starterFolder->child(i)->text(0).contains("rev.")) return false;
              return true;
            },
            20000));
        EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "starter-package-create").isEmpty());
      }
      form.FileName()->setText(QString::fromStdString(made));
      form.btnCreateClick();
    });
    return form.exec();
  };
  // A question, if one came, is answered No.
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  QAction* createItem = MenuItem({"File", "Create Component Package"});
  ASSERT_NE(createItem, nullptr);
  createItem->trigger();
  EXPECT_TRUE(checked) << "no Starter folder in the create window";
  EXPECT_EQ(DuplicateQuestions(), asked) << "the distinct starter components were asked about as duplicates";
  ASSERT_TRUE(fs::exists(made)) << "no package written";
  const std::vector<std::string> all{"Moxel/Starter/Conveyor.nwm", "Moxel/Starter/Feeder.nwm",
                                     "Moxel/Starter/Gripper.nwm",  "Moxel/Starter/Robot6.nwm",
                                     "Moxel/Starter/Sensor.nwm",   "Moxel/Starter/Sink.nwm",
                                     "Moxel/Starter/Table.nwm"};
  EXPECT_EQ(PackageFiles(made), all);
  w->GetCommandManager()->UnRegisterCommand("dlgGenericFileSave");
}

// A package holding a starter component of the same identifier and
// revision, opened through File > Open on a fresh start: judged already
// installed, and installing it makes no second copy.
TEST_F(StarterRoad, AStarterComponentInAPackageIsJudgedInstalled) {
  const fs::path table = ComponentFolder() / "Moxel/Starter/Table.nwm";
  ASSERT_TRUE(fs::exists(table));
  rComponentFileMap map;
  rUri moxel = rUri::FromLocalPath(table.string().c_str());
  ASSERT_TRUE(moxel.ChangeScheme("moxel"));
  map.Insert(rString("Table.nwm"), moxel);
  const std::string pack = tmp / "table.nwp";
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
      << failure.Str();

  auto* install = qobject_cast<TFormPackage*>(GetFormByName("FormPackage"));
  ASSERT_NE(install, nullptr);
  QStringList rows;
  bool anyChecked = false;
  install->ShowModal = [&](TFormPackage& form) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeWidget* list = form.ComponentList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      rows << list->topLevelItem(i)->text(3);
      anyChecked = anyChecked || list->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "starter-package-install").isEmpty());
    QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton*>("btnInstall")->click(); });
    return form.exec();
  };
  zsapptest::OpenDialogStub open;
  w->GetCommandManager()->RegisterCommand("dlgFileOpen", &open);
  open.answer = pack;
  rPackageReader* reader = rPackageReader::Instance();
  const int runs = reader->GetRunsDone();
  w->RunCommand("actCmdGenericOpen");
  EXPECT_EQ(open.shown, 1);
  EXPECT_EQ(rows.join(",").toStdString(), "Current") << "the installed starter table is not known as installed";
  if (anyChecked) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > runs; }, 30000));
  }
  EXPECT_FALSE(fs::exists(ComponentFolder() / "Moxel/Starter/Table_1.nwm")) << "the table was installed a second time";
  w->GetCommandManager()->UnRegisterCommand("dlgFileOpen");
}

}  // namespace

TEST_F(StarterRoad, ListPlaceSnapTeachRunStatisticsSaveAndOpenAgain) {
  // 1. The first start's "Local Components" root holds the starter folder;
  // selected, it lists the starter components with their icons.
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  for (const char* name : {"Six-Axis Robot", "Gripper", "Conveyor", "Feeder", "Sensor", "Table", "Sink"})
    EXPECT_GE(Row(name), 0) << name << " is not listed";
  // The material pickers offer the shipped materials beside the colours.
  EXPECT_NE(rMatReader::FindMaterial("Stainless Steel", false), nullptr);
  Shot("1-catalogue");

  // 2. The robot dragged onto the floor left of the middle.
  std::vector<rSimNode*> before = Placed();
  ASSERT_NO_FATAL_FAILURE(DragEntry("Six-Axis Robot", QPoint(panel->width() / 2 - 250, panel->height() / 2 + 60)));
  rSimResource* robot = Newest(before);
  ASSERT_NE(robot, nullptr);
  EXPECT_TRUE(PlugPlayRuns());
  EndPlacing();

  // 3. A double-click places the gripper and starts placing it; dragged by
  // its mount onto the robot's flange, it snaps and hangs on the flange.
  before = Placed();
  ASSERT_NO_FATAL_FAILURE(DoubleClickEntry("Gripper"));
  rSimResource* gripper = Newest(before);
  ASSERT_NE(gripper, nullptr);
  ASSERT_TRUE(PlugPlayRuns());
  rSimInterfaceSection* mount = Section(gripper, "ToRobot");
  rSimInterfaceSection* flange = Section(robot, "ToolFlange");
  ASSERT_TRUE(mount && flange);
  PlugByMouse(mount, flange, "2-gripper-snapped");
  EXPECT_EQ(mount->GetConnectedSection(), flange) << "the gripper did not connect to the robot";
  ASSERT_NE(gripper->GetParent(), nullptr);
  EXPECT_STREQ(gripper->GetParent()->GetName(), "Flange");
  EndPlacing();
  Shot("3-gripper-mounted");

  // 4. The feeder and the conveyor dragged in; the conveyor's infeed pulled
  // onto the feeder's outlet snaps and connects.
  before = Placed();
  ASSERT_NO_FATAL_FAILURE(DragEntry("Feeder", QPoint(panel->width() / 2 + 450, panel->height() / 2 + 300)));
  rSimResource* feeder = Newest(before);
  ASSERT_NE(feeder, nullptr);
  EndPlacing();
  before = Placed();
  ASSERT_NO_FATAL_FAILURE(DragEntry("Conveyor", QPoint(panel->width() / 2 + 520, panel->height() / 2 + 100)));
  rSimResource* conveyor = Newest(before);
  ASSERT_NE(conveyor, nullptr);
  ASSERT_TRUE(PlugPlayRuns());
  rSimInterfaceSection* infeed = Section(conveyor, "In");
  rSimInterfaceSection* outlet = Section(feeder, "Out");
  ASSERT_TRUE(infeed && outlet);
  PlugByMouse(infeed, outlet, "4-conveyor-snapped");
  EXPECT_EQ(infeed->GetConnectedSection(), outlet) << "the conveyor did not connect to the feeder";
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Fill());
  Shot("5-line");

  // 5. The teach window binds the robot's program: a pose, a second pose,
  // grasp and release.
  TeachBinding bound;
  ASSERT_NO_FATAL_FAILURE(OpenTeach(robot, bound));
  TFormWEX* teach = bound.window;
  rSimRobotController* controller = bound.controller;
  rWexRoutine* routine = bound.routine;
  auto trigger = [&](const char* action) { return TriggerTeach(teach, action); };
  ASSERT_TRUE(trigger("wexStatementAddPtp"));
  // The second pose: the robot's base link dragged sideways turns J1.
  rSimNode* baseLink = zsapptest::FindNode(robot, "Base");
  ASSERT_NE(baseLink, nullptr);
  const double j1Before = controller->GetJoint(0)->GetJointVar().GetValue();
  ASSERT_TRUE(JogByDragging(teach, baseLink, 120));
  const double j1Taught = controller->GetJoint(0)->GetJointVar().GetValue();
  ASSERT_GT(std::fabs(j1Taught - j1Before), 10.0) << "the drag did not turn J1: " << j1Taught;
  ASSERT_TRUE(trigger("wexStatementAddPtp"));
  // The gripper plugged onto the flange offers grasp and release.
  ASSERT_TRUE(trigger("wexStatementAddGrasp"));
  ASSERT_TRUE(trigger("wexStatementAddRelease"));
  ASSERT_EQ(routine->GetStatementCount(), 4);
  Shot("6-taught");

  // 6. Run from the tool bar: the robot moves between its poses. No
  // behaviour of the library reports states to a statistics behaviour; the
  // component's driver does, here the test for the conveyor: busy from a
  // moment into the run, idle again before the run stops.
  controller->GetJoint(0)->GetJointVar().SetValue(0.0);
  controller->GetJoint(1)->GetJointVar().SetValue(0.0);
  sim->Simulation.Update();
  auto* conveyorStatistics = dynamic_cast<rSimStatistics*>(conveyor->FindFunctionality("Statistics"));
  ASSERT_NE(conveyorStatistics, nullptr);
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(w.get(), "imgPlayUp"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 1.0; }, 20000));
  conveyorStatistics->SetSystemState(rSimStatistics::Busy, conveyor);
  // J1 passes the middle on its way to the jogged pose.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return (controller->GetJoint(0)->GetJointVar().GetValue() - j1Before) / (j1Taught - j1Before) > 0.5;
      },
      20000))
      << "the robot did not move towards the jogged pose";
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 8.0; }, 30000));
  Shot("7-running");
  conveyorStatistics->SetSystemState(rSimStatistics::Idle, conveyor);
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(w.get(), "imgPlayDown"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->GetRunning(); }, 5000));

  // 7. The statistics window, the conveyor selected: its name and the
  // share of its states after the run: idle at first, then busy.
  auto* statistics = qobject_cast<TFormStatistics*>(w->OpenToolForm("FormStatistics"));
  ASSERT_NE(statistics, nullptr);
  statistics->show();
  Components()->SetActiveNode(conveyor);
  EXPECT_TRUE(QTest::qWaitFor([&] { return statistics->GetStatistics() == conveyorStatistics; }, 5000));
  EXPECT_TRUE(statistics->InfoText().contains("Conveyor")) << statistics->InfoText().toStdString();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(statistics));
  auto share = [&](const char* label) {
    for (QPieSlice* slice : statistics->Pie()->slices())
      if (slice->label() == label) return slice->value();
    return -1.0;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return share("Busy") > 0.0; }, 5000));
  EXPECT_GT(share("Idle"), 0.0);
  EXPECT_NEAR(share("Busy") + share("Idle"), 100.0, 1e-6);
  // Busy from about 1 s to past 8 s of the run: the larger share.
  EXPECT_GT(share("Busy"), share("Idle"));
  zsapptest::ScreenshotWith(w.get(), statistics, "starter-8-statistics");
  statistics->hide();
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(w.get(), "imgResetUp"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() == 0.0; }, 10000));

  // 8. What a run leaves, saved, cleared, opened again and run again.
  const std::vector<double> first = RunAndRecord(30.0, feeder, controller);
  EXPECT_GT(first[0], 3) << "the feeder made no parts";
  zsapptest::SaveDialogStub saveDialog;
  zsapptest::OpenDialogStub openDialog;
  w->GetCommandManager()->RegisterCommand("dlgFileSave", &saveDialog);
  w->GetCommandManager()->RegisterCommand("dlgFileOpen", &openDialog);
  const std::string file = tmp / "My Layouts starter cell.nwm";
  saveDialog.answer = file;
  openDialog.answer = file;
  w->RunCommand("actCmdGenericSaveAs");
  ASSERT_TRUE(fs::is_regular_file(file)) << w->GetCommandManager()->Error().c_str();
  w->RunCommand("actCmdNew");
  ASSERT_EQ(zsapptest::ComponentCount(*w), 0);
  Shot("9-cleared");
  w->RunCommand("actCmdGenericOpen");
  // Robot, feeder and conveyor; the gripper hangs on the robot's flange.
  ASSERT_EQ(zsapptest::ComponentCount(*w), 3);
  rSimNode* robotAgain = zsapptest::FindNode(World(), "Robot6");
  rSimNode* feederAgain = zsapptest::FindNode(World(), "Feeder");
  ASSERT_TRUE(robotAgain && feederAgain);
  auto* controllerAgain = dynamic_cast<rSimRobotController*>(robotAgain->FindFunctionality("Controller"));
  ASSERT_NE(controllerAgain, nullptr);
  rSimNode* gripperAgain = zsapptest::FindNode(World(), "Gripper");
  ASSERT_NE(gripperAgain, nullptr);
  EXPECT_STREQ(gripperAgain->GetParent()->GetName(), "Flange");
  const std::vector<double> again =
      RunAndRecord(30.0, dynamic_cast<rSimResource*>(feederAgain), controllerAgain);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(again[i], first[i], 1e-6) << "value " << i;
  ASSERT_NO_FATAL_FAILURE(Fill());
  Shot("10-opened-again");
  w->GetCommandManager()->UnRegisterCommand("dlgFileSave");
  w->GetCommandManager()->UnRegisterCommand("dlgFileOpen");
}

TEST_F(StarterRoad, AConveyorDoubleClickedIntoTheFeederAndSinkIsDraggedAwayAndThenPluggedOn) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  std::vector<QString> warnings;
  QObject::connect(w->GetCommandManager(), &rCommander::OnWarning, w.get(),
                   [&] { warnings.push_back(QString::fromUtf8(w->GetCommandManager()->Warning().c_str())); });

  // A double-click places a component where its file puts it: the sink
  // comes to lie in the feeder, and the conveyor in both, its infeed on the
  // feeder's outlet.
  std::vector<rSimNode*> before = Placed();
  ASSERT_NO_FATAL_FAILURE(DoubleClickEntry("Feeder"));
  rSimResource* feeder = Newest(before);
  ASSERT_NE(feeder, nullptr);
  EndPlacing();
  before = Placed();
  ASSERT_NO_FATAL_FAILURE(DoubleClickEntry("Sink"));
  EndPlacing();
  before = Placed();
  ASSERT_NO_FATAL_FAILURE(DoubleClickEntry("Conveyor"));
  rSimResource* conveyor = Newest(before);
  ASSERT_NE(conveyor, nullptr);
  ASSERT_TRUE(PlugPlayRuns());
  rSimInterfaceSection* infeed = Section(conveyor, "In");
  rSimInterfaceSection* outlet = Section(feeder, "Out");
  ASSERT_TRUE(infeed && outlet);
  World()->UpdateGraph(false);
  const rVector overlap = SectionAt(infeed) - SectionAt(outlet);
  ASSERT_LT(std::hypot(overlap.x, overlap.y, overlap.z), 1e-6) << "the conveyor was not placed over the feeder";
  w->GetGraphicsFrame()->FillWorld();
  Shot("overlap-1-placed");

  // 2. Dragged with plug-and-play to an empty spot of the floor: it goes
  // where the pointer lets it go, connected to nothing, and nothing is
  // reported.
  const QPoint grip = Screen(SectionAt(infeed));
  const QPoint away = grip + QPoint(-panel->width() / 4, panel->height() / 4);
  QTest::mousePress(panel, Qt::LeftButton, {}, grip);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(panel, grip + (away - grip) * i / steps, 15);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, away, 15);
  World()->UpdateGraph(false);
  Shot("overlap-2-dragged-away");
  EXPECT_EQ(infeed->GetConnectedSection(), nullptr) << "released away, the conveyor connected";
  EXPECT_EQ(outlet->GetConnectedSection(), nullptr);
  // The drag plane lies through the conveyor's origin, below the infeed:
  // the infeed lands near the pointer, not on it.
  const QPoint landed = Screen(SectionAt(infeed));
  EXPECT_LT((landed - away).manhattanLength(), (away - grip).manhattanLength() / 10)
      << "the infeed is at " << landed.x() << "," << landed.y() << ", released at " << away.x() << "," << away.y();
  EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
  ASSERT_TRUE(PlugPlayRuns());

  // 3. Dragged by its infeed onto the feeder's outlet: it snaps and connects.
  PlugByMouse(infeed, outlet, "overlap-3-snapped");
  World()->UpdateGraph(false);
  EXPECT_EQ(infeed->GetConnectedSection(), outlet) << "the conveyor did not connect to the feeder";
  const rVector gap = SectionAt(infeed) - SectionAt(outlet);
  EXPECT_LT(std::hypot(gap.x, gap.y, gap.z), 1e-6) << "the infeed did not snap onto the outlet";
  EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
  EndPlacing();
  Shot("overlap-4-connected");
}

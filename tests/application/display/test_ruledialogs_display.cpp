// The route rule dialogs over the main window on the routed line: the
// switch's route made a percentage rule whose first row holds a cyclic rule
// (two dialog levels open, the first disabled), then the cyclic rule's row
// given an output by a click on an interface marker in the 3D view; and the
// rule dialog opened from the create window's modal behaviour properties
// dialog, taking clicks. Screenshots: "ruledialogs-1-two-levels" (the
// screen), "ruledialogs-2-level1", "ruledialogs-3-level2" (its route cell's
// chooser open), "ruledialogs-4-picked" and "ruledialogs-5-over-properties"
// (the screen).
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rrouterulechooser.h"
#include "editortestsupport.h"
#include "mainwindow/unitmain.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/unitcreate.h"
#include "ropenglpanel.h"
#include "scene/rframe.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rselectinterfacecommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The frames the interfaces are placed by; they outlive every window.
std::deque<rFrameFeature>& RuleDisplayFrames() {
  static std::deque<rFrameFeature> frames;
  return frames;
}

// An interface at the middle vane whose flow field leads to the switch's
// second output, so its marker text is that output's name.
rSimInterface* RuleDisplayMiddleInterface(rSimNode* router, rFunctionality* sw) {
  auto* face = new rSimInterface;
  face->SetName("MiddleOut");
  router->AddFunctionality(face);
  auto* section = new rSimInterfaceSection;
  section->SetName("Flow");
  auto* flow = new rSimFlowField;
  flow->SetFunctionality(sw);
  flow->SetPort(1);
  section->AddField(flow);
  RuleDisplayFrames().emplace_back();
  rMatrix at;
  at.SetPosition(300.0, 0.0, 345.0);
  RuleDisplayFrames().back().GetFrame()->SetMatrix(at);
  section->SetFrameFeature(&RuleDisplayFrames().back());
  face->AddSection(section);
  router->ResolveFunctions();
  return face;
}

using RuleDialogsDisplay = zsapptest::SampleWindowTest;

TEST_F(RuleDialogsDisplay, TwoLevelsAndAnOutputPickedInTheView) {
  ASSERT_NO_FATAL_FAILURE(Open("routedline.rsc", nullptr));
  zsapptest::LoggedBoxes boxes;
  rSimContext* sim = window->GetSimContext();
  rCommander* commander = window->GetCommandManager();
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();
  auto* router = dynamic_cast<rSimResource*>(world->GetFirstChild());
  ASSERT_NE(router, nullptr);
  auto* sw = dynamic_cast<rSimRouting*>(router->FindFunctionality("Switch"));
  ASSERT_NE(sw, nullptr);
  sw->InitChoices();
  rSimInterface* middle = RuleDisplayMiddleInterface(router, sw);
  ASSERT_EQ(rSimResourceSelection::GetInterfaceMarkerText(middle).Str(), "Port2");

  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetInterfaceMarkerVisibility(true);
  resources->Clear();
  resources->SetActiveNode(router);
  world->UpdateGraph(false);
  ASSERT_EQ(resources->GetMarkerCount(), 1);

  // The switch's route chooser as a panel shows it, beside the view.
  QWidget host;
  host.setWindowTitle("Switch");
  host.resize(300, 30);
  host.move(20, 20);
  std::unique_ptr<rVariableEdit> made(rVariableEdit::CreateVarEdit(&sw->GetRouteVariable(), &host));
  auto* chooser = dynamic_cast<rRuleResultComboBox*>(made.get());
  ASSERT_NE(chooser, nullptr);
  chooser->setGeometry(0, 4, 300, 21);
  chooser->Associate(&sw->GetRouteVariable());
  chooser->SetEditLabel("Route");
  chooser->SetNameWidth(60);
  chooser->SetValueWidth(200);
  chooser->SetCommandManager(commander);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);  // the cyclic rule goes
  chooser->Choose(chooser->GetList()->findText("Percentage Rule"));
  TDlgRouteRule* first = chooser->GetRuleDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  first->move(40, 120);
  first->ButtonAddClick();
  first->ButtonAddClick();
  first->ClickCell(0, 1);
  rRuleResultComboBox* cell = first->GetChooser();
  ASSERT_TRUE(cell->isVisible());
  cell->Choose(cell->GetList()->findText("Cyclic Rule"));
  TDlgRouteRule* second = cell->GetRuleDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
  second->move(380, 160);
  second->ButtonAddClick();
  EXPECT_FALSE(first->isEnabled());
  EXPECT_EQ(second->GetLevel(), 2);
  EXPECT_EQ(first->GetList()->topLevelItem(0)->text(1).toStdString(), "Cyclic Rule");
  EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "ruledialogs-1-two-levels").isEmpty());
  EXPECT_FALSE(zsapptest::Screenshot(first, "ruledialogs-2-level1").isEmpty());

  // The nested row's route picked in the view: the marker's pixel is the
  // first one around the interface's frame that the pick finds.
  auto* cyclic = dynamic_cast<rSimRouteRule*>(second->GetRule());
  ASSERT_NE(cyclic, nullptr);
  rSimRouteRuleResult* row = cyclic->GetRowResult(0);
  ASSERT_EQ(row->GetPort(), 0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  auto* app = dynamic_cast<rApplicationData*>(
      commander->GetManager().GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID));
  double fx = -1, fy = -1;
  ASSERT_TRUE(view.WorldToWindow(router->Transform()->GetWorldMatrix().Transform(rVector(275.0, 0.0, 345.0)), fx, fy));
  QPoint target(-1, -1);
  for (int r = 0; r <= 40 && target.x() < 0; r += 2)
    for (int dx = -r; dx <= r && target.x() < 0; dx += 2)
      for (int dy : {-r, r})
        if (target.x() < 0 &&
            rSelectInterfaceCommand::PickInterface(&view, int(std::lround(fx)) + dx, int(std::lround(fy)) + dy, app) ==
                middle)
          target = QPoint(int(std::lround(fx)) + dx, int(std::lround(fy)) + dy);
  ASSERT_GE(target.x(), 0) << "no pixel near (" << fx << ", " << fy << ") shows the interface's marker";

  second->ClickCell(0, 0);
  rRuleResultComboBox* nestedCell = second->GetChooser();
  ASSERT_TRUE(nestedCell->isVisible());
  EXPECT_FALSE(zsapptest::Screenshot(second, "ruledialogs-3-level2").isEmpty());
  QTest::mouseClick(nestedCell->GetPickButton(), Qt::LeftButton);
  ASSERT_TRUE(dynamic_cast<rSelectInterfaceCommand*>(commander->GetManager().GetActiveCommand()));
  QTest::mouseClick(panel, Qt::LeftButton, {}, target);
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->GetPort() == 1; }, 5000)) << "the pick did not reach the row";
  EXPECT_EQ(second->GetList()->topLevelItem(0)->text(0).toStdString(), "Port2");
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "ruledialogs-4-picked").isEmpty());

  second->ButtonDoneClick();
  EXPECT_TRUE(first->isEnabled());
  first->ButtonDoneClick();  // 10 + 10 percent: equalized (the log answers OK)
  EXPECT_TRUE(chooser->GetEnabled());
  made.reset();
}

// The create window's behaviour properties dialog runs modally; the route
// rule dialog its chooser opens must take clicks all the same: a row
// clicked is selected, Add adds one, Done closes the dialog and the
// properties dialog closes after it.
TEST_F(RuleDialogsDisplay, TheRuleDialogOfTheModalPropertiesDialogTakesClicks) {
  ASSERT_NO_FATAL_FAILURE(Open("routedline.rsc", "TabPanel1=FormCreate\n"));
  zsapptest::LoggedBoxes boxes;
  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
  auto* router = dynamic_cast<rSimResource*>(world->GetFirstChild());
  ASSERT_NE(router, nullptr);
  auto* sw = dynamic_cast<rSimRouting*>(router->FindFunctionality("Switch"));
  ASSERT_NE(sw, nullptr);
  auto* cyclic = dynamic_cast<rSimRouteRule*>(sw->GetRouteVariable().GetResult().GetRule());
  ASSERT_NE(cyclic, nullptr) << "the sample's switch holds a cyclic rule";
  const int rows = cyclic->GetRowCount();
  auto* form = qobject_cast<TFormCreate*>(GetFormByName("FormCreate"));
  ASSERT_NE(form, nullptr);

  // The router clicked in the create window's tree, then the Behavior tab.
  TFrameHierarchy* tree = form->FrameHierarchy();
  QTreeWidgetItem* item = tree->ItemOf(router);
  ASSERT_NE(item, nullptr);
  tree->NodeView()->scrollToItem(item);
  QTest::mouseClick(tree->NodeView()->viewport(), Qt::LeftButton, {}, tree->NodeView()->visualItemRect(item).center());
  QTabBar* tabs = form->PageControl()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_EQ(form->PageControl()->currentIndex(), 1);
  TFrameFunctionality* behaviours = form->FrameFunctionality();
  QTreeWidget* list = behaviours->ListViewFunctionalities;
  ASSERT_TRUE(QTest::qWaitFor([&] { return behaviours->RowOf(sw) != nullptr; }, 5000)) << "the switch is not listed";
  QTreeWidgetItem* row = behaviours->RowOf(sw);
  list->scrollToItem(row);
  const QPoint at = list->visualItemRect(row).center();

  // Inside the modal dialog, once it is up (its own event loop runs this).
  bool reached = false, rowSelected = false, added = false, closedByDone = false;
  TDlgRouteRule* dialog = nullptr;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* properties = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!properties || properties->objectName() != "FunctionalityProperties" || !properties->isVisible()) return;
    watch.stop();
    reached = true;
    auto finish = [&] {
      // Whatever happened, nothing stays open for the next test.
      if (dialog && dialog->isVisible()) dialog->hide();
      if (properties->isVisible()) {
        if (auto* close = properties->findChild<QPushButton*>("ButtonClose"))
          QTest::mouseClick(close, Qt::LeftButton);
        if (properties->isVisible()) properties->reject();
      }
    };
    auto* chooser = properties->findChild<rRuleResultComboBox*>();
    if (!chooser) return finish();
    zsapptest::PickFromList(chooser->GetList(), "Cyclic Rule");
    dialog = chooser->GetRuleDialog();
    if (!QTest::qWaitForWindowExposed(dialog)) return finish();
    EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "ruledialogs-5-over-properties").isEmpty());
    QTreeWidget* rules = dialog->GetList();
    if (rules->topLevelItemCount() < 2) return finish();
    zsapptest::SystemClick(rules->viewport(), rules->visualItemRect(rules->topLevelItem(1)).center());
    rowSelected = QTest::qWaitFor([&] { return rules->currentItem() == rules->topLevelItem(1); }, 2000);
    zsapptest::SystemClick(dialog->findChild<QPushButton*>("ButtonAdd"));
    added = QTest::qWaitFor([&] { return rules->topLevelItemCount() == rows + 1; }, 2000);
    zsapptest::SystemClick(dialog->findChild<QPushButton*>("ButtonDone"));
    closedByDone = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000);
    finish();
  });
  watch.start();
  // A double click as the system delivers it: press, release, double click.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(reached) << "the double click opened no properties dialog";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 10000))
      << "the properties dialog did not close";
  watch.stop();
  EXPECT_TRUE(rowSelected) << "a click on a row of the rule dialog was not taken";
  EXPECT_TRUE(added) << "Add was not taken";
  EXPECT_TRUE(closedByDone) << "Done was not taken";
  EXPECT_EQ(cyclic->GetRowCount(), rows + 1);
}

}  // namespace

// The main window's layout and status bar on a real display: the tool bars
// run across the top, the 3D view reaches the docked tool windows with no
// empty strip between, a top panel closes when its tool bar leaves, and the
// status bar's switches, frame menu and selection labels are clicked and
// looked at. Each stage leaves a screenshot.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "toolwindows/rformregistry.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

const char* const kKeys[] = {"Application.Docking",
                             "L10n.Language",
                             "Simulation.FrameVisibility.All",
                             "Simulation.FrameVisibility.Wex.Tools",
                             "Simulation.FrameVisibility.Wex.Bases",
                             "Simulation.FrameVisibility.Wex.Positions",
                             "Simulation.FrameVisibility.Nex.Tools",
                             "Simulation.FrameVisibility.Nex.Bases",
                             "Simulation.FrameVisibility.Nex.Positions"};

// Three boxes side by side on the floor, the middle one the largest.
const char* const kLayout =
    "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n"
    "Node \"rSimResource\"\n{\nName \"Left\"\nId 1\nNodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\nName "
    "\"Body\"\nId 1\nLength \"500\"\nWidth \"500\"\nHeight \"500\"\n}\n}\nLocation 1 0 0 0 0 1 0 0 0 0 1 0 -1500 0 0 1\n}\n"
    "Node \"rSimResource\"\n{\nName \"Press\"\nId 2\nNodeClass\n{\nId 2\nFeature \"rPrimitiveBoxFeature\"\n{\nName "
    "\"Body\"\nId 1\nLength \"1200\"\nWidth \"1200\"\nHeight \"900\"\n}\n}\nLocation 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n}\n"
    "Node \"rSimResource\"\n{\nName \"Right\"\nId 3\nNodeClass\n{\nId 3\nFeature \"rPrimitiveBoxFeature\"\n{\nName "
    "\"Body\"\nId 1\nLength \"500\"\nWidth \"500\"\nHeight \"500\"\n}\n}\nLocation 1 0 0 0 0 1 0 0 0 0 1 0 1500 0 0 1\n}\n"
    "}\n";

class StatusDisplay : public ::testing::Test {
protected:
  void SetUp() override { ClearKeys(); }
  void TearDown() override {
    w.reset();
    ClearKeys();
  }
  static void ClearKeys() {
    for (const char* key : kKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void Open(const char* ini) {
    w = zsapptest::MakeMainWindow(tmp, ini);
    w->resize(1300, 850);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  }
  // The widget's rectangle in the window's coordinates.
  QRect InWindow(QWidget* widget) { return QRect(widget->mapTo(w.get(), QPoint(0, 0)), widget->size()); }
  template <class T = QToolButton>
  T* Find(const char* name) {
    T* found = w->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Screenshots of the window and its status bar once the view has drawn
  // what is there now.
  void Look(const char* name) {
    EXPECT_TRUE(zsapptest::WaitForFrame(w->GetGraphicsFrame()->GetPanel()));
    EXPECT_FALSE(zsapptest::Screenshot(w.get(), name).isEmpty());
    EXPECT_FALSE(zsapptest::Screenshot(w->statusBar(), QString(name) + "-bar").isEmpty());
  }
  void LoadLayout() {
    const std::string file = tmp / "three.nwm";
    zstest::WriteFile(file, kLayout);
    w->GetCommandManager()->GetManager().Execute(
        "simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + file).c_str())));
    w->GetGraphicsFrame()->RequestFillWorld();
    EXPECT_TRUE(zsapptest::WaitForFrame(w->GetGraphicsFrame()->GetPanel()));
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

TEST_F(StatusDisplay, TheViewFillsTheWindowBelowTheToolBarsWithNoEmptyStrip) {
  Open("");
  TCGraphicsFrame* view = w->GetGraphicsFrame();
  const QRect viewRect = InWindow(view);
  const QRect topRect = InWindow(Find<QWidget>("PanelTop"));
  // No tool window docked: the view runs from edge to edge, under the tool
  // bars that span the whole window.
  EXPECT_LE(viewRect.left(), 2);
  EXPECT_GE(viewRect.right(), w->width() - 3);
  EXPECT_LE(topRect.left(), 2);
  EXPECT_GE(topRect.width(), w->width() - 4);
  EXPECT_GT(topRect.height(), 30);  // the main tool bar is in it
  EXPECT_GE(viewRect.top(), topRect.bottom());
  // The main window's own context puts the focus on components: a click in
  // the view picks a component, and the status bar says so.
  rSelection* current = w->GetCommandManager()->GetManager().GetSelectionPool()->GetCurrent();
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(current->GetClass(), rSimResourceSelection::ClassID);
  EXPECT_EQ(Find<QLabel>("SelectionLabel")->text(), "Components");
  Look("status-startup");
}

TEST_F(StatusDisplay, DockedToolWindowsSitRightNextToTheView) {
  Open("TabPanel1=FormWEX\nTabPanel2=FormNex\n");
  auto* wex = Find<QDockWidget>("DockFormWEX");
  auto* nex = Find<QDockWidget>("DockFormNex");
  w->addDockWidget(Qt::RightDockWidgetArea, nex);
  // The dock layout settles in the event loop.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect view = InWindow(w->GetGraphicsFrame());
        return view.left() - InWindow(wex).right() <= 8 && InWindow(nex).left() - view.right() <= 8;
      },
      10000));
  const QRect viewRect = InWindow(w->GetGraphicsFrame());
  const QRect left = InWindow(wex), right = InWindow(nex);
  EXPECT_LE(viewRect.left() - left.right(), 8);
  EXPECT_LE(right.left() - viewRect.right(), 8);
  EXPECT_GE(left.width(), 220);
  EXPECT_LE(left.width(), w->width() / 2);
  // The selection bar above the left side is as wide as the side.
  EXPECT_EQ(Find<QWidget>("PanelSelectionBar")->width(), wex->width());
  // The tool bars run above the docked windows.
  EXPECT_LE(InWindow(Find<QWidget>("PanelTop2")).bottom(), left.top());
  Look("status-docked");
}

TEST_F(StatusDisplay, WhatTheProductHidesStaysHiddenAndTheMessagePanelComesBackAtHalfHeight) {
  // The teach window and the collision switch hidden by the product; the
  // controller window docked and shown.
  Open("TabPanel1=FormWEX\nTabPanel2=FormNex\nHiddenElement1=FormWEX\nHiddenElement2=FormMain_ToolButtonColl\n");
  auto* wex = Find<QDockWidget>("DockFormWEX");
  auto* nex = Find<QDockWidget>("DockFormNex");
  EXPECT_TRUE(QTest::qWaitFor([&] { return nex->isVisible(); }, 10000));
  EXPECT_FALSE(wex->isVisible());
  EXPECT_FALSE(Find<QWidget>("ToolButtonColl")->isVisible());
  EXPECT_TRUE(Find<QWidget>("ToolButtonGridTrans")->isVisible());
  // View > Message Panel off and on: the splitter stands at half the
  // window's height.
  QAction* messages = Find<QAction>("miViewMessages");
  messages->trigger();
  messages->trigger();
  auto* splitter = Find<QSplitter>("SplitterBottom");
  EXPECT_TRUE(QTest::qWaitFor([&] { return splitter->sizes().value(0) == w->height() / 2; }, 10000));
  Look("status-hidden-elements-half-messages");
}

TEST_F(StatusDisplay, ATopPanelClosesWhenItsToolBarLeaves) {
  Open("");
  QWidget* top = Find<QWidget>("PanelTop");
  const int viewTop = InWindow(w->GetGraphicsFrame()).top();
  ASSERT_GT(top->height(), 30);
  delete GetFormByName("FormMainToolBar");
  EXPECT_TRUE(QTest::qWaitFor([&] { return top->height() == 0; }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return InWindow(w->GetGraphicsFrame()).top() < viewTop - 30; }, 2000));
  // The selection bar's panel still shows.
  EXPECT_EQ(Find<QWidget>("PanelTop2")->height(), 30);
  Look("status-no-main-toolbar");
  // View > Tool Bar takes the strip away altogether.
  QAction* toolBar = w->findChild<QAction*>("miToolbar");
  ASSERT_NE(toolBar, nullptr);
  toolBar->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return InWindow(w->GetGraphicsFrame()).top() <= w->menuBar()->height() + 2; }, 2000));
  toolBar->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return InWindow(w->GetGraphicsFrame()).top() > w->menuBar()->height() + 30; }, 2000));
}

TEST_F(StatusDisplay, ClickingTheSwitchesChangesWhatTheyControl) {
  Open("");
  LoadLayout();
  rSimContext* sim = w->GetSimContext();
  ASSERT_NE(sim->Simulation.GetWorld()->GetFirstChild(), nullptr);
  Look("status-switches-off");

  for (const char* name : {"ToolButtonWorldLocal", "ToolButtonGridTrans", "ToolButtonGridRot"})
    QTest::mouseClick(Find(name), Qt::LeftButton);
  EXPECT_EQ(sim->AppData.GetRefCoordSystem(), 1);
  EXPECT_TRUE(sim->AppData.GetTranslationSnap());
  EXPECT_TRUE(sim->AppData.GetRotationSnap());

  // Collision detection: the button switches checking on and the next click
  // in the view chooses the component to test.
  auto* collision = Find<rCommandToolButton>("ToolButtonColl");
  auto* command = dynamic_cast<rCollisionTestCommand*>(w->GetCommandManager()->GetCommand("simCollisionTest"));
  ASSERT_NE(command, nullptr);
  QTest::mouseClick(collision, Qt::LeftButton);
  EXPECT_TRUE(command->IsTestEnabled());
  EXPECT_TRUE(collision->Down());
  EXPECT_TRUE(sim->AppData.GetCollisionDetection());
  rOpenGLPanel* panel = w->GetGraphicsFrame()->GetPanel();
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, panel->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return command->GetTestedResource() != nullptr; }, 10000));
  ASSERT_NE(command->GetTestedResource(), nullptr);
  EXPECT_EQ(rString(command->GetTestedResource()->GetName()), rString("Press"));
  Look("status-switches-on");

  // Pressing the button again ends the check, and the button and the
  // application data follow.
  QTest::mouseClick(collision, Qt::LeftButton);
  EXPECT_FALSE(command->IsTestEnabled());
  EXPECT_FALSE(collision->Down());
  EXPECT_FALSE(sim->AppData.GetCollisionDetection());
}

TEST_F(StatusDisplay, TheFrameMenuAndTheSelectionLabels) {
  Open("");
  LoadLayout();
  rCommandManager& m = w->GetCommandManager()->GetManager();
  auto* resources =
      dynamic_cast<rSimResourceSelection*>(m.GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  m.GetSelectionPool()->SetCurrent(resources);
  EXPECT_EQ(Find<QLabel>("SelectionLabel")->text().toStdString(), resources->GetAliasName().c_str());
  resources->SetActiveNode(w->GetSimContext()->Simulation.GetWorld()->GetFirstChild());
  EXPECT_EQ(Find<QLabel>("SelItemLabel")->text(), "Left");
  Look("status-one-selected");
  resources->BeginSelection();
  for (rSimNode* c = w->GetSimContext()->Simulation.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling())
    resources->AddNode(c);
  resources->EndSelection();
  EXPECT_EQ(Find<QLabel>("SelItemLabel")->text(), "3 items");
  Look("status-three-selected");

  // The frame switch's menu, opened from its arrow.
  QToolButton* frames = Find("ToolButtonPositionVisibility");
  QMenu* menu = frames->menu();
  ASSERT_NE(menu, nullptr);
  Find<QAction>("miPopWexTools")->trigger();
  EXPECT_FALSE(rLayerControl::FindLayer("WexTools")->GetVisibility(1));
  menu->popup(frames->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  EXPECT_FALSE(zsapptest::Screenshot(menu, "status-frame-menu").isEmpty());
  menu->close();
  QTest::mouseClick(frames, Qt::LeftButton, {}, QPoint(5, frames->height() / 2));
  EXPECT_FALSE(frames->isChecked());
  EXPECT_FALSE(rLayerControl::FindLayer("ROOT_FRAME")->GetVisibility(1));
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled());
  Look("status-frames-off");
}

}  // namespace

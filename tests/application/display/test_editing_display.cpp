// Editing in the real 3D view, as a user does it with the mouse: a
// component is clicked, dragged by the x arrow of the translate handles,
// snapped onto the top face of another component and both steps undone; a
// robot position marker is clicked and dragged, and the drag undone; a drag
// ended with Escape leaves a layout that File > Exit asks to save.
// Screenshots: "editing-<stage>", "editing-position-<stage>" and
// "editing-escape-<stage>".
#include <QAction>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "view3d/rcgraphicsframe.h"

namespace {

rSimNode* ChildNamed(rSimNode* parent, const char* name) {
  for (rSimNode* n = parent ? parent->GetFirstChild() : nullptr; n; n = n->GetNextSibling())
    if (n->GetName() && std::string(n->GetName()) == name) return n;
  return nullptr;
}

rVector WorldPosition(rSimNode* node) { return node->Transform()->GetWorldMatrix().GetP(); }

// Where a scene frame shows: the world matrix of the element whose geometry
// holds its set, times the frame's own matrix.
bool FrameWorld(rDsgNode* root, const rFrame& frame, rMatrix& world) {
  bool found = false;
  std::function<void(rDsgNode*)> walk = [&](rDsgNode* n) {
    if (found) return;
    if (rDsgElement* e = n->AsElement(); e && e->GetGeoContainer()) {
      rGeoContainer* geo = e->GetGeoContainer();
      for (int i = 0; i < geo->Count() && !found; ++i)
        if (geo->GetSet(i) == frame.GetSet()) {
          world = e->GetWorldMatrix() * frame.GetMatrix();
          found = true;
        }
    }
    for (rDsgNode* c = n->firstChild; c; c = c->next) walk(c);
  };
  walk(root);
  return found;
}

class EditingDisplay : public zsapptest::SampleWindowTest {
protected:
  void OpenSample(const char* sample) {
    ASSERT_NO_FATAL_FAILURE(Open(sample, "ShowClock=1\n"));
    frame = window->GetGraphicsFrame();
    sim = window->GetSimContext();
    panel = frame->GetPanel();
    manager = &window->GetCommandManager()->GetManager();
    app = dynamic_cast<rApplicationData*>(manager->GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID));
    translate = dynamic_cast<rTranslateCommand*>(manager->ResolveCommand("simTranslate"));
    ASSERT_NE(app, nullptr);
    ASSERT_NE(translate, nullptr);
  }
  r3dWindowData& View() { return frame->GetWindowData(); }
  QPoint Screen(const rVector& p) {
    double x = -1, y = -1;
    EXPECT_TRUE(View().WorldToWindow(p, x, y));
    return QPoint(int(std::lround(x)), int(std::lround(y)));
  }
  void Click(QPoint at) {
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  // Drags the x arrow of the running translate handles by pixels along the
  // arrow's direction on the screen, in small steps as a hand does.
  void DragXArrow(int pixels) {
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    const rVector origin = app->GetObjectMatrix().GetP();
    const double size = translate->GetHandleSize();
    ASSERT_GT(size, 0.0);
    const QPoint o = Screen(origin);
    const QPoint grip = Screen(origin + rVector(0.7 * size, 0.0, 0.0));
    ASSERT_EQ(translate->PickHandle(&View(), grip.x(), grip.y()), 0) << "the x arrow is not under its own point";
    const double dx = grip.x() - o.x(), dy = grip.y() - o.y();
    const double len = std::hypot(dx, dy);
    ASSERT_GT(len, 5.0) << "the x arrow runs into the screen";
    QTest::mousePress(panel, Qt::LeftButton, {}, grip);
    for (int s = 10; s <= pixels; s += 10)
      QTest::mouseMove(panel, grip + QPoint(int(std::lround(dx / len * s)), int(std::lround(dy / len * s))), 15);
    const QPoint end = grip + QPoint(int(std::lround(dx / len * pixels)), int(std::lround(dy / len * pixels)));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, end, 15);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  void Escape() {
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
  }

  TCGraphicsFrame* frame = nullptr;
  rOpenGLPanel* panel = nullptr;
  rSimContext* sim = nullptr;
  rCommandManager* manager = nullptr;
  rApplicationData* app = nullptr;
  rTranslateCommand* translate = nullptr;
};

void ExpectNear(const rVector& got, const rVector& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST_F(EditingDisplay, AComponentIsPickedDraggedSnappedOntoAFaceAndUndone) {
  ASSERT_NO_FATAL_FAILURE(OpenSample("cell.nwm"));
  rSimNode* world = sim->Simulation.GetWorld();
  rSimNode* table = ChildNamed(world, "Table");
  rSimNode* infeed = ChildNamed(world, "Infeed");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(infeed, nullptr);
  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->Clear();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "editing-0-start");

  // Pick: a click on the table's middle.
  const rVector start = WorldPosition(table);
  Click(Screen(start + rVector(0, 0, 745)));
  ASSERT_EQ(resources->Count(), 1);
  ASSERT_EQ(resources->GetNode(0), table);

  // Drag: the x arrow of the translate handles, 120 pixels.
  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  ASSERT_TRUE(translate->IsActive());
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "editing-1-handles");
  ASSERT_NO_FATAL_FAILURE(DragXArrow(120));
  const rVector dragged = WorldPosition(table);
  EXPECT_GT(dragged.x - start.x, 50.0) << "the table did not follow the arrow";
  EXPECT_NEAR(dragged.y, start.y, 1e-6);
  EXPECT_NEAR(dragged.z, start.z, 1e-6);
  zsapptest::Screenshot(window.get(), "editing-2-dragged");
  ASSERT_EQ(resources->Count(), 1) << "the drag lost the selection";
  Escape();
  EXPECT_TRUE(manager->IsUndoValid()) << "the drag left no undo step";

  // Snap: onto the infeed's belt, at the point under the pointer.
  const QPoint onBelt = Screen(WorldPosition(infeed) + rVector(300, 0, 440));
  ASSERT_TRUE(View().UpdateRay(onBelt.x(), onBelt.y(), 3));
  ASSERT_NE(View().GetFirstHit(), nullptr);
  const rVector hit = View().GetFirstHit()->point;
  // The click that picks the snap point belongs to the snap: no selection
  // changes (which would also drop the undo history).
  struct ChangeProbe : rEventClient {
    int n = 0;
    std::string last;
    void On(rSelection* s) {
      ++n;
      last = s ? s->GetClass() : "?";
    }
  } probe;
  Connect(manager->GetSelectionPool()->GetAnySelectionChangedEvent(), &probe, &ChangeProbe::On, &probe);
  ASSERT_EQ(resources->Count(), 1) << "the drag lost the selection";
  ASSERT_TRUE(manager->Execute("SimResourceSnap"));
  zsapptest::Hover(panel, onBelt + QPoint(3, 3));
  zsapptest::Hover(panel, onBelt);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "editing-3-snap-target");
  Click(onBelt);
  const rVector snapped = WorldPosition(table);
  EXPECT_NEAR(snapped.z, hit.z, 2.0) << "the table does not stand on the belt";
  EXPECT_LT(std::hypot(snapped.x - hit.x, snapped.y - hit.y), 60.0) << "the table is not where the click was";
  zsapptest::Screenshot(window.get(), "editing-4-snapped");
  Escape();
  EXPECT_TRUE(manager->IsUndoValid()) << "the snap left no undo step";
  EXPECT_EQ(probe.n, 0) << probe.last;

  // Undo: the snap, then the drag; world matrices follow at the redraw.
  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  ExpectNear(WorldPosition(table), dragged, 1e-6);
  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  ExpectNear(WorldPosition(table), start, 1e-6);
  zsapptest::Screenshot(window.get(), "editing-5-undone");
}

// Drags are mostly ended with Escape or by the next tool. Ended so, the
// moved table is still a change: Save is offered, and File > Exit asks to
// save before it closes (answered Cancel: the window stays).
TEST_F(EditingDisplay, ADragEndedWithEscapeLeavesAChangeThatExitAsksToSave) {
  ASSERT_NO_FATAL_FAILURE(OpenSample("cell.nwm"));
  zsapptest::LoggedBoxes boxes;
  rSimNode* table = ChildNamed(sim->Simulation.GetWorld(), "Table");
  ASSERT_NE(table, nullptr);
  QAction* save = window->findChild<QAction*>("miSave");
  QAction* exit = window->findChild<QAction*>("Exit");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(exit, nullptr);
  ASSERT_FALSE(manager->IsWorldModified()) << "the layout just opened is modified";
  EXPECT_FALSE(save->isEnabled());

  const rVector start = WorldPosition(table);
  Click(Screen(start + rVector(0, 0, 745)));
  ASSERT_FALSE(manager->IsWorldModified()) << "selecting changed the layout";
  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  ASSERT_NO_FATAL_FAILURE(DragXArrow(120));
  ASSERT_GT(WorldPosition(table).x - start.x, 50.0) << "the table did not follow the arrow";
  Escape();
  EXPECT_TRUE(manager->IsWorldModified()) << "the drag ended with Escape left the layout unmodified";
  EXPECT_TRUE(save->isEnabled()) << "Save is greyed after the drag";
  zsapptest::Screenshot(window.get(), "editing-escape-1-dragged");

  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerCancel);
  exit->trigger();
  const auto asked = dLogDialog::Default().Log();
  ASSERT_EQ(asked.size(), 1u) << "File > Exit closed without asking";
  EXPECT_EQ(asked[0].text, rString("Save the changes to the layout before exiting?"));
  EXPECT_EQ(asked[0].buttons, int(dIzuzDialog::ButtonsYesNoCancel));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 1000));
  EXPECT_TRUE(manager->IsWorldModified()) << "the change was dropped";
  zsapptest::Screenshot(window.get(), "editing-escape-2-exit-cancelled");
}

TEST_F(EditingDisplay, ARobotPositionIsPickedAndDraggedAndTheDragUndone) {
  ASSERT_NO_FATAL_FAILURE(OpenSample("robotcell.nwm"));
  rSimNode* robot = ChildNamed(sim->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(robot, nullptr);
  auto* executor = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(executor, nullptr);
  ASSERT_NE(executor->GetProgram(), nullptr);
  rWexRoutine* pick = executor->GetProgram()->GetRoutine("Pick");
  ASSERT_NE(pick, nullptr);
  rWexMotionStatement* position = nullptr;
  for (int i = 0; i < pick->GetStatementCount() && !position; ++i)
    position = dynamic_cast<rWexMotionStatement*>(pick->GetStatement(i));
  ASSERT_NE(position, nullptr);
  pick->SetPathVisibility(true);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));

  rMatrix marker;
  ASSERT_TRUE(FrameWorld(sim->DsgGraph.GetRootNode(), position->GetMarker(), marker));
  zsapptest::Screenshot(window.get(), "editing-position-0-start");

  // Pick: the statement pick command, a click on the marker.
  auto* statements = dynamic_cast<rWexStatementSelection*>(sim->FindSelection(rWexStatementSelection::ClassID));
  ASSERT_NE(statements, nullptr);
  ASSERT_TRUE(manager->Execute("SimSelectStatement"));
  Click(Screen(marker.GetP()));
  ASSERT_EQ(statements->GetCurrentStatement(), position);
  zsapptest::Screenshot(window.get(), "editing-position-1-picked");

  // Drag: its x arrow; the position follows in the world.
  ASSERT_TRUE(manager->Execute("SimTranslateStatement"));
  ASSERT_TRUE(translate->IsActive());
  ExpectNear(app->GetObjectMatrix().GetP(), marker.GetP(), 1e-3);
  ASSERT_NO_FATAL_FAILURE(DragXArrow(80));
  rMatrix moved;
  ASSERT_TRUE(FrameWorld(sim->DsgGraph.GetRootNode(), position->GetMarker(), moved));
  EXPECT_GT(moved.GetP().x - marker.GetP().x, 20.0) << "the position did not follow the arrow";
  EXPECT_NEAR(moved.GetP().z, marker.GetP().z, 1e-3);
  zsapptest::Screenshot(window.get(), "editing-position-2-dragged");
  Escape();

  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  rMatrix back;
  ASSERT_TRUE(FrameWorld(sim->DsgGraph.GetRootNode(), position->GetMarker(), back));
  ExpectNear(back.GetP(), marker.GetP(), 1e-6);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "editing-position-3-undone");
}


TEST_F(EditingDisplay, AComponentMovedWithTranslateLosesItsOutlineWhenDeselected) {
  ASSERT_NO_FATAL_FAILURE(OpenSample("cell.nwm"));
  rSimNode* table = ChildNamed(sim->Simulation.GetWorld(), "Table");
  ASSERT_NE(table, nullptr);
  rSelectionPool* pool = manager->GetSelectionPool();
  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  rSelection* statements = pool->GetSelectionClass(rWexStatementSelection::ClassID);
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(statements, nullptr);
  resources->Clear();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QPoint nowhere = Screen(WorldPosition(table) + rVector(0, -4000, 3000));
  ASSERT_TRUE(View().UpdateRay(nowhere.x(), nowhere.y(), 3));
  ASSERT_EQ(View().GetFirstHit(), nullptr) << "the deselecting click would hit something";

  // Picked, it is outlined; deselected by a click on nothing, the outline
  // goes, also after a move with the translate handles.
  const rVector start = WorldPosition(table);
  const QPoint onTable = Screen(start + rVector(0, 0, 745));
  Click(onTable);
  ASSERT_EQ(resources->Count(), 1);
  EXPECT_FALSE(zsapptest::MarkedElements(table->Visualization()).empty());
  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  ASSERT_TRUE(translate->IsActive());
  ASSERT_NO_FATAL_FAILURE(DragXArrow(120));
  EXPECT_GT(WorldPosition(table).x - start.x, 50.0) << "the table did not follow the arrow";
  Escape();
  Click(nowhere);
  ASSERT_EQ(resources->Count(), 0);
  EXPECT_EQ(zsapptest::MarkedElements(table->Visualization()), "");

  // Moved again, and the component selection no longer the current class
  // when it is emptied (the teach window made the statement selection
  // current, and the component selection is cleared meanwhile): the moved
  // table shows no selection there, nor when the component selection is
  // current again.
  Click(Screen(WorldPosition(table) + rVector(0, 0, 745)));
  ASSERT_EQ(resources->Count(), 1);
  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  ASSERT_NO_FATAL_FAILURE(DragXArrow(60));
  Escape();
  zsapptest::Screenshot(window.get(), "editing-outline-0-moved");
  ASSERT_TRUE(pool->SetCurrent(statements));
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_EQ(zsapptest::MarkedElements(table->Visualization()), "") << "outlined while another class is current";
  resources->Clear();
  ASSERT_TRUE(pool->SetCurrent(resources));
  ASSERT_EQ(resources->Count(), 0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "editing-outline-1-deselected");
  EXPECT_EQ(zsapptest::MarkedElements(table->Visualization()), "");
  EXPECT_FALSE(table->GetNodeSelected());
}

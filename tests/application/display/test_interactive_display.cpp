// A running cell takes clicks in the real 3D view: the arm of the samples
// gets a toggler on its plate (switching a behaviour of the arm and the
// plate's material) and a joint manipulator on its turntable link (a drag
// turns J1). While the simulation runs, a click on the plate switches and a
// drag on the link turns the joint; once it is stopped neither happens and
// the view's commands have the mouse again. An edit asked for while it runs
// is refused with a word in the status bar. Screenshots: "interactive-<n>",
// "interactive-refused-while-running".
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rrayhit.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rjointmanipulator.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/interactive/rinteractiverouter.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "view3d/rcgraphicsframe.h"

namespace {

using zstest::SamplePath;

// A behaviour of the arm that the toggler switches: it remembers the last
// Turn.
class SwitchedBehaviour : public rFunctionality {
public:
  void Turn(bool on) override {
    ++turns;
    isOn = on;
  }
  int turns = 0;
  bool isOn = true;
};

// Where the view shows a node: the window point nearest the middle of the
// points whose pick gives node, and the set hit there (none: x < 0).
struct InteractiveSpot {
  QPoint at{-1, -1};
  rGeoSet* set = nullptr;
};

InteractiveSpot FindInteractiveSpot(TCGraphicsFrame* frame, rDsgGraph* graph, rSimNode* node) {
  r3dWindowData& wd = frame->GetWindowData();
  std::vector<QPoint> points;
  rOpenGLPanel* panel = frame->GetPanel();
  for (int y = 6; y < panel->height(); y += 6)
    for (int x = 6; x < panel->width(); x += 6) {
      rRayHit hit;
      if (rInteractiveRouter::Pick(&wd, graph, x, y, hit) == node) points.emplace_back(x, y);
    }
  InteractiveSpot spot;
  if (points.empty()) return spot;
  double cx = 0, cy = 0;
  for (const QPoint& p : points) {
    cx += p.x();
    cy += p.y();
  }
  cx /= double(points.size());
  cy /= double(points.size());
  double best = 1e300;
  for (const QPoint& p : points) {
    const double d = std::hypot(p.x() - cx, p.y() - cy);
    if (d < best) {
      best = d;
      spot.at = p;
    }
  }
  rRayHit hit;
  rInteractiveRouter::Pick(&wd, graph, spot.at.x(), spot.at.y(), hit);
  spot.set = hit.GetGeoSet();
  return spot;
}

class InteractiveDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    w = zsapptest::MakeMainWindow(tmp, nullptr);
    w->resize(1300, 850);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  }
  void TearDown() override {
    if (w) w->GetSimContext()->SetRunning(false);
    w.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  // Sees a mouse release reach the panel and marks it handled once its
  // delivery, the view's own filter included, has returned.
  struct ReleaseWatch : QObject {
    bool handled = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, [this] { handled = true; });
      return false;
    }
  };
  void Click(rOpenGLPanel* panel, QPoint at) {
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
  }
  void Drag(rOpenGLPanel* panel, QPoint from, int dx) {
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    for (int s = 15; s <= dx; s += 15) QTest::mouseMove(panel, from + QPoint(s, 0), 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, from + QPoint(dx, 0), 20);
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

}  // namespace

TEST_F(InteractiveDisplay, ARunningCellTakesClicksAndDragsAndAStoppedOneDoesNot) {
  rCommandManager& m = w->GetCommandManager()->GetManager();
  rSimContext* sim = w->GetSimContext();
  const std::string armFile = SamplePath("arm.rsc");
  ASSERT_TRUE(m.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + armFile).c_str()))));
  auto* arm = dynamic_cast<rSimResource*>(sim->Simulation.GetWorld()->GetFirstChild());
  ASSERT_NE(arm, nullptr);
  rSimNode* base = arm->GetFirstChild();
  while (base && !(base->GetName() && std::string(base->GetName()) == "Base")) base = base->GetNextSibling();
  ASSERT_NE(base, nullptr);
  auto* j1 = dynamic_cast<rTVariable<double>*>(
      static_cast<rVariable*>(arm->GetVariableResolver()->ResolveName("J1")));
  ASSERT_NE(j1, nullptr);

  TCGraphicsFrame* frame = w->GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  frame->RequestFillWorld();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));

  // The plate (the arm's own geometry) and the turntable link on screen.
  const InteractiveSpot plate = FindInteractiveSpot(frame, &sim->DsgGraph, arm);
  const InteractiveSpot turntable = FindInteractiveSpot(frame, &sim->DsgGraph, base);
  ASSERT_GE(plate.at.x(), 0) << "the plate is nowhere in the view";
  ASSERT_GE(turntable.at.x(), 0) << "the turntable is nowhere in the view";
  ASSERT_NE(plate.set, nullptr);
  ASSERT_NE(turntable.set, nullptr);

  auto* motor = new SwitchedBehaviour;
  arm->AddFunctionality(motor);
  auto* toggler = new rFunctionalityToggler;
  arm->AddFunctionality(toggler);
  toggler->SetReferenceName(plate.set->GetName());
  toggler->AddToggle(motor);
  rMaterial* on = rMatReader::FindMaterial("InteractiveDisplayOn", true);
  rMaterial* off = rMatReader::FindMaterial("InteractiveDisplayOff", true);
  ASSERT_NE(on, nullptr);
  ASSERT_NE(off, nullptr);
  on->SetDiffuse(0.1f, 0.9f, 0.1f);
  off->SetDiffuse(0.9f, 0.1f, 0.1f);
  toggler->SetOnMaterial(on);
  toggler->SetOffMaterial(off);
  toggler->Resolve();
  auto* manipulator = new rJointManipulator;
  base->AddFunctionality(manipulator);
  manipulator->SetReferenceName(turntable.set->GetName());
  manipulator->JointVariableName().SetValue("J1");
  manipulator->Resolve();
  ASSERT_EQ(manipulator->GetJointVariable(), j1);

  // Run: the mode is on and locked; the toggler starts on.
  sim->SetRunning(true);
  EXPECT_TRUE(m.IsInteractiveMode());
  EXPECT_TRUE(m.IsInteractiveModeLocked());
  EXPECT_TRUE(toggler->GetState());
  EXPECT_EQ(plate.set->GetMaterial(), on);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(w.get(), "interactive-0-running");
  const QImage running = panel->grabFramebuffer();

  // A click on the plate switches the behaviour off and shows the off
  // material; nothing is selected by it.
  Click(panel, plate.at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !toggler->GetState(); }, 5000));
  EXPECT_FALSE(motor->isOn);
  EXPECT_EQ(plate.set->GetMaterial(), off);
  EXPECT_EQ(m.GetStackDepth(), 0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(w.get(), "interactive-1-switched-off");
  EXPECT_NE(panel->grabFramebuffer(), running);

  // A drag on the turntable turns J1 by the pixels dragged.
  const double startJ1 = j1->GetValue();
  const double angle = frame->GetWindowData().GetHorizontalAngle();
  Drag(panel, turntable.at, 90);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(j1->GetValue() - startJ1 - 90.0) < 1e-9; }, 5000))
      << j1->GetValue() - startJ1;
  EXPECT_EQ(m.GetStackDepth(), 0) << "the drag started a command";
  EXPECT_EQ(frame->GetWindowData().GetHorizontalAngle(), angle) << "the drag orbited the camera";
  w->GetSimContext()->SimUpdate();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(w.get(), "interactive-2-turned");

  // Stopped: the mode is off, and neither the click nor the drag reaches
  // the behaviours.
  sim->SetRunning(false);
  EXPECT_FALSE(m.IsInteractiveMode());
  EXPECT_FALSE(m.IsInteractiveModeLocked());
  const int turns = motor->turns;
  const double stoppedJ1 = j1->GetValue();
  {
    ReleaseWatch watch;
    panel->installEventFilter(&watch);
    Click(panel, plate.at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.handled; }, 5000)) << "the click's release never reached the view";
    panel->removeEventFilter(&watch);
  }
  Drag(panel, turntable.at, 90);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_NE(frame->GetWindowData().GetHorizontalAngle(), angle) << "the stopped cell's drag did not orbit";
  EXPECT_FALSE(toggler->GetState());
  EXPECT_EQ(motor->turns, turns);
  EXPECT_EQ(plate.set->GetMaterial(), off);
  EXPECT_EQ(j1->GetValue(), stoppedJ1);
  zsapptest::Screenshot(w.get(), "interactive-3-stopped");
}

// While the cell runs, the editing commands wait for the stop; one asked
// for then (Translate, plug-and-play, a catalogue component) says so in the
// status bar instead of doing nothing without a word, and the text goes
// when the simulation stops.
TEST_F(InteractiveDisplay, AnEditRefusedWhileTheCellRunsSaysWhyInTheStatusBar) {
  rSimContext* sim = w->GetSimContext();
  rCommandManager& m = w->GetCommandManager()->GetManager();
  auto* status = w->findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  const QString refusal = "The layout cannot be edited while the simulation runs; stop it first.";

  sim->SetRunning(true);
  ASSERT_TRUE(m.IsInteractiveModeLocked());
  EXPECT_NE(status->text().trimmed(), refusal);
  for (const char* command : {"simResourceTranslate", "simPlugPlay"}) {
    SCOPED_TRACE(command);
    status->clear();
    w->RunCommand(command);
    EXPECT_EQ(m.GetStackDepth(), 0) << "an editing command ran in the running cell";
    EXPECT_EQ(status->text().trimmed(), refusal);
  }
  // A component from the catalogue (as its double-click loads one).
  status->clear();
  const std::string component = zstest::SampleCopy(tmp, "cell.nwm");
  EXPECT_FALSE(m.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri::FromLocalPath(component.c_str()))));
  EXPECT_EQ(status->text().trimmed(), refusal);
  ASSERT_TRUE(zsapptest::WaitForFrame(w->GetGraphicsFrame()->GetPanel()));
  zsapptest::Screenshot(w.get(), "interactive-refused-while-running");

  sim->SetRunning(false);
  EXPECT_TRUE(status->text().trimmed().isEmpty()) << status->text().toStdString();
  // Stopped, the same command runs.
  w->RunCommand("simPlugPlay");
  rCommand* plugPlay = m.ResolveCommand("simPlugPlay");
  ASSERT_NE(plugPlay, nullptr);
  EXPECT_TRUE(plugPlay->IsActive());
  m.Abort(true);
}

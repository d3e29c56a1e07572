// A tool bar built from the command widgets on a real display: command
// buttons in their up, pressed and disabled looks, a command-group button, a
// fly-out button and the selection tool bar, with a screenshot to look at.
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QCoreApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "commandwidgets/rselectiontoolbar.h"
#include "service/rcommand.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "toolwindows/unitselectionbar.h"

namespace {

// A command whose single state, Work, only counts its runs, so a test can tell from runs whether a
// click really reached the command and how often.
class Plain : public rCommand {
public:
  Plain() { AddState(&Plain::Work); }
  int runs = 0;

private:
  void Work() { ++runs; }
};

TEST(CommandWidgetsDisplay, AToolBarShowsTheCommandsStates) {
  // Declared first so that it is destroyed last: the commands, selections, groups and the window
  // with its buttons, which all are tied to it by pointer or registration, go before it.
  rCommander commander;
  Plain collision, notes, limits, select, box, cylinder;
  commander.RegisterCommand("simCollisionTest", &collision);
  commander.RegisterCommand("simSetNotesVisibility", &notes);
  commander.RegisterCommand("simLimitTest", &limits);
  commander.RegisterCommand("geoCreateFeature", &box);
  rSelection components("SimResourceSelection");
  rSelection points("PointSelection"), edges("EdgeSelection"), polygons("PolygonSelection");
  // Only the components and the edges get a "Select" command. Points and polygons stay without
  // one, and the checks on selectButton further down rest on that difference.
  components.SetCommand("Select", &select, 0);
  edges.SetCommand("Select", &select, 0);
  for (rSelection* s : {&components, &points, &edges, &polygons}) commander.RegisterSelection(s);
  rSelectionGroup resources("Components"), primitives("Geometric primitives");
  resources.AddSelection("SimResourceSelection");
  // The order here fixes the indices used below: within this group points are 0, edges 1 and
  // polygons 2.
  for (const char* c : {"PointSelection", "EdgeSelection", "PolygonSelection"}) primitives.AddSelection(c);
  rSelectionController& ctrl = *commander.GetManager().GetSelectionController();
  ctrl.AddGroup("DefaultOrder", &resources);
  ctrl.AddGroup("PrimitivesOrder", &primitives);

  const rImageList images = TFormSelectionBar::SelectionImages(TFormSelectionBar::ImageKind::Normal);
  QWidget window;
  window.setWindowTitle("Command widgets");
  auto* row = new QHBoxLayout(&window);
  auto* bar = new QToolBar(&window);
  bar->setIconSize(QSize(20, 20));
  row->addWidget(bar);

  // Makes a button owned by bar, with name serving as object name, tool tip and command name
  // alike. The look then depends on the state of the command registered under that name, as the
  // image is passed in separately.
  auto addButton = [&](const char* name, int image) {
    auto* b = new rCommandToolButton(bar);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setToolTip(name);
    b->SetImageList(images);
    b->SetImageIndex(image);
    b->SetCommandName(name);
    b->SetCommandManager(&commander);
    b->SetToolBar(bar);
    return b;
  };
  rCommandToolButton* up = addButton("simCollisionTest", 0);
  rCommandToolButton* down = addButton("simSetNotesVisibility", 0);
  rCommandToolButton* off = addButton("simLimitTest", 0);
  // No command is registered under this name. The button stands in the bar for the picture only,
  // and no expectation below looks at it.
  addButton("simNotRegistered", 5);
  // Both states change after the buttons were attached, so the checks on down and off below also
  // show that a button follows its command later on.
  notes.SetChecked(true);
  limits.SetEnabled(false);

  bar->addSeparator();
  auto* selectButton = new rSelCmdToolButton(bar);
  selectButton->setAutoRaise(true);
  selectButton->SetImageList(images);
  selectButton->SetImageIndex(12);
  selectButton->SetCommandGroup("Select");
  selectButton->SetCommandManager(&commander);
  selectButton->SetToolBar(bar);
  commander.GetManager().GetSelectionPool()->SetCurrent(&components);

  auto* flyOut = new rCmdFlyOutButton(bar);
  flyOut->setAutoRaise(true);
  flyOut->SetImageList(images);
  // Both entries run the same registered command and differ in the argument in parentheses.
  // Captions go with entries by position, and the image index expected below, 0, is the number
  // ending the first entry.
  flyOut->SetCommands({"geoCreateFeature(rPrimitiveBoxFeature)=0", "geoCreateFeature(rPrimitiveCylinderFeature)=8"});
  flyOut->SetCaptions({"Block", "Cylinder"});
  flyOut->SetCommandManager(&commander);
  flyOut->SetToolBar(bar);

  auto* selection = new rSelectionToolBar(&window);
  selection->setObjectName("rSelectionToolBar1");
  selection->setIconSize(QSize(20, 20));
  selection->SetSelNames(TFormSelectionBar::DefaultSelNames());
  selection->SetImages(images, TFormSelectionBar::SelectionImages(TFormSelectionBar::ImageKind::Hot),
                       TFormSelectionBar::SelectionImages(TFormSelectionBar::ImageKind::Disabled));
  selection->SetCommandManager(&commander);
  {
    // The braces end the session before the focus is set, so both groups are in place by the time
    // SetFocus names one of them.
    rSelectionController::ContextSession session(&ctrl);
    session.AddGroup("DefaultOrder");
    session.AddGroup("PrimitivesOrder");
  }
  ctrl.SetFocus("PrimitivesOrder");
  // Entry 2 of the focused group is the polygons. They take over as the current class from the
  // components set above, which is why selectButton is expected to be disabled.
  ctrl.SetCurrentFocusState(2, rSelectionController::Selected);
  row->addWidget(selection);
  row->addStretch(1);

  window.resize(520, 48);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_TRUE(up->isEnabled());
  EXPECT_FALSE(up->Down());
  EXPECT_TRUE(down->Down());
  EXPECT_FALSE(off->isEnabled());
  // Polygons, the class selected last, offer no "Select".
  EXPECT_FALSE(selectButton->isEnabled());
  EXPECT_EQ(flyOut->GetImageIndex(), 0);
  // The looks differ on screen: pressed, up and disabled buttons of the same
  // image do not paint alike.
  const QImage upLook = up->grab().toImage(), downLook = down->grab().toImage(), offLook = off->grab().toImage();
  EXPECT_NE(upLook, downLook);
  EXPECT_NE(upLook, offLook);

  // A click on the pressed button runs its command; it stays pressed while
  // the command reports itself checked.
  QTest::mouseClick(down, Qt::LeftButton);
  // Exactly one run: neither SetChecked nor showing and grabbing the button may have run the
  // command before the click.
  EXPECT_EQ(notes.runs, 1);
  EXPECT_TRUE(down->Down());
  QTest::mouseClick(selection->ClassButtons()[2], Qt::LeftButton);  // edges
  // The edges are button 2 of the bar but entry 1 of their own group, so the two indices differ
  // for the same class.
  EXPECT_EQ(ctrl.GetCurrentFocusState(1), 1);
  EXPECT_TRUE(selectButton->isEnabled());  // edges, now current, do
  QCoreApplication::processEvents();  // the repaints the clicks asked for
  EXPECT_FALSE(zsapptest::Screenshot(&window, "commandwidgets_toolbar").isEmpty());
  // The selections are locals declared after the commander and die before it, so they are taken
  // out while both sides still exist.
  for (rSelection* s : {&components, &points, &edges, &polygons}) commander.UnRegisterSelection(s);
}

}  // namespace

// The selection tool bar and the selection combo box against a real
// selection controller: buttons per context group, states from the focus,
// clicks that move the focus, and the list of registered groups.
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "commandwidgetfixture.h"
#include "commandwidgets/rselectioncombobox.h"
#include "commandwidgets/rselectiontoolbar.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"

using zscmdtest::ProbeCommand;

namespace {

struct SelectionBarTest : ::testing::Test {
  SelectionBarTest() {
    components.SetAliasName("Components");
    points.SetCommand("Select", &pointSelect, 0);
    for (rSelection* s : {&components, &points, &edges, &polygons, &features}) commander.RegisterSelection(s);
    for (const char* cls : {"PointSelection", "EdgeSelection", "PolygonSelection"}) primitives.AddSelection(cls);
    for (const char* cls : {"FeatureSelection", "NoSuchSelection"}) featureGroup.AddSelection(cls);
    resources.AddSelection("SimResourceSelection");
    ctrl().AddGroup("DefaultOrder", &resources);
    ctrl().AddGroup("PrimitivesOrder", &primitives);
    ctrl().AddGroup("FeatureOrder", &featureGroup);
    bar.SetSelNames({"SimResourceSelection=0", "PointSelection=12", "EdgeSelection=9", "FeatureSelection=6"});
  }
  ~SelectionBarTest() override {
    for (rSelection* s : {&components, &points, &edges, &polygons, &features}) commander.UnRegisterSelection(s);
  }
  rSelectionController& ctrl() { return *commander.GetManager().GetSelectionController(); }
  void SetContext(std::initializer_list<const char*> names) {
    rSelectionController::ContextSession session(&ctrl());
    for (const char* n : names) session.AddGroup(n);
  }
  QToolButton* Button(const char* group, int index) {
    for (QToolButton* b : bar.ClassButtons())
      if (b->property("selGroup").toString() == group && b->property("selIndex").toInt() == index) return b;
    return nullptr;
  }
  void Show() {
    bar.show();
    QCoreApplication::processEvents();  // the layout the show queued
  }

  rCommander commander;
  rSelection components{"SimResourceSelection"};
  rSelection points{"PointSelection"}, edges{"EdgeSelection"}, polygons{"PolygonSelection"};
  rSelection features{"FeatureSelection"};
  rSelectionGroup resources{"Components"}, primitives{"Geometric primitives"}, featureGroup{"Features"};
  ProbeCommand pointSelect;
  rSelectionToolBar bar;
};

TEST_F(SelectionBarTest, AContextOfTwoGroupsGivesButtonsSeparatedByAnEightPixelSeparator) {
  bar.SetCommandManager(&commander);
  SetContext({"PrimitivesOrder", "FeatureOrder"});
  Show();
  // The bar's items in order: (group, index) for buttons, "-" for a separator.
  QStringList items;
  for (QAction* a : bar.actions()) {
    if (a->isSeparator()) {
      items << "-";
      EXPECT_EQ(bar.widgetForAction(a)->width(), 8);
      continue;
    }
    auto* b = qobject_cast<QToolButton*>(bar.widgetForAction(a));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isCheckable());
    items << QString("%1:%2").arg(b->property("selGroup").toString()).arg(b->property("selIndex").toInt());
  }
  EXPECT_EQ(items, QStringList({"PrimitivesOrder:0", "PrimitivesOrder:1", "PrimitivesOrder:2", "-", "FeatureOrder:0",
                                "FeatureOrder:1"}));
  // Hints: the alias name, or the class name the pool does not know.
  EXPECT_EQ(Button("FeatureOrder", 0)->toolTip(), "FeatureSelection");
  EXPECT_EQ(Button("FeatureOrder", 1)->toolTip(), "NoSuchSelection");
  // Images from the map; a class missing from it gets none.
  EXPECT_EQ(Button("PrimitivesOrder", 0)->property("imageIndex").toInt(), 12);
  EXPECT_EQ(Button("PrimitivesOrder", 2)->property("imageIndex").toInt(), -1);

  SetContext({"DefaultOrder"});
  EXPECT_EQ(bar.ClassButtons().size(), 1);
  EXPECT_EQ(bar.ClassButtons()[0]->toolTip(), "Components");
}

TEST_F(SelectionBarTest, ButtonsFollowTheFocusEvents) {
  bar.SetCommandManager(&commander);
  SetContext({"PrimitivesOrder", "FeatureOrder"});
  ctrl().SetFocus("FeatureOrder");
  // Action 0: the focus group's buttons take the controller's states.
  EXPECT_TRUE(Button("FeatureOrder", 0)->isChecked());
  EXPECT_FALSE(Button("FeatureOrder", 1)->isEnabled());  // the pool lacks it
  EXPECT_TRUE(Button("FeatureOrder", 1)->property("indeterminate").toBool());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Button("PrimitivesOrder", i)->isChecked());

  ctrl().SetFocus("PrimitivesOrder");
  EXPECT_FALSE(Button("FeatureOrder", 0)->isChecked());
  EXPECT_TRUE(Button("PrimitivesOrder", 0)->isChecked());
  // Actions 1 to 3 reach only the button of that index.
  bar.OnFocusEvent(&primitives, rSelectionController::Unavailable, 1);
  EXPECT_FALSE(Button("PrimitivesOrder", 1)->isEnabled());
  EXPECT_TRUE(Button("PrimitivesOrder", 1)->property("indeterminate").toBool());
  EXPECT_TRUE(Button("PrimitivesOrder", 0)->isEnabled());
  EXPECT_TRUE(Button("PrimitivesOrder", 2)->isEnabled());
}

TEST_F(SelectionBarTest, AllButtonsOfTheGroupHoldingTheCurrentClassStartDown) {
  bar.SetCommandManager(&commander);
  SetContext({"DefaultOrder", "PrimitivesOrder"});
  ctrl().SetFocus("DefaultOrder");
  commander.GetManager().GetSelectionPool()->SetCurrent(&edges);
  bar.Rebuild();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Button("PrimitivesOrder", i)->isChecked()) << i;
  EXPECT_FALSE(Button("DefaultOrder", 0)->isChecked());
}

TEST_F(SelectionBarTest, ClicksMoveTheFocusAndToggleTheFocusGroupsClasses) {
  bar.SetCommandManager(&commander);
  SetContext({"PrimitivesOrder", "FeatureOrder"});
  ctrl().SetFocus("FeatureOrder");
  Show();

  QTest::mouseClick(Button("PrimitivesOrder", 1), Qt::LeftButton);
  ASSERT_EQ(ctrl().GetCurrentFocus(), &primitives);
  EXPECT_EQ(pointSelect.runs, 1);  // the group's first class's "Select"
  QTest::mouseClick(Button("PrimitivesOrder", 1), Qt::LeftButton);
  EXPECT_EQ(ctrl().GetCurrentFocusState(1), 1);
  EXPECT_TRUE(Button("PrimitivesOrder", 1)->isChecked());
  QTest::mouseClick(Button("PrimitivesOrder", 1), Qt::LeftButton);
  EXPECT_EQ(ctrl().GetCurrentFocusState(1), 2);
  EXPECT_FALSE(Button("PrimitivesOrder", 1)->isChecked());

  // While a command has saved the focus for its run, no "Select" is started.
  ctrl().Push();
  QTest::mouseClick(Button("PrimitivesOrder", 2), Qt::LeftButton);
  EXPECT_EQ(pointSelect.runs, 3);
  ctrl().Pop();
}

TEST_F(SelectionBarTest, ADisabledGroupShowsItsButtonsDisabledAndIndeterminate) {
  bar.SetCommandManager(&commander);
  SetContext({"PrimitivesOrder", "FeatureOrder"});
  ctrl().SetGroupEnabled("PrimitivesOrder", false);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Button("PrimitivesOrder", i)->isEnabled());
    EXPECT_TRUE(Button("PrimitivesOrder", i)->property("indeterminate").toBool());
  }
  EXPECT_TRUE(Button("FeatureOrder", 0)->isEnabled());
  ctrl().SetGroupEnabled("PrimitivesOrder", true);
  EXPECT_TRUE(Button("PrimitivesOrder", 0)->isEnabled());
  EXPECT_FALSE(Button("PrimitivesOrder", 0)->property("indeterminate").toBool());
}

TEST_F(SelectionBarTest, BindingGivesTheFirstGroupTheFocusAndWithoutACommanderTheBarIsEmpty) {
  // The first group of the controller's table takes the focus, also when
  // the context's group had it: "AOrder" comes first by its name although
  // it was registered last.
  rSelectionGroup first("First");
  first.AddSelection("EdgeSelection");
  ctrl().AddGroup("AOrder", &first);
  SetContext({"PrimitivesOrder"});
  ctrl().SetFocus(&primitives);
  bar.SetCommandManager(&commander);
  EXPECT_EQ(ctrl().GetCurrentFocus(), &first);
  // Bound again to the same commander, the bar leaves the focus where it is.
  ctrl().SetFocus(&primitives);
  bar.SetCommandManager(&commander);
  EXPECT_EQ(ctrl().GetCurrentFocus(), &primitives);
  ctrl().SetFocus(&first);
  ctrl().RemoveGroup("AOrder");
  EXPECT_NE(ctrl().GetCurrentFocus(), &first);
  SetContext({"PrimitivesOrder"});
  bar.SetCommandManager(nullptr);
  EXPECT_TRUE(bar.ClassButtons().isEmpty());
  EXPECT_TRUE(bar.actions().isEmpty());
}

TEST_F(SelectionBarTest, TheComboBoxListsTheRegisteredGroupsAndTheUsersChoiceMovesTheFocus) {
  rSelectionComboBox box;
  box.SetCommandManager(&commander);
  // The controller's table order: by the groups' names.
  EXPECT_EQ(box.GroupNames(), QStringList({"DefaultOrder", "FeatureOrder", "PrimitivesOrder"}));
  EXPECT_EQ(box.itemText(1), "Features");
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(ctrl().GetCurrentFocus(), nullptr);  // filling chose no focus

  box.show();
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_Down);
  EXPECT_EQ(ctrl().GetCurrentFocus(), &featureGroup);

  rSelectionGroup extra("Extra things");
  extra.AddSelection("EdgeSelection");
  // A group registered later is appended, wherever the table puts it.
  ctrl().AddGroup("ExtraOrder", &extra);
  EXPECT_EQ(box.GroupNames(), QStringList({"DefaultOrder", "FeatureOrder", "PrimitivesOrder", "ExtraOrder"}));
  EXPECT_EQ(box.itemText(3), "Extra things");
  QTest::keyClick(&box, Qt::Key_End);
  EXPECT_EQ(ctrl().GetCurrentFocus(), &extra);
  ctrl().RemoveGroup("PrimitivesOrder");
  EXPECT_EQ(box.GroupNames(), QStringList({"DefaultOrder", "FeatureOrder", "ExtraOrder"}));
  EXPECT_EQ(box.itemText(1), "Features");
  EXPECT_EQ(box.itemText(2), "Extra things");
  ctrl().RemoveGroup("ExtraOrder");
}

}  // namespace

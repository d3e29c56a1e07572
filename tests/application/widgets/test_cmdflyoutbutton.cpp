// The fly-out command button: one menu entry per command string, the current
// entry repeated by the main part, images from the strings' numbers.
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

#include "commandwidgetfixture.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "commandwidgets/rcommandaction.h"
#include "service/rselection.h"

using zscmdtest::ProbeCommand;

namespace {

// The hues lie 20 degrees apart, so the 16 images the fixture asks for run from hue 0 to 300 and
// no two look alike. An image's position in the list is the index the numbers in the command
// strings refer to.
rImageList Images(int count) {
  rImageList list;
  for (int i = 0; i < count; ++i) {
    QPixmap p(16, 16);
    p.fill(QColor::fromHsv(i * 20, 200, 200));
    list.append(QIcon(p));
  }
  return list;
}

struct FlyOutTest : ::testing::Test {
  // The tool bar takes the button in and is shown before a test body runs, because ClickMain sends
  // real mouse events at a point computed from the button's height.
  FlyOutTest() {
    bar.addWidget(button);
    button->SetImageList(Images(16));
    bar.show();
  }
  // Reads the menu anew on each call, so a test gets the present entry even after a registration
  // has rebuilt the menu. The index must exist; at() does not accept one past the end.
  QAction* Entry(int i) { return button->GetMenu()->actions().at(i); }
  // The main part, left of the drop-down arrow.
  void ClickMain() { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2)); }

  rCommander commander;
  ProbeCommand signal;
  ProbeCommand other;
  QToolBar bar;
  // The bar is the button's parent and deletes it, so the fixture has no delete. The bar must be
  // declared before this line, which uses its address. Members die in reverse order, so bar and
  // button go while both commands and the commander still exist.
  rCmdFlyOutButton* button = new rCmdFlyOutButton(&bar);
};

TEST_F(FlyOutTest, EntriesOfOneCommandRunItWithTheirParametersAndShowTheirImages) {
  commander.RegisterCommand("simCreateFunctionality", &signal);
  button->SetCommands({"simCreateFunctionality(rSimBoolSignal)=1", "simCreateFunctionality(rSimBoolSignalMap)=8"});
  button->SetCaptions({"Boolean Signal"});
  button->SetCommandManager(&commander);

  ASSERT_EQ(button->GetMenu()->actions().size(), 2);
  EXPECT_EQ(Entry(0)->text(), "Boolean Signal");
  EXPECT_EQ(Entry(1)->text(), "simCreateFunctionality");  // no caption line: the name
  EXPECT_EQ(rGetActionCommand(Entry(1)), &signal);
  EXPECT_EQ(button->GetCurrentEntry(), Entry(0));
  EXPECT_EQ(button->GetImageIndex(), 1);
  EXPECT_TRUE(button->isEnabled());

  // Triggering the second entry does three things at once: it runs the command with that entry's
  // parameter, makes the entry current and moves the image from 1 to 8.
  Entry(1)->trigger();
  EXPECT_EQ(signal.runs, 1);
  EXPECT_EQ(signal.parameter, "rSimBoolSignalMap");
  EXPECT_EQ(button->GetCurrentEntry(), Entry(1));
  EXPECT_EQ(button->GetImageIndex(), 8);

  // The main part repeats the current entry, now the second, so the run count rises to 2 with the
  // same parameter.
  ClickMain();
  EXPECT_EQ(signal.runs, 2);
  EXPECT_EQ(signal.parameter, "rSimBoolSignalMap");
}

TEST_F(FlyOutTest, AFixedImageNeverChanges) {
  commander.RegisterCommand("geoClipDivideFeature", &other);
  commander.RegisterCommand("geoFeatureMerge", &signal);
  button->SetFixedImage(true);
  button->SetImageIndex(3);
  // Both numbers differ from the fixed index 3, so an image taken from either string would show up
  // in the last check. The second one, 31, also lies beyond the 16 images of the list.
  button->SetCommands({"geoClipDivideFeature=6", "geoFeatureMerge=31"});
  button->SetCommandManager(&commander);
  Entry(1)->trigger();
  EXPECT_EQ(signal.runs, 1);
  // A string without parentheses has no parameter, so the command gets no record.
  EXPECT_FALSE(signal.hadRecord);
  EXPECT_EQ(button->GetImageIndex(), 3);
}

TEST_F(FlyOutTest, UnregisteredEntriesAreDisabledAndALateRegistrationRebuilds) {
  button->SetCommands({"geoCreateFeature(rPrimitiveBoxFeature)=0", "geoClipDivideFeature=6"});
  button->SetCommandManager(&commander);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(Entry(0)->isEnabled());
  EXPECT_EQ(rGetActionCommand(Entry(0)), nullptr);
  Entry(0)->setEnabled(true);  // even when forced, an entry without a command does nothing
  Entry(0)->trigger();

  // Only the second name becomes known. The first entry stays disabled, so the current entry is
  // the second and the image follows its number, 6.
  commander.RegisterCommand("geoClipDivideFeature", &other);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(Entry(0)->isEnabled());
  EXPECT_EQ(button->GetCurrentEntry(), Entry(1));
  EXPECT_EQ(button->GetImageIndex(), 6);
  ClickMain();
  EXPECT_EQ(other.runs, 1);
}

TEST_F(FlyOutTest, ADisabledEventLeavesNoCurrentEntryUntilAnEnabledEvent) {
  commander.RegisterCommand("a", &signal);
  commander.RegisterCommand("b", &other);
  button->SetCommands({"a=1", "b=2"});
  button->SetCommandManager(&commander);
  ASSERT_EQ(button->GetCurrentEntry(), Entry(0));

  other.SetEnabled(false);  // not even the current entry's command
  EXPECT_EQ(button->GetCurrentEntry(), nullptr);
  EXPECT_FALSE(Entry(1)->isEnabled());
  ClickMain();
  EXPECT_EQ(signal.runs, 0);

  // The enabled event brings back the first entry as the current one, although the event came from
  // the second entry's command.
  other.SetEnabled(true);
  EXPECT_EQ(button->GetCurrentEntry(), Entry(0));
  EXPECT_TRUE(Entry(1)->isEnabled());
  ClickMain();
  EXPECT_EQ(signal.runs, 1);
}

TEST_F(FlyOutTest, TheCurrentCommandFallsBackToTheFirstLine) {
  commander.RegisterCommand("geoClipDivideFeature", &other);
  // The blanks around the name are dropped before the lookup, otherwise the registered name would
  // not match.
  button->SetCommands({" geoClipDivideFeature =6"});
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);  // no commander
  button->SetCommandManager(&commander);
  other.SetEnabled(false);
  EXPECT_EQ(button->GetCurrentEntry(), nullptr);
  EXPECT_EQ(button->GetCurrentCommand(), &other);
}

TEST_F(FlyOutTest, TheHostingWindowGatesTheEntries) {
  commander.RegisterCommand("a", &signal);
  commander.RegisterCommand("b", &other);
  button->SetCommands({"a", "b"});
  button->SetCommandManager(&commander);
  button->UpdateButtonStatus(false);
  EXPECT_FALSE(Entry(0)->isEnabled());
  EXPECT_FALSE(Entry(1)->isEnabled());
  EXPECT_TRUE(button->isEnabled());  // the button itself is left alone

  // A current class decides for the commands it has an entry for.
  rSelection features("FeatureSelection");
  // The class has an entry for the first command only, and that entry needs an item. With nothing
  // selected the first entry is disabled, while the second still follows its own command.
  features.SetCommand("A", &signal, rSelection::NeedsItem | rSelection::OneItemAlt);
  commander.RegisterSelection(&features);
  commander.GetManager().GetSelectionPool()->SetCurrent(&features);
  signal.SetEnabled(true);
  button->UpdateButtonStatus(true);
  EXPECT_FALSE(Entry(0)->isEnabled());
  EXPECT_TRUE(Entry(1)->isEnabled());
  // The selection is local and dies before the fixture's commander, so it must be taken out of the
  // commander first.
  commander.UnRegisterSelection(&features);
}

TEST_F(FlyOutTest, ACommandThatDiesLeavesItsEntryInert) {
  auto doomed = std::make_unique<ProbeCommand>();
  commander.RegisterCommand("a", doomed.get());
  button->SetCommands({"a=1"});
  button->SetCommandManager(&commander);
  doomed.reset();
  EXPECT_EQ(rGetActionCommand(Entry(0)), nullptr);
  EXPECT_FALSE(Entry(0)->isEnabled());
  // Nothing is checked after this click; the test passes if the click gets through without
  // reaching the destroyed command.
  ClickMain();
}

}  // namespace

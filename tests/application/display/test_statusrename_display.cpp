// The status bar names the selected item and follows its rename, also where
// no component is renamed: a frame feature made in the create window shows
// as "Frame", and renamed in place in the feature tree (F2, a name typed,
// Enter) the status bar names it by its new name, a long one cut with "..."
// under the label's own tool tip. Screenshots: "statusrename-1-frame",
// "statusrename-2-renamed", "statusrename-2-long-name".
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "createwindowdesk.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/relidedlabel.h"
#include "mainwindow/unitmain.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/unitcreate.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

TEST(StatusRenameDisplay, TheStatusBarFollowsAFrameRenamedInTheFeatureTree) {
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  auto window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormCreate\n");
  TFormCreate* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(zsapptest::ShowCreateWindow(*window, form));
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  // The new feature's properties open; closed, the feature stays as made.
  form->FrameFeature()->RunDialog = [](QDialog&) { return int(QDialog::Rejected); };

  // Nothing selected: "Frame" asks, OK makes the component and its frame.
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
  auto* flyOut = form->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonFeatures");
  ASSERT_NE(flyOut, nullptr);
  QAction* frameEntry = nullptr;
  for (QAction* entry : flyOut->GetMenu()->actions())
    if (entry->text() == "Frame") frameEntry = entry;
  ASSERT_NE(frameEntry, nullptr);
  flyOut->MenuClick(frameEntry);
  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
  auto* component = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Name"));
  ASSERT_NE(component, nullptr);
  rFeatureNode* frame = component->FindNamedFeature("Frame");
  ASSERT_NE(frame, nullptr);

  // A click on it in the feature tree selects it: the status bar names it.
  QTreeWidget* tree = form->FrameFeature()->FeatureView;
  QTreeWidgetItem* item = form->FrameFeature()->ItemOf(frame);
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  auto* label = window->findChild<QLabel*>("SelItemLabel");
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == "Frame"; }, 5000)) << label->text().toStdString();
  zsapptest::Screenshot(window.get(), "statusrename-1-frame");

  // F2, the new name, Enter: the feature and the status bar take it.
  tree->setCurrentItem(item);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = tree->viewport()->findChild<QLineEdit*>()) != nullptr; }, 5000))
      << "F2 opened no editor";
  editor->selectAll();
  QTest::keyClicks(editor, "Gripper");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetName() == rString("Gripper"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == "Gripper"; }, 5000))
      << "the status bar still says " << label->text().toStdString();
  zsapptest::Screenshot(window.get(), "statusrename-2-renamed");

  // A name longer than the label's room ends in "..."; the label's tool tip
  // stays its hint.
  const QString ownTip = label->toolTip();
  EXPECT_EQ(ownTip, "Selected Item Name");
  const QString longName = "GripperFrameOfTheLeftHandToolChanger";
  tree->setCurrentItem(item);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = tree->viewport()->findChild<QLineEdit*>()) != nullptr; }, 5000));
  editor->selectAll();
  QTest::keyClicks(editor, longName);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == longName; }, 5000)) << label->text().toStdString();
  EXPECT_LT(label->width(), label->fontMetrics().horizontalAdvance(longName)) << "the name fits: no test";
  label->repaint();
  EXPECT_NE(static_cast<rElidedLabel*>(label)->ShownText(), longName) << "drawn whole: no test";
  EXPECT_EQ(label->toolTip(), ownTip);
  EXPECT_FALSE(zsapptest::Screenshot(window->statusBar(), "statusrename-2-long-name").isEmpty());
  frame->SetName("Gripper");
  manager.Execute("simCheckFeatureName", 0, new rTEventParam1<rFeatureNode*>(frame));
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == "Gripper"; }, 5000));
  EXPECT_EQ(label->toolTip(), ownTip);
  manager.Abort(true);
}

// The status bar's message line in a window narrower than its message: the
// message stays inside its panel and ends in "...", instead of running past
// the panel's edge. Screenshot:
// "statusrename-3-long-message".
TEST(StatusRenameDisplay, ALongMessageStaysInsideItsPanel) {
  zstest::TempDir tmp;
  auto window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(640, 600);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  rSimContext* sim = window->GetSimContext();
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  // An edit asked for while the cell runs is refused with a long message.
  sim->SetRunning(true);
  window->RunCommand("simPlugPlay");
  auto* status = window->findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  const QString message = status->text().trimmed();
  ASSERT_TRUE(message.startsWith("The layout cannot be edited")) << message.toStdString();
  QStatusBar* bar = window->statusBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->isVisible(); }, 5000));
  QCoreApplication::processEvents();
  const QRect inBar(status->mapTo(bar, QPoint(0, 0)), status->size());
  EXPECT_LE(inBar.right(), bar->width()) << "the message line runs past the status bar";
  const bool whole = status->width() >= status->fontMetrics().horizontalAdvance(status->text());
  EXPECT_FALSE(whole) << "the window (" << window->width() << " wide) has room for the whole message: no test";
  status->repaint();
  EXPECT_EQ(status->toolTip(), "") << "the message line has no tool tip";
  zsapptest::Screenshot(bar, "statusrename-3-long-message");
  sim->SetRunning(false);
  manager.Abort(true);
}

// The create window's trees over the real main window, driven by the mouse
// and keys: a double click on a feature opens its properties and starts no
// rename; a right click on a selected feature opens the tree's menu, not a
// text field's; F2 renames in place; "Slice
// Feature" greyed for a block with a feature below it says why, and
// "Collapse Feature" is offered; the properties dialogs of a feature and of
// a behaviour are as wide as their names and values, and the behaviour list
// shows a behaviour's name, not its class.
// A feature made on a link just made with "New Link" shows in the tree.
// Screenshots: "featuretree-1-dblclick", "featuretree-2-menu",
// "featuretree-3-slice", "featuretree-4-behaviour", "featuretree-5-newlink",
// "featuretree-6-feature-on-new-link".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "createwindowdesk.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "editors/robjectpanels.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/unitmain.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/unitcreate.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rgeoselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

class FeatureTreeDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormCreate\n");
    ASSERT_NO_FATAL_FAILURE(zsapptest::ShowCreateWindow(*window, form));
    features = form->FrameFeature();
    features->RunDialog = [](QDialog&) { return 1; };
    form->FrameFunctionality()->RunDialog = [](QDialog&) { return 1; };
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
    ASSERT_NO_FATAL_FAILURE(Run("rCmdFlyOutButtonFeatures", "Block"));
    dLogDialog::Default().ClearLog();
    component = dynamic_cast<rSimResource*>(features->GetShownNode());
    ASSERT_NE(component, nullptr);
    block = component->FindNamedFeature("Block");
    ASSERT_NE(block, nullptr);
    form->PageControl()->setCurrentIndex(0);
  }
  void TearDown() override { window.reset(); }

  void Run(const char* button, const char* caption) {
    auto* flyOut = form->findChild<rCmdFlyOutButton*>(button);
    ASSERT_NE(flyOut, nullptr) << button;
    for (QAction* entry : flyOut->GetMenu()->actions())
      if (entry->text() == caption) return flyOut->MenuClick(entry);
    FAIL() << "no entry " << caption;
  }
  QPoint At(rFeatureNode* feature) {
    QTreeWidgetItem* item = features->ItemOf(feature);
    EXPECT_NE(item, nullptr);
    if (!item) return {};
    features->FeatureView->scrollToItem(item);
    return features->FeatureView->visualItemRect(item).center();
  }
  QWidget* Viewport() const { return features->FeatureView->viewport(); }
  // An item editor the tree opened (a rename in place), if any.
  QLineEdit* OpenEditor() const {
    for (QLineEdit* e : features->FeatureView->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  // Waits out a rename that a click may have started.
  bool RenameStarts() const {
    return QTest::qWaitFor([this] { return OpenEditor() != nullptr; }, 3 * QApplication::doubleClickInterval());
  }
  // A right click on the feature as the window system gives it: the press,
  // the context menu request, the release.
  void RightClick(rFeatureNode* feature) {
    const QPoint at = At(feature);
    QTest::mousePress(Viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
    QApplication::sendEvent(Viewport(), &menu);
    QTest::mouseRelease(Viewport(), Qt::RightButton, {}, at);
  }
  // Selects the feature with a click, as the user does first: "Root" is
  // clicked before, so the click is a first one (a second click on a
  // selected feature renames it).
  void Select(rFeatureNode* feature) {
    QTreeWidgetItem* root = features->FeatureView->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, features->FeatureView->visualItemRect(root).center());
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(feature));
    EXPECT_TRUE(QTest::qWaitFor([&] { return features->GetCurrentFeature() == feature; }, 2000));
  }

  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  std::unique_ptr<TFormMain> window;
  TFormCreate* form = nullptr;
  TFrameFeature* features = nullptr;
  rSimResource* component = nullptr;
  rFeatureNode* block = nullptr;
};

TEST_F(FeatureTreeDisplay, ADoubleClickOpensThePropertiesAndStartsNoRename) {
  Select(block);
  ASSERT_FALSE(RenameStarts()) << "a first click renames";
  int dialogs = 0;
  bool renamedWhileOpen = false;
  QString caption;
  int width = 0, expected = -1;
  features->RunDialog = [&](QDialog& dialog) {
    ++dialogs;
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    caption = dialog.windowTitle();
    width = dialog.width();
    auto* panel = dialog.findChild<rFeaturePropertyPanel*>();
    auto* name = dialog.findChild<QLineEdit*>("EditName");
    if (panel && name) {
      const int sum = panel->GetNameWidth() +
                      std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
      expected = sum > 199 ? sum : 200;
    }
    renamedWhileOpen = RenameStarts();
    zsapptest::ScreenshotWith(window.get(), &dialog, "featuretree-1-dblclick");
    dialog.accept();
    return int(QDialog::Accepted);
  };
  QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, At(block));
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(renamedWhileOpen) << "the double click started a rename";
  EXPECT_FALSE(RenameStarts()) << "the double click started a rename";
  // As wide as the panel's names and the wider of the name and the values
  // (at least 200), whatever the caption.
  EXPECT_EQ(caption, "Properties of Block: rPrimitiveBoxFeature");
  EXPECT_EQ(width, expected);
}

TEST_F(FeatureTreeDisplay, ARightClickOnTheSelectedFeatureOpensTheTreesMenu) {
  Select(block);
  RightClick(block);
  EXPECT_TRUE(QTest::qWaitFor([&] { return features->PopupMenuFeature->isVisible(); }, 3000))
      << "the tree's menu did not open";
  EXPECT_FALSE(RenameStarts()) << "the right click started a rename";
  zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "featuretree-2-menu");
  features->PopupMenuFeature->hide();
  // A rename in place still starts from F2.
  QTest::keyClick(features->FeatureView, Qt::Key_F2);
  ASSERT_TRUE(RenameStarts()) << "F2 starts no rename";
  QTest::keyClick(OpenEditor(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return OpenEditor() == nullptr; }, 2000));
}

TEST_F(FeatureTreeDisplay, SliceSaysWhyItIsGreyedForABlockWithAFeatureBelowIt) {
  // A transform made while the block is selected goes below it.
  Select(block);
  ASSERT_NO_FATAL_FAILURE(Run("rCmdFlyOutButtonOperations", "Transform"));
  rFeatureNode* below = block->GetFirstChild();
  ASSERT_NE(below, nullptr) << "the transform did not go below the block";
  form->PageControl()->setCurrentIndex(0);
  Select(block);
  RightClick(block);
  ASSERT_TRUE(QTest::qWaitFor([&] { return features->PopupMenuFeature->isVisible(); }, 3000));
  QAction* slice = nullptr;
  QAction* collapse = nullptr;
  for (QAction* a : features->CommandActions()) {
    if (a->text() == "Slice Feature") slice = a;
    if (a->text() == "Collapse Feature") collapse = a;
  }
  ASSERT_NE(slice, nullptr);
  ASSERT_NE(collapse, nullptr);
  // One feature below the root: collapsing it is what the menu offers.
  EXPECT_TRUE(collapse->isEnabled());
  // A block is no geometry feature: slicing waits for its collapse, and
  // the entry says so where the user points.
  EXPECT_FALSE(slice->isEnabled());
  EXPECT_TRUE(slice->toolTip().contains("collapse")) << slice->toolTip().toStdString();
  EXPECT_TRUE(features->PopupMenuFeature->toolTipsVisible());
  zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "featuretree-3-slice");
  features->PopupMenuFeature->hide();
}

TEST_F(FeatureTreeDisplay, TheBehaviourListNamesTheBehaviourAndItsDialogIsAsWideAsItsNamesAndValues) {
  form->PageControl()->setCurrentIndex(1);
  TFrameFunctionality* behaviours = form->FrameFunctionality();
  QString caption;
  int width = 0, expected = -1;
  behaviours->RunDialog = [&](QDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    caption = dialog.windowTitle();
    width = dialog.width();
    auto* panel = dialog.findChild<rFunctionalityPropertyPanel*>();
    auto* name = dialog.findChild<QLineEdit*>("NameEdit");
    if (panel && name)
      expected = panel->GetNameWidth() +
                 std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
    zsapptest::ScreenshotWith(window.get(), &dialog, "featuretree-4-behaviour");
    dialog.accept();
    return int(QDialog::Accepted);
  };
  ASSERT_NO_FATAL_FAILURE(Run("rCmdFlyOutButtonInterfaces", "One to One Interface"));
  ASSERT_GT(behaviours->ListViewFunctionalities->topLevelItemCount(), 0);
  QTreeWidgetItem* row = behaviours->ListViewFunctionalities->topLevelItem(
      behaviours->ListViewFunctionalities->topLevelItemCount() - 1);
  // The command names it by the shipped language table's name for the
  // class, without its blanks; the Type column shows the table's name.
  EXPECT_EQ(row->text(0), "OnetoOneInterface");
  EXPECT_EQ(row->text(1), "One to One Interface");
  ASSERT_FALSE(caption.isEmpty()) << "no properties dialog";
  EXPECT_EQ(width, expected) << caption.toStdString();
}

// A link made with the node tree's "New Link" (its dialog closed with its
// Close button), then "Primitive Features" > "Block" from the fly-out's
// menu: the Node Feature Tree shows the link's root with the new block
// under it at once, without another node and the link clicked again.
TEST_F(FeatureTreeDisplay, AFeatureMadeOnALinkJustCreatedShowsInTheFeatureTree) {
  TFrameHierarchy* tree = form->FrameHierarchy();
  ASSERT_NE(tree, nullptr);
  // The component's block picked in the tree, as the user looked at it.
  ASSERT_NO_FATAL_FAILURE(Select(block));
  QTreeWidgetItem* componentItem = tree->ItemOf(component);
  ASSERT_NE(componentItem, nullptr);
  QWidget* nodes = tree->NodeView()->viewport();
  const QPoint onComponent = tree->NodeView()->visualItemRect(componentItem).center();

  // Right click on the component: the node tree's menu; "New Link" in it.
  auto* menu = tree->findChild<QMenu*>("NodeMenu");
  ASSERT_NE(menu, nullptr);
  QTest::mousePress(nodes, Qt::RightButton, {}, onComponent);
  QContextMenuEvent request(QContextMenuEvent::Mouse, onComponent, nodes->mapToGlobal(onComponent));
  QApplication::sendEvent(nodes, &request);
  QTest::mouseRelease(nodes, Qt::RightButton, {}, onComponent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << "no node menu";
  QAction* newLink = menu->findChild<QAction*>("NewLink1");
  ASSERT_NE(newLink, nullptr);
  bool closed = false;
  zsapptest::WhenModal("NodePropertiesDialog", [&](QWidget& dialog) {
    zsapptest::ScreenshotWith(window.get(), &dialog, "featuretree-5-newlink");
    auto* close = dialog.findChild<QPushButton*>("ButtonClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    closed = true;
  });
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(newLink).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000)) << "the link's dialog did not show";
  rSimNode* link = zsapptest::FindNode(component, "Link1");
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return features->GetShownNode() == link; }, 5000))
      << "the feature tree does not show the new link";

  // "Block" from the fly-out's menu, opened on its arrow.
  auto* flyOut = form->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonFeatures");
  ASSERT_NE(flyOut, nullptr);
  QAction* blockEntry = nullptr;
  for (QAction* entry : flyOut->GetMenu()->actions())
    if (entry->text() == "Block") blockEntry = entry;
  ASSERT_NE(blockEntry, nullptr);
  // The new feature's properties dialog opens as the program opens it, and
  // its Close button closes it.
  features->RunDialog = [](QDialog& dialog) { return dialog.exec(); };
  bool propertiesClosed = false;
  zsapptest::WhenModal("FeaturePropertiesDialog", [&](QWidget& dialog) {
    auto* close = dialog.findChild<QPushButton*>("ButtonClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    propertiesClosed = true;
  });
  bool picked = false;
  zsapptest::WhenPopup(flyOut->GetMenu(), [&](QMenu& entries) {
    QTest::mouseClick(&entries, Qt::LeftButton, {}, entries.actionGeometry(blockEntry).center());
    picked = true;
  });
  QTest::mouseClick(flyOut, Qt::LeftButton, {}, QPoint(flyOut->width() - 4, flyOut->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return picked; }, 10000)) << "the fly-out's menu did not open";
  ASSERT_TRUE(QTest::qWaitFor([&] { return propertiesClosed; }, 60000)) << "no properties dialog for the block";
  rRootFeature* root = link->Class()->GetRootFeature();
  ASSERT_NE(root, nullptr);
  rFeatureNode* made = root->GetFirstChild();
  ASSERT_NE(made, nullptr) << "no feature was made on the link";
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "featuretree-6-feature-on-new-link");

  EXPECT_EQ(features->GetShownRoot(), root);
  QTreeWidgetItem* shown = features->ItemOf(made);
  ASSERT_NE(shown, nullptr) << "the Node Feature Tree does not show the feature made on the link";
  EXPECT_EQ(shown->text(0).toStdString(), made->GetName().Str());
  EXPECT_EQ(features->FeatureView->topLevelItemCount(), 1);
  EXPECT_EQ(features->FeatureView->topLevelItem(0)->childCount(), 1);
}

}  // namespace

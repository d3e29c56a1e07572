// The properties dialog of a block, as the create window opens it right
// after "Block" made the block: the block's name and, below it, its length,
// width and height, every row on view; a length typed into its row makes
// the block that long in the view.
// Screenshots: "featureproperties-1-dialog", "featureproperties-2-longblock".
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "createwindowdesk.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "editors/rexpressionedit.h"
#include "editors/robjectpanels.h"
#include "editors/rreferenceedits.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/unitmain.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/unitcreate.h"
#include "ropenglpanel.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

// Follows one typed number from the properties dialog to the feature's parameter and on to the
// mesh. The test puts its own function in place of the dialog's run, so the dialog is shown,
// inspected and typed into without a modal loop. One menu click then creates the component and the
// block and calls that function. After it returns, the test reads the parameter text and measures
// the geometry that belongs to the block.
TEST(FeaturePropertiesDisplay, ABlocksLengthTypedIntoItsPropertiesShowsInTheView) {
  // Declared before the window, so the directory is still there while the window is destroyed.
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  auto window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormCreate\n");
  TFormCreate* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(zsapptest::ShowCreateWindow(*window, form));

  std::vector<std::string> rows;
  int dialogs = 0;
  // Returns a result code, so checks in here are EXPECT with an early Rejected; ASSERT needs a
  // function that returns nothing.
  form->FrameFeature()->RunDialog = [&](QDialog& dialog) {
    ++dialogs;
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* panel = dialog.findChild<rFeaturePropertyPanel*>("FeaturePropertyPanel");
    EXPECT_NE(panel, nullptr);
    if (!panel) return int(QDialog::Rejected);
    rExpressionVarEdit* length = nullptr;
    for (auto* row : panel->findChildren<rExpressionVarEdit*>()) {
      const std::string label = row->GetLabel()->text().toStdString();
      rows.push_back(label);
      // An empty visible region also catches a row that is shown but lies wholly outside its
      // parent's area, which isVisible would miss. A row cut off in part still passes.
      EXPECT_FALSE(row->visibleRegion().isEmpty()) << label << " is not on view";
      if (label == "Length") length = row;
    }
    zsapptest::ScreenshotWith(window.get(), &dialog, "featureproperties-1-dialog");
    EXPECT_NE(length, nullptr);
    if (!length) return int(QDialog::Rejected);
    rExpressionEdit* edit = length->GetExpressionEdit();
    edit->setFocus();
    // Without this the digits would be inserted into the old value instead of replacing it.
    edit->selectAll();
    QTest::keyClicks(edit, "2000");
    QTest::keyClick(edit, Qt::Key_Return);
    dialog.hide();
    return int(QDialog::Accepted);
  };

  // Nothing selected: "Block" asks, OK makes the component, and the block's
  // properties open.
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
  auto* flyOut = form->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonFeatures");
  ASSERT_NE(flyOut, nullptr);
  QAction* blockEntry = nullptr;
  for (QAction* entry : flyOut->GetMenu()->actions())
    if (entry->text() == "Block") blockEntry = entry;
  ASSERT_NE(blockEntry, nullptr);
  // The queued answer and RunDialog have to be in place by now: the click runs the whole creation,
  // dialog included, before it returns.
  flyOut->MenuClick(blockEntry);
  // Exactly one: a second dialog would add its labels to rows again.
  ASSERT_EQ(dialogs, 1);
  // Sorted, so the order of the rows in the dialog is not checked. The name is not among them
  // because only rExpressionVarEdit rows are collected.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Height", "Length", "Width"}));

  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
  auto* component = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Name"));
  ASSERT_NE(component, nullptr);
  rFeatureNode* block = component->FindNamedFeature("Block");
  ASSERT_NE(block, nullptr);
  // Compares the text as typed, so "2000.0" would fail here although the length is the same.
  EXPECT_EQ(block->GetParameter("Length").Str(), "2000");
  rGeoContainer* shown = block->GetRootFeature()->GetGeometry();
  ASSERT_NE(shown, nullptr);
  // Stays -1 if no set belongs to the block, so the comparison below fails instead of passing by
  // chance.
  double length = -1.0;
  for (int i = 0; i < shown->Count(); ++i)
    if (rGeoSet* set = shown->GetSet(i); set->GetFeatureObject() == block) {
      rVector min, max;
      set->GetBoundingBox(min, max);
      // An extent, so the block's place does not matter: 0 to 2000 and -1000 to 1000 both give
      // 2000. With several sets of the block the last one counts.
      length = max.x - min.x;
    }
  EXPECT_DOUBLE_EQ(length, 2000.0);

  window->GetGraphicsFrame()->RequestFillWorld();
  ASSERT_TRUE(zsapptest::WaitForFrame(window->GetGraphicsFrame()->GetPanel()));
  zsapptest::Screenshot(window.get(), "featureproperties-2-longblock");
}

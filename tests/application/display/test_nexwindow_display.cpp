// The controller window docked in the main window on the sample robot cell,
// on a real display, against a scripted controller: the robot's billboard
// is clicked in the 3D view and binds the window, the poll fills the program
// panel, the program's data file in a temporary tree gives the programs and
// positions, a base dragged in the view goes "Modified" and after "To NEX"
// "Synchronized"; a link added to the robot in the create window gets its
// billboard when the window is shown again. Screenshots: "nexwindow-1-bound",
// "nexwindow-2-modified", "nexwindow-3-synchronized",
// "nexwindow-4-link-created", "nexwindow-5-unbound",
// "nexwindow-6-no-program".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "commandwidgets/rcmdflyoutbutton.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/unitcreate.h"
#include "nex/rnexbillboards.h"
#include "nextestsupport.h"
#include "ropenglpanel.h"
#include "scene/rmaterial.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rsimnodeselection.h"
#include "view3d/rcgraphicsframe.h"

using zsapptest::NexScript;

namespace {

using NexWindowDisplay = zsapptest::NexDisplayFixture;

}  // namespace

TEST_F(NexWindowDisplay, BindByTheBillboardPollAndWriteADraggedBaseBack) {
  AddLink(robot);
  WriteDat("cell.dat",
           "DEFDAT CELL\r\nDECL E6POS XPICK={X 300.0,Y 0.0,Z 400.0}\r\nDECL FDAT FPICK={TOOL_NO 1,BASE_NO 2,IPO_FRAME #BASE}\r\n"
           "DECL E6POS XPLACE={X 200.0,Y 300.0,Z 300.0}\r\nENDDAT\r\n");
  WriteDat("service/home.dat", "DEFDAT HOME\r\n");
  script.program = "cell";
  script.positions["cell/xpick"] = NexScript::E6(300, 0, 400);
  script.positions["cell/xplace"] = NexScript::E6(200, 300, 300);
  script.baseKnown[2] = true;
  script.bases[2][0] = 500.0;
  script.bases[2][2] = 200.0;
  ASSERT_NO_FATAL_FAILURE(Show());
  window->resize(1400, 900);
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));

  // The normal picture's tile, unlit and opaque in its middle.
  ASSERT_NO_FATAL_FAILURE(ClickBillboardOf(robot));
  EXPECT_TRUE(script.connected);

  // The poll runs on its timer and fills the panel.
  script.variables["$OV_PRO"] = "$OV_PRO = 30";
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->Control("LabelSpeed")->property("text").toString() == "Speed 30%"; },
                              5000));
  ASSERT_EQ(nex->ListViewPrograms()->count(), 2);
  ASSERT_EQ(nex->ListViewPositions()->topLevelItemCount(), 2);
  EXPECT_EQ(nex->ListViewPositions()->topLevelItem(0)->text(2), "BASE[2]");
  // The window ticked its hidden show boxes itself when the link connected:
  // the controller's bases and tools are listed.
  EXPECT_TRUE(static_cast<QCheckBox*>(nex->Control("CheckBoxShowBases"))->isChecked());
  EXPECT_TRUE(static_cast<QCheckBox*>(nex->Control("CheckBoxShowTools"))->isChecked());
  ASSERT_EQ(nex->ListViewBases()->topLevelItemCount(), 16);
  EXPECT_EQ(nex->ListViewBases()->topLevelItem(1)->text(0), "BASE[2]");
  EXPECT_EQ(nex->ListViewTools()->topLevelItemCount(), 16);
  Frame();
  zsapptest::Screenshot(window.get(), "nexwindow-1-bound");

  // Base 2 is picked from its row and dragged with the frame command.
  auto* pages = nex->findChild<QTabWidget*>("PageControlData");
  pages->setCurrentIndex(0);
  QTreeWidget* bases = nex->ListViewBases();
  bases->setCurrentItem(bases->topLevelItem(1));
  ASSERT_TRUE(Manager().Execute("nexBaseTranslate", 0, nullptr));
  auto* translate = dynamic_cast<rTranslateCommand*>(Manager().ResolveCommand("simTranslate"));
  ASSERT_NE(translate, nullptr);
  ASSERT_TRUE(translate->IsActive());
  const rVector from = nex->Billboards()->BaseElement(robot, 2)->GetWorldMatrix().GetP();
  translate->UpdateWorldPosition(from + rVector(0.0, 250.0, 0.0));
  Manager().Abort();
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Modified");
  EXPECT_EQ(bases->topLevelItem(1)->checkState(0), Qt::Checked);
  Frame();
  zsapptest::Screenshot(window.get(), "nexwindow-2-modified");

  QTest::mouseClick(nex->findChild<QPushButton*>("ButtonDownloadBases"), Qt::LeftButton);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Synchronized");
  EXPECT_NEAR(script.bases[2][1], 250.0, 1e-6);
  Frame();
  zsapptest::Screenshot(window.get(), "nexwindow-3-synchronized");
}

// The robot has no link while the window is shown; the user adds one in the
// create window (its behaviour fly-out "Logic Executors", "NEX1 Connection")
// and the robot's billboard shows in the view from the window's next
// showing on, clickable, without the layout being saved and opened again.
TEST_F(NexWindowDisplay, ALinkAddedInTheCreateWindowGetsItsBillboardAtTheWindowsNextShowing) {
  auto* create = qobject_cast<TFormCreate*>(window->OpenToolForm("FormCreate"));
  ASSERT_NE(create, nullptr);
  create->FrameFunctionality()->RunDialog = [](QDialog&) { return 1; };  // the new behaviour's properties: OK
  ASSERT_NO_FATAL_FAILURE(Show());
  window->resize(1400, 900);
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  ASSERT_EQ(FindNexConnection(robot), nullptr);
  EXPECT_FALSE(nex->Billboards()->HasBillboard(robot));
  const QImage without = Frame();

  auto* nodes =
      dynamic_cast<rSimNodeSelection*>(Manager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  ASSERT_NE(nodes, nullptr);
  nodes->SetCurrentNode(robot);
  QCoreApplication::processEvents();
  auto* flyOut = create->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonExecutors");
  ASSERT_NE(flyOut, nullptr);
  ASSERT_TRUE(flyOut->isEnabled());
  QAction* entry = nullptr;
  for (QAction* a : flyOut->GetMenu()->actions())
    if (a->text() == "NEX1 Connection") entry = a;
  ASSERT_NE(entry, nullptr);
  flyOut->MenuClick(entry);
  rNex1Connection* link = FindNexConnection(robot);
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(nex->Billboards()->HasBillboard(robot)) << "a billboard before the window was shown again";

  nex->FormHide();
  nex->FormShow();
  ASSERT_TRUE(nex->Billboards()->HasBillboard(robot));
  nodes->SetCurrentNode(nullptr);
  const QPoint at = BillboardAt(robot);
  ASSERT_FALSE(at.isNull());
  // Without a skin the billboard is a plain square: drawn, without a picture.
  EXPECT_EQ(nex->Billboards()->GetMaterial(rNexBillboards::Normal)->GetTexture1(), nullptr);
  EXPECT_GT(Changed(without, Frame(), at, 10), 100) << "the new link's billboard is not drawn";
  zsapptest::Screenshot(window.get(), "nexwindow-4-link-created");
  // A click on it binds the window to the robot.
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  EXPECT_EQ(nex->GetBoundResource(), robot);
  EXPECT_NE(nex->GetLink(), nullptr);
}

// The robot is bound by its billboard and its controller runs a program:
// bases and tools are listed. The controller then unloads its program
// ("P_FREE"): the lists empty; the transfer buttons stay enabled, as they
// are while the link is connected, and the window shows no text of its own.
// A program loaded again leaves them empty until the window binds again.
// A mode the controller does
// not give shows as a dash, as it does before a link.
TEST_F(NexWindowDisplay, AControllerWithoutAProgramEmptiesItsListsAndKeepsTheTransfers) {
  AddLink(robot);
  WriteDat("cell.dat", "DEFDAT CELL\r\nENDDAT\r\n");
  script.program = "cell";
  script.state = rNex1Connection::ProgramStop;
  script.baseKnown[2] = true;
  ASSERT_NO_FATAL_FAILURE(Show());
  window->resize(1400, 900);
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  auto* mode = nex->findChild<QComboBox*>("ComboBoxMode");
  auto* proMode = nex->findChild<QComboBox*>("ComboBoxProMode");
  ASSERT_TRUE(mode && proMode);
  for (QComboBox* box : {mode, proMode}) {
    EXPECT_EQ(box->currentIndex(), -1) << "a mode before any controller gave one";
    EXPECT_EQ(box->placeholderText(), "-");
  }
  zsapptest::Screenshot(window.get(), "nexwindow-5-unbound");

  ASSERT_NO_FATAL_FAILURE(ClickBillboardOf(robot));
  auto* pages = nex->findChild<QTabWidget*>("PageControlData");
  pages->setCurrentIndex(0);
  QWidget* fromNex = nex->Control("ButtonUploadBases");
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->ListViewBases()->topLevelItemCount() == 16; }, 5000));
  EXPECT_EQ(mode->currentText(), "#EX");
  EXPECT_TRUE(fromNex->isEnabled());

  script.state = rNex1Connection::ProgramFree;
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->ListViewBases()->topLevelItemCount() == 0; }, 5000));
  EXPECT_EQ(nex->ListViewTools()->topLevelItemCount(), 0);
  EXPECT_EQ(nex->findChild<QLabel*>("StaticTextLinkStatus"), nullptr);
  for (const char* name : {"ButtonUploadBases", "ButtonDownloadBases", "ButtonUploadTools", "ButtonDownloadTools"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(nex->Control(name)->isEnabled());
  }
  // The controller answers a mode the window does not know.
  script.variables["$MODE_OP"] = "$MODE_OP = #XYZ";
  ASSERT_TRUE(QTest::qWaitFor([&] { return mode->currentIndex() == -1; }, 5000));
  Frame();
  zsapptest::Screenshot(window.get(), "nexwindow-6-no-program");

  // A program loaded afterwards leaves the lists empty until the window
  // binds again.
  script.state = rNex1Connection::ProgramStop;
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetProgramState() == rNex1Connection::ProgramStop; }, 5000));
  EXPECT_EQ(nex->ListViewBases()->topLevelItemCount(), 0);
  EXPECT_TRUE(fromNex->isEnabled());
}

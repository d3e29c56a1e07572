// The controller window with the robot's real link against the loopback
// controller (nexpeer, its own process): the billboard click binds and
// connects, the poll fills the program panel from the controller, a
// temporary ".dat" tree gives the programs and the positions read from the
// controller, a base dragged in the view goes "Modified" and after "To NEX"
// "Synchronized"; a controller that stops answering never holds the poll.
// Screenshots: "nexpeerwindow-1-bound",
// "nexpeerwindow-2-modified", "nexpeerwindow-3-synchronized".
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <chrono>

#include "nexpeerfixture.h"
#include "nextestsupport.h"
#include "ropenglpanel.h"
#include "service/rdragcommands.h"
#include "view3d/rcgraphicsframe.h"

namespace {

class NexPeerWindowDisplay : public zsapptest::NexDisplayFixture {
 protected:
  void SetUp() override {
    NEX_NEEDS_PRIVATE_PORTMAPPER();
    ASSERT_TRUE(peer.Start());
    setUp = true;
    ASSERT_NO_FATAL_FAILURE(NexWindowFixture::SetUp());
    nex->MakeLink = rNewConnectionLink;  // the robot's own link
  }
  void TearDown() override {
    if (setUp) NexDisplayFixture::TearDown();  // the link disconnects with the window
  }
  NexPeer peer;
  bool setUp = false;
};

}  // namespace

TEST_F(NexPeerWindowDisplay, BindByTheBillboardPollAndWriteADraggedBaseBack) {
  rNex1Connection* link = AddLink(robot);
  for (auto* v : {&link->LocalIpVar(), &link->VxWorksIpVar(), &link->TavIpVar()}) v->SetValue(rString("127.0.0.1"));
  link->ProgramRootVar().SetValue(rString(tmp.Path().string().c_str()));
  WriteDat("cell.dat",
           "DEFDAT CELL\r\nDECL E6POS XPICK={X 300.0,Y 0.0,Z 400.0}\r\n"
           "DECL FDAT FPICK={TOOL_NO 1,BASE_NO 2,IPO_FRAME #BASE}\r\nENDDAT\r\n");
  WriteDat("service/home.dat", "DEFDAT HOME\r\n");
  ASSERT_NO_FATAL_FAILURE(Show());
  window->resize(1400, 900);
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));

  const QPoint at = Centre(Frame(), qRgb(80, 100, 130));
  ASSERT_FALSE(at.isNull()) << "the robot's billboard is not drawn";
  const qreal ratio = Panel()->devicePixelRatioF();
  const QPoint logical(int(at.x() / ratio), int(at.y() / ratio));
  zsapptest::Hover(Panel(), logical);
  QTest::mouseClick(Panel(), Qt::LeftButton, Qt::NoModifier, logical);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetBoundResource() == robot; }, 5000));
  ASSERT_TRUE(link->IsConnected()) << link->GetLastMessage().c_str();
  EXPECT_TRUE(peer.WaitLog("1 127.0.0.1"));

  // The controller starts without a program ("P_FREE"): the poll empties
  // the frames. Reset on the controller, the poll follows it, and the
  // user picks the program again.
  ASSERT_EQ(nex->ListViewPrograms()->count(), 2);
  ASSERT_NE(nex->ListViewPrograms()->currentItem(), nullptr);
  EXPECT_EQ(nex->ListViewPrograms()->currentItem()->text(), "cell");
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetProgramState() == rNex1Connection::ProgramFree; }, 5000));
  ASSERT_EQ(link->Procedure17(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetProgramState() == rNex1Connection::ProgramReset; }, 5000));
  EXPECT_TRUE(peer.WaitLog("27 $PRO_MODE1"));
  EXPECT_EQ(nex->Control("StaticTextProcName")->property("text").toString(), "CELL");
  nex->ListViewPrograms()->setCurrentRow(0);
  nex->ListViewPrograms()->setCurrentRow(1);
  ASSERT_EQ(nex->ListViewPositions()->topLevelItemCount(), 1);
  EXPECT_EQ(nex->ListViewPositions()->topLevelItem(0)->text(0), "PICK");
  EXPECT_EQ(nex->ListViewPositions()->topLevelItem(0)->text(2), "BASE[2]");
  EXPECT_TRUE(peer.WaitLog("10 cell/xpick"));
  static_cast<QCheckBox*>(nex->Control("CheckBoxShowBases"))->setChecked(true);
  nex->CheckBoxShowBasesClick();
  Frame();
  zsapptest::Screenshot(window.get(), "nexpeerwindow-1-bound");

  nex->findChild<QTabWidget*>("PageControlData")->setCurrentIndex(0);
  QTreeWidget* bases = nex->ListViewBases();
  ASSERT_EQ(bases->topLevelItemCount(), 16);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Synchronized");
  bases->setCurrentItem(bases->topLevelItem(1));
  ASSERT_TRUE(Manager().Execute("nexBaseTranslate", 0, nullptr));
  auto* translate = dynamic_cast<rTranslateCommand*>(Manager().ResolveCommand("simTranslate"));
  ASSERT_NE(translate, nullptr);
  const rVector from = nex->Billboards()->BaseElement(robot, 2)->GetWorldMatrix().GetP();
  translate->UpdateWorldPosition(from + rVector(0.0, 250.0, 0.0));
  Manager().Abort();
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Modified");
  Frame();
  zsapptest::Screenshot(window.get(), "nexpeerwindow-2-modified");

  QTest::mouseClick(nex->findChild<QPushButton*>("ButtonDownloadBases"), Qt::LeftButton);
  EXPECT_TRUE(peer.WaitLog("5 2"));
  ASSERT_EQ(bases->topLevelItemCount(), 16);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Synchronized");
  Frame();
  zsapptest::Screenshot(window.get(), "nexpeerwindow-3-synchronized");
}

// A controller that stops answering holds the window's poll once, for the
// link's short budget; later ticks send nothing until the retry is due, the
// panel says the controller is not answering, and the poll goes on when it
// answers again.
TEST_F(NexPeerWindowDisplay, AControllerThatStopsAnsweringNeverHoldsThePoll) {
  rNex1Connection* link = AddLink(robot);
  for (auto* v : {&link->LocalIpVar(), &link->VxWorksIpVar(), &link->TavIpVar()}) v->SetValue(rString("127.0.0.1"));
  ASSERT_NO_FATAL_FAILURE(Show());
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  ASSERT_TRUE(link->IsConnected()) << link->GetLastMessage().c_str();
  QWidget* name = nex->Control("StaticTextProcName");
  nex->ProcTimerTimer();
  EXPECT_EQ(name->property("text").toString(), "CELL");

  ASSERT_EQ(peer.Command("hang 30"), "hung");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) nex->ProcTimerTimer();
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Waiting for the controller instead would take the 30 s of its hang.
  EXPECT_LT(held, 10.0);
  EXPECT_EQ(name->property("text").toString(), "NEX Controller not answering");
  EXPECT_TRUE(link->IsConnected());

  ASSERT_EQ(peer.Command("hang 0"), "hung");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        nex->ProcTimerTimer();
        return name->property("text").toString() == "CELL";
      },
      15000));
}

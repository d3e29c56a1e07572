// The controller window with the robot's real link against the loopback
// controller (nexpeer, its own process): the billboard click binds and
// connects, the poll fills the program panel from the controller, a
// temporary ".dat" tree gives the programs and the positions read from the
// controller, a base dragged in the view goes "Modified" and after "To NEX"
// "Synchronized"; a controller that holds a call never holds the poll past
// the link's short budget, nor do the simulation's calls, and a portmapper
// that never answers never holds the connect past its budget.
// Screenshots: "nexpeerwindow-0-unconnected", "nexpeerwindow-1-bound",
// "nexpeerwindow-2-modified", "nexpeerwindow-3-synchronized",
// "nexpeerwindow-4-dropped".
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "messagecollector.h"
#include "nexpeerfixture.h"
#include "nextestsupport.h"
#include "ropenglpanel.h"
#include "service/rdragcommands.h"
#include "simulation/functionality/rsimevent.h"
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

  ASSERT_NO_FATAL_FAILURE(ClickBillboardOf(robot));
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
  // "P_FREE" cleared the window's show boxes, and a program loaded
  // afterwards leaves them so: the bases come back with a binding anew
  // (the billboard clicked twice), which reads the controller's bases.
  auto* showBases = static_cast<QCheckBox*>(nex->Control("CheckBoxShowBases"));
  EXPECT_FALSE(showBases->isChecked());
  EXPECT_EQ(nex->ListViewBases()->topLevelItemCount(), 0);
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  ASSERT_EQ(nex->GetBoundResource(), nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  ASSERT_EQ(nex->GetBoundResource(), robot);
  ASSERT_TRUE(link->IsConnected()) << link->GetLastMessage().c_str();
  EXPECT_TRUE(showBases->isChecked());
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

// A controller that holds a call, however it does it (it stops answering,
// it trickles its reply one byte every 0.5 s, or it answers other
// transactions every 0.2 s), holds the window's poll for the link's short
// budget at most in all; the link is dropped and says so in the message
// panel. Clicking the billboard twice connects again.
TEST_F(NexPeerWindowDisplay, AControllerThatHoldsACallDropsTheLinkAndTheLinkSaysSo) {
  rNex1Connection* link = AddLink(robot);
  for (auto* v : {&link->LocalIpVar(), &link->VxWorksIpVar(), &link->TavIpVar()}) v->SetValue(rString("127.0.0.1"));
  ASSERT_NO_FATAL_FAILURE(Show());
  zstest::MessageCollector messages({.current = true});
  QWidget* name = nex->Control("StaticTextProcName");
  Frame();
  zsapptest::Screenshot(window.get(), "nexpeerwindow-0-unconnected");
  struct Case {
    const char* command;
    const char* answer;
    const char* release;  // what frees the peer again
  };
  const Case cases[] = {{"hang 30", "hung", "hang 0"}, {"drip", "armed", "drip ended"},
                        {"foreign", "armed", "foreign ended"}};
  bool shot = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    ASSERT_NO_FATAL_FAILURE(Click(robot));
    ASSERT_EQ(nex->GetBoundResource(), robot);
    ASSERT_TRUE(link->IsConnected()) << link->GetLastMessage().c_str();
    nex->ProcTimerTimer();
    EXPECT_EQ(name->property("text").toString(), "CELL");
    messages.texts.clear();

    ASSERT_EQ(peer.Command(k.command), k.answer);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) nex->ProcTimerTimer();
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A bound on a hang, not a speed: the controller would hold the poll
    // for 30 s, or for as long as it goes on.
    EXPECT_LT(held, 5.0);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(nex->ProcTimer()->isActive());
    EXPECT_FALSE(nex->Control("ComboBoxMode")->isEnabled());
    EXPECT_TRUE(messages.Has("The controller did not answer in time; the link was dropped")) << messages.All();
    if (!shot) {
      Frame();
      zsapptest::Screenshot(window.get(), "nexpeerwindow-4-dropped");
      shot = true;
    }

    // Unbound, and the peer serves again before the next connect.
    ASSERT_NO_FATAL_FAILURE(Click(robot));
    ASSERT_EQ(nex->GetBoundResource(), nullptr);
    if (std::string(k.release).rfind("hang", 0) == 0)
      ASSERT_EQ(peer.Command(k.release), "hung");
    else
      ASSERT_TRUE(peer.WaitLog(k.release));
  }
}

// The simulation's own calls on the controller (its start, halt, continue
// and close, forwarded) are bounded as the window's are: against a
// controller that holds the call, however it does it, each returns within
// the link's short budget, the link is dropped and the message panel and
// the window say so.
TEST_F(NexPeerWindowDisplay, TheSimulationsCallsOnAHoldingControllerDropTheLinkAndSaySo) {
  rNex1Connection* link = AddLink(robot);
  for (auto* v : {&link->LocalIpVar(), &link->VxWorksIpVar(), &link->TavIpVar()}) v->SetValue(rString("127.0.0.1"));
  ASSERT_NO_FATAL_FAILURE(Show());
  zstest::MessageCollector messages({.current = true});
  rSimEvent::Type type;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* mode;
  };
  const Case cases[] = {
      {"start", [&] { link->ProcessEvent(nullptr, &type); }, "drip"},
      {"halt", [&] { link->Halt(nullptr); }, "foreign"},
      {"continue", [&] { link->Continue(nullptr); }, "empty-fragments"},
      {"close", [&] { link->Close(nullptr); }, "empty-records"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(Click(robot));
    ASSERT_EQ(nex->GetBoundResource(), robot);
    ASSERT_TRUE(link->IsConnected()) << link->GetLastMessage().c_str();
    messages.texts.clear();
    link->SetForwarding(true);
    ASSERT_EQ(peer.Command(k.mode), "armed");
    const auto start = std::chrono::steady_clock::now();
    k.call();
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A bound on a hang, not a speed: the call time-out is 25 s, and the
    // controller goes on for two minutes.
    EXPECT_LT(held, 10.0);
    // The drop comes through the main thread's queue.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link->IsConnected(); }, 10000));
    EXPECT_TRUE(link->WasDropped());
    EXPECT_TRUE(messages.Has("The controller did not answer in time; the link was dropped")) << messages.All();
    nex->ProcTimerTimer();
    EXPECT_FALSE(nex->Control("ComboBoxMode")->isEnabled());

    // Unbound, and the peer serves again before the next connect.
    ASSERT_NO_FATAL_FAILURE(Click(robot));
    ASSERT_EQ(nex->GetBoundResource(), nullptr);
    ASSERT_TRUE(peer.WaitLog(std::string(k.mode) + " ended"));
  }
}

// Connecting waits for the controller's host a short while at most: a
// portmapper that takes the connection and never answers holds the click
// on the billboard for the link's connect budget, not the call time-out.
TEST_F(NexPeerWindowDisplay, ConnectingToAPortmapperThatNeverAnswersEndsByTheConnectBudget) {
  const char* portmapper = std::getenv("ZS_NEX_PORTMAPPER_PID");
  if (!portmapper || std::atoi(portmapper) <= 1) GTEST_SKIP() << "the private portmapper's pid is not known";
  rNex1Connection* link = AddLink(robot);
  for (auto* v : {&link->LocalIpVar(), &link->VxWorksIpVar(), &link->TavIpVar()}) v->SetValue(rString("127.0.0.1"));
  ASSERT_NO_FATAL_FAILURE(Show());
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(111);
  auto answers = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool made = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0) close(fd);
    return made;
  };
  // In place of the portmapper: listening, so connections are made, but
  // nothing is ever read or sent. A fresh portmapper follows for the tests
  // after this one, however it ends (none of them needs the state server's
  // registrations, which go with the old one).
  struct Silent {
    std::function<bool()> answers;
    int fd = -1;
    ~Silent() {
      if (fd >= 0) close(fd);
      const pid_t fresh = fork();
      if (fresh == 0) {
        execlp("rpcbind", "rpcbind", "-f", "-w", (char*)nullptr);
        _exit(127);
      }
      if (fresh > 0) setenv("ZS_NEX_PORTMAPPER_PID", std::to_string(fresh).c_str(), 1);
      EXPECT_TRUE(NexPeer::WaitFor(answers));
    }
  } silent{answers};
  kill(pid_t(std::atoi(portmapper)), SIGTERM);
  ASSERT_TRUE(NexPeer::WaitFor([&] { return !answers(); }));
  silent.fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent.fd, 0);
  const int one = 1;
  setsockopt(silent.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(0, bind(silent.fd, reinterpret_cast<const sockaddr*>(&at), sizeof at));
  ASSERT_EQ(0, listen(silent.fd, 8));

  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(held, 10.0);  // a bound on a hang: the call time-out is 25 s
  EXPECT_EQ(nex->GetBoundResource(), robot);
  EXPECT_FALSE(link->IsConnected());
  EXPECT_FALSE(nex->Control("ComboBoxMode")->isEnabled());
}

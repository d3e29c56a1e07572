/*
 * A test fills in a NexScript; the window then calls its link like a live one, and ScriptedNexLink
 * answers from the script and logs into it what it was told to do. SetUp of NexWindowFixture
 * installs the MakeLink factory, which gives each link a reference to the fixture's one script, so
 * all links share one state. A test then adds links to components, shows the window and presses a
 * billboard. NexDisplayFixture adds rendered frames: it finds the billboard in panel coordinates
 * and compares pixels around it.
 */
#pragma once
// The controller window inside a real main window on the sample robot cell,
// with a scripted controller in place of the link: what the controller
// answers is set in NexScript, what the window sent is read back from it.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "nex/rnexlink.h"
#include "nex/unitnex.h"
#include "ropenglpanel.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "view3d/rcgraphicsframe.h"

namespace zsapptest {

struct NexScript {
  bool connected = false;
  bool receiving = false;
  // Connect leaves the link unconnected (the controller was not reached).
  bool connectFails = false;
  // The link was dropped: the controller held a call past its time.
  bool dropped = false;
  int connects = 0;
  int disconnects = 0;
  rString host = "10.1.2.3";
  rString root;
  rString path = "/R1/Program/";
  int state = 0;
  rString program = "prog1";
  rString mode = "#GO";
  double cycle = 1.54;
  int clientStatus = 0;
  rString lastMessage = "refused";
  int moveResult = 0;
  // Round trip of each poll call in microseconds (benchmarks).
  int latencyMicros = 0;
  // The values are whole replies, name and equals sign included. WriteVariable does not change
  // them, so a read after a write gives the old reply until the test sets a new one.
  std::map<std::string, std::string> variables{{"$OV_PRO", "$OV_PRO = 75"}, {"$MODE_OP", "$MODE_OP = #EX"}};
  std::vector<std::pair<std::string, std::string>> writes;
  // Moves, procedures, forwarding and cycle resets share this list, so their order among each
  // other can be checked; variable, frame and position writes are not in it.
  std::vector<std::string> calls;
  std::vector<NexPosition> moves;
  // Bases and tools are numbered from 1 to 16; 17 slots let the number index directly, and slot 0
  // stays unused.
  bool baseKnown[17] = {};
  double bases[17][6] = {};
  bool toolKnown[17] = {};
  double tools[17][6] = {};
  // "module/name" lower-cased -> record
  std::map<std::string, NexPosition> positions;
  std::vector<std::pair<std::string, NexPosition>> positionWrites;
  rSimRobotController* controller = nullptr;

  static NexPosition E6(double x, double y, double z, int s = 2) {
    NexPosition p;
    p.type = nex::kPositionE6;
    p.axes[0].value = x;
    p.axes[1].value = y;
    p.axes[2].value = z;
    p.s.value = s;
    return p;
  }
};

class ScriptedNexLink : public rNexLink {
 public:
  explicit ScriptedNexLink(NexScript& s) : s_(s) {}
  // A peer's round trip (benchmarks only).
  void Wait() {
    if (s_.latencyMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(s_.latencyMicros));
  }
  bool IsConnected() override { return s_.connected; }
  bool IsReceiving() override { return s_.receiving; }
  bool WasDropped() override { return s_.dropped; }
  // The drop mark goes even when the attempt fails: with connectFails set, connects still rises,
  // while connected and dropped both end up false.
  void Connect() override {
    ++s_.connects;
    s_.connected = !s_.connectFails;
    s_.dropped = false;
  }
  void Disconnect() override {
    ++s_.disconnects;
    s_.connected = false;
  }
  rString GetHost() override { return s_.host; }
  rString GetProgramRoot() override { return s_.root; }
  rString GetProgramPath() override { return s_.path; }
  rSimRobotController* GetController() override { return s_.controller; }
  void SetForwarding(bool on) override { s_.calls.push_back(on ? "forward on" : "forward off"); }
  int PollProgramState() override {
    Wait();
    return s_.state;
  }
  double GetCycleTime() override { return s_.cycle; }
  void ResetCycleTime() override { s_.calls.push_back("reset time"); }
  rString GetProgramName() override { return s_.program; }
  rString GetProgramMode() override { return s_.mode; }
  int GetClientStatus() override { return s_.clientStatus; }
  rString GetLastMessage() override { return s_.lastMessage; }
  // The first argument is ignored and the name must match in case, unlike position records. An
  // unknown name gives -103 and leaves value untouched.
  int ReadVariable(const char*, const char* name, rString& value) override {
    Wait();
    auto it = s_.variables.find(name);
    if (it == s_.variables.end()) return -103;
    value = it->second.c_str();
    return 0;
  }
  int WriteVariable(const char*, const char* name, const char* value) override {
    s_.writes.emplace_back(name, value);
    return 0;
  }
  int ReadPositionRecord(const char* module, const char* name, NexPosition* p) override {
    auto it = s_.positions.find(Key(module, name));
    if (it == s_.positions.end()) return -105;
    *p = it->second;
    return 0;
  }
  int WritePositionRecord(const char* module, const char* name, const NexPosition* p) override {
    s_.positionWrites.emplace_back(Key(module, name), *p);
    // Stored as well as logged, so a later ReadPositionRecord returns what was written.
    s_.positions[Key(module, name)] = *p;
    return 0;
  }
  int GetBaseValue(int n, double f[6]) override { return Frame(s_.baseKnown, s_.bases, n, f); }
  int SetBaseValue(int n, const double f[6]) override { return Store(s_.baseKnown, s_.bases, n, f); }
  int GetToolValue(int n, double f[6]) override { return Frame(s_.toolKnown, s_.tools, n, f); }
  int SetToolValue(int n, const double f[6]) override { return Store(s_.toolKnown, s_.tools, n, f); }
  // The current tool and base are fixed at number 1, so a test that needs them sets tools[1] with
  // toolKnown[1], or bases[1] with baseKnown[1].
  int GetCurrentTool(double f[6]) override { return Frame(s_.toolKnown, s_.tools, 1, f); }
  int GetCurrentBase(double f[6]) override { return Frame(s_.baseKnown, s_.bases, 1, f); }
  int MovePtp(const NexPosition* p) override { return Move("ptp", p); }
  int MoveLin(const NexPosition* p) override { return Move("lin", p); }
  int MoveHome() override { return Move("home", nullptr); }
  int Procedure14() override { return Call("14"); }
  int Procedure16() override { return Call("16"); }
  int Procedure17() override { return Call("17"); }

  static std::string Key(const char* module, const char* name) {
    // Module "Main" and name "XHome" give "main/xhome". A test that fills positions directly has
    // to use the lower-case form, or the lookup misses.
    return rString((rString(module) + "/" + name).c_str()).Lower().c_str();
  }

 private:
  int Frame(bool* known, double (*frames)[6], int n, double f[6]) {
    // The range is tested before known[n] is read, so -1 or 17 cannot index outside the arrays. On
    // refusal f keeps its old contents.
    if (n < 1 || n > 16 || !known[n]) return -105;
    for (int i = 0; i < 6; ++i) f[i] = frames[n][i];
    return 0;
  }
  int Store(bool* known, double (*frames)[6], int n, const double f[6]) {
    if (n < 1 || n > 16) return -104;
    known[n] = true;
    for (int i = 0; i < 6; ++i) frames[n][i] = f[i];
    return 0;
  }
  int Move(const char* what, const NexPosition* p) {
    s_.calls.push_back(what);
    // MoveHome passes null and adds to calls alone: after ptp, home and lin, calls has three
    // entries and moves two. The move is logged even when moveResult reports a failure.
    if (p) s_.moves.push_back(*p);
    return s_.moveResult;
  }
  int Call(const char* what) {
    s_.calls.push_back(what);
    return 0;
  }
  NexScript& s_;
};

// The main window on samples/robotcell.nwm with the controller window open
// (not shown until Show), its links scripted by script.
class NexWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    // The confirmed hosts are kept per process, not per window, so they are cleared before and
    // after each test to keep one test's state out of the next.
    TFormNex::ForgetConfirmedHosts();
    dLogDialog::Default().ClearLog();
    zstest::WriteFile(tmp / "p.ini", "[P]\n");
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    const rUri uri(("file://" + zstest::SamplePath("robotcell.nwm")).c_str());
    ASSERT_TRUE(Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)));
    Manager().ClearWorldModified();
    nex = qobject_cast<TFormNex*>(window->OpenToolForm("FormNex"));
    ASSERT_NE(nex, nullptr);
    // Has to be set before the window makes a link. The connection passed in is ignored: whichever
    // component is linked, the same script answers.
    nex->MakeLink = [this](rNex1Connection*) { return std::make_unique<ScriptedNexLink>(script); };
    robot = dynamic_cast<rSimResource*>(FindNode(World(), "Robot1"));
    ASSERT_NE(robot, nullptr);
    script.controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    ASSERT_NE(script.controller, nullptr);
    script.root = rString(tmp.Path().string().c_str());
  }
  void TearDown() override {
    // googletest runs TearDown even when SetUp stopped at a failed assertion, so nothing here may
    // rely on nex, robot or the controller having been found.
    if (window) {
      window->GetSimContext()->SetRunning(false);
      Manager().Abort(true);
    }
    // The window goes here and not with the members: script is declared last and so destroyed
    // first, and links must not outlive the script they refer to.
    window.reset();
    dLogDialog::Default().ClearLog();
    TFormNex::ForgetConfirmedHosts();
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimNode* World() { return window->GetSimContext()->Simulation.GetWorld(); }
  // Gives component a link to its controller (the robot's own).
  rNex1Connection* AddLink(rSimResource* component) {
    auto* link = new rNex1Connection;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to return
    // the link.
    EXPECT_TRUE(component->AddFunctionality(link));
    link->ControllerVar().Set(script.controller);
    return link;
  }
  void Show() {
    window->DockToolForm(nex);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    nex->raise();
    QCoreApplication::processEvents();
    // If showing has not set the flag by now, FormShow is run by hand, so that its work is done
    // before the test goes on.
    if (!nex->IsVisibleFlag()) nex->FormShow();
  }
  // The billboard click: the handle command's press on the component's
  // billboard.
  void Click(rSimResource* component) {
    rDsgGroup* b = nex->Billboards()->GetBillboard(component);
    ASSERT_NE(b, nullptr);
    nex->Billboards()->PickSet(b->GetGeoContainer()->GetSet(0));
  }
  void WriteDat(const std::string& relative, const std::string& text) {
    const std::filesystem::path file = tmp.Path() / "R1" / "Program" / relative;
    std::filesystem::create_directories(file.parent_path());
    zstest::WriteFile(file.string(), text);
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormNex* nex = nullptr;
  rSimResource* robot = nullptr;
  NexScript script;
};

// The controller window over the sample cell in a real 3D view: frames of
// the view and where a colour shows in them.
class NexDisplayFixture : public NexWindowFixture {
 protected:
  rOpenGLPanel* Panel() { return window->GetGraphicsFrame()->GetPanel(); }
  QImage Frame() {
    // The grab has to follow a finished render; without the wait it could show the view as it was
    // before the latest change.
    window->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(Panel()));
    return Panel()->grabFramebuffer();
  }
  // Where the view draws the robot's billboard, in the panel's own
  // coordinates (null when it has none).
  QPoint BillboardAt(rSimResource* robot) {
    rDsgGroup* sign = nex->Billboards()->GetBillboard(robot);
    if (!sign) return QPoint();
    // The image is dropped; the call is made for its render, so that the position is read from a
    // view that has been drawn.
    Frame();
    double x = -1, y = -1;
    if (!window->GetGraphicsFrame()->GetWindowData().WorldToWindow(sign->GetTransforms()->GetWorldMatrix().GetP(), x,
                                                                    y))
      return QPoint();
    return QPoint(int(std::lround(x)), int(std::lround(y)));
  }
  // Pixels of the square of side 2 * half around at (panel coordinates)
  // that differ between two frames.
  int Changed(const QImage& a, const QImage& b, QPoint at, int half = 20) {
    const qreal ratio = Panel()->devicePixelRatioF();
    // The frames are in device pixels: at ratio 2 the panel point (100, 50) is (200, 100) in the
    // image. half is not scaled, so the default covers 40 by 40 image pixels at any ratio.
    const QPoint c(int(at.x() * ratio), int(at.y() * ratio));
    int n = 0;
    // Points outside either image are skipped, so a square that reaches over the edge compares
    // fewer pixels.
    for (int y = c.y() - half; y < c.y() + half; ++y)
      for (int x = c.x() - half; x < c.x() + half; ++x)
        if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  }
  // Clicks the robot's billboard where the view draws it, as a user does,
  // and waits until the window is bound to the robot. Call with
  // ASSERT_NO_FATAL_FAILURE.
  void ClickBillboardOf(rSimResource* robot) {
    const QPoint logical = BillboardAt(robot);
    ASSERT_FALSE(logical.isNull()) << "the robot has no billboard in the view";
    zsapptest::Hover(Panel(), logical);
    QTest::mouseClick(Panel(), Qt::LeftButton, Qt::NoModifier, logical);
    // The binding may come after the click returns, so events are run for up to 5 seconds until it
    // shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetBoundResource() == robot; }, 5000));
  }
};

}  // namespace zsapptest

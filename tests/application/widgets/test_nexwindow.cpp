// The controller window against a scripted controller: binding by the
// billboard and on a layout's arrival (asked before calling the host), the
// poll that fills the program panel and follows the program state, the
// check at simulation start, the frame lists' transfers and the motions;
// and the readings of the controller's answers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commands/rfirecommand.h"
#include "mainwindow/rappcontext.h"
#include "messagecollector.h"
#include "nextestsupport.h"
#include "scene/rframe.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "service/rselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/mechanism/rkinchain.h"

using zsapptest::NexScript;

namespace {

class NexWindow : public zsapptest::NexWindowFixture {
 protected:
  QString Text(const char* name) { return static_cast<QLabel*>(nex->Control(name))->text(); }
  bool Enabled(const char* name) { return nex->Control(name)->isEnabled(); }
  // Bound, connected and polled once.
  void BindAndPoll() {
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_NO_FATAL_FAILURE(Click(robot));
    ASSERT_TRUE(script.connected);
    nex->ProcTimerTimer();
  }
  bool Running() { return window->GetSimContext()->GetRunning(); }
  // Where the robot's flange is, in its world base.
  rMatrix FlangeInWorldBase() {
    rSimBaseFrame base, tool;
    base.Node().Set(script.controller->GetWorldBaseNode());
    tool.Node().Set(script.controller->GetFlangeNode());
    std::unique_ptr<rJointSet> point(script.controller->CreatePoint());
    auto* chain = dynamic_cast<rKinChain*>(point.get());
    if (!chain) return rMatrix();
    chain->ReadFromController();
    chain->SetBase(&base);
    chain->SetTool(&tool);
    chain->Forward();
    return chain->GetTarget();
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const dLogDialog::Record& r : dLogDialog::Default().Log()) out.push_back(r.text.c_str());
    return out;
  }
};

}  // namespace

TEST_F(NexWindow, ItsSelectionsAreFoundByTheirNames) {
  rSelectionPool* pool = window->GetCommandManager()->GetManager().GetSelectionPool();
  ASSERT_NE(nullptr, pool);
  struct Case {
    const char* name;
    const char* classId;
  };
  const Case cases[] = {{"Nex1ConnectionSelection", "NexConnectionSelection"},
                        {"Nex1Connections", "NexConnectionSelection"},
                        {"NexConnectionSelection", "NexConnectionSelection"},
                        {"NexBaseSelection", "NexBaseSelection"},
                        {"NexToolSelection", "NexToolSelection"},
                        {"NexPositionSelection", "NexPositionSelection"}};
  for (const Case& c : cases) {
    rSelection* s = pool->GetSelection(c.name);
    ASSERT_NE(nullptr, s) << c.name;
    EXPECT_STREQ(c.classId, s->GetClass()) << c.name;
  }
}

// The program panel's labels carry the design's captions, the two unused
// move-time controls among them, hidden.
TEST_F(NexWindow, TheProgramPanelLabelsCarryTheirCaptions) {
  const struct {
    const char* name;
    const char* caption;
    bool shown;
  } labels[] = {{"LabelProcName", "Proc Name", true},   {"LabelMotionTime", "Motion Time", true},
                {"LabelMode", "Op. Mode", true},         {"LabelProMode", "Pro. Mode", true},
                {"LabelMoveTime", "Move Time", false},
                {"StaticTextMoveTime", "", false}};
  for (const auto& l : labels) {
    auto* label = nex->findChild<QLabel*>(l.name);
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->text().toStdString(), l.caption) << l.name;
    EXPECT_EQ(label->isVisibleTo(nex), l.shown) << l.name;
  }
}

TEST_F(NexWindow, ABillboardClickBindsAndConnectsAndASecondClickUnbinds) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(Show());
  EXPECT_EQ(Text("LabelSpeed"), "Speed 100%");
  // Only the linked component carries a billboard.
  EXPECT_EQ(nex->Billboards()->Components(), std::vector<rSimResource*>{robot});
  EXPECT_FALSE(Enabled("ComboBoxMode"));

  ASSERT_NO_FATAL_FAILURE(Click(robot));
  EXPECT_EQ(nex->GetBoundResource(), robot);
  EXPECT_EQ(script.connects, 1);
  EXPECT_TRUE(Boxes().empty()) << "a click is the user's own choice: nothing is asked";
  for (const char* tagged : {"ComboBoxMode", "ComboBoxProMode", "TrackBarSpeed", "ListViewBases",
                             "ButtonDownloadPositions", "CheckBoxShowTools"})
    EXPECT_TRUE(Enabled(tagged)) << tagged;
  EXPECT_TRUE(nex->ProcTimer()->isActive());
  // The frame elements hang under the robot's base and flange.
  EXPECT_NE(nex->Billboards()->BaseElement(robot, 16), nullptr);
  EXPECT_NE(nex->Billboards()->ToolSet(robot), nullptr);
  // Their layers hang under the robot frames, which the status bar's switch
  // of all frames hides.
  for (const char* layer : {"NexBases", "NexTools", "NexPositions"})
    EXPECT_EQ(rLayerControl::FindLayer(layer)->parent, rLayerControl::FindLayer("RobotFrames")) << layer;

  ASSERT_NO_FATAL_FAILURE(Click(robot));
  EXPECT_EQ(nex->GetBoundResource(), nullptr);
  EXPECT_EQ(script.disconnects, 1);
  EXPECT_FALSE(Enabled("ComboBoxMode"));
  EXPECT_FALSE(nex->ProcTimer()->isActive());

  // Hiding takes every billboard away; showing makes them again.
  nex->FormHide();
  EXPECT_EQ(nex->Billboards()->GetCount(), 0);
  nex->FormShow();
  EXPECT_EQ(nex->Billboards()->GetCount(), 1);
}

// Connecting and disconnecting report through the link (the message panel):
// the window shows no text of its own for them, whether nothing is bound,
// the link connected, dropped or failed to connect. The Tag-1 controls, the
// six transfer buttons among them, follow the link alone: enabled while it
// is connected, also while the controller runs no program ("P_FREE").
// Another context taking over while the window stays in front of its tab
// group hides its content: billboards and frames go.
// Billboards are made when the window is shown and for components that
// enter the world: a link the create window adds to a component already in
// the world shows its billboard from the window's next showing on.
TEST_F(NexWindow, ALinkAddedToAComponentInTheWorldGetsItsBillboardAtTheNextShowing) {
  ASSERT_NO_FATAL_FAILURE(Show());
  ASSERT_FALSE(nex->Billboards()->HasBillboard(robot));
  const int before = robot->Functionalities().count;
  FireCommandWithTextAndNode(Manager(), "simCreateFunctionalityToNode", "rNex1Connection", robot);
  ASSERT_EQ(robot->Functionalities().count, before + 1);
  ASSERT_NE(dynamic_cast<rNex1Connection*>(robot->Functionalities().tail), nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(nex->Billboards()->HasBillboard(robot)) << "a billboard came with the command";
  nex->FormHide();
  nex->FormShow();
  EXPECT_TRUE(nex->Billboards()->HasBillboard(robot));
}

TEST_F(NexWindow, ItsContextDeactivatedHidesItsBillboards) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(Show());
  window->ActivateFormContext(nex);
  ASSERT_NE(window->GetCurrentAppContext(), nullptr);
  ASSERT_EQ(window->GetCurrentAppContext()->GetRegName(), rString("Nex"));
  ASSERT_NE(nex->Billboards()->GetBillboard(robot), nullptr);
  window->ActivateFormContext(window.get());  // the main window's default context
  EXPECT_TRUE(nex->isVisible());
  EXPECT_FALSE(nex->IsVisibleFlag());
  EXPECT_EQ(nex->Billboards()->GetBillboard(robot), nullptr);
  EXPECT_TRUE(nex->Billboards()->Components().empty());
}

TEST_F(NexWindow, ConnectingShowsNoMessageOfTheWindowsOwnAndTheTransfersFollowTheLinkAlone) {
  const char* const transfers[] = {"ButtonUploadBases", "ButtonDownloadBases", "ButtonUploadTools",
                                   "ButtonDownloadTools", "ButtonUploadPositions", "ButtonDownloadPositions"};
  // The texts the window shows besides the program panel's labels.
  const std::set<QString> panel = {"LabelProcName", "StaticTextProcName", "LabelMotionTime", "StaticTextMotionTime",
                                   "LabelMode",     "LabelProMode",       "LabelSpeed"};
  auto ownTexts = [&] {
    std::vector<std::string> out;
    for (QLabel* label : nex->findChildren<QLabel*>())
      if (label->isVisibleTo(nex) && !label->text().isEmpty() && !panel.count(label->objectName()))
        out.push_back(label->objectName().toStdString() + ": " + label->text().toStdString());
    return out;
  };
  auto transfersEnabled = [&](bool on) {
    for (const char* name : transfers) EXPECT_EQ(Enabled(name), on) << name;
  };
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(Show());
  EXPECT_EQ(ownTexts(), std::vector<std::string>{}) << "unbound";
  transfersEnabled(false);

  ASSERT_NO_FATAL_FAILURE(Click(robot));
  ASSERT_TRUE(script.connected);
  EXPECT_EQ(ownTexts(), std::vector<std::string>{}) << "connected";
  transfersEnabled(true);

  script.state = rNex1Connection::ProgramFree;
  nex->ProcTimerTimer();
  ASSERT_EQ(nex->GetProgramState(), rNex1Connection::ProgramFree);
  EXPECT_EQ(ownTexts(), std::vector<std::string>{}) << "no program";
  transfersEnabled(true);

  script.connected = false;
  script.dropped = true;
  nex->ProcTimerTimer();
  EXPECT_EQ(ownTexts(), std::vector<std::string>{}) << "dropped";
  EXPECT_FALSE(Enabled("ComboBoxMode"));
  EXPECT_FALSE(nex->ProcTimer()->isActive());

  ASSERT_NO_FATAL_FAILURE(Click(robot));  // unbinds
  script.connectFails = true;
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  EXPECT_EQ(nex->GetBoundResource(), robot);
  EXPECT_EQ(ownTexts(), std::vector<std::string>{}) << "failed to connect";
  transfersEnabled(false);
}

TEST_F(NexWindow, AComponentArrivingWithALinkIsBoundButItsHostIsCalledOnlyWithConsent) {
  ASSERT_NO_FATAL_FAILURE(Show());
  AddLink(robot);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  nex->OnResourceAdded(robot);
  EXPECT_EQ(nex->GetBoundResource(), robot);
  EXPECT_EQ(script.connects, 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("10.1.2.3"), std::string::npos) << Boxes()[0];
  EXPECT_FALSE(Enabled("ComboBoxMode"));

  // Agreeing connects and remembers the host: it is not asked for again.
  nex->OnResourceRemoved(robot);
  EXPECT_EQ(nex->GetBoundResource(), nullptr);
  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  nex->OnResourceAdded(robot);
  EXPECT_EQ(script.connects, 1);
  nex->OnResourceRemoved(robot);
  dLogDialog::Default().ClearLog();
  nex->OnResourceAdded(robot);
  EXPECT_EQ(script.connects, 2);
  EXPECT_TRUE(Boxes().empty());
}

// A host text with line breaks in it is one host: the question shows all
// of it on one line, and agreeing remembers that text whole, so a host
// named after a line break is asked for as any other.
TEST_F(NexWindow, AHostWithLineBreaksIsAskedForAndRememberedWhole) {
  ASSERT_NO_FATAL_FAILURE(Show());
  AddLink(robot);
  const std::string joined = "plc-7.example" + std::string(80, '\n') + "10.66.6.6";
  script.host = rString(joined.c_str());
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  nex->OnResourceAdded(robot);
  EXPECT_EQ(script.connects, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string question = Boxes()[0];
  EXPECT_NE(question.find("plc-7.example"), std::string::npos) << question;
  EXPECT_NE(question.find("10.66.6.6"), std::string::npos) << question;
  EXPECT_EQ(std::count(question.begin(), question.end(), '\n'), 1) << "the host runs over several lines: " << question;

  struct Step {
    const char* what;
    std::string host;
    bool asked;
  } steps[] = {
      {"the address after the line breaks is another host", "10.66.6.6", true},
      {"so is the name before them", "plc-7.example", true},
      {"the whole text was agreed to", joined, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    nex->OnResourceRemoved(robot);
    dLogDialog::Default().ClearLog();
    script.host = rString(step.host.c_str());
    const int before = script.connects;
    if (step.asked) dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
    nex->OnResourceAdded(robot);
    EXPECT_EQ(Boxes().size(), step.asked ? 1u : 0u);
    EXPECT_EQ(script.connects, before + (step.asked ? 0 : 1));
  }
}

TEST_F(NexWindow, ThePollFillsTheProgramPanelAndTheProgramsPositions) {
  AddLink(robot);
  WriteDat("prog1.dat",
           "DEFDAT PROG1\r\nDECL E6POS XP1={X 1.0,Y 2.0,Z 3.0}\r\nDECL FDAT FP1={TOOL_NO 1,BASE_NO 3,IPO_FRAME #BASE}\r\n"
           "DECL E6POS XP2={X 4.0}\r\nDECL FDAT FP2={BASE_NO 20,IPO_FRAME #BASE}\r\nENDDAT\r\n");
  WriteDat("Main.dat", "DEFDAT MAIN\r\n");
  WriteDat("sub/prog3.dat", "DEFDAT PROG3\r\n");
  WriteDat("notes.txt", "not a program");
  script.positions["prog1/xp1"] = NexScript::E6(10, 20, 30);
  script.positions["prog1/p2"] = NexScript::E6(40, 0, 0);  // known without its X
  script.program = "PROG1";
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());

  EXPECT_EQ(Text("StaticTextProcName"), "PROG1");
  EXPECT_EQ(Text("StaticTextMotionTime"), "1.5");
  EXPECT_EQ(static_cast<QSlider*>(nex->Control("TrackBarSpeed"))->value(), 75);
  EXPECT_EQ(Text("LabelSpeed"), "Speed 75%");
  EXPECT_EQ(static_cast<QComboBox*>(nex->Control("ComboBoxMode"))->currentText(), "#EX");
  EXPECT_EQ(static_cast<QComboBox*>(nex->Control("ComboBoxProMode"))->currentText(), "#GO");
  EXPECT_TRUE(script.writes.empty()) << "the window's own updates are not sent back";

  QStringList programs;
  for (int i = 0; i < nex->ListViewPrograms()->count(); ++i) programs << nex->ListViewPrograms()->item(i)->text();
  EXPECT_EQ(programs, (QStringList{"sub/prog3", "main", "prog1"}));
  ASSERT_NE(nex->ListViewPrograms()->currentItem(), nullptr);
  EXPECT_EQ(nex->ListViewPrograms()->currentItem()->text(), "prog1");
  // The current program's picture is image 0, the others' image 1.
  EXPECT_EQ(nex->ListViewPrograms()->currentItem()->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(nex->ListViewPrograms()->item(1)->data(Qt::UserRole).toInt(), 1);

  QTreeWidget* positions = nex->ListViewPositions();
  ASSERT_EQ(positions->topLevelItemCount(), 2);
  EXPECT_EQ(positions->topLevelItem(0)->text(0), "P1");
  EXPECT_EQ(positions->topLevelItem(0)->text(2), "BASE[3]");
  EXPECT_EQ(positions->topLevelItem(0)->text(1), "Synchronized");
  EXPECT_EQ(positions->topLevelItem(1)->text(2), "BASE[0]") << "BASE_NO 20 leaves the position where it was";
  rNexPosition* p1 = nex->FindPosition("P1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->frame.GetSet(), nex->Billboards()->PositionSet(robot, 3));

  // Answers that do not hold a value keep what is shown.
  script.variables["$OV_PRO"] = "$OV_PRO=40";
  script.variables["$MODE_OP"] = "$MODE_OP = #XX";
  nex->ProcTimerTimer();
  EXPECT_EQ(static_cast<QSlider*>(nex->Control("TrackBarSpeed"))->value(), 75);
  EXPECT_EQ(static_cast<QComboBox*>(nex->Control("ComboBoxMode"))->currentIndex(), -1);

  // An override the bar cannot show puts the bar at its end, and the label
  // says where the bar stands.
  script.variables["$OV_PRO"] = "$OV_PRO = 0";
  script.variables["$MODE_OP"] = "$MODE_OP = #T2";
  nex->ProcTimerTimer();
  EXPECT_EQ(static_cast<QSlider*>(nex->Control("TrackBarSpeed"))->value(), 1);
  EXPECT_EQ(Text("LabelSpeed"), "Speed 1%");

  // A dropped link empties the panel's texts and lists; the mode boxes keep
  // the modes last read.
  script.connected = false;
  nex->ProcTimerTimer();
  EXPECT_EQ(Text("StaticTextProcName"), "");
  EXPECT_EQ(static_cast<QComboBox*>(nex->Control("ComboBoxMode"))->currentText(), "#T2");
  EXPECT_EQ(static_cast<QComboBox*>(nex->Control("ComboBoxProMode"))->currentText(), "#GO");
}

// The controller changing program selects the listed program whose caption
// is its name lower-cased (a Main.dat is "main", though never marked as the
// current one when the list is read); the list stays as it was read.
TEST_F(NexWindow, AProgramTheControllerChangesToIsSelectedInTheListAsRead) {
  AddLink(robot);
  WriteDat("prog1.dat", "DEFDAT PROG1\r\nDECL E6POS XP1={X 1.0}\r\nENDDAT\r\n");
  WriteDat("Main.dat", "DEFDAT MAIN\r\nENDDAT\r\n");
  script.positions["prog1/xp1"] = NexScript::E6(10, 20, 30);
  script.program = "PROG1";
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  ASSERT_NE(nex->ListViewPrograms()->currentItem(), nullptr);
  ASSERT_EQ(nex->ListViewPrograms()->currentItem()->text(), "prog1");
  ASSERT_EQ(nex->ListViewPositions()->topLevelItemCount(), 1);

  WriteDat("prog4.dat", "DEFDAT PROG4\r\n");
  script.program = "MAIN";
  nex->ProcTimerTimer();
  EXPECT_EQ(Text("StaticTextProcName"), "MAIN");
  QStringList programs;
  for (int i = 0; i < nex->ListViewPrograms()->count(); ++i) programs << nex->ListViewPrograms()->item(i)->text();
  EXPECT_EQ(programs, (QStringList{"main", "prog1"}));
  ASSERT_NE(nex->ListViewPrograms()->currentItem(), nullptr);
  EXPECT_EQ(nex->ListViewPrograms()->currentItem()->text(), "main");
  // The image of the current program moved with the selection.
  EXPECT_EQ(nex->ListViewPrograms()->currentItem()->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(nex->ListViewPrograms()->item(1)->data(Qt::UserRole).toInt(), 1);
  EXPECT_EQ(nex->ListViewPositions()->topLevelItemCount(), 0) << "the positions of prog1 went";
}

// Binding copies at most 255 characters of the program name; every poll
// then shows the name as the controller gives it, however long.
TEST_F(NexWindow, TheProgramNameIsCutAtBindingAndShownWholeByThePoll) {
  AddLink(robot);
  const std::string longName(300, 'P');
  script.program = longName.c_str();
  ASSERT_NO_FATAL_FAILURE(Show());
  ASSERT_NO_FATAL_FAILURE(Click(robot));
  EXPECT_EQ(Text("StaticTextProcName").toStdString(), longName.substr(0, 255));
  nex->ProcTimerTimer();
  EXPECT_EQ(Text("StaticTextProcName").toStdString(), longName);
  const std::string other = longName + "Q";
  script.program = other.c_str();
  nex->ProcTimerTimer();
  EXPECT_EQ(Text("StaticTextProcName").toStdString(), other);
}

// A first binding builds and lists the controller's bases and tools; after
// a switch from one robot to another they stay empty, and a poll in any
// state does not bring them back.
TEST_F(NexWindow, BasesAndToolsAreBuiltOnAFirstBindingOnly) {
  auto* robot2 = dynamic_cast<rSimResource*>(zsapptest::FindNode(World(), "Robot2"));
  ASSERT_NE(robot2, nullptr);
  AddLink(robot);
  AddLink(robot2);
  script.baseKnown[2] = true;
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  auto* showBases = static_cast<QCheckBox*>(nex->Control("CheckBoxShowBases"));
  EXPECT_TRUE(showBases->isChecked());
  EXPECT_EQ(nex->ListViewBases()->topLevelItemCount(), 16);
  EXPECT_GT(nex->ListViewTools()->topLevelItemCount(), 0);

  ASSERT_NO_FATAL_FAILURE(Click(robot2));
  ASSERT_EQ(nex->GetBoundResource(), robot2);
  EXPECT_EQ(nex->ListViewBases()->topLevelItemCount(), 0);
  EXPECT_EQ(nex->ListViewTools()->topLevelItemCount(), 0);

  // "P_FREE" clears the boxes; a program loaded afterwards leaves them so.
  script.state = rNex1Connection::ProgramFree;
  nex->ProcTimerTimer();
  EXPECT_FALSE(showBases->isChecked());
  script.state = rNex1Connection::ProgramReset;
  script.program = "PROG1";
  nex->ProcTimerTimer();
  EXPECT_FALSE(showBases->isChecked());
  EXPECT_EQ(nex->ListViewBases()->topLevelItemCount(), 0);
}

// Two files of the current program's name: the first is selected, the
// other is marked as current too.
TEST_F(NexWindow, EveryFileOfTheCurrentProgramsNameIsMarked) {
  AddLink(robot);
  WriteDat("a/main.dat", "DEFDAT MAIN\r\nENDDAT\r\n");
  WriteDat("b/main.dat", "DEFDAT MAIN\r\nENDDAT\r\n");
  WriteDat("other.dat", "DEFDAT OTHER\r\nENDDAT\r\n");
  script.program = "MAIN";
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  QListWidget* programs = nex->ListViewPrograms();
  ASSERT_EQ(programs->count(), 3);
  ASSERT_NE(programs->currentItem(), nullptr);
  EXPECT_EQ(programs->currentItem()->text(), "a/main");
  EXPECT_EQ(programs->item(0)->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(programs->item(1)->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(programs->item(2)->data(Qt::UserRole).toInt(), 1);
}

// The list shows every program lower-cased, and a program chosen there
// loads the positions of its own file whatever the case of the file's name
// or folder: the exact name first, else the first case variant in name
// order (a choice among several is said).
TEST_F(NexWindow, AProgramChosenInTheListLoadsThePositionsOfItsFileWhateverItsCase) {
  AddLink(robot);
  WriteDat("Main.dat", "DEFDAT MAIN\r\nDECL E6POS XMAINPOS={X 1.0}\r\nENDDAT\r\n");
  WriteDat("Sub/Prog2.DAT", "DECL E6POS XP2={X 1.0}\r\n");
  WriteDat("cell.dat", "DECL E6POS XEXACT={X 1.0}\r\n");
  WriteDat("Cell.dat", "DECL E6POS XOTHER={X 1.0}\r\n");
  WriteDat("Twin.dat", "DECL E6POS XMIXED={X 1.0}\r\n");
  WriteDat("TWIN.dat", "DECL E6POS XUPPER={X 1.0}\r\n");
  for (const char* key : {"main/xmainpos", "sub/prog2/xp2", "cell/xexact", "cell/xother", "twin/xmixed", "twin/xupper"})
    script.positions[key] = NexScript::E6(10, 20, 30);
  script.program = "PROG9";
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  QListWidget* programs = nex->ListViewPrograms();
  ASSERT_EQ(programs->currentItem(), nullptr);

  struct Case {
    const char* caption;
    const char* position;  // the one position its file declares
    bool said;             // a message names the choice
  };
  const Case cases[] = {
      {"main", "MAINPOS", false},
      {"sub/prog2", "P2", false},
      {"cell", "EXACT", false},  // "cell.dat" itself, not "Cell.dat"
      {"twin", "UPPER", true},   // no "twin.dat": "TWIN.dat" comes before "Twin.dat"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const QList<QListWidgetItem*> items = programs->findItems(c.caption, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty());
    zstest::MessageCollector messages{{.current = true}};
    programs->scrollToItem(items.front());
    QTest::mouseClick(programs->viewport(), Qt::LeftButton, {}, programs->visualItemRect(items.front()).center());
    ASSERT_EQ(programs->currentItem(), items.front());
    QTreeWidget* positions = nex->ListViewPositions();
    ASSERT_EQ(positions->topLevelItemCount(), 1);
    EXPECT_EQ(positions->topLevelItem(0)->text(0).toStdString(), c.position);
    EXPECT_EQ(positions->topLevelItem(0)->text(1), "Synchronized");
    EXPECT_EQ(messages.Has("differ only by case"), c.said) << messages.All();
    if (c.said) {
      EXPECT_TRUE(messages.Has("TWIN.dat is taken")) << messages.All();
    }
  }
}

TEST_F(NexWindow, ChoosingInAModeBoxHoldsThePollOffAndTheChoiceIsSent) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  auto* mode = static_cast<QComboBox*>(nex->Control("ComboBoxMode"));
  ASSERT_EQ(mode->currentText(), "#EX");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), mode->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(mode, &press);
  mode->hidePopup();
  script.variables["$MODE_OP"] = "$MODE_OP = #T1";
  nex->ProcTimerTimer();
  EXPECT_EQ(mode->currentText(), "#EX");
  emit mode->activated(3);
  ASSERT_EQ(script.writes.size(), 1u);
  EXPECT_EQ(script.writes[0], (std::pair<std::string, std::string>{"$MODE_OP", "#AUT"}));
  nex->ProcTimerTimer();
  EXPECT_EQ(mode->currentText(), "#T1");
}

TEST_F(NexWindow, TheSimulationFollowsTheControllersProgramState) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  script.calls.clear();
  script.state = rNex1Connection::ProgramActive;
  nex->ProcTimerTimer();
  EXPECT_TRUE(Running());
  // Forwarding is off while the window itself runs the simulation.
  EXPECT_EQ(script.calls, (std::vector<std::string>{"forward off", "forward on"}));
  script.state = rNex1Connection::ProgramStop;
  nex->ProcTimerTimer();
  EXPECT_FALSE(Running());
  // Staying stopped keeps stopping a simulation the user starts.
  window->GetSimContext()->SetRunning(true);
  nex->ProcTimerTimer();
  EXPECT_FALSE(Running());

  // A link that went down stops the poll and empties the panel.
  script.connected = false;
  nex->ProcTimerTimer();
  EXPECT_FALSE(nex->ProcTimer()->isActive());
  EXPECT_EQ(Text("StaticTextProcName"), "");
  EXPECT_FALSE(Enabled("ComboBoxMode"));
}

TEST_F(NexWindow, AStartTheControllerCannotFollowIsStoppedAndSaysWhy) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  script.receiving = true;
  struct Case {
    int state;
    const char* box;  // null: no box
  };
  const Case cases[] = {{rNex1Connection::ProgramEnd, "Program reached the end."},
                        {rNex1Connection::ProgramFree, "No NEX Program loaded."},
                        {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    script.state = c.state;
    nex->ProcTimerTimer();
    window->GetSimContext()->SetRunning(false);
    dLogDialog::Default().ClearLog();
    window->GetSimContext()->SetRunning(true);
    EXPECT_FALSE(Running());
    EXPECT_EQ(nex->GetProgramState(), 0);
    if (c.box) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].rfind(c.box, 0), 0u) << Boxes()[0];
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
  }
  // The controller running its program lets the start through.
  script.state = rNex1Connection::ProgramActive;
  nex->ProcTimerTimer();
  window->GetSimContext()->SetRunning(false);
  window->GetSimContext()->SetRunning(true);
  EXPECT_TRUE(Running());
}

TEST_F(NexWindow, AMovedBaseIsModifiedUntilToNexWritesIt) {
  AddLink(robot);
  script.baseKnown[2] = true;
  script.bases[2][0] = 100.0;
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  // The window ticked its hidden show box itself when the link connected.
  EXPECT_TRUE(static_cast<QCheckBox*>(nex->Control("CheckBoxShowBases"))->isChecked());
  QTreeWidget* bases = nex->ListViewBases();
  ASSERT_EQ(bases->topLevelItemCount(), 16);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Synchronized");
  EXPECT_EQ(bases->topLevelItem(0)->text(1), "Undefined");

  // "From NEX" on an unticked row reads nothing.
  rNexBase* base2 = nex->FrameLists()->Base(2);
  ASSERT_NE(base2, nullptr);
  base2->editMatrix->SetPosition(150.0, 0.0, 0.0);
  nex->OnFrameModified(base2);
  EXPECT_EQ(bases->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Modified");
  // The base's element carries it in the view.
  EXPECT_DOUBLE_EQ(nex->Billboards()->BaseElement(robot, 2)->GetTransforms()->GetLocalMatrix().GetP().x, 150.0);

  nex->ButtonDownloadBasesClick();
  EXPECT_DOUBLE_EQ(script.bases[2][0], 150.0);
  EXPECT_EQ(bases->topLevelItem(1)->text(1), "Synchronized");
  EXPECT_EQ(bases->topLevelItem(1)->checkState(0), Qt::Unchecked);
}

// Bases and tools the controller does not give keep their rows
// ("Undefined") but are not drawn: no BASE[n] at the robot's base origin, no
// TOOL[n] at the flange. One read later with "From NEX" is drawn from then on.
TEST_F(NexWindow, OnlyTheBasesAndToolsTheControllerGaveAreDrawn) {
  AddLink(robot);
  for (int n : {1, 2, 3}) script.baseKnown[n] = true;
  script.toolKnown[2] = true;
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  ASSERT_EQ(nex->ListViewBases()->topLevelItemCount(), 16);
  ASSERT_EQ(nex->ListViewTools()->topLevelItemCount(), 16);
  auto drawnBases = [&] {
    std::vector<std::string> names;
    for (int n = 0; n <= 16; ++n)
      if (rFrameSet* set = nex->Billboards()->BaseSet(robot, n))
        for (rFrame* f : set->Frames()) names.push_back(f->GetName().Str());
    return names;
  };
  auto drawnTools = [&] {
    std::vector<std::string> names;
    if (rFrameSet* set = nex->Billboards()->ToolSet(robot))
      for (rFrame* f : set->Frames()) names.push_back(f->GetName().Str());
    return names;
  };
  EXPECT_EQ(drawnBases(), (std::vector<std::string>{"BASE[0]", "BASE[1]", "BASE[2]", "BASE[3]"}));
  EXPECT_EQ(drawnTools(), std::vector<std::string>{"TOOL[2]"});

  script.baseKnown[5] = true;
  script.toolKnown[7] = true;
  nex->ListViewBases()->topLevelItem(4)->setCheckState(0, Qt::Checked);
  nex->ListViewTools()->topLevelItem(6)->setCheckState(0, Qt::Checked);
  nex->ButtonUploadBasesClick();
  nex->ButtonUploadToolsClick();
  EXPECT_EQ(drawnBases(), (std::vector<std::string>{"BASE[0]", "BASE[1]", "BASE[2]", "BASE[3]", "BASE[5]"}));
  EXPECT_EQ(drawnTools(), (std::vector<std::string>{"TOOL[2]", "TOOL[7]"}));
}

TEST_F(NexWindow, PositionsGoToTheControllerAndTheRobotMovesToThem) {
  AddLink(robot);
  WriteDat("prog1.dat", "DECL E6POS XP1={X 1.0}\r\n");
  script.positions["prog1/xp1"] = NexScript::E6(10, 20, 30, 5);
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  QTreeWidget* positions = nex->ListViewPositions();
  ASSERT_EQ(positions->topLevelItemCount(), 1);

  // A moved position goes out as E6POS with the state codes of a write.
  rNexPosition* p1 = nex->FindPosition("P1");
  rMatrix moved = p1->frame.GetMatrix();
  moved.SetPosition(11, 20, 30);
  p1->frame.SetMatrix(moved);
  nex->OnFrameModified(p1);
  EXPECT_EQ(positions->topLevelItem(0)->text(1), "Modified");
  nex->ButtonDownloadPositionsClick();
  ASSERT_EQ(script.positionWrites.size(), 1u);
  const NexPosition& written = script.positionWrites[0].second;
  EXPECT_EQ(script.positionWrites[0].first, "prog1/xp1");
  EXPECT_DOUBLE_EQ(written.axes[0].value, 11.0);
  EXPECT_EQ(written.axes[5].state, 4);
  EXPECT_EQ(written.axes[6].state, 3);
  EXPECT_EQ(written.t.state, 3);
  EXPECT_EQ(positions->topLevelItem(0)->text(1), "Synchronized");

  // Without a remembered row the moves to a position are off.
  nex->ListViewPositionsContextPopup();
  auto* menu = nex->PopupMenuPositions();
  QAction* ptp = menu->findChild<QAction*>("miMovePTPToPosition");
  QAction* lin = menu->findChild<QAction*>("miMoveLinToPosition");
  EXPECT_FALSE(ptp->isEnabled());
  EXPECT_EQ(lin->text(), "Move Lin To <>");
  positions->setCurrentItem(positions->topLevelItem(0));
  nex->ListViewPositionsContextPopup();
  EXPECT_EQ(lin->text(), "Move Lin To <P1>");
  // PTP needs the controller's current tool and base.
  EXPECT_FALSE(ptp->isEnabled());
  script.toolKnown[1] = script.baseKnown[1] = true;
  nex->ListViewPositionsContextPopup();
  EXPECT_TRUE(ptp->isEnabled());

  script.calls.clear();
  ptp->trigger();
  // No configuration is known to reach it: s and t are left to the
  // controller.
  ASSERT_EQ(script.moves.size(), 1u);
  EXPECT_EQ(script.moves[0].s.state, 2);
  EXPECT_EQ(script.moves[0].axes[0].state, 1);
  EXPECT_EQ(script.calls, (std::vector<std::string>{"ptp", "16", "17", "14"}));

  // A refused motion shows the controller's message and makes no follow-ups.
  script.calls.clear();
  script.moveResult = -105;
  lin->trigger();
  EXPECT_EQ(script.calls, std::vector<std::string>{"lin"});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "refused");
}

// --- readings -----------------------------------------------------------------------------

TEST(NexReadings, AnswersAreSplitAtTheirAssignment) {
  struct Case {
    const char* answer;
    int override;  // -1: no value
    int mode;
  };
  const Case cases[] = {
      {"$OV_PRO = 75", 75, -1},
      {"$OV_PRO = 100", 100, -1},
      // The number the value starts with, whatever its range or what follows.
      {"$OV_PRO = 0", 0, -1},
      {"$OV_PRO = 150", 150, -1},
      {"$OV_PRO = 7x", 7, -1},
      {"$OV_PRO = x7", -1, -1},
      {"$OV_PRO=75", -1, -1},  // no " = ": no value, nothing read at a fixed place
      {"$OV", -1, -1},
      {"", -1, -1},
      {"$MODE_OP = #EX", -1, 2},
      {"$MODE_OP = #T1", -1, 0},
      {"$MODE_OP = #AUT", -1, 3},
      {"$MODE_OP = EX", -1, -1},
      {"$MODE_OP = #", -1, -1},
      {"$MODE_OP = ", -1, -1},
      {"#EX", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    int percent = -1;
    EXPECT_EQ(rNexOverrideOf(c.answer, percent) ? percent : -1, c.override);
    EXPECT_EQ(rNexModeIndexOf(c.answer), c.mode);
  }
  EXPECT_EQ(rNexProgramModeIndexOf("#MSTEP"), 1);
  EXPECT_EQ(rNexProgramModeIndexOf("ISTEP"), 2);
  EXPECT_EQ(rNexProgramModeIndexOf("$PRO_MODE1 = #GO"), 0);
  EXPECT_EQ(rNexProgramModeIndexOf("NEX_NO_CONNECTION"), -1);
}

TEST(NexReadings, APtpMotionTakesTheNearestReachableConfiguration) {
  struct Case {
    int s;
    std::vector<int> reachable;
    int row;
  };
  const Case cases[] = {
      {5, {5, 6}, 6},     // row 7: 7^6 = 1 beats 7^5 = 2
      {2, {0, 1}, 0},     // its own row
      {2, {1, 2}, 1},     // 0^1 = 1 beats 0^2 = 2
      {5, {}, -1},        // nothing reachable
      {9, {3, 4}, 4},     // an unknown s is row -1 (all bits set): -1 ^ 4 < -1 ^ 3
  };
  for (const Case& c : cases) {
    auto rows = rNexConfigurationTable();
    for (int i : c.reachable) rows[std::size_t(i)].reachable = true;
    EXPECT_EQ(rNexNearestReachableRow(rows, c.s), c.row) << "s " << c.s;
  }
  // The rows' S is their status bits read in base 2.
  for (const rNexConfigurationRow& row : rNexConfigurationTable())
    EXPECT_EQ(std::stoi(row.bits, nullptr, 2), row.s) << row.bits;
}

// Links are taken as what they lead to; a folder is walked once, however
// many roads lead to it. Walked along every road, a link to a parent folder
// gives a new sub-folder at every depth (each depth really resolves), so the
// list would hold the same program again and again, and two such links per
// folder double the walk at every level (a hang).
TEST(NexReadings, ProgramFilesAreListedThroughLinksEachFolderOnce) {
  zstest::TempDir tmp;
  const auto root = tmp.Path() / "programs";
  std::filesystem::create_directories(root / "a" / "deep");
  zstest::WriteFile((root / "Main.dat").string(), "");
  zstest::WriteFile((root / "cell.DAT").string(), "");
  zstest::WriteFile((root / "cell.src").string(), "");
  zstest::WriteFile((root / "a" / "deep" / "x.dat").string(), "");
  std::filesystem::create_directory_symlink(root, root / "a" / "loop");
  std::filesystem::create_directory_symlink(root, root / "a" / "loop2");
  // The harm of walking every road: the loop leads somewhere at every depth.
  ASSERT_TRUE(std::filesystem::exists(root / "a/loop/a/loop2/a/loop/a/loop2/a/loop/a/deep/x.dat"));
  // A link to a program file is listed as the file would be, and a link to a
  // folder elsewhere is walked as a sub-folder.
  zstest::WriteFile((tmp.Path() / "shared.dat").string(), "");
  std::filesystem::create_symlink(tmp.Path() / "shared.dat", root / "linked.dat");
  std::filesystem::create_directories(tmp.Path() / "shelf");
  zstest::WriteFile((tmp.Path() / "shelf" / "y.dat").string(), "");
  std::filesystem::create_directory_symlink(tmp.Path() / "shelf", root / "shelf");
  const auto files = rNexListPrograms(root.string().c_str(), "cell");
  std::vector<std::string> captions;
  std::vector<bool> current;
  for (const rNexProgramFile& f : files) {
    captions.push_back(f.caption.c_str());
    current.push_back(f.current);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"a/deep/x", "shelf/y", "main", "cell", "linked"}));
  EXPECT_EQ(current, (std::vector<bool>{false, false, false, true, false}));
  // Lower-cased program names never make "Main.dat" current.
  EXPECT_FALSE(rNexListPrograms(root.string().c_str(), "main")[2].current);
}

// However many files the folder holds, every program is listed.
TEST(NexReadings, EveryProgramOfALargeFolderIsListed) {
  zstest::TempDir tmp;
  const auto root = tmp.Path() / "programs";
  std::filesystem::create_directories(root);
  for (int i = 0; i < 10001; ++i) std::ofstream(root / ("p" + std::to_string(i) + ".dat"));
  EXPECT_EQ(rNexListPrograms(root.string().c_str(), "p1").size(), 10001u);
}

TEST_F(NexWindow, ThePtpMotionTakesAConfigurationThatReachesThePosition) {
  AddLink(robot);
  WriteDat("prog1.dat", "DECL E6POS XP1={X 1.0}\r\n");
  // The position is where the flange is now, in the controller's base 1
  // and seen by its tool 1, both at the robot's own origin.
  const rMatrix here = FlangeInWorldBase();
  double x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
  here.GetPosition(&x, &y, &z);
  here.GetWPR(&w, &p, &r);
  NexPosition record = NexScript::E6(x, y, z, 99);
  record.axes[3].value = r;
  record.axes[4].value = p;
  record.axes[5].value = w;
  script.positions["prog1/xp1"] = record;
  script.toolKnown[1] = script.baseKnown[1] = true;
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  nex->ListViewPositions()->setCurrentItem(nex->ListViewPositions()->topLevelItem(0));

  ASSERT_TRUE(nex->AnalyseConfigurations());
  int reachable = 0;
  for (const rNexConfigurationRow& row : nex->Configurations()) reachable += row.reachable;
  EXPECT_GT(reachable, 0);
  // The robot keeps its pose: the analysis works on a point of its own.
  EXPECT_TRUE(FlangeInWorldBase().Equals(here, 1e-6, 1e-6));

  nex->miMovePTPToPositionClick();
  ASSERT_EQ(script.moves.size(), 1u);
  const NexPosition& sent = script.moves[0];
  EXPECT_EQ(sent.s.state, 1);
  const int row = rNexNearestReachableRow(nex->Configurations(), 99);
  ASSERT_GE(row, 0);
  EXPECT_EQ(sent.s.value, nex->Configurations()[std::size_t(row)].s);
  EXPECT_EQ(sent.t.value, nex->Configurations()[std::size_t(row)].t);
}

TEST_F(NexWindow, ARobotThatDiesTakesTheBindingAlong) {
  AddLink(robot);
  ASSERT_NO_FATAL_FAILURE(BindAndPoll());
  ASSERT_EQ(nex->GetBoundResource(), robot);
  // Gone without a word to the window (as when its layout is closed).
  delete robot;
  robot = nullptr;
  nex->ProcTimerTimer();
  EXPECT_EQ(nex->GetBoundResource(), nullptr);
  EXPECT_EQ(nex->GetLink(), nullptr);
  EXPECT_FALSE(nex->ProcTimer()->isActive());
  EXPECT_FALSE(Enabled("ComboBoxMode"));
  nex->ConnectionTimerTimer();
  nex->FormHide();
  nex->FormShow();
  EXPECT_EQ(nex->Billboards()->GetCount(), 0);
}

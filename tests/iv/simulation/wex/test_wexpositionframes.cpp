// A position's base and tool frame in the program file: a program saved and
// opened again keeps the frames each position was taught on, files written
// without them read as before, and names the robot lacks are reported.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "execfixture.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "testsupport.h"

namespace {

rMatrix Shift(double x, double y, double z) {
  rMatrix m;
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

// The robot of the samples with a second base beside it and a second tool
// longer than the first.
struct PositionFrames : ::testing::Test {
  execfx::Cell cell;
  zstest::TempDir dir;

  void SetUp() override {
    ASSERT_NE(cell.ctrl, nullptr);
    auto* pallet = new rSimBaseFrame;
    pallet->SetName("Pallet");
    pallet->SetPosition(Shift(400, 300, 0));
    cell.ctrl->Bases().Add(pallet);
    auto* probe = new rSimBaseFrame;
    probe->SetName("Probe");
    probe->SetPosition(Shift(0, 0, 250));
    cell.ctrl->Tools().Add(probe);
    cell.ctrl->Resolve();
    cell.Start();
    ASSERT_EQ(cell.ctrl->GetBaseIndexByName("Pallet"), 1);
    ASSERT_EQ(cell.ctrl->GetToolIndexByName("Probe"), 1);
  }

  std::string Save(const char* name) {
    const std::string path = dir / name;
    std::unique_ptr<rStream> out(rUri(path.c_str()).Open(rUri::Write | rUri::Create | rUri::Truncate));
    EXPECT_TRUE(cell.exec->WriteProgram(out.get()));
    return path;
  }
  // Opens the file into a fresh program of the executor; its first
  // statement's bound chain.
  rKinChain* Open(const std::string& path) {
    std::unique_ptr<rStream> in(rUri(path.c_str()).Open(0));
    EXPECT_TRUE(cell.exec->ReadProgram(in.get()));
    rWexProgram* program = cell.exec->GetProgram();
    if (!program || program->GetMainRoutine()->GetStatementCount() == 0) return nullptr;
    auto* motion = dynamic_cast<rWexMotionStatement*>(program->GetMainRoutine()->GetStatement(0));
    return motion ? dynamic_cast<rKinChain*>(motion->GetTarget()) : nullptr;
  }
  static rMatrix World(const rKinChain& chain) {
    rMatrix base;
    chain.GetBase()->GetPosInWorld(base);
    return base * chain.GetTarget();
  }
};

TEST_F(PositionFrames, ASavedProgramKeepsEachPositionsBaseAndTool) {
  rWexMotionStatement* taught = cell.AddMotion(cell.main, 20.0);
  auto* chain = dynamic_cast<rKinChain*>(taught->GetTarget());
  ASSERT_NE(chain, nullptr);
  chain->SetBase(cell.ctrl->Bases().Get(1));
  chain->SetTool(cell.ctrl->Tools().Get(1));
  chain->Forward();
  ASSERT_EQ(chain->GetBase()->GetName(), rString("Pallet"));
  const std::vector<double> joints(chain->GetValues(), chain->GetValues() + chain->GetJointCount());
  const rMatrix target = chain->GetTarget();
  const rMatrix world = World(*chain);

  const std::string path = Save("frames.xml");
  const std::string text = zstest::ReadFile(path);
  EXPECT_NE(text.find("<VALUE name=\"Base\">Pallet</VALUE>"), std::string::npos) << text;
  EXPECT_NE(text.find("<VALUE name=\"Tool\">Probe</VALUE>"), std::string::npos) << text;

  // The position read back is the file's: the taught one went with the
  // program that the read replaced.
  const rTSmartPtr<rWexStatement> before(taught);
  rKinChain* read = Open(path);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(before.IsNull());
  ASSERT_NE(read->GetBase(), nullptr);
  ASSERT_NE(read->GetTool(), nullptr);
  EXPECT_EQ(read->GetBase()->GetName(), rString("Pallet"));
  EXPECT_EQ(read->GetTool()->GetName(), rString("Probe"));
  for (int i = 0; i < read->GetJointCount(); ++i) EXPECT_NEAR(read->GetValue(i), joints[std::size_t(i)], 1e-9) << i;
  EXPECT_TRUE(read->GetTarget().Equals(target, 1e-6, 1e-6));
  EXPECT_TRUE(World(*read).Equals(world, 1e-6, 1e-6));

  // The controller dropping its point (as a reset does) and the position
  // binding again keeps the frames too.
  cell.ctrl->ClearPoint();
  auto* motion = static_cast<rWexMotionStatement*>(cell.exec->GetProgram()->GetMainRoutine()->GetStatement(0));
  EXPECT_FALSE(motion->IsBound());
  auto* rebound = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(rebound, nullptr);
  EXPECT_EQ(rebound->GetBase()->GetName(), rString("Pallet"));
  EXPECT_EQ(rebound->GetTool()->GetName(), rString("Probe"));
  EXPECT_TRUE(World(*rebound).Equals(world, 1e-6, 1e-6));
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();
}

// A file of the form written before positions kept their frames: no Base
// and no Tool among the parameters. It reads as it always did, on the
// robot's first base and tool, with the joints as stored.
TEST_F(PositionFrames, FilesWrittenWithoutFramesReadAsBefore) {
  rWexMotionStatement* taught = cell.AddMotion(cell.main, -15.0);
  auto* chain = dynamic_cast<rKinChain*>(taught->GetTarget());
  ASSERT_NE(chain, nullptr);
  const std::vector<double> joints(chain->GetValues(), chain->GetValues() + chain->GetJointCount());
  const rMatrix target = chain->GetTarget();
  std::string text = zstest::ReadFile(Save("new.xml"));
  for (const char* value : {"<VALUE name=\"Base\">Base</VALUE>\n", "<VALUE name=\"Tool\">Tool</VALUE>\n"}) {
    const auto at = text.find(value);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, std::string(value).size());
  }
  { std::ofstream(dir / "old.xml") << text; }

  rKinChain* read = Open(dir / "old.xml");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetBase(), cell.ctrl->Bases().Get(0));
  EXPECT_EQ(read->GetTool(), cell.ctrl->Tools().Get(0));
  for (int i = 0; i < read->GetJointCount(); ++i) EXPECT_NEAR(read->GetValue(i), joints[std::size_t(i)], 1e-9) << i;
  EXPECT_TRUE(read->GetTarget().Equals(target, 1e-6, 1e-6));
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();

  // Older files name a routine's base once for all its positions; the
  // positions take that base when they bind.
  const std::string routine = "<wxf2_MainRoutine>\n";
  const auto at = text.find(routine);
  ASSERT_NE(at, std::string::npos) << text;
  text.insert(at + routine.size(), "<BaseObjectName>Pallet</BaseObjectName>\n");
  { std::ofstream(dir / "older.xml") << text; }
  rKinChain* older = Open(dir / "older.xml");
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->GetBase(), cell.ctrl->Bases().Get(1));
  EXPECT_EQ(older->GetTool(), cell.ctrl->Tools().Get(0));
  for (int i = 0; i < older->GetJointCount(); ++i) EXPECT_NEAR(older->GetValue(i), joints[std::size_t(i)], 1e-9) << i;
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();
}

// Names read from a file are looked up, never trusted: one the robot has no
// frame of leaves the first frame with a warning that names it.
TEST_F(PositionFrames, FrameNamesTheRobotLacksKeepTheFirstFrameWithAWarning) {
  struct Case {
    const char* what;
    const char* base;  // null: no Base value
    const char* tool;
    const char* wantBase;
    const char* wantTool;
    std::vector<std::string> warnings;  // each must appear in the one warning, in order of the frames
  };
  const std::vector<Case> cases = {
      {"both known", "Pallet", "Probe", "Pallet", "Probe", {}},
      {"unknown base", "Shelf", "Probe", "Base", "Probe", {"base 'Shelf'"}},
      {"unknown tool", "Pallet", "Laser", "Pallet", "Tool", {"tool 'Laser'"}},
      {"a number is a name, not an index", "1", "2", "Base", "Tool", {"base '1'", "tool '2'"}},
      {"names differ in case", "pallet", nullptr, "Base", "Tool", {"base 'pallet'"}},
      {"empty names choose nothing", "", "", "Base", "Tool", {}},
      {"markup in a name is only text", "<Pallet>", nullptr, "Base", "Tool", {"base '<Pallet>'"}},
  };
  cell.AddMotion(cell.main, 5.0);
  const std::string written = zstest::ReadFile(Save("template.xml"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = written;
    auto swap = [&text](const char* key, const char* name) {
      const std::string from = std::string("<VALUE name=\"") + key + "\">";
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos);
      const auto end = text.find("</VALUE>\n", at);
      std::string value;
      if (name) {
        value = from;
        for (const char* p = name; *p; ++p) value += *p == '<' ? std::string("&lt;") : *p == '>' ? std::string("&gt;") : std::string(1, *p);
        value += "</VALUE>\n";
      }
      text.replace(at, end + 9 - at, value);
    };
    swap("Base", c.base);
    swap("Tool", c.tool);
    { std::ofstream(dir / "case.xml") << text; }
    cell.messages.clear();
    rKinChain* read = Open(dir / "case.xml");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetBase()->GetName(), rString(c.wantBase));
    EXPECT_EQ(read->GetTool()->GetName(), rString(c.wantTool));
    ASSERT_EQ(cell.messages.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(cell.messages[i].rfind("W: ", 0), 0u) << cell.messages[i];
      EXPECT_NE(cell.messages[i].find(c.warnings[i]), std::string::npos) << cell.messages[i];
      EXPECT_NE(cell.messages[i].find("Robot6"), std::string::npos) << cell.messages[i];
    }
  }
}

// A program whose many positions name a base the robot lacks says so once
// per read, not once per position, and the warning carries a bounded part
// of a name however long (here the robot's own base, which the positions
// stand on meanwhile).
TEST_F(PositionFrames, AFrameTheRobotLacksIsReportedOncePerReadWithItsNamesBounded) {
  constexpr int kPositions = 300;
  for (int i = 0; i < kPositions; ++i) cell.AddMotion(cell.main, 0.1 * i);
  std::string text = zstest::ReadFile(Save("many.xml"));
  // Every position names "Shelf", which the robot has not.
  const std::string from = "<VALUE name=\"Base\">Base</VALUE>";
  int named = 0;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), "<VALUE name=\"Base\">Shelf</VALUE>");
    ++named;
  }
  ASSERT_EQ(named, kPositions) << text.substr(0, 2000);
  { std::ofstream(dir / "many.xml") << text; }
  const std::string longName(100000, 'n');
  cell.ctrl->Bases().Get(0)->SetName(longName.c_str());

  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE(read);
    cell.messages.clear();
    ASSERT_NE(Open(dir / "many.xml"), nullptr);
    rWexRoutine* routine = cell.exec->GetProgram()->GetMainRoutine();
    ASSERT_EQ(routine->GetStatementCount(), kPositions);
    for (int i = 0; i < routine->GetStatementCount(); ++i) {
      auto* motion = dynamic_cast<rWexMotionStatement*>(routine->GetStatement(i));
      ASSERT_NE(motion, nullptr);
      auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
      ASSERT_NE(chain, nullptr);
      EXPECT_EQ(chain->GetBase(), cell.ctrl->Bases().Get(0)) << i;
    }
    ASSERT_EQ(cell.messages.size(), 1u);
    const std::string& warning = cell.messages[0];
    EXPECT_NE(warning.find("base 'Shelf'"), std::string::npos) << warning.substr(0, 300);
    EXPECT_NE(warning.find("nnnnnnnnnn"), std::string::npos) << warning.substr(0, 300);
    EXPECT_LT(warning.size(), 1000u);
  }
  cell.ctrl->Bases().Get(0)->SetName("Base");
}

// A tool and a base that other components lend to the robot through
// connected interfaces: a gripper's tool point and a fixture's base.
// Joins lender and robot through an interface of each with one export
// field; the interfaces (robot's, lender's) are left in plugs.
template <class Field>
void Lend(std::pair<rSimInterface*, rSimInterface*>& plugs, rSimResource* robot, rSimBaseFrameList* robotList, rSimResource* lender, rSimBaseFrameList* lenderList,
          const char* plug) {
  auto* robotField = new Field;
  robotField->SetList(robotList);
  robotField->SetExport(false);
  auto* lenderField = new Field;
  lenderField->SetList(lenderList);
  auto* robotSection = new rSimInterfaceSection;
  robotSection->AddField(robotField);
  auto* lenderSection = new rSimInterfaceSection;
  lenderSection->AddField(lenderField);
  auto* robotPlug = new rSimInterface;
  robotPlug->SetName((std::string("To") + plug).c_str());
  robot->AddFunctionality(robotPlug);
  robotPlug->AddSection(robotSection);
  auto* lenderPlug = new rSimInterface;
  lenderPlug->SetName("ToRobot");
  lender->AddFunctionality(lenderPlug);
  lenderPlug->AddSection(lenderSection);
  robotPlug->Resolve();
  lenderPlug->Resolve();
  plugs = {robotPlug, lenderPlug};
  ASSERT_TRUE(lenderPlug->Connect(robotPlug));
}

// A gripper component whose tool container holds the tool point "GripTCP",
// 180 mm out along its z axis.
struct Gripper {
  rSimResource* component;
  rToolContainer* tools;
  rSimBaseFrame* tcp;
};

Gripper AddGripper(rSimNode* world) {
  Gripper g{layoutfx::AddComponent(world, "Gripper"), new rToolContainer, new rSimBaseFrame};
  g.tools->SetName("Tools");
  g.component->AddFunctionality(g.tools);
  g.tcp->SetName("GripTCP");
  g.tcp->SetPosition(Shift(0, 0, 180));
  static_cast<rSimToolList*>(g.tools)->Add(g.tcp);
  g.tools->Resolve();
  return g;
}

TEST_F(PositionFrames, ALayoutSavedAndOpenedKeepsPositionsOnLentFrames) {
  const Gripper g = AddGripper(cell.desk.World());
  rSimResource* gripper = g.component;
  rToolContainer* tools = g.tools;
  rSimBaseFrame* tcp = g.tcp;
  rSimResource* fixture = layoutfx::AddComponent(cell.desk.World(), "Fixture");
  auto* bases = new dIzuzContainer;
  bases->SetName("Bases");
  fixture->AddFunctionality(bases);
  auto* jig = new rSimBaseFrame;
  jig->SetName("Jig");
  jig->SetPosition(Shift(-300, 500, 0));
  static_cast<rSimBaseList*>(bases)->Add(jig);
  bases->Resolve();
  std::pair<rSimInterface*, rSimInterface*> toolPlugs, basePlugs;
  Lend<rSimToolExportField>(toolPlugs, cell.robot, &cell.ctrl->Tools(), gripper, tools, "Gripper");
  Lend<rSimBaseExportField>(basePlugs, cell.robot, &cell.ctrl->Bases(), fixture, bases, "Fixture");
  ASSERT_EQ(cell.ctrl->Tools().FindFrame("GripTCP"), tcp);
  ASSERT_EQ(cell.ctrl->Bases().FindFrame("Jig"), jig);

  rWexMotionStatement* taught = cell.AddMotion(cell.main, 20.0);
  auto* chain = dynamic_cast<rKinChain*>(taught->GetTarget());
  ASSERT_NE(chain, nullptr);
  chain->SetBase(jig);
  chain->SetTool(tcp);
  chain->Forward();
  const std::vector<double> joints(chain->GetValues(), chain->GetValues() + chain->GetJointCount());
  const rMatrix world = World(*chain);

  rSaveLayoutCommand save;
  rClearWorldCommand clear;
  cell.desk.manager.RegisterCommand("simSaveLayout", &save);
  cell.desk.manager.RegisterCommand("simClearWorld", &clear);
  const std::string path = dir / "lent.nwm";
  const rUri target(("file:///" + path).c_str());
  cell.desk.lastError.clear();
  cell.desk.manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(target, false));
  ASSERT_TRUE(cell.desk.lastError.empty()) << cell.desk.lastError;
  ASSERT_TRUE(cell.desk.manager.Execute("simClearWorld"));
  cell.messages.clear();
  ASSERT_TRUE(cell.desk.Load(path)) << cell.desk.lastError;

  rSimResource* robot = nullptr;
  for (rSimNode* c = cell.desk.World()->GetFirstChild(); c; c = c->GetNextSibling())
    if (std::string(c->GetName(nullptr)) == "Robot6") robot = dynamic_cast<rSimResource*>(c);
  ASSERT_NE(robot, nullptr);
  auto* ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  auto* exec = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Executor"));
  ASSERT_NE(ctrl, nullptr);
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(ctrl->Tools().FindFrame("GripTCP"), nullptr);
  ASSERT_NE(ctrl->Bases().FindFrame("Jig"), nullptr);
  ASSERT_NE(exec->GetProgram(), nullptr);
  ASSERT_GT(exec->GetProgram()->GetMainRoutine()->GetStatementCount(), 0);
  auto* motion = dynamic_cast<rWexMotionStatement*>(exec->GetProgram()->GetMainRoutine()->GetStatement(0));
  ASSERT_NE(motion, nullptr);
  auto* read = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetTool(), ctrl->Tools().FindFrame("GripTCP"));
  EXPECT_EQ(read->GetBase(), ctrl->Bases().FindFrame("Jig"));
  for (int i = 0; i < read->GetJointCount(); ++i) EXPECT_NEAR(read->GetValue(i), joints[std::size_t(i)], 1e-9) << i;
  EXPECT_TRUE(World(*read).Equals(world, 1e-6, 1e-6));
  for (const std::string& m : cell.messages) EXPECT_TRUE(m.rfind("W: ", 0) && m.rfind("E: ", 0)) << m;
}

// The program bound while the lender is not plugged in (opened before the
// gripper is mounted, or bound again while it is off): the position stands
// on the robot's first frames for the time being, with a warning, but it
// keeps the names it was taught with. Saved meanwhile, the file still names
// them; bound again once the frames are lent, it stands on them.
TEST_F(PositionFrames, APositionKeepsTheNamesOfFramesNotLentYet) {
  const Gripper g = AddGripper(cell.desk.World());
  rSimResource* gripper = g.component;
  rToolContainer* tools = g.tools;
  rSimBaseFrame* tcp = g.tcp;
  std::pair<rSimInterface*, rSimInterface*> plugs;
  Lend<rSimToolExportField>(plugs, cell.robot, &cell.ctrl->Tools(), gripper, tools, "Gripper");

  rWexMotionStatement* taught = cell.AddMotion(cell.main, 20.0);
  auto* chain = dynamic_cast<rKinChain*>(taught->GetTarget());
  ASSERT_NE(chain, nullptr);
  chain->SetBase(cell.ctrl->Bases().Get(1));
  chain->SetTool(tcp);
  chain->Forward();
  const std::vector<double> joints(chain->GetValues(), chain->GetValues() + chain->GetJointCount());
  const rMatrix target = chain->GetTarget();
  const std::string path = Save("taught.xml");

  ASSERT_TRUE(plugs.second->UnConnect(plugs.first));
  ASSERT_EQ(cell.ctrl->Tools().FindFrame("GripTCP"), nullptr);
  cell.messages.clear();
  rKinChain* meanwhile = Open(path);
  ASSERT_NE(meanwhile, nullptr);
  EXPECT_EQ(meanwhile->GetTool(), cell.ctrl->Tools().Get(0));
  EXPECT_EQ(meanwhile->GetBase()->GetName(), rString("Pallet"));
  ASSERT_EQ(cell.messages.size(), 1u);
  EXPECT_NE(cell.messages[0].find("tool 'GripTCP'"), std::string::npos) << cell.messages[0];
  const std::string text = zstest::ReadFile(Save("meanwhile.xml"));
  EXPECT_NE(text.find("<VALUE name=\"Tool\">GripTCP</VALUE>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<VALUE name=\"Tool\">Tool</VALUE>"), std::string::npos) << text;
  // A copy of the position (the program copied with its robot) keeps the
  // name as well, and says nothing again.
  cell.messages.clear();
  std::unique_ptr<rJointSet> copy(meanwhile->Clone());
  std::unique_ptr<rXMLTree::Element> copied(copy->Serialize());
  EXPECT_NE(copied->ToString().Str().find("GripTCP"), std::string::npos);
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();
  // The user choosing a tool for it, even the one it stands on, forgets the
  // name.
  static_cast<rKinChain*>(copy.get())->SetTool(cell.ctrl->Tools().Get(0));
  copied.reset(copy->Serialize());
  EXPECT_EQ(copied->ToString().Str().find("GripTCP"), std::string::npos);
  EXPECT_NE(copied->ToString().Str().find("<VALUE name=\"Tool\">Tool</VALUE>"), std::string::npos);

  // Plugged in again: the controller's point reset binds the position anew,
  // on the gripper's tool, and so does the file saved meanwhile.
  ASSERT_TRUE(plugs.second->Connect(plugs.first));
  cell.ctrl->ClearPoint();
  auto* motion = static_cast<rWexMotionStatement*>(cell.exec->GetProgram()->GetMainRoutine()->GetStatement(0));
  auto* rebound = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(rebound, nullptr);
  EXPECT_EQ(rebound->GetTool(), tcp);
  rKinChain* read = Open(dir / "meanwhile.xml");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetTool(), tcp);
  EXPECT_EQ(read->GetBase()->GetName(), rString("Pallet"));
  for (int i = 0; i < read->GetJointCount(); ++i) EXPECT_NEAR(read->GetValue(i), joints[std::size_t(i)], 1e-9) << i;
  EXPECT_TRUE(read->GetTarget().Equals(target, 1e-6, 1e-6));
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();
}

}  // namespace

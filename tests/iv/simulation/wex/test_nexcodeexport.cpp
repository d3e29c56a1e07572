// The Nexcode export of a robot program: golden pairs of the sample robot's
// program with bases, tools and subroutines (with a template folder and with
// the built-in blocks), and the rules of the frame and of each statement:
// zeroing, base and tool numbers and labels, point and record numbering,
// status and turn, the template rule, the refusals and what the files look
// like when the export cannot finish.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../control/jointfixture.h"
#include "execfixture.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/export/rnexcodeexport.h"
#include "simulation/wex/export/rnexcodewriter.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "testsupport.h"
#include "wexfixture.h"

namespace {

// The environment key of the template folder, cleared again at the end.
struct NexTemplateKey {
  explicit NexTemplateKey(const std::string& value) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), rNexcodeTemplates::FolderKey, rStoreString(value.c_str()), 0);
  }
  ~NexTemplateKey() { rEnvironment::GetGlobal()->SetEntry(rNexcodeTemplates::FolderKey, nullptr, 0); }
};

std::vector<std::string> NexLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool NexHasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : NexLines(text))
    if (l == line) return true;
  return false;
}

// The sample robot with its executor and a robot program, bases and tools
// to choose from, and motions taught from joint values.
struct NexCell : execfx::Cell {
  NexCell() {
    exporter.program = program;
    exporter.controller = ctrl;
    exporter.hasRobot = true;
    exporter.robotName = "Robot6";
    exporter.hasWorld = true;
    exporter.layout = rUri("file:///cells/weld.nwm");
    // Templates that are not there: the built-in blocks.
    exporter.templates = rNexcodeTemplates::InFolder(missing.Path().string().c_str());
  }

  void AddBase(const char* name, const rMatrix& m) {
    auto* frame = new rSimBaseFrame;
    frame->SetName(name);
    frame->SetPosition(m);
    ctrl->Bases().Add(frame);
    ctrl->Resolve();
  }
  void AddTool(const char* name, const rMatrix& m) {
    auto* frame = new rSimBaseFrame;
    frame->SetName(name);
    frame->SetPosition(m);
    ctrl->Tools().Add(frame);
    ctrl->Resolve();
  }

  // A motion to the joints, in base and with tool (none: the robot's first),
  // appended to routine.
  rWexMotionStatement* Motion(rWexRoutine* routine, std::vector<double> joints, const char* base = nullptr,
                              const char* tool = nullptr, bool linear = false) {
    auto* chain = dynamic_cast<rKinChain*>(ctrl->CreatePoint());
    EXPECT_NE(chain, nullptr);
    if (!chain) return nullptr;
    // Frames first: a new frame makes the target the valid part.
    if (base) chain->SetBase(ctrl->GetBaseAt(ctrl->GetBaseIndexByName(base)));
    if (tool) chain->SetTool(ctrl->GetToolAt(ctrl->GetToolIndexByName(tool)));
    if (linear) chain->SetInterpolatorType("Linear");
    for (std::size_t i = 0; i < joints.size(); ++i) chain->SetValue(int(i), joints[i]);
    chain->JointsUpdated();
    auto* motion = new rWexMotionStatement(chain, routine);
    routine->AddStatement(motion);
    return motion;
  }
  rWexMotionStatement* Ptp(rWexRoutine* routine) { return Motion(routine, {0, -10, 20, 0, 30, 0}); }
  rWexMotionStatement* Lin(rWexRoutine* routine) { return Motion(routine, {0, -10, 20, 0, 30, 0}, 0, 0, true); }

  // The two texts written for the base name.
  void Write(const char* baseName = "cell") {
    rMemoryStream d, s;
    exporter.Write(baseName, d, s);
    data = d.GetText();
    source = s.GetText();
  }

  zstest::TempDir missing;
  rNexcodeExport exporter;
  std::string data, source;
};

rMatrix NexPlace(double x, double y, double z, double w, double p, double r) {
  rMatrix m;
  m.SetWPR(w, p, r);
  m.SetPosition(x, y, z);
  return m;
}

// --- golden pairs -----------------------------------------------------------

// The weld cell's program: bases and tools of the robot's lists, every kind
// of statement, and two subroutines that number their points on.
void BuildWeldProgram(NexCell& cell) {
  cell.AddBase("Pallet", NexPlace(800, -250.5, 0.009, 0, 0, 30));
  cell.AddTool("Gripper", NexPlace(0, 50, 180, 0, -45, 0));
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexCommentStatement(main, "Pick and weld", false));
  cell.Motion(main, {5, -10, 20, 25, 30, 35});
  main->AddStatement(new rWexSetBinStatement(main, 3, true));
  cell.Motion(main, {10, -20, 30, 40, 45, -15}, "Pallet", "Gripper", true);
  main->AddStatement(new rWexWaitBinStatement(main, 2, false));
  main->AddStatement(new rWexDelayStatement(main, 0.5));
  main->AddStatement(new rWexCallStatement(main, "Weld"));
  main->AddStatement(new rWexRemoteCallStatement(main, "Feeder::Release"));
  main->AddStatement(new rWexRemoteWaitStatement(main, "Feeder::Ready"));
  main->AddStatement(new rWexSetBaseStatement(main, "Pallet"));
  main->AddStatement(new rWexSetToolStatement(main, "Gripper"));
  main->AddStatement(new rWexHomeStatement(main));
  main->AddStatement(new rWexGraspStatement(main, "Gripper::Grasp"));
  main->AddStatement(new rWexHaltStatement(main));
  cell.Motion(main, {-30, -10, 20, 10, -30, 5}, "Base", "Gripper");

  rWexRoutine* weld = cell.program->AddRoutine("Weld");
  cell.Motion(weld, {15, -5, 25, 20, 40, 10}, "Pallet", "Gripper", true);
  weld->AddStatement(new rWexCommentStatement(weld, "seam done", false));
  cell.Motion(weld, {20, -5, 25, -20, 40, 10}, "Pallet", "Gripper");
  rWexRoutine* retract = cell.program->AddRoutine("Retract");
  retract->AddStatement(new rWexDelayStatement(retract, 1.25));
  cell.Motion(retract, {-10, -30, 40, 15, 20, 25}, nullptr, nullptr, true);
}

struct NexGoldenCase {
  const char* name;     // the files under tests/data/nexcode/
  bool templateFolder;  // templates from tests/data/nexcode/templates (through the environment key), else
                        // the defaults, which are not there: the built-in blocks
};

void PrintTo(const NexGoldenCase& c, std::ostream* os) { *os << c.name; }

class NexcodeGolden : public ::testing::TestWithParam<NexGoldenCase> {};

TEST_P(NexcodeGolden, WritesTheGoldenPairByteForByte) {
  const NexGoldenCase& c = GetParam();
  // The folder is given without a trailing separator: it is joined as a
  // path.
  NexTemplateKey key("file://" + zstest::DataPath("nexcode/templates"));
  NexCell cell;
  BuildWeldProgram(cell);
  cell.exporter.templates = c.templateFolder ? rNexcodeTemplates::FromEnvironment() : rNexcodeTemplates();
  zstest::TempDir out;
  rNexcodeExport::Report report = cell.exporter.Export((out / "Weld_Cell.src").c_str());
  ASSERT_TRUE(report.ok) << report.message.c_str();
  EXPECT_EQ(report.points, 6);
  EXPECT_EQ(report.dataPath, rString((out / "Weld_Cell.dat").c_str()));
  EXPECT_EQ(report.sourcePath, rString((out / "Weld_Cell.src").c_str()));
  EXPECT_NE(report.message.Pos(report.dataPath.c_str()), -1) << report.message.c_str();
  EXPECT_NE(report.message.Pos(report.sourcePath.c_str()), -1) << report.message.c_str();
  // The goldens name the template folder "@TEMPLATES@".
  const std::string golden = zstest::DataPath(std::string("nexcode/") + c.name);
  for (const char* extension : {".dat", ".src"}) {
    std::string expected = zstest::ReadFile(golden + extension);
    for (std::size_t at; (at = expected.find("@TEMPLATES@")) != std::string::npos;)
      expected.replace(at, 11, zstest::DataPath("nexcode/templates"));
    EXPECT_EQ(zstest::ReadFile(out / ("Weld_Cell" + std::string(extension))), expected) << extension;
  }
  // The record counters keep their last values.
  EXPECT_EQ(cell.exporter.ptpRecord, 4);
  EXPECT_EQ(cell.exporter.linRecord, 4);
}

INSTANTIATE_TEST_SUITE_P(Programs, NexcodeGolden,
                         ::testing::Values(NexGoldenCase{"weld_cell", true},
                                           NexGoldenCase{"weld_cell_builtin", false}));

// --- the frame --------------------------------------------------------------

TEST(NexcodeFrame, HeadsTakeTheFileBaseNameAndTheDataTemplatePath) {
  NexCell cell;
  cell.exporter.templates.data = "/opt/nex/tpl/vorgabe.dat";
  cell.Write("Weld_Cell");
  const std::vector<std::string> data = NexLines(cell.data), source = NexLines(cell.source);
  const std::vector<std::string> head = {"&ACCESS RVP", "&REL 5", "&PARAM TEMPLATE = /opt/nex/tpl/vorgabe",
                                         "&PARAM EDITMASK = *"};
  ASSERT_GE(data.size(), 5u);
  ASSERT_GE(source.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(data.begin(), data.begin() + 4), head);
  EXPECT_EQ(std::vector<std::string>(source.begin(), source.begin() + 4), head);
  EXPECT_EQ(data[4], "DEFDAT  weld_cell");
  EXPECT_EQ(source[4], "DEF WELD_CELL( )");
  // The defaults name the controller's own template folder.
  EXPECT_EQ(rNexcodeTemplates().data, rString("C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.dat"));
  EXPECT_EQ(rNexcodeTemplates().source, rString("C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.src"));
}

TEST(NexcodeFrame, TemplateFolderAndFileNameAreJoinedAsAPath) {
  struct Case {
    const char* key;  // null: not set
    const char* data;
    const char* source;
  } cases[] = {
      {nullptr, "C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.dat", "C:\\NEX\\ROBOTER\\TEMPLATE\\vorgabe.src"},
      {"file:///srv/nex/templates", "/srv/nex/templates/vorgabe.dat", "/srv/nex/templates/vorgabe.src"},
      {"file:///srv/nex/templates/", "/srv/nex/templates/vorgabe.dat", "/srv/nex/templates/vorgabe.src"},
      {"file:///", "/vorgabe.dat", "/vorgabe.src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(not set)");
    std::unique_ptr<NexTemplateKey> key(c.key ? new NexTemplateKey(c.key) : nullptr);
    const rNexcodeTemplates t = rNexcodeTemplates::FromEnvironment();
    EXPECT_EQ(t.data, rString(c.data));
    EXPECT_EQ(t.source, rString(c.source));
  }
}

// An empty main routine gives the heads, the blocks, the comments and the
// ends; the template rule drops blank lines (blanks and tabs count as
// blank), skips the first and the last line left and trims the others.
TEST(NexcodeFrame, TemplateRule) {
  struct Case {
    const char* name;
    const char* text;  // the template file; null: none
    std::vector<std::string> block;
  } cases[] = {
      {"missing",
       nullptr,
       {";FOLD EXTERNAL DECLARATIONS;%{PE}%V3.2.0,%MZEMOTPBASIS,%CEXT,%VCOMMON,%P",
        ";FOLD BAS EXT;%{PE}%V3.2.0,%MZEMOTPBASIS,%CEXT,%VEXT,%P", "EXT  BAS (BAS_COMMAND  :IN,REAL  :IN )",
        "DECL INT SUCCESS", ";ENDFOLD", ";FOLD USER EXT;%{E}%V3.2.0,%MZEMOTPUSER,%CEXT,%VEXT,%P",
        ";Make here your modifications", ";ENDFOLD", ";ENDFOLD", ""}},
      {"only blank lines and two others", "\n  \nDEFDAT x\n\t \n\nENDDAT\n \n", {}},
      {"trimmed lines between head and end",
       "DEFDAT x\r\n  DECL INT A  \r\n\t\r\n\tDECL INT B\t\r\nENDDAT",
       {"DECL INT A", "DECL INT B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NexCell cell;
    if (c.text) {
      zstest::WriteFile(cell.missing / "vorgabe.dat", c.text);
      cell.exporter.templates = rNexcodeTemplates::InFolder(cell.missing.Path().string().c_str());
    }
    cell.Write();
    std::vector<std::string> data = NexLines(cell.data);
    ASSERT_GE(data.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(data.begin() + 5, data.end() - 1), c.block);
    EXPECT_EQ(data.back(), "ENDDAT");
    std::vector<std::string> source = NexLines(cell.source);
    std::vector<std::string> tail = {"; Layout : /cells/weld.nwm", "; Robot : Robot6", "END"};
    ASSERT_GE(source.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(source.end() - 3, source.end()), tail);
  }
}

TEST(NexcodeFrame, LayoutAndRobotComments) {
  struct Case {
    const char* name;
    bool world;
    const char* layout;
    bool robot;
    std::vector<std::string> comments;
  } cases[] = {
      {"saved layout", true, "file:///cells/weld.nwm", true, {"; Layout : /cells/weld.nwm", "; Robot : Robot6"}},
      {"unsaved layout", true, "", true, {"; Layout : <Untitled>", "; Robot : Robot6"}},
      {"no world, no robot", false, "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NexCell cell;
    cell.exporter.hasWorld = c.world;
    cell.exporter.layout = rUri(c.layout);
    cell.exporter.hasRobot = c.robot;
    cell.Write();
    std::vector<std::string> comments;
    for (const std::string& line : NexLines(cell.source))
      if (line.rfind("; ", 0) == 0) comments.push_back(line);
    EXPECT_EQ(comments, c.comments);
  }
}

// The entry point takes what it exports from the executor and the world
// selection of the command manager.
TEST(NexcodeFrame, AnExecutorGivesProgramControllerRobotAndLayout) {
  NexCell cell;
  // A bound executor has resolved its controller.
  cell.exec->Finalize();
  cell.desk.worldSelection.GetLayoutUri().SetValue(rUri("file:///cells/from_world.nwm"));
  rNexcodeExport bound(cell.exec, &cell.desk.manager);
  EXPECT_EQ(bound.program, cell.program);
  EXPECT_EQ(bound.controller, cell.ctrl);
  EXPECT_TRUE(bound.hasRobot);
  EXPECT_EQ(bound.robotName, rString("Robot6"));
  EXPECT_TRUE(bound.hasWorld);
  EXPECT_EQ(bound.layout.GetLocalPath(), rString("/cells/from_world.nwm"));
  rNexcodeExport alone(cell.exec, nullptr);
  EXPECT_FALSE(alone.hasWorld);
}

// --- numbers ----------------------------------------------------------------

TEST(NexcodeNumbers, ZeroingKeepsCoordinatesWhereSixDigitsNeedNoExponent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in, position, angle;
  } cases[] = {
      {0.009, 0, 0},         {-0.004, 0, 0},  {0.01, 0.01, 0.01}, {250000, 0, 0},
      {100000, 100000, 0},   {2000, 2000, 0}, {-180, -180, -180}, {180.5, 180.5, 0},
      {-12.5, -12.5, -12.5}, {nan, 0, 0},     {inf, 0, 0},        {-0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(rNexcode::ZeroPosition(c.in), c.position);
    EXPECT_EQ(rNexcode::ZeroAngle(c.in), c.angle);
    EXPECT_FALSE(std::signbit(rNexcode::ZeroPosition(c.in)) && c.position == 0);
  }
}

// Six significant digits whatever the process locale: a decimal comma would
// be a syntax error on the controller.
TEST(NexcodeNumbers, DoublesAreWrittenInTheCLocale) {
  NexCell cell;
  cell.main->AddStatement(new rWexDelayStatement(cell.main, 1234.5678));
  cell.main->AddStatement(new rWexDelayStatement(cell.main, 0.25));
  zstest::ScopedLocale german;
  if (!german.Ok()) GTEST_SKIP() << "the machine has no German locale";
  cell.Write();
  EXPECT_TRUE(NexHasLine(cell.source, "WAIT SEC 1234.57")) << cell.source;
  EXPECT_TRUE(NexHasLine(cell.source, "WAIT SEC 0.25")) << cell.source;
}

// Base comments: zeroed coordinates, a = R and c = W, BASE_DATA[i] up to
// place 16, the name beyond; the motions' base numbers stop at 16 with a
// warning.
TEST(NexcodeNumbers, BasesBeyondPlaceSixteenKeepTheirNameAndMapToSixteen) {
  NexCell cell;
  for (int i = 2; i <= 17; ++i)
    cell.AddBase(Format("B%d", i).c_str(),
                 i == 16 ? NexPlace(0.009, 250000, -1234.567, 10, 20, 30) : NexPlace(i, 0, 0, 0, 0, 0));
  cell.Motion(cell.main, {0, -10, 20, 0, 30, 0}, "B16");
  cell.Motion(cell.main, {0, -10, 20, 0, 30, 0}, "B17");
  cell.Motion(cell.main, {0, -10, 20, 0, 30, 0}, "B16");
  cell.Write();
  EXPECT_TRUE(NexHasLine(cell.source, "; BASE_DATA[16] = {x 0,y 0,z -1234.57,a 30,b 20,c 10}")) << cell.source;
  EXPECT_TRUE(NexHasLine(cell.source, "; B17 = {x 17,y 0,z 0,a 0,b 0,c 0}")) << cell.source;
  int baseComments = 0, warnings = 0;
  for (const std::string& line : NexLines(cell.source)) {
    if (line.find(" = {x ") != std::string::npos && line.rfind("; TOOL_DATA", 0) != 0) ++baseComments;
    if (line == "; WARNING : BASE B17 MAPPED TO BASE[16]!") ++warnings;
  }
  EXPECT_EQ(baseComments, 2) << "one line per base used";
  EXPECT_EQ(warnings, 1);
  for (const char* fdat :
       {"DECL FDAT FP1={TOOL_NO 1,BASE_NO 16,IPO_FRAME #BASE}", "DECL FDAT FP2={TOOL_NO 1,BASE_NO 16,IPO_FRAME #BASE}"})
    EXPECT_TRUE(NexHasLine(cell.data, fdat)) << fdat;
  EXPECT_NE(cell.source.find("; WARNING : BASE B17 MAPPED TO BASE[16]!\r\n;FOLD PTP P2 "), std::string::npos);
}

// Points are numbered across routines; the PTP and LIN records have
// counters of their own.
TEST(NexcodeNumbers, PointsAndRecordsAreNumberedAcrossRoutines) {
  struct Case {
    const char* kinds;  // main routine, then "|" and the first subroutine
    std::vector<std::string> records;
  } cases[] = {
      {"PLL", {"XP1 PPDAT1", "XP2 LCPDAT1", "XP3 LCPDAT2"}},
      {"PLP", {"XP1 PPDAT1", "XP2 LCPDAT1", "XP3 PPDAT2"}},
      {"PPP|LP", {"XP1 PPDAT1", "XP2 PPDAT2", "XP3 PPDAT3", "XP4 LCPDAT1", "XP5 PPDAT4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    NexCell cell;
    rWexRoutine* routine = cell.main;
    for (const char* k = c.kinds; *k; ++k) {
      if (*k == '|') routine = cell.program->AddRoutine("Sub");
      if (*k == 'P') cell.Ptp(routine);
      if (*k == 'L') cell.Lin(routine);
    }
    cell.Write();
    std::vector<std::string> records;
    std::string point;
    for (const std::string& line : NexLines(cell.data)) {
      if (line.rfind("DECL E6POS ", 0) == 0) point = line.substr(11, line.find('=') - 11);
      for (const char* kind : {"DECL PDAT ", "DECL LDAT "})
        if (line.rfind(kind, 0) == 0) records.push_back(point + " " + line.substr(10, line.find('=') - 10));
    }
    EXPECT_EQ(records, c.records);
  }
  // The first motion of a subroutine after three in the main routine is
  // point 4, written after its routine's head.
  NexCell cell;
  for (int i = 0; i < 3; ++i) cell.Ptp(cell.main);
  cell.Lin(cell.program->AddRoutine("Sub"));
  cell.Write();
  EXPECT_NE(cell.source.find("END\r\n\r\nDEF Sub()\r\n;FOLD LIN P4  Vel= 2 m/s CPDAT1 Tool[1] Base[1];"),
            std::string::npos)
      << cell.source;
}

// s comes from the solver configuration of the point (2 without one), t
// from the signs of the first six joints.
TEST(NexcodeNumbers, StatusAndTurn) {
  const int statuses[] = {2, 6, 0, 4, 3, 7, 1, 5};
  for (int step = -2; step < 9; ++step) {
    SCOPED_TRACE(step);
    NexCell cell;
    rWexMotionStatement* motion = cell.Motion(cell.main, {-10, 20, -30, 0, 5, -1});
    auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
    ASSERT_TRUE(chain && chain->GetMaster() && chain->GetMaster()->GetKinObject());
    rVariable* v = chain->GetMaster()->GetKinObject()->GetVarSpace()->Find("Configuration");
    auto* config = dynamic_cast<rTStepVariable<rString>*>(v);
    ASSERT_NE(config, nullptr);
    int expected = 0;
    if (step == -2) {
      config->SetName("NoConfiguration");
      expected = 2;
    } else if (step == 8) {
      config->AddStep("Config9");
      config->SelectStep(8);
    } else if (step >= 0) {
      config->SelectStep(step);
      expected = statuses[step];
    } else {
      config->SetValue("Other");
    }
    cell.Write();
    EXPECT_NE(cell.data.find(Format(",s %d,t 37,e1 0,", expected).c_str()), std::string::npos) << cell.data;
  }
}

// A joint set that is no kinematic chain: PTP, base and tool 0, s and t 0,
// joint values 7 and 8 as e1 and e2; its point still takes the next number.
TEST(NexcodeNumbers, APlainJointSetIsWrittenAsPtpWithItsExternalAxes) {
  jointfx::Cell joints({{"J1", "-10", "10", 1.0},
                        {"J2", "-10", "10", 2.0},
                        {"J3", "-10", "10", -3.0},
                        {"J4", "-10", "10", 4.0},
                        {"J5", "-10", "10", 5.0},
                        {"J6", "-10", "10", 6.0},
                        {"E1", "-5000", "5000", 2000.0},
                        {"E2", "-5000", "5000", -0.004}});
  wexfx::Runtime runtime;
  runtime.component = joints.component;
  runtime.controller = joints.controller;
  rWexProgram program(&runtime);
  rWexRoutine* main = program.GetMainRoutine();
  for (int i = 0; i < 2; ++i) {
    rJointSet* point = joints.controller->CreatePoint();
    point->ReadFromController();
    main->AddStatement(new rWexMotionStatement(point, main));
  }
  rNexcodeExport exporter;
  exporter.program = &program;
  exporter.controller = joints.controller;
  rMemoryStream data, source;
  exporter.Write("plain", data, source);
  const std::string text = data.GetText();
  EXPECT_TRUE(NexHasLine(text, "DECL E6POS XP2={x 0,y 0,z 0,a 0,b 0,c 0,s 0,t 0,e1 2000,e2 0,e3 0,e4 0,e5 0,e6 0}"))
      << text;
  EXPECT_TRUE(NexHasLine(text, "DECL FDAT FP2={TOOL_NO 0,BASE_NO 0,IPO_FRAME #BASE}")) << text;
  EXPECT_TRUE(NexHasLine(text, "DECL PDAT PPDAT2={VEL 100.0,ACC 100.0,APO_DIST 100.0}")) << text;
}

// --- refusals and failures -------------------------------------------------

// Free text inside comments cannot start a line of controller code.
TEST(NexcodeRefusals, LineBreaksAreStrippedFromCommentText) {
  NexCell cell;
  cell.AddBase("Pal\r\nlet", NexPlace(0, 0, 0, 0, 0, 0));
  cell.exporter.robotName = "Robot\nEND";
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexCommentStatement(main, "one\r\nDEF evil()", false));
  main->AddStatement(new rWexRemoteCallStatement(main, "Feeder::\nGo"));
  main->AddStatement(new rWexRemoteWaitStatement(main, "Feeder::\rDone"));
  cell.Motion(main, {0, -10, 20, 0, 30, 0}, "Pal\r\nlet");
  cell.Write();
  for (const char* line :
       {";FOLD ; oneDEF evil();%{PE}%R 4.1.6,%MZEMOTPBASIS,%CCOMMENT,%VNORMAL,%P 2:oneDEF evil()",
        ";FOLD ;Remote Routine Call : Feeder::Go;%{PE}%R 4.1.6,%MZEMOTPBASIS,%CCOMMENT,%VNORMAL,%P 2:Remote Routine "
        "Call : Feeder::Go",
        ";FOLD ;Wait For Remote Routine : Feeder::Done;%{PE}%R 4.1.6,%MZEMOTPBASIS,%CCOMMENT,%VNORMAL,%P 2:Wait For "
        "Remote Routine : Feeder::Done",
        "; Robot : RobotEND", "; BASE_DATA[2] = {x 0,y 0,z 0,a 0,b 0,c 0}"})
    EXPECT_TRUE(NexHasLine(cell.source, line)) << line << "\n" << cell.source;
  for (const std::string& line : NexLines(cell.source)) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_NE(line.rfind("DEF evil", 0), 0u);
  }
}

// Names are written as code as they are; one holding a line break would
// add source lines of its own: the export refuses it, naming it, and writes
// nothing.
TEST(NexcodeRefusals, NamesHoldingALineBreakAreRefusedAndAnyOtherIsWritten) {
  struct Case {
    const char* name;
    const char* file;
    const char* routine;  // a subroutine; null: none
    const char* called;   // a call in the main routine; null: none
    const char* refused;  // shown in the message; null: written
    const char* line;     // a line of the written source
  } cases[] = {
      {"routine with a line break", "cell.src", "Weld\r\nEND", nullptr, "\"Weld\\r\\nEND\"", nullptr},
      {"called routine with a line break", "cell.src", nullptr, "x()\nHALT", "\"x()\\nHALT\"", nullptr},
      {"routine with a blank", "Weld_Cell.src", "Pick Part", nullptr, nullptr, "DEF Pick Part()"},
      {"routine with punctuation", "cell.src", "Weld-Seam", nullptr, nullptr, "DEF Weld-Seam()"},
      {"file name with a blank", "weld cell.src", nullptr, nullptr, nullptr, "DEF WELD CELL( )"},
      {"file name starting with a digit", "1cell.src", nullptr, nullptr, nullptr, "DEF 1CELL( )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NexCell cell;
    if (c.routine) cell.program->AddRoutine(c.routine);
    if (c.called) cell.main->AddStatement(new rWexCallStatement(cell.main, c.called));
    zstest::TempDir out;
    rNexcodeExport::Report report = cell.exporter.Export((out / c.file).c_str());
    if (c.refused) {
      EXPECT_FALSE(report.ok);
      EXPECT_NE(report.message.Pos(c.refused), -1) << report.message.c_str();
      EXPECT_NE(report.message.Pos("Nexcode export"), -1) << report.message.c_str();
      EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
    } else {
      ASSERT_TRUE(report.ok) << report.message.c_str();
      const std::string source = zstest::ReadFile(report.sourcePath.c_str());
      EXPECT_TRUE(NexHasLine(source, c.line)) << source;
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(report.dataPath.c_str())));
    }
  }
}

// When the source file cannot be written, the data file is left as it was:
// no empty (or half) data file stays behind, and one that was there keeps
// its content.
TEST(NexcodeRefusals, ASourceThatCannotBeWrittenLeavesTheDataFileAsItWas) {
  for (const char* before : {"", "kept"}) {
    SCOPED_TRACE(before);
    NexCell cell;
    cell.Ptp(cell.main);
    zstest::TempDir out;
    std::filesystem::create_directory(out.Path() / "cell.src");
    if (*before) zstest::WriteFile(out / "cell.dat", before);
    rNexcodeExport::Report report = cell.exporter.Export((out / "cell.src").c_str());
    EXPECT_FALSE(report.ok);
    EXPECT_NE(report.message.Pos("cell.src"), -1) << report.message.c_str();
    if (*before)
      EXPECT_EQ(zstest::ReadFile(out / "cell.dat"), before);
    else
      EXPECT_FALSE(std::filesystem::exists(out.Path() / "cell.dat"));
    EXPECT_TRUE(std::filesystem::is_directory(out.Path() / "cell.src"));
  }
}

TEST(NexcodeRefusals, EveryEndIsReported) {
  struct Case {
    const char* name;
    const char* text;  // in the message
    void (*setUp)(NexCell& cell, std::string& path);
  } cases[] = {
      {"no program", "no robot program", [](NexCell& cell, std::string&) { cell.exporter.program = nullptr; }},
      {"a template that is a folder", "vorgabe.src",
       [](NexCell& cell, std::string&) {
         std::filesystem::create_directory(cell.missing.Path() / "vorgabe.src");
         cell.exporter.templates = rNexcodeTemplates::InFolder(cell.missing.Path().string().c_str());
       }},
      {"no file name", "no file name", [](NexCell&, std::string& path) { path = path.substr(0, path.rfind('/') + 1); }},
      {"a folder that is not there", "cell.dat",
       [](NexCell&, std::string& path) { path.insert(path.rfind('/'), "/missing"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NexCell cell;
    zstest::TempDir out;
    std::string path = out / "cell.src";
    c.setUp(cell, path);
    rNexcodeExport::Report report = cell.exporter.Export(path.c_str());
    EXPECT_FALSE(report.ok);
    EXPECT_NE(report.message.Pos(c.text), -1) << report.message.c_str();
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
  }
}

}  // namespace

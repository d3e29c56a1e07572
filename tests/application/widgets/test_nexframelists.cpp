// The controller window's tables against a small controller: bases and
// tools keep their places when the controller cannot give one, a program's
// data file names its positions and their bases (a bad BASE_NO costs only
// its own declaration), positions are read as X<name> first, and the data
// file read is the selected program's, from a regular file inside the
// program folder only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nex/rnexframelists.h"
#include "testsupport.h"

namespace {

rMatrix NexListAt(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

// A controller that knows some bases, tools and position variables.
struct FakeNexController : rNexFrameSource {
  std::map<int, rMatrix> bases, tools;
  std::map<std::string, rMatrix> e6pos;  // "module/variable"
  std::vector<std::string> asked;
  bool GetBase(int n, rMatrix& m) override {
    const auto f = bases.find(n);
    if (f == bases.end()) return false;
    m = f->second;
    return true;
  }
  bool GetTool(int n, rMatrix& m) override {
    const auto f = tools.find(n);
    if (f == tools.end()) return false;
    m = f->second;
    return true;
  }
  std::set<int> refused;  // bases and tools the controller will not take
  std::vector<int> written;
  bool SetBase(int n, const rMatrix& m) override {
    written.push_back(n);
    if (refused.count(n)) return false;
    bases[n] = m;
    return true;
  }
  bool SetTool(int n, const rMatrix& m) override {
    written.push_back(100 + n);
    if (refused.count(n)) return false;
    tools[n] = m;
    return true;
  }
  bool ReadPosition(const rString& module, const rString& variable, rMatrix& m, bool& isE6pos) override {
    const std::string key = std::string(module.c_str()) + "/" + variable.c_str();
    asked.push_back(key);
    const auto f = e6pos.find(key);
    if (f == e6pos.end()) return false;
    m = f->second;
    isE6pos = true;
    return true;
  }
};

void WriteNexDat(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(NexFrameLists, UnreadableBasesAndToolsKeepTheirPlaces) {
  FakeNexController nex;
  nex.bases[1] = NexListAt(1, 0, 0);
  nex.bases[3] = NexListAt(3, 0, 0);
  nex.tools[2] = NexListAt(0, 2, 0);
  const auto bases = rNexReadBases(nex, nullptr);
  ASSERT_EQ(bases.size(), 17u);
  // Place n is base n, read or not: "To NEX" of place 3 must write base 3.
  for (int n = 0; n <= 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(bases[std::size_t(n)].base->frame.GetName(), Format("BASE[%d]", n));
    EXPECT_EQ(bases[std::size_t(n)].read, n == 1 || n == 3);
  }
  EXPECT_TRUE(bases[3].base->baseMatrix.Equals(NexListAt(3, 0, 0), 1e-9, 1e-9));
  EXPECT_TRUE(bases[0].base->baseMatrix.Equals(rMatrix(), 1e-9, 1e-9));

  const auto tools = rNexReadTools(nex, nullptr);
  ASSERT_EQ(tools.size(), 16u);
  EXPECT_EQ(tools[1].tool->frame.GetName(), rString("TOOL[2]"));
  EXPECT_TRUE(tools[1].read);
  EXPECT_FALSE(tools[0].read);
  EXPECT_TRUE(tools[1].tool->frame.GetMatrix().Equals(NexListAt(0, 2, 0), 1e-9, 1e-9));

  struct Case {
    bool read;
    rMatrix controller;
    rNexSyncState state;
  };
  const Case cases[] = {
      {false, rMatrix(), rNexSyncState::Undefined},
      {true, NexListAt(0.005, 0, 0), rNexSyncState::Synchronized},
      {true, NexListAt(0.5, 0, 0), rNexSyncState::Modified},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rNexCompare(c.read, c.controller, rMatrix()), c.state) << rNexStatusText(c.state);
}

TEST(NexFrameLists, TheDataFileNamesThePositionsAndTheirBases) {
  const std::vector<std::string> lines = {
      "&ACCESS RVP",
      "DEFDAT  Prog1",
      "DECL E6POS XP5={X 10.0,Y 0.0,Z 0.0,A 0.0,B 0.0,C 0.0}",
      "DECL FDAT FP5={TOOL_NO 1,BASE_NO 3,IPO_FRAME #BASE}",
      "DECL E6POS XP6={X 20.0}",
      "DECL FDAT FP6={TOOL_NO 1,BASE_NO 20,IPO_FRAME #BASE}",
      "DECL E6POS XP7={X 30.0}",
      "DECL FDAT FP7={TOOL_NO 1,BASE_NO x1,IPO_FRAME #BASE}",
      "DECL E6POS HOME={A1 0.0}",
      "DECL E6POS XP8={X 40.0}",
      "DECL FDAT FP8={TOOL_NO 1,BASE_NO 16,IPO_FRAME #BASE}",
      "ENDDAT",
  };
  std::vector<rString> warnings;
  const auto declared = rNexScanDatLines(lines, &warnings);
  const std::map<std::string, int> expected = {{"P5", 3}, {"P6", 0}, {"P7", 0}, {"HOME", 0}, {"P8", 16}};
  std::map<std::string, int> got;
  for (const rNexDatPosition& d : declared) got[d.name.c_str()] = d.baseNumber;
  // A BASE_NO that is no number is reported and the declarations after it
  // still count.
  EXPECT_EQ(got, expected);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(std::string(warnings[0].c_str()).find("x1"), std::string::npos) << warnings[0].c_str();

  FakeNexController nex;
  nex.e6pos["Prog1/xp5"] = NexListAt(10, 0, 0);
  nex.e6pos["Prog1/p6"] = NexListAt(20, 0, 0);  // only without the X
  nex.e6pos["Prog1/xp8"] = NexListAt(40, 0, 0);
  const auto positions = rNexLoadProgramPositions(nex, "Prog1", declared, nullptr);
  std::map<std::string, std::pair<int, double>> loaded;
  for (const auto& p : positions) {
    EXPECT_EQ(p->module, rString("Prog1"));
    loaded[p->frame.GetName().c_str()] = {p->baseNumber, p->frame.GetMatrix().GetP().x};
  }
  const std::map<std::string, std::pair<int, double>> expectedLoaded = {
      {"P5", {3, 10.0}}, {"P6", {0, 20.0}}, {"P8", {16, 40.0}}};
  EXPECT_EQ(loaded, expectedLoaded);
  // P6 was asked as xp6 first.
  const std::set<std::string> asked(nex.asked.begin(), nex.asked.end());
  EXPECT_TRUE(asked.count("Prog1/xp6"));
}

TEST(NexFrameLists, TheSelectedProgramsDataFileIsReadFromInsideTheProgramFolder) {
  zstest::TempDir dir;
  const std::string root = dir.Path().string() + "/";
  WriteNexDat(dir / "R1/Program/Main.dat", "DECL E6POS XMAINPOS={X 1}\n");
  WriteNexDat(dir / "R1/Program/sub/Prog1.dat", "DECL E6POS XP1={X 1}\r\nDECL E6POS XP2={X 2}\r\n");
  WriteNexDat(dir / "R1/outside.dat", "DECL E6POS XSECRET={X 1}\n");
  std::filesystem::create_directories(dir / "R1/Program/folder.dat");

  std::vector<std::string> lines;
  std::vector<rString> warnings;
  ASSERT_TRUE(rNexReadDatFile(root.c_str(), "R1/Program/", "sub/Prog1", lines, &warnings));
  const auto declared = rNexScanDatLines(lines);
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[0].name, rString("P1"));
  EXPECT_EQ(declared[1].name, rString("P2"));
  EXPECT_TRUE(warnings.empty());

  // A long data file is read whole: the last declaration counts as well.
  {
    std::string big;
    const std::string comment = "; " + std::string(1000, 'x') + "\n";
    while (big.size() < (std::size_t(17) << 20)) big += comment;
    WriteNexDat(dir / "R1/Program/long.dat", big + "DECL E6POS XLAST={X 1}\n");
    warnings.clear();
    ASSERT_TRUE(rNexReadDatFile(root.c_str(), "R1/Program/", "long", lines, &warnings));
    const auto last = rNexScanDatLines(lines);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].name, rString("LAST"));
    EXPECT_TRUE(warnings.empty());
  }

  const std::string absolute = (dir.Path() / "R1/outside").string();
  struct Case {
    const char* program;
    bool warned;
  };
  const Case refused[] = {
      {"../outside", true},      // a step out of the folder
      {absolute.c_str(), true},  // an absolute name
      {"folder", true},          // not a regular file
      {"missing", false},        // no file: no lines, nothing to say
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.program);
    warnings.clear();
    lines = {"stale"};
    EXPECT_FALSE(rNexReadDatFile(root.c_str(), "R1/Program/", c.program, lines, &warnings));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(!warnings.empty(), c.warned);
  }
}

// What a data file's read holds stays within its budget, counted as the
// lines really take it: a file of nothing but line ends (a few megabytes
// here, each line costing some forty bytes) is refused with its warning,
// while a file of declarations just as long is read, its CRLF ends and a
// last line without an end included.
TEST(NexFrameLists, ADataFileIsHeldWithinItsBudget) {
  zstest::TempDir dir;
  const std::string root = dir.Path().string() + "/";
  const std::size_t ends = kNexDatFileBudget / 16;
  WriteNexDat(dir / "R1/Program/empty.dat", std::string(ends, '\n') + "DECL E6POS XP1={X 1}\n");
  std::string declared;
  for (int i = 0; i < 1000; ++i) declared += "DECL E6POS XP" + std::to_string(i) + "={X 1}\r\n";
  declared += "DECL E6POS XLAST={X 1}";
  WriteNexDat(dir / "R1/Program/full.dat", declared);
  // A single line longer than the budget.
  WriteNexDat(dir / "R1/Program/oneline.dat", std::string(kNexDatFileBudget + 1, 'x'));

  std::vector<std::string> lines;
  std::vector<rString> warnings;
  EXPECT_FALSE(rNexReadDatFile(root.c_str(), "R1/Program/", "empty", lines, &warnings));
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].Str().find("holds more than 67108864 bytes of lines"), std::string::npos)
      << warnings[0].c_str();

  warnings.clear();
  EXPECT_FALSE(rNexReadDatFile(root.c_str(), "R1/Program/", "oneline", lines, &warnings));
  EXPECT_EQ(warnings.size(), 1u);

  warnings.clear();
  ASSERT_TRUE(rNexReadDatFile(root.c_str(), "R1/Program/", "full", lines, &warnings));
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[0], "DECL E6POS XP0={X 1}");
  EXPECT_EQ(lines.back(), "DECL E6POS XLAST={X 1}");
}

// A data file whose name differs by case from the program is found in a
// folder of any size, with nothing to say.
TEST(NexFrameLists, ADataFileIsFoundIgnoringCaseInAFolderOfManyFiles) {
  zstest::TempDir dir;
  const std::string root = dir.Path().string() + "/";
  const auto folder = dir.Path() / "R1/Program";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 10001; ++i) std::ofstream(folder / ("other" + std::to_string(i) + ".src"));
  WriteNexDat(folder / "PROG.dat", "DECL E6POS XP1={X 1}\n");
  std::vector<std::string> lines;
  std::vector<rString> warnings;
  ASSERT_TRUE(rNexReadDatFile(root.c_str(), "R1/Program/", "prog", lines, &warnings));
  EXPECT_EQ(lines, std::vector<std::string>{"DECL E6POS XP1={X 1}"});
  EXPECT_TRUE(warnings.empty()) << warnings.front().c_str();
}

TEST(NexFrameLists, AMovedBaseIsModifiedUntilToNexWritesIt) {
  FakeNexController nex;
  for (int n : {1, 2, 3}) nex.bases[n] = NexListAt(n, 0, 0);
  rNexFrameLists lists(nex);
  lists.ReadBases(nullptr);
  auto& rows = lists.BaseRows();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[1].caption, rString("BASE[2]"));
  EXPECT_EQ(rows[1].state, rNexSyncState::Synchronized);
  EXPECT_EQ(rows[6].state, rNexSyncState::Undefined);

  // The window hears of a drag of base 2 and of base 3, whose write the
  // controller refuses; base 7 it never gave is ticked by hand, unmoved.
  for (int n : {2, 3}) {
    *lists.Base(n)->editMatrix = NexListAt(n, 50, 0);
    lists.FrameModified(lists.Base(n));
  }
  nex.refused = {3};
  rows[6].ticked = true;
  EXPECT_TRUE(rows[1].ticked);
  EXPECT_EQ(rows[1].state, rNexSyncState::Modified);
  EXPECT_FALSE(rows[0].ticked);

  EXPECT_EQ(lists.SendTickedBases(), 1);
  // The identity placeholder of base 7 must not overwrite the controller.
  EXPECT_EQ(nex.written, (std::vector<int>{2, 3}));
  EXPECT_TRUE(nex.bases[2].Equals(NexListAt(2, 50, 0), 1e-9, 1e-9));
  EXPECT_EQ(rows[1].state, rNexSyncState::Synchronized);
  EXPECT_FALSE(rows[1].ticked);
  // The refused write stays ticked and modified for another try.
  EXPECT_TRUE(rows[2].ticked);
  EXPECT_EQ(rows[2].state, rNexSyncState::Modified);

  // "From NEX" reads only ticked rows: base 3 takes the controller's value.
  nex.bases[1] = NexListAt(9, 9, 9);
  EXPECT_EQ(lists.LoadTickedBases(), 1);  // base 7 still cannot be read
  EXPECT_TRUE(lists.Base(3)->baseMatrix.Equals(NexListAt(3, 0, 0), 1e-9, 1e-9));
  EXPECT_EQ(rows[2].state, rNexSyncState::Synchronized);
  EXPECT_TRUE(lists.Base(1)->baseMatrix.Equals(NexListAt(1, 0, 0), 1e-9, 1e-9));
  EXPECT_EQ(rows[0].state, rNexSyncState::Modified);
}

TEST(NexFrameLists, AFrameValueMapsToTheMatrixAndBackAndANonFiniteOneIsRefused) {
  const double value[6] = {100.0, -20.0, 5.5, 30.0, -45.0, 10.0};
  rMatrix m;
  ASSERT_TRUE(rNexFrameValueToMatrix(value, m));
  rMatrix expected;
  // a turns about Z, b about Y, c about X.
  expected.SetWPR(10.0, -45.0, 30.0);
  expected.SetPosition(100.0, -20.0, 5.5);
  EXPECT_TRUE(m.Equals(expected, 1e-9, 1e-9));
  double back[6] = {};
  rNexMatrixToFrameValue(m, back);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], value[i], 1e-9) << i;

  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    double v[6] = {1, 2, 3, 0, 0, 0};
    v[4] = bad;
    rMatrix kept = expected;
    EXPECT_FALSE(rNexFrameValueToMatrix(v, kept));
    EXPECT_TRUE(kept.Equals(expected, 0, 0));
  }
}

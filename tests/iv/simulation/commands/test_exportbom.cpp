// "simExportBom": the bill of materials of the world as delimited text. The
// lines are compared with golden files under tests/data/bom/; every cell is
// quoted as delimited text is and never starts a spreadsheet formula.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/commands/rexportbomcommand.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

const char* const kBomKeys[] = {"BOM.Main.Numbering",         "BOM.Main.ComponentName",    "BOM.Main.ComponentCode",
                                "BOM.Options.OptionVariable", "BOM.Options.OptionCode",    "BOM.General.ChildIndent",
                                "BOM.General.Variables",      "BOM.General.ExcludeFilter", "BOM.General.Delimiter",
                                "Moxel.MyDocuments"};

void ClearBomKeys() {
  for (const char* key : kBomKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

// The program's save dialog: answers the file it is told to, or cancels;
// keeps what it was asked with.
class BomFakeSaveDialog : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  BomFakeSaveDialog() : rTCommand4(rCommand::SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&BomFakeSaveDialog::Run);
  }
  void Run() {
    Param* p = GetParam();
    if (!p) return;
    ++runs;
    startFolder = p->Get1().GetString().Str();
    filter = p->Get3().Str();
    title = p->Get4().Str();
    if (answer.empty()) return;
    p->Get1() = rUri::FromLocalPath(answer.c_str());
    p->Get2() = true;
  }
  std::string answer;  // empty: the user cancels
  int runs = 0;
  std::string startFolder, filter, title;
};

class BomFakeDelimiter : public rTCommand1<rString&> {
public:
  BomFakeDelimiter() : rTCommand1(rCommand::SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&BomFakeDelimiter::Run);
  }
  void Run() {
    if (Param* p = GetParam()) p->Get1() = separator;
  }
  rString separator = ",";
};

struct BomDesk : layoutfx::Desk {
  BomDesk() {
    ClearBomKeys();
    manager.RegisterCommand("simExportBom", &bom);
    manager.RegisterCommand("dlgGenericFileSave", &dialog);
    manager.RegisterCommand("GetPlatformDelimiter", &delimiter);
    dialog.answer = folder / "bom.csv";
  }
  ~BomDesk() { ClearBomKeys(); }

  // Runs the export and answers the file written ("<none>" when none).
  std::string Export() {
    lastError.clear();
    std::filesystem::remove(dialog.answer);
    manager.Execute("simExportBom", 0, nullptr);
    if (!std::filesystem::exists(dialog.answer)) return "<none>";
    return zstest::ReadFile(dialog.answer);
  }

  zstest::TempDir folder;
  rExportBomCommand bom;
  BomFakeSaveDialog dialog;
  BomFakeDelimiter delimiter;
};

template <class T>
void AddParameter(rSimResource* component, const char* name, T value) {
  auto* v = new rTVariable<T>(name);
  v->SetValue(value);
  component->GetVariableSpace()->Add(v);
}

rSimLink* AddLink(rSimNode* parent, const char* name) {
  auto* link = new rSimLink;
  link->SetName(name);
  parent->AddLastChild(link);
  return link;
}

// A small cell: a robot with an option switched on and a weight, a gripper
// on its second link (the first link holds no component) with a finger
// beside its own link, a conveyor whose option is switched off, and a table
// without parameters. Components sit at levels 1, 2 and 3.
void BuildCell(rSimNode* world) {
  rSimResource* robot = layoutfx::AddComponent(world, "Robot");
  AddParameter<rString>(robot, "#BOM_ITEM", "R-100");
  AddParameter<rString>(robot, "#BOM_OPTION_Color", "Red");
  AddParameter<bool>(robot, "Color", true);
  AddParameter<rString>(robot, "#BOM_OPTION_MYDATA::Base", "Riser");
  AddParameter<bool>(robot, "MYDATA::Base", true);
  AddParameter<double>(robot, "MYDATA::Weight", 12.5);
  AddLink(robot, "Link1");
  rSimLink* flange = AddLink(robot, "Link2");
  rSimResource* gripper = layoutfx::AddComponent(flange, "Gripper");
  AddParameter<rString>(gripper, "#BOM_ITEM", "G-7");
  AddLink(gripper, "Jaw");
  layoutfx::AddComponent(gripper, "Finger");
  rSimResource* conveyor = layoutfx::AddComponent(world, "Conveyor");
  AddParameter<rString>(conveyor, "#BOM_ITEM", "C-2");
  AddParameter<rString>(conveyor, "#BOM_OPTION_Color", "Blue");
  AddParameter<bool>(conveyor, "Color", false);
  AddParameter<int>(conveyor, "Length", 4000);
  layoutfx::AddComponent(world, "Table");
}

// Names and values a layout file may carry that break naive delimited text
// or run as formulas in a spreadsheet.
void BuildHostileCell(rSimNode* world) {
  rSimResource* a = layoutfx::AddComponent(world, "Cell, left");
  AddParameter<rString>(a, "#BOM_ITEM", "say \"hi\"");
  rSimResource* b = layoutfx::AddComponent(world, "two\nlines");
  AddParameter<rString>(b, "#BOM_ITEM", "-12.5");
  rSimResource* c = layoutfx::AddComponent(world, "=cmd|' /C calc'!A0");
  AddParameter<rString>(c, "#BOM_ITEM", "@SUM(A1:A9)");
  AddParameter<rString>(c, "#BOM_OPTION_+Extra", " padded ");
  AddParameter<bool>(c, "+Extra", true);
  rSimResource* d = layoutfx::AddComponent(world, "-Minus");
  AddParameter<rString>(d, "#BOM_ITEM", "+1e3");
}

struct BomCase {
  const char* golden;  // under tests/data/bom/
  std::map<std::string, int> ints;
  std::map<std::string, std::string> strings;
  std::function<void(rSimNode*)> build = BuildCell;
};
void PrintTo(const BomCase& c, std::ostream* os) { *os << c.golden; }

class BomGoldenTest : public ::testing::TestWithParam<BomCase> {};

TEST_P(BomGoldenTest, WritesTheGoldenLines) {
  BomDesk desk;
  rEnvironment* env = rEnvironment::GetGlobal();
  for (const auto& [key, value] : GetParam().ints) rEnvironment::SetValue(env, key.c_str(), rStoreInt(value), 1);
  for (const auto& [key, value] : GetParam().strings)
    rEnvironment::SetValue(env, key.c_str(), rStoreString(value.c_str()), 1);
  GetParam().build(desk.World());

  EXPECT_EQ(desk.Export(), zstest::ReadFile(zstest::DataPath(std::string("bom/") + GetParam().golden)));
  EXPECT_EQ(desk.lastError, "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BomGoldenTest,
    ::testing::Values(BomCase{"defaults.csv", {}, {}}, BomCase{"numbering1.csv", {{"BOM.Main.Numbering", 1}}, {}},
                      BomCase{"numbering0.csv", {{"BOM.Main.Numbering", 0}}, {}},
                      BomCase{"childindent.csv", {{"BOM.General.ChildIndent", 1}, {"BOM.General.Variables", 1}}, {}},
                      BomCase{"variables.csv", {{"BOM.General.Variables", 1}, {"BOM.Main.ComponentName", 0}}, {}},
                      BomCase{"noexclude.csv",
                              {{"BOM.General.Variables", 1}},
                              {{"BOM.General.ExcludeFilter", ""}, {"BOM.Main.ComponentCode", ""}}},
                      BomCase{"hostile.csv", {}, {}, BuildHostileCell},
                      BomCase{"empty.csv", {{"BOM.General.Variables", 1}}, {}, [](rSimNode*) {}}));

TEST(ExportBom, FirstRunStoresTheDefaultsWithTheSystemSeparator) {
  BomDesk desk;
  desk.delimiter.separator = ";";
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MyDocuments", rStoreString("file:///srv/docs"), 1);
  BuildCell(desk.World());
  desk.manager.ClearWorldModified();
  EXPECT_EQ(desk.Export(), "1;Robot;R-100\n;Color;Red\n;Base;Riser\n;Gripper;G-7\n;Finger\n2;Conveyor;C-2\n3;Table\n");

  rEnvironment* env = rEnvironment::GetGlobal();
  const std::map<std::string, int> ints{{"BOM.Main.Numbering", 2},
                                        {"BOM.Main.ComponentName", 1},
                                        {"BOM.Options.OptionVariable", 1},
                                        {"BOM.General.ChildIndent", 0},
                                        {"BOM.General.Variables", 0}};
  for (const auto& [key, value] : ints) {
    EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, key.c_str()).value, value) << key;
    EXPECT_EQ(env->GetKeyFlags(key.c_str()), 1) << key;
  }
  const std::map<std::string, std::string> strings{{"BOM.Main.ComponentCode", "#BOM_ITEM"},
                                                   {"BOM.Options.OptionCode", "#BOM_OPTION_"},
                                                   {"BOM.General.ExcludeFilter", "MYDATA::"},
                                                   {"BOM.General.Delimiter", ";"}};
  for (const auto& [key, value] : strings) {
    EXPECT_EQ(rEnvironment::GetValue<rStoreString>(env, key.c_str()).Str(), value) << key;
    EXPECT_EQ(env->GetKeyFlags(key.c_str()), 1) << key;
  }
  // The export ends as a command that changes the world does.
  EXPECT_TRUE(desk.manager.IsWorldModified());
  // The dialog starts in the documents folder and offers CSV.
  EXPECT_EQ(desk.dialog.startFolder, "file:///srv/docs/");
  EXPECT_EQ(desk.dialog.filter, "Comma Separated Values (*.csv)|*.csv");
  EXPECT_EQ(desk.dialog.title, "Save Bill of Materials");

  // A second run reads the stored keys: the separator is not asked again.
  desk.delimiter.separator = "|";
  EXPECT_EQ(desk.Export().substr(0, 8), "1;Robot;");
}

// Keys the options window or a hand-edited environment file may hold: a
// delimiter that cannot separate cells gives way to the system's for the
// export, and every set key keeps what it holds.
TEST(ExportBom, UnusableStoredSettingsFallBack) {
  struct Stored {
    const char* delimiter;
    const char* expectedStart;
  };
  for (const Stored& s : {Stored{"", "1,Robot,"}, Stored{"\"", "1,Robot,"}, Stored{"\n", "1,Robot,"},
                          Stored{"\t", "1\tRobot\t"}, Stored{"::", "1::Robot::"}}) {
    BomDesk desk;
    BuildCell(desk.World());
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "BOM.General.Delimiter", rStoreString(s.delimiter), 1);
    EXPECT_EQ(desk.Export().substr(0, std::string(s.expectedStart).size()), s.expectedStart) << s.delimiter;
    EXPECT_EQ(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "BOM.General.Delimiter").Str(),
              s.delimiter);
  }
}

// A set key holding a value of another type is read as that type's empty
// value (an int 0, an empty text), not replaced by the default.
TEST(ExportBom, ASetKeyOfAnotherTypeIsReadAsItIs) {
  BomDesk desk;
  BuildCell(desk.World());
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "BOM.Main.ComponentName", rStoreString("0"), 1);
  rEnvironment::SetValue(env, "BOM.Main.Numbering", rStoreString("2"), 1);
  rEnvironment::SetValue(env, "BOM.Main.ComponentCode", rStoreInt(5), 1);
  // No numbers, no names, no code values: the robot's line is its
  // delimiter alone.
  const std::string text = desk.Export();
  EXPECT_EQ(text.substr(0, 2), ",\n") << text;
  EXPECT_EQ(text.find("Robot"), std::string::npos) << text;
  EXPECT_EQ(text.find("R-100"), std::string::npos) << text;
  for (const char* key : {"BOM.Main.ComponentName", "BOM.Main.Numbering"}) {
    EXPECT_EQ(dynamic_cast<rBag::TEntry<rStoreInt>*>(env->GetPtr(key)), nullptr) << key;
    EXPECT_NE(dynamic_cast<rBag::TEntry<rStoreString>*>(env->GetPtr(key)), nullptr) << key;
  }
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(env, "BOM.Main.ComponentName").Str(), "0");
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "BOM.Main.ComponentCode").value, 5);
}

TEST(ExportBom, CancelledDialogWritesNothing) {
  BomDesk desk;
  BuildCell(desk.World());
  zstest::WriteFile(desk.folder / "bom.csv", "kept");
  desk.dialog.answer.clear();
  desk.manager.Execute("simExportBom", 0, nullptr);
  EXPECT_EQ(desk.dialog.runs, 1);
  EXPECT_EQ(zstest::ReadFile(desk.folder / "bom.csv"), "kept");
  EXPECT_EQ(desk.lastError, "");
}

TEST(ExportBom, UnwritableTargetEndsWithoutOutput) {
  BomDesk desk;
  BuildCell(desk.World());
  desk.dialog.answer = desk.folder / "missing/bom.csv";
  desk.manager.Execute("simExportBom", 0, nullptr);
  EXPECT_FALSE(std::filesystem::exists(desk.folder / "missing"));
  desk.dialog.answer = desk.folder.Path().string();  // a folder
  desk.manager.Execute("simExportBom", 0, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(desk.folder.Path()));
  EXPECT_EQ(desk.lastError, "");
}

struct CellCase {
  const char* text;
  const char* delimiter;
  const char* cell;
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << '[' << c.text << "] with [" << c.delimiter << ']'; }

class BomCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(BomCellTest, QuotesOnlyWhatWouldBreakTheColumns) {
  EXPECT_EQ(rExportBomCommand::CsvCell(GetParam().text, GetParam().delimiter).Str(), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, BomCellTest,
    ::testing::Values(
        // plain text and numbers stay as they are
        CellCase{"Robot", ",", "Robot"}, CellCase{"", ",", ""}, CellCase{"12.5", ",", "12.5"},
        CellCase{"-12.5", ",", "-12.5"}, CellCase{"+3", ",", "+3"}, CellCase{"-1e-3", ",", "-1e-3"},
        CellCase{"-.5", ",", "-.5"}, CellCase{"1 2 3", ",", "1 2 3"}, CellCase{"a;b", ",", "a;b"},
        // the delimiter, quotes and line ends are quoted; everything else is
        // written as it is
        CellCase{"a,b", ",", "\"a,b\""}, CellCase{"a;b", ";", "\"a;b\""}, CellCase{"a::b", "::", "\"a::b\""},
        CellCase{"a:b", "::", "a:b"}, CellCase{"say \"hi\"", ",", "\"say \"\"hi\"\"\""},
        CellCase{"\"", ",", "\"\"\"\""}, CellCase{"two\nlines", ",", "\"two\nlines\""},
        CellCase{"cr\r", ",", "\"cr\r\""}, CellCase{" lead", ",", " lead"}, CellCase{"trail ", ",", "trail "},
        CellCase{"in side", ",", "in side"}, CellCase{"a\tb", "\t", "\"a\tb\""}, CellCase{"=1+1", ",", "=1+1"},
        CellCase{"-Spare", ",", "-Spare"}, CellCase{"@SUM(A1)", ",", "@SUM(A1)"},
        CellCase{"=HYPERLINK(\"x\",\"y\")", ",", "\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\""}));

}  // namespace

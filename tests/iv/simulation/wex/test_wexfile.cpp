// The program file: every statement kind round trips, the version check,
// unknown elements, legacy parts, routine files and unreadable files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/rbuildbudget.h"
#include "foundation/rexception.h"
#include "foundation/rmemdebug.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "peakmemory.h"
#include "testsupport.h"
#include "wexfixture.h"
#include "zipfixture.h"
#include "../control/jointfixture.h"

namespace {

using wexfx::Parse;

// The parsed element tree is freed when this returns, while the program lives on, so the tests
// work on what the constructor took from the tree. Exceptions from the constructor pass straight
// through: a version that is too new arrives as rMessage, a missing part as rStorableException,
// and both kinds are tested through this helper.
std::unique_ptr<rWexProgram> ReadProgram(const std::string& text, rWexRuntime* runtime) {
  std::unique_ptr<rXMLTree::Element> root(Parse(text));
  return std::make_unique<rWexProgram>(root.get(), runtime);
}

// The name comes from serializing the statement and reading the root element, so the list shows
// what would be written to a file rather than the C++ class. The caller of Serialize owns the
// element, hence the unique_ptr.
std::vector<std::string> Kinds(const rWexRoutine* routine) {
  std::vector<std::string> kinds;
  for (int i = 0; i < routine->GetStatementCount(); ++i) {
    std::unique_ptr<rXMLTree::Element> e(routine->GetStatement(i)->Serialize());
    kinds.push_back(e->GetName().c_str());
  }
  return kinds;
}

// The order matters as much as the names: it is the order of the statements in the main routine of
// wex/cell.xml. Counting from 0, the subroutine call stands at 6 and the conditional call at 14,
// and the test below fetches them by these indexes. A kind inserted ahead of them shifts both.
const char* const kAllKinds[] = {
    "wxf2_PureMotionStatement",       "MoveHome",
    "SetBase",                        "SetTool",
    "wxf2_WaitForBinaryInputStatement", "wxf2_SetBinaryOutputStatement",
    "wxf2_SubRoutineCallStatement",   "wxf2_Comment",
    "wxf2_Delay",                     "wxf2_RemoteRoutineCall",
    "wxf2_RemoteRoutineWait",         "wxf2_Grasp",
    "wxf2_Release",                   "wxf2_WaitForExpressionStatement",
    "wxf2_ConditionalCallStatement",  "wxf2_Halt",
};

TEST(WexFile, EveryStatementKindWritesBackTheSameXml) {
  wexfx::Runtime runtime;
  auto program = ReadProgram(zstest::ReadFile(zstest::DataPath("wex/cell.xml")), &runtime);
  EXPECT_STREQ(program->programName.c_str(), "Cell");
  // Comparing whole vectors checks the count and the order too, so a statement dropped by the
  // reader shows up here.
  EXPECT_EQ(Kinds(program->GetMainRoutine()), std::vector<std::string>(std::begin(kAllKinds), std::end(kAllKinds)));
  ASSERT_EQ(program->GetRoutineCount(), 2);
  EXPECT_STREQ(program->GetRoutine(0)->name.c_str(), "Pick");
  EXPECT_STREQ(program->GetRoutine(1)->name.c_str(), "Place");
  EXPECT_TRUE(runtime.posted.texts.empty());

  // The file's own text is not compared with the output, since its layout may differ. Instead the
  // first written form is read again and written again; if anything were lost or changed on the
  // way, the second text would differ from the first.
  std::string first = wexfx::Document(*program);
  auto again = ReadProgram(first, &runtime);
  std::string second = wexfx::Document(*again);
  EXPECT_EQ(first, second);

  // The written form keeps what was read: texts, routes, numbers, the main
  // routine without a name element.
  for (const char* part : {"<wxf2_Program version=\"2.4\">", "<wxf2_ProgramName>Cell</wxf2_ProgramName>",
                           "pick &amp; place &lt;1&gt;", "<wxf2_RemoteRoutineWaitString/>",
                           "Hub::Gripper::Grasp%GRIPPER_GRASP", "<wxf2_Timeout>2.5</wxf2_Timeout>",
                           "<wxf2_Repeat>1</wxf2_Repeat>", "<SetBase name=\"Table\">", "<MoveHome/>",
                           "<wxf2_Halt>\n</wxf2_Halt>"})
    EXPECT_NE(first.find(part), std::string::npos) << part;
  // The pattern relies on the writer putting a line break after the opening tag, and catches a
  // name element that comes first inside the main routine.
  EXPECT_EQ(first.find("<wxf2_MainRoutine>\n<wxf2_SubRoutineName>"), std::string::npos);

  // Calls are resolved after reading.
  auto* call = dynamic_cast<rWexCallStatement*>(again->GetMainRoutine()->GetStatement(6));
  ASSERT_NE(call, nullptr);
  // The pointer is compared with the routine of the program read second, so a call bound to an
  // equally named routine of the first program would fail.
  EXPECT_EQ(call->GetCalledRoutine(), again->GetRoutine("Pick"));
  auto* cond = dynamic_cast<rWexConditionalCallStatement*>(again->GetMainRoutine()->GetStatement(14));
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(cond->GetCalledRoutine(), again->GetRoutine("Place"));
  EXPECT_TRUE(cond->GetRepeat());
}

TEST(WexFile, StatementsBuiltInMemoryRoundTrip) {
  wexfx::Runtime runtime;
  rWexProgram program(&runtime);
  rWexRoutine* main = program.GetMainRoutine();
  rWexRoutine* sub = program.AddRoutine("Sub");
  // Kept in a variable of its own because its position is set before it goes into the list, and
  // compared after reading at the end of the test.
  auto* setBase = new rWexSetBaseStatement(main, "B1");
  rMatrix m;
  m.TranslateRelX(1.25);
  m.RotateRelZ(30);
  setBase->SetPosition(m);
  // The list mixes ordinary values with edge cases: an empty comment, empty names for the remote
  // wait and the grasp, a zero last argument for the expression wait. An element written empty
  // must still be read back as the same statement.
  std::vector<rWexStatement*> all = {
      setBase,
      new rWexSetToolStatement(main, "T1"),
      new rWexWaitBinStatement(main, 7, false),
      new rWexSetBinStatement(main, 1, true),
      new rWexCallStatement(main, sub),
      new rWexCommentStatement(main, "", true),
      new rWexDelayStatement(main, 0.1),
      new rWexHaltStatement(main),
      new rWexRemoteCallStatement(main, "A::B::Main"),
      new rWexRemoteWaitStatement(main, ""),
      new rWexGraspStatement(main, ""),
      new rWexReleaseStatement(main, "G::x%GRIPPER_RELEASE"),
      new rWexWaitExpressionStatement(main, "INPUT(2)", 0.0),
      new rWexConditionalCallStatement(main, "!INPUT(3)", sub),
      new rWexHomeStatement(main),
  };
  // The pointers in the list are used again after this, when the types are compared, so the
  // statements must stay in the program until then.
  for (rWexStatement* s : all) main->AddStatement(s);

  std::string first = wexfx::Document(program);
  auto read = ReadProgram(first, &runtime);
  EXPECT_EQ(wexfx::Document(*read), first);
  ASSERT_EQ(read->GetMainRoutine()->GetStatementCount(), int(all.size()));
  for (int i = 0; i < int(all.size()); ++i) {
    rWexStatement* s = read->GetMainRoutine()->GetStatement(i);
    // typeid gives the dynamic type only for an object or reference of a polymorphic class;
    // applied to the pointers it would give the same static type for both and prove nothing. From
    // here to the end of the loop body this name hides the outer program pointer.
    const auto& read = *s;
    const auto& written = *all[std::size_t(i)];
    EXPECT_EQ(typeid(read), typeid(written)) << i;
  }
  auto* base = dynamic_cast<rWexSetBaseStatement*>(read->GetMainRoutine()->GetStatement(0));
  ASSERT_NE(base, nullptr);
  // This is exact equality, with no tolerance. The rotation gives elements with long fractions, so
  // the text must carry enough digits to bring back the same doubles.
  EXPECT_TRUE(base->GetPosition() == m);
}

// The table shows which parts of the version count: 2.4.1 is taken like 2.4 without a message, and
// 2.3.9 is older despite its larger last part. A missing attribute is treated as old. For versions
// that are not read, olderMessage plays no part.
TEST(WexFile, VersionTable) {
  struct Case {
    const char* attribute;  // null: no attribute
    bool reads;
    bool olderMessage;
  } cases[] = {
      {nullptr, true, true}, {"1.0", true, true},   {"2.4", true, false}, {"2.4.1", true, false},
      {"2.5", false, false}, {"3.0", false, false}, {"2.3.9", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute ? c.attribute : "(none)");
    // A new cell and runtime for each case: the upgraded mark on the component and the posted
    // messages would otherwise carry over from an older version to the next case.
    jointfx::Cell cell({{"J1", "-10", "10"}});
    wexfx::Runtime runtime;
    runtime.component = cell.component;
    // The null of the first case must not reach a std::string, so it is turned into an empty piece
    // of text here and the element has no attribute at all.
    std::string version = c.attribute ? std::string(" version=\"") + c.attribute + "\"" : "";
    std::string text = "<wxf2_Program" + version +
                       "><wxf2_ProgramName>P</wxf2_ProgramName><wxf2_MainRoutine><wxf2_RoutineBody/>"
                       "</wxf2_MainRoutine></wxf2_Program>";
    if (c.reads) {
      auto program = ReadProgram(text, &runtime);
      EXPECT_STREQ(program->programName.c_str(), "P");
      EXPECT_EQ(runtime.posted.texts.size(), c.olderMessage ? 1u : 0u);
      if (c.olderMessage) {
        EXPECT_NE(runtime.posted.texts[0].find("Program file format is older than the application."), std::string::npos);
      }
      // The mark on the component goes with the message: both appear for an older file, neither
      // for a 2.4 one.
      EXPECT_EQ(cell.component->IsFormatUpgraded(), c.olderMessage);
      // Whatever was read, the program is written as 2.4.
      EXPECT_NE(wexfx::Document(*program).find("version=\"2.4\""), std::string::npos);
    } else {
      // Caught by hand rather than with EXPECT_THROW because the text is checked as well.
      // ADD_FAILURE only records a failure when the read returns normally.
      try {
        ReadProgram(text, &runtime);
        ADD_FAILURE() << "a newer file was read";
      } catch (const rMessage& m) {
        EXPECT_STREQ(m.GetText().c_str(),
                     "Program file format is newer than the application. Please upgrade to a newer version.");
      }
      // The component was set in the runtime before the read, so this shows that a refused file
      // leaves no mark on it.
      EXPECT_FALSE(cell.component->IsFormatUpgraded());
    }
  }
}

TEST(WexFile, UnknownStatementElementsAreSkippedSilently) {
  wexfx::Runtime runtime;
  // Three unknown elements are tried: a new statement with a child, a known name in the wrong
  // case, and one beside the main routine. The two real delays around them show that reading goes
  // on after a skip.
  auto program = ReadProgram(
      "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName><wxf2_MainRoutine><wxf2_RoutineBody>"
      "<wxf2_Delay><wxf2_DelayDuration>1</wxf2_DelayDuration></wxf2_Delay>"
      "<wxf2_FutureStatement><x/></wxf2_FutureStatement><wxf2_delay/>"
      "<wxf2_Delay><wxf2_DelayDuration>2</wxf2_DelayDuration></wxf2_Delay>"
      "</wxf2_RoutineBody></wxf2_MainRoutine><wxf2_Other/></wxf2_Program>",
      &runtime);
  EXPECT_EQ(Kinds(program->GetMainRoutine()), (std::vector<std::string>{"wxf2_Delay", "wxf2_Delay"}));
  EXPECT_TRUE(runtime.posted.texts.empty());
}

TEST(WexFile, MissingPartsThrowTheStorableException) {
  wexfx::Runtime runtime;
  // Each text lacks one part: in turn the program name, the main routine, the routine body and the
  // duration of a delay. They carry version 2.4, so the version check is not what throws.
  for (const char* text : {
           "<wxf2_Program version=\"2.4\"><wxf2_MainRoutine><wxf2_RoutineBody/></wxf2_MainRoutine></wxf2_Program>",
           "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName></wxf2_Program>",
           "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName><wxf2_MainRoutine/></wxf2_Program>",
           "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName><wxf2_MainRoutine><wxf2_RoutineBody>"
           "<wxf2_Delay/></wxf2_RoutineBody></wxf2_MainRoutine></wxf2_Program>",
       }) {
    EXPECT_THROW(ReadProgram(text, &runtime), rStorableException) << text;
  }
}

// An old file: motion statements in the old form, a base object name, an
// older version.
TEST(WexFile, OldMotionFormatIsConverted) {
  // The two joints match the two values checked at the end, and their ranges hold -3 and 4.
  jointfx::Cell cell({{"J1", "-170", "170"}, {"J2", "-90", "90"}});
  wexfx::Runtime runtime;
  runtime.component = cell.component;
  runtime.controller = cell.controller;
  auto program = ReadProgram(zstest::ReadFile(zstest::DataPath("wex/oldmotion.xml")), &runtime);
  EXPECT_EQ(runtime.posted.texts.size(), 1u);  // older format
  ASSERT_EQ(program->GetMainRoutine()->GetStatementCount(), 2);

  auto* linear = dynamic_cast<rWexMotionStatement*>(program->GetMainRoutine()->GetStatement(0));
  auto* ptp = dynamic_cast<rWexMotionStatement*>(program->GetMainRoutine()->GetStatement(1));
  ASSERT_TRUE(linear && ptp);
  EXPECT_TRUE(linear->IsIncomplete());
  EXPECT_FALSE(ptp->IsIncomplete());
  EXPECT_STREQ(linear->GetMarker().GetName().c_str(), "Approach");
  EXPECT_DOUBLE_EQ(linear->GetMarker().GetMatrix().GetP().z, 250.0);
  // The marker's user data leads from the marker back to the motion statement it belongs to.
  EXPECT_EQ(linear->GetMarker().GetUserData(), linear);

  // The stored target is checked as text, because the conversion shows in the names and values of
  // its parameters. With bit zero first, as the configuration test below sets out, the text 011 is
  // the number 6 and the 100 of the second motion is 1.
  std::string target = wexfx::Xml(linear->GetStoredTarget());
  for (const char* part : {"<Joints>", "<DOUBLE>1.5</DOUBLE>", "<VALUE name=\"Interpolator::Rounding\">1</VALUE>",
                           "<VALUE name=\"Robot::Configuration\">011</VALUE>", "<VALUE name=\"Tool\">Gripper</VALUE>",
                           "<VALUE name=\"Interpolator::Speed\">250</VALUE>",
                           "<VALUE name=\"Interpolator\">Linear</VALUE>", "<VALUE name=\"Base\">Table</VALUE>"})
    EXPECT_NE(target.find(part), std::string::npos) << part << "\n" << target;
  // The position of the parts counts too: the joints are written ahead of the parameters.
  EXPECT_LT(target.find("<Joints>"), target.find("<Parameters>"));

  std::string ptpTarget = wexfx::Xml(ptp->GetStoredTarget());
  // The joint motion keeps its speed under a name of its own, Interpolator::JointSpeed, where the
  // linear one has Interpolator::Speed. A rounding of 0 is written out, not left away.
  for (const char* part : {"<VALUE name=\"Interpolator::Rounding\">0</VALUE>",
                           "<VALUE name=\"Robot::Configuration\">100</VALUE>",
                           "<VALUE name=\"Interpolator::JointSpeed\">80</VALUE>",
                           "<VALUE name=\"Interpolator\">Joint</VALUE>"})
    EXPECT_NE(ptpTarget.find(part), std::string::npos) << part << "\n" << ptpTarget;

  // The base object name is the main routine's own: the subroutine's motion
  // gets none; its linear motion without a speed adds nothing.
  auto* other = dynamic_cast<rWexMotionStatement*>(program->GetRoutine(0)->GetStatement(0));
  ASSERT_NE(other, nullptr);
  std::string otherTarget = wexfx::Xml(other->GetStoredTarget());
  // The search is for the bare words, so a base or an interpolator entry under a longer name, such
  // as Interpolator::Rounding, would fail as well.
  EXPECT_EQ(otherTarget.find("Base"), std::string::npos) << otherTarget;
  EXPECT_EQ(otherTarget.find("Interpolator"), std::string::npos) << otherTarget;
  EXPECT_FALSE(other->IsIncomplete());

  // Bound to the controller, the converted position carries its joints.
  rJointSet* joints = ptp->GetTarget();
  ASSERT_NE(joints, nullptr);
  EXPECT_DOUBLE_EQ(joints->GetValue(0), -3.0);
  EXPECT_DOUBLE_EQ(joints->GetValue(1), 4.0);
}

TEST(WexFile, ConfigurationTextHasBitZeroFirst) {
  // The index is the number converted: 1 gives 100, 4 gives 001, and 6, which is 2 + 4, gives 011.
  const char* expected[] = {"000", "100", "010", "110", "001", "101", "011", "111"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(rWexConfigurationText(i).c_str(), expected[i]) << i;
  // Three bits reach from 0 to 7. A number on either side of that range gives an empty text rather
  // than a cut one.
  EXPECT_TRUE(rWexConfigurationText(8).IsEmpty());
  EXPECT_TRUE(rWexConfigurationText(-1).IsEmpty());
}

TEST(WexFile, ARoutineFileTakesTheNameAskedFor) {
  zstest::TempDir dir;
  wexfx::Runtime runtime;
  rWexProgram program(&runtime);
  rWexRoutine* pick = program.AddRoutine("Pick");
  pick->AddStatement(new rWexDelayStatement(pick, 0.5));
  // The called routine is given by name and does not exist in this program. The call is saved all
  // the same, and finds its routine only in the program that loads the file.
  pick->AddStatement(new rWexCallStatement(pick, "Place"));
  rUri file((dir / "pick.xml").c_str());
  EXPECT_FALSE(program.SaveRoutine("Missing", file));
  EXPECT_FALSE(program.SaveRoutine("", file));  // the main routine is not saved this way
  ASSERT_TRUE(program.SaveRoutine("Pick", file));
  std::string text = zstest::ReadFile(dir / "pick.xml");
  std::unique_ptr<rXMLTree::Element> root(Parse(text));
  EXPECT_EQ(root->GetName(), "wxf2_SubRoutine");

  rWexProgram other(&runtime);
  rWexRoutine* place = other.AddRoutine("Place");
  EXPECT_FALSE(other.LoadRoutine("Place", file));  // taken: nothing read
  ASSERT_TRUE(other.LoadRoutine("Fetch", file));
  rWexRoutine* fetch = other.GetRoutine("Fetch");
  ASSERT_NE(fetch, nullptr);
  // The file was saved from a routine called Pick, but the name asked for wins and the stored one
  // adds no second routine.
  EXPECT_EQ(other.GetRoutine("Pick"), nullptr);
  ASSERT_EQ(fetch->GetStatementCount(), 2);
  // The call was saved unresolved and is bound to the Place that was already in the loading
  // program. The cast relies on the statements keeping their order, delay first and call second.
  EXPECT_EQ(static_cast<rWexCallStatement*>(fetch->GetStatement(1))->GetCalledRoutine(), place);
}

// A routine file without a body: the routine reader's storable exception
// reaches the caller of LoadRoutine and LoadRoutines, and nothing is added.
TEST(WexFile, LoadRoutineIsFalseWithoutAFileAndTrueForADocumentWithoutAnElement) {
  zstest::TempDir dir;
  wexfx::Runtime runtime;
  rWexProgram program(&runtime);
  // Read, though it adds nothing.
  EXPECT_TRUE(program.LoadRoutine("A", rUri(zstest::DataPath("wex/empty.xml").c_str())));
  EXPECT_EQ(program.GetRoutine("A"), nullptr);
  EXPECT_FALSE(program.LoadRoutine("B", rUri((dir / "missing.xml").c_str())));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadRoutine opens it.
  std::ofstream(dir / "bodiless.xml") << "<wxf2_SubRoutine><wxf2_SubRoutineName>X</wxf2_SubRoutineName></wxf2_SubRoutine>";
  EXPECT_THROW(program.LoadRoutine("C", rUri((dir / "bodiless.xml").c_str())), rStorableException);
  // Neither the empty document, the missing file nor the exception left a routine behind.
  EXPECT_EQ(program.GetRoutineCount(), 0);

  // The map's template takes the value type first and the key type second, while Insert takes the
  // key first.
  rTMap<rUri, rString> files;
  files.Insert(rString("D"), rUri((dir / "bodiless.xml").c_str()));
  EXPECT_THROW(program.LoadRoutines(files), rStorableException);
  EXPECT_EQ(program.GetRoutineCount(), 0);
}

TEST(WexFile, LoadRoutinesReadsInNameOrderAndStopsAtAStreamFailure) {
  zstest::TempDir dir;
  wexfx::Runtime runtime;
  rWexProgram source(&runtime);
  rWexRoutine* r = source.AddRoutine("R");
  r->AddStatement(new rWexDelayStatement(r, 1.0));
  rUri good((dir / "r.xml").c_str());
  ASSERT_TRUE(source.SaveRoutine("R", good));

  rWexProgram program(&runtime);
  // The names go in as B, A, A0, C but are read as A, A0, B, C, so the result tells name order
  // from insertion order.
  rTMap<rUri, rString> files;
  files.Insert(rString("B"), good);
  files.Insert(rString("A"), good);
  // A document without an element is read and adds nothing; B still comes.
  files.Insert(rString("A0"), rUri(zstest::DataPath("wex/empty.xml").c_str()));
  files.Insert(rString("C"), rUri((dir / "missing.xml").c_str()));
  // A and B are counted. A0 is read without failing but adds no routine and is not counted, and
  // the missing file of C ends the loading. What was loaded before the failure stays.
  EXPECT_EQ(program.LoadRoutines(files), 2);
  ASSERT_EQ(program.GetRoutineCount(), 2);
  EXPECT_STREQ(program.GetRoutine(0)->name.c_str(), "A");
  EXPECT_STREQ(program.GetRoutine(1)->name.c_str(), "B");

  rTMap<rUri, rString> clash;
  clash.Insert(rString("Z"), good);
  clash.Insert(rString("A"), good);
  // The name A is taken since the first load and sorts ahead of Z, so nothing is added, not even
  // Z, whose name is free and whose file is good.
  EXPECT_EQ(program.LoadRoutines(clash), 0);
  EXPECT_EQ(program.GetRoutine("Z"), nullptr);
}

// One runtime serves the whole test, so the posted messages add up: absent file at index 0, newer
// version at 1, broken text at 2. A new case that posts a message shifts the counts after it.
TEST(WexFile, UnreadableProgramFilesAreReported) {
  zstest::TempDir dir;
  wexfx::Runtime runtime;
  EXPECT_EQ(rWexProgram::ReadFile(rUri((dir / "absent.xml").c_str()), &runtime), nullptr);
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_NE(runtime.posted.texts[0].find("Could not open program file"), std::string::npos);
  EXPECT_NE(runtime.posted.texts[0].find("absent.xml"), std::string::npos);

  {
    std::ofstream(dir / "newer.xml") << "<wxf2_Program version=\"3.0\"><wxf2_ProgramName>P</wxf2_ProgramName>"
                                        "<wxf2_MainRoutine><wxf2_RoutineBody/></wxf2_MainRoutine></wxf2_Program>";
    std::ofstream(dir / "broken.xml") << "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>";
  }
  // The constructor throws an rMessage for a newer version, as the version table shows. ReadFile
  // turns it into a posted message and a null result, unlike the missing part further down, which
  // leaves as an exception.
  EXPECT_EQ(rWexProgram::ReadFile(rUri((dir / "newer.xml").c_str()), &runtime), nullptr);
  ASSERT_EQ(runtime.posted.texts.size(), 2u);
  EXPECT_NE(runtime.posted.texts[1].find("newer than the application"), std::string::npos);
  EXPECT_EQ(rWexProgram::ReadFile(rUri((dir / "broken.xml").c_str()), &runtime), nullptr);
  EXPECT_EQ(runtime.posted.texts.size(), 3u);

  // A program lacking a part is the caller's to handle: the storable
  // exception names the file and the part.
  {
    std::ofstream(dir / "nomain.xml") << "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName>"
                                         "</wxf2_Program>";
  }
  // The exception is caught by hand because its text is checked for three things: the general
  // sentence, the file and the missing element.
  try {
    rWexProgram::ReadFile(rUri((dir / "nomain.xml").c_str()), &runtime);
    ADD_FAILURE() << "a program without its main routine was read";
  } catch (const rStorableException& e) {
    const std::string text = e.GetError().c_str();
    EXPECT_NE(text.find("Could not read program file"), std::string::npos) << text;
    EXPECT_NE(text.find("nomain.xml"), std::string::npos) << text;
    EXPECT_NE(text.find("wxf2_MainRoutine"), std::string::npos) << text;
  }
  // The count is unchanged: a failure that is thrown to the caller is not posted as well.
  EXPECT_EQ(runtime.posted.texts.size(), 3u);

  // A good file still reads with the same runtime after the failures, and adds no message.
  std::unique_ptr<rWexProgram> read(rWexProgram::ReadFile(rUri(zstest::DataPath("wex/cell.xml").c_str()), &runtime));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(runtime.posted.texts.size(), 3u);
}

// A program of millions of empty elements, a few dozen kilobytes in its
// compressed entry, is refused within the one memory budget while it is
// parsed, with a message saying why, and leaves nothing behind: bounded
// only by depth and text, 16 M such elements took 6.26 GB.
TEST(WexFile, AProgramOfMillionsOfEmptyElementsIsRefusedWithinTheMemoryBudget) {
  // 64 shifted by 20 bits is 67108864 bytes, the 64 MB that the message is expected to name.
  constexpr std::int64_t kLimit = std::int64_t(64) << 20;
  // The limit is set through static functions and so outlives the test unless it is put back. The
  // destructor does that even when an ASSERT leaves the test early; otherwise later tests would
  // run under the 64 MB limit.
  struct Limit {
    Limit() { rBuildBudget::SetLimit(kLimit); }
    ~Limit() { rBuildBudget::SetLimit(0); }
  } limit;
  zstest::TempDir dir;
  std::string text =
      "<wxf2_Program version=\"2.4\"><wxf2_ProgramName>P</wxf2_ProgramName>"
      "<wxf2_MainRoutine><wxf2_RoutineBody/></wxf2_MainRoutine>";
  // Four million elements of four characters make 16 million characters. They stand directly in
  // the program element, where unknown elements are skipped, so the refusal has to come from their
  // number and not from their name.
  for (int i = 0; i < 4000000; ++i) text += "<a/>";
  text += "</wxf2_Program>";
  const std::string zip = dir / "cell.zip";
  zstest::WriteZip(zip, {{"program.xml", text}});
  // Swapping with an empty temporary gives the buffer back, which clear() need not do. The 16 MB
  // of source text would otherwise still be held during the measurements below.
  std::string().swap(text);
  EXPECT_LT(std::filesystem::file_size(zip), std::uintmax_t(128) << 10);

  wexfx::Runtime runtime;
  // Taken after the text is released and the runtime is made, so that neither counts as something
  // the read left behind.
  const std::int64_t before = std::int64_t(rMemDebug::BytesInUse());
  std::int64_t peak = 0;
  {
    // The inner block ends the sampling and destroys the result before the memory in use is
    // compared with the earlier value. The peak has to be fetched inside it, while the sampler
    // exists.
    zstest::PeakMemory sampled;
    std::unique_ptr<rWexProgram> read(
        rWexProgram::ReadFile(rUri((rUri::FromLocalPath(zip.c_str()).GetString() + "#program.xml").c_str()), &runtime));
    peak = sampled.Peak();
    EXPECT_EQ(read, nullptr);
  }
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_NE(runtime.posted.texts[0].find("Could not read program file"), std::string::npos) << runtime.posted.texts[0];
  EXPECT_NE(runtime.posted.texts[0].find("Document too large: it needs more than 64 MB of memory"), std::string::npos)
      << runtime.posted.texts[0];
  // The entry's 16 MB of text, read and copied by the parser, beside the limit.
  EXPECT_LT(peak, kLimit + (std::int64_t(48) << 20));
  // The values are made signed before subtracting, since less memory may be in use than before and
  // an unsigned difference would wrap to a huge number. The 1 MB allowed leaves room for small
  // remains such as the posted message.
  EXPECT_LT(std::int64_t(rMemDebug::BytesInUse()) - before, std::int64_t(1) << 20);
}

TEST(WexFile, SaveToStreamWritesTheProgramDocument) {
  zstest::TempDir dir;
  wexfx::Runtime runtime;
  rWexProgram program(&runtime);
  program.programName = rStoreString("Saved");
  program.GetMainRoutine()->AddStatement(new rWexHaltStatement(program.GetMainRoutine()));
  {
    // The block closes the stream before the file is read back, so buffered text cannot be missing
    // from it.
    std::unique_ptr<rStream> s(rUri((dir / "p.xml").c_str()).Open(rUri::Write | rUri::Create | rUri::Truncate));
    ASSERT_TRUE(program.SaveToStream(s.get()));
  }
  std::unique_ptr<rWexProgram> read(rWexProgram::ReadFile(rUri((dir / "p.xml").c_str()), &runtime));
  ASSERT_NE(read, nullptr);
  // The two programs are compared through their written documents, which covers the name and the
  // halt statement together.
  EXPECT_EQ(wexfx::Document(*read), wexfx::Document(program));
  // A program counts as changed right after it is read from a file.
  EXPECT_TRUE(read->HasChanged());
}

}  // namespace

// Reading layout and component files: reader selection, containers and
// their records, shared classes, the local catalogue map, the load command,
// and bad input that must leave the world as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rmodule.h"
#include "foundation/rsamplebuffer.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "../layoutfixture.h"
#include "messagecollector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rinfoobject.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimresourceclassmanager.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

using ::testing::HasSubstr;
using layoutfx::Desk;
using zstest::SamplePath;

namespace {

std::string FileUri(const std::string& path) { return "file://" + path; }
std::string Fixture(const std::string& name) { return zstest::DataPath("layout/" + name); }

// Writes entries (name, text) into a new zip archive.
std::string MakeZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Each entry is written through a stream of its own, addressed as the archive's URI with "#" and
  // the entry name. It is closed before the next entry of the same archive is opened.
  for (const auto& [name, text] : entries) {
    std::unique_ptr<rStream> s(rUri((FileUri(zip) + "#" + name).c_str()).Open(15));
    // An ASSERT cannot stand here, since it returns without a value and this function answers a
    // string. A failure to open is recorded and the loop goes on.
    EXPECT_TRUE(s->Assert()) << s->GetErrorText().Str();
    s->WriteBytes(text.data(), text.size());
    s->Close();
  }
  return zip;
}

// Packs the sample component together with its record, whose id "sample-gripper" the container
// tests below look for.
std::string GripperZip(const zstest::TempDir& dir, const std::string& name = "gripper.zip") {
  return MakeZip(dir / name, {{"component.dat", zstest::ReadFile(SamplePath("container/component.dat"))},
                              {"gripper.rsc", zstest::ReadFile(SamplePath("container/gripper.rsc"))}});
}

// --- bad input -------------------------------------------------------------------

struct BadFile {
  const char* fixture;
  const char* text;  // part of the error the load reports
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.fixture; }

class BadInputTest : public ::testing::TestWithParam<BadFile> {};

// Loads a good cell first, so that there is something to lose, and takes its text, project name
// and class count. The bad file must then fail and leave all three the same.
TEST_P(BadInputTest, FailsWithItsMessageAndLeavesTheWorldAsItWas) {
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("cell.nwm")))) << desk.lastError;
  std::string before = desk.LayoutText();
  rString project = desk.worldSelection.GetInfoObject()->GetFieldValue("ProjectName");
  // A component that was partly read may already have registered its class. The count shows that a
  // failed load removes such classes from the global list as well as the nodes from the world.
  int classes = rSimResourceClassManager::GetGlobal()->GetClassList().Count();

  // The error must carry two texts, the particular reason given by the case and the general line
  // about reading the layout from a file.
  EXPECT_FALSE(desk.Load(FileUri(Fixture(GetParam().fixture))));
  EXPECT_THAT(desk.lastError, HasSubstr(GetParam().text));
  EXPECT_THAT(desk.lastError, HasSubstr("Reading layout from file"));
  EXPECT_EQ(desk.LayoutText(), before);
  EXPECT_EQ(desk.worldSelection.GetInfoObject()->GetFieldValue("ProjectName"), project);
  EXPECT_EQ(rSimResourceClassManager::GetGlobal()->GetClassList().Count(), classes);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadInputTest,
    ::testing::Values(BadFile{"truncated.rsc", "Missing close curly brace"},
                      BadFile{"wrong_type.rsc", "Streaming error"},
                      BadFile{"missing_open_brace.rsc", "Missing open curly bracket"},
                      BadFile{"missing_close_brace.nwm", "Missing close curly brace"},
                      BadFile{"unknown_keyword.rsc", "Unknown Token\"Wrong\""},
                      BadFile{"not_a_layout.txt", "Layout format not recognized or format not supported"},
                      BadFile{"no_such_file.rsc", "Error opening stream"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the extension is
      // cut off: "missing_close_brace.nwm" becomes "missing_close_brace". Two fixtures that differ
      // only in their extension would clash.
      std::string n = info.param.fixture;
      return n.substr(0, n.find('.'));
    });

TEST(LayoutLoader, AnUnknownKeyIsReportedAndItsSectionSkipped) {
  // Set up before the load, so that messages posted while reading are collected. An unknown key
  // does not fail the load, so the messages are the only sign of it.
  zstest::MessageCollector log{{.current = true, .whole = true}};
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(Fixture("unknown_key.rsc")))) << desk.lastError;
  EXPECT_TRUE(log.Has("Unknown token encountered: Colour")) << log.All();
  EXPECT_TRUE(log.Has("Unknown token encountered: Fancy")) << log.All();
  ASSERT_EQ(desk.TopCount(), 1);
  EXPECT_STREQ(desk.World()->GetFirstChild()->GetName(nullptr), "Odd");
}

TEST(LayoutLoader, AComponentWithANegativeStepCountStillLoads) {
  // A step variable whose count is below 0 has no steps: neither the
  // variable nor the component after it is lost.
  zstest::TempDir dir;
  const std::string file = dir / "lanes.rsc";
  zstest::WriteFile(file,
                    "#!COMPONENT\n"
                    "Node \"rSimResource\"\n{\nName \"Lanes\"\n"
                    "VariableSpace \"\"\n{\n"
                    "Variable \"rTStepVariable<rInt>\"\n{\nName \"Lane\"\nFlags 60\nGroup 0\nValue 2\n"
                    "StepCount -2\nSteps \n}\n"
                    "Variable \"rTVariable<rInt>\"\n{\nName \"Count\"\nValue 7\n}\n"
                    "}\n}\n");
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(file))) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 1);
  auto* lanes = static_cast<rSimResource*>(desk.World()->GetFirstChild());
  EXPECT_STREQ(lanes->GetName(nullptr), "Lanes");
  // The cast also checks the type, so a variable of the right name but another kind gives null and
  // fails the test.
  auto* lane = dynamic_cast<rTStepVariable<int>*>(lanes->GetVariableSpace()->Find("Lane"));
  ASSERT_NE(lane, nullptr);
  // The file's count of -2 must come out as 0 steps, while the value 2 is kept even though no step
  // matches it.
  EXPECT_EQ(lane->GetStepCount(), 0);
  EXPECT_EQ(lane->GetValue(), 2);
  // Count follows the step variable in the file, so its value 7 can only be read if the reader
  // stopped at the right place after the empty list of steps.
  auto* count = dynamic_cast<rTVariable<int>*>(lanes->GetVariableSpace()->Find("Count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->GetValue(), 7);
}

TEST(LayoutLoader, AnInlineCycleStopsWithAnErrorInsteadOfRecursing) {
  zstest::TempDir dir;
  std::string self = dir / "self.rsc";
  std::string a = dir / "a.rsc";
  std::string b = dir / "b.rsc";
  zstest::WriteFile(self, "#!COMPONENT\nInline \"" + FileUri(self) + "\"\n");
  zstest::WriteFile(a, "#!COMPONENT\nInline \"" + FileUri(b) + "\"\n");
  zstest::WriteFile(b, "#!COMPONENT\nInline \"" + FileUri(a) + "\"\n");
  // Covers a file that inlines itself and a pair that inline each other, where the cycle shows
  // only at the second file. Both loads must end with an error and an empty world.
  for (const std::string& file : {self, a}) {
    Desk desk;
    EXPECT_FALSE(desk.Load(FileUri(file)));
    EXPECT_THAT(desk.lastError, HasSubstr("Inline")) << file;
    EXPECT_EQ(desk.TopCount(), 0);
  }
}

// --- the layout loader -------------------------------------------------------------

TEST(LayoutLoader, ALayoutMergesIntoTheParentAndIsRefusedWithoutOne) {
  Kinetra sim;
  rInfoObject info;
  info.ModifyFieldValue("ProjectName", "Old");
  // The nodes of a layout go straight into the given parent, so there is no single node to return
  // and null does not mean failure here. A failure is thrown, as the read without a parent below
  // shows.
  EXPECT_EQ(rSimLayoutLoader::Load(Fixture("two.nwm").c_str(), sim.GetWorld(), &info, nullptr), nullptr);
  rSimNode* first = sim.GetWorld()->GetFirstChild();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetNextSibling(), nullptr);
  EXPECT_STREQ(first->GetName(nullptr), "A");
  EXPECT_STREQ(first->GetNextSibling()->GetName(nullptr), "B");
  // The Info block replaced the record, its unknown field included.
  EXPECT_EQ(info.GetFieldValue("ProjectName"), rString("Two"));
  EXPECT_EQ(info.GetFieldValue("Customer"), rString("Acme"));

  try {
    rSimLayoutLoader::Load(Fixture("two.nwm").c_str(), nullptr, nullptr, nullptr);
    ADD_FAILURE() << "a layout read without a parent must fail";
  } catch (const rMessage& m) {
    EXPECT_THAT(m.GetError().Str(), HasSubstr("Failed to read component (component is layout)"));
  }
  // The status is static and keeps the last failure's text after the exception has been caught.
  EXPECT_EQ(rSimLayoutLoader::m_status, rString("Failed to read component (component is layout)"));
}

TEST(LayoutLoader, AGroupNamedLayoutInLowerCaseIsAnOrdinaryGroup) {
  Kinetra sim;
  rSimNode* node = rSimLayoutLoader::Load(Fixture("lower_case_layout.rsc").c_str(), sim.GetWorld(), nullptr, nullptr);
  ASSERT_NE(node, nullptr);
  // The group itself is returned and placed under the world, with its child still inside. A
  // layout's root group would instead be dissolved into the parent, as in the test above.
  EXPECT_EQ(node->GetNodeType(), rSimNode::GroupType);
  EXPECT_EQ(sim.GetWorld()->GetFirstChild(), node);
  ASSERT_NE(node->GetFirstChild(), nullptr);
  EXPECT_STREQ(node->GetFirstChild()->GetName(nullptr), "Inside");
}

TEST(LayoutLoader, NullStreamsAndUnwritablePathsAreReported) {
  // The cast picks the overload that reads from a stream, as a bare nullptr does not say which
  // kind of source is meant.
  EXPECT_THROW(rSimLayoutLoader::Load(static_cast<rStream*>(nullptr), nullptr, nullptr), rMessage);
  EXPECT_EQ(rSimLayoutLoader::m_status, rString("NULL stream"));
  Kinetra sim;
  // Writing reports failure by returning false and setting the status, where loading throws.
  EXPECT_FALSE(rSimLayoutLoader::Write("/no/such/folder/x.nwm", sim.GetWorld(), nullptr));
  EXPECT_EQ(rSimLayoutLoader::m_status, rString("Failed to open stream"));
  rMemoryStream s;
  // Without a world the write fails only after the signature line has gone out, so the stream is
  // not empty after a failure.
  EXPECT_FALSE(rSimLayoutLoader::Write(&s, nullptr, nullptr));
  EXPECT_EQ(s.GetText(), "#!COMPONENT\n");
}

TEST(LayoutLoader, WritesTheInfoBlockAndTheRootGroup) {
  Kinetra sim;
  rSimLayoutLoader::Load(Fixture("two.nwm").c_str(), sim.GetWorld(), nullptr, nullptr);
  rInfoObject info;
  info.ModifyFieldValue("ProjectName", "Cell");
  rMemoryStream s;
  ASSERT_TRUE(rSimLayoutLoader::Write(&s, sim.GetWorld(), &info));
  // Calling rfind with position 0 tests for a prefix: the match may start only at 0, so the result
  // is 0 or npos. The text after the first component's name is left open.
  EXPECT_EQ(s.GetText().rfind("#!COMPONENT\nInfo\n{\nProjectName \"Cell\"\n}\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n"
                              "Node \"rSimResource\"\n{\nName \"A\"\n",
                              0),
            0u)
      << s.GetText();
  // Numbering is reset after the write.
  EXPECT_EQ(sim.GetWorld()->GetFirstChild()->GetId(), 0);
}

// --- the reader registry ---------------------------------------------------------

// A reader made in code that accepts files starting with its tag.
class TagReader : public rLayoutReader {
public:
  // The tag serves as the module's name and as the text to look for. The sample size is passed
  // separately, so a test can choose how much the reader asks to see.
  TagReader(const char* tag, int sampleSize, const char* filter)
      : rLayoutReader(tag, "1.0", "test reader", sampleSize, filter), tag_(tag) {}
  // Compares as many leading characters of the sample as the tag has. The count of calls shows
  // whether the search reached this reader.
  bool CanHandle(const rDataChunk& sample, rMessageContext*) override {
    ++asked;
    return sample.String(0, int(tag_.Length())) == tag_;
  }
  // Takes all that is left in the stream, so readText shows where reading began. The null result
  // is normal for this reader and means no node, not an error.
  rSimNode* ReadLayout(rStream* stream, rSimNode*, rInfoObject*) override {
    readText = stream->ReadAll().Str();
    return nullptr;
  }
  rString tag_;
  int asked = 0;
  std::string readText;
};

// Replaces the installed readers for one test and puts the native one back.
// The process's readers are set aside, not deleted: some are singletons
// (the package reader) that later tests still reach.
class ReaderScope {
public:
  ReaderScope() : saved_(rModuleList::GetGlobal()->TakeModuleType(rLayoutReader::ModuleType)) {}
  // The test's readers must be cleared before the saved ones return, since clearing goes by module
  // type and would take those out too. They go back in their saved order, because the first reader
  // that accepts a file wins.
  ~ReaderScope() {
    rModuleList::GetGlobal()->UnregisterModuleType(rLayoutReader::ModuleType);
    for (rModule* m : saved_) rModuleList::GetGlobal()->AddModule(m);
  }
  // Hands back the same pointer with its own type, so a test can read the counters and change the
  // tag while the reader is in the list. The test does not delete it.
  template <class R>
  R* Add(R* reader) {
    rModuleList::GetGlobal()->AddModule(reader);
    return reader;
  }

private:
  std::vector<rModule*> saved_;
};

TEST(LayoutReader, WithoutReadersNothingIsRecognisedAndTheStreamStays) {
  ReaderScope scope;
  rStream* original = new rMemoryStream("#!COMPONENT\n");
  rStream* s = original;
  // The search takes the stream pointer by reference and may put another stream in its place. With
  // no readers there is no sample to take, so s must still be the original.
  EXPECT_EQ(rLayoutReader::FindReader(s), nullptr);
  EXPECT_EQ(s, original);
  delete s;

  Kinetra sim;
  try {
    rLayoutReader::Read(rUri(FileUri(SamplePath("arm.rsc")).c_str()), sim.GetWorld(), nullptr,
                        rLayoutReader::ShareClasses, nullptr, nullptr);
    ADD_FAILURE() << "no reader is installed";
  } catch (const rMessage& m) {
    EXPECT_THAT(m.GetError().Str(), HasSubstr("Layout format not recognized or format not supported"));
  }
}

TEST(LayoutReader, TheFirstReaderInListOrderThatAcceptsTheSampleWins) {
  ReaderScope scope;
  // All three readers accept the first text, and only their order decides. Their sizes are 2, 8
  // and 4, so a sample of 8 characters serves them all.
  TagReader* small = scope.Add(new TagReader("AB", 2, ""));
  TagReader* wide = scope.Add(new TagReader("ABCDEFGH", 8, "Wide (*.w)|*.w"));
  TagReader* also = scope.Add(new TagReader("ABCD", 4, "Also (*.a)|*.a"));

  rStream* s = new rMemoryStream("ABCDEFGH and the rest");
  EXPECT_EQ(rLayoutReader::FindReader(s), small);
  // The sample of the largest size is replayed to the reader.
  auto* buffer = dynamic_cast<rSampleBuffer*>(s);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetSample().GetSize(), 8);
  EXPECT_EQ(s->ReadAll(), rString("ABCDEFGH and the rest"));
  delete s;

  rStream* other = new rMemoryStream("ABCDxx");
  // With its tag changed, small refuses the second text. The text has 6 characters, fewer than the
  // sample size of 8, which must not stop also from matching its first 4.
  small->tag_ = "ZZ";
  EXPECT_EQ(rLayoutReader::FindReader(other), also);
  // In the first search small won before wide was asked, so the one call comes from the second
  // search, where wide refused and the search went on to also.
  EXPECT_EQ(wide->asked, 1);
  delete other;

  // The filters are joined with "|" in list order. The first reader adds nothing, not even a
  // separator.
  EXPECT_EQ(rLayoutReader::GetAllFilters(), rString("Wide (*.w)|*.w|Also (*.a)|*.a"));
}

TEST(LayoutReader, TheStreamFormLeavesTheCallersStreamToTheCaller) {
  ReaderScope scope;
  TagReader* reader = scope.Add(new TagReader("#!COMP", 6, ""));
  // The stream lives on the stack, so the read must neither delete nor close it, although the
  // search for a reader puts a buffer around it for a while.
  rMemoryStream stream("#!COMPONENT\nbody\n");
  EXPECT_EQ(rLayoutReader::Read(&stream, nullptr, nullptr), nullptr);
  // The text stream skipped the signature line.
  EXPECT_EQ(reader->readText, "body\n");
  EXPECT_TRUE(stream.IsOpen());
}

TEST(LayoutReader, TheModuleDescriptionCarriesSampleSizeAndFilter) {
  rNativeLayoutReader native;
  std::unique_ptr<rXMLTree::Element> element(native.Serialize());
  EXPECT_EQ(element->GetName(), rString("MODULE"));
  ASSERT_NE(element->FirstSubElementWithName("SAMPLE_SIZE"), nullptr);
  // The size is the length of the signature "#!COMPONENT" with its line end, 11 + 1 = 12
  // characters.
  EXPECT_EQ(element->FirstSubElementWithName("SAMPLE_SIZE")->GetText(), rString("12"));
  // Builds a plain reader from the description alone. It must agree with the native reader in
  // type, sample size, filter and name, which are what a description has to carry.
  rLayoutReader copy(nullptr, element.get());
  EXPECT_EQ(copy.GetType(), 9);
  EXPECT_EQ(copy.GetSampleSize(), 12);
  EXPECT_STREQ(copy.GetFilter(), native.GetFilter());
  EXPECT_EQ(copy.GetName(), native.GetName());
}

// A description reads back the sample size it was written with, also one
// larger than a few kilobytes or below 0 (such a reader is never asked), and
// one that is no int reads as 0.
TEST(LayoutReader, TheModuleDescriptionReadsBackAnySampleSizeItWrites) {
  for (int size : {0, 4096, 8192, 1 << 20, -5}) {
    rLayoutReader written("wide", "1.0", "needs a long look", size, "Wide (*.w)|*.w");
    std::unique_ptr<rXMLTree::Element> element(written.Serialize());
    EXPECT_EQ(element->FirstSubElementWithName("SAMPLE_SIZE")->GetText(), rString(std::to_string(size).c_str()));
    rLayoutReader copy(nullptr, element.get());
    EXPECT_EQ(copy.GetSampleSize(), size);
    // Writes the copy out once more, so a size that was read correctly but changed on its way back
    // into text would show here.
    std::unique_ptr<rXMLTree::Element> again(copy.Serialize());
    EXPECT_EQ(again->FirstSubElementWithName("SAMPLE_SIZE")->GetText(), rString(std::to_string(size).c_str()));
  }
  rLayoutReader written("wide", "1.0", "", 12, "");
  std::unique_ptr<rXMLTree::Element> element(written.Serialize());
  // The number is above 2147483647, the largest 32-bit int. It must be read as 0 and not as
  // whatever its lower bits would give.
  element->FirstSubElementWithName("SAMPLE_SIZE")->SetText("99999999999");
  EXPECT_EQ(rLayoutReader(nullptr, element.get()).GetSampleSize(), 0);
}

TEST(LayoutReader, TheNativeReaderAcceptsOnlyTheSignature) {
  rNativeLayoutReader native;
  EXPECT_EQ(native.GetSampleSize(), 12);
  EXPECT_TRUE(native.CanHandle(rDataChunk("#!COMPONENT\n"), nullptr));
  // A sample that stops within the signature is refused, so a file that is too short cannot pass
  // on a partial match.
  EXPECT_FALSE(native.CanHandle(rDataChunk("#!COMPONEN"), nullptr));
  EXPECT_FALSE(native.CanHandle(rDataChunk("Node \"rSimResource\""), nullptr));
}

// --- containers and records ----------------------------------------------------------

TEST(LayoutReader, AContainerIsReadThroughItsRecord) {
  zstest::TempDir dir;
  std::string zip = GripperZip(dir);
  Kinetra sim;
  rTSmartRefPtr<rComponentData> data;
  // The address names the archive only, and the record inside it leads to the layout entry. The
  // last argument receives the component's record.
  rSimNode* node = rLayoutReader::Read(rUri(FileUri(zip).c_str()), sim.GetWorld(), nullptr,
                                       rLayoutReader::ShareClasses, nullptr, &data);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetName(nullptr), "Gripper");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetId(), rString("sample-gripper"));
  EXPECT_TRUE(data->IsMaster());
  auto* cls = dynamic_cast<rSimResourceClass*>(node->Class());
  ASSERT_NE(cls, nullptr);
  // The class must hold the very record that was handed out, compared by address, and not another
  // one with the same id.
  EXPECT_EQ(cls->GetComponentData(), data.Get());
}

TEST(LayoutReader, ARecordBesideABareFileIsTheFilesRecord) {
  Kinetra sim;
  rTSmartRefPtr<rComponentData> data;
  // Only the layout file is named. The record with the id "sample-gripper" comes from
  // component.dat in the same folder.
  rSimNode* node = rLayoutReader::Read(rUri(FileUri(SamplePath("container/gripper.rsc")).c_str()), sim.GetWorld(),
                                       nullptr, rLayoutReader::ShareClasses, nullptr, &data);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetId(), rString("sample-gripper"));
  // Opening the record itself reads the file it names.
  Kinetra other;
  node = rLayoutReader::Read(rUri(FileUri(SamplePath("container/component.dat")).c_str()), other.GetWorld(), nullptr,
                             rLayoutReader::ShareClasses, nullptr, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetName(nullptr), "Gripper");
}

TEST(LayoutReader, ARecordThatPointsOutOfItsContainerIsRefused) {
  zstest::TempDir dir;
  // A component that loads is placed beside the archive, and another inside it. A record that was
  // followed out of the container would therefore find a file, so the load has to fail because of
  // the record's target.
  zstest::WriteFile(dir / "outside.rsc", zstest::ReadFile(SamplePath("arm.rsc")));
  std::string zip = MakeZip(dir / "escape.zip", {{"component.dat", zstest::ReadFile(Fixture("escaping_component.dat"))},
                                                 {"inside.rsc", zstest::ReadFile(SamplePath("arm.rsc"))}});
  Desk desk;
  EXPECT_FALSE(desk.Load(FileUri(zip)));
  EXPECT_THAT(desk.lastError, HasSubstr("Reading layout from file"));
  EXPECT_EQ(desk.TopCount(), 0);
}

TEST(LayoutReader, AZipWithoutRecordIsReadAsTheFileItself) {
  zstest::TempDir dir;
  std::string zip = MakeZip(dir / "plain.zip", {{"other.txt", "x"}});
  zstest::MessageCollector log{{.current = true, .whole = true}};
  Desk desk;
  EXPECT_FALSE(desk.Load(FileUri(zip)));
  // Without a component.dat the address is opened again as an ordinary file. Its bytes do not
  // start with the layout signature, hence the second error.
  EXPECT_TRUE(log.Has("Stream not a ZIP file after all, opening normally.")) << log.All();
  EXPECT_THAT(desk.lastError, HasSubstr("Layout format not recognized or format not supported"));
}

TEST(LayoutReader, ALoadedContainerIsEnteredInTheLocalMap) {
  zstest::TempDir dir;
  std::string zip = GripperZip(dir);
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Moxel.LocalMap", rEnvironment::StoreMap(), 0);
  // Enters an old address under the gripper's id, so the test can tell an entry that is replaced
  // from one that is added.
  rEnvironment::WithStoreMap(env, "Moxel.LocalMap", [](rEnvironment::StoreMap& map) {
    map.Insert(rStoreString("sample-gripper"), rStoreString("moxel:old/place.zip"));
  });
  bool saved = rLayoutReader::cloning_disabled;
  // Turns reuse off, so the container is read from the file even if a class with this id is still
  // registered. The flag is static and is put back right after the read.
  rLayoutReader::cloning_disabled = true;
  Kinetra sim;
  rLayoutReader::Read(rUri(FileUri(zip).c_str()), sim.GetWorld(), nullptr, rLayoutReader::ShareClasses, nullptr,
                      nullptr);
  rLayoutReader::cloning_disabled = saved;
  auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
  // Still one entry, so the new address took the place of the old one under the same id.
  ASSERT_EQ(map.Count(), 1);
  // The map keeps addresses in the "moxel" scheme, so the expected value is the file's address
  // with only its scheme changed.
  rUri expected(FileUri(zip).c_str());
  expected.ChangeScheme("moxel");
  EXPECT_EQ(map.At(0).key, rStoreString("sample-gripper"));
  EXPECT_EQ(map.At(0).value, rStoreString(expected.GetString()));
  env->SetEntry("Moxel.LocalMap", nullptr, 0);
}

// --- shared classes ------------------------------------------------------------------

TEST(LayoutReader, ALoadedComponentIsReusedByItsIdUnlessReuseIsOff) {
  zstest::TempDir dir;
  std::string zip = GripperZip(dir);
  bool saved = rLayoutReader::cloning_disabled;
  for (bool disabled : {false, true}) {
    rLayoutReader::cloning_disabled = disabled;
    Desk desk;
    ASSERT_TRUE(desk.Load(FileUri(zip))) << desk.lastError;
    rSimNode* first = desk.World()->GetFirstChild();
    std::vector<rSimResource*> announced;
    struct Listener {
      std::vector<rSimResource*>* out;
      void On(rSimResource* r) { out->push_back(r); }
    } listener{&announced};
    // Connected after the first load, so only the second component can be announced.
    Connect(desk.worldSelection.GetResourceAddedEvent(), &listener, &Listener::On, &desk.client);
    ASSERT_TRUE(desk.Load(FileUri(zip))) << desk.lastError;
    ASSERT_EQ(desk.TopCount(), 2);
    // The two ways of loading put the new component in different places. A reused one becomes the
    // first child of the world, while one read from the file follows the first component.
    rSimNode* second = disabled ? first->GetNextSibling() : desk.World()->GetFirstChild();
    ASSERT_NE(second, first);
    // With reuse on both components share one class, and with reuse off the second brings its own.
    // In both cases it must be renamed "Gripper #2", announced once and made the active node.
    EXPECT_EQ(second->Class() == first->Class(), !disabled) << "reuse off: " << disabled;
    EXPECT_STREQ(second->GetName(nullptr), "Gripper #2");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], second);
    EXPECT_EQ(desk.resourceSelection.GetActiveNode(), second);
    // The listener and its vector are declared after desk and so are destroyed before it. The
    // connection has to end while they still exist.
    desk.client.DisconnectAll();
  }
  rLayoutReader::cloning_disabled = saved;
}

// --- the load command --------------------------------------------------------------------

TEST(LoadLayoutCommand, ALayoutRecordsItsAddressAndAnnouncesEachComponent) {
  Desk desk;
  std::vector<std::string> announced;
  struct Listener {
    std::vector<std::string>* out;
    void On(rSimResource* r) { out->push_back(r->GetName(nullptr)); }
  } listener{&announced};
  Connect(desk.worldSelection.GetResourceAddedEvent(), &listener, &Listener::On, &desk.client);
  ASSERT_TRUE(desk.Load(FileUri(Fixture("two.nwm")))) << desk.lastError;
  EXPECT_EQ(announced, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetString(), rString(FileUri(Fixture("two.nwm"))));
  // A layout can hold many components, so no single record stands for it, and none of its
  // components is selected. Loading one component does select it, as the test above checks.
  EXPECT_FALSE(desk.worldSelection.GetComponentData());
  EXPECT_EQ(desk.resourceSelection.Count(), 0);
  EXPECT_EQ(desk.worldSelection.GetInfoObject()->GetFieldValue("ProjectName"), rString("Two"));
}

TEST(LoadLayoutCommand, ALoadResetsARunningSimulationFirst) {
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("arm.rsc")))) << desk.lastError;
  desk.sim.Run(10.0);
  desk.sim.Simulate();
  // Makes sure that the simulation really runs before the second load. Otherwise the checks below
  // would pass without any reset.
  ASSERT_TRUE(desk.sim.IsRunning());
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("arm.rsc")))) << desk.lastError;
  EXPECT_FALSE(desk.sim.IsRunning());
  EXPECT_EQ(desk.sim.GetEngine()->GetTime(), 0.0);
}

TEST(LoadLayoutCommand, AComponentWithoutIdTakesItsCatalogueAddressAsId) {
  zstest::TempDir root;
  std::filesystem::create_directories(root.Path() / "comp");
  std::string plain = root / "comp/plain.rsc";
  std::string arm = root / "comp/arm.rsc";
  zstest::WriteFile(plain, "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Plain\"\n}\n");
  zstest::WriteFile(arm, zstest::ReadFile(SamplePath("arm.rsc")));
  rEnvironment* env = rEnvironment::GetGlobal();
  // The root ends in "/" so that catalogue addresses continue it: "moxel:comp/plain.rsc" stands
  // for the file comp/plain.rsc below this folder.
  rEnvironment::SetValue(env, "Moxel.RootUri", rStoreString(FileUri(root.Path().string() + "/")), 0);
  rEnvironment::SetValue(env, "Moxel.LocalMap", rEnvironment::StoreMap(), 0);
  // The map goes from id to address, while the load knows the address and needs the id, so it has
  // to be searched by value.
  rEnvironment::WithStoreMap(env, "Moxel.LocalMap", [](rEnvironment::StoreMap& map) {
    map.Insert(rStoreString("plain-id"), rStoreString("moxel:comp/plain.rsc"));
    map.Insert(rStoreString("arm-id"), rStoreString("moxel:comp/arm.rsc"));
  });

  struct Case {
    std::string file;
    const char* id;
  };
  // The plain component brings no id and takes "plain-id" from the map. The arm brings
  // "sample-arm", which must win over the "arm-id" entered for its address.
  for (const Case& c : {Case{plain, "plain-id"}, Case{arm, "sample-arm"}}) {
    Desk desk;
    ASSERT_TRUE(desk.Load(FileUri(c.file))) << desk.lastError;
    auto* cls = dynamic_cast<rSimResourceClass*>(desk.World()->GetFirstChild()->Class());
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->GetComponentData(), nullptr) << c.file;
    EXPECT_EQ(cls->GetComponentData()->GetId(), rString(c.id));
    // The class keeps the address it was loaded from, in the "file" scheme, even where the id came
    // from a catalogue address.
    EXPECT_EQ(cls->GetSourceUri().GetString(), rString(FileUri(c.file)));
  }

  env->SetEntry("Moxel.LocalMap", nullptr, 0);
  env->SetEntry("Moxel.RootUri", nullptr, 0);
}

}  // namespace

namespace {

// Inputs that once broke the reader (found by scripts/fuzz or by hand) read
// without crashing, in a world and where a component is expected.
TEST(LayoutReader, RegressionInputsReadWithoutCrashing) {
  std::filesystem::path folder = zstest::DataPath("layout/fuzz");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    std::string text = zstest::ReadFile(entry.path().string());
    // The same text is read once into a world and once with no parent, because a layout without a
    // parent is refused and so takes another path.
    for (bool withParent : {true, false}) {
      Kinetra sim;
      rMemoryStream stream(text);
      zstest::MessageCollector log{{.current = true, .whole = true}};
      log.context.AttachTo(&stream);
      // Both a node and a thrown rMessage are accepted, since these inputs are mostly broken. An
      // exception of another type still fails the test.
      try {
        rSimNode* node = rLayoutReader::Read(&stream, withParent ? sim.GetWorld() : nullptr, nullptr);
        // Without a parent nobody else holds the node, so it is deleted here. With one, the world
        // keeps it.
        if (node && !withParent) delete node;
      } catch (const rMessage&) {
      }
    }
  }
  // An empty folder would let the loop pass without reading anything.
  EXPECT_GT(files, 0);
}

}  // namespace

// A load that fails cleans up without reports of its own: a component whose
// feeder names a missing template, put before the robots, fails the load with
// the feeder's failure alone (and, with the file cut short, with the missing
// brace), never with errors about the robots' joints, which exist.
TEST(LayoutLoader, AFailedLoadsCleanUpPostsNothingOfItsOwn) {
  const std::string feeder =
      "Node \"rSimResource\"\n{\nName \"Feeder\"\nFunctionality \"rResourceFeeder\"\n{\nId 1\nName \"Feeder\"\n"
      "Flags 2\nTemplate \"no_such_template.rsc\"\n}\n}\n";
  std::string cell = zstest::ReadFile(SamplePath("robotcell.nwm"));
  // The feeder goes in before the first resource, so it is read and fails ahead of the robots.
  const auto first = cell.find("Node \"rSimResource\"");
  ASSERT_NE(first, std::string::npos);
  cell.insert(first, feeder);
  std::string cut = cell;
  // Erases everything from the last closing brace to the end, which leaves the outermost block
  // open.
  cut.erase(cut.find_last_of('}'));
  struct Case {
    const char* what;
    // A reference, so the long texts are not copied. Both strings are declared above and outlive
    // the table.
    const std::string& text;
    const char* error;
  };
  const Case cases[] = {{"missing template", cell, "no_such_template.rsc"},
                        {"missing template, last brace cut", cut, "Missing close curly brace"}};
  zstest::TempDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir / "bad_first.nwm";
    zstest::WriteFile(path, k.text);
    Desk desk;
    // Collects what is posted during the load and its cleanup, which need not be part of
    // lastError. A message with "Unknown name" would come from taking the robots apart.
    zstest::MessageCollector messages({.name = "Failed load", .current = true, .whole = true});
    EXPECT_FALSE(desk.Load(FileUri(path)));
    EXPECT_THAT(desk.lastError, HasSubstr(k.error));
    EXPECT_FALSE(messages.Has("Unknown name")) << messages.All();
    EXPECT_EQ(desk.TopCount(), 0);
  }
}

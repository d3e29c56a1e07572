// The hand-written samples load through "simLoadLayout", pass the name
// check, save with the tree's writer and read back to the same tree.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "layoutfixture.h"
#include "scene/rinfoobject.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

using layoutfx::Desk;
using zstest::SamplePath;

namespace {

std::string FileUri(const std::string& path) { return "file://" + path; }

bool HasConnectedInterface(rSimNode* component) {
  for (rSimInterface* i = component->IterateInterfaces(nullptr); i; i = component->IterateInterfaces(i))
    if (i->IsConnected()) return true;
  return false;
}

// Packs the container sample into a zip: its record and its component text.
std::string BuildContainer(const zstest::TempDir& dir) {
  std::string zip = dir / "gripper.rsc.zip";
  for (const char* entry : {"component.dat", "gripper.rsc"}) {
    std::unique_ptr<rStream> s(rUri((FileUri(zip) + "#" + entry).c_str()).Open(15));
    EXPECT_TRUE(s->Assert()) << s->GetErrorText().Str();
    std::string text = zstest::ReadFile(SamplePath(std::string("container/") + entry));
    s->WriteBytes(text.data(), text.size());
    s->Close();
    EXPECT_TRUE(s->GetError() == rStream::NoError) << s->GetErrorText().Str();
  }
  return zip;
}

struct Sample {
  const char* name;
  bool zip;
  int components;  // directly under the world after the load
  const char* firstName;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

class SampleTest : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleTest, LoadsSavesAndReloadsToTheSameTree) {
  const Sample& sample = GetParam();
  zstest::TempDir dir;
  std::string path = sample.zip ? BuildContainer(dir) : SamplePath(sample.name);

  Desk first;
  ASSERT_TRUE(first.Load(FileUri(path))) << first.lastError;
  EXPECT_EQ(first.TopCount(), sample.components);
  ASSERT_NE(first.World()->GetFirstChild(), nullptr);
  EXPECT_STREQ(first.World()->GetFirstChild()->GetName(nullptr), sample.firstName);
  std::string text = first.LayoutText();

  // Saved as a layout and read back into an empty world: the same text.
  std::string saved = dir / "saved.nwm";
  ASSERT_TRUE(rSimLayoutLoader::Write(saved.c_str(), first.World(), first.worldSelection.GetInfoObject()));
  Desk second;
  ASSERT_TRUE(second.Load(FileUri(saved))) << second.lastError;
  EXPECT_EQ(second.LayoutText(), text);
  EXPECT_EQ(second.worldSelection.GetInfoObject()->GetFieldValue("ProjectName"),
            first.worldSelection.GetInfoObject()->GetFieldValue("ProjectName"));

  // Each component saved on its own and read back: the same block. A
  // component connected to another names its peer, which a file of its own
  // cannot hold: it is left to the layout round trip above.
  for (rSimNode* c = first.World()->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (HasConnectedInterface(c)) continue;
    std::string block = layoutfx::ComponentText(c);
    std::string file = dir / "one.rsc";
    zstest::WriteFile(file, block);
    Desk third;
    ASSERT_TRUE(third.Load(FileUri(file))) << third.lastError;
    ASSERT_EQ(third.TopCount(), 1);
    EXPECT_EQ(layoutfx::ComponentText(third.World()->GetFirstChild()), block);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         ::testing::Values(Sample{"cell.nwm", false, 3, "Infeed"},
                                           Sample{"arm.rsc", false, 1, "Arm"},
                                           Sample{"flowline.rsc", false, 1, "Line"},
                                           Sample{"routedline.rsc", false, 1, "Router"},
                                           Sample{"robot6.rsc", false, 1, "Robot6"},
                                           Sample{"container", true, 1, "Gripper"},
                                           Sample{"robotcell.nwm", false, 6, "Robot1"}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.substr(0, n.find('.'));
                         });

TEST(Samples, TheCellKeepsItsProjectInformationAndSharedClass) {
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("cell.nwm")))) << desk.lastError;
  EXPECT_EQ(desk.worldSelection.GetInfoObject()->GetFieldValue("ProjectName"), rString("Sample cell"));
  auto* infeed = dynamic_cast<rSimResource*>(desk.World()->GetFirstChild());
  ASSERT_NE(infeed, nullptr);
  auto* outfeed = dynamic_cast<rSimResource*>(infeed->GetNextSibling());
  ASSERT_NE(outfeed, nullptr);
  EXPECT_EQ(infeed->Class(), outfeed->Class());
  // A layout is not selected; its address becomes the layout's.
  EXPECT_EQ(desk.resourceSelection.Count(), 0);
  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue(), rUri(FileUri(SamplePath("cell.nwm")).c_str()));
}

TEST(Samples, ALoadedComponentWhoseNameIsTakenIsRenamed) {
  Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("arm.rsc")))) << desk.lastError;
  ASSERT_TRUE(desk.Load(FileUri(SamplePath("arm.rsc")))) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 2);
  rSimNode* selected = desk.resourceSelection.GetActiveNode();
  ASSERT_NE(selected, nullptr);
  EXPECT_STREQ(selected->GetName(nullptr), "Arm #2");
}

}  // namespace

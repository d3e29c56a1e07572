// User logic behaviours: the source placeholders, the block with its library
// location, what a save is offered and told, and a logic library built in
// plugins/ running as a behaviour (and failing the load outside the trusted
// folders).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../factoryfixture.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rsaveable.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsimlogic.h"
#include "simulation/functionality/rsimlogicadapter.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinematicsinterface.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using specialfx::Cell;

TEST(UserLogicTest, SourceListBecomesPlaceholdersInOrder) {
  rSimLogic two("a.cpp b.cpp");
  ASSERT_EQ(two.GetSourceCount(), 2);
  EXPECT_EQ(two.GetSource(0)->GetSaveName(), "a.cpp");
  EXPECT_EQ(two.GetSource(1)->GetSaveName(), "b.cpp");
  EXPECT_EQ(rSimLogic("").GetSourceCount(), 0);
  EXPECT_EQ(rSimLogic(" \t\n").GetSourceCount(), 0);

  two.SetLibraryLocation(rString("/opt/logic/libx.so"), rString("libx.so"));
  rSimLogic copy(two);
  ASSERT_EQ(copy.GetSourceCount(), 2);
  EXPECT_NE(copy.GetSource(0), two.GetSource(0));  // built again
  EXPECT_EQ(copy.GetSaveName(), "libx.so");
  EXPECT_EQ(copy.GetLibrary().GetUri(), two.GetLibrary().GetUri());
  EXPECT_EQ(two.Clone(), nullptr);

  // What the library and its sources answer a save.
  EXPECT_FALSE(two.CanSave());
  EXPECT_TRUE(two.IsVersionDependent());
  EXPECT_FALSE(two.HasChanged());
  EXPECT_FALSE(two.GetSource(0)->CanSave());
  EXPECT_FALSE(two.GetSource(0)->IsVersionDependent());
}

TEST(UserLogicTest, TurnSwitchesNothing) {
  Cell c;
  auto* logic = c.Add(new rSimLogic);
  auto* follower = c.Add(new rSimLogicAdapter);
  logic->AddSyncronized(follower);
  logic->SetFlag(rFunctionality::FlagOn);
  follower->SetFlag(rFunctionality::FlagOn);
  logic->Turn(false);
  EXPECT_TRUE(logic->TestFlag(rFunctionality::FlagOn));
  EXPECT_TRUE(follower->TestFlag(rFunctionality::FlagOn));
}

TEST(UserLogicTest, OpenWithoutComponentIsAnAssertion) {
  Kinetra sim;
  rSimLogic logic;
  EXPECT_THROW(logic.Open(sim.GetEngine()), rAssertFailure);
}

TEST(UserLogicTest, WriteNamesTheLibraryAndOffersTheSources) {
  rSimLogic logic("a.cpp b.cpp");
  logic.SetId(4);
  logic.SetName("Brain");
  logic.SetFlags(2);
  logic.SetLibraryLocation(rString("file:///opt/logic/libbrain.so"), rString("libbrain.so"));

  rMemoryStream s;
  rSaveContext context;
  context.AddToStream(&s);
  ASSERT_TRUE(logic.Write(&s));
  rSaveContext::RemoveFromStream(&s);
  EXPECT_EQ(s.GetText(),
            "Functionality \"rSimLogic\" \"file:///opt/logic/libbrain.so\"\n{\nId 4\nName \"Brain\"\nFlags 2\n}\n");
  ASSERT_EQ(context.GetSaveableCount(), 3);  // the library, then each source
  EXPECT_EQ(context.GetSaveable(0).saveable, &logic);
  EXPECT_EQ(context.GetSaveable(1).uri.GetString(), "file:///opt/logic/a.cpp");
  EXPECT_EQ(context.GetSaveable(1).saveable, logic.GetSource(0));
  EXPECT_EQ(context.GetSaveable(2).uri.GetString(), "file:///opt/logic/b.cpp");
}

TEST(UserLogicTest, SavingTheLibraryOrItsSourcesSaysWhatIsMissing) {
  rSimLogic logic("a.cpp");
  specialfx::Messages messages;
  rMemoryStream out;
  EXPECT_FALSE(logic.SaveToStream(&out));  // not reported as saved
  EXPECT_TRUE(messages.Has("Could not find original logic DLL to save to component."));
  EXPECT_FALSE(logic.GetSource(0)->SaveToStream(&out));
  EXPECT_TRUE(messages.Has("Could not find original logic DLL source files."));
  EXPECT_EQ(out.GetText(), "");
}

class UserLogicLibrary : public factoryfx::Plugins {};

TEST_F(UserLogicLibrary, ALibraryFromThePluginFolderRunsAsABehaviour) {
  const std::string library = PluginFile("libuserlogic.so");
  Cell c;
  const std::string block = "Functionality \"rSimLogic\" \"" + library + "\"\n{\nId 3\nName \"Ticker\"\n}\n";
  auto loaded = specialfx::Load(block, c.component);
  ASSERT_NE(loaded, nullptr);
  auto* logic = dynamic_cast<rSimLogic*>(loaded.get());
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->GetSaveName(), "libuserlogic.so");
  EXPECT_EQ(logic->GetSourceCount(), 2);
  EXPECT_EQ(specialfx::Write(*logic), block);  // read back to the same text

  c.component->AddFunctionality(loaded.release());
  auto* ticks = dynamic_cast<rTVariable<int>*>(c.component->GetVariableSpace()->Find("Ticker::Ticks"));
  ASSERT_NE(ticks, nullptr);
  c.RunTo(2.5);  // its event at 0, 1 and 2
  EXPECT_EQ(ticks->GetValue(), 3);
  c.sim.Reset();  // closing takes the event out
  EXPECT_FALSE(logic->GetEvent().IsScheduled());
}

TEST_F(UserLogicLibrary, LibrariesOutsideTheTrustedFoldersFailTheLoadWithTheReason) {
  const std::string outside = OutsideCopy("libuserlogic.so");
  // A location relative to a stream without an address is taken from the
  // working folder; the relative cases are made from it, so they name the
  // copy (or nothing) wherever the tests run.
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path copy(outside);
  struct Case {
    std::string location;
    const char* reason;
  } cases[] = {
      {outside, "not a library inside a trusted plug-in folder: "},
      {"file://" + outside, "not a library inside a trusted plug-in folder: "},
      {copy.lexically_relative(here).string(), "not a library inside a trusted plug-in folder: "},
      {(copy.parent_path() / "missing" / copy.filename()).lexically_relative(here).string(), "no such library file: "},
  };
  for (const auto& [location, reason] : cases) {
    SCOPED_TRACE(location);
    std::string thrown;
    try {
      specialfx::Load("Functionality \"rSimLogic\" \"" + location + "\"\n{\nId 3\n}\n", nullptr);
    } catch (const rMessage& m) {
      thrown = m.GetError().Str();
    }
    EXPECT_EQ(thrown.rfind("Error loading logic DLL: " + location + ": Unable to find current version: 2.4\n", 0), 0u)
        << thrown;
    EXPECT_NE(thrown.find(std::string("\nDll loading error: ") + reason), std::string::npos) << thrown;
  }
}

TEST_F(UserLogicLibrary, LogicAdapterKeepsItsLibraryLocation) {
  const std::string library = PluginFile("libuserlogic.so");
  const std::string block = "Functionality \"rSimLogicAdapter\" \"" + library + "\"\n{\nId 2\n}\n";
  auto loaded = specialfx::Load(block, nullptr);
  ASSERT_NE(loaded, nullptr);
  auto* adapter = dynamic_cast<rSimLogicAdapter*>(loaded.get());
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetLibraryUri().GetUri().GetString(), library);
  EXPECT_EQ(specialfx::Write(*adapter), block);
}

// A kinematics library read under either of its block types keeps its
// location: it is saved naming its library, and the saved block reads back
// to the same solver, save after save.
TEST_F(UserLogicLibrary, AKinematicsLibraryIsSavedWithItsLocation) {
  const std::string library = PluginFile("libuserkinematics.so");
  for (const char* type : {"rKinematicsInterface", "rKinematics"}) {
    SCOPED_TRACE(type);
    std::string block = std::string("Functionality \"") + type + "\" \"" + library + "\"\n{\nId 4\n}\n";
    const std::string saved = "Functionality \"rKinematics\" \"" + library + "\"\n{\nId 4\n}\n";
    for (int save = 0; save < 2; ++save) {
      std::unique_ptr<rFunctionality> loaded;
      ASSERT_NO_THROW(loaded = specialfx::Load(block, nullptr)) << block;
      auto* kinematics = dynamic_cast<rKinematicsInterface*>(loaded.get());
      ASSERT_NE(kinematics, nullptr);
      EXPECT_EQ(kinematics->Library().GetUri().GetString(), library);
      block = specialfx::Write(*kinematics);
      EXPECT_EQ(block, saved);
    }
  }
}

// Frame container and variable changer: parts placed on the frame their
// port names, the component signal, a signal id of the wrong class, the
// changer's typed access, and both blocks as written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flowfixture.h"
#include "scene/rmessage.h"
#include "scene/rframe.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimframecontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/functionality/rvariablechanger.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

namespace {

// Builds small models in memory, drives two behaviours through them and checks positions, signal
// values, messages and block text. The container tests share this fixture: its constructor writes
// a conveyor description to a temporary directory, reads it back as a component, puts that in the
// world and keeps a raw pointer to the container it finds. The changer test builds its own cell
// and calls ProcessSignal directly, with no simulation run. A container read from a block gets
// SetNode and then Resolve before its signal is looked at.
struct Rack {
  Rack() {
    zstest::WriteFile(dir / "rack.rsc",
                      flowfx::ConveyorText({{100, 0}, {200, 50}},
                                           "Functionality \"rSimResourcePtrSignal\"\n{\nId 2\nName \"Stored\"\n}\n"
                                           "Functionality \"rSimBoolSignal\"\n{\nId 3\nName \"Flag\"\n}\n"
                                           "Functionality \"rSimFrameContainer\"\n{\nId 1\nName \"Rack\"\n"
                                           "ResourceSignal 2\nFrames\n{\nFunc \"F0\"\nFunc \"F1\"\n}\n}\n"));
    component = rReadComponentTemplate(dir / "rack.rsc");
    sim.GetWorld()->AddLastChild(component);
    // If nothing matches, rack stays null, so a test has to check it before use; with several
    // matches the last one would win.
    for (rFunctionality* f = component->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
      if (auto* r = dynamic_cast<rSimFrameContainer*>(f)) rack = r;
  }
  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* component = nullptr;
  rSimFrameContainer* rack = nullptr;
};

}  // namespace

TEST(FrameContainerTest, ThePortChoosesTheFrameAndTheSignalReportsThePart) {
  Rack r;
  ASSERT_TRUE(r.rack);
  ASSERT_EQ(r.rack->GetFrameCount(), 2);
  ASSERT_TRUE(r.rack->GetComponentSignal());
  r.sim.Run(10);
  EXPECT_EQ(r.rack->GetComponentSignal()->GetValue(), nullptr);
  struct Case {
    std::uint16_t port;
    double x, y;
  };
  // Port 1 picks F1 at (200, 50) and port 0 picks F0 at (100, 0). Port 5 is past the two frames,
  // and the part then sits at the origin.
  for (const Case& c : {Case{1, 200, 50}, Case{0, 100, 0}, Case{5, 0, 0}}) {
    auto* part = new rSimResource;
    part->SetEngine(r.sim.GetEngine());
    part->MoveToFunctionality(r.rack, c.port);
    EXPECT_EQ(part->Transform()->GetLocalMatrix().GetPosition().x, c.x);
    EXPECT_EQ(part->Transform()->GetLocalMatrix().GetPosition().y, c.y);
    // Starts at a value other than the expected one, so Hold can only come from ProcessEvent.
    rSimEvent::Type type = rSimEvent::Idle;
    r.rack->ProcessEvent(part, &type);
    EXPECT_EQ(type, rSimEvent::Hold);
    EXPECT_EQ(r.rack->GetComponentSignal()->GetValue(), part);
  }
}

TEST(FrameContainerTest, ASignalIdOfAnotherClassIsDroppedAndReported) {
  Rack r;
  specialfx::Messages messages;
  // Id 3 is the fixture's bool signal, so the id does name a behaviour and only its class is
  // wrong.
  std::unique_ptr<rFunctionality> f(specialfx::Load(
      "Functionality \"rSimFrameContainer\"\n{\nId 7\nResourceSignal 3\nFrames\n{\n}\n}\n", r.component));
  ASSERT_TRUE(f);
  f->SetNode(r.component, false);
  f->Resolve();
  EXPECT_EQ(static_cast<rSimFrameContainer*>(f.get())->GetComponentSignal(), nullptr);
  EXPECT_TRUE(messages.Has("not a component signal"));
  // "Func" stands where the opening brace belongs; this raises a message, whereas the wrong signal
  // id above still leaves a usable behaviour.
  EXPECT_THROW(specialfx::Load("Functionality \"rSimFrameContainer\"\n{\nId 8\nFrames\nFunc \"F0\"\n}\n", r.component),
               rMessage)
      << "\"Frames\" without \"{\" fails the block";
}

TEST(FrameContainerTest, BlockWritesReadsAndWritesTheSame) {
  Rack r;
  const std::string text = specialfx::Write(*r.rack);
  EXPECT_NE(text.find("ResourceSignal 2\nFrames\n{\nFunc \"F0\"\nFunc \"F1\"\n}\n"), std::string::npos) << text;
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, r.component));
  ASSERT_TRUE(back);
  back->SetNode(r.component, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
}

TEST(VariableChangerTest, SetsOnlyADoubleVariableOfTheNamedComponent) {
  specialfx::Cell cell;
  specialfx::Messages messages;
  auto* changer = cell.Add(new rVariableChanger);
  changer->SetName("Mark");
  EXPECT_NE(cell.component->GetVariableSpace()->Find("Mark::Value"), nullptr);
  changer->Value().SetValue(2.5);
  auto* carried = cell.Add(new rTSimSignal<rSimResource*>);
  auto* flag = cell.Add(new rTSimSignal<bool>);
  rSimResource part;
  auto* weight = new rTVariable<double>("Weight");
  auto* count = new rTVariable<int>("Count");
  part.GetVariableSpace()->Add(weight);
  part.GetVariableSpace()->Add(count);
  carried->SetValue(&part);

  // The value is already 2.5 here, so a weight of 0 shows that nothing was written.
  changer->ProcessSignal(carried);
  EXPECT_EQ(weight->GetValue(), 0.0) << "no name: nothing";
  changer->VariableName().SetValue("Weight");
  changer->ProcessSignal(flag);
  EXPECT_EQ(weight->GetValue(), 0.0) << "a bool signal: nothing";
  changer->ProcessSignal(carried);
  EXPECT_EQ(weight->GetValue(), 2.5);
  // The part does have this variable, so the lookup by name succeeds and the type is what stops
  // the write; 0 rather than 2 shows that no conversion took place.
  changer->VariableName().SetValue("Count");
  changer->ProcessSignal(carried);
  EXPECT_EQ(count->GetValue(), 0) << "an int variable is not written as a double";
  EXPECT_TRUE(messages.Has("not a double variable"));

  const std::string text = specialfx::Write(*changer);
  EXPECT_NE(text.find("Variable \"Count\"\nValue 2.5\n"), std::string::npos) << text;
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, cell.component));
  ASSERT_TRUE(back);
  EXPECT_EQ(specialfx::Write(*back), text);
}

// Interactive behaviours: the toggler picking a named geometry set, switching
// its behaviours and showing the state with its materials on click events
// through the node, its start of a run, and its block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "service/rcommandevent.h"
#include "service/rmatreader.h"
#include "service/rwindowdata.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/resource/rsimnode.h"
#include "../specialfixture.h"

using specialfx::Cell;

namespace {

// A behaviour that follows Turn with its On bit and counts the calls.
class Switchable : public rFunctionality {
public:
  void Turn(bool on) override {
    ++turns;
    if (on) SetFlag(FlagOn);
    else ClearFlag(FlagOn);
  }
  int turns = 0;
};

// A component with a mesh named "Lamp", a mesh named "Base", and a toggler on
// the Lamp that switches two behaviours.
struct ToggleCell : Cell {
  ToggleCell() {
    component->SetGeometry(new rGeometry);
    rGeoContainer* geo = component->GetGeometry()->AllocContainer();
    lamp = new rPolyMesh;
    lamp->SetName("Lamp");
    base = new rPolyMesh;
    base->SetName("Base");
    geo->AddSet(lamp);
    geo->AddSet(base);
    motor = Add(new Switchable);
    fan = Add(new Switchable);
    toggler = Add(new rFunctionalityToggler);
    toggler->SetReferenceName(rString("Lamp"));
    toggler->AddToggle(motor);
    toggler->AddToggle(fan);
    on = rMatReader::FindMaterial("LampOn", true);
    off = rMatReader::FindMaterial("LampOff", true);
  }
  // A view event through the node, as the 3D view hands it on.
  bool Event(int kind, rGeoSet* set) {
    rCommandEvent event(kind, 0, 0, 0, 0);
    rRayHit hit(set);
    return component->ProcessInteractive(&event, &window, &hit);
  }
  std::uint8_t Direct(int kind, rGeoSet* set) {
    rCommandEvent event(kind, 0, 0, 0, 0);
    rRayHit hit(set);
    return toggler->ProcessInteractive(&event, &window, &hit);
  }
  rWindowData window;
  rPolyMesh* lamp;
  rPolyMesh* base;
  Switchable* motor;
  Switchable* fan;
  rFunctionalityToggler* toggler;
  rMaterial* on;
  rMaterial* off;
};

constexpr int kPress = rFunctionalityToggler::PickEvent;
constexpr int kClick = rFunctionalityToggler::ToggleEvent;

}  // namespace

TEST(InteractiveTest, BaseMarksTheBehaviourInteractive) {
  rInteractive i;
  EXPECT_TRUE(i.TestFlag(rFunctionality::FlagInteractive));
  EXPECT_EQ(i.Clone(), nullptr);
  EXPECT_EQ(i.ProcessInteractive(nullptr, nullptr, nullptr), 0);
  rFunctionalityToggler t;
  EXPECT_EQ(t.GetReferenceMode(), rFunctionalityToggler::SetMode);
  EXPECT_TRUE(t.GetInitialValue());
  EXPECT_EQ(t.ProcessInteractive(nullptr, nullptr, nullptr), 8);  // no view data
}

TEST(InteractiveTest, PressThenClickTogglesBehavioursAndMaterial) {
  ToggleCell c;
  c.toggler->SetOnMaterial(c.on);
  c.toggler->SetOffMaterial(c.off);
  c.RunTo(1.0);  // the run starts with the initial value: both on, lamp lit
  EXPECT_TRUE(c.motor->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(c.lamp->GetMaterial(), c.on);
  EXPECT_EQ(c.base->GetMaterial(), nullptr);

  EXPECT_EQ(c.Direct(kPress, c.lamp), 1);
  EXPECT_EQ(c.toggler->GetPicked(), c.lamp);
  EXPECT_EQ(c.Direct(kClick, nullptr), 65);  // switched off, redraw
  EXPECT_FALSE(c.toggler->GetState());
  EXPECT_FALSE(c.motor->TestFlag(rFunctionality::FlagOn));
  EXPECT_FALSE(c.fan->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(c.lamp->GetMaterial(), c.off);

  // The set stays picked: the next click switches on again.
  EXPECT_TRUE(c.Event(kClick, nullptr));
  EXPECT_TRUE(c.motor->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(c.lamp->GetMaterial(), c.on);

  // A press elsewhere drops the pick; a click then does nothing.
  EXPECT_FALSE(c.Event(kPress, c.base));
  EXPECT_EQ(c.toggler->GetPicked(), nullptr);
  int turns = c.motor->turns;
  EXPECT_EQ(c.Direct(kClick, nullptr), 0);
  EXPECT_EQ(c.motor->turns, turns);
  EXPECT_EQ(c.Direct(4, c.lamp), 0);  // other event kinds
}

TEST(InteractiveTest, WithoutMaterialsOrMeshTheClickStillSwitches) {
  ToggleCell c;
  c.RunTo(1.0);
  EXPECT_EQ(c.Direct(kPress, c.lamp), 1);
  EXPECT_EQ(c.Direct(kClick, nullptr), 1);
  EXPECT_FALSE(c.motor->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(c.lamp->GetMaterial(), nullptr);

  // A set of the same name that is no mesh: switched, not coloured.
  c.toggler->SetOnMaterial(c.on);
  c.toggler->SetOffMaterial(c.off);
  rLineSet lines;
  lines.SetName("Lamp");
  EXPECT_EQ(c.Direct(kPress, &lines), 1);
  EXPECT_EQ(c.Direct(kClick, nullptr), 1);
  EXPECT_EQ(lines.GetMaterial(), nullptr);
  EXPECT_TRUE(c.motor->TestFlag(rFunctionality::FlagOn));
}

TEST(InteractiveTest, StartWithInitialValueOffAndUnresolvedEntriesSkipped) {
  ToggleCell c;
  c.toggler->SetInitialValue(false);
  c.toggler->SetOnMaterial(c.on);
  c.toggler->SetOffMaterial(c.off);
  // A stored Id that names no behaviour resolves to an empty entry.
  rFunctionalityToggler copy(*c.toggler);
  EXPECT_EQ(copy.GetStoredToggle(0), rFunctionality::StoredRef(c.motor->GetId()));
  EXPECT_EQ(copy.GetToggle(0), nullptr);  // Ids until resolved

  c.RunTo(1.0);
  EXPECT_FALSE(c.motor->TestFlag(rFunctionality::FlagOn));
  EXPECT_FALSE(c.fan->TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(c.lamp->GetMaterial(), c.off);
  EXPECT_EQ(c.base->GetMaterial(), nullptr);

  // An entry whose Id names no behaviour, or that is no number (read as an
  // Id of none), leaves an empty entry; the block still loads.
  const std::string written = specialfx::Write(*c.toggler);
  for (const char* entry : {"Func 99", "Func x", "Func -3"}) {
    SCOPED_TRACE(entry);
    std::string text = written;
    auto pos = text.find("Func ");
    text.replace(pos, text.find('\n', pos) - pos, entry);
    std::unique_ptr<rFunctionality> loaded;
    ASSERT_NO_THROW(loaded = specialfx::Load(text, c.component));
    ASSERT_NE(loaded, nullptr);
    auto* read = static_cast<rFunctionalityToggler*>(loaded.get());
    read->Resolve();
    ASSERT_EQ(read->GetToggleCount(), 2);
    EXPECT_EQ(read->GetToggle(0), nullptr);
    EXPECT_EQ(read->GetToggle(1), c.fan);
    c.fan->SetFlag(rFunctionality::FlagOn);
    read->Open(c.sim.GetEngine());  // switching skips the empty entry
    EXPECT_FALSE(c.fan->TestFlag(rFunctionality::FlagOn));
  }
}

TEST(InteractiveTest, BlockRoundTrip) {
  ToggleCell c;
  c.toggler->SetName("Switch");
  c.toggler->SetUsageTip(rString("Click the \"lamp\""));
  struct Case {
    const char* what;
    bool materials;
    std::uint8_t mode;
    const char* modeLine;
  };
  const Case cases[] = {
      {"set mode, no materials", false, rFunctionalityToggler::SetMode, nullptr},
      {"geometry mode with materials", true, rFunctionalityToggler::GeometryMode, "ReferenceMode Geometry\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.toggler->SetReferenceMode(k.mode);
    c.toggler->SetOnMaterial(k.materials ? c.on : nullptr);
    c.toggler->SetOffMaterial(k.materials ? c.off : nullptr);
    std::string text = specialfx::Write(*c.toggler);
    EXPECT_NE(text.find("UsageTip \"Click the \\\"lamp\\\"\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ReferenceMode") != std::string::npos, k.modeLine != nullptr);
    std::string tail = std::string(k.modeLine ? k.modeLine : "") + "ReferenceName \"Lamp\"\n" +
                       (k.materials ? "OnMaterial \"LampOn\"\nOffMaterial \"LampOff\"\n" : "") +
                       "InitialValue 1\nToggles\n{\nFunc 1\nFunc 2\n}\n}\n";
    EXPECT_NE(text.find(tail), std::string::npos) << text;
    auto back = specialfx::Load(text, c.component);
    ASSERT_NE(back, nullptr);
    auto* read = static_cast<rFunctionalityToggler*>(back.get());
    EXPECT_EQ(read->GetReferenceMode(), k.mode);
    EXPECT_EQ(read->GetOnMaterial(), k.materials ? c.on : nullptr);
    EXPECT_EQ(specialfx::Write(*read), text);
  }
}

// A toggle entry writes the Id its behaviour has when the toggler is written:
// an entry whose behaviour was deleted, or whose Id never named one, writes
// nothing, so that a save or a copy (both renumber the behaviours first)
// cannot bind it to another behaviour of the component.
TEST(InteractiveTest, AnEntryWhoseBehaviourIsGoneWritesNoId) {
  struct Case {
    const char* entry;
    bool deleteTwo;
  };
  const Case cases[] = {{"Func 2", true}, {"Func 9", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    Cell c;
    Switchable* one = c.Add(new Switchable);
    Switchable* two = c.Add(new Switchable);
    Switchable* three = c.Add(new Switchable);
    one->SetName("One");
    two->SetName("Two");
    three->SetName("Three");
    ASSERT_EQ(two->GetId(), 2);

    rFunctionalityToggler blank;
    blank.SetName("Switch");
    std::string text = specialfx::Write(blank);
    const auto brace = text.find("Toggles\n{\n");
    ASSERT_NE(brace, std::string::npos) << text;
    text.insert(brace + 10, std::string(k.entry) + "\n");
    auto loaded = specialfx::Load(text, c.component);
    ASSERT_NE(loaded, nullptr);
    auto* toggler = static_cast<rFunctionalityToggler*>(loaded.release());
    c.component->AddFunctionality(toggler);
    c.component->ResolveFunctions();
    EXPECT_EQ(toggler->GetToggle(0), k.deleteTwo ? two : nullptr);

    if (k.deleteTwo) delete c.component->RemoveFunctionality(two);
    c.component->RenumberNodes();  // as a save does: with Two gone, Three takes Id 2
    if (k.deleteTwo) ASSERT_EQ(three->GetId(), 2);
    const std::string written = specialfx::Write(*toggler);
    c.component->ResetNodeNumbering();
    EXPECT_EQ(written.find("Func "), std::string::npos) << written;

    // Read back onto the component, the toggler switches nothing.
    auto back = specialfx::Load(written, c.component);
    ASSERT_NE(back, nullptr);
    back->Resolve();
    auto* read = static_cast<rFunctionalityToggler*>(back.get());
    for (int i = 0; i < read->GetToggleCount(); ++i) EXPECT_EQ(read->GetToggle(i), nullptr);

    // A copy of the component made now does not toggle the copy of Three.
    std::unique_ptr<rSimNode> copy(c.component->CloneTree(nullptr));
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<rFunctionalityToggler*>(copy->FindFunctionality("Switch"));
    ASSERT_NE(copied, nullptr);
    for (int i = 0; i < copied->GetToggleCount(); ++i) EXPECT_EQ(copied->GetToggle(i), nullptr);
  }
}

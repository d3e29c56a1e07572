// Interfaces wire the material flow of two components: a feeder whose
// creator's output is open and a line whose conveyor's input is open are
// joined by connecting their interfaces, and parts then ride the conveyor
// into the line's sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../layoutfixture.h"
#include "../nodefixture.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

// Loads a layout of two resources, joins them through their interfaces and counts the parts that
// pass. In the text the creator's port is open, while the belt's output and the sink's input
// already name each other by Func and Port, which leaves the belt's input as the gap to close. The
// flow field of each interface points to its behaviour in the same way, so the Id, Func and Port
// numbers within a node have to stay in step. The test then connects the interfaces, runs the
// simulation, resets it and releases them.
const char* const kLayout = R"L(#!COMPONENT
Node "rSimGroup"
{
Name "LAYOUT"
Node "rSimResource"
{
Name "Feeder"
Functionality "rResourceCreator"
{
Id 1
Name "Source"
Flags 2
Connection "Output"
{
Id 0
Type 3
Name "Output"
}
Template "flowpart.rsc"
Interval 3
Limit 100000
}
Functionality "rSimInterface"
{
Id 2
Name "Out"
Section
{
Name "Parts"
Fields
{
rSimFlowField
{
Name "Parts"
Func 1
Port 0
}
}
}
}
}
Node "rSimResource"
{
Name "Line"
NodeClass
{
Id 1
Feature "rTransformFeature"
{
Name "Belt"
Id 1
Feature "rFrameFeature"
{
Name "Start"
Id 2
Frame "Start"
}
Feature "rTransformFeature"
{
Name "Far"
Id 3
Transform "Tx(2000)"
Feature "rFrameFeature"
{
Name "End"
Id 4
Frame "End"
}
}
}
}
Functionality "rMovementPath"
{
Id 1
Name "Belt"
Flags 8194
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Speed 200
Connection "Input"
{
Id 0
Type 1
Name "Input"
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
Func 2
Port 0
}
Path
{
Frames
{
Frame { Name "Start" }
Frame { Name "End" }
}
}
RetainOffset 0
}
Functionality "rSimContainer"
{
Id 2
Name "Sink"
Flags 2
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Connection "Input"
{
Id 0
Type 1
Name "Input"
Func 1
Port 1
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
}
}
Functionality "rSimInterface"
{
Id 3
Name "In"
Section
{
Name "Parts"
Fields
{
rSimFlowField
{
Name "Parts"
Func 1
Port 0
}
}
}
}
}
}
)L";

using nodefx::OwnBehaviour;

TEST(FlowWiring, InterfacesWireACreatorToAConveyor) {
  zstest::TempDir dir;
  // The layout names its template without a directory, so the part file is placed beside it.
  std::filesystem::copy_file(zstest::SamplePath("flowpart.rsc"), dir / "flowpart.rsc");
  zstest::WriteFile(dir / "wiring.rsc", kLayout);
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load("file://" + (dir / "wiring.rsc"))) << desk.lastError;
  rSimNode* feeder = desk.World()->GetFirstChild();
  ASSERT_TRUE(feeder && feeder->GetNextSibling());
  rSimNode* line = feeder->GetNextSibling();
  auto* source = dynamic_cast<rResourceCreator*>(OwnBehaviour(feeder, "Source"));
  auto* belt = dynamic_cast<rMovementPath*>(OwnBehaviour(line, "Belt"));
  auto* sink = dynamic_cast<rSimContainer*>(OwnBehaviour(line, "Sink"));
  auto* out = dynamic_cast<rSimInterface*>(OwnBehaviour(feeder, "Out"));
  auto* in = dynamic_cast<rSimInterface*>(OwnBehaviour(line, "In"));
  // A missing behaviour or one of another type gives null in the casts above, so the test stops
  // here before using it.
  ASSERT_TRUE(source && belt && sink && out && in);
  EXPECT_EQ(source->GetConnection(0)->GetConnection(), nullptr);

  ASSERT_TRUE(out->Match(in));
  ASSERT_TRUE(out->Connect(in));
  EXPECT_EQ(source->GetConnection(0)->GetConnection(), belt);
  EXPECT_EQ(belt->GetConnection(0)->GetConnection(), source);

  desk.sim.Run(60.0);
  // Steps until Simulate reports that nothing is left to do; the bound ends the loop should that
  // not happen.
  for (int i = 0; i < 100000 && desk.sim.Simulate(); ++i) {
  }
  // One part every 3 s, 10 s on the belt.
  EXPECT_EQ(source->GetCount(), 20);
  // A part that was made is either in the sink or still on the belt, so the two counts add up to
  // the 20 made.
  EXPECT_EQ(sink->Count() + belt->GetPartCount(), 20);
  // The belt is 2000 long and moves at 200, so a part needs 10 s. Parts made after second 50 are
  // still riding at second 60; with one every 3 s, at least 16 were made early enough to arrive.
  EXPECT_GE(sink->Count(), 16);
  desk.sim.Reset();

  // Released, the feeder's parts have nowhere to go.
  ASSERT_TRUE(out->UnConnect(in));
  EXPECT_EQ(source->GetConnection(0)->GetConnection(), nullptr);
  EXPECT_EQ(belt->GetConnection(0)->GetConnection(), nullptr);
}

}  // namespace

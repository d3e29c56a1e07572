// The further field kinds: hierarchy fields mount one component under
// another, configure fields raise a signal while connected, compatibility
// fields keep sections apart; and the dynamic interface that grows a
// section per connection.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/rdialog.h"
#include "foundation/rmatrix.h"
#include "interfacefixture.h"
#include "messagecollector.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "service/rfeatures.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsimdynamicinterface.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rplugplayhelper.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/resource/rsimlayoutloader.h"

using namespace ifx;

namespace {

// Without rotZ the result is a plain translation; the turned placements in the tests pass 90 or
// 180. The translation call comes first, so the expected matrices below rest on that order.
rMatrix Moved(double x, double y, double z, double rotZ = 0) {
  rMatrix m(1);
  m.TranslateRel(x, y, z);
  m.RotateRelZ(rotZ);
  return m;
}

// A robot with a flange node and a gripper, each with a hierarchy section.
struct KindsCell {
  // Builds the cell in dependency order: nodes and placements, then one hierarchy field per side,
  // then the interfaces. Resolve runs once both interfaces exist, and the closing Update makes the
  // world matrices readable as soon as a test starts.
  KindsCell() {
    robot = w.Add("Robot");
    gripper = w.Add("Gripper");
    robot.node->Transform()->SetLocalMatrix(Moved(100, 0, 0));
    flange = new rSimResource;
    flange->SetName("Flange");
    robot.node->AddChild(flange);
    flange->Transform()->SetLocalMatrix(Moved(0, 0, 500));
    gripper.node->Transform()->SetLocalMatrix(Moved(0, 300, 0, 90));
    parentField = new rSimHierarchyField;
    // The robot side carries (mount true) and names the flange rather than the robot node, so a
    // mounted gripper hangs two levels below the robot.
    parentField->SetMount(true);
    parentField->SetNode(flange);
    childField = new rSimHierarchyField;
    childField->SetMount(false);
    childField->SetNode(gripper.node);
    auto* ps = new rSimInterfaceSection;
    ps->AddField(parentField);
    auto* cs = new rSimInterfaceSection;
    cs->AddField(childField);
    // The member function World does not get in the way here: a name in front of :: is looked up
    // among types and namespaces only.
    robotPlug = World::AddInterface(robot, ps);
    gripperPlug = World::AddInterface(gripper, cs);
    w.Resolve();
    Update();
  }
  // World matrices are read from the last update, so the tests call this after a connect or a
  // release and before they compare placements.
  void Update() { w.world.Update(0, rSimNode::UpdateFull); }
  rMatrix World(rSimNode* n) { return n->Transform()->GetWorldMatrix(); }

  // The qualification is needed because the member function World hides the type of the same name
  // inside this struct.
  ifx::World w;
  Component robot, gripper;
  // The fixture keeps these pointers for the tests to reach into the tree and never deletes
  // through them.
  rSimResource* flange;
  rSimHierarchyField* parentField;
  rSimHierarchyField* childField;
  rSimInterface* robotPlug;
  rSimInterface* gripperPlug;
};

TEST(HierarchyField, AGripperIsMountedWithItsFrameOnTheFlangeFrameAndReleasedInPlace) {
  KindsCell c;
  // These frames are declared after the cell and so die before it, which is why the test takes
  // them out of the fields at its end.
  rFrameFeature flangeFrame, gripperFrame;
  flangeFrame.GetFrame()->SetMatrix(Moved(0, 0, 10));
  gripperFrame.GetFrame()->SetMatrix(Moved(0, 0, -20, 180));
  c.parentField->SetFrameFeature(&flangeFrame);
  c.childField->SetFrameFeature(&gripperFrame);
  ASSERT_TRUE(c.gripperPlug->Match(c.robotPlug));
  // The connection is started from the gripper, the child side; the next test starts from the
  // robot. The child ends up under the flange either way.
  ASSERT_TRUE(c.gripperPlug->Connect(c.robotPlug));
  EXPECT_EQ(c.gripper.node->GetParent(), c.flange);
  EXPECT_EQ(c.flange->GetFirstChild(), c.gripper.node);
  // The gripper's frame coincides with the flange's frame.
  rMatrix local = c.gripper.node->Transform()->GetLocalMatrix();
  // The flange frame sits at z 10 and the gripper frame at z -20 with a turn of 180, so the
  // gripper's local matrix has to lift it by 30 and undo the turn: 30 - 20 = 10.
  EXPECT_TRUE((local * gripperFrame.GetFrame()->GetMatrix()).Equals(flangeFrame.GetFrame()->GetMatrix(), 1e-9, 1e-9));
  c.Update();
  const rMatrix mounted = c.World(c.gripper.node);

  ASSERT_TRUE(c.gripperPlug->UnConnect(c.robotPlug));
  // Releasing hangs the gripper directly under the world node, not under the robot.
  EXPECT_EQ(c.gripper.node->GetParent(), &c.w.world);
  c.Update();
  // The parent has changed, so an unchanged world placement means the local matrix was recomputed.
  // Left at its mounted value, z 30, the gripper would drop from z 530 to 30.
  EXPECT_TRUE(c.World(c.gripper.node).Equals(mounted, 1e-9, 1e-9));
  // Clears the pointers while both frames still exist, since the cell and its fields are destroyed
  // after them.
  c.parentField->SetFrameFeature(nullptr);
  c.childField->SetFrameFeature(nullptr);
}

TEST(HierarchyField, WithoutFramesTheChildKeepsItsWorldPlacement) {
  KindsCell c;
  // The gripper starts at (0, 300, 0) and the flange at (100, 0, 500), so keeping the place needs
  // a new local position of (-100, 300, -500) under the flange.
  const rMatrix before = c.World(c.gripper.node);
  ASSERT_TRUE(c.robotPlug->Connect(c.gripperPlug));
  c.Update();
  EXPECT_EQ(c.gripper.node->GetParent(), c.flange);
  EXPECT_TRUE(c.World(c.gripper.node).Equals(before, 1e-9, 1e-9));
  // Connecting the fields again leaves the local matrix alone.
  c.gripper.node->Transform()->SetLocalMatrix(Moved(1, 2, 3));
  // Goes to the field directly, with the gripper already under the flange. The position (1, 2, 3)
  // differs from the one the first connection set, so a matrix written again would show.
  ASSERT_TRUE(c.parentField->Connect(c.childField));
  EXPECT_TRUE(c.gripper.node->Transform()->GetLocalMatrix().Equals(Moved(1, 2, 3), 1e-12, 1e-12));
}

TEST(HierarchyField, AMountThatWouldFormACycleIsRefusedAndChangesNothing) {
  KindsCell c;
  // The gripper is asked to carry the robot, which the gripper already
  // rides on once mounted.
  ASSERT_TRUE(c.robotPlug->Connect(c.gripperPlug));
  // These fields belong to no section or interface, so the calls below exercise the field's own
  // checks and nothing above it.
  rSimHierarchyField carrier, rider;
  carrier.SetMount(true);
  carrier.SetNode(c.gripper.node);
  rider.SetMount(false);
  rider.SetNode(c.robot.node);
  rSimNode* parentBefore = c.robot.node->GetParent();
  // The chain is robot, flange, gripper. Hanging the robot under the gripper would make it a
  // descendant of itself.
  EXPECT_FALSE(carrier.Connect(&rider));
  EXPECT_EQ(c.robot.node->GetParent(), parentBefore);
  // A node is never hung under itself.
  rSimHierarchyField self;
  self.SetMount(false);
  self.SetNode(c.gripper.node);
  EXPECT_FALSE(carrier.Connect(&self));
  // Two parent sides or two child sides do not match.
  rSimHierarchyField otherParent;
  // SetMount is not called, so this relies on a new field starting out as the parent side.
  otherParent.SetNode(c.flange);
  EXPECT_FALSE(carrier.Match(&otherParent));
  // Match compares only the sides and accepts the very pair that Connect refused above; the cycle
  // is found when connecting.
  EXPECT_TRUE(carrier.Match(&rider));
}

TEST(ConfigureField, RaisesItsSignalWhileConnectedAndShowsTheNoticeOncePerConnection) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  auto* fa = new rSimConfigureField;
  fa->SetSignal(a.signal);
  auto* fb = new rSimConfigureField;
  fb->SetSignal(b.signal);
  auto* sa = new rSimInterfaceSection;
  sa->AddField(fa);
  auto* sb = new rSimInterfaceSection;
  sb->AddField(fb);
  rSimInterface* ia = World::AddInterface(a, sa);
  rSimInterface* ib = World::AddInterface(b, sb);
  w.Resolve();
  // The dialog log is shared through Default(), so entries left by earlier tests would spoil the
  // counts below. It is cleared once, before both rounds.
  dLogDialog::Default().ClearLog();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(ia->Connect(ib));
    EXPECT_TRUE(a.signal->GetValue());
    const auto shown = dLogDialog::Default().Log();
    // The log grows across the rounds, so round 1 expects one entry and round 2 expects two. Both
    // sides hold a configure field, yet one connection adds a single notice.
    ASSERT_EQ(shown.size(), size_t(round));
    EXPECT_EQ(shown.back().caption, "FUNCTIONALITY NOT IMPLEMENTED YET");
    // The whole text is compared, so the path, the line number and the spacing inside it are part
    // of the expected output.
    EXPECT_EQ(shown.back().text,
              "FILE:iv/simulation/interface/rsimconfigurefield \nLINE:44 \nMSG :'m_signal->Connect( sigfield->m_signal );'");
    EXPECT_EQ(shown.back().buttons, int(dIzuzDialog::ButtonsOK));
    ASSERT_TRUE(ia->UnConnect(ib));
    EXPECT_FALSE(a.signal->GetValue());
    EXPECT_EQ(dLogDialog::Default().Log().size(), size_t(round));  // unconnecting shows nothing
  }
}

// No behaviour has a negative id: a file naming one loads, the field names
// no behaviour, and what it writes back reads again.
TEST(BehaviourIdField, ANegativeIdReadsAsNoBehaviourAndWritesBackReadably) {
  // Each case pairs a block with a factory for its field class and a check on that class. The
  // static_cast in the check is valid because the factory of the same case made the object.
  struct Case {
    const char* block;
    std::function<rSimInterfaceField*()> make;
    std::function<bool(rSimInterfaceField*)> namesNone;
  };
  const Case cases[] = {
      {"{ Signal -1 }", [] { return new rSimConfigureField; },
       [](rSimInterfaceField* f) { return static_cast<rSimConfigureField*>(f)->GetSignal() == nullptr; }},
      {"{ Export 1 Container -1 }", [] { return new rSimToolExportField; },
       [](rSimInterfaceField* f) { return static_cast<rSimToolExportField*>(f)->GetList() == nullptr; }},
      // The rest of the block is read as ever.
      {"{ Func -1 Port 3 }", [] { return new rSimFlowField; },
       [](rSimInterfaceField* f) {
         auto* flow = static_cast<rSimFlowField*>(f);
         return flow->GetFunctionality() == nullptr && flow->GetPort() == 3;
       }},
      {"{ Signal -1 BusConnection END }", [] { return new rSimSignalField; },
       [](rSimInterfaceField* f) { return static_cast<rSimSignalField*>(f)->GetSignal() == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    World w;
    Component a = w.Add("A");
    rSimInterfaceField* f = c.make();
    // The block starts at its brace because Read expects the class name to be consumed already;
    // Write puts that name in front.
    rMemoryStream in(c.block);
    ASSERT_TRUE(f->Read(&in));
    auto* s = new rSimInterfaceSection;
    s->AddField(f);
    World::AddInterface(a, s);
    rMemoryStream out;
    // The id has been read but not yet looked up at this point, so writing has to cope with the
    // raw -1.
    ASSERT_TRUE(f->Write(&out));  // written before it is resolved
    w.Resolve();
    EXPECT_TRUE(c.namesNone(f));
    // This copy joins no section, so the unique_ptr deletes it, whereas f was handed to a section
    // above.
    std::unique_ptr<rSimInterfaceField> back(c.make());
    rMemoryStream again(out.GetText());
    rString word;
    again >> word;  // the class name
    EXPECT_TRUE(back->Read(&again)) << out.GetText();
  }
}

TEST(CompatibilityField, ValuesDecideWhetherSectionsMayConnect) {
  // Reads a block into a field of the class that cls stands for. It has to be one of the five
  // words tested here, because f stays null for another one.
  auto make = [](const char* block, const char* cls) {
    rSimInterfaceField* f = nullptr;
    std::string c = cls;
    if (c == "int") f = new rIntCompatibilityField;
    if (c == "double") f = new rDoubleCompatibilityField;
    if (c == "string") f = new rStringCompatibilityField;
    if (c == "bit") f = new rBitCompatibilityField;
    if (c == "expr") f = new rSimBitExpressionCompatibilityField;
    rMemoryStream in(block);
    EXPECT_TRUE(f->Read(&in)) << block;
    return std::unique_ptr<rSimInterfaceField>(f);
  };
  // Two bit fields match when they share a set bit: 6 & 3 is 2, but 4 & 3 is 0, and two zeros
  // share none. An expression applies its operation to both values and compares with Result: 12 &
  // 5 gives 4 and matches, 12 & 8 gives 8 and does not; 1 | 2 gives 3, 1 | 4 gives 5.
  struct Case {
    const char* aClass;
    const char* a;
    const char* bClass;
    const char* b;
    // The expected answer of a.Match(b) in that direction only. A bit field accepts an expression
    // (4 & 5 is nonzero), while an expression refuses a plain bit field even where 12 & 5 would
    // give its Result of 4.
    bool match;
  } cases[] = {
      {"int", "{ Value 5 }", "int", "{ Value 5 }", true},
      {"int", "{ Value 5 }", "int", "{ Value 6 }", false},
      {"int", "{ Value 5 }", "double", "{ Value 5 }", false},
      {"double", "{ Value 0.1 }", "double", "{ Value 0.1 }", true},
      {"double", "{ Value 0.1 }", "double", "{ Value 0.10000001 }", false},
      {"string", "{ Value \"Flange\" }", "string", "{ Value \"flange\" }", false},
      {"bit", "{ Value 6 }", "bit", "{ Value 3 }", true},
      {"bit", "{ Value 4 }", "bit", "{ Value 3 }", false},
      {"bit", "{ Value 0 }", "bit", "{ Value 0 }", false},
      {"bit", "{ Value 4 }", "expr", "{ Value 5 }", true},
      {"expr", "{ Value 12 Result 4 Operation \"&\" }", "bit", "{ Value 5 }", false},
      {"expr", "{ Value 12 Result 4 Operation \"&\" }", "expr", "{ Value 5 }", true},
      {"expr", "{ Value 12 Result 4 Operation \"&\" }", "expr", "{ Value 8 }", false},
      {"expr", "{ Value 1 Result 3 Operation \"|\" }", "expr", "{ Value 2 }", true},
      {"expr", "{ Value 1 Result 3 Operation \"|\" }", "expr", "{ Value 4 }", false},
  };
  for (const Case& c : cases) {
    auto a = make(c.a, c.aClass);
    auto b = make(c.b, c.bClass);
    EXPECT_EQ(a->Match(b.get()), c.match) << c.aClass << c.a << " / " << c.bClass << c.b;
    // Connect and UnConnect succeed for the pairs that do not match as well: these fields have
    // their say in Match alone.
    EXPECT_TRUE(a->Connect(b.get()));
    EXPECT_TRUE(a->UnConnect(b.get()));
  }
  rIntCompatibilityField bad;
  rMemoryStream in("{ Value many }");
  EXPECT_FALSE(bad.Read(&in));
}

// An int field reads an int: a value past int's range fails the read instead
// of wrapping into another value (4294967301 would read as 5). A bit field
// reads back every value it writes, the high bit included, and refuses a
// negative one.
TEST(CompatibilityField, IntegerValuesReadBackWhatIsWrittenAndNothingWraps) {
  // Past the wrapping case, these are one above the largest int, one below the smallest, and a
  // number too large even for 64 bits, so the parse itself has to notice overflow.
  for (const char* text : {"4294967301", "2147483648", "-2147483649", "99999999999999999999"}) {
    rIntCompatibilityField f;
    rMemoryStream in(std::string("{ Value ") + text + " }");
    EXPECT_FALSE(f.Read(&in)) << text;
  }
  // The second value is 2 to the power 64, one more than 64 unsigned bits can hold; it would wrap
  // to 0.
  for (const char* text : {"-1", "18446744073709551616"}) {
    rBitCompatibilityField f;
    rMemoryStream in(std::string("{ Value ") + text + " }");
    EXPECT_FALSE(f.Read(&in)) << text;
  }
  // A bit expression's result is a 32-bit integer: one that would wrap into
  // another expected result is refused, and its ends read back.
  for (const char* text : {"4294967300", "2147483648", "-2147483649"}) {
    // 4294967300 is 2 to the power 32 plus 4, so a wrapped Result would be 4, a value the
    // expression could really produce.
    rSimBitExpressionCompatibilityField f;
    rMemoryStream in(std::string("{ Value 12 Result ") + text + " Operation \"&\" }");
    EXPECT_FALSE(f.Read(&in)) << text;
  }
  for (const char* text : {"-2147483648", "2147483647"}) {
    rSimBitExpressionCompatibilityField f, back;
    rMemoryStream in(std::string("{ Value 12 Result ") + text + " Operation \"&\" }");
    ASSERT_TRUE(f.Read(&in)) << text;
    rMemoryStream out;
    ASSERT_TRUE(f.Write(&out));
    // The newline in the searched text makes the number end there, so a value with extra digits
    // would not be found.
    EXPECT_NE(out.GetText().find(std::string("Result ") + text + "\n"), std::string::npos) << out.GetText();
  }
  for (int v : {std::numeric_limits<int>::min(), -7, std::numeric_limits<int>::max()}) {
    rIntCompatibilityField f, back;
    f.SetValue(v);
    rMemoryStream out;
    ASSERT_TRUE(f.Write(&out));
    rMemoryStream in(out.GetText());
    // Write puts the class name before the block, and Read wants to start at the brace, so one
    // word is taken off first.
    rString word;
    in >> word;  // the class name
    ASSERT_TRUE(back.Read(&in)) << out.GetText();
    EXPECT_EQ(back.GetValue(), v);
  }
  // The shift needs an unsigned long of 64 bits. The first two values have the top bit set and
  // would come back wrong through a signed type; 6 is an ordinary value beside them.
  for (unsigned long v : {1ul << 63, std::numeric_limits<unsigned long>::max(), 6ul}) {
    rBitCompatibilityField f, back;
    f.SetValue(v);
    rMemoryStream out;
    ASSERT_TRUE(f.Write(&out));
    rMemoryStream in(out.GetText());
    rString word;
    in >> word;
    ASSERT_TRUE(back.Read(&in)) << out.GetText();
    EXPECT_EQ(back.GetValue(), v);
    // A nonzero value shares its bits with itself, so the field read back has to match the one
    // that wrote it.
    EXPECT_TRUE(back.Match(&f));
  }
}

TEST(CompatibilityField, ABoolValueIsTheDigitZeroOrOne) {
  struct Case {
    const char* text;
    bool reads;
    // Looked at only when the text reads; for refused texts it is a filler.
    bool value;
  };
  for (const Case& c : {Case{"0", true, false}, Case{"1", true, true}, Case{"2", false, false},
                        Case{"-1", false, false}, Case{"true", false, false}, Case{"false", false, false}}) {
    rBoolCompatibilityField f;
    rMemoryStream in(std::string("{ Value ") + c.text + " }");
    EXPECT_EQ(f.Read(&in), c.reads) << c.text;
    if (c.reads) EXPECT_EQ(f.GetValue(), c.value) << c.text;
  }
}

TEST(CompatibilityField, BlocksWriteTheValueBeforeTheName) {
  // The input deliberately has another order than the expected output, Name before Value and Value
  // before Result, so the order written must come from the fields and not from the text read.
  rSimInterfaceSection s;
  rMemoryStream in(
      "{\nFields\n{\nrBoolCompatibilityField\n{\nName \"On\"\nValue 1\n}\n"
      "rSimBitExpressionCompatibilityField\n{\nValue 12\nResult 4\nOperation \"|\"\n}\n}\n}\n");
  ASSERT_TRUE(s.Read(&in));
  // Stops the test on a wrong count, since both fields are fetched by index below.
  ASSERT_EQ(s.FieldCount(), 2);
  rMemoryStream out;
  ASSERT_TRUE(s.GetField(0)->Write(&out));
  ASSERT_TRUE(s.GetField(1)->Write(&out));
  EXPECT_EQ(out.GetText(),
            "rBoolCompatibilityField\n{\nValue 1\nName \"On\"\n}\n"
            "rSimBitExpressionCompatibilityField\n{\nResult 4\nOperation \"|\"\nValue 12\nName \"\"\n}\n");
}

// A bus component with a dynamic interface whose template holds a signal
// field, and plain peers with one signal section each.
struct Bus {
  // The hub's signal goes into the template section, from which each connection's section is made.
  // Resolve is left to the tests because peers are still to be added.
  Bus() {
    hub = w.Add("Hub");
    dyn = new rSimDynamicInterface;
    auto* f = new rSimSignalField;
    f->SetSignal(hub.signal);
    dyn->GetTemplateSection()->AddField(f);
    hub.node->AddFunctionality(dyn);
  }
  // Adds a component whose interface has one ordinary section with its own signal. The tests add
  // their peers before they call Resolve.
  rSimInterface* AddPeer(const char* name) {
    Component c = w.Add(name);
    auto* s = new rSimInterfaceSection;
    auto* f = new rSimSignalField;
    f->SetSignal(c.signal);
    s->AddField(f);
    return World::AddInterface(c, s);
  }
  World w;
  Component hub;
  rSimDynamicInterface* dyn;
};

TEST(DynamicInterface, ThreePeersGetOneSectionEachAndLeaveExactlyTheirOwn) {
  Bus bus;
  rSimInterface* p[3] = {bus.AddPeer("P1"), bus.AddPeer("P2"), bus.AddPeer("P3")};
  bus.w.Resolve();
  // Connecting in array order fixes the indices checked below: peer i is connection i of the hub.
  for (rSimInterface* peer : p) {
    ASSERT_TRUE(peer->Match(bus.dyn));
    ASSERT_TRUE(peer->Connect(bus.dyn));
  }
  EXPECT_EQ(bus.dyn->SectionCount(), 3);
  EXPECT_FALSE(bus.dyn->GetSection(0)->IsResolved()) << "a section made by a connection is not resolved";
  EXPECT_EQ(bus.dyn->GetConnectedInterfaceCount(), 3);
  EXPECT_EQ(bus.dyn->GetConnectedInterface(1), p[1]);
  EXPECT_EQ(bus.dyn->GetConnectedSection(0), p[0]->GetSection(0));  // the peer's section
  // The template is only the pattern for new sections and stays free itself, which lets the next
  // peer connect.
  EXPECT_FALSE(bus.dyn->GetTemplateSection()->IsConnected());
  EXPECT_TRUE(bus.dyn->Connect(p[0]));  // already: no new section
  EXPECT_FALSE(p[0]->Connect(bus.dyn));  // a plain side connects once
  EXPECT_EQ(bus.dyn->SectionCount(), 3);

  // Takes out the middle peer from its own side. The later one moves down, so P3 goes from index 2
  // to index 1 and no gap remains.
  ASSERT_TRUE(p[1]->UnConnect(bus.dyn));
  EXPECT_EQ(bus.dyn->SectionCount(), 2);
  EXPECT_EQ(bus.dyn->GetConnectedInterface(0), p[0]);
  EXPECT_EQ(bus.dyn->GetConnectedInterface(1), p[2]);
  EXPECT_FALSE(p[1]->IsConnected());
  // The pair is already apart, so a second release reports failure, here asked from the hub's
  // side.
  EXPECT_FALSE(bus.dyn->UnConnect(p[1]));
  // Releasing from the dynamic side removes the section just as releasing from the peer's side
  // does, and leaves P1 connected.
  ASSERT_TRUE(bus.dyn->UnConnect(p[2]));
  EXPECT_EQ(bus.dyn->SectionCount(), 1);
  EXPECT_TRUE(p[0]->IsConnected());
}

TEST(DynamicInterface, TwoDynamicInterfacesConnectThroughTheirTemplates) {
  Bus a, b;
  // Both in one world.
  Bus* buses[] = {&a, &b};
  (void)buses;
  // The second dynamic interface sits on a component of a's own world, so one Resolve covers both
  // ends.
  rSimDynamicInterface* other = new rSimDynamicInterface;
  auto* f = new rSimSignalField;
  Component c = a.w.Add("Other");
  f->SetSignal(c.signal);
  other->GetTemplateSection()->AddField(f);
  c.node->AddFunctionality(other);
  a.w.Resolve();
  ASSERT_TRUE(a.dyn->Match(other));
  ASSERT_TRUE(a.dyn->Connect(other));
  // Between two dynamic interfaces a repeated Connect adds another section on both sides, unlike
  // with a plain peer, where it changes nothing.
  ASSERT_TRUE(a.dyn->Connect(other));  // a second pair
  EXPECT_EQ(a.dyn->SectionCount(), 2);
  EXPECT_EQ(other->SectionCount(), 2);
  EXPECT_FALSE(other->GetTemplateSection()->IsConnected());
  a.dyn->Turn(false);
  // The same pair matched before; turning off one side is enough to stop it, even with connections
  // in place.
  EXPECT_FALSE(a.dyn->Match(other));
}

TEST(DynamicInterface, ASavedLayoutRestoresEveryConnectionAndTheTemplate) {
  Bus bus;
  rSimInterface* p1 = bus.AddPeer("P1");
  rSimInterface* p2 = bus.AddPeer("P2");
  bus.w.Resolve();
  ASSERT_TRUE(p1->Connect(bus.dyn));
  ASSERT_TRUE(p2->Connect(bus.dyn));
  rMemoryStream out;
  ASSERT_TRUE(rSimLayoutLoader::Write(&out, &bus.w.world, nullptr));
  std::string text = out.GetText();
  // The template is saved under its own keyword, apart from the sections made by connections. The
  // blank before the line break belongs to the expected text.
  EXPECT_NE(text.find("TemplateSection \n{\nName \"TemplateSection\"\n"), std::string::npos) << text;

  World again;
  rMemoryStream in(text);
  rSimLayoutLoader::Load(&in, &again.world, nullptr);
  // The hub was the first component added, so it comes back as the first child, with P1 as its
  // next sibling.
  rSimNode* hub = again.world.GetFirstChild();
  ASSERT_TRUE(hub);
  // IterateInterfaces with null starts the iteration and gives the first interface; the cast shows
  // that it was restored as the dynamic kind.
  auto* dyn = dynamic_cast<rSimDynamicInterface*>(hub->IterateInterfaces(nullptr));
  ASSERT_TRUE(dyn);
  // Two sections for two connections: loading neither loses a section nor grows a further one
  // while reconnecting.
  EXPECT_EQ(dyn->SectionCount(), 2);
  EXPECT_EQ(dyn->GetConnectedInterfaceCount(), 2);
  EXPECT_EQ(dyn->GetTemplateSection()->FieldCount(), 1);
  // Comparing with P1's interface shows that the connections came back in the order they were
  // made, not just in the right number.
  EXPECT_EQ(dyn->GetConnectedInterface(0), hub->GetNextSibling()->IterateInterfaces(nullptr));
}

}  // namespace

namespace {

TEST(DynamicInterface, OnlyKindsThatMakeReferenceClonesAreCarried) {
  // The interface belongs to no node and is never resolved; making a section needs only the
  // template.
  rSimDynamicInterface dyn;
  rMemoryStream in(
      "{\nFields\n{\nrSimFlowField\n{\nFunc 1\n}\nrSimWexField\n{\nName \"Pub\"\n}\n"
      "rSimSignalField\n{\nSignal 2\nBusConnection END\n}\nrIntCompatibilityField\n{\nValue 3\n}\n}\n}\n");
  ASSERT_TRUE(dyn.GetTemplateSection()->Read(&in));
  // The new section is not added to the interface, so the caller owns it. Of the four template
  // fields, the flow and int fields are left out and the other two keep their order.
  std::unique_ptr<rSimInterfaceSection> made(dyn.NewDynamicSection());
  ASSERT_EQ(made->FieldCount(), 2);
  EXPECT_STREQ(made->GetField(0)->GetTypeName(), "rSimWexField");
  EXPECT_EQ(made->GetField(0)->GetName(), "Pub");
  EXPECT_STREQ(made->GetField(1)->GetTypeName(), "rSimSignalField");
  // The clone takes over the field's settings too, here the bus kind, as the name was for the
  // field before it.
  EXPECT_EQ(static_cast<rSimSignalField*>(made->GetField(1))->GetBusKind(), rSimSignalField::End);
  EXPECT_EQ(made->GetInterface(), &dyn);
  // NewDynamicSection has already set the link back to dyn. It is cut here because the section is
  // about to be deleted on its own, without having been one of dyn's sections.
  made->SetInterface(nullptr);
}

}  // namespace

// Connecting every near matching pair: a dynamic interface that holds a free
// section (one whose saved connection did not come back) connects to each
// free plain interface of the other node that lies at that place, not only
// to the first.
TEST(DynamicInterface, ConnectAllInterfacesJoinsEveryNearPeer) {
  rFrameFeature here, there1, there2;  // all at the origin, outliving the sections
  Bus bus;
  // Makes a section without connecting anything and adds it by hand, which gives the hub the free
  // section this test is about.
  rSimInterfaceSection* free = bus.dyn->NewDynamicSection();
  ASSERT_NE(free, nullptr);
  free->SetFrameFeature(&here);
  bus.dyn->AddSection(free);
  Component b = bus.w.Add("Peers");
  rSimInterface* p[2];
  rFrameFeature* frames[2] = {&there1, &there2};
  // Both plain interfaces go on the same node, so one call on a pair of nodes has two candidates
  // for the hub.
  for (int i = 0; i < 2; ++i) {
    auto* s = new rSimInterfaceSection;
    auto* f = new rSimSignalField;
    f->SetSignal(b.signal);
    s->AddField(f);
    s->SetFrameFeature(frames[i]);
    p[i] = World::AddInterface(b, s);
  }
  bus.w.Resolve();
  // Makes sure that the added section is still free and that the connections counted below come
  // from the helper.
  ASSERT_FALSE(bus.dyn->IsConnected());
  rPlugPlayHelper::ConnectAllInterfaces(bus.hub.node, b.node, 1.0);
  EXPECT_TRUE(p[0]->IsConnected());
  EXPECT_TRUE(p[1]->IsConnected());
  // Only one section was added by hand, so joining both peers also takes the interface's ability
  // to grow another one.
  EXPECT_EQ(bus.dyn->GetConnectedInterfaceCount(), 2);
}

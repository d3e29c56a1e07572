// Interface fields: flow fields join material-flow ports, signal fields join
// signals, and every field reads and writes its block.
#include <gtest/gtest.h>

#include "interfacefixture.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/interface/rsimhierarchyfield.h"

using namespace ifx;

namespace {

// A behaviour with one port of a chosen type.
struct OnePort : rFunctionality {
  explicit OnePort(std::uint8_t type) { port.SetType(type); }
  // Returns null for any number but 0, in step with Connections() reporting one port.
  rSimConnection* GetConnection(std::uint16_t n) override { return n == 0 ? &port : nullptr; }
  std::uint16_t Connections() override { return 1; }
  rSimConnection port;
};

TEST(FlowField, MatchesPortsOfOppositeDirection) {
  // The type is a set of direction bits, so Both can face either direction: In against Both
  // matches because Both contains Out. A type of 0 has no direction to offer and does not match
  // even Both, from either side.
  enum : std::uint8_t { In = rSimConnection::Input, Out = rSimConnection::Output, Both = In | Out };
  struct Case {
    std::uint8_t a, b;
    bool match;
  } cases[] = {
      {Out, In, true}, {In, Out, true},   {Out, Out, false}, {In, In, false},  {Both, rSimConnection::Physical, true},
      {Both, 0, false}, {0, Both, false}, {In, Both, true},  {Out, Both, true},
  };
  for (const Case& c : cases) {
    // Declared before the sections, so the ports outlive the fields that point to their
    // behaviours.
    OnePort pa(c.a), pb(c.b);
    rSimInterfaceSection sa, sb;
    auto* fa = new rSimFlowField;
    auto* fb = new rSimFlowField;
    fa->SetFunctionality(&pa);
    fb->SetFunctionality(&pb);
    sa.AddField(fa);
    sb.AddField(fb);
    EXPECT_EQ(fa->Match(fb), c.match) << int(c.a) << " against " << int(c.b);
  }
}

TEST(FlowField, ConnectBindsBothPortsAndUnConnectKeepsThePeerPorts) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  rSimInterfaceSection sa, sb;
  auto* out = new rSimFlowField;
  out->SetFunctionality(a.container);
  // Port 1 is the container's output and port 0 its input, so these two fields face each other.
  out->SetPort(1);
  auto* in = new rSimFlowField;
  in->SetFunctionality(b.container);
  in->SetPort(0);
  sa.AddField(out);
  sb.AddField(in);
  ASSERT_TRUE(out->Match(in));
  ASSERT_TRUE(sa.Connect(&sb));
  rSimConnection* ca = a.container->GetConnection(1);
  rSimConnection* cb = b.container->GetConnection(0);
  EXPECT_EQ(ca->GetConnection(), b.container);
  EXPECT_EQ(cb->GetConnection(), a.container);
  // Besides the behaviour at the other end, each port stores the id of the port it is joined to
  // there.
  EXPECT_EQ(ca->GetPort(), cb->GetId());
  EXPECT_EQ(cb->GetPort(), ca->GetId());
  // The back pointer names the field on the port's own side, not the peer's field.
  EXPECT_EQ(ca->GetInterfaceField(), out);
  EXPECT_EQ(cb->GetInterfaceField(), in);

  ASSERT_TRUE(sa.UnConnect(&sb));
  // Releasing clears the behaviour on both ends but not the stored port id. Whether a port is
  // joined must therefore be read from GetConnection(), not from GetPort().
  EXPECT_EQ(ca->GetConnection(), nullptr);
  EXPECT_EQ(cb->GetConnection(), nullptr);
  EXPECT_EQ(ca->GetPort(), cb->GetId());  // kept
  EXPECT_FALSE(out->IsConnected());
}

TEST(FlowField, NeverJoinsAnotherKindEvenWithoutMatching) {
  World w;
  Component a = w.Add("A");
  rSimInterfaceSection sa, sb;
  auto* flow = new rSimFlowField;
  flow->SetFunctionality(a.container);
  auto* signal = new rSimSignalField;
  signal->SetSignal(a.signal);
  sa.AddField(flow);
  sb.AddField(signal);
  // The kinds differ, so the answer is no whichever of the two fields is asked.
  EXPECT_FALSE(flow->Match(signal));
  EXPECT_FALSE(signal->Match(flow));
  // A saved connection is restored without matching: Connect itself refuses.
  EXPECT_FALSE(sa.Connect(&sb));
  // A refused connection leaves nothing half made: the port is still open and the section has no
  // peer.
  EXPECT_EQ(a.container->GetConnection(0)->GetConnection(), nullptr);
  EXPECT_EQ(sa.GetConnectedSection(), nullptr);
}

// A hierarchy field restored against a field of another kind (a saved
// connection is not matched) refuses it: taken as a hierarchy field, the
// signal field's memory would be read as a mount and a node.
TEST(HierarchyField, NeverJoinsAnotherKindEvenWithoutMatching) {
  World w;
  Component a = w.Add("A");
  rSimInterfaceSection sa, sb;
  auto* hierarchy = new rSimHierarchyField;
  auto* signal = new rSimSignalField;
  signal->SetSignal(a.signal);
  sa.AddField(hierarchy);
  sb.AddField(signal);
  EXPECT_FALSE(hierarchy->Match(signal));
  EXPECT_FALSE(hierarchy->Connect(signal));
  EXPECT_FALSE(sa.Connect(&sb));
  EXPECT_EQ(sa.GetConnectedSection(), nullptr);
  // UnConnect refuses the other kind as well, so the signal field is not taken for a hierarchy
  // field on the way out either.
  EXPECT_FALSE(hierarchy->UnConnect(signal));
}

// The type of the signal decides: bool matches bool although f2 is set to End, and bool does not
// match int. A field without a signal matches neither as the asking side nor as the asked one.
TEST(SignalField, MatchesSignalsOfOneClassWhateverTheBusKind) {
  rTSimSignal<bool> b1, b2;
  rTSimSignal<int> i1;
  rSimSignalField f1, f2, f3, empty;
  f1.SetSignal(&b1);
  f2.SetSignal(&b2);
  f2.SetBusKind(rSimSignalField::End);
  f3.SetSignal(&i1);
  EXPECT_TRUE(f1.Match(&f2));
  EXPECT_FALSE(f1.Match(&f3));
  EXPECT_FALSE(f1.Match(&empty));
  EXPECT_FALSE(empty.Match(&f1));
}

// The word is read without regard to case. An unknown word such as "sideways" does not fail the
// block but leaves the kind at Normal, and Normal is not written, hence the null in the last
// column.
TEST(SignalField, BusConnectionWordsReadAndWrite) {
  struct Case {
    const char* word;
    int kind;
    const char* written;
  } cases[] = {
      {"BeGiN", rSimSignalField::Begin, "BusConnection BEGIN\n"},
      {"end", rSimSignalField::End, "BusConnection END\n"},
      {"normal", rSimSignalField::Normal, nullptr},
      {"sideways", rSimSignalField::Normal, nullptr},
  };
  for (const Case& c : cases) {
    rSimInterfaceSection section;
    auto* f = new rSimSignalField;
    section.AddField(f);
    rMemoryStream in(std::string("{\nName \"S\"\nSignal 7\nBusConnection ") + c.word + "\n}\n");
    ASSERT_TRUE(f->Read(&in)) << c.word;
    EXPECT_EQ(f->GetBusKind(), c.kind) << c.word;
    rMemoryStream out;
    ASSERT_TRUE(f->Write(&out));
    std::string text = out.GetText();
    // rfind with position 0 can match just at the start of the text, so this is a test for the
    // leading lines, with Signal written before any BusConnection.
    EXPECT_EQ(text.rfind("rSimSignalField\n{\nName \"S\"\nSignal 7\n", 0), 0u) << text;
    EXPECT_EQ(text.find("BusConnection") != std::string::npos, c.written != nullptr) << text;
    if (c.written) {
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
  }
}

// Keys belong to the class of the field: Func is accepted by a flow field and fails a signal
// field. Comments of both styles are skipped between keys, and a block without its opening brace
// fails at once.
TEST(InterfaceFieldBlock, AKeyNoClassReadsFailsTheField) {
  struct Case {
    rSimInterfaceField* field;
    const char* block;
    bool ok;
  } cases[] = {
      {new rSimFlowField, "{\nName \"F\"\nFunc 3\nPort 65537\n}\n", true},
      {new rSimFlowField, "{\nName \"F\"\nColour 3\n}\n", false},
      {new rSimSignalField, "{\n// a note\nName \"S\"\n/* more */ Signal 2\n}\n", true},
      {new rSimSignalField, "{\nName \"S\"\nFunc 2\n}\n", false},
      {new rSimFlowField, "Name \"F\"\n", false},
  };
  for (Case& c : cases) {
    rSimInterfaceSection holder;
    // The section takes over the field that the table created; the test does not delete it itself.
    holder.AddField(c.field);
    rMemoryStream in(c.block);
    EXPECT_EQ(c.field->Read(&in), c.ok) << c.block;
  }
  rSimInterfaceSection holder;
  auto* flow = new rSimFlowField;
  holder.AddField(flow);
  // 65537 is 65536 + 1, so 1 is left of it; a number too large for a port is cut down and does not
  // fail the read.
  rMemoryStream in("{\nPort 65537\n}\n");
  ASSERT_TRUE(flow->Read(&in));
  EXPECT_EQ(flow->GetPort(), 1);  // the low 16 bits
}

}  // namespace

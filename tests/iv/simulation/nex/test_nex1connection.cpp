// The connection behaviour without a controller on the line: joints bound
// by name and driven in degrees, output bits turned into signals on the main
// thread, the cycle time, the token block and copies. State records are
// handed in as the state server would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>

#include "../layoutfixture.h"
#include "foundation/ruri.h"
#include "mainqueue.h"
#include "messagecollector.h"
#include "nexcell.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/nex/rnex1connectionmodule.h"
#include "simulation/nex/rtavclient.h"
#include "testsupport.h"

namespace {

constexpr double kNexDeg = 57.29577951308232;

// Hands the record over from a thread of its own, as the server's thread.
void NexFromServer(rNex1Connection* link, const ControllerState& record) {
  std::thread([&] { link->Receive(record); }).join();
}

ControllerState NexOutputs(double time, int word, std::uint16_t bits) {
  ControllerState r = nexfx::Cell::Record(nex::MaskOutputs, time);
  r.outputs[word] = bits;
  return r;
}

}  // namespace

TEST(NexConnection, AxesFollowTheJointsTheirNamesBindInDegreesWhenRotational) {
  zstest::MainQueue main;
  nexfx::Cell c;
  // Every axis offers "none" and the controller's joints.
  rTStepVariable<rString>* axis1 = c.link->JointVar(0);
  ASSERT_EQ(4, axis1->GetStepCount());
  EXPECT_EQ(rString(), axis1->GetStep(0));
  EXPECT_EQ(rString("J3"), axis1->GetStep(3));
  EXPECT_EQ(nullptr, c.link->JointVar(12));

  // Unbound axes move nothing.
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 1.0, {1.0, 1.0, 1.0}));
  c.link->Update(0.0);
  EXPECT_EQ(0.0, c.Value(0));

  c.link->JointVar(0)->SetValue(rString("J3"));  // translational
  c.link->JointVar(1)->SetValue(rString("J1"));
  c.link->JointVar(2)->SetValue(rString("J2"));
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 2.0, {1.0, 1.0, -0.5}));
  c.link->Update(0.0);
  EXPECT_EQ(1.0, c.Value(2));
  EXPECT_EQ(kNexDeg, c.Value(0));
  EXPECT_EQ(-0.5 * kNexDeg, c.Value(1));

  // A rebuilt map binds by the names again; a name that matches no joint
  // leaves the axis where it was.
  c.link->Configure(nullptr);
  c.link->JointVar(0)->SetValue(rString("Nothing"));
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 3.0, {2.0, 0.0, 0.0}));
  c.link->Update(0.0);
  EXPECT_EQ(2.0, c.Value(2));

  // Nothing new since: Update leaves a joint moved by hand alone.
  c.ctrl->GetJoint(2)->GetJointVar().SetValue(5.0);
  c.link->Update(0.0);
  EXPECT_EQ(5.0, c.Value(2));

  // Without a controller nothing is bound.
  c.link->ControllerVar().Set(nullptr);
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 4.0, {3.0, 3.0, 3.0}));
  c.link->Update(0.0);
  EXPECT_EQ(5.0, c.Value(2));
  EXPECT_EQ(1, c.link->JointVar(0)->GetStepCount());
}

TEST(NexConnection, ChangedOutputBitsBecomeSignalsOnTheMainThreadOnly) {
  zstest::MainQueue main;
  nexfx::Cell c;
  const int before = main.Posted();
  NexFromServer(c.link, NexOutputs(1.0, 3, 0x0001));  // output 49
  EXPECT_FALSE(c.out49->GetValue()) << "the server's thread sets no signal";
  EXPECT_EQ(before + 1, main.Posted());
  main.Drain();
  EXPECT_TRUE(c.out49->GetValue());
  EXPECT_FALSE(c.out50->GetValue());

  // An unchanged bit is not set again.
  c.out49->SetValue(false);
  NexFromServer(c.link, NexOutputs(2.0, 3, 0x0001));
  main.Drain();
  EXPECT_FALSE(c.out49->GetValue());

  // Records that arrive before the update ran share it; each change is
  // applied in order, so a bit switched on and off again ends off.
  const int posted = main.Posted();
  NexFromServer(c.link, NexOutputs(3.0, 3, 0x0003));
  NexFromServer(c.link, NexOutputs(4.0, 3, 0x0001));
  // Bits beyond the map's ports change nothing.
  NexFromServer(c.link, NexOutputs(5.0, 63, 0x8001));
  EXPECT_EQ(posted + 1, main.Posted());
  main.Drain();
  EXPECT_FALSE(c.out50->GetValue());
  EXPECT_FALSE(c.out49->GetValue());
  EXPECT_EQ(5.0, c.link->GetState().time);
  // No client: a record is stored but the link does not claim to receive.
  EXPECT_FALSE(c.link->IsReceiving());

  // More changes than an update keeps while the main thread is busy: it
  // sets the bits as the last record left them.
  for (int k = 0; k <= 70; ++k) {
    ControllerState r = nexfx::Cell::Record(nex::MaskOutputs, 10.0 + k);
    for (std::uint16_t& word : r.outputs) word = k % 2 ? 0x0000 : 0xFFFF;
    c.link->Receive(r);
  }
  main.Drain();
  EXPECT_TRUE(c.out49->GetValue());
  EXPECT_TRUE(c.out50->GetValue());
}

// Whatever number the controller sends is what its joints take, a number
// that is not finite too, and nothing is said about it.
TEST(NexConnection, ValuesThatAreNotFiniteAreTakenAsSent) {
  zstest::MainQueue main;
  zstest::MessageCollector messages({.current = true});
  nexfx::Cell c;
  c.link->JointVar(0)->SetValue(rString("J3"));
  c.link->JointVar(1)->SetValue(rString("J2"));
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 1.0, {0.5, 0.25}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, inf, {nan, 1.0}));
  main.Drain();
  c.link->Update(0.0);
  EXPECT_TRUE(std::isnan(c.Value(2)));
  EXPECT_EQ(1.0 * kNexDeg, c.Value(1));
  EXPECT_EQ(inf, c.link->GetState().time);
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, nan, {-inf, 2.0}));
  main.Drain();
  c.link->Update(0.0);
  EXPECT_EQ(-inf, c.Value(2));
  EXPECT_EQ(2.0 * kNexDeg, c.Value(1));
  EXPECT_TRUE(std::isnan(c.link->GetState().time));
  EXPECT_TRUE(messages.posted.empty()) << messages.All();
}

TEST(NexConnection, CycleTimeCountsControllerTimeWhileRecordsCarryData) {
  zstest::MainQueue main;
  nexfx::Cell c;
  struct Step {
    std::uint32_t mask;
    double time;
    double cycle;
  };
  const Step steps[] = {
      {nex::MaskJoints, 10.0, 0.0}, {nex::MaskJoints, 12.0, 2.0},  {0, 15.0, 5.0}, {0, 30.0, 5.0},
      {nex::MaskJoints, 40.0, 5.0}, {nex::MaskOutputs, 41.0, 6.0},
  };
  for (const Step& s : steps) {
    c.link->Receive(nexfx::Cell::Record(s.mask, s.time));
    EXPECT_EQ(s.cycle, c.link->GetCycleTime()) << "at " << s.time;
  }
  c.link->ResetCycleTime();
  EXPECT_EQ(0.0, c.link->GetCycleTime());
  c.link->Receive(nexfx::Cell::Record(nex::MaskJoints, 43.0));
  EXPECT_EQ(2.0, c.link->GetCycleTime());
}

// Each Finalize registers this host's address as the resolver gives it
// then: an address that changed while the program runs is the one written,
// and a host that does not resolve keeps the text it had.
namespace {
std::uint32_t g_nexSelfAddress = 0;
std::uint32_t NexTestSelfAddress() { return g_nexSelfAddress; }
}  // namespace

TEST(NexConnection, EachFinalizeWritesThisHostsAddressAsItIsThen) {
  struct Source {
    Source() : previous(rNex1Connection::SetSelfAddressSource(&NexTestSelfAddress)) {}
    ~Source() { rNex1Connection::SetSelfAddressSource(previous); }
    rNex1Connection::SelfAddressSource previous;
  } source;
  nexfx::Cell c;
  for (const auto& [address, text] : {std::pair<std::uint32_t, const char*>{0x0A000009u, "10.0.0.9"},
                                      {0xC0A80107u, "192.168.1.7"},
                                      {0u, "192.168.1.7"}}) {
    g_nexSelfAddress = address;
    c.link->Finalize();
    EXPECT_EQ(rString(text), c.link->TavIpVar().GetValue()) << address;
  }
}

TEST(NexConnection, TokenBlockKeepsItsKeysInOrderAndReadsBack) {
  nexfx::Cell c;
  c.link->LocalIpVar().SetValue(rString("nex-office"));
  c.link->VxWorksIpVar().SetValue(rString("10.0.0.5"));
  c.link->TavIpVar().SetValue(rString("10.0.0.9"));
  c.link->ProgramRootVar().SetValue(rString("/srv/nex"));
  c.link->JointVar(0)->SetValue(rString("J3"));
  c.link->JointVar(11)->SetValue(rString("J1"));
  const std::string text = nexfx::WriteBlock(*c.link);
  std::size_t at = 0;
  for (const char* key :
       {"Controller ", "ZEMOLumadeskVxIp \"nex-office\"", "ZEMOControllerVxIp \"10.0.0.5\"",
        "ZEMOLumadeskPcIp \"10.0.0.9\"", "Connected 0", "JointMap\n{\n0 \"J3\"\n11 \"J1\"\n}\n", "SignalMapBoolIn ",
        "SignalMapBoolOut ", "ProgramRoot \"/srv/nex\"", "ProgramPath \"/R1/Program/\""}) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(std::string::npos, found) << key << " after " << at << " in\n" << text;
    at = found;
  }

  // "Connected 1" is read and ignored: a layout never connects on loading.
  std::string connected = text;
  connected.replace(connected.find("Connected 0"), 11, "Connected 1");
  auto* copy = nexfx::Attach(c.robot, new rNex1Connection, "Copy");
  zstest::MessageCollector messages({.current = true});
  ASSERT_TRUE(nexfx::ReadBlock(*copy, connected));
  // As after loading: references by name resolve among the behaviours.
  c.robot->ResolveFunctions();
  EXPECT_FALSE(copy->IsConnected());
  EXPECT_EQ(rString("nex-office"), copy->LocalIpVar().GetValue());
  EXPECT_EQ(rString("10.0.0.5"), copy->VxWorksIpVar().GetValue());
  EXPECT_EQ(rString("10.0.0.9"), copy->TavIpVar().GetValue());
  EXPECT_EQ(rString("/srv/nex"), copy->GetProgramRoot());
  EXPECT_EQ(rString("J3"), copy->JointVar(0)->GetValue());
  EXPECT_EQ(rString("J1"), copy->JointVar(11)->GetValue());
  EXPECT_EQ(c.ctrl, copy->GetController());
  EXPECT_EQ(c.outMap, copy->DigitalMapOut().Get());
  EXPECT_EQ(nexfx::WriteBlock(*c.link).substr(text.find("Controller")),
            nexfx::WriteBlock(*copy).substr(nexfx::WriteBlock(*copy).find("Controller")));
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
}

TEST(NexConnection, BadJointMapsFailTheBlockAndHostTextsAreKeptAsWritten) {
  nexfx::Cell c;
  struct Case {
    const char* body;
    bool reads;
  };
  const Case cases[] = {
      {"JointMap\n{\n11 \"J1\"\n}\n", true},  {"JointMap\n{\n12 \"J1\"\n}\n", false},
      {"JointMap\n{\n-1 \"J1\"\n}\n", false}, {"JointMap\n{\nfirst \"J1\"\n}\n", false},
      {"JointMap\n0 \"J1\"\n", false},        {"JointMap\n{\n0 \"J1\"\n", false},
  };
  for (const Case& k : cases) {
    rNex1Connection link;
    EXPECT_EQ(k.reads, nexfx::ReadBlock(link, std::string("Functionality rNex1Connection\n{\n") + k.body + "}\n"))
        << k.body;
  }

  zstest::MessageCollector messages({.current = true});
  // Without a controller older writers left its empty reference alone on a
  // line: no controller, and nothing to report.
  {
    rNex1Connection plain;
    ASSERT_TRUE(nexfx::ReadBlock(plain, "Functionality rNex1Connection\n{\n\"\"\nZEMOLumadeskVxIp \"a\"\n}\n"));
    EXPECT_EQ(rString("a"), plain.LocalIpVar().GetValue());
    EXPECT_TRUE(messages.texts.empty()) << messages.All();
  }
  // A host text is kept as written whatever it holds, said nothing of, and
  // written again on the next save; only connecting fails on it.
  auto* link = nexfx::Attach(c.robot, new rNex1Connection, "Read");
  ASSERT_TRUE(nexfx::ReadBlock(*link,
                               "Functionality rNex1Connection\n{\nZEMOLumadeskVxIp \"host; rm -rf\"\n"
                               "ZEMOControllerVxIp \"10.0.0.5 \"\nZEMOLumadeskPcIp \"12 7.0.0.1\"\n}\n"));
  EXPECT_EQ(rString("host; rm -rf"), link->LocalIpVar().GetValue());
  EXPECT_EQ(rString("10.0.0.5 "), link->VxWorksIpVar().GetValue());
  EXPECT_EQ(rString("12 7.0.0.1"), link->TavIpVar().GetValue());
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
  const std::string written = nexfx::WriteBlock(*link);
  for (const char* line : {"ZEMOLumadeskVxIp \"host; rm -rf\"\n", "ZEMOControllerVxIp \"10.0.0.5 \"\n",
                           "ZEMOLumadeskPcIp \"12 7.0.0.1\"\n"})
    EXPECT_NE(std::string::npos, written.find(line)) << line << "in\n" << written;
}

TEST(NexConnection, ACopyTakesTextsJointsAndReferencesButNeverTheLink) {
  nexfx::Cell c;
  c.link->LocalIpVar().SetValue(rString("127.0.0.1"));
  c.link->JointVar(4)->SetValue(rString("J2"));
  std::unique_ptr<rFunctionality> f(c.link->Clone());
  auto* copy = dynamic_cast<rNex1Connection*>(f.get());
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(rString("127.0.0.1"), copy->LocalIpVar().GetValue());
  EXPECT_EQ(rString("J2"), copy->JointVar(4)->GetValue());
  EXPECT_EQ(4, copy->JointVar(4)->GetStepCount());
  EXPECT_FALSE(copy->IsConnected());
  EXPECT_EQ(nex::NoConnection, copy->GetClientStatus());
  EXPECT_EQ(rString("NEX_NO_CONNECTION"), copy->GetLastMessage());
  EXPECT_EQ(rString("NEX_NO_CONNECTION"), copy->GetProgramName());
  // Five texts, two flags, three references and twelve joints, each once.
  EXPECT_EQ(22, copy->VariableCount());
  for (int i = 0; i < copy->VariableCount(); ++i) EXPECT_NE(nullptr, copy->GetVariable(i)) << i;
}

TEST(NexConnection, ConnectingWithoutHostsOrWithAnUnknownOneLeavesItDisconnected) {
  nexfx::Cell c;
  zstest::MessageCollector messages({.current = true});
  c.link->ConnectedVar().SetValue(true);
  EXPECT_FALSE(c.link->IsConnected());
  EXPECT_TRUE(messages.texts.empty()) << "no hosts, no message: " << messages.All();

  // A sender that is no address or host name fails with the table's text
  // alone; the component shows as its context.
  c.link->LocalIpVar().SetValue(rString("127.0.0.1"));
  for (const char* sender : {"10.0.0.256", "host;reboot", "10.0.0.5\n"}) {
    messages.posted.clear();
    c.link->VxWorksIpVar().SetValue(rString(sender));
    EXPECT_EQ(rString(sender), c.link->VxWorksIpVar().GetValue());
    c.link->ConnectedVar().SetValue(true);
    EXPECT_FALSE(c.link->IsConnected());
    ASSERT_EQ(1u, messages.posted.size()) << messages.All();
    EXPECT_EQ("Unable to resolve VxWorksIP address", messages.posted[0].text);
    // Connecting reports as a message, not as a warning.
    EXPECT_FALSE(messages.posted[0].flags & (rMessage::Warning | rMessage::Error)) << messages.posted[0].flags;
    EXPECT_NE(std::string::npos, messages.posted[0].all.find("Component 'Robot', behaviour 'Link'"));
  }
  EXPECT_EQ(nex::NoConnection, c.link->Procedure14());

  c.link->ReportStartStopped();
  EXPECT_TRUE(messages.Has("not known yet")) << messages.All();
  EXPECT_TRUE(messages.Has("'Robot'")) << messages.All();
}

TEST(NexConnection, ItsModuleMakesItByClassName) {
  // Entered at start-up; asking again adds none.
  rNex1ConnectionModule::Register();
  int modules = 0;
  for (rModule* m : rModuleList::GetGlobal()->GetModules(rFunctionalityModule::ModuleType))
    if (m->GetName() == "Nex1Connection") {
      ++modules;
      EXPECT_EQ(rString("2.4"), m->GetVersion());
    }
  EXPECT_EQ(1, modules);
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance(rString("rNex1Connection")));
  ASSERT_NE(nullptr, dynamic_cast<rNex1Connection*>(f.get()));
}

// Without a controller the block keeps the reference's line: its empty form
// alone, without the key. A layout saved so loads again and saves the same.
TEST(NexConnection, AnUnsetControllerKeepsItsLineAndTheLayoutSavesTheSameAfterLoading) {
  rNex1ConnectionModule::Register();
  zstest::TempDir dir;
  layoutfx::Desk first;
  rSimResource* robot = layoutfx::AddComponent(first.World(), "Robot");
  auto* link = nexfx::Attach(robot, new rNex1Connection, "Link");
  link->LocalIpVar().SetValue(rString("nex-office"));
  const std::string block = nexfx::WriteBlock(*link);
  EXPECT_NE(std::string::npos, block.find("\n\"\"\nZEMOLumadeskVxIp \"nex-office\"\n")) << block;
  EXPECT_EQ(std::string::npos, block.find("Controller")) << block;

  // Saved and loaded (Finalize gives "TavIp" this host's address), saved,
  // loaded and saved again: the same file.
  zstest::WriteFile(dir / "first.nwm", first.LayoutText());
  layoutfx::Desk second;
  ASSERT_TRUE(second.Load(rUri(("file://" + (dir / "first.nwm")).c_str()))) << second.lastError;
  const std::string saved = second.LayoutText();
  EXPECT_NE(std::string::npos, saved.find("\n\"\"\nZEMOLumadeskVxIp \"nex-office\"\n")) << saved;
  zstest::WriteFile(dir / "second.nwm", saved);
  layoutfx::Desk third;
  ASSERT_TRUE(third.Load(rUri(("file://" + (dir / "second.nwm")).c_str()))) << third.lastError;
  EXPECT_EQ(third.LayoutText(), saved);
  rSimNode* loaded = second.World()->GetFirstChild();
  ASSERT_NE(loaded, nullptr);
  auto* read = dynamic_cast<rNex1Connection*>(loaded->FindFunctionality("Link"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetController(), nullptr);
  EXPECT_EQ(rString("nex-office"), read->LocalIpVar().GetValue());
}

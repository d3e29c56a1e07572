// Signal maps: ports and fields, the port-count handler, the map's block and
// bad ports in it, forwarding to the listeners that are on, the stored Ids
// of field signals, and a listener that waits for an input port and sets an
// output port while the model runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"
#include "../specialfixture.h"

namespace {

using Log = std::vector<std::string>;

// Hears signals through the map: logs "<name>:<port>=<value>@<time>". With
// an output port it answers a true input by setting that port.
class PortListener : public rFunctionality {
public:
  PortListener(const char* name, rSimBoolSignalMap* map, Log* log) : map(map), log(log) {
    SetName(name);
    SetFlag(FlagOn);
  }
  const char* GetTypeName() const override { return "PortListener"; }
  // As the program executor does: the map takes this listener's place in
  // each field signal's listeners, and the listener enters the map's list.
  void Finalize() override {
    map->GetListenersVariable()->AddRaw(this);
    for (int f = 0; f < map->GetFieldCount(); ++f) (*map->GetFieldSignal(f))->ChangeSignal(this, map);
  }
  void ProcessSignal(rSimSignal* s) override {
    const int port = map->GetSignalPort(s);
    const bool value = static_cast<rSimBoolSignal*>(s)->GetValue();
    log->push_back(std::string(GetName()) + ":" + std::to_string(port) + "=" + std::to_string(value) + "@" +
                   std::to_string(int(s->GetEngine()->GetTime())));
    if (output >= 0 && port != output && value) map->SetPortValue(output, true);
  }
  rSimBoolSignalMap* map;
  Log* log;
  int output = -1;
};

using specialfx::At;

std::string Text(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.WriteContent(&s));
  return s.GetText();
}

// Reads the map keys of text into map.
void ReadKeys(rFunctionality& map, const std::string& text) {
  rMemoryStream s(text);
  rString key;
  while (true) {
    s >> key;
    if (!s.Assert()) break;
    ASSERT_TRUE(map.ReadToken(&s, key)) << key.c_str();
  }
}

}  // namespace

TEST(SignalMapTest, NewMapAndPortCount) {
  rSimBoolSignalMap map;
  EXPECT_EQ(map.GetPortCount(), 0);
  EXPECT_EQ(map.GetFieldCount(), 0);
  EXPECT_EQ(map.GetFlags(), 0);
  EXPECT_EQ(Text(map), "Id -1\nMaxPorts 0\nListeners { }\n");
  // Variables in the order PortCount, Listeners, SignalMap, none listed.
  ASSERT_EQ(map.VariableCount(), 3);
  EXPECT_EQ(map.GetVariable(0)->GetName(), rString("PortCount"));
  EXPECT_EQ(map.GetVariable(1)->GetName(), rString("Listeners"));
  EXPECT_EQ(map.GetVariable(2)->GetName(), rString("SignalMap"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(map.GetVariable(i)->GetFlags() & 512);

  map.GetPortCountVariable()->SetValue(3);
  EXPECT_EQ(map.GetPortCount(), 3);
  rString error;
  for (int p = 0; p < 3; ++p) EXPECT_EQ(map.GetPortSignal(p, error), nullptr);
  EXPECT_EQ(error, rString("Unassigned port"));
  // Ports are never removed.
  map.GetPortCountVariable()->SetValue(1);
  EXPECT_EQ(map.GetPortCount(), 3);
  EXPECT_EQ(Text(map), "Id -1\nMaxPorts 3\nListeners { }\n");
  // A count whose table would not fit the memory budget leaves the table as
  // it is.
  map.GetPortCountVariable()->SetValue(int(rSimTokens::kTableBudget / sizeof(int)) + 1);
  EXPECT_EQ(map.GetPortCount(), 3);
}

TEST(SignalMapTest, FieldsAndPorts) {
  rSimDoubleSignalMap map;
  map.GetPortCountVariable()->SetValue(4);
  EXPECT_EQ(map.AddField(1), 0);
  EXPECT_EQ(map.AddField(3), 1);
  rSimDoubleSignal a, b;
  *map.GetFieldSignal(0) = &a;
  *map.GetFieldSignal(1) = &b;
  EXPECT_EQ(map.GetSignalPort(&b), 3);
  EXPECT_EQ(map.GetSignalPort(nullptr), -1);

  // Removing field 0 frees port 1 and renumbers port 3's entry.
  map.RemoveField(0);
  EXPECT_EQ(map.GetFieldCount(), 1);
  rString error;
  EXPECT_EQ(map.GetPortSignal(3, error), &b);
  EXPECT_EQ(error, rString());
  EXPECT_EQ(map.GetPortSignal(1, error), nullptr);
  EXPECT_EQ(error, rString("Unassigned port"));
  EXPECT_EQ(map.GetPortSignal(-1, error), nullptr);
  EXPECT_EQ(map.GetPortSignal(4, error), nullptr);
  EXPECT_EQ(map.GetSignalPort(&a), -1);

  // Moving a field frees its old port.
  map.SetFieldPort(0, 2);
  EXPECT_EQ(map.GetFieldPort(0), 2);
  EXPECT_EQ(map.GetPortSignal(3, error), nullptr);
  EXPECT_EQ(map.GetPortSignal(2, error), &b);

  // Two fields on one port: the port names the later one, and both signals
  // still answer the port.
  EXPECT_EQ(map.AddField(2), 1);
  *map.GetFieldSignal(1) = &a;
  EXPECT_EQ(map.GetPortSignal(2, error), &a);
  EXPECT_EQ(map.GetSignalPort(&b), 2);
  EXPECT_EQ(map.GetSignalPort(&a), 2);

  // Finalize fits the limits of every field port to the table.
  map.Finalize();
  for (int f = 0; f < map.GetFieldCount(); ++f) {
    EXPECT_EQ(map.GetFieldPortVariable(f)->GetMin(), -1);
    EXPECT_EQ(map.GetFieldPortVariable(f)->GetMax(), 3);
  }
  EXPECT_EQ(map.GetName(), nullptr);  // an unnamed map stays unnamed

  // A port the caller forgot to check is a reported fault, not a write past
  // the table.
  EXPECT_THROW(map.AddField(-1), rAssertFailure);
  EXPECT_THROW(map.SetFieldPort(0, 4), rAssertFailure);
  EXPECT_EQ(map.GetFieldPort(0), 2);
}

TEST(SignalMapTest, ReadingFields) {
  struct Case {
    const char* what;
    const char* text;
    int ports;
    int portCount;
    std::vector<int> fieldPorts;
    const char* message;  // part of a posted message, or null
  };
  const Case cases[] = {
      {"a port beyond the table grows it", "MaxPorts 2\nFields\n{\nSignal 5 7\n}\n", 6, 3, {5}, nullptr},
      {"two lines on one port", "MaxPorts 4\nFields\n{\nSignal 1 7\nSignal 1 8\n}\n", 4, 4, {1, 1}, nullptr},
      {"a negative port is refused", "MaxPorts 2\nFields\n{\nSignal -1 7\nSignal 0 8\n}\n", 2, 2, {0},
       "Signal map port out of range: -1"},
      {"a port past the old round limit is taken", "Fields\n{\nSignal 70000 7\n}\n", 70001, 1, {70000},
       nullptr},
      {"a huge port is refused", "MaxPorts 2\nFields\n{\nSignal 2000000000 7\n}\n", 2, 2, {},
       "Signal map port 2000000000 is refused: its port table would take more than 64 MiB"},
      {"a port that is no number is refused", "Fields\n{\nSignal x1 7\n}\n", 0, 0, {},
       "Signal map port out of range: x1"},
      {"a port count past the old round limit is taken", "MaxPorts 100000\n", 100000, 100000, {}, nullptr},
      {"a huge port count is refused", "MaxPorts 999999999\n", 0, 0, {},
       "Signal map port count 999999999 is refused: its port table would take more than 64 MiB"},
      {"a negative port count is kept and leaves the table", "MaxPorts 3\nMaxPorts -4\n", 3, -4, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    specialfx::Messages messages;
    rSimBoolSignalMap map;
    ReadKeys(map, c.text);
    EXPECT_EQ(map.GetPortCount(), c.ports);
    EXPECT_EQ(map.GetPortCountVariable()->GetValue(), c.portCount);
    std::vector<int> ports;
    for (int f = 0; f < map.GetFieldCount(); ++f) ports.push_back(map.GetFieldPort(f));
    EXPECT_EQ(ports, c.fieldPorts);
    if (c.message)
      EXPECT_TRUE(messages.Has(c.message)) << (messages.texts.empty() ? "" : messages.texts[0]);
    else
      EXPECT_TRUE(messages.texts.empty());
  }
  // The port entry of a doubled port names the later field.
  rSimBoolSignalMap map;
  ReadKeys(map, "Fields\n{\nSignal 1 7\nSignal 1 8\n}\n");
  EXPECT_EQ(rGetStoredTarget(*map.GetFieldSignal(0)), 7u);
  EXPECT_EQ(rGetStoredTarget(*map.GetFieldSignal(1)), 8u);

  // A section that does not open with "{" is a key that failed.
  rSimBoolSignalMap bad;
  rMemoryStream s("Signal 1 7\n}\n");
  rString key("Fields");
  EXPECT_FALSE(bad.ReadToken(&s, key));
}

TEST(SignalMapTest, BlockRoundTripInAComponent) {
  specialfx::Cell cell;
  auto* in = cell.Add(new rSimBoolSignal);
  in->SetName("In");
  auto* out = cell.Add(new rSimBoolSignal);
  out->SetName("Out");
  auto* map = cell.Add(new rSimBoolSignalMap);
  map->SetName("IO");
  Log log;
  auto* listener = cell.Add(new PortListener("Exec", map, &log));
  // Resolved before its fields are set by hand: resolving the map again
  // finds its fields by stored Ids only.
  cell.component->ResolveFunctions();
  map->GetPortCountVariable()->SetValue(4);
  *map->GetFieldSignal(map->AddField(0)) = in;
  map->AddField(1);  // a field without a signal is not written
  *map->GetFieldSignal(map->AddField(2)) = out;
  map->GetListenersVariable()->AddRaw(listener);

  const std::string expected = "Functionality \"rSimBoolSignalMap\"\n{\nId " + std::to_string(map->GetId()) +
                               "\nName \"IO\"\nMaxPorts 4\nFields\n{\nSignal 0 " + std::to_string(in->GetId()) +
                               "\nSignal 2 " + std::to_string(out->GetId()) + "\n}\nListeners { \"Exec\" }\n}\n";
  EXPECT_EQ(specialfx::Write(*map), expected);

  std::unique_ptr<rFunctionality> loaded = specialfx::Load(expected, cell.component);
  auto* read = dynamic_cast<rSimBoolSignalMap*>(loaded.get());
  ASSERT_NE(read, nullptr);
  read->SetNode(cell.component, false);
  read->Resolve();
  ASSERT_EQ(read->GetFieldCount(), 2);
  EXPECT_EQ(read->GetFieldSignal(0)->Get(), in);
  EXPECT_EQ(read->GetFieldSignal(1)->Get(), out);
  ASSERT_EQ(read->GetListeners()->Count(), 1);
  EXPECT_EQ((*read->GetListeners())[0].Get(), listener);
  EXPECT_EQ(specialfx::Write(*read), expected);

  // A copy holds the Ids until Resolve finds the signals again; an Id that
  // names no signal leaves a field that is not written.
  std::unique_ptr<rFunctionality> copy(map->Clone());
  auto* c = static_cast<rSimBoolSignalMap*>(copy.get());
  EXPECT_EQ(c->GetFieldSignal(0)->Get(), nullptr);
  EXPECT_EQ(rGetStoredTarget(*c->GetFieldSignal(0)), rSmartTargetId::Value(in->GetId()));
  rSetStoredTarget(*c->GetFieldSignal(1), rSmartTargetId::Value(listener->GetId()));  // not a signal
  c->SetNode(cell.component, false);
  c->Resolve();
  EXPECT_EQ(c->GetFieldSignal(0)->Get(), in);
  EXPECT_EQ(c->GetFieldSignal(1)->Get(), nullptr);
  EXPECT_EQ(c->GetFieldSignal(2)->Get(), out);
  EXPECT_EQ(c->GetPortCount(), 4);
  EXPECT_EQ(c->GetVariable(0)->GetName(), rString("Listeners"));
  EXPECT_EQ(c->GetVariable(2)->GetName(), rString("PortCount"));
  EXPECT_EQ(Text(*c).find("Signal 1"), std::string::npos);

  // Resolve finds every field by the Id it stores and by nothing else: a
  // field that holds a live signal instead is left without one.
  *c->GetFieldSignal(0) = out;
  rSetStoredTarget(*c->GetFieldSignal(2), rSmartTargetId::Value(in->GetId()));
  c->Resolve();
  EXPECT_EQ(c->GetFieldSignal(0)->Get(), nullptr);
  EXPECT_EQ(c->GetFieldSignal(2)->Get(), in);

  // Fields whose signals are all missing still write the section.
  rSimStringSignalMap empty;
  empty.AddField(0);
  EXPECT_EQ(Text(empty), "Id -1\nMaxPorts 1\nFields\n{\n}\nListeners { }\n");
}

TEST(SignalMapTest, ForwardsToListenersThatAreOn) {
  rSimBoolSignalMap map;
  Log log;
  PortListener on("On", &map, &log), off("Off", &map, &log), later("Later", &map, &log);
  off.ClearFlag(rFunctionality::FlagOn);
  map.GetListenersVariable()->AddRaw(&on);
  map.GetListenersVariable()->AddRaw(&off);
  map.GetListenersVariable()->AddRaw(&later);
  rSimBoolSignal s;
  rSimEngine engine;
  s.Open(&engine);
  map.ProcessSignal(&s);
  EXPECT_EQ(log, (Log{"On:-1=0@0", "Later:-1=0@0"}));
  rSimBoolSignalMap none;
  none.ProcessSignal(&s);  // nobody to tell
}

TEST(SignalMapTest, ListenerWaitsForAnInputAndSetsAnOutput) {
  specialfx::Cell cell;
  auto* in = cell.Add(new rSimBoolSignal);
  in->SetName("In");
  auto* out = cell.Add(new rSimBoolSignal);
  out->SetName("Out");
  auto* map = cell.Add(new rSimBoolSignalMap);
  map->GetPortCountVariable()->SetValue(2);
  *map->GetFieldSignal(map->AddField(0)) = in;
  *map->GetFieldSignal(map->AddField(1)) = out;
  Log log;
  auto* exec = cell.Add(new PortListener("Exec", map, &log));
  exec->output = 1;
  in->AddSignalListener(exec);
  out->AddSignalListener(exec);
  cell.component->FinalizeFunctions();
  EXPECT_EQ(in->GetListener(0), map);
  EXPECT_EQ(out->GetListener(0), map);

  cell.sim.Run(10.0);
  At set([&] { in->SetAndTrigger(true); });
  set.SetTime(2.0);
  cell.sim.GetEngine()->AddEvent(&set);
  for (int i = 0; i < 100 && cell.sim.Simulate(); ++i) {
  }
  EXPECT_EQ(log, (Log{"Exec:0=1@2", "Exec:1=1@2"}));
  EXPECT_TRUE(out->GetValue());
}

TEST(SignalMapTest, TypeNamesAndTheFactory) {
  rFunctionalityFactory factory;
  for (const char* name : {"rSimBoolSignalMap", "rSimDoubleSignalMap", "rSimStringSignalMap"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<rFunctionality> f(factory.NewInstance(name));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), name);
    EXPECT_NE(dynamic_cast<rSimSignalMap*>(f.get()), nullptr);
  }
}

TEST(SmartTargetIdTest, PlaceholderLivesAsLongAsItsHolders) {
  rTSmartPtr<rSimSignal> p;
  EXPECT_EQ(rGetStoredTarget(p), 0u);
  rSetStoredTarget(p, 42);
  EXPECT_EQ(p.Get(), nullptr);
  EXPECT_EQ(rGetStoredTarget(p), 42u);
  {
    rTSmartPtr<rSimSignal> copy(p);
    EXPECT_EQ(rGetStoredTarget(copy), 42u);
    EXPECT_EQ(static_cast<rSmartTargetReference*>(p.Target())->GetReferences(), 2);
  }
  EXPECT_EQ(static_cast<rSmartTargetReference*>(p.Target())->GetReferences(), 1);
  rSimBoolSignal s;
  p = &s;  // the placeholder goes with its last holder (ASan sees a leak otherwise)
  EXPECT_EQ(rGetStoredTarget(p), 0u);
  EXPECT_EQ(p.Get(), &s);
}

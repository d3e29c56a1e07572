// The behaviour base and its ports: the flag word, the lifecycle calls in
// the order the tree and the top object make them, naming and variables,
// the behaviour block (round trip, comments, unknown keys, read faults),
// stored references, ports and their connection blocks, and the
// synchronized behaviours of a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "messagecollector.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A behaviour that logs the calls it gets as "<name>:<call>" and can be
// copied; Turn follows the flag bit On as switchable behaviours do.
class Recorder : public rFunctionality {
public:
  // The log is borrowed and may be null, in which case nothing is noted. Several recorders can
  // share one vector, which is how the tests see the order of calls between behaviours.
  explicit Recorder(const char* name = nullptr, std::vector<std::string>* log = nullptr) : log(log) {
    if (name) SetName(name);
  }
  // The copy writes to the same log as its source but starts with an empty list of flag updates.
  Recorder(const Recorder& o) : rFunctionality(o), log(o.log) {}
  rFunctionality* Clone() override { return new Recorder(*this); }

  // Keeps the argument of each call, not the resulting flag word, so a test can compare the two.
  void UpdateFlags(FlagType bits) override { updates.push_back(bits); }
  // The note is made before the base call, so the log gives the order in which calls were entered,
  // ahead of whatever the base sets off.
  void Resolve() override {
    Note("Resolve");
    rFunctionality::Resolve();
  }
  void Associate() override {
    Note("Associate");
    rFunctionality::Associate();
  }
  void UnAssociate() override {
    Note("UnAssociate");
    rFunctionality::UnAssociate();
  }
  void Finalize() override {
    Note("Finalize");
    rFunctionality::Finalize();
  }
  // This and the next three overrides only log; they do not call the base.
  void Open(rSimEngine*) override { Note("Open"); }
  void Close(rSimEngine*) override { Note("Close"); }
  void SetInitialState() override { Note("SetInitialState"); }
  void RestoreInitialState() override { Note("RestoreInitialState"); }
  void Turn(bool on) override {
    Note(on ? "Turn(on)" : "Turn(off)");
    // The call is noted before this return, so a behaviour already in the wanted state still shows
    // up in the log, but it changes nothing and passes nothing on.
    if (on == TestFlag(FlagOn)) return;
    if (on)
      SetFlag(FlagOn);
    else
      ClearFlag(FlagOn);
    // The base hands the call to the synchronized behaviours. The flag is changed first, so if one
    // of them called back with the same state, the early return above would end the loop.
    rFunctionality::Turn(on);
  }

  void Note(const char* call) {
    if (log) log->push_back(std::string(GetName() ? GetName() : "?") + ":" + call);
  }

  std::vector<std::string>* log;
  std::vector<FlagType> updates;
};

// A behaviour with one port and a variable, for port and variable tests.
class Ported : public rFunctionality {
public:
  Ported() {
    port.SetId(0);
    port.SetType(rSimConnection::Output);
  }
  // The port is not copied as it stands: the conversion turns a live peer into a stored Id, which
  // Resolve later looks up in the component the copy ends up in.
  Ported(const Ported& o) : rFunctionality(o) {
    port.SetId(0);
    ConvertConnectionPersistent(port, o.port);
  }
  rFunctionality* Clone() override { return new Ported(*this); }
  std::uint16_t Connections() override { return 1; }
  // Has to agree with Connections: valid for numbers below that count, null from there on.
  rSimConnection* GetConnection(std::uint16_t n) override { return n == 0 ? &port : nullptr; }
  // Without the second call the port would keep only the stored Id and have no live peer.
  void Resolve() override {
    rFunctionality::Resolve();
    ResolvePersistentConnection(port);
  }
  rSimConnection port;
};

// An interface field that joins anything and counts the times it was asked
// to undo a join.
struct CountingField : rSimInterfaceField {
  bool Connect(rSimInterfaceField*) override { return true; }
  using rSimInterfaceField::UnConnect;
  // Overriding one overload would hide the base's others of the same name, hence the using line
  // above.
  bool UnConnect(rSimInterfaceField*) override {
    ++unconnects;
    return true;
  }
  int unconnects = 0;
};

// Collects what is posted on a message context of its own.
struct Messages : zstest::MessageCollector {
  Messages() : MessageCollector({.name = "Behaviour test", .current = true}) {}
};

// A failed write marks the test as failed but does not stop it; the text written so far is still
// returned.
std::string WriteText(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

// Reads a behaviour block (the header already consumed, as the loader does).
bool ReadText(rFunctionality& f, const std::string& block) {
  rMemoryStream s(block);
  return f.Read(&s);
}

// Cuts from the first opening brace to the last closing one, so nested blocks stay in the result.
// The 2 skips the brace and its newline: a header followed by "{\nId 4\n}\n" gives "Id 4\n". The
// text must contain both braces.
std::string BlockBody(const std::string& text) {
  auto open = text.find("{\n");
  auto close = text.rfind("}\n");
  return text.substr(open + 2, close - open - 2);
}

}  // namespace

// --- flags ---

TEST(FunctionalityTest, FlagOperationsPassTheirArgumentToUpdateFlags) {
  struct Case {
    const char* what;
    void (*op)(rFunctionality&);
    rFunctionality::FlagType word;    // the flag word afterwards
    rFunctionality::FlagType passed;  // what UpdateFlags received
  };
  // Each case starts from the word 10 (2 | 8). Clearing 8 | 16 leaves 2, yet 24 is passed on
  // although bit 16 was never set: UpdateFlags gets the argument, not the bits that really
  // changed.
  const Case cases[] = {
      {"SetFlag ors in", [](rFunctionality& f) { f.SetFlag(1024); }, 2 | 8 | 1024, 1024},
      {"ClearFlag ands out", [](rFunctionality& f) { f.ClearFlag(8 | 16); }, 2, 8 | 16},
      {"SetFlags stores the word", [](rFunctionality& f) { f.SetFlags(512); }, 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.SetFlags(2 | 8);
    // SetFlags reports to UpdateFlags as well, so the entry from the set-up has to go before the
    // operation under test.
    r.updates.clear();
    c.op(r);
    EXPECT_EQ(r.GetFlags(), c.word);
    ASSERT_EQ(r.updates.size(), 1u);
    EXPECT_EQ(r.updates[0], c.passed);
  }
  Recorder r;
  r.SetFlags(2 | 1024);
  EXPECT_TRUE(r.TestFlag(1 | 2));  // any of the bits
  EXPECT_FALSE(r.TestFlag(1 | 4));
}

TEST(FunctionalityTest, BaseDefaults) {
  rFunctionality f;
  EXPECT_EQ(f.GetId(), -1);
  EXPECT_EQ(f.GetName(), nullptr);
  EXPECT_EQ(f.GetFlags(), 0);
  EXPECT_EQ(f.Connections(), 0);
  EXPECT_EQ(f.GetConnection(0), nullptr);
  EXPECT_FALSE(f.SetConnection(0, &f, 0));
  EXPECT_EQ(f.Destination(nullptr), nullptr);
  // Seeded with a value that is not the default, so -1 proves the call wrote it; next is seeded
  // with Transfer below for the same reason.
  double retry = 5.0;
  EXPECT_FALSE(f.CheckCapacity(nullptr, std::uint16_t(0), &retry));
  EXPECT_EQ(retry, -1.0);
  retry = 5.0;
  // The cast picks the overload that takes a matrix; the call above picks the one that takes a
  // port number.
  EXPECT_FALSE(f.CheckCapacity(nullptr, static_cast<const rMatrix*>(nullptr), &retry));
  EXPECT_EQ(retry, -1.0);
  rSimEvent::Type next = rSimEvent::Transfer;
  EXPECT_EQ(f.ProcessEvent(nullptr, &next), 0.0);
  EXPECT_EQ(next, rSimEvent::Idle);
  EXPECT_EQ(f.Clone(), nullptr);
  EXPECT_FALSE(f.AutoHalt(true));  // not in a world
  EXPECT_STREQ(f.GetTypeName(), "rFunctionality");
}

// --- lifecycle ---

TEST(FunctionalityTest, LifecycleCallsFollowTheWalksInListOrder) {
  std::vector<std::string> log;
  Kinetra sim;
  auto* component = new rSimResource;
  component->SetName("Cell");
  sim.GetWorld()->AddLastChild(component);
  auto* a = new Recorder("A", &log);
  auto* b = new Recorder("B", &log);
  component->AddFunctionality(a);
  component->AddFunctionality(b);
  EXPECT_EQ(a->GetId(), 1);  // ids drawn from the component's counter
  EXPECT_EQ(b->GetId(), 2);
  EXPECT_EQ(a->GetNode(), component);
  EXPECT_EQ(a->GetResource(), component);
  EXPECT_TRUE(a->IsAssociated());
  EXPECT_EQ(log, (std::vector<std::string>{"A:Associate", "B:Associate"}));

  // After a read: the read Ids stay, then Resolve and Associate.
  log.clear();
  a->SetId(7);
  component->ResolveFunctions();
  EXPECT_EQ(a->GetId(), 7);
  // Each behaviour is resolved and associated before the next one is touched: A is associated
  // while B is not yet resolved, so a Resolve must not count on later behaviours being ready.
  EXPECT_EQ(log, (std::vector<std::string>{"A:Resolve", "A:Associate", "B:Resolve", "B:Associate"}));
  log.clear();
  component->FinalizeFunctions();
  EXPECT_EQ(log, (std::vector<std::string>{"A:Finalize", "B:Finalize"}));

  // A run opens the tree: the state is saved, then the behaviour opens; a
  // reset closes the tree: the behaviour closes, then its state comes back.
  log.clear();
  component->Open(sim.GetEngine());
  EXPECT_EQ(log, (std::vector<std::string>{"A:SetInitialState", "A:Open", "B:SetInitialState", "B:Open"}));
  log.clear();
  component->Close(sim.GetEngine());
  EXPECT_EQ(log, (std::vector<std::string>{"A:Close", "A:RestoreInitialState", "B:Close", "B:RestoreInitialState"}));

  // The top object's run reaches them through the world.
  log.clear();
  sim.Run(1.0);
  // Only the presence of the call is checked here, not the whole sequence, which the direct Open
  // and Close above have already pinned down.
  EXPECT_NE(std::find(log.begin(), log.end(), "B:Open"), log.end());
  sim.Reset();
  EXPECT_NE(std::find(log.begin(), log.end(), "B:Close"), log.end());

  log.clear();
  component->RemoveFunctionality(b);
  EXPECT_FALSE(b->IsAssociated());
  EXPECT_EQ(log, (std::vector<std::string>{"B:UnAssociate"}));
  // Removing a behaviour does not destroy it; whoever takes it out has to delete it.
  delete b;
}

TEST(FunctionalityTest, FinalizeNamesAnUnnamedBehaviourFromTheComponentCounter) {
  rSimResource component;
  for (int i = 0; i < 4; ++i) component.FindUniqueFunctionalityId();  // the counter stands at 5
  auto* unnamed = new rSimContainer;
  auto* named = new rSimContainer;
  named->SetName("Kept");
  // Put straight into the list, because AddFunctionality would draw from the counter for the Ids
  // and the number in the name would no longer be 5. The node then has to be set by hand.
  component.Functionalities().AddTail(unnamed);
  component.Functionalities().AddTail(named);
  unnamed->SetNode(&component, false);
  named->SetNode(&component, false);

  unnamed->Finalize();
  // The name is the class name, an underscore and the number drawn.
  EXPECT_STREQ(unnamed->GetName(), "rSimContainer_5");
  named->Finalize();
  EXPECT_STREQ(named->GetName(), "Kept");
  EXPECT_EQ(component.FindUniqueFunctionalityId(), 6);  // one number drawn, not two

  // Outside a component there is no counter: the behaviour stays unnamed.
  rSimContainer loose;
  loose.Finalize();
  EXPECT_EQ(loose.GetName(), nullptr);
}

// --- variables ---

TEST(FunctionalityTest, VariablesEnterTheComponentSpaceUnderTheBehaviourName) {
  rSimResource component;
  rTVariable<double> speed("Speed");
  rTVariable<double> scoped("X::Y");
  auto* f = new Recorder("A");
  f->AddVariable(&speed);
  EXPECT_EQ(speed.GetName(), "Speed");  // not associated yet
  component.AddFunctionality(f);
  EXPECT_EQ(speed.GetName(), "A::Speed");
  // Both of the two lowest bits must be set; the mask lets the other bits be anything.
  EXPECT_EQ(speed.GetFlags() & 3u, 3u);
  EXPECT_GE(component.GetVariableSpace()->IndexOf(&speed), -1);
  EXPECT_NE(component.GetVariableSpace()->Find("A::Speed"), nullptr);

  // Registered while associated: enters at once; a scoped name stays.
  f->AddVariable(&scoped);
  EXPECT_EQ(scoped.GetName(), "X::Y");
  EXPECT_NE(component.GetVariableSpace()->Find("X::Y"), nullptr);

  // Renaming while associated renames the variables; the same name changes
  // nothing.
  f->SetName("B");
  // Renaming replaces whatever stands before the "::". That is why "X::Y", left alone when it was
  // added, becomes "B::Y" here and loses its own scope.
  EXPECT_EQ(speed.GetName(), "B::Speed");
  EXPECT_EQ(scoped.GetName(), "B::Y");
  f->SetName("B");
  EXPECT_EQ(speed.GetName(), "B::Speed");

  // Not associated: the names keep their old prefix.
  component.RemoveFunctionality(f);
  // Removal takes the variables out of the component's space but leaves their names alone, so the
  // old prefix survives the rename that follows.
  EXPECT_EQ(component.GetVariableSpace()->Find("B::Speed"), nullptr);
  f->SetName("C");
  EXPECT_EQ(speed.GetName(), "B::Speed");
  // The variables are locals of this test, so they are taken off the behaviour's list before it is
  // deleted.
  f->RemoveVariable(&speed);
  f->RemoveVariable(&scoped);
  delete f;
}

TEST(FunctionalityTest, RemovingAVariableRenumbersTheGroupsOfTheRest) {
  Recorder f;
  rTVariable<int> a("a"), b("b"), c("c");
  f.AddVariable(&a);
  f.AddVariable(&b);
  f.AddVariable(&c);
  // The group is the variable's place in the list: a, b and c have 0, 1 and 2. Once b is gone, c
  // moves from 2 to 1 while a keeps 0.
  EXPECT_EQ(c.GetGroup(), 2);
  f.RemoveVariable(&b);
  EXPECT_EQ(f.VariableCount(), 2);
  EXPECT_EQ(a.GetGroup(), 0);
  EXPECT_EQ(c.GetGroup(), 1);
  f.RemoveVariable(&b);  // not registered: nothing
  EXPECT_EQ(f.VariableCount(), 2);
}

// --- the behaviour block ---

TEST(FunctionalityTest, BlockWritesOnlyWhatIsSetAndReadsBack) {
  struct Case {
    const char* what;
    const char* name;
    rFunctionality::FlagType flags;
    int id;
    const char* body;
  };
  // A missing name and a flag word of 0 leave out their lines. The word with all 16 bits set is
  // written as the signed number -1 and must come back as 65535. A quote inside a name is written
  // with a backslash.
  const Case cases[] = {
      {"unnamed, flags 0", nullptr, 0, 4, "Id 4\n"},
      {"named with flags", "Sensor", 2, 3, "Id 3\nName \"Sensor\"\nFlags 2\n"},
      {"all flag bits", nullptr, 65535, -1, "Id -1\nFlags -1\n"},
      {"quote in the name", "a \"b\"", 1024, 9, "Id 9\nName \"a \\\"b\\\"\"\nFlags 1024\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder f(c.name);
    f.SetFlags(c.flags);
    f.SetId(c.id);
    std::string text = WriteText(f);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Functionality \"" + std::string(f.GetTypeName()) + "\"\n");
    EXPECT_EQ(BlockBody(text), c.body);

    Recorder back;
    // Read expects to start at the opening brace, so the header line is cut off first.
    ASSERT_TRUE(ReadText(back, text.substr(text.find('\n') + 1)));
    EXPECT_EQ(back.GetId(), c.id);
    EXPECT_EQ(back.GetFlags(), c.flags);
    if (c.name)
      EXPECT_STREQ(back.GetName(), c.name);
    else
      EXPECT_EQ(back.GetName(), nullptr);
    EXPECT_TRUE(back.updates.empty());  // "Flags" stores the word directly
    // Writing the copy again also catches a line that reads back but is written in another place
    // or form.
    EXPECT_EQ(WriteText(back), text);
  }
  // Written as the bare text between quotes, a name holding a quote would
  // not come back.
  Recorder literal;
  (void)ReadText(literal, "{\nId 9\nName \"a \"b\"\"\n}\n");
  EXPECT_STRNE(literal.GetName() ? literal.GetName() : "", "a \"b\"");
}

TEST(FunctionalityTest, CommentsAndUnknownKeysAreSkipped) {
  struct Case {
    const char* what;
    const char* block;
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"line comment", "{\nId 2\n// Flags 4 } {\nName \"N\"\n}\n", {}},
      {"block comment with a brace", "{\nId 2\n/* Flags 4 } */\nName \"N\"\n}\n", {}},
      {"block comment closed by its own token is not closed",
       "{\nId 2\n/*x*/ Flags 4 */\nName \"N\"\n}\n", {}},
      {"unknown section", "{\nId 2\nFoo { a { b } \"}\" c }\nName \"N\"\n}\n",
       {"Unknown token encountered: Foo"}},
      {"unknown plain value", "{\nId 2\nFoo 12\nName \"N\"\n}\n",
       {"Unknown token encountered: Foo", "Unknown token encountered: 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to exist before the read, since it makes its own message context the current one.
    Messages messages;
    Recorder f;
    ASSERT_TRUE(ReadText(f, c.block));
    // Id comes before the skipped text and Name after it, so both checks together show that
    // reading picked up again at the right token.
    EXPECT_EQ(f.GetId(), 2);
    EXPECT_STREQ(f.GetName(), "N");
    EXPECT_EQ(f.GetFlags(), 0);
    EXPECT_EQ(messages.texts, c.posted);
  }
}

TEST(FunctionalityTest, ReadFaults) {
  Recorder f;
  EXPECT_FALSE(ReadText(f, "Id 3\n}\n"));  // no opening brace

  // A key whose value does not read raises the parse message.
  try {
    ReadText(f, "{\nId x\n}\n");
    // Reached only if the read raised nothing, so a silent failure cannot pass.
    FAIL() << "no message raised";
  } catch (const rMessage& m) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(m.GetText().Str().rfind("Error while parsering token 'Id' Due streaming error ", 0), 0u)
        << m.GetText().c_str();
  }

  // A derived reader that refuses a key while the stream is still good.
  struct Refusing : Recorder {
    // Returns before reading anything, so the stream has no error and the message names a position
    // instead of a streaming error.
    bool ReadToken(rStream* s, rString& key) override {
      if (key == "Bad") return false;
      return Recorder::ReadToken(s, key);
    }
  } refusing;
  try {
    ReadText(refusing, "{\nId 1\nBad\n}\n");
    FAIL() << "no message raised";
  } catch (const rMessage& m) {
    EXPECT_EQ(m.GetText().Str().rfind("Error while parsering token 'Bad' At stream position ", 0), 0u)
        << m.GetText().c_str();
  }

  // An unknown section that never closes.
  Messages messages;
  // The only closing brace ends the inner section; Foo is still open when the text runs out.
  EXPECT_THROW(ReadText(f, "{\nFoo { a { b }\n"), rMessage);
}

// --- references ---

TEST(FunctionalityTest, StoredReferencesStayInsideTheComponent) {
  rSimResource outer;
  auto* a = new Recorder("A");
  outer.AddFunctionality(a);
  // A has taken 1 and these draws use up 2 to 6, so the next behaviour gets 7. Six draws do the
  // same for the nested component, whose counter starts afresh.
  for (int i = 0; i < 5; ++i) outer.FindUniqueFunctionalityId();
  auto* seven = new Recorder("Seven");
  outer.AddFunctionality(seven);
  ASSERT_EQ(seven->GetId(), 7);

  // A nested component has its own behaviour with Id 7 too.
  auto* inner = new rSimResource;
  outer.AddLastChild(inner);
  for (int i = 0; i < 6; ++i) inner->FindUniqueFunctionalityId();
  auto* innerSeven = new Recorder("InnerSeven");
  inner->AddFunctionality(innerSeven);
  ASSERT_EQ(innerSeven->GetId(), 7);

  // 0 stands for no reference in both directions, so no behaviour that is referred to may have
  // that Id.
  EXPECT_EQ(a->ConvertPointerPersistent(nullptr), 0u);
  EXPECT_EQ(a->ConvertPointerNative(0), nullptr);
  EXPECT_EQ(a->ConvertPointerPersistent(seven), 7u);
  EXPECT_EQ(a->ConvertPointerNative(7), seven);
  // The same number gives different behaviours depending on who asks, because the search stays in
  // the asker's own component.
  EXPECT_EQ(innerSeven->ConvertPointerNative(7), innerSeven);
  EXPECT_EQ(a->ConvertPointerNative(99), nullptr);

  // Node references go through the node ids of the numbering.
  outer.RenumberNodes();
  EXPECT_EQ(a->ConvertNodePersistent(nullptr), 0u);
  EXPECT_EQ(a->ConvertNodeNative(0), nullptr);
  // An id of 0 would read back as no node, and the round trip below would then fail for another
  // reason.
  ASSERT_NE(inner->GetId(), 0);
  EXPECT_EQ(a->ConvertNodeNative(a->ConvertNodePersistent(inner)), inner);
  outer.ResetNodeNumbering();

  Recorder loose;
  // Without a component there is nowhere to search; this raises an assertion, unlike the unknown
  // Id 99 above, which just gives null.
  EXPECT_THROW(loose.ConvertPointerNative(7), rAssertFailure);
  EXPECT_THROW(loose.ConvertNodeNative(1), rAssertFailure);
}

// --- ports ---

TEST(ConnectionTest, DefaultNamesAndCopies) {
  rSimConnection fresh;
  EXPECT_EQ(fresh.GetId(), 0);
  EXPECT_EQ(fresh.GetPort(), 0xffff);
  EXPECT_EQ(fresh.GetConnection(), nullptr);
  // Setting the Id also gives an unnamed port its name, the Id plus one: 0 makes "Port1". Feed
  // below has a name before its Id 4 is set, so it does not become "Port5".
  fresh.SetId(0);
  EXPECT_EQ(fresh.GetName(), "Port1");
  fresh.SetId(2);
  EXPECT_EQ(fresh.GetName(), "Port1");  // a name once given stays

  rSimConnection feed;
  feed.SetName("Feed");
  feed.SetId(4);
  EXPECT_EQ(feed.GetName(), "Feed");

  rFunctionality peer;
  feed.SetType(rSimConnection::Input);
  feed.SetConnection(&peer, nullptr);
  feed.SetPortA(3);
  rSimConnection copy(feed);  // Id, Type and Port only
  EXPECT_EQ(copy.GetId(), 4);
  EXPECT_EQ(copy.GetType(), rSimConnection::Input);
  EXPECT_EQ(copy.GetPort(), 3);
  EXPECT_TRUE(copy.GetName().IsEmpty());
  EXPECT_EQ(copy.GetConnection(), nullptr);
}

TEST(ConnectionTest, PeerClearsWhenItDies) {
  rSimConnection port;
  auto peer = std::make_unique<rFunctionality>();
  port.SetConnection(peer.get(), nullptr);
  EXPECT_EQ(port.GetConnection(), peer.get());
  // The port is not told by the test; it notices the death of its peer by itself, so it needs no
  // clearing before a behaviour is deleted.
  peer.reset();
  EXPECT_EQ(port.GetConnection(), nullptr);
}

TEST(ConnectionTest, BlockLinesDependOnHowThePortWasJoined) {
  rSimResource component;
  auto* holder = new Ported;
  auto* peer = new Ported;
  component.AddFunctionality(holder);
  // The holder took Id 1 and these draws take 2 to 6, which gives the peer the 7 expected in the
  // text.
  for (int i = 0; i < 5; ++i) component.FindUniqueFunctionalityId();
  component.AddFunctionality(peer);
  ASSERT_EQ(peer->GetId(), 7);
  CountingField field;

  struct Case {
    const char* what;
    std::uint8_t type;
    bool byField;
    const char* text;
  };
  // All three ports have a live peer; only the first writes "Func" and "Port". A join made through
  // an interface field leaves both out, and so does type 130, which is Output (2) with bit 128
  // added.
  const Case cases[] = {
      {"joined within the component", 2, false, "{\nId 0\nType 2\nName \"Port1\"\nFunc 7\nPort 1\n}\n"},
      {"joined by an interface", 2, true, "{\nId 0\nType 2\nName \"Port1\"\n}\n"},
      {"peer never written", 130, false, "{\nId 0\nType 130\nName \"Port1\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rSimConnection& port = holder->port;
    port.SetType(c.type);
    port.SetConnection(peer, c.byField ? &field : nullptr);
    port.SetPortA(1);
    rMemoryStream out;
    out << port;
    EXPECT_EQ(out.GetText(), c.text);
    // Unjoins the port before the next case and before the test ends: field is destroyed ahead of
    // the component, and a port still joined through it would call into a dead object.
    port.SetConnection(nullptr, nullptr);
  }

  // Read back and resolved, the stored peer is the behaviour with Id 7 of
  // the same component; an Id that no behaviour has resolves to nothing.
  for (int id : {7, 42}) {
    SCOPED_TRACE(id);
    rSimConnection back;
    rMemoryStream in("{\nId 0\nType 2\nName \"Out\"\nFunc " + std::to_string(id) + "\nPort 1\n}\n");
    in >> back;
    EXPECT_EQ(back.GetName(), "Out");
    EXPECT_TRUE(back.HasStoredPeer());
    EXPECT_EQ(back.GetConnection(), nullptr);  // nothing live until resolved
    holder->ResolvePersistentConnection(back);
    EXPECT_FALSE(back.HasStoredPeer());
    EXPECT_EQ(back.GetConnection(), id == 7 ? peer : nullptr);
    EXPECT_EQ(back.GetPort(), 1);
  }
}

TEST(ConnectionTest, ReadingRefusesWhatItDoesNotKnow) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Keys may come in any order, but both braces are needed. Unlike a behaviour block, an unknown
  // key makes the read fail, and a failure is a return value, not a raised message.
  const Case cases[] = {
      {"{\nId 3\nType 1\n}\n", true},
      {"{\nName \"In\"\nId 3\n}\n", true},
      {"Id 3\n}\n", false},
      {"{\nId 3\nFlags 2\n}\n", false},
      {"{\nId 3\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rSimConnection port;
    rMemoryStream in(c.text);
    EXPECT_EQ(port.Read(&in), c.ok);
  }
  rSimConnection named;
  // The name comes before the Id, so it is already set when the Id would supply "Port4". Type 257
  // is 256 + 1, which leaves 1 in eight bits.
  rMemoryStream in("{\nName \"In\"\nId 3\nType 257\nPort 65535\n}\n");
  ASSERT_TRUE(named.Read(&in));
  EXPECT_EQ(named.GetName(), "In");  // the default name does not replace it
  EXPECT_EQ(named.GetType(), 1);     // low 8 bits
  EXPECT_EQ(named.GetPort(), 0xffff);
}

TEST(ConnectionTest, DestroyingAPortJoinedByAnInterfaceUndoesTheJoin) {
  rSimInterfaceSection own, other;
  auto* ownField = new CountingField;
  auto* otherField = new CountingField;
  own.AddField(ownField);
  other.AddField(otherField);
  // Joining the sections pairs their fields, so there is a real join for the port's destructor to
  // undo.
  ASSERT_TRUE(own.Connect(&other));
  CountingField& field = *ownField;
  rFunctionality peer;
  {
    rSimConnection port;
    port.SetConnection(&peer, &field);
  }
  EXPECT_EQ(field.unconnects, 1);
  {
    rSimConnection port;
    // With no field given, the destructor has nothing to undo, and the count below stays at 1.
    port.SetConnection(&peer, nullptr);
  }
  EXPECT_EQ(field.unconnects, 1);
  // Only the field pair was undone: the sections stay connected.
  EXPECT_FALSE(field.IsConnected());
  EXPECT_EQ(own.GetConnectedSection(), &other);
}

TEST(ConnectionTest, CopiedBehaviourKeepsInnerPortsAndDropsInterfaceJoins) {
  rSimResource source;
  auto* holder = new Ported;
  auto* peer = new Ported;
  source.AddFunctionality(holder);
  source.AddFunctionality(peer);
  holder->port.SetConnection(peer, nullptr);
  holder->port.SetPortA(0);

  rSimResource target;
  auto* peerCopy = static_cast<Ported*>(peer->Clone());
  auto* holderCopy = static_cast<Ported*>(holder->Clone());
  EXPECT_TRUE(holderCopy->port.HasStoredPeer());
  // What is stored is the Id of the source's peer; it finds the copied peer later only because a
  // clone keeps its Id.
  EXPECT_EQ(holderCopy->port.GetStoredPeer(), peer->GetId());
  // The holder stands before its peer, so the reference points forward; it resolves because both
  // are in the list before ResolveFunctions runs.
  target.Functionalities().AddTail(holderCopy);
  target.Functionalities().AddTail(peerCopy);
  target.ResolveFunctions();
  EXPECT_EQ(holderCopy->port.GetConnection(), peerCopy);

  CountingField field;
  holder->port.SetConnection(peer, &field);
  // This copy never enters a component, so the test owns it.
  std::unique_ptr<rFunctionality> joinedCopy(holder->Clone());
  auto* joined = static_cast<Ported*>(joinedCopy.get());
  EXPECT_FALSE(joined->port.HasStoredPeer());
  EXPECT_EQ(joined->port.GetConnection(), nullptr);
  EXPECT_EQ(joined->port.GetInterfaceField(), nullptr);
  // The source outlives field, so the join has to be dropped here, before field is destroyed.
  holder->port.SetConnection(nullptr, nullptr);
}

TEST(ConnectionTest, ContainerPortsAndBlock) {
  rSimContainer c;
  EXPECT_EQ(c.Connections(), 2);
  ASSERT_NE(c.GetConnection(0), nullptr);
  EXPECT_EQ(c.GetConnection(0)->GetName(), "Input");
  EXPECT_EQ(c.GetConnection(0)->GetType(), rSimConnection::Input);
  EXPECT_EQ(c.GetConnection(1)->GetName(), "Output");
  EXPECT_EQ(c.GetConnection(1)->GetId(), 1);
  EXPECT_EQ(c.GetConnection(1)->GetType(), rSimConnection::Output);
  EXPECT_EQ(c.GetConnection(2), nullptr);
  EXPECT_TRUE(c.TestFlag(rFunctionality::FlagOn));

  rFunctionality peer;
  // The ports are 0 and 1, so 2 is refused and nothing is joined. The last argument is the port
  // number on the peer's side.
  EXPECT_FALSE(c.SetConnection(2, &peer, 0));
  EXPECT_TRUE(c.SetConnection(1, &peer, 5));
  EXPECT_EQ(c.GetConnection(1)->GetConnection(), &peer);
  EXPECT_EQ(c.GetConnection(1)->GetPort(), 5);
  // Parts never leave a container by the hand-off.
  EXPECT_EQ(c.Destination(nullptr), nullptr);

  rSimContainer named;
  named.SetName("Box");
  named.SetId(2);
  std::string text = WriteText(named);
  rSimContainer back;
  ASSERT_TRUE(ReadText(back, text.substr(text.find('\n') + 1)));
  EXPECT_EQ(WriteText(back), text);
  EXPECT_NE(text.find("Connection \"Output\"\n{\nId 1\nType 2\nName \"Output\"\n}\n"), std::string::npos) << text;
}

// --- synchronized behaviours ---

TEST(FunctionalityTest, TurnPassesToTheSynchronizedBehavioursInOrder) {
  std::vector<std::string> log;
  Recorder lead("Lead", &log), a("A", &log), b("B", &log), c("C", &log);
  lead.Turn(true);  // no list: only its own work
  EXPECT_EQ(log, (std::vector<std::string>{"Lead:Turn(on)"}));
  lead.AddSyncronized(&a);
  lead.AddSyncronized(&b);
  lead.AddSyncronized(&c);
  log.clear();
  // The followers were never turned on, yet each is still called: the lead changed state and
  // passes the call on without looking at theirs.
  lead.Turn(false);
  EXPECT_EQ(log, (std::vector<std::string>{"Lead:Turn(off)", "A:Turn(off)", "B:Turn(off)", "C:Turn(off)"}));

  // The entries are removed out of order to show that any position works; the list itself
  // disappears only after the third.
  lead.RemoveSyncronized(&b);
  lead.RemoveSyncronized(&a);
  lead.RemoveSyncronized(&c);
  EXPECT_EQ(lead.GetSyncronized(), nullptr);  // gone with its last entry
  // With the list gone, removing is an assertion, not a silent no-op as with an unregistered
  // variable.
  EXPECT_THROW(lead.RemoveSyncronized(&a), rAssertFailure);
  EXPECT_THROW(lead.AddSyncronized(nullptr), rAssertFailure);
}

TEST(FunctionalityTest, CopyResolvesItsSynchronizedBehavioursInItsOwnComponent) {
  std::vector<std::string> log;
  rSimResource source;
  auto* lead = new Recorder("Lead", &log);
  auto* a = new Recorder("A", &log);
  auto* b = new Recorder("B", &log);
  source.AddFunctionality(lead);
  source.AddFunctionality(a);
  source.AddFunctionality(b);
  // b is added before a, against the order in the component, so the checks below can tell the list
  // order from the component order.
  lead->AddSyncronized(b);
  lead->AddSyncronized(a);

  // The copy holds Ids, never the source's behaviours.
  std::unique_ptr<Recorder> copy(static_cast<Recorder*>(lead->Clone()));
  EXPECT_EQ(copy->GetSyncronized(), nullptr);
  EXPECT_EQ(copy->GetStoredSyncronized(), (std::vector<std::int32_t>{b->GetId(), a->GetId()}));

  // In a copied component the Ids resolve to the copied behaviours.
  rSimResource target;
  auto* aCopy = static_cast<Recorder*>(a->Clone());
  auto* bCopy = static_cast<Recorder*>(b->Clone());
  // The target's list takes the copy over, so the smart pointer must let go of it.
  Recorder* leadCopy = copy.release();
  target.Functionalities().AddTail(leadCopy);
  target.Functionalities().AddTail(aCopy);
  target.Functionalities().AddTail(bCopy);
  target.ResolveFunctions();
  ASSERT_NE(leadCopy->GetSyncronized(), nullptr);
  ASSERT_EQ(leadCopy->GetSyncronized()->Count(), 2);
  EXPECT_EQ((*leadCopy->GetSyncronized())[0], bCopy);
  EXPECT_EQ((*leadCopy->GetSyncronized())[1], aCopy);
  // The Ids are dropped once resolved; from here on the list of pointers is the only record.
  EXPECT_TRUE(leadCopy->GetStoredSyncronized().empty());

  log.clear();
  leadCopy->Turn(true);
  // The copies have the same names and log as their sources, so the log cannot show which set was
  // called; the flag check below does.
  EXPECT_EQ(log, (std::vector<std::string>{"Lead:Turn(on)", "B:Turn(on)", "A:Turn(on)"}));
  EXPECT_FALSE(a->TestFlag(rFunctionality::FlagOn));  // the source's stay untouched
}

TEST(FunctionalityTest, FriendlyNameFallsBackToTheClassName) {
  EXPECT_STREQ(rFunctionality::GetFriendlyName("rNoSuchBehaviour"), "rNoSuchBehaviour");
  // Asked a second time on purpose: the fallback must give the same answer again after the first
  // lookup has failed.
  EXPECT_STREQ(rFunctionality::GetFriendlyName("rNoSuchBehaviour"), "rNoSuchBehaviour");
  EXPECT_EQ(rFunctionality::GetFriendlyName(nullptr), nullptr);
}

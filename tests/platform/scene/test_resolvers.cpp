// Resolvers and their clients: validity, dismissal, the reference text and
// stored references that wait for their resolver.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_resolver.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "scene/rpointervariable.h"

using zstest::Gadget;
using zstest::RecordingClient;
using zstest::Thing;
using zstest::ThingResolver;

namespace {

using ThingVar = rTPointerVariable<Thing>;

std::string WriteText(rPointerVariable& v) {
  rMemoryStream s;
  EXPECT_TRUE(v.WriteValue(&s));
  return s.GetText();
}

bool ReadText(rPointerVariable& v, const std::string& text) {
  rMemoryStream s(text);
  return v.ReadValue(&s);
}

TEST(Resolvers, ValidityChangesTellClientsOnce) {
  ThingResolver r(false);
  RecordingClient a, b;
  r.AddClient(&a);
  r.AddClient(&a);  // registered once
  r.AddClient(&b);
  EXPECT_EQ(r.ClientCount(), 2);

  r.SetValid(false);  // no change
  r.SetValid(true);
  r.SetValid(true);
  r.RemoveClient(&b);
  r.SetValid(false);
  EXPECT_EQ(std::string(a.log.begin(), a.log.end()), "VI");
  EXPECT_EQ(std::string(b.log.begin(), b.log.end()), "V");
  r.RemoveClient(&a);
  EXPECT_EQ(r.ClientCount(), 0);
}

// A client that removes another client while it is being told.
struct RemovingClient : RecordingClient {
  rPointerResolver* resolver = nullptr;
  rPointerResolverClient* other = nullptr;
  void Validate() override {
    RecordingClient::Validate();
    resolver->RemoveClient(other);
  }
  void Dismiss() override {
    RecordingClient::Dismiss();
    resolver->RemoveClient(other);
  }
};

TEST(Resolvers, ClientsRemovedWhileTheResolverNotifiesAreSkipped) {
  auto r = std::make_unique<ThingResolver>(false);
  RemovingClient first;
  RecordingClient second;
  first.resolver = r.get();
  first.other = &second;
  r->AddClient(&first);
  r->AddClient(&second);
  r->SetValid(true);
  EXPECT_TRUE(second.log.empty());
  EXPECT_EQ(r->ClientCount(), 1);

  r->AddClient(&second);
  r.reset();  // dismisses first, which removes second before it is told
  EXPECT_EQ(std::string(first.log.begin(), first.log.end()), "VD");
  EXPECT_TRUE(second.log.empty());
}

TEST(Resolvers, DestroyedResolverDismissesItsClients) {
  auto source = std::make_unique<ThingResolver>();
  Thing* a = source->Make("A", 1);
  rClientResolver client(source.get(), true);
  RecordingClient behind;
  client.AddClient(&behind);
  ThingVar direct("Direct", nullptr);
  direct.SetResolver(source.get());
  direct.SetValue(a);
  ASSERT_EQ(direct.GetResolver(), source.get());

  source.reset();
  // The client resolver forgot its source and became invalid; its own client
  // saw that. The variable forgot the resolver (ASan reports any later use).
  EXPECT_EQ(client.GetResolver(), nullptr);
  EXPECT_FALSE(client.IsValid());
  EXPECT_EQ(std::string(behind.log.begin(), behind.log.end()), "I");
  EXPECT_EQ(direct.GetResolver(), nullptr);
  EXPECT_EQ(client.ResolveName("A"), nullptr);
  EXPECT_EQ(client.GetName(a), rString());
  EXPECT_TRUE(zstest::Walk(client).empty());
  client.RemoveClient(&behind);
}

TEST(Resolvers, VariableLeavesItsResolverWhenDestroyed) {
  ThingResolver r;
  {
    ThingVar v("V", nullptr);
    v.SetResolver(&r);
    EXPECT_TRUE(r.HasClient(&v));
  }
  EXPECT_EQ(r.ClientCount(), 0);
  {
    ThingVar v("V", &r);  // a client of its own filter, which is one of r
    EXPECT_EQ(r.ClientCount(), 1);
  }
  EXPECT_EQ(r.ClientCount(), 0);
}

TEST(Resolvers, FindByIdAndByNameWalkTheEntries) {
  ThingResolver r;
  Thing* a = r.Make("A", 4);
  Thing* b = r.Make("", 9);
  EXPECT_EQ(r.FindById(9), b);
  EXPECT_EQ(r.FindByName("A"), a);
  EXPECT_EQ(r.FindById(5), nullptr);
  EXPECT_EQ(r.FindByName("B"), nullptr);
}

TEST(Resolvers, ReferenceTextsResolveByKind) {
  ThingResolver r;
  Thing* byId = r.Make("x", 12);
  Thing* hashName = r.Make("#12", 30);
  Thing* hash = r.Make("#", 31);
  Thing* odd = r.Make("#1a", 32);
  Thing* digits = r.Make("12", 33);
  struct Case {
    const char* text;
    Thing* expected;
  } cases[] = {
      {"#12", byId},       // "#" and digits: an id
      {"##12", hashName},  // "##": a name starting with "#"
      {"##", hash},        {"#", hash},  // a lone "#" is a name
      {"#1a", odd},                      // not digits only: a name
      {"12", digits},      {"#99999999999", nullptr},  // too large for an id: a name nobody has
      {"", nullptr},       {"#13", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(r.ResolveReference(c.text), c.expected) << c.text;
}

TEST(Resolvers, ReferenceTextRoundTrips) {
  ThingResolver r;
  struct Case {
    const char* name;  // null: no target
    unsigned id;
    const char* text;  // as written
  } cases[] = {
      {"Alpha", 1, "\"Alpha\""},
      {"", 7, "\"#7\""},
      {"#tag", 3, "\"##tag\""},
      {"##x", 4, "\"###x\""},
      {"#12", 5, "\"##12\""},
      {"12", 6, "\"12\""},
      {"with \"quote\" and space", 8, "\"with \\\"quote\\\" and space\""},
      {nullptr, 0, "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Thing* t = c.name ? r.Make(c.name, c.id) : nullptr;
    ThingVar out("Out", &r);
    out.Set(t);
    std::string text = WriteText(out);
    EXPECT_EQ(text, c.text);

    // Read by a valid resolver at once, and by one that becomes valid later.
    ThingVar now("Now", &r);
    ASSERT_TRUE(ReadText(now, text));
    EXPECT_EQ(now.Get(), t);

    ThingResolver late(false);
    Thing* there = c.name ? late.Make(c.name, c.id) : nullptr;
    ThingVar waiting("Waiting", &late);
    ASSERT_TRUE(ReadText(waiting, text));
    EXPECT_EQ(waiting.Get(), nullptr);
    EXPECT_EQ(WriteText(waiting), text);  // the stored text stays as read
    late.SetValid(true);
    EXPECT_EQ(waiting.Get(), there);
  }
}

TEST(Resolvers, StoredReferenceWaitsForTheResolverByNameAndById) {
  ThingResolver saved;
  ThingVar byName("ByName", &saved), byId("ById", &saved);
  byName.Set(saved.Make("Conveyor", 1));
  byId.Set(saved.Make("", 42));
  std::string nameText = WriteText(byName), idText = WriteText(byId);
  EXPECT_EQ(nameText, "\"Conveyor\"");
  EXPECT_EQ(idText, "\"#42\"");

  // The component being read: its objects do not exist yet.
  ThingResolver loading(false);
  ThingVar readName("ByName", &loading), readId("ById", &loading);
  ASSERT_TRUE(ReadText(readName, nameText));
  ASSERT_TRUE(ReadText(readId, idText));
  EXPECT_TRUE(readName.IsPending());
  EXPECT_EQ(readName.Get(), nullptr);
  EXPECT_EQ(readId.Get(), nullptr);

  Thing* conveyor = loading.Make("Conveyor", 7);
  Thing* unnamed = loading.Make("", 42);
  int changes = 0;
  rEventClient listener;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&changes};
  Connect(readName.changeEvent, &counter, &Counter::On, &listener);

  loading.SetValid(true);
  EXPECT_FALSE(readName.IsPending());
  EXPECT_EQ(readName.Get(), conveyor);
  EXPECT_EQ(readId.Get(), unnamed);
  EXPECT_EQ(WriteText(readName), nameText);
  EXPECT_EQ(changes, 0);  // resolving a stored reference is not a new value
}

TEST(Resolvers, TextThatNamesNothingIsKeptAndWrittenBack) {
  ThingResolver r;
  ThingVar v("V", &r);
  ASSERT_TRUE(ReadText(v, "\"Missing\""));
  EXPECT_EQ(v.Get(), nullptr);
  EXPECT_EQ(WriteText(v), "\"Missing\"");

  // Created later: found after the next validation.
  Thing* m = r.Make("Missing", 2);
  r.SetValid(false);
  r.SetValid(true);
  EXPECT_EQ(v.Get(), m);
}

TEST(Resolvers, ReadingBadTextFailsTheStream) {
  ThingResolver r;
  ThingVar v("V", &r);
  v.Set(r.Make("A", 1));
  rMemoryStream s("\"unterminated");
  EXPECT_FALSE(v.ReadValue(&s));
  EXPECT_NE(s.GetError(), 0);
  rMemoryStream empty("");
  EXPECT_FALSE(v.ReadValue(&empty));
}

TEST(Resolvers, RebuildResolvesTheObjectOfTheSameNameAgain) {
  ThingResolver r;
  Thing* old = r.Make("Tool", 5);
  Thing* keeper = r.Make("Keeper", 6);
  ThingVar tool("Tool", &r), kept("Kept", &r);
  tool.Set(old);
  kept.Set(keeper);

  r.SetValid(false);
  r.Kill(old);  // replaced by a new object of the same name
  Thing* fresh = r.Make("Tool", 8);
  keeper->name = "Renamed";  // its old name is gone, the object lives on
  EXPECT_EQ(WriteText(tool), "\"Tool\"");
  r.SetValid(true);

  EXPECT_EQ(tool.Get(), fresh);
  EXPECT_EQ(kept.Get(), keeper);
  EXPECT_EQ(WriteText(kept), "\"Renamed\"");
}

TEST(Resolvers, NewSourceResolvesReferencesByName) {
  ThingResolver first, second;
  Thing* a1 = first.Make("A", 1);
  Thing* a2 = second.Make("A", 2);
  ThingVar v("V", &first);
  v.Set(a1);
  v.SetSourceResolver(&second);
  EXPECT_EQ(v.Get(), a2);

  // A copy refers to the object of the same name on its own side.
  ThingVar copy("Copy", &first);
  copy.CopyFromPtrVar(&v);
  EXPECT_EQ(copy.Get(), a1);
}

TEST(Resolvers, SetValueAndNotifyValueSetDropTheStoredText) {
  ThingResolver r(false);
  ThingVar v("V", &r);
  ASSERT_TRUE(ReadText(v, "\"Old\""));
  Thing* b = r.Make("B", 2);
  r.Make("Old", 1);
  int changes = 0;
  rEventClient listener;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&changes};
  Connect(v.changeEvent, &counter, &Counter::On, &listener);

  v.SetValue(b);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(v.IsPending());
  r.SetValid(true);
  EXPECT_EQ(v.GetValue(), b);  // the old text does not come back
}

}  // namespace

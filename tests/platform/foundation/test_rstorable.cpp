/*
 * Checks how stored values turn into XML elements and back, and how an element's name finds the
 * creator that rebuilds it. The helpers carry the value tests: roundTrip serialises a value,
 * writes and rereads the tree and rebuilds the value through the registry, while markup and parse
 * cover one direction each. The registry outlives a single test, so the tests that enter names do
 * it through sentries whose scope takes them out again. The last test follows ownership in bag
 * entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "rt/rtstore.h"

namespace {

using Element = rXMLTree::Element;
using StringList = rTStoreList<rStoreString>;
using StringMap = rTStoreMap<rStoreString, rStoreString>;

// The root is detached so that it outlives the local tree. A text that does not parse is reported
// without stopping, and the caller then gets whatever root the tree holds.
std::unique_ptr<Element> parse(const char* text) {
  rXMLTree tree;
  EXPECT_TRUE(tree.ReadText(text)) << tree.LastError().c_str();
  return std::unique_ptr<Element>(tree.DetachRoot());
}

std::string markup(const rStorable& s) {
  // Serialize answers a new element that the caller must delete.
  std::unique_ptr<Element> e(s.Serialize());
  return e->ToString().Str();
}

// Serialises, then builds the value again through the registry.
template <class T>
T roundTrip(const T& v) {
  rXMLTree tree(v.Serialize());
  rMemoryStream s;
  s << tree;
  rXMLTree back;
  s.SetText(s.GetText());
  EXPECT_TRUE(back.Read(s)) << back.LastError().c_str();
  std::unique_ptr<rBagEntry> entry(rCreateStorable(back.GetRoot()));
  // The entry's type shows which creator ran: an element rebuilt as another type gives null here.
  auto* typed = dynamic_cast<rBag::TEntry<T>*>(entry.get());
  EXPECT_NE(typed, nullptr) << back.GetRoot()->GetName().c_str();
  // The expectation above does not end the function, so null is answered with a default T. The
  // value is copied out because the entry goes with the return.
  return typed ? *typed->Get() : T();
}

}  // namespace

TEST(rStorable, ValuesRoundTripThroughTheRegistry) {
  for (const char* s : {"", "plain", "a<b>&\"c\"", " padded \n\t", "\xC3\xBC"})
    EXPECT_EQ(roundTrip(rStoreString(s)), s);
  for (int i : {0, -1, 42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
    EXPECT_EQ(roundTrip(rStoreInt(i)).value, i);
  for (double d : {0.0, -0.0, 0.1, 1.0 / 3.0, 1e-300, -2.5e300, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::infinity()}) {
    double back = roundTrip(rStoreDouble(d)).value;
    // Compared as bytes because 0.0 == -0.0 is true and would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
  }
  rVector v(0.1, -2.0, 1e10);
  EXPECT_EQ(roundTrip(rStoreVector(v)), v);
  rMatrix m;
  // Runs from -0.7 at 0 to about 0.8 at 15, so the text must carry enough digits for fractions
  // that a double only approximates.
  for (int i = 0; i < 16; ++i) m.Data()[i] = 0.1 * i - 0.7;
  rMatrix mb = roundTrip(rStoreMatrix(m));
  EXPECT_EQ(std::memcmp(mb.Data(), m.Data(), sizeof(double) * 16), 0);
  EXPECT_EQ(roundTrip(rIdentified("id-\"1\"")).GetID(), "id-\"1\"");
}

TEST(rStorable, NumbersUseTheSharedTextForm) {
  EXPECT_EQ(markup(rStoreDouble(0.1)), "<DOUBLE>0.1</DOUBLE>");
  EXPECT_EQ(markup(rStoreInt(-7)), "<INT>-7</INT>");
  EXPECT_EQ(markup(rStoreString("x")), "<STRING>x</STRING>");
  EXPECT_EQ(markup(rStoreMatrix(rMatrix())), "<MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</MATRIX>");
  EXPECT_EQ(markup(rStoreVector(rVector(1, 2, 3))), "<VECTOR>1 2 3 1</VECTOR>");
  // Blanks around a number are accepted on reading.
  EXPECT_EQ(rStoreInt(parse("<INT>\n 12 \n</INT>").get()).value, 12);
}

TEST(rStorable, VectorsKeepTheirFourthComponentAndReadOldThreeComponentText) {
  // A colour with its alpha comes back whole.
  const rVector colour(0.25, 0.5, 1.0, 0.75);
  EXPECT_EQ(markup(rStoreVector(colour)), "<VECTOR>0.25 0.5 1 0.75</VECTOR>");
  EXPECT_EQ(roundTrip(rStoreVector(colour)), colour);
  // Text written with three components reads with the fourth at 1.
  EXPECT_EQ(rStoreVector(parse("<VECTOR>0.25 0.5 1</VECTOR>").get()), rVector(0.25, 0.5, 1.0, 1.0));
  EXPECT_EQ(rStoreVector(parse("<VECTOR> 1 2 3 0 </VECTOR>").get()), rVector(1, 2, 3, 0));
}

TEST(rStorable, NullOrMalformedElementsThrow) {
  struct Case { const char* xml; };
  // 99999999999 does not fit an int, 1,5 has a decimal comma, and a vector takes three or four
  // numbers, so two and five are refused. One bad item fails the whole list.
  const Case malformed[] = {
      {"<INT>abc</INT>"},      {"<INT>12x</INT>"},        {"<INT></INT>"},       {"<INT>99999999999</INT>"},
      {"<DOUBLE>1,5</DOUBLE>"}, {"<DOUBLE/>"},             {"<VECTOR>1 2</VECTOR>"}, {"<VECTOR>1 2 3 4 5</VECTOR>"},
      {"<MATRIX>1 2 3</MATRIX>"}, {"<LIST:DOUBLE><DOUBLE>x</DOUBLE></LIST:DOUBLE>"},
  };
  for (const auto& c : malformed) {
    auto e = parse(c.xml);
    try {
      // The delete matters only if the element is accepted after all; a creator that refuses it
      // throws first.
      delete rCreateStorable(e.get());
      ADD_FAILURE() << c.xml << " was accepted";
    } catch (const rStorableException& ex) {
      EXPECT_FALSE(ex.GetError().IsEmpty()) << c.xml;
    }
  }
  // The cast picks the constructor that takes an element; a bare nullptr could also mean the text
  // constructor of a stored string.
  EXPECT_THROW(rStoreString(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(rStoreInt(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(rStoreDouble(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(rStoreVector(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(rStoreMatrix(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(rIdentified(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(StringList(static_cast<const Element*>(nullptr)), rStorableException);
  EXPECT_THROW(StringMap(static_cast<const Element*>(nullptr)), rStorableException);
}

TEST(rStorable, UnknownElementGivesAnErrorNamingIt) {
  auto e = parse("<NOSUCHTYPE>1</NOSUCHTYPE>");
  try {
    delete rCreateStorable(e.get());
    FAIL() << "unknown element accepted";
  } catch (const rStorableException& ex) {
    EXPECT_NE(ex.GetError().Pos("NOSUCHTYPE"), -1) << ex.GetError().c_str();
  }
  EXPECT_THROW(rCreateStorable(nullptr), rStorableException);
}

TEST(rStorable, WordIsSetForTheLifetimeOnly) {
  // The value is built in raw storage that outlasts its destructor, so the bytes it leaves behind
  // can be looked at.
  alignas(rStoreInt) unsigned char buf[sizeof(rStoreInt)];
  auto* v = new (buf) rStoreInt(5);
  EXPECT_EQ(v->storableWord, 0x5103AB1Eu);
  rStoreInt copy(*v);
  EXPECT_EQ(copy.storableWord, 0x5103AB1Eu);
  // Taken while the value lives: afterwards the word is reached through the buffer and this
  // offset, not through v.
  std::size_t offset = reinterpret_cast<unsigned char*>(&v->storableWord) - buf;
  v->~rStoreInt();
  std::uint32_t after;
  std::memcpy(&after, buf + offset, sizeof after);
  EXPECT_EQ(after, 0u);
}

TEST(rStoreList, ReadsItemsOfItsTypeInDocumentOrder) {
  // The comment, the blanks and the element of another type are passed over without an error,
  // which leaves two items.
  auto e = parse("<LIST:STRING>\n<STRING>one</STRING><!-- c --><FOREIGN>x</FOREIGN>\n<STRING>two</STRING></LIST:STRING>");
  StringList list(e.get());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "one");
  EXPECT_EQ(list[1], "two");
  EXPECT_EQ(markup(list), "<LIST:STRING>\n<STRING>one</STRING>\n<STRING>two</STRING>\n</LIST:STRING>");

  std::unique_ptr<Element> empty(StringList().Serialize());
  // The single child of an empty list is no item: it is the line break that separates the two tags
  // in the written form.
  ASSERT_EQ(empty->ChildCount(), 1);
  EXPECT_EQ(empty->ToString(), "<LIST:STRING>\n</LIST:STRING>");
  EXPECT_EQ(StringList(empty.get()).Count(), 0);

  EXPECT_STREQ(rTStoreList<rStoreDouble>::GetXMLName(), "LIST:DOUBLE");
  rTStoreList<rStoreDouble> doubles;
  doubles.Add(0.5);
  doubles.Add(-1.0);
  auto back = roundTrip(doubles);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1].value, -1.0);
}

TEST(rStoreMap, KeysInOrderAndTheLastDuplicateWins) {
  StringMap map;
  map.Insert("b", "2");
  map.Insert("a", "1");
  EXPECT_EQ(markup(map),
            "<MAP:STRING:STRING>\n"
            "<ENTRY>\n<KEY>a</KEY>\n<VALUE>1</VALUE>\n</ENTRY>\n"
            "<ENTRY>\n<KEY>b</KEY>\n<VALUE>2</VALUE>\n</ENTRY>\n"
            "</MAP:STRING:STRING>");

  // The second entry has its value before its key and a spare key. The first KEY counts, so both
  // entries are for k and the later value replaces "first".
  auto e = parse(
      "<MAP:STRING:STRING> <ENTRY><KEY>k</KEY><VALUE>first</VALUE></ENTRY> text <OTHER/>"
      "<ENTRY><VALUE>second</VALUE><KEY>k</KEY><KEY>ignored</KEY></ENTRY></MAP:STRING:STRING>");
  StringMap read(e.get());
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read["k"], "second");

  std::unique_ptr<Element> empty(StringMap().Serialize());
  EXPECT_EQ(empty->ToString(), "<MAP:STRING:STRING>\n</MAP:STRING:STRING>");
  EXPECT_EQ(StringMap(empty.get()).Count(), 0);
}

// An entry without its key or value reads the missing one as an empty
// string; the other entries are read as ever.
TEST(rStoreMap, AnEntryWithoutKeyOrValueReadsItEmpty) {
  struct Case {
    const char* entry;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"<ENTRY><VALUE>v</VALUE></ENTRY>", "", "v"},
      {"<ENTRY><KEY>k</KEY></ENTRY>", "k", ""},
      {"<ENTRY/>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The odd entry stands between two whole ones, so a reader that gave up on it would miss z and
    // the count of 3.
    const std::string text = std::string("<MAP:STRING:STRING><ENTRY><KEY>a</KEY><VALUE>1</VALUE></ENTRY>") +
                             c.entry + "<ENTRY><KEY>z</KEY><VALUE>26</VALUE></ENTRY></MAP:STRING:STRING>";
    auto e = parse(text.c_str());
    StringMap read(e.get());
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read["a"], "1");
    EXPECT_EQ(read["z"], "26");
    // Must come before the lookup by index, which enters a missing key with an empty value and
    // would hide its absence.
    ASSERT_TRUE(read.Contains(c.key));
    EXPECT_EQ(read[c.key], c.value);
  }
}

TEST(rStoreMap, AccessAndAssignment) {
  StringMap map;
  EXPECT_FALSE(map.Contains("x"));
  EXPECT_EQ(map.Count(), 0);
  // Looking up a missing key by index enters it, hence the count of 1 that follows.
  EXPECT_EQ(map["x"], "");
  EXPECT_EQ(map.Count(), 1);

  StringMap three, five;
  for (const char* k : {"a", "b", "c"}) three.Insert(k, k);
  for (const char* k : {"p", "q", "r", "s", "t"}) five.Insert(k, k);
  // Assignment replaces the content and does not merge: 5 keys become the 3 of the source, and p
  // is gone.
  five = three;
  ASSERT_EQ(five.Count(), 3);
  EXPECT_TRUE(five.Contains("c"));
  EXPECT_FALSE(five.Contains("p"));
  EXPECT_EQ(five.storableWord, rStorable::kStorableWord);
}

namespace {
// Same element name as the foundation's stored string, its own creator: what
// another module registering the name would do.
struct OtherString : rStoreString {
  using rStoreString::rStoreString;
};
// A name nobody else registers.
struct Probe : rStoreString {
  using rStoreString::rStoreString;
  static const char* GetXMLName() { return "TEST_PROBE"; }
};
// Inherits the name TEST_PROBE but is a type of its own, so its registration has a different
// creator under the same name.
struct ProbeImpostor : Probe {
  using Probe::Probe;
};
}  // namespace

TEST(rStorableRegistry, FirstRegistrationWinsAndUnregisterRemovesOnlyItsOwn) {
  rStorableCreator foundationString = rFindStorableCreator("STRING");
  ASSERT_NE(foundationString, nullptr);
  {
    // A sentry enters the registration for its scope. The name is already taken, so this one
    // changes nothing, neither on entry nor when it leaves.
    rRegSentry other(&rTStoreRegistration<OtherString>::Callback);
    EXPECT_EQ(rFindStorableCreator("STRING"), foundationString);
  }
  EXPECT_EQ(rFindStorableCreator("STRING"), foundationString);

  // The creators are told apart by address, one for each registered type.
  auto probe = &rTStoreRegistration<Probe>::Create;
  auto impostor = &rTStoreRegistration<ProbeImpostor>::Create;
  EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), nullptr);
  {
    // Held by pointer so that the first registration can be taken out while the second sentry
    // still lives, against the usual scope order.
    auto first = std::make_unique<rRegSentry>(&rTStoreRegistration<Probe>::Callback);
    rRegSentry second(&rTStoreRegistration<ProbeImpostor>::Callback);
    EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), probe);
    first.reset();
    // The refused second registration does not move up when the name becomes free.
    EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), nullptr);
    // The second registration was never entered: removing it finds nothing.
  }
  EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), nullptr);
  {
    // With the name free again the same registration is entered, so its earlier refusal left no
    // trace.
    rRegSentry second(&rTStoreRegistration<ProbeImpostor>::Callback);
    EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), impostor);
  }
  EXPECT_EQ(rFindStorableCreator("TEST_PROBE"), nullptr);

  for (const char* name : {"STRING", "INT", "DOUBLE", "VECTOR", "MATRIX", "IDENTIFIED", "LIST:STRING",
                           "LIST:DOUBLE", "MAP:STRING:STRING"})
    EXPECT_NE(rFindStorableCreator(name), nullptr) << name;
}

namespace {
// Counts its living objects. The copy constructor has to count as well, or destroying a clone
// would take the number below the true one.
struct Counted {
  static int alive;
  int v = 0;
  explicit Counted(int x) : v(x) { ++alive; }
  Counted(const Counted& o) : v(o.v) { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;
}  // namespace

TEST(rBagEntry, CloneIsEqualAndIndependentAndOwnsItsValue) {
  {
    auto map = std::make_unique<StringMap>();
    map->Insert("k", "v");
    // The entry takes ownership of the map; release keeps the unique_ptr from deleting it too.
    rBag::TEntry<StringMap> entry(map.release());
    std::unique_ptr<rBagEntry> clone(entry.Clone());
    auto* typed = dynamic_cast<rBag::TEntry<StringMap>*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ((*typed->Get())["k"], "v");
    (*entry.Get())["k"] = "changed";
    EXPECT_EQ((*typed->Get())["k"], "v");
    // The clone shows its own value through the storable base, not the one of the entry it came
    // from.
    EXPECT_EQ(clone->GetStorable(), static_cast<rStorable*>(typed->Get()));
  }
  {
    rBag::TEntry<Counted> entry(new Counted(3));
    std::unique_ptr<rBagEntry> clone(entry.Clone());
    // One object in the entry and one in the clone: cloning copies the value, and each entry
    // deletes its own, so the count goes 2, 1, 0.
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(clone->GetStorable(), nullptr);  // not a storable
    clone.reset();
    EXPECT_EQ(Counted::alive, 1);
  }
  EXPECT_EQ(Counted::alive, 0);
}

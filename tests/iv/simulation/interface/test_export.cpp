// Export lists and export fields: items owned by one list are lent to
// another while a section is connected, and only those leave again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfacefixture.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimexportlist.h"

using namespace ifx;

namespace {

// Checks how export lists own and list items, and how export fields lend those items while
// connected. Shelf::Own resolves an item against the shelf and so makes it the owner, while a bare
// AddItem lists an item that may belong to another shelf. Names() shows the contents in list
// order, with a trailing quote marking a clone, and the log shows the order of notifications.
// Lending puts two valid shelves behind one field and one section each, and the field tests
// connect, release or destroy these and compare contents, logs and peers.
struct Item : rSimExportable {
  explicit Item(std::string n) : name(std::move(n)) {}
  rSimExportable* Clone() const override { return new Item(name + "'"); }
  std::string name;
};

// A behaviour that is an export list and logs its notifications.
struct Shelf : rFunctionality, rSimExportList {
  Shelf() = default;
  // Leaves the log behind, so a copied shelf starts with an empty one and shows just what happened
  // to the copy itself.
  Shelf(const Shelf& o) : rFunctionality(o), rSimExportList(o) {}
  Item* Own(const char* name) {
    auto* i = new Item(name);
    // Sets the owner before the item is listed; copying and lending both go by the owner, not by
    // being listed.
    i->Resolve(this);
    AddItem(i);
    return i;
  }
  std::string Names() const {
    std::string s;
    for (int i = 0; i < Count(); ++i) s += static_cast<Item*>(GetItem(i))->name + " ";
    return s;
  }
  void ItemAdded(rSimExportable* i) override { log += "+" + static_cast<Item*>(i)->name + " "; }
  void ItemRemoved(rSimExportable* i) override {
    // The "@" records that the item can still be found during the call. An item listed once still
    // logs "-a1@ ", so this notification comes before the entry is taken out.
    log += "-" + static_cast<Item*>(i)->name + (FindItem(i) >= 0 ? "@ " : " ");
  }
  void AfterItemRemoved(rSimExportable*) override { log += "after "; }
  std::string log;
};

TEST(ExportList, ACopyHoldsClonesOfTheOwnItemsOnly) {
  Shelf a, b;
  a.Own("x");
  a.Own("y");
  Item* z = b.Own("z");
  // Lists z in a while b stays its owner, which is why the copy has two clones and not three.
  a.AddItem(z);
  Shelf copy(a);
  EXPECT_EQ(copy.Names(), "x' y' ");
  for (int i = 0; i < copy.Count(); ++i) EXPECT_EQ(copy.GetItem(i)->Owner(), &copy);
  EXPECT_EQ(copy.log, "");
  // An item that dies leaves every list that holds it, silently.
  delete z;
  EXPECT_EQ(a.Names(), "x y ");
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(a.log, "");
}

TEST(ExportList, NotificationsWaitForValidityAndKeepTheirOrder) {
  Shelf s;
  Item* x = s.Own("x");
  // The shelf is not valid yet, so adding x was not reported, and it is not reported later either.
  EXPECT_EQ(s.log, "");
  s.SetValid();
  Item* y = s.Own("y");
  s.AddItem(y);
  EXPECT_EQ(s.FindItem(y), 1);  // the first of two entries
  // Takes out one of the two entries, so y is still listed once at the end.
  s.RemoveItem(y);
  EXPECT_EQ(s.log, "+y +y -y@ after ");
  s.log.clear();
  Item outsider("o");
  // Removing an item that was not listed still sends both notifications, but without the "@", and
  // the contents stay as they were.
  s.RemoveItem(&outsider);
  EXPECT_EQ(s.log, "-o after ");
  EXPECT_EQ(s.Names(), "x y ");
  (void)x;
}

// Two shelves of two components, each with a section holding one export
// field on its shelf.
struct Lending {
  Lending() {
    a = w.Add("A");
    b = w.Add("B");
    la = new Shelf;
    lb = new Shelf;
    a.node->AddFunctionality(la);
    b.node->AddFunctionality(lb);
    la->SetValid();
    lb->SetValid();
    fa = new rSimExportField;
    fb = new rSimExportField;
    fa->SetList(la);
    fb->SetList(lb);
    sa = new rSimInterfaceSection;
    sb = new rSimInterfaceSection;
    sa->AddField(fa);
    sb->AddField(fb);
    World::AddInterface(a, sa);
    World::AddInterface(b, sb);
  }
  World w;
  Component a, b;
  Shelf* la;
  Shelf* lb;
  rSimExportField* fa;
  rSimExportField* fb;
  rSimInterfaceSection* sa;
  rSimInterfaceSection* sb;
};

// The flag of fa, whose section calls Connect, decides. With it set, a1 and a2 go to b whether or
// not fb exports too (first and third case); with it clear, b1 goes to a.
TEST(ExportField, TheConnectingFieldsFlagDecidesWhoLends) {
  struct Case {
    bool exportA, exportB;
    const char* aAfter;
    const char* bAfter;
  } cases[] = {
      {true, false, "a1 a2 t ", "b1 a1 a2 "},
      {false, true, "a1 a2 t b1 ", "b1 "},
      {true, true, "a1 a2 t ", "b1 a1 a2 "},
  };
  for (const Case& c : cases) {
    Lending l;
    l.la->Own("a1");
    l.la->Own("a2");
    l.lb->Own("b1");
    // An item the lending list only imported from a third is not passed on.
    Shelf third;
    Item* t = third.Own("t");
    l.la->AddItem(t);
    l.fa->SetExport(c.exportA);
    l.fb->SetExport(c.exportB);
    ASSERT_TRUE(l.sa->Connect(l.sb));
    EXPECT_EQ(l.la->Names(), c.aAfter);
    EXPECT_EQ(l.lb->Names(), c.bAfter);
    EXPECT_TRUE(l.la->IsConnected());
    // Releasing takes out the lent entries alone: a keeps t, which it had imported before the
    // connection.
    ASSERT_TRUE(l.sa->UnConnect(l.sb));
    EXPECT_EQ(l.la->Names(), "a1 a2 t ");
    EXPECT_EQ(l.lb->Names(), "b1 ");
    EXPECT_FALSE(l.la->IsConnected());
    EXPECT_FALSE(l.lb->IsConnected());
  }
}

TEST(ExportField, RefusesAPeerWithoutAListOrAlreadyTaken) {
  Lending l;
  l.la->Own("a1");
  // Without a list the peer has nowhere to put lent items, so Connect fails and leaves neither a
  // peer nor a connected list.
  l.fb->SetList(nullptr);
  EXPECT_FALSE(l.fa->Connect(l.fb));
  EXPECT_FALSE(l.la->IsConnected());
  EXPECT_EQ(l.fa->GetPeer(), nullptr);
  EXPECT_FALSE(l.fa->Connect(l.fa));
  l.fb->SetList(l.lb);
  ASSERT_TRUE(l.fa->Connect(l.fb));
  rSimExportField third;
  third.SetList(l.lb);
  // fa already has fb as its peer, so it is refused both when asked and when asking.
  EXPECT_FALSE(third.Connect(l.fa));
  EXPECT_FALSE(l.fa->Connect(&third));
  l.fa->Unconnect();
  EXPECT_EQ(l.lb->Count(), 0);
}

TEST(ExportField, ALenderThatDiesTakesItsItemsBackFirst) {
  Lending l;
  l.la->Own("a1");
  ASSERT_TRUE(l.sa->Connect(l.sb));
  ASSERT_EQ(l.lb->Names(), "a1 ");
  l.lb->log.clear();
  // Takes the shelf off its node first, so the node no longer lists it when it is deleted by hand.
  l.a.node->Functionalities().Remove(l.la);
  delete l.la;
  // The borrower is told while a1 is still listed and alive; ItemRemoved reads the item's name.
  EXPECT_EQ(l.lb->log, "-a1@ after ");
  EXPECT_EQ(l.lb->Count(), 0);
  EXPECT_EQ(l.fa->GetList(), nullptr);
  EXPECT_EQ(l.fb->GetPeer(), nullptr);
  EXPECT_FALSE(l.fa->Connect(l.fb));
}

TEST(ExportField, BlockReadsAndWritesExportAndContainer) {
  Lending l;
  l.w.Resolve();
  // Container gives the list by the id of its behaviour, which becomes a pointer when the field is
  // resolved.
  rMemoryStream in("{\nName \"Tools\"\nExport 0\nContainer " + std::to_string(l.la->GetId()) + "\n}\n");
  auto* f = new rSimExportField;
  ASSERT_TRUE(f->Read(&in));
  l.sa->AddField(f);  // resolved as it is added
  EXPECT_FALSE(f->GetExport());
  EXPECT_EQ(f->GetList(), l.la);
  rMemoryStream out;
  ASSERT_TRUE(f->Write(&out));
  EXPECT_EQ(out.GetText(), "rSimExportField\n{\nName \"Tools\"\nExport 0\nContainer " + std::to_string(l.la->GetId()) + "\n}\n");
  // Controller is no key of this field, so the read fails although the Export line before it is
  // fine.
  rMemoryStream bad("{\nExport 1\nController \"C\"\n}\n");
  rSimExportField g;
  EXPECT_FALSE(g.Read(&bad));
}

}  // namespace

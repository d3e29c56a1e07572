// Pick-record selections: items compared by element, set, primitive and
// frame; highlighting while active; change brackets; items whose element
// or set dies leave with one changed event.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rvisualselection.h"

namespace {

const char* const kRecordsClass = "Records";

// Counts the changed events and what the hooks saw.
struct RecordSelection : rHitInfoSelection {
  RecordSelection() : rHitInfoSelection(kRecordsClass) {
    Connect(GetSelectionChangedEvent(), &events, &Events::On, &events);
  }
  bool TestItemAdd(rHitInfo* hit) override { return hit->GetPrimitive() != 99; }
  void ItemAdded(rHitInfo* hit) override { added.push_back(hit->GetElement()); }
  void ItemRemoved(rHitInfo* hit) override {
    removedElement.push_back(hit->GetElement());
    removedSet.push_back(hit->GetGeoSet());
  }
  struct Events : rEventClient {
    void On(rSelection*) { ++changed; }
    int changed = 0;
  } events;
  std::vector<rDsgElement*> added;
  std::vector<rDsgElement*> removedElement;
  std::vector<rGeoSet*> removedSet;
};

// An element with one mesh, owned by the test.
struct MeshElement {
  std::unique_ptr<rDsgElement> element = std::make_unique<rDsgElement>("part");
  rGeoSet* mesh = nullptr;
  MeshElement() {
    element->AllocGeometry();
    mesh = new rPolyMesh;
    element->GetGeoContainer()->AddSet(mesh);
  }
  rHitInfo Hit(int primitive = 0) { return rHitInfo(element.get(), mesh, primitive); }
};

}  // namespace

TEST(VisualSelection, ItemsAreDistinctRecordsInBrackets) {
  RecordSelection sel;
  MeshElement a, b;
  rHitInfo a0 = a.Hit(0), a1 = a.Hit(1), b0 = b.Hit(0), refused = a.Hit(99);
  EXPECT_TRUE(sel.AddItem(a0));
  EXPECT_TRUE(sel.AddItem(a1));  // another primitive of the same element
  EXPECT_FALSE(sel.AddItem(a0));
  EXPECT_FALSE(sel.AddItem(refused));
  EXPECT_EQ(sel.Count(), 2);
  EXPECT_EQ(sel.events.changed, 2);
  EXPECT_EQ(sel.FindItem(a1), 1);
  EXPECT_EQ(sel.FindElement(a.element.get()), 0);
  EXPECT_EQ(sel.FindElement(b.element.get()), -1);
  EXPECT_EQ(sel.GetItemName(0), "part");
  EXPECT_EQ(sel.GetItem(5), nullptr);
  // Toggle removes a selected record and adds another, one event each.
  EXPECT_FALSE(sel.ToggleItem(a1));
  EXPECT_TRUE(sel.ToggleItem(b0));
  EXPECT_EQ(sel.events.changed, 4);
  // Replace in one bracket.
  sel.ClearAndAddItem(&a1);
  EXPECT_EQ(sel.events.changed, 5);
  ASSERT_EQ(sel.Count(), 1);
  EXPECT_EQ(sel.GetItem(0)->GetPrimitive(), 1);
  EXPECT_EQ(sel.removedElement.size(), 3u);  // a0, b0 and the toggled a1
  sel.Clear();
  EXPECT_EQ(sel.Count(), 0);
  EXPECT_EQ(sel.events.changed, 6);
  sel.Clear();  // nothing to clear: no event
  EXPECT_EQ(sel.events.changed, 6);
}

TEST(VisualSelection, ActiveSelectionHighlightsItsItems) {
  RecordSelection sel;
  MeshElement a;
  rFrameSet frames;
  rFrame frame("f");
  frames.AddFrame(&frame);
  rHitInfo faceHit = a.Hit(0), otherFace = a.Hit(1);
  rHitInfo frameHit(a.element.get(), &frames);
  frameHit.SetFrame(&frame);

  sel.AddItem(faceHit);
  EXPECT_FALSE(a.element->IsSelected());  // inactive: no highlight
  sel.SetActive(true);
  EXPECT_TRUE(a.element->IsSelected());
  sel.AddItem(frameHit);
  EXPECT_TRUE(frame.TestFlag(rFrame::Highlight));
  EXPECT_EQ(sel.GetItemName(1), "f");
  sel.AddItem(otherFace);
  // Removing one face keeps the element shown for the other.
  sel.RemoveItem(faceHit);
  EXPECT_TRUE(a.element->IsSelected());
  sel.RemoveItem(otherFace);
  EXPECT_FALSE(a.element->IsSelected());
  sel.SetActive(false);
  EXPECT_FALSE(frame.TestFlag(rFrame::Highlight));
  sel.SetActive(true);
  EXPECT_TRUE(frame.TestFlag(rFrame::Highlight));
  // A frame that left its set is not touched any more.
  frames.RemoveFrame(&frame);
  sel.Clear();
  EXPECT_TRUE(frame.TestFlag(rFrame::Highlight));
}

TEST(VisualSelection, ItemsWhoseElementOrSetDiesLeave) {
  enum Death { ElementWithItsSet, ElementAloneSetBorrowed, SetAlone };
  struct Case {
    const char* what;
    Death death;
    bool active;
  };
  const Case cases[] = {{"element dies with its set", ElementWithItsSet, true},
                        {"element dies, inactive", ElementWithItsSet, false},
                        {"element dies, its borrowed set lives", ElementAloneSetBorrowed, true},
                        {"set dies, element lives", SetAlone, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordSelection sel;
    sel.SetActive(c.active);
    auto element = std::make_unique<rDsgElement>("a");
    element->AllocGeometry();
    auto borrowed = std::make_unique<rPolyMesh>();
    rGeoSet* set = borrowed.get();
    if (c.death == ElementAloneSetBorrowed)
      element->GetGeoContainer()->AddSet(set, false);
    else
      element->GetGeoContainer()->AddSet(borrowed.release());
    MeshElement other;
    rHitInfo ha(element.get(), set, 0), hb = other.Hit();
    sel.AddItem(ha);
    sel.AddItem(hb);
    const int before = sel.events.changed;
    if (c.death == SetAlone) {
      element->GetGeoContainer()->RemoveSet(set);  // hands the set back
      delete set;
    } else {
      element.reset();
    }
    EXPECT_EQ(sel.events.changed, before + 1);
    ASSERT_EQ(sel.Count(), 1);
    EXPECT_EQ(sel.GetItemElement(0), other.element.get());
    ASSERT_EQ(sel.removedSet.size(), 1u);
    // The dead pointers are cleared from the record ItemRemoved sees.
    switch (c.death) {
      case ElementWithItsSet: EXPECT_EQ(sel.removedSet[0], nullptr); break;
      case ElementAloneSetBorrowed:
        EXPECT_EQ(sel.removedElement[0], nullptr);
        EXPECT_EQ(sel.removedSet[0], set);
        break;
      case SetAlone:
        EXPECT_EQ(sel.removedSet[0], nullptr);
        EXPECT_EQ(sel.removedElement[0], element.get());
        EXPECT_FALSE(element->IsSelected());  // the living element loses the highlight
        break;
    }
    // The rest of the selection still works.
    sel.Clear();
    EXPECT_EQ(sel.Count(), 0);
  }
}

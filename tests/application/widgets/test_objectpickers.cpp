// The pickers of a component's behaviours, nodes and frame features: what a
// fill lists and selects (the component's own nodes only, "*NULL*" first,
// placeholders for unnamed objects, the behaviour left out, a replacing then
// an appending fill), the user's pick and its events, and entries whose
// object or component died.
#include <QComboBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editors/robjectpickers.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The component "Cell" in the world:
//   Cell      behaviours Buffer (container), an unnamed flow proxy, Self
//             (container), In (signal); features Tool (frame), Pivot
//             (transform) holding an unnamed frame
//   ├ Arm     (link) behaviour ArmBox (container); feature ArmFrame
//   ├ (link without a name)
//   └ Inner   (a nested component) behaviour Hidden (container), link
//             InnerLink, feature HiddenFrame
struct ObjPickFixture : ::testing::Test {
  // The new nodes go into the tree under the world and the raw pointers kept here are borrowed:
  // nothing in the fixture deletes them. A test that deletes a node itself leaves the matching
  // pointer dangling and must not use it again.
  ObjPickFixture() {
    cell = new rSimResource;
    cell->SetName("Cell");
    sim.GetWorld()->AddLastChild(cell);
    buffer = Add<rSimContainer>(cell, "Buffer");
    // An empty name is one way to be unnamed; the link below, on which SetName is not called at
    // all, is the other. The pickers need a placeholder for both.
    proxy = Add<rSimFlowProxy>(cell, "");
    self = Add<rSimContainer>(cell, "Self");
    Add<rSimBoolSignal>(cell, "In");

    arm = new rSimLink;
    arm->SetName("Arm");
    cell->AddLastChild(arm);
    // AddLastChild places the link in the tree, and SetResource names the component it belongs to.
    // InnerLink further down gets the first step only.
    arm->SetResource(cell);
    armBox = Add<rSimContainer>(arm, "ArmBox");
    unnamedLink = new rSimLink;
    cell->AddLastChild(unnamedLink);
    unnamedLink->SetResource(cell);

    inner = new rSimResource;
    inner->SetName("Inner");
    cell->AddLastChild(inner);
    hidden = Add<rSimContainer>(inner, "Hidden");
    auto* innerLink = new rSimLink;
    innerLink->SetName("InnerLink");
    inner->AddLastChild(innerLink);

    tool = Feature<rFrameFeature>(cell, nullptr, "Tool");
    // Pivot is a transform, not a frame, so a fill must leave it out and still descend into it to
    // find the unnamed frame.
    rFeatureNode* pivot = Feature<rTransformFeature>(cell, nullptr, "Pivot");
    unnamedFrame = Feature<rFrameFeature>(cell, pivot, "");
    armFrame = Feature<rFrameFeature>(arm, nullptr, "ArmFrame");
    hiddenFrame = Feature<rFrameFeature>(inner, nullptr, "HiddenFrame");
  }

  template <class B>
  B* Add(rSimNode* node, const char* name) {
    // The name is set before the behaviour is attached to its node, and the pointer returned is
    // for comparison in the tests.
    auto* b = new B;
    b->SetName(name);
    node->AddFunctionality(b);
    return b;
  }
  // A feature under parent, or at the top of the node's class tree.
  template <class F>
  F* Feature(rSimNode* node, rFeatureNode* parent, const char* name) {
    // Without a parent the feature goes to the node's class. Tool and Pivot both take that way on
    // Cell, and the expected lists show that the second call does not displace the first.
    auto* f = new F;
    f->SetName(name);
    if (parent)
      parent->AddLastChild(f);
    else
      node->Class()->SetFeatureTree(f, node);
    return f;
  }

  static std::vector<std::string> Texts(const QComboBox& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.count(); ++i) texts.push_back(box.itemText(i).toStdString());
    return texts;
  }
  // The id is handed out at run time, so a case table cannot spell this text and uses a marker
  // instead, which the loop replaces with this result.
  std::string ProxyText() const { return "Functionality " + std::to_string(proxy->GetId()); }

  Kinetra sim;
  rSimResource* cell = nullptr;
  rSimContainer* buffer = nullptr;
  rSimFlowProxy* proxy = nullptr;
  rSimContainer* self = nullptr;
  rSimLink* arm = nullptr;
  rSimContainer* armBox = nullptr;
  rSimLink* unnamedLink = nullptr;
  rSimResource* inner = nullptr;
  rSimContainer* hidden = nullptr;
  rFrameFeature* tool = nullptr;
  rFrameFeature* unnamedFrame = nullptr;
  rFrameFeature* armFrame = nullptr;
  rFrameFeature* hiddenFrame = nullptr;
};

struct ObjPickFillCase {
  const char* what;
  // Sets the picker up and fills it; answers the picker to read.
  std::function<QComboBox*(ObjPickFixture&)> fill;
  std::vector<std::string> texts;  // "Functionality #" stands for the proxy's text
  // The expected index, counted with "*NULL*" as 0; -1 means that nothing is selected.
  int selected;
  // An optional check, run after the texts and the index have been compared.
  std::function<void(ObjPickFixture&, QComboBox*)> more = nullptr;
};

TEST_F(ObjPickFixture, FillsListTheComponentsOwnObjectsBehindOneNull) {
  rFunctionalityCombobox behaviours;
  rSimNodeCombobox nodes;
  rFeatureCombobox features;
  // The cases share the three pickers and run in this order, each on the state the one before it
  // left. The component set in the second case, for example, serves all later behaviour cases, so
  // reordering or removing a case changes what the others test.
  const std::vector<ObjPickFillCase> cases = {
      {"behaviours without a component",
       [&](ObjPickFixture&) {
         behaviours.SetCurrentFunctionality(nullptr);
         behaviours.AddFunctionalityOfType<rContainerFunctionality>(false);
         return &behaviours;
       },
       {"*NULL*"},
       0},
      {"containers, Self left out, the nested component's left out",
       [&](ObjPickFixture& t) {
         behaviours.SetSimulationComponent(t.cell);
         // Self is a container of the component and would be listed between Buffer and ArmBox; the
         // second argument takes it out. The proxy and the signal are missing because they are not
         // containers.
         behaviours.AddFunctionalityOfType<rContainerFunctionality>(false, t.self);
         return &behaviours;
       },
       {"*NULL*", "Buffer", "ArmBox"},
       0},
      {"an unnamed behaviour shows its id",
       [&](ObjPickFixture&) {
         // A replacing fill: the containers of the case before are gone, and the list starts again
         // with "*NULL*".
         behaviours.AddFunctionalityOfType<rSimFlowProxy>(false);
         return &behaviours;
       },
       {"*NULL*", "Functionality #"},
       0},
      {"a replacing then an appending fill",
       [&](ObjPickFixture&) {
         behaviours.AddFunctionalityOfType<rSimContainer>(false);
         // Passing true keeps the three containers and adds the proxy behind them. No second
         // "*NULL*" is added, so the list has five entries.
         behaviours.AddFunctionalityOfType<rSimFlowProxy>(true);
         return &behaviours;
       },
       {"*NULL*", "Buffer", "Self", "ArmBox", "Functionality #"},
       0},
      {"the current behaviour is selected where it is listed, also by an appending fill",
       [&](ObjPickFixture& t) {
         // The proxy is current before either fill. The first fill does not list it; the second
         // appends it behind "*NULL*" and three containers, at index 4, and has to select it
         // there.
         behaviours.SetCurrentFunctionality(t.proxy);
         behaviours.AddFunctionalityOfType<rSimContainer>(false);
         behaviours.AddFunctionalityOfType<rSimFlowProxy>(true);
         return &behaviours;
       },
       {"*NULL*", "Buffer", "Self", "ArmBox", "Functionality #"},
       4},
      {"a current behaviour that is not listed selects nothing",
       [&](ObjPickFixture& t) {
         // Hidden belongs to the nested component, so no fill for Cell lists it. The index must be
         // -1 and not 0, because "*NULL*" would claim that no behaviour is current.
         behaviours.SetCurrentFunctionality(t.hidden);
         behaviours.AddFunctionalityOfType<rSimContainer>(false);
         return &behaviours;
       },
       {"*NULL*", "Buffer", "Self", "ArmBox"},
       -1},
      {"nodes: the component first, an unnamed link as No Name, nothing nested",
       [&](ObjPickFixture& t) {
         nodes.SetSimulationComponent(t.cell);
         // Cell itself takes index 1, so Arm is expected at 2. Neither Inner nor its link may
         // follow the unnamed link.
         nodes.SetCurrentNode(t.arm);
         nodes.AddSimNodeOfType(false);
         return &nodes;
       },
       {"*NULL*", "Cell", "Arm", "No Name"},
       2,
       [](ObjPickFixture& t, QComboBox*) {
         // Listing it gave the link no name of its own.
         EXPECT_EQ(t.unnamedLink->rSimNode::GetName(nullptr), nullptr);
       }},
      {"frame features of every own node, depth first, the roots and other kinds left out",
       [&](ObjPickFixture& t) {
         features.SetSimulationComponent(t.cell);
         // The unnamed frame sits below Pivot, which is not listed, and still comes before
         // ArmFrame: Cell's tree is finished before Arm's begins. That puts it at index 2.
         features.SetCurrentFeature(t.unnamedFrame);
         features.AddFeatureOfType(false);
         return &features;
       },
       {"*NULL*", "Tool", "No Name", "ArmFrame"},
       2},
      {"features of any kind, appended behind the frames",
       [&](ObjPickFixture& t) {
         features.SetCurrentFeature(nullptr);
         features.AddFeatureOfType(false);
         // This adds one tree directly, without clearing the list first. ArmFrame is already there
         // from the fill and appears a second time, since entries are not checked for duplicates;
         // the root passed in gets no entry.
         features.AddFeatureToCombobox<rFeatureNode>(t.arm->Class()->GetRootFeature());
         return &features;
       },
       {"*NULL*", "Tool", "No Name", "ArmFrame", "ArmFrame"},
       0},
  };
  for (const ObjPickFillCase& c : cases) {
    SCOPED_TRACE(c.what);
    QComboBox* box = c.fill(*this);
    // The case is const, so the marker is replaced in a copy.
    std::vector<std::string> texts = c.texts;
    for (std::string& text : texts)
      if (text == "Functionality #") text = ProxyText();
    EXPECT_EQ(Texts(*box), texts);
    EXPECT_EQ(box->currentIndex(), c.selected);
    // With -1 there is no text to compare, and the cast to an unsigned index would reach far
    // outside the vector.
    if (c.selected >= 0) {
      EXPECT_EQ(box->currentText().toStdString(), texts[std::size_t(c.selected)]);
    }
    if (c.more) c.more(*this, box);
  }
  // Either null or an empty string counts as unnamed here.
  EXPECT_STREQ(proxy->GetName() ? proxy->GetName() : "", "");  // the placeholder is never stored
}

TEST_F(ObjPickFixture, EntriesHoldTheirObjectsAndSettingTheCurrentSelects) {
  rFunctionalityCombobox behaviours;
  behaviours.SetSimulationComponent(cell);
  behaviours.AddFunctionalityOfType<rContainerFunctionality>(false);
  EXPECT_EQ(behaviours.GetFunctionalityAt(0), nullptr);
  EXPECT_EQ(behaviours.GetFunctionalityAt(2), self);
  // The list is "*NULL*", Buffer, Self, ArmBox at 0 to 3. Index 4 lies past its end and answers
  // null, just as "*NULL*" does.
  EXPECT_EQ(behaviours.GetFunctionalityAt(4), nullptr);

  behaviours.SetCurrentFunctionality(armBox);
  EXPECT_EQ(behaviours.currentIndex(), 3);
  EXPECT_EQ(behaviours.GetCurrentFunctionality(), armBox);
  // None selects "*NULL*"; an unlisted behaviour is current but moves
  // nothing.
  behaviours.SetCurrentFunctionality(nullptr, true);
  EXPECT_EQ(behaviours.currentIndex(), 0);
  // Buffer is selected first so that a wrong move would show: the proxy is not in this list, hence
  // the index stays 1 while the current behaviour is already the proxy. Index and current object
  // may therefore differ.
  behaviours.SetCurrentFunctionality(buffer);
  behaviours.SetCurrentFunctionality(proxy);
  EXPECT_EQ(behaviours.currentIndex(), 1);
  EXPECT_EQ(behaviours.GetCurrentFunctionality(), proxy);

  rSimNodeCombobox nodes;
  nodes.SetSimulationComponent(cell);
  nodes.AddSimNodeOfType(false);
  EXPECT_EQ(nodes.GetNodeAt(1), cell);
  EXPECT_EQ(nodes.GetNodeAt(3), unnamedLink);
  // A node's current only moves the selection at the next fill.
  nodes.SetCurrentNode(unnamedLink);
  // The fill ran without a current node and selected "*NULL*"; setting one afterwards leaves that
  // index until the list is filled again.
  EXPECT_EQ(nodes.currentIndex(), 0);
  nodes.AddSimNodeOfType(false);
  EXPECT_EQ(nodes.currentIndex(), 3);
}

TEST_F(ObjPickFixture, AUserPickSetsTheCurrentObjectAndRaisesTheEventsInOrder) {
  QWidget host;
  // The pickers are children of host, which deletes them at the end of the test.
  auto* behaviours = new rFunctionalityCombobox(&host);
  auto* nodes = new rSimNodeCombobox(&host);
  auto* features = new rFeatureCombobox(&host);
  std::vector<std::string> events;
  // Each handler compares the sender with its own picker, so an event raised with another sender
  // is recorded as "?" and fails the order check.
  behaviours->OnFunctionalityChanged = [&](QObject* s) { events.push_back(s == behaviours ? "behaviour" : "?"); };
  behaviours->OnChange = [&](QObject* s) { events.push_back(s == behaviours ? "change" : "?"); };
  nodes->OnSimNodeChanged = [&](QObject* s) { events.push_back(s == nodes ? "node" : "?"); };
  features->OnFeatureChanged = [&](QObject* s) { events.push_back(s == features ? "feature" : "?"); };
  host.show();

  behaviours->SetSimulationComponent(cell);
  behaviours->SetCurrentFunctionality(buffer);
  behaviours->AddFunctionalityOfType<rContainerFunctionality>(false);
  EXPECT_TRUE(events.empty());  // filling and selecting from code raise nothing

  // Buffer is selected at index 1, and Down moves to Self at 2. One pick raises two events, the
  // specific one before the general one.
  QTest::keyClick(behaviours, Qt::Key_Down);
  EXPECT_EQ(behaviours->GetCurrentFunctionality(), self);
  EXPECT_EQ(events, (std::vector<std::string>{"behaviour", "change"}));
  QTest::keyClick(behaviours, Qt::Key_Home);
  EXPECT_EQ(behaviours->currentIndex(), 0);
  EXPECT_EQ(behaviours->GetCurrentFunctionality(), nullptr);
  // Picking "*NULL*" is a change like any other: two more events on top of the first two.
  EXPECT_EQ(events.size(), 4u);

  events.clear();
  nodes->SetSimulationComponent(cell);
  nodes->AddSimNodeOfType(false);
  QTest::keyClick(nodes, Qt::Key_Down);
  EXPECT_EQ(nodes->GetCurrentNode(), cell);
  features->SetSimulationComponent(cell);
  features->AddFeatureOfType(false);
  // End goes to the last entry, index 3, behind "*NULL*", Tool and the unnamed frame.
  QTest::keyClick(features, Qt::Key_End);
  EXPECT_EQ(features->GetCurrentFeature(), armFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"node", "feature"}));

  // An index past the list, as a list emptied under the user leaves it.
  events.clear();
  features->setCurrentIndex(-1);
  // Clearing the index from code raises nothing, so the one event expected comes from this direct
  // call, which handles the missing entry as a pick of none.
  features->Change();
  EXPECT_EQ(features->GetCurrentFeature(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"feature"}));
}

TEST_F(ObjPickFixture, ObjectsThatDieLeaveEntriesThatPickNone) {
  rFunctionalityCombobox behaviours;
  rSimNodeCombobox nodes;
  behaviours.SetSimulationComponent(cell);
  nodes.SetSimulationComponent(cell);
  behaviours.SetCurrentFunctionality(armBox);
  behaviours.AddFunctionalityOfType<rSimContainer>(false);
  nodes.SetCurrentNode(arm);
  nodes.AddSimNodeOfType(false);
  // Both pickers must have the doomed objects selected, or the checks after the deletion would
  // prove nothing.
  ASSERT_EQ(behaviours.currentIndex(), 3);
  ASSERT_EQ(nodes.currentIndex(), 2);

  delete arm;  // takes ArmBox with it
  EXPECT_EQ(behaviours.GetCurrentFunctionality(), nullptr);
  EXPECT_EQ(nodes.GetCurrentNode(), nullptr);
  EXPECT_EQ(behaviours.count(), 4);  // entries stay until the next fill
  // The selected entry still stands for the deleted behaviour. Picking it must give none instead
  // of the old address.
  behaviours.Change();
  EXPECT_EQ(behaviours.GetCurrentFunctionality(), nullptr);
  nodes.Change();
  EXPECT_EQ(nodes.GetCurrentNode(), nullptr);

  // A living behaviour becomes current again, so that deleting the component has to clear both the
  // component and the current behaviour.
  behaviours.SetCurrentFunctionality(buffer);
  delete cell;
  EXPECT_EQ(behaviours.GetSimulationComponent(), nullptr);
  EXPECT_EQ(behaviours.GetCurrentFunctionality(), nullptr);
  // A picker whose component died fills like one that was not given any: "*NULL*" alone, selected.
  behaviours.AddFunctionalityOfType<rSimContainer>(false);
  EXPECT_EQ(Texts(behaviours), (std::vector<std::string>{"*NULL*"}));
  EXPECT_EQ(behaviours.currentIndex(), 0);
}

}  // namespace

// The component selection's interface markers and clip list, the pick
// filters of the component and node select commands, and the relations of
// abstract interfaces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../interface/interfacefixture.h"
#include "../layoutfixture.h"
#include "componentdesk.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rraypicker.h"
#include "scene/rtextset.h"
#include "service/rfeatures.h"
#include "service/rselection.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimconnectabstractinterface.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

// An interface of one section of one always-matching field, framed (at
// frame) or not, added to node.
struct MarkerPlug {
  // Both pointers are handed back because the tests connect through the interface but compare
  // markers and connections by section.
  rSimInterface* interface = nullptr;
  rSimInterfaceSection* section = nullptr;
};

// Builds the section completely before adding it to the interface. The frame stays the caller's
// object and is not copied here. The caller must still resolve the node's functions before
// connecting, through Resolve or ResolveFunctions.
MarkerPlug AddMarkerPlug(rSimNode* node, const char* name, rFrameFeature* frame, bool abstract = false) {
  MarkerPlug p;
  p.section = new rSimInterfaceSection;
  // The section gets a name of its own, for example "LooseSection" in the interface "Loose", so
  // that traces tell the two apart.
  p.section->SetName(rString(name) + "Section");
  p.section->AddField(new ifx::ScriptedField(name, nullptr));
  if (frame) p.section->SetFrameFeature(frame);
  p.interface = new rSimInterface;
  p.interface->SetName(name);
  p.interface->SetAbstract(abstract);
  node->AddFunctionality(p.interface);
  p.interface->AddSection(p.section);
  return p;
}

const float* FaceColour(rSimResourceSelection::rConnectionHilight* m) {
  return m->face->GetMaterial()->GetColour(rMaterial::Diffuse);
}

}  // namespace

// Green for a connected section, yellow for an unconnected one, no marker
// for a section without frame; markers of abstract interfaces are left out.
TEST(ComponentSelectionMarkers, ShowTheConnectionStateOfFramedSections) {
  KinetraInit();
  ifx::World w;
  ifx::Component a = w.Add("A");
  ifx::Component b = w.Add("B");
  // The frames are locals of the test and the sections are given their addresses. fa2 serves two
  // interfaces, Loose and Abstract.
  rFrameFeature fa1, fa2, fb;
  MarkerPlug connected = AddMarkerPlug(a.node, "Connected", &fa1);
  MarkerPlug loose = AddMarkerPlug(a.node, "Loose", &fa2);
  AddMarkerPlug(a.node, "Unframed", nullptr);
  // This one has a frame, so being abstract is the sole reason for it to get no marker.
  AddMarkerPlug(a.node, "Abstract", &fa2, true);
  MarkerPlug peer = AddMarkerPlug(b.node, "Peer", &fb);
  w.Resolve();
  ASSERT_TRUE(connected.interface->Connect(peer.interface));
  rMatrix place;
  place.SetPosition(0.0, 40.0, 0.0);
  // The frame is moved before anything is selected, so the marker built later has to pick up this
  // placement.
  fa2.GetFrame()->SetMatrix(place);

  rSimResourceSelection selection;
  // No pool makes this selection current, so the test switches it active itself before selecting a
  // node.
  selection.SetActive(true);
  selection.SetActiveNode(a.node);
  // Four interfaces give two markers: Unframed drops out for lack of a frame and Abstract for
  // being abstract.
  ASSERT_EQ(selection.GetMarkerCount(), 2);
  struct Want {
    rSimInterfaceSection* section;
    // Holds red, green and blue together, not the green channel alone: (0, 1, 0) is green and (1,
    // 1, 0) is yellow.
    float green[3];
  } want[] = {{connected.section, {0.0f, 1.0f, 0.0f}}, {loose.section, {1.0f, 1.0f, 0.0f}}};
  // The markers are expected in the order in which the interfaces were added to the node, so index
  // 0 is Connected and index 1 is Loose.
  for (int i = 0; i < 2; ++i) {
    rSimResourceSelection::rConnectionHilight* m = selection.GetMarker(i);
    SCOPED_TRACE(want[i].section->GetName().Str());
    EXPECT_EQ(m->section, want[i].section);
    // The marker hangs under the component's display node, so its local matrix is the frame's
    // placement within the component. The group data leads from a marker back to its section.
    EXPECT_EQ(m->element->parent, a.node->Visualization());
    EXPECT_EQ(m->element->GetLevel(), 0x10000);
    EXPECT_EQ(m->element->GetGroupData(), want[i].section);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(FaceColour(m)[k], want[i].green[k]);
    const float* hidden = m->hiddenFace->GetMaterial()->GetColour(rMaterial::Diffuse);
    EXPECT_FLOAT_EQ(hidden[3], 0.4f);
    EXPECT_EQ(m->hiddenFace->GetMaterial()->GetDepthSelector(), 6);
    EXPECT_EQ(m->face->GetLayer(), selection.GetMarkerLayer());
    EXPECT_EQ(m->hiddenFace->GetLayer(), selection.GetMarkerLayer());
  }
  // Loose uses fa2, so its marker must sit at (0, 40, 0), exactly as set on the frame above.
  EXPECT_TRUE(selection.GetMarker(1)->element->GetTransforms()->GetLocalMatrix() == place);
  // The triangle: tip at the frame's origin, 50 long and 100 wide.
  const rPolyMesh* face = selection.GetMarker(0)->face;
  ASSERT_EQ(face->PointCount(), 3);
  EXPECT_DOUBLE_EQ(face->GetPoint(1)->position.x, -50.0);
  EXPECT_DOUBLE_EQ(face->GetPoint(1)->position.y, 50.0);
  EXPECT_DOUBLE_EQ(face->GetPoint(2)->position.y, -50.0);
  EXPECT_TRUE(a.node->Visualization()->TestFlag(rSimResourceSelection::HilightFlag));
  EXPECT_TRUE(a.node->GetNodeSelected());

  // Selecting B as well: the markers are B's; clearing takes every marker.
  selection.AddNode(b.node);
  // The markers belong to the node added last and do not add up: B has one framed section, so the
  // count falls from 2 to 1.
  ASSERT_EQ(selection.GetMarkerCount(), 1);
  EXPECT_EQ(selection.GetMarker(0)->section, peer.section);
  selection.Clear();
  EXPECT_EQ(selection.GetMarkerCount(), 0);
  // Clearing the selection takes away the display of the connection, not the connection itself.
  EXPECT_EQ(connected.section->GetConnectedSection(), peer.section);
  EXPECT_FALSE(a.node->Visualization()->TestFlag(rSimResourceSelection::HilightFlag));

  // With connection-status highlighting off there are no markers.
  selection.SetConnectionStatusHilight(false);
  selection.SetActiveNode(a.node);
  EXPECT_EQ(selection.GetMarkerCount(), 0);
  // The switch affects the markers alone; the outline of the component still appears.
  EXPECT_TRUE(a.node->Visualization()->TestFlag(rSimResourceSelection::HilightFlag));
  selection.Clear();
  for (rSimInterfaceSection* s : {connected.section, loose.section, peer.section}) s->SetFrameFeature(nullptr);
}

TEST(ComponentSelectionMarkers, TextIsTheFlowConnectionOrTheInterfaceName) {
  ifx::World w;
  ifx::Component a = w.Add("A");
  rSimInterface* plain = ifx::World::AddInterface(a, ifx::World::FlowSignalSection(a, 7));
  w.Resolve();
  // The section carries a flow signal but is connected to nothing, so the text falls back to the
  // interface's name. A null interface gives an empty text and no failure.
  EXPECT_EQ(rSimResourceSelection::GetInterfaceMarkerText(plain).Str(), "Plug");
  EXPECT_EQ(rSimResourceSelection::GetInterfaceMarkerText(nullptr).Str(), "");
}

TEST(ComponentSelectionClip, ClipEntriesAreWeakAndClearClipDestroysThem) {
  layoutfx::Desk d;
  rSimNode* a = layoutfx::AddComponent(d.World(), "A");
  rSimNode* b = layoutfx::AddComponent(d.World(), "B");
  auto* link = new rSimLink;
  a->AddLastChild(link);
  // The first hit is on a link, not on the component. The clip list stores the component that owns
  // it, as the check of entry 0 against A shows.
  rHitInfo ha = rSimNodeSelection::HitOfNode(link), hb = rSimNodeSelection::HitOfNode(b);
  d.resourceSelection.ClearClip();  // empty: nothing happens
  EXPECT_TRUE(d.resourceSelection.AddClipItem(ha));
  // A second entry for the same component is refused, so destroying the list meets no component
  // twice.
  EXPECT_FALSE(d.resourceSelection.AddClipItem(ha));
  EXPECT_TRUE(d.resourceSelection.AddClipItem(hb));
  ASSERT_EQ(d.resourceSelection.ClipCount(), 2);
  EXPECT_EQ(d.resourceSelection.GetClipNode(0), a);
  delete b;
  // Deleting B elsewhere removes its entry, so ClearClip below has A alone left to destroy.
  EXPECT_EQ(d.resourceSelection.ClipCount(), 1);
  d.resourceSelection.ClearClip();
  EXPECT_EQ(d.resourceSelection.ClipCount(), 0);
  // ClearClip destroyed A together with its link, so neither pointer may be used from here on.
  EXPECT_EQ(d.TopCount(), 0);
}

// The pick filters: the component command takes the innermost group around
// a component, refuses overlays and what lies outside components; the node
// command takes any node.
TEST(SelectCommands, FiltersRewriteThePickToWhatItStandsFor) {
  KinetraInit();
  layoutfx::Desk d;
  rSimResource* loose = layoutfx::AddComponent(d.World(), "Loose");
  auto* link = new rSimLink;
  loose->AddLastChild(link);
  auto* outer = new rSimGroup;
  auto* inner = new rSimGroup;
  d.World()->AddLastChild(outer);
  outer->AddLastChild(inner);
  rSimResource* grouped = layoutfx::AddComponent(inner, "Grouped");
  rDsgGroup marker("marker");
  marker.SetLevel(rDsgGroup::OverlayLevel);
  // The marker carries a component as its data and hangs below one, so its refusal has to come
  // from the overlay level and not from a lack of components around it.
  marker.SetGroupData(loose);
  link->Visualization()->AddChild(&marker);

  // The commands are not registered with a manager: the filters are called directly, with hits put
  // together by hand.
  rResourceSelectCommand components;
  rSimNodeSelectCommand nodes;
  rPolyMesh mesh;
  struct Case {
    const char* what;
    rDsgElement* element;
    rSimNode* component;  // null: refused
    rSimNode* node;
  } cases[] = {
      {"a link of a loose component", link->Visualization(), loose, link},
      {"a component in nested groups", grouped->Visualization(), inner, grouped},
      {"an empty group", outer->Visualization(), nullptr, outer},
      {"an interface marker", &marker, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rHitEntry entry;
    entry.element = c.element;
    entry.group = c.element->AsGroup();
    entry.set = &mesh;
    entry.polygon = 0;
    // Filter rewrites the hit in place. It goes in with primitive 0, so the change to -1 below can
    // be seen.
    rHitInfo hit(entry.element, entry.set, 0);
    EXPECT_EQ(components.Filter(entry, hit), c.component != nullptr);
    if (c.component) {
      EXPECT_EQ(hit.GetElement(), c.component->Visualization());
      // The hit no longer names one polygon, as it now stands for the whole component or group.
      EXPECT_EQ(hit.GetPrimitive(), -1);
    }
    // A fresh hit is needed because the component filter may already have redirected the first one
    // to another element.
    rHitInfo nodeHit(entry.element, entry.set, 0);
    EXPECT_EQ(nodes.Filter(entry, nodeHit), c.node != nullptr);
    if (c.node) {
      EXPECT_EQ(nodeHit.GetElement(), c.node->Visualization());
    }
  }
  // The marker lives on the stack and dies before the desk, so it must leave the link's display
  // node first.
  marker.Detach();
  EXPECT_EQ(components.GetPickedNode(), nullptr);
  EXPECT_EQ(components.GetPickFilter(), 20);
  EXPECT_EQ(components.GetSelectTypeCommand(3).Str(), "selRectSelect");
  EXPECT_EQ(components.GetSelectTypeMode(1), 4);
}

// Two links of one component are one item; the node selection holds both.
TEST(ComponentSelectionMarkers, OnlyTheCurrentClassOutlinesItsComponents) {
  layoutfx::Desk d;
  rSimResource* a = layoutfx::AddComponent(d.World(), "A");
  rSelectionPool pool;
  rSimResourceSelection components;
  rSimNodeSelection links;
  pool.Register(&components);
  pool.Register(&links);
  // Looks at two signs, the node's selected flag and the display node's highlight flag. A false
  // result therefore means that both are gone, while a true one needs just one of them.
  auto outlined = [&] {
    return a->GetNodeSelected() || a->Visualization()->TestFlag(rSimResourceSelection::HilightFlag);
  };
  ASSERT_TRUE(pool.SetCurrent(&components));
  components.SetActiveNode(a);
  EXPECT_TRUE(outlined());
  // Another class current: no outline; emptied meanwhile, none comes back.
  ASSERT_TRUE(pool.SetCurrent(&links));
  EXPECT_FALSE(outlined());
  // Emptied while another class is current. Switching back must go by the present contents and not
  // restore the outline that was taken away.
  components.Clear();
  ASSERT_TRUE(pool.SetCurrent(&components));
  EXPECT_FALSE(outlined());
  // Selected while another class is current: outlined once it is current.
  ASSERT_TRUE(pool.SetCurrent(&links));
  components.SetActiveNode(a);
  EXPECT_FALSE(outlined());
  ASSERT_TRUE(pool.SetCurrent(&components));
  EXPECT_TRUE(outlined());
  components.Clear();
  EXPECT_FALSE(outlined());
  // The pool is declared before the selections and outlives them, so they are taken out before
  // they are destroyed.
  pool.UnRegister(&links);
  pool.UnRegister(&components);
}

// The active node is the first entry: making it active again keeps the
// selection as it is (the others too, and no change is reported); another
// node becomes the only entry; none empties the selection.
TEST(ComponentSelection, SetActiveNodeLeavesTheFirstEntryAndItsCompanionsAlone) {
  layoutfx::Desk d;
  rSimResource* a = layoutfx::AddComponent(d.World(), "A");
  rSimResource* b = layoutfx::AddComponent(d.World(), "B");
  rSimResourceSelection components;
  struct Counter {
    void On(rSelection*) { ++changes; }
    int changes = 0;
  } counter;
  rEventClient client;
  Connect(components.GetSelectionChangedEvent(), &counter, &Counter::On, &client);
  ASSERT_TRUE(components.AddNode(a));
  ASSERT_TRUE(components.AddNode(b));
  ASSERT_EQ(components.Count(), 2);
  // Adding A and B has already raised the counter, so the check compares against this value and
  // not against zero.
  const int before = counter.changes;
  components.SetActiveNode(a);
  EXPECT_EQ(components.Count(), 2);
  EXPECT_EQ(components.GetNode(0), a);
  EXPECT_EQ(components.GetNode(1), b);
  EXPECT_EQ(counter.changes, before);
  // B is in the selection but not first, so this does count as a new active node and drops A.
  components.SetActiveNode(b);
  ASSERT_EQ(components.Count(), 1);
  EXPECT_EQ(components.GetActiveNode(), b);
  components.SetActiveNode(nullptr);
  EXPECT_EQ(components.Count(), 0);
  EXPECT_EQ(components.GetActiveNode(), nullptr);
}

TEST(NodeSelection, ItemsAreNodesByTheirDisplayGroup) {
  layoutfx::Desk d;
  rSimNodeSelection nodes;
  rSimResource* a = layoutfx::AddComponent(d.World(), "A");
  auto* l1 = new rSimLink;
  // Two links of the same component are separate items here; the node selection does not merge
  // them into their component.
  auto* l2 = new rSimLink;
  a->AddLastChild(l1);
  a->AddLastChild(l2);
  EXPECT_EQ(nodes.GetCurrentNode(), nullptr);
  nodes.SetActive(true);
  nodes.SetCurrentNode(l1);
  EXPECT_TRUE(nodes.AddNode(l2));
  EXPECT_FALSE(nodes.AddNode(l2));
  EXPECT_EQ(nodes.Count(), 2);
  EXPECT_EQ(nodes.GetNode(1), l2);
  EXPECT_TRUE(l1->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  // Node and component highlighting use different flags, so selecting a link does not make it look
  // like a selected component.
  EXPECT_FALSE(l1->Visualization()->TestFlag(rSimResourceSelection::HilightFlag));
  // Making the only node current again clears and adds it: one change.
  struct Changes {
    int count = 0;
    void On(rSelection*) { ++count; }
    rEventClient client;
  } changes;
  // Brings the selection down to l2 before the counter is connected, so that the next call alone
  // is counted.
  nodes.SetCurrentNode(l2);
  ASSERT_EQ(nodes.Count(), 1);
  Connect(nodes.GetSelectionChangedEvent(), &changes, &Changes::On, &changes.client);
  nodes.SetCurrentNode(l2);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(nodes.GetCurrentNode(), l2);
  EXPECT_TRUE(l2->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  changes.client.DisconnectAll();
  EXPECT_TRUE(nodes.AddNode(l1));
  // Toggling an item that is already selected removes it and its highlight, and l2 is the current
  // node again.
  nodes.ToggleNode(l1);
  EXPECT_EQ(nodes.GetCurrentNode(), l2);
  EXPECT_FALSE(l1->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  // The selection does not hold on to its nodes: a deleted one drops out by itself.
  delete l2;
  EXPECT_EQ(nodes.Count(), 0);
}

namespace {

// Two components with abstract interfaces in a world the relation command
// can draw in.
struct RelationDesk : componentfx::SelectionDesk {
  RelationDesk() {
    manager.RegisterCommand("simComponentSelect", &select);
    manager.RegisterCommand("simConnectAbstractInterface", &relate);
    root.SetLevel(rDsgGroup::WorldLevel);
    graph.SetRootNode(&root);
    application.SetDisplayRoot(&graph);
    // ProcessPick is called for its effect and reports a refusal as a warning, so the texts are
    // collected for the tests to read.
    Connect(manager.GetWarningEvent(), this, &RelationDesk::OnWarning, &client);
  }
  // The abort comes first because the running command takes its relation lines out of the display
  // root, which must still exist. Then the application lets go of the graph before that member is
  // destroyed.
  ~RelationDesk() {
    manager.Abort();
    application.SetDisplayRoot(nullptr);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  rSimResource* WithBound(const char* name, double x) {
    rSimResource* r = layoutfx::AddComponent(World(), name);
    rMatrix m;
    m.SetPosition(x, 0.0, 0.0);
    r->Transform()->SetLocalMatrix(m);
    // The component has no geometry, so its bound is set by hand. Relation lines end at the
    // bound's first vector moved by the component's position: with x = 100 the end has x = 100 and
    // z = 5.
    r->GetBound()->Set(rVector(0.0, 0.0, 5.0), rVector(1.0, 1.0, 1.0));
    return r;
  }

  rResourceSelectCommand select;
  rSimConnectAbstractInterface relate;
  // Declared before the graph, so the graph that points at it is destroyed first.
  rDsgGroup root{"root"};
  rDsgGraph graph;
  std::vector<std::string> warnings;
};

}  // namespace

TEST(ConnectAbstractInterface, EachPickTogglesTheOneMatchingRelation) {
  RelationDesk d;
  rSimResource* active = d.WithBound("Active", 0.0);
  rSimResource* other = d.WithBound("Other", 100.0);
  rSimResource* twice = d.WithBound("Twice", -100.0);
  rSimResource* none = d.WithBound("None", 50.0);
  MarkerPlug mine = AddMarkerPlug(active, "Mine", nullptr, true);
  MarkerPlug theirs = AddMarkerPlug(other, "Theirs", nullptr, true);
  AddMarkerPlug(twice, "First", nullptr, true);
  AddMarkerPlug(twice, "Second", nullptr, true);
  AddMarkerPlug(none, "Concrete", nullptr, false);
  // The interfaces were added after the components entered the world, so their functions are
  // resolved here, before any pick tries to connect them.
  for (rSimNode* n : {active, other, twice, none}) n->ResolveFunctions();
  // The command takes its active component from the selection when it starts, so this must come
  // before Execute.
  d.resourceSelection.SetActiveNode(active);

  ASSERT_TRUE(d.manager.Execute("simConnectAbstractInterface"));
  ASSERT_EQ(d.relate.GetActiveComponent(), active);
  EXPECT_EQ(d.relate.GetRelationLineCount(), 0);

  // The pick is handed straight to the command, with no view or pointer events involved.
  d.relate.ProcessPick(other);
  EXPECT_EQ(mine.section->GetConnectedSection(), theirs.section);
  ASSERT_EQ(d.relate.GetRelationLineCount(), 1);
  rLineSet* line = d.relate.GetRelationLine(0)->line;
  EXPECT_EQ(d.relate.GetRelationLine(0)->element->parent, &d.root);
  EXPECT_DOUBLE_EQ(line->GetPoint(1)->position.x, 100.0);
  EXPECT_DOUBLE_EQ(line->GetPoint(1)->position.z, 5.0);
  // White, blended, drawn over everything, one pixel wide.
  const rMaterial* look = line->GetMaterial();
  ASSERT_NE(look, nullptr);
  EXPECT_FLOAT_EQ(look->GetColour(rMaterial::Diffuse)[3], 1.0f);
  EXPECT_EQ(look->GetBlendMode(), 3);
  EXPECT_EQ(look->GetDepthSelector(), 1);
  EXPECT_FLOAT_EQ(look->GetLineWidth(), 1.0f);

  struct Case {
    rSimNode* picked;
    const char* warning;
  } cases[] = {
      {active, "Cannot make connection to itself"},
      {twice, "More than one possible solution"},
      {none, "Selected item does not have any abstract interfaces to connect on"},
  };
  // A refused pick must give exactly one warning and leave the existing relation to Other as it
  // is. Twice is refused because Mine fits both First and Second and the command does not choose
  // between them; None has an interface, but not an abstract one.
  for (const Case& c : cases) {
    d.warnings.clear();
    d.relate.ProcessPick(c.picked);
    ASSERT_EQ(d.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(d.warnings[0], c.warning);
    EXPECT_EQ(mine.section->GetConnectedSection(), theirs.section) << c.warning;
  }

  d.relate.ProcessPick(other);  // again: the relation goes
  EXPECT_EQ(mine.section->GetConnectedSection(), nullptr);
  EXPECT_EQ(d.relate.GetRelationLineCount(), 0);

  // Resets the flag so that the last check depends on the relation made by the next pick and not
  // on earlier ones.
  d.manager.ClearWorldModified();
  d.relate.ProcessPick(other);
  EXPECT_EQ(d.relate.GetRelationLineCount(), 1);
  d.manager.Abort(true);
  EXPECT_EQ(d.relate.GetRelationLineCount(), 0);
  // Ended by Escape, with no undo step: the relation is still a change.
  EXPECT_TRUE(d.manager.IsWorldModified());
  // The line's element has left the display root too, so nothing of the command stays visible.
  EXPECT_EQ(d.root.GetChildCount(), 0);
}

// A component without interfaces stops the command at its start. The reason arrives as an error
// and not as a warning, and no command is left in progress. UndoInvalidate answers true even
// though the command never got going.
TEST(ConnectAbstractInterface, NeedsAComponentWithAbstractInterfaces) {
  RelationDesk d;
  rSimResource* plain = d.WithBound("Plain", 0.0);
  d.resourceSelection.SetActiveNode(plain);
  EXPECT_FALSE(d.manager.Execute("simConnectAbstractInterface"));
  EXPECT_EQ(d.lastError, "Active Component does not have any abstract interfaces!");
  EXPECT_EQ(d.manager.GetConcreteCommand(true), nullptr);
  EXPECT_TRUE(d.relate.UndoInvalidate());
}

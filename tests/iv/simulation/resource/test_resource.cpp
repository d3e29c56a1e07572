// The component: construction and copies, class sharing and making unique,
// the find helpers, tree-change signalling, reactions to variable changes,
// behaviour ids and node numbering, and its block in the token text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "foundation/rstream.h"
#include "resourcetesttree.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rdsgnode.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/interface/rsiminterface.h"

namespace {

// Copy construction shares the source's class, and that sharing is what ends uniqueness on both
// sides. The format-upgraded mark and the variables carry over to the copy; the template mark and
// the behaviour id counter do not.
TEST(Resource, NewAndCopiedComponents) {
  rSimResource comp;
  EXPECT_EQ(comp.GetNodeType(), 0x4000);
  EXPECT_EQ(comp.Visualization()->GetLevel(), 0x4000);
  EXPECT_EQ(comp.GetPart(), &comp);
  EXPECT_EQ(comp.GetResource(), &comp);
  ASSERT_NE(comp.Class(), nullptr);
  EXPECT_TRUE(comp.IsUnique());
  EXPECT_FALSE(comp.IsContained());
  EXPECT_FALSE(comp.IsStatic());
  // Asking for an id uses it up, so two calls in a row give 1 and then 2. The copy below starts
  // from 1 again although its source has already handed out two.
  EXPECT_EQ(comp.FindUniqueFunctionalityId(), 1);
  EXPECT_EQ(comp.FindUniqueFunctionalityId(), 2);

  comp.SetFormatUpgraded();
  comp.SetTemplate(true);
  comp.GetVariableSpace()->Add(new rTVariable<double>("Speed"));
  rSimResource copy(comp);
  EXPECT_EQ(copy.Class(), comp.Class());
  EXPECT_FALSE(copy.IsUnique());
  EXPECT_FALSE(comp.IsUnique());
  EXPECT_TRUE(copy.IsFormatUpgraded());
  EXPECT_FALSE(copy.IsTemplate());
  EXPECT_EQ(copy.GetPart(), &copy);
  EXPECT_EQ(copy.FindUniqueFunctionalityId(), 1);
  // Copying leaves the node resolver valid at once, while the variable resolver is still invalid.
  EXPECT_TRUE(copy.GetNodeResolver()->IsValid());
  EXPECT_FALSE(copy.GetVariableResolver()->IsValid());
  rVariable* speed = copy.GetVariableSpace()->Find("Speed");
  ASSERT_NE(speed, nullptr);
  // The copy holds a variable object of its own under the same name.
  EXPECT_NE(speed, comp.GetVariableSpace()->Find("Speed"));
}

// Clone ends with a class of its own, SharedClone with the source's class. The holder only matters
// to SharedClone(false), which then returns null.
TEST(Resource, ClonesAndSharedClones) {
  rSimResource comp;
  // Counted before the clone is made, so the later comparison shows that Clone leaves no lasting
  // reference on the source's class.
  int before = comp.GetResourceClass()->GetRefCount();
  std::unique_ptr<rSimNode> clone(comp.Clone());
  EXPECT_NE(clone->Class(), comp.Class());
  EXPECT_TRUE(clone->IsUnique());
  EXPECT_EQ(comp.GetResourceClass()->GetRefCount(), before);

  std::unique_ptr<rSimNode> shared(comp.SharedClone(false));
  EXPECT_EQ(shared->Class(), comp.Class());

  // A part held by a behaviour is not copied unless forced.
  rTestBehaviour holder;
  comp.SetHolder(&holder);
  EXPECT_TRUE(comp.IsContained());
  EXPECT_EQ(comp.SharedClone(false), nullptr);
  std::unique_ptr<rSimNode> forced(comp.SharedClone(true));
  EXPECT_EQ(forced->Class(), comp.Class());
  // The holder is declared after comp and so is destroyed before it. A dying component calls
  // Remove on its holder, so the link has to be cut while the holder still exists.
  comp.SetHolder(nullptr);
}

// Only the component that MakeUnique is called on changes class; the other keeps the old one. With
// two sharers, one leaving makes both unique again.
TEST(Resource, MakeUniqueCopiesTheClassAndTheChildren) {
  rSimResource comp;
  auto* feature = new rTransformFeature();
  feature->SetName("Base");
  comp.Class()->SetFeatureTree(feature, &comp);
  auto* link = new rTestLinkNode("L");
  comp.AddLastChild(link);
  rSimResource copy(comp);
  auto* copiedLink = new rTestLinkNode(*link);
  copy.AddLastChild(copiedLink);

  // Remembered before the call, because afterwards copy.Class() no longer leads to the class the
  // two shared.
  rSimNodeClass* old = comp.Class();
  copy.MakeUnique(false);
  EXPECT_NE(copy.Class(), old);
  EXPECT_EQ(comp.Class(), old);
  EXPECT_TRUE(copy.IsUnique());
  EXPECT_TRUE(comp.IsUnique());
  EXPECT_NE(copy.FindNamedFeature("Base"), nullptr);
  // The feature tree is copied with the class: both components find a "Base", but as two separate
  // objects. A feature pointer taken from one must not be used for the other.
  EXPECT_NE(copy.FindNamedFeature("Base"), comp.FindNamedFeature("Base"));
  EXPECT_TRUE(copy.GetFeatureResolver()->IsValid());
}

// A variable flagged Rebuild splits its component off from a shared class when its value changes,
// so the other component on that class is not altered with it.
TEST(Resource, ReshapingVariableMakesASharedComponentUnique) {
  rSimResource comp;
  auto* size = new rTVariable<double>("Size");
  size->SetFlag(rVariable::Rebuild);
  comp.GetVariableSpace()->Add(size);
  // The clone keeps the first class referenced, so the pointer in shared stays usable after comp
  // has moved to another class.
  std::unique_ptr<rSimNode> other(comp.SharedClone(true));
  rSimNodeClass* shared = comp.Class();
  ASSERT_EQ(other->Class(), shared);

  size->SetValue(2.0);
  EXPECT_NE(comp.Class(), shared);
  EXPECT_EQ(other->Class(), shared);
  EXPECT_TRUE(comp.IsUnique());

  // A change without reaction bits leaves the class alone.
  auto* plain = new rTVariable<double>("Plain");
  comp.GetVariableSpace()->Add(plain);
  // Taken again because comp has left the class it started with; the check below compares against
  // the new one.
  rSimNodeClass* now = comp.Class();
  plain->SetValue(3.0);
  EXPECT_EQ(comp.Class(), now);
}

// A behaviour that records the times it is updated at.
class rTestTimedBehaviour : public rTestBehaviour {
public:
  // Only records and does not call the base, so the size of times is the number of updates
  // received.
  void Update(double t) override { times.push_back(t); }
  std::vector<double> times;
};

// A node that records the options of its updates.
class rTestOptionsNode : public rTestPlainNode {
public:
  using rTestPlainNode::rTestPlainNode;
  // Records the options and then hands the update on, so the node still does what a plain test
  // node does.
  void UpdateNode(double t, UpdateOptions o) override {
    options.push_back(int(o));
    rTestPlainNode::UpdateNode(t, o);
  }
  std::vector<int> options;
};

// Setting a variable flagged Update runs one update over the whole component: the behaviour gets
// the engine's current time and the child node gets options 0.
TEST(Resource, UpdatingVariableUpdatesTheTreeAtTheEnginesTime) {
  // Declared before the component so that it is destroyed after it; the component keeps a pointer
  // to the engine once opened.
  rSimEngine engine;
  rSimResource comp;
  auto* timed = new rTestTimedBehaviour();
  comp.AddFunctionality(timed);
  auto* child = new rTestOptionsNode("Child");
  comp.AddLastChild(child);
  comp.FinalizeFunctions();
  auto* place = new rTVariable<double>("Place");
  place->SetFlag(rVariable::Update);
  comp.GetVariableSpace()->Add(place);
  comp.Open(&engine);
  EXPECT_EQ(comp.GetEngine(), &engine);
  // Drops whatever the setup and Open recorded, so that the single entry expected below can only
  // come from SetValue.
  timed->times.clear();
  // No top object runs this engine: the tree moves at once.
  child->options.clear();
  place->SetValue(1.0);
  ASSERT_EQ(timed->times.size(), 1u);
  EXPECT_EQ(timed->times[0], engine.GetTime());
  // The tree is updated without options.
  EXPECT_EQ(child->options, std::vector<int>{0});
}

// The helpers differ in how far they reach. FindResourceNode goes down through links and nested
// components but stops at plain nodes, FindWorldNode searches the whole tree from any component in
// it, and the interface count follows the same limits as FindResourceNode.
TEST(Resource, FindHelpersSearchTheirPartOfTheTree) {
  // root(plain) { A { plain G { link GL }, link AL { nested B { link BL } } } }
  rTestPlainNode root("root");
  auto* a = new rSimResource();
  a->SetName("A");
  root.AddLastChild(a);
  auto* g = new rTestPlainNode("G");
  a->AddLastChild(g);
  auto* gl = new rTestLinkNode("GL");
  g->AddLastChild(gl);
  // GL hangs below a plain node and is tied to A by hand. BL gets its component just by being
  // added under B, as the GetResource check further down shows.
  gl->SetResource(a);
  auto* al = new rTestLinkNode("AL");
  a->AddLastChild(al);
  auto* b = new rSimResource();
  b->SetClassName("Box");
  al->AddLastChild(b);
  auto* bl = new rTestLinkNode("BL");
  b->AddLastChild(bl);

  // Numbered first: asking an unnamed component for its name names it
  // after its class and its id of that moment.
  root.RenumberNodes();
  EXPECT_EQ(a->FindResourceNode("AL"), al);
  EXPECT_EQ(a->FindResourceNode("BL"), bl);   // nested components are entered
  EXPECT_EQ(a->FindResourceNode("GL"), nullptr);  // not through a plain node
  EXPECT_EQ(a->FindWorldNode("GL"), gl);
  EXPECT_EQ(a->FindWorldNode("G"), nullptr);  // plain nodes never match
  EXPECT_EQ(bl->GetResource(), b);
  EXPECT_EQ(a->FindResourceNode(nullptr), nullptr);

  // An unnamed component answers by its class name and node id.
  EXPECT_EQ(b->GetId(), 6);
  EXPECT_STREQ(b->GetName(nullptr), "Box#6");
  EXPECT_EQ(b->FindWorldNode("A"), a);  // from anywhere in the tree
  EXPECT_EQ(a->FindWorldNode("Box#6"), b);
  root.ResetNodeNumbering();
  EXPECT_EQ(b->GetId(), 0);
  EXPECT_EQ(a->GetId(), 0);

  // Interfaces are counted in nested components too.
  a->AddFunctionality(new rSimInterface());
  b->AddFunctionality(new rSimInterface());
  bl->AddFunctionality(new rSimInterface());
  gl->AddFunctionality(new rSimInterface());  // below a plain node: not counted
  // The three are those on A, on nested B and on BL. Counting from B leaves out A's own and gives
  // 2.
  EXPECT_EQ(a->InterfaceCount(), 3);
  EXPECT_EQ(b->InterfaceCount(), 2);
  EXPECT_EQ(a->ConnectedInterfaceCount(), 0);

  // Named features: nested classes are searched; frame features are not.
  auto* nestedFeature = new rTransformFeature();
  nestedFeature->SetName("Lid");
  b->Class()->SetFeatureTree(nestedFeature, b);
  EXPECT_EQ(a->FindNamedFeature("Lid"), nestedFeature);
  EXPECT_EQ(a->FindNamedFeature(nullptr), nullptr);
  EXPECT_EQ(a->FindFrameFeature("Lid"), nullptr);
  EXPECT_EQ(a->FindGeoFeature(nullptr), nullptr);

  // The first behaviour that passes a test, in iteration order.
  auto* named = new rTestBehaviour("wanted");
  al->AddFunctionality(named);
  // The search passes its second argument through as user, which carries the wanted name. The null
  // test comes first because a std::string must not be built from a null pointer, and the
  // interfaces added above were never named.
  auto isWanted = [](rFunctionality* f, void* user) {
    return f->GetName() && std::string(f->GetName()) == static_cast<const char*>(user);
  };
  EXPECT_EQ(a->FindFunctionalityByTest(isWanted, const_cast<char*>("wanted")), named);
  // AL lies above B, so a search that starts at B does not reach its behaviours.
  EXPECT_EQ(b->FindFunctionalityByTest(isWanted, const_cast<char*>("wanted")), nullptr);
}

// Both calls raise an assertion failure instead of ignoring the null, so callers have to check
// first. AddChild is different: the batching test passes it null without an error.
TEST(Resource, NullBehaviourIsACallerFault) {
  rSimResource comp;
  EXPECT_THROW(comp.AddFunctionality(nullptr), rAssertFailure);
  EXPECT_THROW(comp.RemoveFunctionality(nullptr), rAssertFailure);
}

// Listens to a component's tree changes.
struct SyncLog : rEventClient {
  explicit SyncLog(rSimResource& r) { Connect(*r.GetNodeSyncronizationEvent(), this, &SyncLog::On, this); }
  // Kinds are kept as plain numbers. The tests below see 3 for AddLastChild, 2 for AddChild, 1 for
  // a rename, 0 for the end of a batch and 4 for destruction.
  void On(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other) {
    kinds.push_back(int(kind));
    nodes.push_back(node);
    others.push_back(other);
  }
  // The three lists grow together: entry i of each belongs to the same signal.
  std::vector<int> kinds;
  std::vector<rSimNode*> nodes;
  std::vector<rSimNode*> others;
};

TEST(Resource, TreeChangesAreSignalledUnlessBatched) {
  rSimResource comp;
  SyncLog log(comp);
  auto* first = new rTestLinkNode("first");
  comp.AddLastChild(first);
  auto* second = new rTestLinkNode("second");
  comp.AddChild(second);
  first->SetName("renamed");
  EXPECT_EQ(log.kinds, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(log.nodes, (std::vector<rSimNode*>{first, second, first}));
  // For an added child the last argument is the new parent; a rename has no second node and sends
  // null.
  EXPECT_EQ(log.others, (std::vector<rSimNode*>{&comp, &comp, nullptr}));

  // Only kinds is emptied. The other lists still hold the three earlier entries, which is why the
  // last check looks at nodes.back().
  log.kinds.clear();
  comp.BeginSyncronizationBatch();
  comp.AddLastChild(new rTestLinkNode("third"));
  comp.AddChild(nullptr);
  EXPECT_TRUE(log.kinds.empty());
  // Ending the batch sends one signal of kind 0 with a null node in place of one per change, so a
  // listener cannot learn from it which child was added.
  comp.EndSyncronizationBatch();
  EXPECT_EQ(log.kinds, (std::vector<int>{0}));
  EXPECT_EQ(log.nodes.back(), nullptr);
}

// Deleting a component sends one signal naming itself and calls Remove on its holder once, so both
// can drop their pointers.
TEST(Resource, DestructionIsSignalledAndLetsTheHolderGo) {
  struct Holder : rTestBehaviour {
    void Remove(rSimResource* part) override { removed.push_back(part); }
    std::vector<rSimResource*> removed;
  } holder;
  auto* comp = new rSimResource();
  SyncLog log(*comp);
  comp->SetHolder(&holder);
  delete comp;
  EXPECT_EQ(log.kinds, (std::vector<int>{4}));
  // The component is gone by now; its address is only compared here and never followed.
  EXPECT_EQ(log.nodes, (std::vector<rSimNode*>{comp}));
  EXPECT_EQ(holder.removed, (std::vector<rSimResource*>{comp}));
}

// One RenumberNodes call numbers nodes, classes and behaviours. Node numbers run on into the
// nested component, and the reset takes node and class ids back to 0.
TEST(Resource, RenumberingAndResettingNodeNumbers) {
  rSimResource comp;
  comp.AddFunctionality(new rTestBehaviour("x"));
  comp.AddFunctionality(new rTestBehaviour("y"));
  auto* link = new rTestLinkNode("L");
  comp.AddLastChild(link);
  link->AddFunctionality(new rTestBehaviour("z"));
  rSimResource* nested = new rSimResource();
  link->AddLastChild(nested);
  // Starts the link's class from a known 0, so the 2 expected below can only come from
  // RenumberNodes.
  link->Class()->SetClassId(0);

  comp.RenumberNodes();
  EXPECT_EQ(comp.GetId(), 1);
  EXPECT_EQ(link->GetId(), 2);
  EXPECT_EQ(nested->GetId(), 3);
  EXPECT_EQ(comp.Class()->GetClassId(), 1);
  EXPECT_EQ(link->Class()->GetClassId(), 2);
  std::vector<int> ids;
  for (auto it = comp.FuncBegin(), end = comp.FuncEnd(); it != end; ++it) ids.push_back(it->GetId());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  // x, y and z hold 1 to 3, so the next free id is 4.
  EXPECT_EQ(comp.FindUniqueFunctionalityId(), 4);

  comp.ResetNodeNumbering();
  EXPECT_EQ(comp.GetId(), 0);
  EXPECT_EQ(link->GetId(), 0);
  EXPECT_EQ(nested->GetId(), 0);
  EXPECT_EQ(comp.Class()->GetClassId(), 0);
  EXPECT_EQ(link->Class()->GetClassId(), 0);
}

// ---------------------------------------------------------------------------
// token text

// A component with a name, a class with a feature, behaviours, a location,
// variables, a plain child with a link below it, and a nested component.
std::unique_ptr<rSimResource> SampleComponent() {
  auto comp = std::make_unique<rSimResource>();
  comp->SetName("Conveyor");
  comp->SetClassName("ConveyorClass");
  auto* feature = new rTransformFeature();
  feature->SetName("Belt");
  comp->Class()->SetFeatureTree(feature, comp.get());
  auto* a = new rTestBehaviour("In");
  auto* b = new rTestBehaviour("Out");
  comp->AddFunctionality(a);
  comp->AddFunctionality(b);
  // A new component's resolvers are not valid before this call, so the reference from In to Out is
  // set only after it.
  comp->ResolveFunctions();
  a->target.Set(b);
  rMatrix location;
  // These values, like the 0.75 for Speed, are exact in binary, so comparing them after the trip
  // through text does not hinge on rounding.
  location.SetPosition(100.0, -2.5, 0.125);
  comp->Transform()->SetLocalMatrix(location);
  auto* speed = new rTVariable<double>("Speed");
  speed->SetValue(0.75);
  comp->GetVariableSpace()->Add(speed);
  auto* count = new rTVariable<int>("Count");
  count->SetValue(12);
  comp->GetVariableSpace()->Add(count);
  auto* plain = new rTestPlainNode("Frame");
  comp->AddLastChild(plain);
  auto* link = new rTestLinkNode("Arm");
  plain->AddLastChild(link);
  auto* nested = new rSimResource();
  nested->SetName("Box");
  comp->AddLastChild(nested);
  nested->AddFunctionality(new rTestBehaviour("Inner"));
  return comp;
}

// Numbers the tree just for the write, so the same tree gives the same ids in the text each time.
// Afterwards the node numbers are 0, and any the caller had set before are lost.
std::string WriteNumbered(rSimNode* n) {
  n->RenumberNodes();
  std::string text = WriteNodeText(n);
  n->ResetNodeNumbering();
  return text;
}

// A full round trip: build, write, read, resolve, write again. The single checks in between help
// to locate a difference; the comparison of the two texts at the end also covers what they leave
// out.
TEST(ResourceTokens, WriteReadWriteGivesTheSameText) {
  rTestLoaders loaders;
  std::unique_ptr<rSimResource> comp = SampleComponent();
  std::string first = WriteNumbered(comp.get());

  // The component's own keys follow the node's, before the children.
  std::size_t behaviour = first.find("Functionality \"rTestBehaviour\"");
  std::size_t location = first.find("Location ");
  std::size_t variables = first.find("VariableSpace");
  std::size_t child = first.find("Node \"rTestPlainNode\"");
  // A missing key gives npos, the largest size_t, which would pass as the right-hand side of the
  // order checks below. So presence is tested first.
  ASSERT_NE(behaviour, std::string::npos);
  ASSERT_NE(location, std::string::npos);
  ASSERT_NE(variables, std::string::npos);
  ASSERT_NE(child, std::string::npos);
  EXPECT_LT(behaviour, location);
  EXPECT_LT(location, variables);
  EXPECT_LT(variables, child);
  // With start position 0, rfind can only match at the very beginning, so this says the text opens
  // with the component's own node.
  EXPECT_EQ(first.rfind("Node \"rSimResource\"", 0), 0u);

  std::unique_ptr<rSimNode> read = ReadNodeText(first);
  ASSERT_NE(read, nullptr);
  auto* copy = dynamic_cast<rSimResource*>(read.get());
  ASSERT_NE(copy, nullptr);
  // Checked before ResolveFunctions on purpose: reading alone already makes the node resolver
  // valid.
  EXPECT_TRUE(copy->GetNodeResolver()->IsValid());
  // References are resolved first, then the node numbers are cleared, and finalizing comes last.
  copy->ResolveFunctions();
  copy->ResetNodeNumbering();
  copy->FinalizeFunctions();

  EXPECT_STREQ(copy->GetName(nullptr), "Conveyor");
  EXPECT_STREQ(copy->GetClassName(), "ConveyorClass");
  EXPECT_NE(copy->FindNamedFeature("Belt"), nullptr);
  rVector t = copy->Transform()->GetLocalMatrix().GetPosition();
  EXPECT_DOUBLE_EQ(t.x, 100.0);
  EXPECT_DOUBLE_EQ(t.y, -2.5);
  EXPECT_DOUBLE_EQ(t.z, 0.125);
  auto* speed = dynamic_cast<rTVariable<double>*>(copy->GetVariableSpace()->Find("Speed"));
  auto* count = dynamic_cast<rTVariable<int>*>(copy->GetVariableSpace()->Find("Count"));
  ASSERT_NE(speed, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(speed->GetValue(), 0.75);
  EXPECT_EQ(count->GetValue(), 12);
  auto* in = dynamic_cast<rTestBehaviour*>(copy->FindFunctionality("In"));
  ASSERT_NE(in, nullptr);
  // The reference has to lead to the Out inside the copy, not to the one in the component that was
  // written.
  EXPECT_EQ(in->target.Get(), copy->FindFunctionality("Out"));
  EXPECT_NE(copy->FindResourceNode("Box"), nullptr);
  // FindResourceNode enters the nested Box but the node resolver does not. The resolver in turn
  // finds Arm below a plain node, where FindResourceNode would stop.
  EXPECT_EQ(copy->GetNodeResolver()->ResolveName("Box"), nullptr);
  EXPECT_NE(copy->GetNodeResolver()->ResolveName("Arm"), nullptr);

  EXPECT_EQ(WriteNumbered(copy), first);
}

// A bad block inside a component makes the read throw an rMessage, whose text is searched for the
// expected part.
TEST(ResourceTokens, ReadingErrors) {
  rTestLoaders loaders;
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"bad variable block", "VariableSpace \"v\" nonsense", "Error while reading Resource Variables"},
      {"bad location", "Location not a matrix", "Streaming error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The broken body sits in an otherwise well-formed node, so the error can only come from that
    // body.
    std::string text = std::string("Node \"rSimResource\"\n{\n") + c.body + "\n}\n";
    try {
      ReadNodeText(text);
      // Reached only if the read returns normally; without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const rMessage& m) {
      EXPECT_NE(m.GetError().Str().find(c.error), std::string::npos) << m.GetError().c_str();
    }
  }
}

TEST(ResourceTokens, KeysInAnotherOrderReadTheSame) {
  rTestLoaders loaders;
  // The name comes last here, after the variables, the location and a comment. Finding it set
  // shows that the reader got past all of them.
  std::unique_ptr<rSimNode> read = ReadNodeText(
      "Node \"rSimResource\"\n{\n"
      "VariableSpace \"\" { }\n"
      "Location 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\n"
      "// a comment between the keys\n"
      "Name \"Late\"\n"
      "}\n");
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetName(nullptr), "Late");
}

// A behaviour whose Resolve throws ends the walk there: the behaviours after
// it, on the node and below, are not resolved, and the tree is still dropped
// as a failed load drops it.
TEST(Resource, AResolveThatThrowsEndsTheWalk) {
  struct Counted : rFunctionality {
    bool fail = false;
    int resolves = 0;
    void Resolve() override {
      // Counted before the throw, so the failing behaviour shows one call rather than none.
      ++resolves;
      if (fail) throw rMessage("no template");
      rFunctionality::Resolve();
    }
  };
  auto comp = std::make_unique<rSimResource>();
  auto* failing = new Counted;
  failing->fail = true;
  auto* after = new Counted;
  comp->AddFunctionality(failing);
  comp->AddFunctionality(after);
  auto* link = new rTestLinkNode("Arm");
  comp->AddLastChild(link);
  auto* below = new Counted;
  link->AddFunctionality(below);

  // The walk would go failing, after, then below on the child link. The exception leaves
  // ResolveFunctions at the first, so the counts are 1, 0 and 0.
  EXPECT_THROW(comp->ResolveFunctions(), rMessage);
  EXPECT_EQ(failing->resolves, 1);
  EXPECT_EQ(after->resolves, 0);
  EXPECT_EQ(below->resolves, 0);
  // Dropping it as a failed load does.
  comp->UpdateInterfaceConnections();
  comp->ResetNodeNumbering();
  // Finalizing also has to cope with a tree in which after and below were never resolved; an
  // exception here would fail the test.
  comp->FinalizeFunctions();
  comp.reset();
}

}  // namespace

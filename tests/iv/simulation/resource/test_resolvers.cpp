// A component's resolvers and walks: its own nodes, behaviours, features and
// variables by name and id, in walk order, never entering a nested
// component; the behaviour iterator's ends and its odd comparisons; filter
// resolvers over the component's resolvers; and a behaviour's reference to
// another behaviour of its component surviving a write and a read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resourcetesttree.h"
#include "rt/rtptrresolver.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "simulation/interface/rsiminterface.h"

namespace {

std::vector<std::string> EntryNames(rPointerResolver& r) {
  std::vector<std::string> names;
  for (rPointerResolver::Iterator it = r.Begin(), end = r.End(); it != end; ++it)
    names.push_back(it->GetName().c_str());
  return names;
}

const char* NameOf(rFunctionality* f) { return f ? f->GetName() : nullptr; }

// comp { b1, b2 }
//   plain "P" { b3 }
//     link "L" { b4 }
//   nested component "N" { n1 }
//     link "NL" { n2 }
//   link "Q" { b5 }
struct Tree {
  Tree() {
    comp->SetName("Comp");
    comp->AddFunctionality(new rTestBehaviour("b1"));
    comp->AddFunctionality(new rTestBehaviour("b2"));
    comp->AddLastChild(plain);
    plain->AddFunctionality(new rTestBehaviour("b3"));
    plain->AddLastChild(link);
    link->SetResource(comp.get());
    link->AddFunctionality(new rTestBehaviour("b4"));
    comp->AddLastChild(nested);
    nested->SetName("N");
    nested->AddFunctionality(new rTestBehaviour("n1"));
    nested->AddLastChild(nestedLink);
    nestedLink->AddFunctionality(new rTestBehaviour("n2"));
    comp->AddLastChild(last);
    last->AddFunctionality(new rTestBehaviour("b5"));
  }

  std::unique_ptr<rSimResource> comp = std::make_unique<rSimResource>();
  rTestPlainNode* plain = new rTestPlainNode("P");
  rTestLinkNode* link = new rTestLinkNode("L");
  rSimResource* nested = new rSimResource();
  rTestLinkNode* nestedLink = new rTestLinkNode("NL");
  rTestLinkNode* last = new rTestLinkNode("Q");
};

TEST(ResourceWalks, OwnNodesAndBehavioursInPreOrderWithoutNestedComponents) {
  Tree t;
  std::vector<rSimNode*> nodes;
  for (rSimResource::NodeIterator it = t.comp->Begin(); it != t.comp->End(); ++it) nodes.push_back(&*it);
  EXPECT_EQ(nodes, (std::vector<rSimNode*>{t.comp.get(), t.plain, t.link, t.last}));

  std::vector<std::string> names;
  for (auto it = t.comp->FuncBegin(), end = t.comp->FuncEnd(); it != end; ++it) names.push_back(it->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5"}));

  // Backwards from the end: the same behaviours in reverse order.
  names.clear();
  auto it = t.comp->FuncEnd();
  for (--it; !it.AtEnd(); --it) names.push_back(it->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"b5", "b4", "b3", "b2", "b1"}));

  // The nested component walks its own.
  names.clear();
  for (auto n = t.nested->FuncBegin(), end = t.nested->FuncEnd(); n != end; ++n) names.push_back(n->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2"}));
}

TEST(ResourceWalks, FunctionalityIteratorEndsAndComparisons) {
  rSimResource empty;
  EXPECT_TRUE(empty.FuncBegin() == empty.FuncEnd());
  EXPECT_TRUE(empty.FuncBegin().AtEnd());
  EXPECT_FALSE(empty.FuncBegin().Valid());

  // Behaviours only on a later node: the walk starts there.
  rSimResource comp;
  auto* child = new rTestLinkNode("C");
  comp.AddLastChild(child);
  child->AddFunctionality(new rTestBehaviour("only"));
  auto first = comp.FuncBegin();
  EXPECT_STREQ(first->GetName(), "only");
  EXPECT_EQ(first.GetNode(), child);
  EXPECT_TRUE(first.Valid());

  Tree t;
  auto a = t.comp->FuncBegin();
  auto b = a + 2;
  EXPECT_STREQ(NameOf(&*a), "b1");  // + leaves the iterator where it was
  EXPECT_STREQ(NameOf(&*b), "b3");
  EXPECT_STREQ(NameOf(&a[3]), "b4");
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a > b);
  EXPECT_FALSE(a <= b);
  EXPECT_EQ(b - a, -1);
  EXPECT_EQ(a.GetPos(), -1);
  auto old = b++;
  EXPECT_STREQ(NameOf(&*old), "b3");
  EXPECT_STREQ(NameOf(&*b), "b4");
  b -= 3;
  EXPECT_STREQ(NameOf(&*b), "b1");
  // Past the last and before the first is one and the same end.
  EXPECT_TRUE(t.comp->FuncBegin() + 5 == t.comp->FuncEnd());
  EXPECT_TRUE(t.comp->FuncBegin() - 1 == t.comp->FuncEnd());
  EXPECT_TRUE(t.comp->FuncEnd() + 1 == t.comp->FuncBegin());
}

TEST(ResourceResolvers, NodesByNameAndId) {
  Tree t;
  rPointerResolver& r = *t.comp->GetNodeResolver();
  // Before numbering every node has id 0, which resolves to nothing.
  EXPECT_EQ(r.ResolveID(0), nullptr);

  t.comp->RenumberNodes();  // Comp 1, P 2, L 3, N 4, NL 5, Q 6
  struct Case {
    const char* name;
    unsigned id;
    rSimNode* expected;
  };
  const Case cases[] = {
      {"Comp", 1, t.comp.get()}, {"P", 2, t.plain}, {"L", 3, t.link}, {"Q", 6, t.last},
      {"N", 4, nullptr},  // the nested component and its nodes are its own
      {"NL", 5, nullptr}, {"nobody", 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.ResolveName(c.name), static_cast<void*>(c.expected));
    EXPECT_EQ(r.ResolveID(c.id), static_cast<void*>(c.expected));
  }
  EXPECT_EQ(r.ResolveName(nullptr), nullptr);
  EXPECT_EQ(r.ResolveID(0), nullptr);
  EXPECT_EQ(r.GetID(static_cast<rSimNode*>(t.link)), 3u);
  EXPECT_EQ(r.GetID(nullptr), 0u);
  EXPECT_STREQ(r.GetName(nullptr).c_str(), "");
  EXPECT_EQ(EntryNames(r), (std::vector<std::string>{"Comp", "P", "L", "Q"}));

  t.comp->ResetNodeNumbering();
  EXPECT_EQ(r.ResolveID(6), nullptr);
}

TEST(ResourceResolvers, UnnamedComponentIsFoundByItsDefaultName) {
  rSimResource comp;
  comp.SetClassName("Conveyor");
  comp.RenumberNodes();
  rPointerResolver& r = *comp.GetNodeResolver();
  void* self = static_cast<rSimNode*>(&comp);
  EXPECT_STREQ(r.GetName(self).c_str(), "Conveyor#1");
  EXPECT_EQ(r.ResolveName("Conveyor#1"), self);
  comp.ResetNodeNumbering();
}

TEST(ResourceResolvers, BehavioursByNameAndId) {
  Tree t;
  rPointerResolver& r = *t.comp->GetFunctionalityResolver();
  auto* b1 = static_cast<rFunctionality*>(r.ResolveName("b1"));
  auto* b4 = static_cast<rFunctionality*>(r.ResolveName("b4"));
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(b4, nullptr);
  // Ids count from 1 per component in adding order; a nested component
  // counts its own.
  EXPECT_EQ(b1->GetId(), 1);
  EXPECT_EQ(b4->GetId(), 3);
  EXPECT_EQ(r.ResolveID(1), b1);
  EXPECT_EQ(r.ResolveID(3), b4);
  EXPECT_EQ(r.ResolveID(0), nullptr);
  EXPECT_EQ(r.ResolveName("n1"), nullptr);
  EXPECT_EQ(r.ResolveName("n2"), nullptr);
  auto* n1 = static_cast<rFunctionality*>(t.nested->GetFunctionalityResolver()->ResolveName("n1"));
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->GetId(), 1);
  EXPECT_EQ(r.ResolveID(1), b1);  // not the nested component's 1
  EXPECT_STREQ(r.GetName(b4).c_str(), "b4");
  EXPECT_EQ(r.GetID(b4), 3u);
  EXPECT_EQ(r.GetID(nullptr), 0u);

  // An unnamed behaviour never matches a name and is listed with "".
  auto* unnamed = new rTestBehaviour();
  t.comp->AddFunctionality(unnamed);
  EXPECT_STREQ(r.GetName(static_cast<rFunctionality*>(unnamed)).c_str(), "");
  EXPECT_EQ(r.ResolveName(""), nullptr);

  std::vector<std::string> listed = EntryNames(r);
  EXPECT_EQ(listed, (std::vector<std::string>{"b1", "b2", "", "b3", "b4", "b5"}));
}

TEST(ResourceResolvers, RenumberingHandsOutBehaviourIdsAgainFromOne) {
  Tree t;
  rSimResource& comp = *t.comp;
  rFunctionality* b2 = static_cast<rFunctionality*>(comp.GetFunctionalityResolver()->ResolveName("b2"));
  std::unique_ptr<rFunctionality> b1(comp.RemoveFunctionality(comp.Functionalities().head));
  EXPECT_STREQ(b1->GetName(), "b1");
  EXPECT_EQ(b2->GetId(), 2);
  EXPECT_EQ(comp.FindUniqueFunctionalityId(), 5);  // b1 b2 b4 b5 had 1 to 4

  comp.RenumberFunctions();
  // b2 b3(plain node: no component) b4 b5 in walk order.
  EXPECT_EQ(b2->GetId(), 1);
  EXPECT_EQ(comp.GetFunctionalityResolver()->ResolveID(2), comp.GetFunctionalityResolver()->ResolveName("b4"));
  EXPECT_EQ(comp.GetFunctionalityResolver()->ResolveID(3), comp.GetFunctionalityResolver()->ResolveName("b5"));
  EXPECT_EQ(comp.FindUniqueFunctionalityId(), 4);
}

TEST(ResourceResolvers, VariablesByNameAndOneBasedPosition) {
  rSimResource comp;
  auto* speed = new rTVariable<double>("Speed");
  auto* count = new rTVariable<int>("Count");
  comp.GetVariableSpace()->Add(speed);
  comp.GetVariableSpace()->Add(count);
  rPointerResolver& r = *comp.GetVariableResolver();

  EXPECT_EQ(r.ResolveName("Count"), static_cast<rVariable*>(count));
  EXPECT_EQ(r.ResolveName("Missing"), nullptr);
  EXPECT_EQ(r.ResolveName(nullptr), nullptr);
  EXPECT_EQ(r.ResolveID(1), static_cast<rVariable*>(speed));
  EXPECT_EQ(r.ResolveID(2), static_cast<rVariable*>(count));
  EXPECT_EQ(r.ResolveID(0), nullptr);
  EXPECT_EQ(r.ResolveID(3), nullptr);
  EXPECT_EQ(r.GetID(static_cast<rVariable*>(count)), 2u);
  EXPECT_STREQ(r.GetName(static_cast<rVariable*>(speed)).c_str(), "Speed");
  EXPECT_STREQ(r.GetName(nullptr).c_str(), "");

  rSimResource other;
  auto* foreign = new rTVariable<double>("Speed");
  other.GetVariableSpace()->Add(foreign);
  EXPECT_EQ(r.GetID(static_cast<rVariable*>(foreign)), ~0u);

  EXPECT_EQ(EntryNames(r), (std::vector<std::string>{"Speed", "Count"}));
  std::vector<int> ids;
  for (auto it = r.Begin(), end = r.End(); it != end; ++it) ids.push_back(it->GetID());
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
}

TEST(ResourceResolvers, FeaturesOfTheOwnNodesClasses) {
  Tree t;
  auto* frame = new rTransformFeature();
  frame->SetName("Frame");
  frame->SetId(7);
  t.comp->Class()->SetFeatureTree(frame, t.comp.get());
  auto* linkFeature = new rTransformFeature();
  linkFeature->SetName("LinkFrame");
  linkFeature->SetId(8);
  t.link->Class()->SetFeatureTree(linkFeature, t.link);
  auto* hidden = new rTransformFeature();
  hidden->SetName("Hidden");
  hidden->SetId(9);
  t.nested->Class()->SetFeatureTree(hidden, t.nested);
  // Q shares L's class: its features come twice, once per node.
  t.last->cls = t.link->cls;

  rPointerResolver& r = *t.comp->GetFeatureResolver();
  EXPECT_EQ(r.ResolveName("Frame"), static_cast<rFeatureNode*>(frame));
  EXPECT_EQ(r.ResolveName("LinkFrame"), static_cast<rFeatureNode*>(linkFeature));
  EXPECT_EQ(r.ResolveID(8), static_cast<rFeatureNode*>(linkFeature));
  EXPECT_EQ(r.ResolveName("Hidden"), nullptr);
  EXPECT_EQ(r.ResolveID(9), nullptr);
  EXPECT_EQ(r.ResolveID(0), nullptr);
  EXPECT_EQ(r.GetID(static_cast<rFeatureNode*>(frame)), 7u);
  EXPECT_EQ(r.GetID(nullptr), 0u);

  // Each own node: the root feature of its class, then the tree.
  std::vector<std::string> names = EntryNames(r);
  EXPECT_EQ(names, (std::vector<std::string>{"Root", "Frame", "Root", "Root", "LinkFrame", "Root", "LinkFrame"}));
  auto begin = t.comp->FeatureBegin();
  auto end = t.comp->FeatureEnd();
  EXPECT_FALSE(begin == end);
  int steps = 0;
  for (auto it = begin; it != end; ++it) ++steps;
  EXPECT_EQ(steps, 7);
}

TEST(ResourceResolvers, FilterResolversOverTheComponent) {
  Tree t;
  auto* port = new rSimInterface();
  port->SetName("Port");
  t.comp->AddFunctionality(port);

  rTFilterPtrResolver<rFunctionality> all(t.comp->GetFunctionalityResolver());
  EXPECT_EQ(EntryNames(all), EntryNames(*t.comp->GetFunctionalityResolver()));
  EXPECT_EQ(all.ResolveName("b2"), t.comp->GetFunctionalityResolver()->ResolveName("b2"));

  rTFilterPtrResolver<rSimInterface, rFunctionality> interfaces(t.comp->GetFunctionalityResolver());
  EXPECT_EQ(EntryNames(interfaces), (std::vector<std::string>{"Port"}));
  EXPECT_EQ(interfaces.ResolveName("b1"), nullptr);
  EXPECT_EQ(interfaces.ResolveName("Port"), static_cast<void*>(port));

  rTFilterPtrResolver<rSimNode> nodes(t.comp->GetNodeResolver());
  EXPECT_EQ(EntryNames(nodes), (std::vector<std::string>{"Comp", "P", "L", "Q"}));
}

// The resolvers follow the component's life: invalid when built, valid
// after a resolve, and their clients are let go when the component dies.
TEST(ResourceResolvers, ValidityAndClientsOverTheComponentsLife) {
  auto comp = std::make_unique<rSimResource>();
  EXPECT_FALSE(comp->GetNodeResolver()->IsValid());
  EXPECT_FALSE(comp->GetFunctionalityResolver()->IsValid());
  EXPECT_FALSE(comp->GetFeatureResolver()->IsValid());
  EXPECT_FALSE(comp->GetVariableResolver()->IsValid());
  comp->ResolveFunctions();
  EXPECT_TRUE(comp->GetNodeResolver()->IsValid());
  EXPECT_TRUE(comp->GetFunctionalityResolver()->IsValid());
  EXPECT_TRUE(comp->GetFeatureResolver()->IsValid());
  EXPECT_TRUE(comp->GetVariableResolver()->IsValid());

  rTFilterPtrResolver<rSimNode> filter(comp->GetNodeResolver());
  EXPECT_TRUE(filter.IsValid());
  comp.reset();
  EXPECT_EQ(filter.GetResolver(), nullptr);
  EXPECT_FALSE(filter.IsValid());
}

// A behaviour refers to others of its component by name and by "#id"; the
// references are written, read back, and resolved once the component
// resolves its behaviours.
TEST(ResourceResolvers, BehaviourReferencesResolveAfterARead) {
  rTestLoaders loaders;
  std::string text;
  {
    rSimResource comp;
    comp.SetName("Cell");
    auto* source = new rTestBehaviour("Source");
    auto* sink = new rTestBehaviour("Sink");
    auto* unnamed = new rTestBehaviour();
    comp.AddFunctionality(source);
    comp.AddFunctionality(sink);
    comp.AddFunctionality(unnamed);
    comp.ResolveFunctions();
    source->target.Set(sink);
    sink->target.Set(unnamed);  // a nameless target is stored as its id
    EXPECT_STREQ(source->target.GetReferenceText().c_str(), "Sink");
    EXPECT_STREQ(sink->target.GetReferenceText().c_str(), "#3");
    text = WriteNodeText(&comp);
  }
  std::unique_ptr<rSimNode> read = ReadNodeText(text);
  ASSERT_NE(read, nullptr);
  auto* comp = dynamic_cast<rSimResource*>(read.get());
  ASSERT_NE(comp, nullptr);
  comp->ResolveFunctions();
  comp->FinalizeFunctions();

  auto* source = dynamic_cast<rTestBehaviour*>(comp->FindFunctionality("Source"));
  auto* sink = dynamic_cast<rTestBehaviour*>(comp->FindFunctionality("Sink"));
  ASSERT_NE(source, nullptr);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(source->target.Get(), sink);
  auto* third = static_cast<rFunctionality*>(comp->GetFunctionalityResolver()->ResolveID(3));
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, sink);
  EXPECT_EQ(sink->target.Get(), third);
  // A behaviour never resolves itself.
  EXPECT_EQ(source->GetFunctionalityResolver()->ResolveName("Source"), nullptr);
}

}  // namespace

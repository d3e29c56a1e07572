// "simCheckFeatureName" and the creation of behaviours by type name
// ("CreateGenericFunctionality"): names made unique with "_<n>" within one
// component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "componentdesk.h"
#include "rt/rtcmdevent.h"
#include "scene/rmaterial.h"
#include "service/rfeatures.h"
#include "simulation/commands/rcheckfeaturenamecommand.h"
#include "simulation/commands/rfunctionalitycreatecommand.h"
#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

using layoutfx::AddComponent;

// Adds the two name checks and the creation command to the selection desk. The commands are
// members of this struct while the manager comes from the base, so the commands are destroyed
// first; that is why the destructor body calls Abort, at a point where all three still exist.
struct FeatureNameDesk : componentfx::SelectionDesk {
  FeatureNameDesk() {
    manager.RegisterCommand("simCheckFeatureName", &checkFeature);
    manager.RegisterCommand("simCheckFunctionalityName", &checkBehaviour);
    manager.RegisterCommand("simCreateFunctionality", &create);
  }
  ~FeatureNameDesk() { manager.Abort(); }
  // A feature of that name under the feature tree of node's class.
  static rFeatureNode* AddFeature(rSimNode* node, const char* name) {
    // The tree hangs on the node's class, not on the node. The first call for a class makes a root
    // named "Tree", later calls append to that same root, so each class used here contributes one
    // extra feature name.
    rSimNodeClass* cls = node->Class();
    if (!cls->GetFeatureTree()) {
      auto* tree = new rTransformFeature;
      tree->SetName("Tree");
      cls->SetFeatureTree(tree, node);
    }
    auto* f = new rTransformFeature;
    f->SetName(name);
    cls->GetFeatureTree()->AddLastChild(f);
    return f;
  }
  void Check(rFeatureNode* f) {
    // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on to its own
    // checks.
    ASSERT_TRUE(manager.Execute("simCheckFeatureName", 3, new rTEventParam1<rFeatureNode*>(f)));
  }

  rCheckFeatureNameCommand checkFeature;
  rCheckFunctionalityNameCommand checkBehaviour;
  rFunctionalityCreateCommand create;
};

}  // namespace

// The checked feature is always added last, after the names it may clash with. For the first case
// the component then holds Frame, Frame_2 and Frame: Frame is taken, Frame_2 is taken, so the
// checked one becomes Frame_3.
TEST(CheckFeatureNameCommand, AppendsTheFirstFreeSuffixWithinTheComponent) {
  struct Case {
    std::vector<const char*> others;  // features of the component's root node
    std::vector<const char*> onLink;  // features of a link of the same component
    const char* name;
    const char* expected;
  } cases[] = {
      {{"Frame", "Frame_2"}, {}, "Frame", "Frame_3"},
      {{"Frame_2"}, {}, "Frame_2", "Frame_2_2"},  // a suffix is not read back
      {{"Frame"}, {}, "frame", "frame"},          // case counts
      {{"Frame"}, {}, "Other", "Other"},
      {{}, {"Frame"}, "Frame", "Frame_2"},  // the link's features count too
      {{"Tree"}, {}, "Tree", "Tree_2"},     // the tree root is a feature as well; equal names count once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureNameDesk d;
    rSimResource* r = AddComponent(d.World(), "Robot");
    auto* link = new rSimLink;
    // The link must hang below the component before the check, because the fifth case expects a
    // name on the link to clash with one on the root node.
    r->AddLastChild(link);
    for (const char* n : c.others) d.AddFeature(r, n);
    for (const char* n : c.onLink) d.AddFeature(link, n);
    rFeatureNode* f = d.AddFeature(r, c.name);
    // The check looks for the feature through the node selection, so the component has to be
    // selected first; without this line the name would stay as it is.
    d.nodeSelection.SetCurrentNode(r);
    d.Check(f);
    // In the "Tree" case three features carry that name: the root, the one from others and the
    // checked one. The result is still Tree_2, since the suffix depends on which names are free
    // and not on how many are equal.
    EXPECT_EQ(f->GetName().Str(), c.expected);
  }
}

// One feature with a real duplicate is checked under changing selections, so an unchanged name can
// only come from the selection and not from a lack of clashes.
TEST(CheckFeatureNameCommand, AFeatureOutsideTheSelectedNodesKeepsItsName) {
  FeatureNameDesk d;
  rSimResource* r = AddComponent(d.World(), "Robot");
  rSimResource* other = AddComponent(d.World(), "Other");
  d.AddFeature(r, "Frame");
  rFeatureNode* f = d.AddFeature(r, "Frame");
  d.nodeSelection.SetCurrentNode(other);
  d.Check(f);
  EXPECT_EQ(f->GetName().Str(), "Frame");
  d.nodeSelection.SetCurrentNode(nullptr);
  d.Check(f);
  EXPECT_EQ(f->GetName().Str(), "Frame");
  // A null feature has to pass through the command with Execute still returning true.
  d.Check(nullptr);

  // Among several selected nodes the one that holds it is found.
  d.nodeSelection.SetCurrentNode(other);
  // AddNode extends the selection set by SetCurrentNode, so the feature's component comes second
  // here and the search must go past the first node.
  d.nodeSelection.AddNode(r);
  d.Check(f);
  EXPECT_EQ(f->GetName().Str(), "Frame_2");
}

TEST(FunctionalityCreateCommand, AddsToTheFirstSelectedNodeNamedWithoutBlanks) {
  FeatureNameDesk d;
  rSimResource* first = AddComponent(d.World(), "First");
  rSimResource* second = AddComponent(d.World(), "Second");
  auto run = [&](const char* type) {
    return d.manager.Execute("simCreateFunctionality", 3, new rTEventParam1<const char*>(type));
  };
  d.nodeSelection.SetCurrentNode(first);
  d.nodeSelection.AddNode(second);
  // Two runs of the same type give the second behaviour a clash with the first, which brings out
  // the "_2" suffix.
  ASSERT_TRUE(run("rSimContainer"));
  ASSERT_TRUE(run("rSimContainer"));
  std::vector<std::string> names;
  for (auto it = first->FuncBegin(); !it.AtEnd(); ++it) {
    names.push_back((*it).GetName());
    EXPECT_EQ((*it).GetNode(), first);
  }
  // The friendly name can be null, in which case the type name is expected. Taking it from the
  // class keeps the test independent of the wording registered for it.
  std::string display = rFunctionality::GetFriendlyName("rSimContainer") ? rFunctionality::GetFriendlyName("rSimContainer")
                                                                          : "rSimContainer";
  // Blanks go before the suffix is added: a friendly name "My Part" would be expected as MyPart
  // and then MyPart_2.
  std::erase(display, ' ');
  EXPECT_EQ(names, (std::vector<std::string>{display, display + "_2"}));
  EXPECT_TRUE(second->FuncBegin().AtEnd()) << "only the first selected node gets it";

  d.lastError.clear();
  ASSERT_TRUE(run("NoSuchBehaviour"));
  EXPECT_EQ(d.lastError, "Cannot create unknown Behaviour Instance(NoSuchBehaviour)");
  // The unknown type must not leave a half-made entry behind: the two behaviours from the earlier
  // runs are still the only ones.
  int count = 0;
  for (auto it = first->FuncBegin(); !it.AtEnd(); ++it) ++count;
  EXPECT_EQ(count, 2);

  // Nothing selected: nothing happens and nothing is reported.
  d.nodeSelection.SetCurrentNode(nullptr);
  d.lastError.clear();
  ASSERT_TRUE(run("rSimContainer"));
  EXPECT_TRUE(d.lastError.empty());
  // The command's own name differs from the key it was registered and executed under.
  EXPECT_STREQ(d.create.GetName().c_str(), "CreateGenericFunctionality");
}

// Unlike the feature check, nothing is selected here: the command has to reach the component from
// the behaviour it is given.
TEST(CheckFunctionalityNameCommand, AppendsTheFirstFreeSuffixAmongTheComponentsBehaviours) {
  struct Case {
    std::vector<const char*> others;  // behaviours on the component's root node
    std::vector<const char*> onLink;  // behaviours on a link of the same component
    const char* name;
    const char* expected;
  } cases[] = {
      {{"Gripper", "Gripper_2"}, {}, "Gripper", "Gripper_3"},
      {{"Gripper_2"}, {}, "Gripper_2", "Gripper_2_2"},
      {{"Frame"}, {}, "frame", "frame"},
      {{}, {"Gripper"}, "Gripper", "Gripper_2"},
      {{"Other"}, {}, "Gripper", "Gripper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureNameDesk d;
    rSimResource* r = AddComponent(d.World(), "Robot");
    auto* link = new rSimLink;
    r->AddLastChild(link);
    auto add = [](rSimNode* node, const char* name) {
      rFunctionality* f = rFunctionalityFactory().NewInstance("rSimContainer");
      node->AddFunctionality(f);
      // The name is set after the behaviour is added, so the case's name is the last one it
      // received before the check.
      f->SetName(name);
      return f;
    };
    for (const char* n : c.others) add(r, n);
    for (const char* n : c.onLink) add(link, n);
    rFunctionality* f = add(r, c.name);
    ASSERT_TRUE(d.manager.Execute("simCheckFunctionalityName", 3, new rTEventParam1<rFunctionality*>(f)));
    EXPECT_STREQ(f->GetName(), c.expected);
  }

  // A behaviour on no component keeps its name.
  FeatureNameDesk d;
  // No node takes this behaviour, so the test owns it. It is declared after the desk and therefore
  // destroyed before it.
  std::unique_ptr<rFunctionality> loose(rFunctionalityFactory().NewInstance("rSimContainer"));
  loose->SetName("Gripper");
  ASSERT_TRUE(d.manager.Execute("simCheckFunctionalityName", 3, new rTEventParam1<rFunctionality*>(loose.get())));
  EXPECT_STREQ(loose->GetName(), "Gripper");
}

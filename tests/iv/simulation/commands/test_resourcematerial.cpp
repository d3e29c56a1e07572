// "simSetResourceMaterial": the material the selected components share, and
// applying or taking away a material on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "componentdesk.h"
#include "cubemesh.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "simulation/commands/rsetresourcematerialcommand.h"
#include "simulation/resource/rsimattributeloader.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

using layoutfx::AddComponent;

// Keeps the command registered under the name the tests execute, on top of the desk's own manager,
// world and selection.
struct MaterialDesk : componentfx::SelectionDesk {
  MaterialDesk() { manager.RegisterCommand("simSetResourceMaterial", &command); }
  // Members are destroyed before the base class, so a run still open is ended here, while the
  // command it uses still exists.
  ~MaterialDesk() { manager.Abort(); }
  // The attribute goes on the component's class, not on the component, so whatever shares that
  // class is painted too. A null material adds no attribute at all.
  rSimResource* Painted(const char* name, rMaterial* material) {
    rSimResource* r = AddComponent(World(), name);
    if (material) {
      auto* a = new rSimApplyMaterialAttribute();
      a->GetMaterialVariable()->SetValue(material);
      r->Class()->Attributes().AddTail(a);
    }
    return r;
  }
  // The selection has to be set before Open, since the name is read for what is selected at that
  // point.
  std::string Shared(const std::vector<rSimNode*>& nodes) {
    Select(nodes);
    command.Open();
    return command.GetCurrentMaterialName();
  }
  rSetResourceMaterialCommand command;
};

// Null when the node's class carries no such attribute, which the tests read as unpainted.
rSimApplyMaterialAttribute* PaintOf(rSimNode* n) {
  return dynamic_cast<rSimApplyMaterialAttribute*>(n->FindAttributeType("rSimApplyMaterialAttribute"));
}

}  // namespace

TEST(SetResourceMaterialCommand, NamesTheMaterialTheCarriersShare) {
  MaterialDesk d;
  rTSmartRefPtr<rMaterial> red = new rMaterial("Red"), blue = new rMaterial("Blue");
  rSimResource* a1 = d.Painted("A1", red.Get());
  rSimResource* bare = d.Painted("Bare", nullptr);
  rSimResource* a2 = d.Painted("A2", red.Get());
  rSimResource* b = d.Painted("B", blue.Get());
  // An apply-material attribute that holds no material.
  rSimResource* unpainted = d.Painted("Unpainted", nullptr);
  unpainted->Class()->Attributes().AddTail(new rSimApplyMaterialAttribute());
  // Two reds with a bare one between them give "Red"; adding the blue one makes the names differ,
  // and the result is empty, the same as for no material at all.
  struct Case {
    std::vector<rSimNode*> selected;
    const char* name;
  } cases[] = {
      {{a1, bare, a2}, "Red"},  // a component without a material does not count
      {{bare, a1}, "Red"},
      {{a1, bare, a2, b}, ""},
      {{bare}, ""},
      {{unpainted, a1}, "Red"},  // an attribute without a material names none
      {{unpainted, a1, b}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(d.Shared(c.selected), c.name) << c.selected.size() << " selected";
}

TEST(SetResourceMaterialCommand, ApplyPaintsOnlyTheSelectedComponentAndNullTakesThePaintAway) {
  MaterialDesk d;
  rTSmartRefPtr<rMaterial> red = new rMaterial("Red");
  rSimResource* a = d.Painted("A", nullptr);
  // A second component of the same class, as a pasted copy is.
  rSimNode* twin = a->SharedCloneTree(nullptr, false);
  d.World()->AddLastChild(twin);
  // Without a shared class to begin with, the later check that the classes differ would prove
  // nothing.
  ASSERT_EQ(twin->Class(), a->Class());
  ASSERT_TRUE(d.manager.Execute("simSetResourceMaterial"));
  d.Select({a});
  // Building the scene may have set the flag, so it is cleared to tie the later check to
  // ApplyMaterial alone.
  d.manager.ClearWorldModified();

  d.command.ApplyMaterial(red.Get());
  EXPECT_NE(a->Class(), twin->Class()) << "made unique before it is painted";
  ASSERT_NE(PaintOf(a), nullptr);
  EXPECT_EQ(PaintOf(a)->GetMaterial(), red.Get());
  EXPECT_EQ(PaintOf(a)->GetInheritance(), rMaterial::InheritToSameLevel);
  // The twin still uses the old class, so the attribute must have gone onto the new one.
  EXPECT_EQ(PaintOf(twin), nullptr);
  EXPECT_STREQ(d.command.GetCurrentMaterialName(), "Red");
  EXPECT_TRUE(d.manager.IsWorldModified()) << "the change must be saved";

  // Again: the one attribute is reused.
  d.command.ApplyMaterial(red.Get());
  int count = 0;
  // The class began without attributes, so counting every kind still gives 1 after two applies.
  for (rSimAttribute* at = a->Class()->Attributes().head; at; at = rTDLinkList<rSimAttribute>::Next(at)) ++count;
  EXPECT_EQ(count, 1);

  d.command.ApplyMaterial(nullptr);
  EXPECT_EQ(PaintOf(a), nullptr);
  EXPECT_STREQ(d.command.GetCurrentMaterialName(), "");
}

TEST(SetResourceMaterialCommand, NullOnAnUnpaintedSharedComponentStillMakesItUnique) {
  MaterialDesk d;
  rSimResource* a = d.Painted("A", nullptr);
  rSimNode* twin = a->SharedCloneTree(nullptr, false);
  d.World()->AddLastChild(twin);
  ASSERT_TRUE(d.manager.Execute("simSetResourceMaterial"));
  d.Select({a});
  d.manager.ClearWorldModified();
  // There is no attribute to remove: the class is split from the twin's all the same, yet the
  // world does not count as modified.
  d.command.ApplyMaterial(nullptr);
  EXPECT_NE(a->Class(), twin->Class());
  EXPECT_EQ(PaintOf(a), nullptr);
  EXPECT_FALSE(d.manager.IsWorldModified());
}

// A static component that leaves the model during a run is back in its
// place, under its old parent and at its old location, after the top
// object's Reset.
#include <gtest/gtest.h>

#include "foundation/rmatrix.h"
#include "scene/rtransforms.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnodememento.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.TranslateAbs(x, y, z);
  return m;
}

TEST(StaticComponentRestore, ResetPutsTheComponentBackInItsPlace) {
  enum Way { LeftThroughAPort, TakenOutOfTheTree };
  for (Way way : {LeftThroughAPort, TakenOutOfTheTree}) {
    SCOPED_TRACE(way == LeftThroughAPort ? "left through a port" : "taken out of the tree");
    Kinetra sim;
    sim.SetAnimation(false);
    rSimWorld* world = sim.GetWorld();
    // The box stands first under the world, the conveyor after it; the
    // conveyor's container has an unconnected output, so a part it sends on
    // leaves the model.
    auto* box = new rSimResource;
    box->SetName("Box");
    box->Transform()->SetLocalMatrix(At(100, 50, 0));
    auto* conveyor = new rSimResource;
    conveyor->SetName("Conveyor");
    conveyor->Transform()->SetLocalMatrix(At(0, 500, 0));
    auto* container = new rSimContainer;
    conveyor->AddFunctionality(container);
    world->AddLastChild(box);
    world->AddLastChild(conveyor);

    sim.Run(10);
    ASSERT_TRUE(box->IsStatic());
    if (way == LeftThroughAPort) {
      conveyor->Grab(box, container, 0.0);
      ASSERT_EQ(box->GetParent(), conveyor);
      box->Schedule(rSimEvent::Transfer, 1.0);
      while (sim.Simulate()) {
      }
    } else {
      box->Transform()->SetLocalMatrix(At(7, 7, 7));
      box->Detach();
      sim.AddDestroyedStaticComponent(box);
    }
    ASSERT_EQ(sim.GetDestroyedStaticComponents().Count(), 1);
    EXPECT_EQ(sim.GetDestroyedStaticComponents()[0], box);
    EXPECT_NE(world->GetFirstChild(), box);

    sim.Reset();
    EXPECT_EQ(sim.GetDestroyedStaticComponents().Count(), 0);
    EXPECT_EQ(box->GetParent(), world);
    EXPECT_EQ(world->GetFirstChild(), box);
    EXPECT_EQ(box->GetNextSibling(), conveyor);
    EXPECT_EQ(box->Transform()->GetLocalMatrix(), At(100, 50, 0));
    EXPECT_EQ(conveyor->GetFirstChild(), nullptr);
    EXPECT_TRUE(box->IsStatic());

    // The next run takes the state again and a second reset keeps it.
    sim.Run(10);
    sim.Reset();
    EXPECT_EQ(world->GetFirstChild(), box);
    EXPECT_EQ(box->Transform()->GetLocalMatrix(), At(100, 50, 0));
  }
}

}  // namespace

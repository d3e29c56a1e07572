// Objects deleted while others still refer to them: parts held by a
// container that dies first (with its component or with the top object), a
// static part parked in the top object whose former parent is deleted, and a
// behaviour deleted while another one follows it.
#include <gtest/gtest.h>

#include <memory>

#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A top object with a component "Cell" in its world.
struct Model {
  Model() : sim(std::make_unique<Kinetra>()), component(new rSimResource) {
    component->SetName("Cell");
    sim->GetWorld()->AddLastChild(component);
  }
  // A new part standing in the world.
  rSimResource* NewPart() {
    auto* part = new rSimResource;
    part->SetName("Part");
    sim->GetWorld()->AddLastChild(part);
    return part;
  }
  std::unique_ptr<Kinetra> sim;
  rSimResource* component;
};

TEST(Lifetimes, TopObjectDestroyedWhileItsWorldContainerHoldsAPart) {
  Model m;
  rSimResource* part = m.NewPart();
  part->SetEngine(m.sim->GetEngine());
  part->MoveToFunctionality(m.sim->GetWorldContainer(), static_cast<unsigned short>(0));
  ASSERT_EQ(part->GetHolder(), m.sim->GetWorldContainer());
  ASSERT_TRUE(m.sim->GetWorldContainer()->Contains(part));
  // The part is deleted with the world; nothing it refers to may be gone.
  m.sim.reset();
  SUCCEED();
}

TEST(Lifetimes, ContainerDeletedWhileHoldingAPartThatLivesOn) {
  Model m;
  auto* container = new rSimContainer;
  m.component->AddFunctionality(container);
  rSimResource* part = m.NewPart();
  part->SetEngine(m.sim->GetEngine());
  part->MoveToFunctionality(container, static_cast<unsigned short>(0));
  ASSERT_EQ(part->GetHolder(), container);

  delete m.component->RemoveFunctionality(container);
  EXPECT_EQ(part->GetHolder(), nullptr);
  delete part;  // must not tell the dead container
  EXPECT_EQ(m.sim->GetWorld()->GetFirstChild(), m.component);
}

TEST(Lifetimes, ComponentWithContainerDeletedWhileItsPartIsQueued) {
  Model m;
  auto* container = new rSimContainer;
  m.component->AddFunctionality(container);
  rSimResource* part = m.NewPart();
  part->SetEngine(m.sim->GetEngine());
  part->MoveToFunctionality(container, static_cast<unsigned short>(0));
  // The part is on its way out of the container when the user deletes the
  // component that carries it.
  part->Schedule(rSimEvent::Transfer, 1.0);
  ASSERT_TRUE(part->IsScheduled());

  // A container hangs its parts under its node: the part goes with the
  // component, and its queued event with it.
  EXPECT_EQ(part->GetParent(), container->GetNode());
  delete m.component;

  m.sim->Run(5.0);
  for (int i = 0; i < 100 && m.sim->Simulate(); ++i) {
  }
  EXPECT_EQ(m.sim->GetStopState(), Kinetra::StopEnd);
}

// A part that claims to be static, as a placed component does.
class StaticPart : public rSimResource {
public:
  bool IsStatic() override { return true; }
};

TEST(Lifetimes, ResetAfterTheUserDeletedTheComponentAStaticPartLeftFrom) {
  Model m;
  auto* container = new rSimContainer;
  m.component->AddFunctionality(container);
  auto* box = new StaticPart;
  box->SetName("Box");
  m.sim->GetWorld()->AddLastChild(box);
  m.sim->Run(10);
  m.component->Grab(box, container, 0.0);
  box->Schedule(rSimEvent::Transfer, 1.0);
  while (m.sim->Simulate()) {
  }
  ASSERT_EQ(m.sim->GetDestroyedStaticComponents().Count(), 1);

  // The user deletes the component the box left the model from.
  delete m.component;
  m.sim->Reset();
  EXPECT_EQ(m.sim->GetDestroyedStaticComponents().Count(), 0);
}

TEST(Lifetimes, FollowedBehaviourDeletedBeforeTheLeaderIsSwitched) {
  Model m;
  auto* lead = new rSimContainer;
  auto* first = new rSimContainer;
  auto* second = new rSimContainer;
  for (rFunctionality* f : {static_cast<rFunctionality*>(lead), static_cast<rFunctionality*>(first),
                            static_cast<rFunctionality*>(second)})
    m.component->AddFunctionality(f);
  lead->AddSyncronized(first);
  lead->AddSyncronized(second);
  delete m.component->RemoveFunctionality(first);
  ASSERT_TRUE(lead->GetSyncronized());
  ASSERT_EQ(lead->GetSyncronized()->Count(), 1);
  EXPECT_EQ((*lead->GetSyncronized())[0], second);
  lead->Turn(false);  // reaches the survivor only, never the deleted one
  lead->RemoveSyncronized(second);
  EXPECT_EQ(lead->GetSyncronized(), nullptr);
}

}  // namespace

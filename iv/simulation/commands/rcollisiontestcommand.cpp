/*
 * Switches collision checking on and off and runs the test. A run that switches it on waits for
 * pointer events: moves mark the component under the pointer, and a press makes it the tested one
 * or ends checking. The enabled state and the tested component outlive the run, and CollisionTest
 * works from them on later calls, while the traverser keeps the highlighting between passes.
 */
#include "simulation/commands/rcollisiontestcommand.h"

#include "foundation/rtexthook.h"
#include "scene/rcollisiontraverser.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr int MarkFlag = 0x400;
constexpr int ComponentMask = 0xC000;  // components and links
constexpr int PickFilter = 20;         // faces and lines

// A null node is accepted, so callers can pass an empty marked_ or a pick that hit nothing.
void SetMark(rSimNode* node, bool on) {
  if (!node) return;
  on ? node->Visualization()->SetFlag(MarkFlag) : node->Visualization()->UnsetFlag(MarkFlag);
}
}  // namespace

rCollisionTestCommand::rCollisionTestCommand()
    : rCommand(SubStep), traverser_(std::make_unique<rCollisionTraverser>()) {
  blue_ = new rMaterial("CollisionBlue");
  blue_->SetAmbient(0.3f, 0.3f, 0.3f, 1.0f);
  blue_->SetDiffuse(0.2f, 0.2f, 0.85f, 1.0f);
  blue_->SetSpecular(0.9f, 0.9f, 0.9f, 1.0f);
  blue_->SetShininess(0.0f);
  yellow_ = new rMaterial("CollisionYellow");
  yellow_->SetAmbient(0.15f, 0.15f, 0.0f, 1.0f);
  yellow_->SetDiffuse(0.88f, 0.88f, 0.0f, 1.0f);
  yellow_->SetSpecular(0.5f, 0.5f, 0.0f, 1.0f);
  yellow_->SetShininess(0.0f);
  // The traverser marks nothing unless its display is on: the highlight is
  // the whole point of the test.
  traverser_->SetCollisionDisplay(true);
  // Both materials go to the traverser by slot, yellow in 0 and blue in 1; the members hold
  // references to them as well.
  traverser_->SetHilightMaterial(0, yellow_.Get());
  traverser_->SetHilightMaterial(1, blue_.Get());
  AddState(&rCollisionTestCommand::init_state);
}

rCollisionTestCommand::~rCollisionTestCommand() {
  // The command may be destroyed in the middle of a pick, which would leave the display flag set
  // on the marked node.
  SetMark(marked_.Get(), false);
}

void rCollisionTestCommand::Open() {
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  // Kept as the fallback scene for CollisionTest, for a tested component that gives no world root
  // other than itself.
  worldScene_ = root ? root->Visualization() : nullptr;
  tested_ = nullptr;
}

rSimResource* rCollisionTestCommand::GetTestedResource() const { return dynamic_cast<rSimResource*>(tested_.Get()); }

// Sets the state directly, without messages or a pick. The old highlighting is cleared first,
// since it belongs to the component tested before.
void rCollisionTestCommand::SetTestedResource(rSimResource* resource) {
  tested_ = resource;
  traverser_->ClearCollisionHilighting();
  enabled_ = resource != nullptr;
  SetChecked(enabled_);
}

// Acts as a toggle. Both directions drop the tested component, so after switching on nothing is
// tested until a press picks one.
void rCollisionTestCommand::init_state() {
  tested_ = nullptr;
  if (enabled_) {
    enabled_ = false;
    SetChecked(false);
    Message(rLocalText("Collision checking disabled"));
    traverser_->ClearCollisionHilighting();
    BatchRender();
    return;
  }
  enabled_ = true;
  SetChecked(true);
  Message(rLocalText("Select component to check for collisions"));
  ProcessEventMethod(&rCollisionTestCommand::process_events);
}

rSimNode* rCollisionTestCommand::PickAt(rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  // A null window fails here as well as one of another kind, because the cast gives null for both.
  if (!view) throw rCommandFailureException("r3dWindowData not defined");
  rDsgGroup* group = rSimNodeSelectCommand::PickGroupAtRadius(view, view->GetX(), view->GetY(), ComponentMask, PickFilter,
                                                                 appData_);
  return rSimNodeSelectCommand::NodeOf(group);
}

void rCollisionTestCommand::MarkResource(rSimResource* resource) {
  rSimNode* old = marked_.Get();
  // Pointer moves within one component end here, which spares a render for each of them.
  if (old == resource) return;
  SetMark(old, false);
  marked_ = resource;
  SetMark(resource, true);
  BatchRender();
}

void rCollisionTestCommand::process_events(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  const int type = event->GetType();
  // Other events leave the state waiting for the next one.
  if (type != rCommandEvent::Press && type != rCommandEvent::Move) return;
  if (window) window->UpdateCursor(event->GetX(), event->GetY());
  rSimNode* node = PickAt(window);
  rSimResource* component = node ? node->GetResource() : nullptr;
  if (type == rCommandEvent::Move) {
    MarkResource(component);
    return;
  }
  // The pick mark goes before the result is handled, so it does not stay on the component once
  // testing begins.
  MarkResource(nullptr);
  if (component) {
    tested_ = component;
    traverser_->ClearCollisionHilighting();
    const char* name = component->GetName(nullptr);
    Message(rLocalText("Collision checking enabled") + ": " + (name ? name : ""));
  } else {
    // A click on nothing (or on a node outside any component) ends checking.
    tested_ = nullptr;
    enabled_ = false;
    Message(rLocalText("Collision checking disabled"));
    SetChecked(false);
  }
  // The click was the pick: its release must not select what lies under it.
  if (rCommandManager* manager = GetCommandManager()) manager->CancelNextClick();
  // Ends the pick but not the checking: enabled_ and tested_ keep their values.
  SetNextState(nullptr);
}

// Tests against the world first, then the component against itself, both between one Begin and End
// pair so that they form a single pass.
void rCollisionTestCommand::CollisionTest() {
  if (!enabled_) return;
  rSimNode* tested = tested_.Get();
  // enabled_ stays true here, so the switch remains checked while no component is tested.
  if (!tested) {
    // The tested component died: the marks it left on others go too.
    traverser_->ClearCollisionHilighting();
    return;
  }
  rDsgNode* scene = tested->Visualization();
  rSimNode* world = tested->GetWorldRootNode();
  // A component that is its own root would be tested against its own scene, so the scene found in
  // Open is used instead. Without either scene the self test still runs.
  rDsgNode* worldScene = world && world != tested ? world->Visualization() : worldScene_;
  traverser_->BeginCollisionTesting();
  if (worldScene) traverser_->Traverse(scene, true, worldScene, true, 0.0);
  traverser_->SelfTraverse(scene, false, 0.0);
  traverser_->EndCollisionTesting();
}

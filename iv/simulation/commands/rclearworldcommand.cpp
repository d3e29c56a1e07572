#include "simulation/commands/rclearworldcommand.h"

#include <vector>

#include "foundation/rtexthook.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

rClearWorldCommand::rClearWorldCommand() : rCommand(Interactive) {
  // The command clears the world-modified flag itself; the manager must not
  // set it again after the run, or an empty world would ask to be saved.
  SetDoesNotChangeWorld(true);
  AddState(&rClearWorldCommand::StartState);
}

rClearWorldCommand::~rClearWorldCommand() = default;

void rClearWorldCommand::StartState() {
  rProgressContext::Instance progress(rLocalText("Clearing World..."), false, false);
  auto* app = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rCommandManager* manager = GetCommandManager();
  if (manager) {
    manager->ClearUndoBuffer();
    manager->ClearWorldModified();
  }

  // Listeners hear of each component, parents before children, while the
  // tree is still whole.
  Kinetra* sim = app ? app->GetSimulation() : nullptr;
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  if (!root && sim) root = sim->GetWorld();
  if (world && root) {
    std::vector<rSimResource*> components;
    for (rSimNode* c = root->GetFirstChild(); c; c = c->GetNextSibling()) c->Walk(rSimResource::CollectInto, &components);
    for (rSimResource* r : components) world->GetResourceRemovedEvent().Signal(r);
  }

  rSelectionPool* pool = manager ? manager->GetSelectionPool() : nullptr;
  if (rASSERT(pool)) pool->ClearAllSelections();

  if (sim) {
    sim->ClearWorld();
  } else if (root) {
    while (rSimNode* child = root->GetFirstChild()) delete child;
  }

  if (world) {
    world->GetLayoutUri().SetValue(rUri());
    world->GetComponentData() = nullptr;
    world->GetInfoObject()->Clear();
    world->GetResourceChangedEvent().Signal(nullptr);
  }
  BatchRender();
}

/*
 * Empties the world for a load by moving its top-level nodes and layout data into this object,
 * then ends in one of two ways: Restore puts them back, Discard announces and deletes them. The
 * active flag guards both, so the first one called settles the matter, and the destructor restores
 * only when neither has run.
 */
#include "simulation/commands/rworldparking.h"

#include "foundation/rassert.h"
#include "rt/rtcmdevent.h"
#include "service/rapplicationdata.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "service/rselection.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

rWorldParking::rWorldParking(rCommand& command) : command_(command) {
  world_ = dynamic_cast<rSimWorldSelection*>(command.GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* root = world_ ? world_->GetWorldRootNode() : nullptr;
  // Leaving here keeps active_ false, so Restore and Discard return before they touch a null
  // world_.
  if (!rASSERT(root)) return;
  auto* application = dynamic_cast<KinetraApplicationData*>(command.GetSelectionClass(rApplicationData::ClassID));
  if (Kinetra* simulation = application ? application->GetSimulation() : nullptr) simulation->Reset();
  if (rCommandManager* manager = command.GetCommandManager())
    if (rSelectionPool* pool = manager->GetSelectionPool()) pool->ClearAllSelections();

  // Each Detach makes the next sibling the first child, so the loop ends with an empty root and
  // parked_ in the original order.
  while (rSimNode* child = root->GetFirstChild()) {
    child->Detach();
    parked_.push_back(child);
  }
  address_ = world_->GetLayoutUri().GetValue();
  record_ = world_->GetComponentData();
  info_ = *world_->GetInfoObject();
  // The world's own values are emptied only after the copies above are taken.
  world_->GetLayoutUri().SetValue(rUri());
  world_->GetComponentData() = nullptr;
  world_->GetInfoObject()->Clear();
  active_ = true;
}

rWorldParking::~rWorldParking() {
  if (active_) Restore();
}

void rWorldParking::Restore() {
  if (!active_) return;
  active_ = false;
  rSimNode* root = world_->GetWorldRootNode();
  for (rSimNode* node : parked_) root->AddLastChild(node);
  parked_.clear();
  world_->GetLayoutUri().SetValue(address_);
  world_->GetComponentData() = record_;
  *world_->GetInfoObject() = info_;
  // Signalled once nodes, address, record and information are all back, so listeners meet the
  // complete old layout.
  world_->GetResourceChangedEvent().Signal(nullptr);
  auto* application = dynamic_cast<KinetraApplicationData*>(command_.GetSelectionClass(rApplicationData::ClassID));
  if (Kinetra* simulation = application ? application->GetSimulation() : nullptr) simulation->Update();
  command_.BatchRender();
}

void rWorldParking::Discard() {
  if (!active_) return;
  active_ = false;
  // Announced in a pass of its own, so that no listener is told of a component after some parked
  // tree has already been deleted.
  for (rSimNode* node : parked_)
    for (rSimResource* r : rComponentsOf(node)) world_->GetResourceRemovedEvent().Signal(r);
  for (rSimNode* node : parked_) delete node;
  parked_.clear();
  if (rCommandManager* manager = command_.GetCommandManager()) manager->ClearUndoBuffer();
  world_->GetResourceChangedEvent().Signal(nullptr);
}

/*
 * Keeps one memento per node. The Add methods append to the list, and Restore walks it in the same
 * order.
 */
#include "simulation/commands/rnodelistmemento.h"

#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodememento.h"

rSimNodeListMemento::rSimNodeListMemento() = default;

rSimNodeListMemento::~rSimNodeListMemento() = default;

void rSimNodeListMemento::Add(rSimNode* node) {
  if (!node) return;
  auto memento = std::make_unique<rSimNodeMemento>(node);
  // The node's own state is taken first, so RecordMore can add to a memento that is already
  // filled.
  memento->SetState();
  RecordMore(*memento, node);
  entries_.push_back(std::move(memento));
}

void rSimNodeListMemento::AddSelection(rSimResourceSelection& selection) {
  for (int i = 0, n = selection.Count(); i < n; ++i) Add(selection.GetNode(i));
}

// Entries whose node has died come back as null and are dropped by Add, so this record can end up
// shorter than other.
void rSimNodeListMemento::AddNodesOf(const rSimNodeListMemento& other) {
  for (int i = 0; i < other.Count(); ++i) Add(other.GetNode(i));
}

rSimNode* rSimNodeListMemento::GetNode(int i) const {
  return i >= 0 && i < Count() ? entries_[std::size_t(i)]->GetOwnerNode() : nullptr;
}

bool rSimNodeListMemento::Restore() {
  bool any = false;
  for (auto& m : entries_) {
    rSimNode* node = m->GetOwnerNode();
    if (!node) continue;
    m->RestoreState();
    // Saved after the restore, so the state just put back becomes the kept one.
    m->SaveNodeState();
    node->SetModified(false);
    any = true;
  }
  return any;
}

#include "simulation/commands/rsimresourceselection.h"


#include "scene/rdsgnode.h"
#include "simulation/commands/rsimnodelist.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

const char* const rSimResourceSelection::ClassID = "SimResourceSelection";

rSimResourceSelection::rSimResourceSelection() : rSelection(ClassID) {}

rSimResourceSelection::rSimResourceSelection(const rString& alias) : rSelection(ClassID, alias.c_str()) {}

rSimResourceSelection::~rSimResourceSelection() = default;

rSimNode* rSimResourceSelection::FindGroup(rSimNode* node) {
  if (!node) return nullptr;
  rSimNode* c = node->GetResource();
  if (!c) return dynamic_cast<rSimGroup*>(node) ? node : nullptr;
  for (rSimNode* p = c->GetParent(); p; p = p->GetParent())
    if (dynamic_cast<rSimGroup*>(p)) return p;
  return c;
}

void rSimResourceSelection::SetHilight(rSimNode* node, bool on) {
  if (!node) return;
  node->SetNodeSelected(on);
  if (on)
    node->Visualization()->SetFlag(HilightFlag);
  else
    node->Visualization()->UnsetFlag(HilightFlag);
}

void rSimResourceSelection::SetNodeSelection(rSimNodeSelection* nodes) {
  if (nodes == nodeSelection_) return;
  DisconnectAll();
  nodeSelection_ = nodes;
  stale_ = true;
  if (nodes) {
    Connect(nodes->GetSelectionChangingEvent(), this, &rSimResourceSelection::OnNodeSelChanging, this);
    Connect(nodes->GetSelectionChangedEvent(), this, &rSimResourceSelection::OnNodeSelChanged, this);
  }
}

void rSimResourceSelection::OnNodeSelChanging(rSelection*) {
  BeginSelection();
  if (IsActive()) UnHilightAll();
  stale_ = true;
}

void rSimResourceSelection::OnNodeSelChanged(rSelection*) {
  stale_ = true;
  if (IsActive()) HilightAll();
  EndSelection();
}

void rSimResourceSelection::BuildIndex() const {
  if (!nodeSelection_) {
    rPruneNodes(nodes_);
    return;
  }
  rPruneNodes(index_);
  if (!stale_) return;
  index_.clear();
  for (int i = 0, n = nodeSelection_->Count(); i < n; ++i) {
    rSimNode* g = FindGroup(nodeSelection_->GetNode(i));
    if (g && rIndexOfNode(index_, g) < 0) index_.emplace_back(g);
  }
  stale_ = false;
}

int rSimResourceSelection::Count() const {
  BuildIndex();
  return int(nodeSelection_ ? index_.size() : nodes_.size());
}

rSimNode* rSimResourceSelection::GetNode(int i) const {
  BuildIndex();
  const auto& v = nodeSelection_ ? index_ : nodes_;
  return i >= 0 && i < int(v.size()) ? v[std::size_t(i)].Get() : nullptr;
}

rSimNode* rSimResourceSelection::GetActiveNode() const { return GetNode(0); }

rString rSimResourceSelection::GetItemName(int index) const { return rNodeItemName(GetNode(index)); }

void rSimResourceSelection::HilightAll() {
  for (int i = 0, n = Count(); i < n; ++i) SetHilight(GetNode(i), true);
}

void rSimResourceSelection::UnHilightAll() {
  for (int i = 0, n = Count(); i < n; ++i) SetHilight(GetNode(i), false);
}

void rSimResourceSelection::Clear() {
  if (nodeSelection_) {
    if (IsActive()) UnHilightAll();
    nodeSelection_->Clear();
    return;
  }
  BuildIndex();
  if (nodes_.empty()) return;
  BeginSelection();
  if (IsActive()) UnHilightAll();
  nodes_.clear();
  EndSelection();
}

void rSimResourceSelection::SetActiveNode(rSimNode* node) {
  if (!node) {
    Clear();
    return;
  }
  if (Count() == 1 && GetNode(0) == FindGroup(node)) return;
  if (nodeSelection_) {
    nodeSelection_->SetCurrentNode(node);
    return;
  }
  BeginSelection();
  if (IsActive()) UnHilightAll();
  nodes_.clear();
  nodes_.emplace_back(node);
  if (IsActive()) SetHilight(node, true);
  EndSelection();
}

bool rSimResourceSelection::IsNodeIncluded(rSimNode* node) const {
  rSimNode* g = nodeSelection_ ? FindGroup(node) : node;
  if (!g) return false;
  BuildIndex();
  return rIndexOfNode(nodeSelection_ ? index_ : nodes_, g) >= 0;
}

bool rSimResourceSelection::AddNode(rSimNode* node) {
  if (nodeSelection_) {
    rSimNode* g = FindGroup(node);
    if (!g || IsNodeIncluded(node)) return false;
    return nodeSelection_->AddNode(g);
  }
  if (!node || IsNodeIncluded(node)) return false;
  rAppendNode(*this, nodes_, node, &SetHilight);
  return true;
}

bool rSimResourceSelection::RemoveNode(rSimNode* node) {
  if (nodeSelection_) {
    rSimNode* g = FindGroup(node);
    if (!g || !IsNodeIncluded(node)) return false;
    // Every node of the node selection that stands for this component goes.
    nodeSelection_->BeginSelection();
    for (int i = nodeSelection_->Count() - 1; i >= 0; --i)
      if (FindGroup(nodeSelection_->GetNode(i)) == g) nodeSelection_->RemoveNode(nodeSelection_->GetNode(i));
    nodeSelection_->EndSelection();
    return true;
  }
  int i = rIndexOfNode(nodes_, node);
  if (i < 0) return false;
  rEraseNode(*this, nodes_, i, &SetHilight);
  return true;
}

#include "simulation/commands/rsimresourceselection.h"

#include <algorithm>

#include "scene/rdsgnode.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

const char* const rSimResourceSelection::ClassID = "SimResourceSelection";

namespace {

void Prune(std::vector<rTSmartPtr<rSimNode>>& v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](const rTSmartPtr<rSimNode>& p) { return p.IsNull(); }), v.end());
}

int Find(const std::vector<rTSmartPtr<rSimNode>>& v, const rSimNode* n) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].Get() == n) return int(i);
  return -1;
}

}  // namespace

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
    Prune(const_cast<std::vector<rTSmartPtr<rSimNode>>&>(nodes_));
    return;
  }
  Prune(index_);
  if (!stale_) return;
  index_.clear();
  for (int i = 0, n = nodeSelection_->Count(); i < n; ++i) {
    rSimNode* g = FindGroup(nodeSelection_->GetNode(i));
    if (g && Find(index_, g) < 0) index_.emplace_back(g);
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

rString rSimResourceSelection::GetItemName(int index) const {
  rSimNode* n = GetNode(index);
  const char* name = n ? n->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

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
  return Find(nodeSelection_ ? index_ : nodes_, g) >= 0;
}

bool rSimResourceSelection::AddNode(rSimNode* node) {
  if (nodeSelection_) {
    rSimNode* g = FindGroup(node);
    if (!g || IsNodeIncluded(node)) return false;
    return nodeSelection_->AddNode(g);
  }
  if (!node || IsNodeIncluded(node)) return false;
  BeginSelection();
  nodes_.emplace_back(node);
  if (IsActive()) SetHilight(node, true);
  EndSelection();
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
  int i = Find(nodes_, node);
  if (i < 0) return false;
  BeginSelection();
  SetHilight(node, false);
  nodes_.erase(nodes_.begin() + i);
  EndSelection();
  return true;
}

#include "simulation/commands/rsimnodeselection.h"

#include <algorithm>

#include "scene/rdsgnode.h"
#include "simulation/commands/rsimnodelist.h"
#include "simulation/resource/rsimnode.h"

void rPruneNodes(rSimNodeRefs& nodes) {
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const rTSmartPtr<rSimNode>& p) { return p.IsNull(); }),
              nodes.end());
}

int rIndexOfNode(const rSimNodeRefs& nodes, const rSimNode* node) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Get() == node) return int(i);
  return -1;
}

rString rNodeItemName(rSimNode* node) {
  const char* name = node ? node->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

void rAppendNode(rSelection& selection, rSimNodeRefs& nodes, rSimNode* node, rSimNodeHilight hilight) {
  selection.BeginSelection();
  nodes.emplace_back(node);
  if (selection.IsActive()) hilight(node, true);
  selection.EndSelection();
}

void rEraseNode(rSelection& selection, rSimNodeRefs& nodes, int index, rSimNodeHilight hilight) {
  selection.BeginSelection();
  hilight(nodes[std::size_t(index)].Get(), false);
  nodes.erase(nodes.begin() + index);
  selection.EndSelection();
}

// --- rSimNodeSelection ------------------------------------------------------------

const char* const rSimNodeSelection::ClassID = "SimNodeSelection";

rSimNodeSelection::rSimNodeSelection() : rSelection(ClassID) {}

rSimNodeSelection::rSimNodeSelection(const rString& alias) : rSelection(ClassID, alias.c_str()) {}

rSimNodeSelection::~rSimNodeSelection() {
  if (IsActive()) UnHilightAll();
}

void rSimNodeSelection::Prune() const { rPruneNodes(nodes_); }

void rSimNodeSelection::SetHilight(rSimNode* node, bool on) {
  if (!node) return;
  if (on)
    node->Visualization()->SetFlag(HilightFlag);
  else
    node->Visualization()->UnsetFlag(HilightFlag);
}

void rSimNodeSelection::IndicateNode(rSimNode* node, bool on) {
  if (!node) return;
  if (on)
    node->Visualization()->SetFlag(IndicateFlag);
  else
    node->Visualization()->UnsetFlag(IndicateFlag);
}

void rSimNodeSelection::SetActive(bool on) {
  if (on == IsActive()) return;
  rSelection::SetActive(on);
  on ? HilightAll() : UnHilightAll();
}

int rSimNodeSelection::Count() const {
  Prune();
  return int(nodes_.size());
}

rSimNode* rSimNodeSelection::GetNode(int i) const {
  Prune();
  return i >= 0 && i < int(nodes_.size()) ? nodes_[std::size_t(i)].Get() : nullptr;
}

int rSimNodeSelection::FindNode(const rSimNode* node) const {
  if (!node) return -1;
  Prune();
  return rIndexOfNode(nodes_, node);
}

rString rSimNodeSelection::GetItemName(int index) const { return rNodeItemName(GetNode(index)); }

void rSimNodeSelection::HilightAll() {
  Prune();
  for (auto& p : nodes_) SetHilight(p.Get(), true);
}

void rSimNodeSelection::UnHilightAll() {
  Prune();
  for (auto& p : nodes_) SetHilight(p.Get(), false);
}

void rSimNodeSelection::Clear() {
  Prune();
  if (nodes_.empty()) return;
  BeginSelection();
  UnHilightAll();
  nodes_.clear();
  EndSelection();
}

void rSimNodeSelection::SetCurrentNode(rSimNode* node) {
  if (!node) {
    Clear();
    return;
  }
  Prune();
  if (nodes_.size() == 1 && nodes_[0].Get() == node) return;
  BeginSelection();
  UnHilightAll();
  nodes_.clear();
  nodes_.emplace_back(node);
  if (IsActive()) SetHilight(node, true);
  EndSelection();
}

bool rSimNodeSelection::AddNode(rSimNode* node) {
  if (!node || IsNodeIncluded(node)) return false;
  rAppendNode(*this, nodes_, node, &SetHilight);
  return true;
}

bool rSimNodeSelection::RemoveNode(rSimNode* node) {
  int i = FindNode(node);
  if (i < 0) return false;
  rEraseNode(*this, nodes_, i, &SetHilight);
  return true;
}

void rSimNodeSelection::ToggleNode(rSimNode* node) {
  if (!RemoveNode(node)) AddNode(node);
}

#include "simulation/commands/rsimnodeselection.h"

#include <algorithm>

#include "scene/rdsgnode.h"
#include "simulation/resource/rsimnode.h"

const char* const rSimNodeSelection::ClassID = "SimNodeSelection";

rSimNodeSelection::rSimNodeSelection() : rSelection(ClassID) {}

rSimNodeSelection::rSimNodeSelection(const rString& alias) : rSelection(ClassID, alias.c_str()) {}

rSimNodeSelection::~rSimNodeSelection() {
  if (IsActive()) UnHilightAll();
}

void rSimNodeSelection::Prune() const {
  nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [](const rTSmartPtr<rSimNode>& p) { return p.IsNull(); }),
               nodes_.end());
}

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
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].Get() == node) return int(i);
  return -1;
}

rString rSimNodeSelection::GetItemName(int index) const {
  rSimNode* n = GetNode(index);
  const char* name = n ? n->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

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
  BeginSelection();
  nodes_.emplace_back(node);
  if (IsActive()) SetHilight(node, true);
  EndSelection();
  return true;
}

bool rSimNodeSelection::RemoveNode(rSimNode* node) {
  int i = FindNode(node);
  if (i < 0) return false;
  BeginSelection();
  SetHilight(node, false);
  nodes_.erase(nodes_.begin() + i);
  EndSelection();
  return true;
}

void rSimNodeSelection::ToggleNode(rSimNode* node) {
  if (!RemoveNode(node)) AddNode(node);
}

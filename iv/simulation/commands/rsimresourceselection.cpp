#include "simulation/commands/rsimresourceselection.h"

const char* const rSimResourceSelection::ClassID = "SimResourceSelection";

rSimResourceSelection::rSimResourceSelection() : rSelection(ClassID) {}

rSimResourceSelection::~rSimResourceSelection() = default;

void rSimResourceSelection::Clear() {
  if (nodes_.empty() && !active_) return;
  BeginSelection();
  nodes_.clear();
  active_ = nullptr;
  EndSelection();
}

void rSimResourceSelection::SetActiveNode(rSimNode* node) {
  BeginSelection();
  nodes_.clear();
  if (node) nodes_.push_back(node);
  active_ = node;
  EndSelection();
}

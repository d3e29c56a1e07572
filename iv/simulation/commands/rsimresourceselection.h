#pragma once
// rSimResourceSelection: the selection of components shared by commands and
// windows, found by rSimResourceSelection::ClassID ("SimResourceSelection").
// The nodes are not owned; whoever deletes a selected node takes it out
// first (Clear or SetActiveNode).
#include <vector>

#include "service/rselection.h"

class rSimNode;

class rSimResourceSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimResourceSelection"

  rSimResourceSelection();
  ~rSimResourceSelection() override;
  const char* GetClass() const override { return ClassID; }

  int Count() const override { return int(nodes_.size()); }
  void Clear() override;
  // The i-th selected node, 0 <= i < Count().
  rSimNode* GetNode(int i) const { return nodes_[std::size_t(i)]; }
  // The node the user works on (the last one made active), or null.
  rSimNode* GetActiveNode() const { return active_; }
  // Makes node the single selected node (null clears the selection); the
  // changed event fires once.
  void SetActiveNode(rSimNode* node);

private:
  std::vector<rSimNode*> nodes_;
  rSimNode* active_ = nullptr;
};

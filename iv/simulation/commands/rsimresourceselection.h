#pragma once
// rSimResourceSelection: the selection of components shared by commands and
// windows, found by rSimResourceSelection::ClassID ("SimResourceSelection").
//
// Coupled to a node selection (SetNodeSelection, as the program does) it
// holds no items of its own: it presents the nodes of the node selection as
// whole components, each node standing for its component or for the
// innermost group around that component (FindGroup), each component once,
// in the order of the nodes that first produced it. Its changing and
// changed events follow those of the node selection.
//
// Without a node selection it keeps its own list of nodes. Nodes are held
// weakly either way: a destroyed node leaves the selection.
#include <vector>

#include "rt/rtsmartptr.h"
#include "service/rselection.h"

class rSimNode;
class rSimNodeSelection;

class rSimResourceSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimResourceSelection"
  enum DisplayFlags { HilightFlag = 0x80, IndicateFlag = 0x400 };

  rSimResourceSelection();
  explicit rSimResourceSelection(const rString& alias);
  ~rSimResourceSelection() override;
  const char* GetClass() const override { return ClassID; }

  int Count() const override;
  void Clear() override;
  rString GetItemName(int index) const override;
  void HilightAll() override;
  void UnHilightAll() override;

  // The node selection the items live in (not owned; null: none).
  void SetNodeSelection(rSimNodeSelection* nodes);
  rSimNodeSelection* GetNodeSelection() const { return nodeSelection_; }

  // The component or group node stands for: the innermost group around the
  // node's component; the component when no group holds it; for a node
  // without component, the node itself when it is a group, else null.
  static rSimNode* FindGroup(rSimNode* node);

  // The i-th selected component (or group), null outside 0 .. Count()-1.
  rSimNode* GetNode(int i) const;
  // The first selected component, or null.
  rSimNode* GetActiveNode() const;
  // Makes node the single selected node (null clears the selection); the
  // changed event fires once. Nothing happens when node already is the
  // only selected one.
  void SetActiveNode(rSimNode* node);
  // Adds the component of node; false when it has none or is selected.
  bool AddNode(rSimNode* node);
  // Removes the component of node; false when it is not selected.
  bool RemoveNode(rSimNode* node);
  // True when the component of node is selected.
  bool IsNodeIncluded(rSimNode* node) const;

private:
  void OnNodeSelChanging(rSelection* selection);
  void OnNodeSelChanged(rSelection* selection);
  void BuildIndex() const;
  static void SetHilight(rSimNode* node, bool on);

  rSimNodeSelection* nodeSelection_ = nullptr;
  // Own items (no node selection).
  std::vector<rTSmartPtr<rSimNode>> nodes_;
  // The components of the node selection's nodes, rebuilt when stale.
  mutable std::vector<rTSmartPtr<rSimNode>> index_;
  mutable bool stale_ = true;
};

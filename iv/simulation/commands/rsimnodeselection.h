#pragma once
// rSimNodeSelection: the selection of single nodes (links) of the simulation
// tree, found by rSimNodeSelection::ClassID ("SimNodeSelection"). The
// component selection keeps its items here (rSimResourceSelection::
// SetNodeSelection).
//
// Items are held weakly: a selected node that is destroyed leaves the
// selection by itself (Count and GetNode never show a dead node). While the
// selection is active its nodes carry the highlight flag 0x40 on their
// display group; an indicated node carries 0x200.
#include <vector>

#include "rt/rtsmartptr.h"
#include "service/rselection.h"

class rSimNode;

class rSimNodeSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimNodeSelection"
  enum DisplayFlags { HilightFlag = 0x40, IndicateFlag = 0x200 };

  rSimNodeSelection();
  explicit rSimNodeSelection(const rString& alias);
  ~rSimNodeSelection() override;
  const char* GetClass() const override { return ClassID; }

  void SetActive(bool on) override;
  int Count() const override;
  void Clear() override;
  // The node's name; "" outside the range.
  rString GetItemName(int index) const override;
  void HilightAll() override;
  void UnHilightAll() override;

  // The i-th selected node, or null outside 0 .. Count()-1.
  rSimNode* GetNode(int i) const;
  // GetNode(0), null when empty.
  rSimNode* GetCurrentNode() const { return GetNode(0); }
  // Makes node the only selected node (null clears the selection); the
  // changed event fires once.
  void SetCurrentNode(rSimNode* node);
  // Appends node; false (nothing changes, no event) for null or a node
  // already selected.
  bool AddNode(rSimNode* node);
  // False when node is not selected.
  bool RemoveNode(rSimNode* node);
  // Adds an unselected node, removes a selected one.
  void ToggleNode(rSimNode* node);
  // The index of node, -1 when it is not selected.
  int FindNode(const rSimNode* node) const;
  bool IsNodeIncluded(const rSimNode* node) const { return FindNode(node) >= 0; }

  // Marks the node under the pointer (0x200) or takes the mark off.
  static void IndicateNode(rSimNode* node, bool on);

private:
  void Prune() const;
  static void SetHilight(rSimNode* node, bool on);

  mutable std::vector<rTSmartPtr<rSimNode>> nodes_;
};

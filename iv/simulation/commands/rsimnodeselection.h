#pragma once
// rSimNodeSelection: the selection of single nodes (links) of the simulation
// tree, found by rSimNodeSelection::ClassID ("SimNodeSelection"). The
// component selection keeps its items here (rSimResourceSelection::
// SetNodeSelection).
//
// An item is a pick record on a node's display group (its visualization,
// whose group data is the node) without a primitive; two records are the
// same item when they name the same display element. The records are
// watched by the pick-record selection underneath: a selected node that is
// destroyed takes its display group with it and so leaves the selection.
// While the selection is active its nodes carry the highlight flag 0x40 on
// their display group; an indicated node carries 0x200.
#include "service/rvisualselection.h"

class rSimNode;

class rSimNodeSelection : public rHitInfoSelection {
public:
  static const char* const ClassID;  // "SimNodeSelection"
  enum DisplayFlags { HilightFlag = 0x40, IndicateFlag = 0x200 };

  rSimNodeSelection();
  explicit rSimNodeSelection(const rString& alias);
  ~rSimNodeSelection() override;
  const char* GetClass() const override { return ClassID; }

  // Highlights the items when the selection becomes active, takes the
  // highlight off when it stops being active.
  void SetActive(bool on) override;
  // The node's name; "" outside the range.
  rString GetItemName(int index) const override;
  void HilightElement(rHitInfo& hit) override;
  void UnHilightElement(rHitInfo& hit) override;
  void IndicateElement(rHitInfo& hit) override;
  void UnIndicateElement(rHitInfo& hit) override;
  // The same display element.
  bool HitsEqual(const rHitInfo& a, const rHitInfo& b) override;
  // An item's display group dies with its node: the item leaves. While
  // this is reported (IsReportingDeath) the dying node is half destroyed
  // and still linked in its tree: listeners must not touch the items'
  // nodes or their drawing.
  void OnElementDead(int index) override;
  bool IsReportingDeath() const { return reportingDeath_ > 0; }

  // The node a pick record stands for: the group data of its display
  // element when that is a node's display group; null otherwise.
  static rSimNode* NodeOfHit(const rHitInfo& hit);
  // A pick record on the node's display group, no set, no primitive.
  static rHitInfo HitOfNode(rSimNode* node);

  // The i-th selected node, or null outside 0 .. Count()-1.
  rSimNode* GetNode(int i) const;
  // The node of clip entry i (the node selection keeps no clip list: null).
  rSimNode* GetClipNode(int i) const;
  // GetNode(0), null when empty.
  rSimNode* GetCurrentNode() const { return GetNode(0); }
  // Makes node the only selected node (null clears the selection); the
  // changed event fires once. Nothing changes when it already is the only one.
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
  static void SetHilight(rSimNode* node, bool on);

  int reportingDeath_ = 0;
};

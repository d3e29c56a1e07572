#pragma once
// rSimResourceSelection: the selection of components shared by commands and
// windows, found by rSimResourceSelection::ClassID ("SimResourceSelection").
//
// It holds no items of its own: the items live in a node selection
// (SetNodeSelection, as the program couples it to "SimNodeSelection";
// without one it uses a node selection of its own), and this selection
// presents them as whole components: each node stands for its component or
// for the innermost group around that component (FindGroup), each
// component once, in the order of the nodes that first produced it. Its
// changing and changed events follow those of the node selection. Nodes
// that die leave the node selection, and so this one.
//
// Highlight: a highlighted component carries its selected flag and the
// display flag 0x80 (0x400 while indicated). The component highlighted
// last also shows interface markers: a triangle at each framed section of
// its interfaces (green: connected, yellow: not), with the darker part
// where geometry hides it, and the section's interface name as a text.
// Markers sit at display level 0x10000 (overlays, never picked as
// components); their group data is the section they mark.
//
// The clip list holds the components the clipboard commands cut or copy,
// weakly: a destroyed node leaves it.
#include <vector>

#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "service/rvisualselection.h"
#include "simulation/commands/rsimmarkerpool.h"

class rDsgGroup;
class rLayer;
class rLineSet;
class rMaterial;
class rPolyMesh;
class rSimInterface;
class rSimInterfaceSection;
class rSimNode;
class rSimNodeSelection;
class rText2DSet;

class rSimResourceSelection : public rVisualSelection {
public:
  static const char* const ClassID;  // "SimResourceSelection"
  enum DisplayFlags { HilightFlag = 0x80, IndicateFlag = 0x400 };
  // The display level of the markers: overlays are never components.
  static constexpr int MarkerLevel = 0x10000;

  // One interface marker: the section it marks (not owned) and its drawing.
  class rConnectionHilight {
  public:
    rConnectionHilight();
    ~rConnectionHilight();
    rConnectionHilight(const rConnectionHilight&) = delete;
    rConnectionHilight& operator=(const rConnectionHilight&) = delete;

    rSimInterfaceSection* section = nullptr;
    rDsgGroup* element = nullptr;  // owned while detached; the four sets are its geometry's
    rLineSet* outline = nullptr;
    rPolyMesh* face = nullptr;
    rPolyMesh* hiddenFace = nullptr;
    rText2DSet* text = nullptr;
  };

  rSimResourceSelection();
  explicit rSimResourceSelection(const rString& alias);
  ~rSimResourceSelection() override;

  // rSelection
  const char* GetClass() const override { return ClassID; }
  int Count() const override;
  void Clear() override;
  int ClipCount() const override;
  void ClearClip() override;
  rString GetItemName(int index) const override;
  void HilightAll() override;
  void UnHilightAll() override;
  // rVisualSelection (records on a node's display group; see FindGroup)
  bool AddItem(rHitInfo& hit) override;
  bool RemoveItem(rHitInfo& hit) override;
  bool IsItemIncluded(rHitInfo& hit) override;
  int FindItem(rHitInfo& hit) override;
  bool AddClipItem(rHitInfo& hit) override;
  void DeleteClip(int index) override;
  void HilightElement(rHitInfo& hit) override;
  void UnHilightElement(rHitInfo& hit) override;
  void RefreshSelection() override;
  void IndicateElement(rHitInfo& hit) override;
  void UnIndicateElement(rHitInfo& hit) override;
  bool HitsEqual(const rHitInfo& a, const rHitInfo& b) override;

  // The component or group node stands for: the innermost group around the
  // node's component; the component when no group holds it; for a node
  // without component, the node itself when it is a group, else null.
  static rSimNode* FindGroup(rSimNode* node);

  // Rebuilds the component index when the node selection changed.
  void BuildIndex() const;
  // The i-th selected component (or group), null outside 0 .. Count()-1.
  rSimNode* GetNode(int i) const;
  // The first selected component, or null.
  rSimNode* GetActiveNode() const;
  // Makes node the single selected item (null clears the selection); the
  // changed event fires once. Nothing happens when node already is the
  // first selected entry, whatever else is selected.
  void SetActiveNode(rSimNode* node);
  // Adds the component of node; false when it has none or is selected.
  bool AddNode(rSimNode* node);
  // Removes the component of node (every node of the node selection that
  // stands for it); false when it is not selected.
  bool RemoveNode(rSimNode* node);
  // True when the component of node is selected.
  bool IsNodeIncluded(rSimNode* node) const;
  // True when a selected component lies above node (its parent, or further
  // up), whether or not the selection is highlighted.
  bool HasSelectedAncestor(rSimNode* node) const;
  // The node of clip entry i, or null.
  rSimNode* GetClipNode(int i) const;

  // The node selection the items live in (not owned; null: the selection's
  // own one).
  void SetNodeSelection(rSimNodeSelection* nodes);
  rSimNodeSelection* GetNodeSelection() const { return nodes_; }

  // Interface markers.
  void SetConnectionStatusHilight(bool on) { connectionStatus_ = on; }
  bool GetConnectionStatusHilight() const { return connectionStatus_; }
  void SetInterfaceMarkerVisibility(bool on);
  bool GetInterfaceMarkerVisibility() const;
  void SetInterfaceMarkerTextVisibility(bool on);
  bool GetInterfaceMarkerTextVisibility() const;
  rLayer* GetMarkerLayer() const { return markerLayer_.Get(); }
  rLayer* GetMarkerTextLayer() const { return textLayer_.Get(); }
  // The markers shown now, in the order they were made.
  int GetMarkerCount() const { return markers_.Count(); }
  rConnectionHilight* GetMarker(int i) const { return markers_.Get(i); }
  // The name a marker of the interface shows: the connection name of the
  // first flow field whose behaviour has a connection at its port, else
  // the interface's name; "" for none.
  static rString GetInterfaceMarkerText(rSimInterface* interface);

  // The clip list's parent node, set by the cut and copy commands.
  rTSmartPtr<rSimNode>& ClipParent() { return clipParent_; }

private:
  void Init();
  void OnNodeSelChanging(rSelection* selection);
  void OnNodeSelChanged(rSelection* selection);
  static rSimNode* NodeOfHit(const rHitInfo& hit);
  void Hilight(rSimNode* group, bool on);
  rConnectionHilight* NewConnectionHilight();
  void FlushConnections();
  void MarkSection(rSimInterfaceSection* section, rSimNode* node);
  void HilightNodeInterfaces(rSimNode* node);
  void InterfaceTraverseHelper(rSimNode* node);

  bool connectionStatus_ = true;
  mutable bool stale_ = true;
  rSimNodeSelection* nodes_ = nullptr;
  rSimNodeSelection* ownNodes_ = nullptr;
  mutable std::vector<rTSmartPtr<rSimNode>> index_;
  mutable std::vector<rTSmartPtr<rSimNode>> clip_;
  rSimMarkerPool<rConnectionHilight> markers_;
  rTSmartRefPtr<rMaterial> textMaterial_;
  rTSmartRefPtr<rMaterial> connectedMaterial_;
  rTSmartRefPtr<rMaterial> unconnectedMaterial_;
  rTSmartRefPtr<rMaterial> connectedHiddenMaterial_;
  rTSmartRefPtr<rMaterial> unconnectedHiddenMaterial_;
  rTSmartRefPtr<rLayer> markerLayer_;
  rTSmartRefPtr<rLayer> markerLayer2_;
  rTSmartRefPtr<rLayer> textLayer_;
  rEventClient nodeEvents_;
  rTSmartPtr<rSimNode> clipParent_;
};

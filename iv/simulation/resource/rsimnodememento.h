#pragma once
// rSimNodeMemento: where a node is, recorded so that it can be put back: its
// local matrix, its parent and the interface connections to re-establish.
// A component keeps one as its internal state (taken when a run saves the
// initial state, applied at reset); moving and plug-and-play commands keep
// copies of the mementos of the nodes they change to undo the change.
//
// The memento never owns its node. Node, parent and interfaces are held
// through weak pointers: a parent or an interface that died is skipped, and
// a memento whose node died records and restores nothing.
#include "foundation/rmatrix.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"

class rSimInterface;
class rSimInterfaceSection;
#include "simulation/resource/rsimnode.h"

class rSimNodeMemento {
public:
  // One interface connection to re-establish: section of interface is to be
  // connected to peerSection of peer; a null peer means that the interface is
  // to be left unconnected. A new entry has all four null.
  struct rSimInterfaceMemento {
    rTSmartPtr<rSimInterface> interface;
    rSimInterfaceSection* section = nullptr;
    rTSmartPtr<rSimInterface> peer;
    rSimInterfaceSection* peerSection = nullptr;
  };

  // No node, the identity location, no parent, no entries.
  rSimNodeMemento();
  explicit rSimNodeMemento(rSimNode* node);
  // A memento of node holding a copy of other's location, parent and entries.
  rSimNodeMemento(const rSimNodeMemento& other, rSimNode* node);
  rSimNodeMemento(const rSimNodeMemento&) = delete;
  rSimNodeMemento& operator=(const rSimNodeMemento&) = delete;

  // --- virtual operations, in slot order ---
  virtual ~rSimNodeMemento();
  // Records the node's local matrix and parent; the entries are emptied.
  virtual void SetState();
  // Re-establishes the entries' connections, writes the location back and
  // re-parents the node under the remembered parent (as its first child),
  // which is then forgotten: a second restore puts back the location only.
  virtual void RestoreState();
  // The node's own SetState: the state of the node tree below it.
  virtual void SaveNodeState();

  rMatrix GetLocation() const { return location_; }
  // The node; null once it died.
  rSimNode* GetOwnerNode() const { return node_.Get(); }
  // The remembered parent; null when none was taken, it died or a restore
  // used it.
  rSimNode* GetParent() const { return parent_.Get(); }

  // The connections to re-establish (filled by copying from other mementos
  // or by the commands that record them).
  rTQTable<rSimInterfaceMemento>& Interfaces() { return interfaces_; }
  const rTQTable<rSimInterfaceMemento>& Interfaces() const { return interfaces_; }

  // Every live entry of section now points at peerSection and the interface
  // that owns it (a null peerSection: to be left unconnected).
  void UpdateInterfaceSectionState(rSimInterfaceSection* section, rSimInterfaceSection* peerSection);

private:
  void ClearEntries();

  rTSmartPtr<rSimNode> node_;
  bool given_ = false;
  rMatrix location_;
  rTSmartPtr<rSimNode> parent_;
  rTQTable<rSimInterfaceMemento> interfaces_;
};

#pragma once
// The undo record of commands that move several nodes: one node memento
// (local matrix, parent, interface connections) per node, in order. Nodes
// are held weakly: a node that died is skipped when the record is put back,
// and a record whose nodes all died puts back nothing.
#include <memory>
#include <vector>

#include "service/rcommand.h"

class rSimNode;
class rSimNodeMemento;
class rSimResourceSelection;

class rSimNodeListMemento : public rCommandMemento {
public:
  rSimNodeListMemento();
  ~rSimNodeListMemento() override;

  // Records the present state of node (appended); a derived record may add
  // to what each node keeps (RecordMore).
  void Add(rSimNode* node);
  // Records every selected component, in selection order.
  void AddSelection(rSimResourceSelection& selection);
  // Records the present state of the nodes other names, in its order.
  void AddNodesOf(const rSimNodeListMemento& other);
  int Count() const { return int(entries_.size()); }
  // The node of entry i; null once it died.
  rSimNode* GetNode(int i) const;
  // Puts every live node back (and keeps that as its simulation state);
  // answers whether any node was put back.
  bool Restore();

protected:
  // Called for each node Add records, after its own state was taken.
  virtual void RecordMore(rSimNodeMemento&, rSimNode*) {}

private:
  std::vector<std::unique_ptr<rSimNodeMemento>> entries_;
};

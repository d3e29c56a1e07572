#include "simulation/resource/rsimnodememento.h"

#include "foundation/rassert.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"

namespace {

// Disconnecting an interface may move its node (a plug-and-play joint lets
// go of it); when keep is set the node's local matrix is put back after.
void DisconnectFirst(rSimInterface* interface, bool keep) {
  rSimNode* node = interface->GetNode();
  rMatrix local;
  if (keep && node) local = node->Transform()->GetLocalMatrix();
  interface->UnConnect(interface->GetConnectedInterface(0));
  if (keep && node) node->Transform()->SetLocalMatrix(local);
}

}  // namespace

rSimNodeMemento::rSimNodeMemento() = default;

rSimNodeMemento::rSimNodeMemento(rSimNode* node) : node_(node), given_(node != nullptr) {}

rSimNodeMemento::rSimNodeMemento(const rSimNodeMemento& other, rSimNode* node)
    : node_(node),
      given_(node != nullptr),
      location_(other.location_),
      parent_(other.parent_),
      interfaces_(other.interfaces_) {}

rSimNodeMemento::~rSimNodeMemento() = default;

void rSimNodeMemento::ClearEntries() {
  // The table keeps its elements constructed: let go of their weak pointers
  // as well, so that emptied entries watch nothing.
  for (int i = 0; i < interfaces_.Count(); ++i) interfaces_[i] = rSimInterfaceMemento();
  interfaces_.Clear();
}

void rSimNodeMemento::SetState() {
  rSimNode* node = node_.Get();
  // Never given a node is a fault; a node that died leaves nothing to record.
  if (!node) {
    rASSERT(given_);
    return;
  }
  ClearEntries();
  location_ = node->Transform()->GetLocalMatrix();
  parent_ = node->GetParent();
}

void rSimNodeMemento::RestoreState() {
  rSimNode* node = node_.Get();
  if (!node) {
    rASSERT(given_);
    return;
  }
  for (int i = 0; i < interfaces_.Count(); ++i) {
    rSimInterfaceMemento& entry = interfaces_[i];
    rSimInterface* interface = entry.interface.Get();
    if (!interface) continue;
    rSimInterface* peer = entry.peer.Get();
    if (!peer) {
      if (interface->IsConnected()) DisconnectFirst(interface, true);
    } else if (!interface->IsConnected()) {
      if (peer->IsConnected()) DisconnectFirst(peer, true);
      if (entry.section) entry.section->Connect(entry.peerSection);
    } else if (interface->GetConnectedInterface(0) != peer) {
      DisconnectFirst(interface, false);
      if (entry.section) entry.section->Connect(entry.peerSection);
    }
  }
  node->Transform()->SetLocalMatrix(location_);
  if (rSimNode* parent = parent_.Get()) {
    if (node->GetParent() != parent) {
      node->Detach();
      parent->AddChild(node);
    }
    parent_ = nullptr;
  }
}

void rSimNodeMemento::SaveNodeState() {
  if (rSimNode* node = node_.Get()) node->SetState();
}

void rSimNodeMemento::UpdateInterfaceSectionState(rSimInterfaceSection* section, rSimInterfaceSection* peerSection) {
  for (int i = 0; i < interfaces_.Count(); ++i) {
    rSimInterfaceMemento& entry = interfaces_[i];
    if (!entry.interface.Get() || entry.section != section) continue;
    entry.peerSection = peerSection;
    entry.peer = peerSection ? peerSection->GetInterface() : nullptr;
  }
}

/*
 * Releases one connection of the selected component through a chain of states that share own_,
 * candidates_ and picked_. The connected interfaces are listed first, and the length of that list
 * decides the path: none throws, one is released at once, more wait for a pick. The pick handler
 * leads to StateDetach, which finds the own interface belonging to the picked peer. Both paths end
 * in Release and Finish.
 */
#include "simulation/commands/rsimdetachcommand.h"

#include <vector>

#include "local/rxlt.h"
#include "service/rcommandexception.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"

// --- detach --------------------------------------------------------------------------------

rSimDetachCommand::rSimDetachCommand() {
  AddState(&rSimDetachCommand::StateInit);
  AddState(&rSimDetachCommand::StateSelectComponent);
  AddState(&rSimDetachCommand::StateTestInterfaceValidity);
  AddState(&rSimDetachCommand::StatePickInterfaceLink);
  AddState(&rSimDetachCommand::StateDetach);
}

rSimDetachCommand::~rSimDetachCommand() = default;

// StateSelectComponent leads back here, so InitRun also tests a component that was only just
// picked.
void rSimDetachCommand::StateInit() {
  Message(rxlt("Release the selected Component"));
  if (InitRun()) {
    SetNextState(&rSimDetachCommand::StateTestInterfaceValidity);
    return;
  }
  Message(rxlt("No Component selected"));
  SetNextState(&rSimDetachCommand::StateSelectComponent);
}

void rSimDetachCommand::StateSelectComponent() {
  SetNextState(&rSimDetachCommand::StateInit);
  SelectComponent();
}

void rSimDetachCommand::BuildActiveResourceInterfaceList() {
  CleanIndicatedElement();
  std::vector<rSimInterface*> all;
  if (selected_) {
    VisitActiveResourceNodes(selected_);
    // The swap leaves own_ empty, ready to be refilled with connected interfaces only, while the
    // local list keeps all that the visit gathered.
    all.swap(own_);
  }
  for (rSimInterface* i : all) {
    if (!i->IsConnected()) continue;
    // Only the connection at index 0 is looked at; an interface whose first peer has no node is
    // left out.
    rSimInterface* peer = i->GetConnectedInterface(0);
    rSimNode* node = peer ? peer->GetNode() : nullptr;
    if (!node) continue;
    own_.push_back(i);
    Indicate(node, peer);
  }
}

void rSimDetachCommand::Release(rSimInterface* own, rSimInterface* peer, bool ownFirst) {
  // Recorded while the pair is still connected, before either side's UnConnect changes it.
  Record(own, peer);
  if (ownFirst)
    own->UnConnect(peer);
  else
    peer->UnConnect(own);
}

void rSimDetachCommand::StateTestInterfaceValidity() {
  selected_ = SelectedComponent();
  BuildActiveResourceInterfaceList();
  if (own_.empty()) throw rCommandFailureException(rxlt("No interfaces to detach component"));
  // An index of -1 fails the range check in StateDetach, so a pick from an earlier run cannot be
  // reused.
  picked_ = -1;
  if (own_.size() == 1) {
    Release(own_[0], candidates_[0], true);
    Message(rxlt("Component released"));
    Finish();
    return;
  }
  SetNextState(&rSimDetachCommand::StatePickInterfaceLink);
}

void rSimDetachCommand::StatePickInterfaceLink() {
  Message(rxlt("Pick yellow Part to release selected Component"));
  Render();
  ProcessEventMethod(&rSimDetachCommand::ProcEvent);
}

void rSimDetachCommand::Picked() { SetNextState(&rSimDetachCommand::StateDetach); }

void rSimDetachCommand::StateDetach() {
  SetNextState(nullptr);  // the pick handler is installed: end explicitly
  if (picked_ < 0 || picked_ >= GetCandidateCount()) throw rCommandFailureException(rxlt("Selection failure"));
  // The picked peer (the last one on the picked node) is released from the
  // one own interface that matches it.
  rSimInterface* peer = candidates_[size_t(picked_)];
  // Two own interfaces that match the peer give a count of 2, and no match gives 0; both throw
  // before anything is released.
  rSimInterface* own = nullptr;
  int count = 0;
  for (rSimInterface* o : own_)
    if (peer->Match(o)) {
      ++count;
      own = o;
    }
  if (count != 1) throw rCommandFailureException(rxlt("Multiple interfaces to detach in the same node. aborting"));
  Release(own, peer, false);
  Finish();
}

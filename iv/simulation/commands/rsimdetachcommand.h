#pragma once
// rSimDetachCommand: releases the selected component from a component it is
// connected to (see rsimattachcommand.h). The nodes that carry the peers of
// the component's connected interfaces are marked; with one connected
// interface the release is at once, otherwise the user picks a marked node.
#include "simulation/commands/rsimattachcommand.h"

class rSimDetachCommand : public rSimInterfaceLinkCommand {
public:
  using rResDetachMemento = rSimInterfaceLinkMemento;

  rSimDetachCommand();
  ~rSimDetachCommand() override;

  void StateInit();
  void StateSelectComponent();
  void StateTestInterfaceValidity();
  void StatePickInterfaceLink();
  void StateDetach();

  void BuildActiveResourceInterfaceList();

protected:
  void Picked() override;

private:
  void Release(rSimInterface* own, rSimInterface* peer, bool ownFirst);
};

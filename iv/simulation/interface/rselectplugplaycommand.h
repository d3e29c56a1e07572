#pragma once
// rSelectPlugPlayCommand ("simSelPlugPlay"): see rselectinterfacecommand.h.
#include "service/rcommand.h"

class rApplicationData;
class rSimNode;
class rSimResourceSelection;

class rSelectPlugPlayCommand : public rCommand {
public:
  rSelectPlugPlayCommand();
  ~rSelectPlugPlayCommand() override;

  void ExecuteState();
  void ProcessEvent(rCommandEvent* event, rWindowData* window);

  // The outermost group around node's component (the component itself when
  // it lies in no group); null for null or a node outside every component.
  static rSimNode* OutermostOf(rSimNode* node);

private:
  // Runs the plug-and-play command; warns when none is registered.
  void RunPlugPlay();

  rApplicationData* appData_ = nullptr;
  rSimResourceSelection* selection_ = nullptr;
};

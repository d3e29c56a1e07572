#pragma once
// rFunctionalityCreateCommand (command name "CreateGenericFunctionality";
// the modelling window registers it as "simCreateFunctionality" and fires it
// with a behaviour type name): adds a new behaviour of that type to the
// first selected node of the node selection, named after the type's display
// name with the blanks taken out and made unique among the component's
// behaviours ("simCheckFunctionalityName"). The node's component batches
// the variable changes of the set-up. A type the factory cannot make is
// reported as "Cannot create unknown Behaviour Instance(<display name>)";
// with no selected node, or a node outside any component, nothing happens.
// Command type 3.
#include "rt/rtcommand.h"

class KinetraApplicationData;
class rSimNodeSelection;

class rFunctionalityCreateCommand : public rTCommand1<const char*> {
public:
  rFunctionalityCreateCommand();
  ~rFunctionalityCreateCommand() override;
  void create_state();

private:
  KinetraApplicationData* application_ = nullptr;
  rSimNodeSelection* nodes_ = nullptr;
};

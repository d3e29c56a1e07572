#pragma once
// rCreateFunctionalityToNodeCommand ("simCreateFunctionalityToNode"):
// arguments a behaviour type name and a node. Makes a behaviour of that type
// with the behaviour factory, attaches it to the node (resolved, evaluated
// and finalised), names it after its type, makes the name unique among the
// component's behaviours ("simCheckFunctionalityName") and announces it on
// the created event. A type the factory cannot make is reported as
// "Failed to create functionality of type <type>"; a missing argument does
// nothing.
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"

class rCommand;
class rFunctionality;
class rSimNode;

// What both behaviour-creation commands do with a new behaviour.
// Sets it up on node: appended with a fresh id, then resolved, evaluated
// and finalised. A behaviour that throws on the way is taken off the node
// and deleted, and the exception goes on.
void rSetUpNewFunctionality(rSimNode* node, rFunctionality* f);
// Makes its name unique in its component through "simCheckFunctionalityName"
// (directly when no command bears that name).
void rCheckNewFunctionalityName(rCommand& command, rFunctionality* f);

class rCreateFunctionalityToNodeCommand : public rTCommand2<const char*, rSimNode*> {
public:
  rCreateFunctionalityToNodeCommand();
  ~rCreateFunctionalityToNodeCommand() override;

  rTCmdEvent1<rFunctionality*>& GetFunctionalityCreatedEvent() { return created_; }

  void create_state();

private:
  rTCmdEvent1<rFunctionality*> created_;
};

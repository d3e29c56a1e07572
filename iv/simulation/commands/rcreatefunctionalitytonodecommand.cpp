/*
 * Makes a functionality from a type name and leaves it attached, named and announced. create_state
 * takes the object from the factory and passes it first to rSetUpNewFunctionality, which either
 * completes the set-up or throws. Naming and the created event come after that, so listeners get
 * an object that is ready for use.
 */
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"

#include "foundation/rtexthook.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/resource/rsimnode.h"

void rSetUpNewFunctionality(rSimNode* node, rFunctionality* f) {
  try {
    node->AddFunctionality(f);
    f->Resolve();
    f->Evaluate();
    f->Finalize();
  } catch (...) {
    // RemoveFunctionality gives the pointer back for deletion, so f is dangling for the caller
    // when the exception arrives.
    delete node->RemoveFunctionality(f);
    throw;
  }
}

void rCheckNewFunctionalityName(rCommand& command, rFunctionality* f) {
  rCommandManager* manager = command.GetCommandManager();
  rCommand* check = manager ? manager->ResolveCommand("simCheckFunctionalityName") : nullptr;
  if (check)
    manager->Execute(check, 0, new rTEventParam1<rFunctionality*>(f));
  else
    rCheckFunctionalityNameCommand::MakeUnique(f);
}

rCreateFunctionalityToNodeCommand::rCreateFunctionalityToNodeCommand()
    : rTCommand2<const char*, rSimNode*>(rCommand::SubStep) {
  AddState(&rCreateFunctionalityToNodeCommand::create_state);
}

rCreateFunctionalityToNodeCommand::~rCreateFunctionalityToNodeCommand() = default;

void rCreateFunctionalityToNodeCommand::create_state() {
  Param* p = GetParam();
  const char* type = p ? p->Get1() : nullptr;
  rSimNode* node = p ? p->Get2() : nullptr;
  if (!type || !node) return;

  rFunctionalityFactory factory;
  rFunctionality* f = factory.NewInstance(rString(type));
  if (!f) {
    ErrorMessage(rLocalText("Failed to create functionality of type %1", type));
    return;
  }
  rSetUpNewFunctionality(node, f);
  f->SetName(f->GetTypeName());
  // Runs before the signal because it may change the name just set.
  rCheckNewFunctionalityName(*this, f);
  created_.Signal(f);
}

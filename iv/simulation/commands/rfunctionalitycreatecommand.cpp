/*
 * Adds a functionality to the first selected node and names it after its type's friendly name.
 * create_state gathers type, node and resource first and returns if one is missing, before
 * anything is created. Attaching and unique naming are left to the helpers shared with
 * rCreateFunctionalityToNodeCommand.
 */
#include "simulation/commands/rfunctionalitycreatecommand.h"

#include "foundation/rassert.h"
#include "foundation/rtexthook.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

rFunctionalityCreateCommand::rFunctionalityCreateCommand() : rTCommand1<const char*>(rCommand::SubStep) {
  SetName("CreateGenericFunctionality");
  AddState(&rFunctionalityCreateCommand::create_state);
}

rFunctionalityCreateCommand::~rFunctionalityCreateCommand() = default;

void rFunctionalityCreateCommand::create_state() {
  application_ = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  nodes_ = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  if (!rASSERT(nodes_)) return;
  Param* p = GetParam();
  const char* type = p ? p->Get1() : nullptr;
  rSimNode* node = nodes_->GetNode(0);
  // A behaviour lives in a component: a bare node has none to hold it.
  rSimResource* resource = node ? node->GetResource() : nullptr;
  if (!type || !resource) return;
  const char* friendly = rFunctionality::GetFriendlyName(type);
  const rString display(friendly ? friendly : type);

  rVariableSpace* space = resource->GetVariableSpace();
  // Paired by hand: the null result, a throwing set-up and the normal path each call BatchEnd
  // once.
  space->BatchBegin();
  rFunctionality* f = rFunctionalityFactory().NewInstance(rString(type));
  if (!f) {
    space->BatchEnd();
    ErrorMessage(rLocalText("Cannot create unknown Behaviour Instance(%1)", display.c_str()));
    return;
  }
  try {
    rSetUpNewFunctionality(node, f);
  } catch (...) {
    // The batch closes whatever happened.
    space->BatchEnd();
    // rSetUpNewFunctionality has already deleted f, so it must not be used here.
    throw;
  }
  space->BatchEnd();

  // Drops spaces only: a display name "Path Follower" gives PathFollower, and other characters
  // stay.
  rString name;
  for (const char* c = display.c_str(); *c; ++c)
    if (*c != ' ') name += *c;
  f->SetName(name.c_str());
  rCheckNewFunctionalityName(*this, f);
}

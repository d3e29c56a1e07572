#pragma once
// The sample robot cell without a window, for the tests of single widgets.
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "testsupport.h"

namespace zsapptest {

// samples/robotcell.nwm loaded into a simulation context with its command
// manager, as the program holds them. loaded tells whether the load went
// through (commander.Error() says why not).
struct RobotCellDesk {
  RobotCellDesk() {
    context.SetCommandManager(&commander);
    const rUri uri(("file://" + zstest::SamplePath("robotcell.nwm")).c_str());
    loaded = commander.GetManager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri));
  }
  rSimNode* Component(const char* name) { return FindNode(context.Simulation.GetWorld(), name); }
  // The program of the component of that name, null when there is none.
  rWexExecutor* Executor(const char* name) {
    rSimNode* node = Component(name);
    return node ? dynamic_cast<rWexExecutor*>(node->FindFunctionality("Program")) : nullptr;
  }
  rSimResourceSelection* Resources() {
    return dynamic_cast<rSimResourceSelection*>(
        commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  }

  rCommander commander;
  rSimContext context;
  bool loaded = false;
};

}  // namespace zsapptest

#include "simulation/commands/rloadlayouttoposcommand.h"

#include <algorithm>
#include <vector>

#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

rLoadLayoutToPosCommand::rLoadLayoutToPosCommand()
    : rTCommand2<const rUri&, const rVector&>(rCommand::SelectionDriven) {
  AddState(&rLoadLayoutToPosCommand::StartLoading);
}

void rLoadLayoutToPosCommand::StartLoading() {
  Param* param = GetParam();
  if (!param) return;
  rLayoutLoad load;
  if (!load.Begin(*this)) return;
  rSimWorldSelection* worldSelection = load.worldSelection;
  rSimNode* world = load.world;

  rUri u(param->Get1());
  const rVector point = param->Get2();
  rTSmartRefPtr<rComponentData> record;
  rSimNode* node = nullptr;
  try {
    node = rLayoutReader::Read(u, world, worldSelection->GetInfoObject(), rLayoutReader::ShareClasses,
                               rMessageContext::Get(), &record);
  } catch (...) {
    // Whatever the reader had added when it gave up goes again, outermost
    // first (a component inside another goes with it).
    for (rSimResource* r : load.Added()) {
      std::vector<rSimResource*> now = rComponentsOf(world);
      if (std::find(now.begin(), now.end(), r) != now.end()) delete r;
    }
    throw;
  }

  if (!node) {
    // A layout: its content keeps its places; its record and address
    // become the world's.
    worldSelection->GetComponentData() = record;
    worldSelection->GetLayoutUri().SetValue(u);
  } else {
    rMatrix placed = node->Transform()->GetLocalMatrix();
    placed.SetPosition(point);
    node->Transform()->SetLocalMatrix(placed);
    if (auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
      selection->SetActiveNode(node);
    rRecordLoadedClass(node, u);
  }

  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
      manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(node, world));

  for (rSimResource* r : load.Added()) worldSelection->GetResourceAddedEvent().Signal(r);

  if (load.simulation) load.simulation->Update();
  BatchRender();
}

/*
 * Loads a file through rLayoutLoad and, when the result is a single component, moves that
 * component to the requested point. A merged layout returns no node and passes its record and
 * address to the world selection instead. Name check, announcements, update and redraw come after
 * this split, so they find the component already at its final place.
 */
#include "simulation/commands/rloadlayouttoposcommand.h"

#include "rt/rtcmdevent.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

rLoadLayoutToPosCommand::rLoadLayoutToPosCommand()
    : rTCommand2<const rUri&, const rVector&>(rCommand::SelectionDriven) {
  AddState(&rLoadLayoutToPosCommand::StartLoading);
}

void rLoadLayoutToPosCommand::StartLoading() {
  placedNothing_ = false;
  SetDoesNotChangeWorld(false);
  Param* param = GetParam();
  if (!param) return;
  rLayoutLoad load;
  if (!load.Begin(*this)) return;
  rSimWorldSelection* worldSelection = load.worldSelection;
  rSimNode* world = load.world;

  rUri u(param->Get1());
  const rVector point = param->Get2();
  rTSmartRefPtr<rComponentData> record;
  rSimNode* node = load.Read(u, &record);
  placedNothing_ = !node && !load.layoutFile;
  SetDoesNotChangeWorld(placedNothing_);

  if (!node) {
    // A layout: its content keeps its places; its record and address
    // become the world's. A package or a wizard is never the layout's file.
    if (load.layoutFile) {
      worldSelection->GetComponentData() = record;
      worldSelection->GetLayoutUri().SetValue(u);
    }
  } else {
    // Starting from the node's own matrix keeps its orientation; a fresh matrix holding just the
    // point would lose it.
    rMatrix placed = node->Transform()->GetLocalMatrix();
    placed.SetPosition(point);
    node->Transform()->SetLocalMatrix(placed);
    if (auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
      selection->SetActiveNode(node);
    rRecordLoadedClass(node, u);
  }

  // Unlike in rLoadLayoutCommand, this check also runs after a merged layout, and its node
  // argument is then null.
  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
      manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(node, world));

  for (rSimResource* r : load.Added()) worldSelection->GetResourceAddedEvent().Signal(r);

  if (load.simulation) load.simulation->Update();
  BatchRender();
}

#include "simulation/commands/rloadlayouttoposcommand.h"

#include <algorithm>
#include <vector>

#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

void Collect(rSimNode* node, void* data) {
  if (auto* r = dynamic_cast<rSimResource*>(node)) static_cast<std::vector<rSimResource*>*>(data)->push_back(r);
}

// The components of the tree under world, in pre-order.
std::vector<rSimResource*> ComponentsOf(rSimNode* world) {
  std::vector<rSimResource*> out;
  world->Walk(Collect, &out);
  return out;
}

// The components now in the world that were not there before (sorted), in
// pre-order.
std::vector<rSimResource*> Added(rSimNode* world, const std::vector<rSimResource*>& before) {
  std::vector<rSimResource*> added;
  for (rSimResource* r : ComponentsOf(world))
    if (!std::binary_search(before.begin(), before.end(), r)) added.push_back(r);
  return added;
}

}  // namespace

rLoadLayoutToPosCommand::rLoadLayoutToPosCommand()
    : rTCommand2<const rUri&, const rVector&>(rCommand::SelectionDriven) {
  AddState(&rLoadLayoutToPosCommand::StartLoading);
}

void rLoadLayoutToPosCommand::StartLoading() {
  Param* param = GetParam();
  if (!param) return;
  auto* worldSelection = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(worldSelection)) return;
  rSimNode* world = worldSelection->GetWorldRootNode();
  if (!rASSERT(world)) return;

  auto* application = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  Kinetra* simulation = application ? application->GetSimulation() : nullptr;
  if (simulation) simulation->Reset();

  std::vector<rSimResource*> before = ComponentsOf(world);
  std::sort(before.begin(), before.end());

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
    for (rSimResource* r : Added(world, before)) {
      std::vector<rSimResource*> now = ComponentsOf(world);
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
    if (auto* cls = dynamic_cast<rSimResourceClass*>(node->Class())) {
      cls->SetSourceUri(u);
      rUri id(u);
      id.ChangeScheme("moxel");
      id.ChangeScheme("nwid");
      rComponentData* own = cls->GetComponentData();
      if (id.GetScheme().EqualsIC("nwid") && !id.GetPath().IsEmpty() && (!own || own->GetId().IsEmpty())) {
        rTSmartRefPtr<rComponentData> data(new rComponentData);
        data->SetNWID(id.GetPath());
        cls->SetComponentData(rComponentData::GetMaster(data.Get()));
      }
    }
  }

  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
      manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(node, world));

  for (rSimResource* r : Added(world, before)) worldSelection->GetResourceAddedEvent().Signal(r);

  if (simulation) simulation->Update();
  BatchRender();
}

#include "simulation/commands/rloadlayoutcommand.h"

#include <algorithm>
#include <vector>

#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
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

void CollectComponents(rSimNode* node, void* data) {
  if (auto* r = dynamic_cast<rSimResource*>(node)) static_cast<std::vector<rSimResource*>*>(data)->push_back(r);
}

// The components of the tree under world, in pre-order.
std::vector<rSimResource*> ComponentsOf(rSimNode* world) {
  std::vector<rSimResource*> out;
  world->Walk(CollectComponents, &out);
  return out;
}

}  // namespace

rLoadLayoutCommand::rLoadLayoutCommand() : rTCommand1<const rUri&>(rCommand::SelectionDriven) {
  AddState(&rLoadLayoutCommand::StartLoading);
}

void rLoadLayoutCommand::StartLoading() {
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
  rTSmartRefPtr<rComponentData> record;
  rSimNode* node = rLayoutReader::Read(u, world, worldSelection->GetInfoObject(), rLayoutReader::ShareClasses,
                                       rMessageContext::Get(), &record);

  // Null answers a layout merged into the world; every failure is thrown,
  // so a file that did not load never becomes the layout's address.
  if (!node) {
    worldSelection->GetComponentData() = record;
    worldSelection->GetLayoutUri().SetValue(u);
  } else {
    if (auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
      selection->SetActiveNode(node);
    if (rCommandManager* manager = GetCommandManager())
      if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
        manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(node, world));

    if (auto* cls = dynamic_cast<rSimResourceClass*>(node->Class())) {
      cls->SetSourceUri(u);
      u.ChangeScheme("moxel");
      u.ChangeScheme("nwid");
      rComponentData* own = cls->GetComponentData();
      if (u.GetScheme().EqualsIC("nwid") && !u.GetPath().IsEmpty() && (!own || own->GetId().IsEmpty())) {
        rTSmartRefPtr<rComponentData> data(new rComponentData);
        data->SetNWID(u.GetPath());
        cls->SetComponentData(rComponentData::GetMaster(data.Get()));
      }
    }
  }

  for (rSimResource* r : ComponentsOf(world))
    if (!std::binary_search(before.begin(), before.end(), r)) worldSelection->GetResourceAddedEvent().Signal(r);

  if (simulation) simulation->Update();
  BatchRender();
}

void rStaticComponentContext::AddResource(rSimResource* resource) { resources_.Insert(resource); }

bool rStaticComponentContext::IsStatic(rSimResource* resource) const {
  return resources_.FindIndex(resource) >= 0;
}

bool rStaticComponentContext::IsStatic(rStream* stream, rSimResource* resource) {
  auto* context = stream ? dynamic_cast<rStaticComponentContext*>(stream->GetContext(ContextName)) : nullptr;
  return context && context->IsStatic(resource);
}

void rStaticComponentContext::AddToStream(rStream* stream) {
  if (stream) stream->SetContext(ContextName, this);
}

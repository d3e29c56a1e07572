/*
 * Loads a file into the world and takes a failed load back out. Begin has to succeed first,
 * because Read and Added use the world, the selection and the sorted component list it stores.
 * Added finds new components by comparing the present tree with that list, and Read uses it to
 * clean up after an exception. Recording the source on the class is a separate step on the loaded
 * node.
 */
#include "simulation/commands/rlayoutload.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/ruri.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rmessage.h"
#include "service/rapplicationdata.h"
#include "service/rcommand.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

std::vector<rSimResource*> rComponentsOf(rSimNode* world) {
  std::vector<rSimResource*> out;
  world->Walk(rSimResource::CollectInto, &out);
  return out;
}

bool rLayoutLoad::Begin(const rCommand& command) {
  worldSelection = dynamic_cast<rSimWorldSelection*>(command.GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(worldSelection)) return false;
  world = worldSelection->GetWorldRootNode();
  if (!rASSERT(world)) return false;

  auto* application = dynamic_cast<KinetraApplicationData*>(command.GetSelectionClass(rApplicationData::ClassID));
  simulation = application ? application->GetSimulation() : nullptr;
  // The reset comes before the component list is taken, so changes it makes to the tree are not
  // counted as part of the load.
  if (simulation) simulation->Reset();

  before = rComponentsOf(world);
  // Added searches this list with binary_search, which needs it in this order.
  std::sort(before.begin(), before.end());
  return true;
}

std::vector<rSimResource*> rLayoutLoad::Added() const {
  std::vector<rSimResource*> added;
  for (rSimResource* r : rComponentsOf(world))
    if (!std::binary_search(before.begin(), before.end(), r)) added.push_back(r);
  return added;
}

rSimNode* rLayoutLoad::Read(const rUri& from, rTSmartRefPtr<rComponentData>* record) {
  // Cleared first, so a read that throws does not leave the flags of an earlier one.
  layoutFile = false;
  declined = false;
  try {
    const rLayoutReader* reader = nullptr;
    rSimNode* node = rLayoutReader::Read(from, world, worldSelection->GetInfoObject(), rLayoutReader::ShareClasses,
                                         rMessageContext::Get(), record, &reader);
    layoutFile = reader && reader->ReadsLayoutFiles();
    declined = reader && reader->LastReadDeclined();
    return node;
  } catch (...) {
    // A component inside another goes with it.
    for (rSimResource* r : Added()) {
      // Deleting a component also destroys those nested in it, which leaves dead pointers later in
      // the list. Each pointer is therefore looked up in a fresh walk, by address only, before it
      // is deleted.
      std::vector<rSimResource*> now = rComponentsOf(world);
      if (std::find(now.begin(), now.end(), r) != now.end()) delete r;
    }
    throw;
  }
}

void rRecordLoadedClass(rSimNode* node, const rUri& from) {
  auto* cls = node ? dynamic_cast<rSimResourceClass*>(node->Class()) : nullptr;
  if (!cls) return;
  cls->SetSourceUri(from);
  rUri id(from);
  // Works on a copy, so the source address stored on the class stays as given. The scheme is
  // tested afterwards, and an address that did not become "nwid" gets no record.
  id.ChangeScheme("moxel");
  id.ChangeScheme("nwid");
  rComponentData* own = cls->GetComponentData();
  if (id.GetScheme().EqualsIC("nwid") && !id.GetPath().IsEmpty() && (!own || own->GetId().IsEmpty())) {
    rTSmartRefPtr<rComponentData> data(new rComponentData);
    data->SetNWID(id.GetPath());
    cls->SetComponentData(rComponentData::GetMaster(data.Get()));
  }
}

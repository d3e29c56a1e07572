/*
 * Turns one geometry file into a new component of the world within a single StartLoading run. The
 * order decides what a failure can leave behind: the load setup and the file read come before
 * anything is added to the world, and the component is then built inside a try block that deletes
 * it again on an exception. Selection, name check and the added event follow only once it is
 * complete and placed.
 */
#include "simulation/commands/rloadgeometryasresourcecommand.h"

#include <memory>

#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rframe.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The name of the file's directory entry (with its extension).
rString ComponentNameOf(const rUri& uri) {
  rFileSystem::Entry entry;
  if (uri.GetEntry(entry) == rUri::EntryExists && !entry.name.IsEmpty()) return entry.name;
  return rString("untitled");
}

}  // namespace

rLoadGeometryAsResourceCommand::rLoadGeometryAsResourceCommand()
    : rTCommand2<const rUri&, const rVector&>(rCommand::SelectionDriven) {
  AddState(&rLoadGeometryAsResourceCommand::StartLoading);
}

void rLoadGeometryAsResourceCommand::StartLoading() {
  // Cleared before the first early return, so Loaded() cannot report the success of an earlier
  // run.
  loaded_ = false;
  Param* param = GetParam();
  if (!param) return;
  rLayoutLoad load;
  if (!load.Begin(*this)) return;
  rSimWorldSelection* worldSelection = load.worldSelection;
  rSimNode* world = load.world;
  const rUri uri(param->Get1());
  const rVector point = param->Get2();

  // Read before any component exists, so a file that fails here leaves nothing to undo; the
  // unique_ptr frees the feature.
  auto geometry = std::make_unique<rGeoFeature>();
  try {
    geometry->ReadGeometry(uri);
  } catch (...) {
    WarningMessage(rxlt("File not recognized as a geometry"));
    return;
  }

  auto* component = new rSimResource;
  world->AddLastChild(component);
  try {
    component->SetName(ComponentNameOf(uri).c_str());
    component->Transform()->SetLocalMatrix(rMatrix());

    rSimNodeClass* cls = component->Class();
    // Until this release the unique_ptr still frees the feature if naming the component throws.
    // Afterwards the raw pointer hands the feature to the class and serves to hang the mount frame
    // under it.
    rGeoFeature* tree = geometry.release();
    cls->SetFeatureTree(tree, component);
    auto* mount = new rFrameFeature;
    const rString mountName(rxlt("MountFrame"));
    mount->SetName(mountName);
    mount->GetFrame()->SetName(mountName);
    tree->AddLastChild(mount);

    auto* face = new rSimInterface;
    face->SetName("PlugPlayInterface");
    face->SetFlag(rFunctionality::FlagOn);
    component->AddFunctionality(face);  // a fresh behaviour id, associated
    face->Resolve();

    auto* section = new rSimInterfaceSection;
    section->SetFrameFeature(mount);
    face->AddSection(section);
    auto* field = new rSimHierarchyField;
    field->SetMount(false);
    field->SetNode(component);
    field->SetFrameFeature(mount);
    section->AddField(field);

    component->EvaluateNodeTree(true);
    component->FinalizeFunctions();

    // The matrix is read back so that only its position changes: for the point (100, 0, 50) the
    // local position becomes exactly that, while the rotation left after evaluation stays.
    rMatrix placed = component->Transform()->GetLocalMatrix();
    placed.SetPosition(point);
    component->Transform()->SetLocalMatrix(placed);
  } catch (...) {
    // Nothing half-built stays in the world.
    delete component;
    throw;
  }

  if (auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
    selection->SetActiveNode(component);

  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
      manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(component, world));

  worldSelection->GetResourceAddedEvent().Signal(component);
  if (load.simulation) load.simulation->Update();
  BatchRender();
  // Set last, so a run that throws at an earlier step still reads as not loaded.
  loaded_ = true;
}

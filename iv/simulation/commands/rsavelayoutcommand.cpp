/*
 * Writes the whole world as one layout package and brings the world's state up to date afterwards.
 * StartState resets the simulation, prepares the new component record as a separate copy, and
 * hands rPackageSave the layout text, the snapshot and that record. The world's record, its layout
 * address and the modified flag are touched only after Commit has returned, so that order must be
 * kept.
 */
#include "simulation/commands/rsavelayoutcommand.h"

#include "foundation/rtexthook.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rpackagesave.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/commands/rsnapshoticon.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"

namespace {
const char* const kLayoutEntry = "layout.rsc";
}  // namespace

bool rSaveLayoutCommand::LayoutSel::IsExternal(rSaveable*, rUri& uri) {
  // Works on a scratch copy, going through the catalogue form to the identifier form. The caller's
  // address is replaced only when that ends in an identifier; otherwise it stays as it came and
  // the file is packed.
  scratch_ = uri;
  if (scratch_.GetScheme().EqualsIC("nwid")) return true;
  scratch_.ChangeScheme("moxel");
  scratch_.ChangeScheme("nwid");
  if (!scratch_.GetScheme().EqualsIC("nwid")) return false;
  uri = scratch_;
  return true;
}

rSaveLayoutCommand::rSaveLayoutCommand() : rTCommand2<const rUri&, bool>(rCommand::Interactive) {
  // The save clears the world-modified flag itself; the end of the run must
  // not set it again.
  SetDoesNotChangeWorld(true);
  AddState(&rSaveLayoutCommand::StartState);
}

rString rSaveLayoutCommand::BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken) {
  return rPackageSave::BackupName(fileName, taken);
}

void rSaveLayoutCommand::StartState() {
  Param* param = GetParam();
  if (!param) return;
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  // A world without a root node has nothing to write, so the command ends before the simulation is
  // reset.
  if (!rASSERT(world) || !rASSERT(world->GetWorldRootNode())) return;
  auto* application = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (Kinetra* simulation = application ? application->GetSimulation() : nullptr) simulation->Reset();

  const rUri target(param->Get1());
  rMessageLevel level(rLocalText("Saving layout to file %1", target.GetShownText().c_str()));
  rProgressContext::Instance progress(rString(), false, false);

  rPackageSave save(target, level);
  // The previous package is the file replaced, read while it is still there.
  save.SetPreviousPackage(save.IsReplacing() ? target : rUri());

  // The record as it will be: the world's own changes only once the file is
  // written, so a failed save leaves the revision as it was.
  rTSmartRefPtr<rComponentData>& data = world->GetComponentData();
  rComponentData record = data ? rComponentData(*data) : rComponentData();
  rInfoObject* info = world->GetInfoObject();
  record.SetNWID(rString());
  // Counted up on the copy: a world at revision 4 writes 5 into the file and still has 4 if the
  // save throws.
  record.SetRevision(record.GetRevision() + 1);
  // Item 0 must exist before its name and resource are filled in.
  if (record.GetItemCount() == 0) record.AddItem();
  rComponentData::Item* item = record.GetItem(0);
  item->name = info->GetFieldValue("ProjectName");
  item->resource = target;
  item->resource.SetFragment(kLayoutEntry);

  rSimNode* root = world->GetWorldRootNode();
  rDsgGraph* graph = application ? application->GetDisplayRoot() : nullptr;
  rCommandManager* manager = GetCommandManager();
  // The callbacks write the component tree and the snapshot; the latter stores its icon in the
  // copy's first item, from where it reaches the world below.
  save.Gather(
      kLayoutEntry, &selection_, [&](rStream* s) { return rSimLayoutLoader::Write(s, root, info); },
      rSnapshotIcon::EntryName(rSnapshotIcon::Layout),
      [&](rArchiveWriter& archive, rComponentData::Item& first) {
        rSnapshotIcon::Write(rSnapshotIcon::Layout, root, graph, manager, target, archive, first.icon);
      },
      record);
  save.Commit();

  if (!data) data = new rComponentData;
  // Copied field by field into the existing record, so others that hold the same record see the
  // new revision and items.
  data->SetNWID(rString());
  data->SetRevision(record.GetRevision());
  data->GetItems() = record.GetItems();
  data->GetVersionMap() = record.GetVersionMap();
  world->GetLayoutUri().SetValue(target);
  // Comes last, so the world counts as modified until its record and address match the file.
  if (manager) manager->ClearWorldModified();
}

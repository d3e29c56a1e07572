/*
 * Saves one component, with the tree below it, as a package and records its id in the catalogue
 * map. Saving the selected component under a name writes that name into its record, then fires the
 * plain save or the save under a new identity; the latter runs the plain save with the new-id flag
 * and afterwards enters the id in the map. The plain save changes the class's record and source
 * address before writing, and a guard object puts them back unless the commit returned. Classes
 * and records can be shared between copies, so for a new identity TakeOwnRecords must run before
 * any id, name or revision changes.
 */
#include "simulation/commands/rsavecomponentcommand.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/runiqueid.h"
#include "foundation/rxmltree.h"
#include "rt/rtcmdevent.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rmoxelmapfile.h"
#include "simulation/commands/rpackagesave.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/commands/rsnapshoticon.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

const char* const kComponentEntry = "component.rsc";
const char* const kLocalMap = "Moxel.LocalMap";
const char* const kComponentMap = "Moxel.ComponentMap";

// Without application data of the expected type, or without a simulation in it, this does nothing
// and the save goes on.
void ResetSimulation(rCommand& command) {
  auto* application = dynamic_cast<KinetraApplicationData*>(command.GetSelectionClass(rApplicationData::ClassID));
  if (Kinetra* simulation = application ? application->GetSimulation() : nullptr) simulation->Reset();
}

// The identities a component save changes before it writes (the text
// carries the ids), put back unless the save went through.
class IdentityChanges {
public:
  IdentityChanges(rSimResourceClass* cls) : cls_(cls), data_(cls->GetComponentData()), source_(cls->GetSourceUri()) {
    // The record is edited in place during the save, so its old state is kept as a separate copy.
    // A class without a record leaves data_ null, and the destructor then takes the new record off
    // the class again.
    if (data_) before_ = std::make_unique<rComponentData>(*data_), wasMaster_ = data_->IsMaster();
  }
  // Runs on every way out, exceptions included. Cleared ids go back in reverse order, then the
  // component's own record, and last the class gets its former record and source address.
  ~IdentityChanges() {
    if (done_) return;
    for (auto it = ids_.rbegin(); it != ids_.rend(); ++it) Restore(it->data.Get(), it->id, it->master);
    if (data_) {
      Restore(data_.Get(), before_->GetId(), wasMaster_);
      data_->SetRevision(before_->GetRevision());
      data_->GetItems() = before_->GetItems();
      data_->GetVersionMap() = before_->GetVersionMap();
    }
    cls_->SetComponentData(data_.Get());
    cls_->SetSourceUri(source_);
  }
  // Clears data's id, remembering it.
  void ClearId(rComponentData* data) {
    // The id and master state must be noted before SetNWID empties the id. The smart pointer keeps
    // the record alive until it is restored.
    ids_.push_back({rTSmartRefPtr<rComponentData>(data), data->GetId(), data->IsMaster()});
    data->SetNWID(rString());
  }
  // Call this after the commit has returned; from then on the destructor leaves the new identity
  // in place.
  void Done() { done_ = true; }

private:
  struct Id {
    rTSmartRefPtr<rComponentData> data;
    rString id;
    bool master;
  };
  // The id is set first, and left alone when it already matches, so that GetMaster is asked with
  // the record under its old id again.
  static void Restore(rComponentData* data, const rString& id, bool master) {
    if (data->GetId() != id) data->SetNWID(id);
    if (master) rComponentData::GetMaster(data);
  }

  rSimResourceClass* cls_;
  rTSmartRefPtr<rComponentData> data_;
  std::unique_ptr<rComponentData> before_;
  bool wasMaster_ = false;
  rUri source_;
  std::vector<Id> ids_;
  bool done_ = false;
};

// Copies of one catalogue component share their class and the record of
// their identifier. A save that gives a component a new identity first
// gives it, and each component below it whose record the save changes, a
// class and a record of its own wherever one is held outside its tree, so
// that the other copies keep the identity, name and file they had.
void TakeOwnRecords(rSimResource* component) {
  if (!component->IsUnique()) {
    component->MakeUnique(true);
    component->EvaluateNodeTree(true);
  }
  // Read after MakeUnique, because the component may have another class by then.
  rComponentData* own = component->GetResourceClass()->GetComponentData();
  if (!own) return;
  const rString oldId = own->GetId();
  std::vector<rSimResource*> components;
  // Collects the tree into a list first, so that the steps below can change classes without a walk
  // in progress.
  component->Walk(&rSimResource::CollectInto, &components);
  std::vector<rSimResource*> changing;
  for (rSimResource* r : components) {
    rComponentData* d = r->GetResourceClass() ? r->GetResourceClass()->GetComponentData() : nullptr;
    // Picks the component's own record, plus records that carry the same id under another pointer.
    // An empty old id matches by pointer alone; otherwise all components without an id would count
    // as copies of this one.
    if (d && (d == own || (!oldId.IsEmpty() && d->GetId() == oldId))) changing.push_back(r);
  }
  for (rSimResource* r : changing)
    if (!r->IsUnique()) {
      r->MakeUnique(true);
      r->EvaluateNodeTree(true);
    }
  // Each class in the tree is now its own; a record held by more classes
  // than the tree's is shared with components outside it.
  std::vector<rComponentData*> records;
  for (rSimResource* r : changing) {
    rComponentData* d = r->GetResourceClass()->GetComponentData();
    // Several components can hold one record; listing it once keeps it from being copied twice.
    if (std::find(records.begin(), records.end(), d) == records.end()) records.push_back(d);
  }
  for (rComponentData* d : records) {
    std::vector<rSimResourceClass*> holders;
    for (rSimResource* r : components)
      if (r->GetResourceClass() && r->GetResourceClass()->GetComponentData() == d)
        holders.push_back(r->GetResourceClass());
    // Compares the references to the record with its holders inside the tree. With two holders and
    // a count of 2 nobody else has it and it stays; with a count of 3 something outside holds it
    // too, so the tree gets a copy.
    if (d->GetRefCount() <= static_cast<int>(holders.size())) continue;
    rTSmartRefPtr<rComponentData> copy(new rComponentData(*d));
    // All holders get the same copy, so components that shared a record inside the tree still
    // share one.
    for (rSimResourceClass* c : holders) c->SetComponentData(copy.Get());
  }
}

// Whether target is the file of the open layout: a component written there
// would replace the layout, which the user still takes for saved.
bool IsOpenLayoutFile(rCommand& command, const rUri& target) {
  // Without a world selection there is no open layout to protect, and the answer is false.
  auto* world = dynamic_cast<rSimWorldSelection*>(command.GetSelectionClass(rSimWorldSelection::ClassID));
  return world && rIsSameLocalFile(target, world->GetLayoutUri().GetValue());
}

rString OpenLayoutRefusal(const rUri& target) {
  return rLocalText("Cannot save the component to %1: it is the file of the open layout.", target.GetShownText().c_str());
}
}  // namespace

// --- simSaveComponent -------------------------------------------------------------

bool rSaveComponentCommand::ComponentSel::IsExternal(rSaveable*, rUri& uri) {
  // This test comes before the scheme test, so an identifier address with a non-empty fragment
  // also travels with the package. An empty fragment counts as none.
  if (uri.HasFragment() && !uri.GetFragment().IsEmpty()) return false;
  if (uri.GetScheme().EqualsIC("nwid")) return true;
  // The conversion goes through the catalogue form to the identifier form on a copy. The caller's
  // address is replaced only when the result really is an identifier, so a file that travels keeps
  // the address it came with.
  rUri copy(uri);
  copy.ChangeScheme("moxel");
  copy.ChangeScheme("nwid");
  if (!copy.GetScheme().EqualsIC("nwid")) return false;
  uri = copy;
  return true;
}

rSaveComponentCommand::rSaveComponentCommand() : rTCommand3<const rUri&, rSimResource*, bool>(rCommand::Interactive) {
  SetName("SaveComponent");
  // The layout's own state (its flag and address) is not this save's.
  SetDoesNotChangeWorld(true);
  AddState(&rSaveComponentCommand::StartState);
}

void rSaveComponentCommand::StartState() {
  Param* param = GetParam();
  if (!param) return;
  rSimResource* component = param->Get2();
  const bool newId = param->Get3();
  rSimResourceClass* cls = component ? component->GetResourceClass() : nullptr;
  if (!rASSERT(component && cls)) return;
  const rUri target(param->Get1());
  rMessageLevel level(rLocalText("Saving component to file %1", target.GetShownText().c_str()));
  // Whoever asks for it.
  if (IsOpenLayoutFile(*this, target)) throw rMessage(OpenLayoutRefusal(target), level);
  ResetSimulation(*this);
  if (newId) {
    TakeOwnRecords(component);
    // TakeOwnRecords may have given the component another class; the pointer fetched above must
    // not be used any longer.
    cls = component->GetResourceClass();
  }

  rProgressContext::Instance progress(rString(), false, false);

  // Held as a copy, because the record's id is cleared below while this value is still being
  // compared.
  const rString oldId = cls->GetComponentData() ? cls->GetComponentData()->GetId() : rString();
  rPackageSave save(target, level);
  rUri previous;
  if (save.IsReplacing())
    previous = target;
  else if (!oldId.IsEmpty())
    previous = rUri(rString("nwid:") + oldId);
  save.SetPreviousPackage(previous);

  // Must be created before a missing record is added and before the first id is cleared, since it
  // restores the state it finds here. Declared after the package save, it is also destroyed before
  // it.
  IdentityChanges changes(cls);
  if (!cls->GetComponentData()) cls->SetComponentData(new rComponentData);
  rComponentData* data = cls->GetComponentData();
  if (newId) {
    std::vector<rSimResource*> components;
    component->Walk(&rSimResource::CollectInto, &components);
    for (rSimResource* r : components) {
      rSimResourceClass* c = r->GetResourceClass();
      rComponentData* d = c ? c->GetComponentData() : nullptr;
      // Components below that carry another id keep it. For example, with old id A, records with A
      // are cleared and a record with B is left alone. A record reached twice is cleared once, as
      // its id is empty the second time.
      if (d && d->GetId() == oldId && !d->GetId().IsEmpty()) changes.ClearId(d);
    }
  }
  // The revision rises with each save, with or without a new id: 4 becomes 5, and a failed save
  // returns it to 4.
  data->SetRevision(data->GetRevision() + 1);
  // The lines below write to item 0, so it has to exist.
  if (data->GetItemCount() == 0) data->AddItem();
  // Empty here means the record is new, never had an id, or just lost it for the new identity.
  // Otherwise the component is saved again under the id it has.
  if (data->GetId().IsEmpty()) data->SetNWID(rUniqueID::Generate());
  data->GetItem(0)->resource = target;
  // The fragment names the entry inside the package, so the item's resource points at the
  // component text and not at the archive as a whole.
  data->GetItem(0)->resource.SetFragment(kComponentEntry);
  cls->SetSourceUri(target);

  auto* application = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rDsgGraph* graph = application ? application->GetDisplayRoot() : nullptr;
  rCommandManager* manager = GetCommandManager();
  // Takes the component text through the first callback and the snapshot through the second, which
  // also receives the record's first item to fill in its icon. The record goes in with its new id,
  // revision and resource already set.
  save.Gather(
      kComponentEntry, &selection_, [&](rStream* s) { return rSimLayoutLoader::WriteComponent(s, component); },
      rSnapshotIcon::EntryName(rSnapshotIcon::Component),
      [&](rArchiveWriter& archive, rComponentData::Item& first) {
        rSnapshotIcon::Write(rSnapshotIcon::Component, component, graph, manager, target, archive, first.icon);
      },
      *data);
  save.Commit();
  // Reached only when neither Gather nor Commit threw; until here an exception rolls the identity
  // back.
  changes.Done();
}

// --- simSaveComponentAs -----------------------------------------------------------

rSaveComponentAsCommand::rSaveComponentAsCommand() : rTCommand2<const rUri&, rSimResource*>(rCommand::Interactive) {
  SetName("SaveComponentAs");
  SetDoesNotChangeWorld(true);
  AddState(&rSaveComponentAsCommand::StartState);
}

void rSaveComponentAsCommand::StartState() {
  Param* param = GetParam();
  rCommandManager* manager = GetCommandManager();
  if (!param || !rASSERT(manager)) return;
  const rUri target(param->Get1());
  rSimResource* component = param->Get2();
  ResetSimulation(*this);
  // A failed save has reported itself; no map is touched then.
  if (!manager->Execute("simSaveComponent", rCommand::SubStep,
                        new rTEventParam3<const rUri&, rSimResource*, bool>(target, component, true)))
    return;
  // Looked up after the save, because the save may have given the component another class and has
  // given the record the id that belongs in the map.
  rSimResourceClass* cls = component ? component->GetResourceClass() : nullptr;
  rComponentData* data = cls ? cls->GetComponentData() : nullptr;
  if (!data || data->GetId().IsEmpty()) return;
  // The result is not needed: a target outside the catalogue simply gets no entry.
  rEnterComponentInMap(data->GetId(), target);
}

// --- the catalogue map entry of a saved file -----------------------------------------

bool rEnterComponentInMap(const rString& id, const rUri& file) {
  if (id.IsEmpty()) return false;
  rUri catalogue(file);
  // The conversion works on a copy, and the converted address is what the map stores for the id.
  if (!catalogue.ChangeScheme("moxel")) return false;  // outside the catalogue: no map entry

  rEnvironment* env = rEnvironment::GetGlobal();
  rMessageContext* messages = rMessageContext::Get();
  rEnvironment::StoreMap map;
  const auto files = rEnvironment::GetValue<rEnvironment::StoreList>(env, kComponentMap);
  const rUri mapFile = files.Count() > 0 ? rUri(rString(files[0])) : rUri();
  // Stays true only while writing the file cannot lose entries; without a listed map file there is
  // nothing to write.
  bool mayWrite = files.Count() > 0;
  // A map already in the environment takes precedence and the file is not read. Otherwise the file
  // supplies the entries that the new one joins.
  if (env->IsSet(kLocalMap)) {
    map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, kLocalMap);
  } else if (files.Count() > 0) {
    rFileSystem::Entry entry;
    // Found out before opening, to tell a missing file from an unreadable one. A missing file
    // leaves mayWrite true, so it is created below with the new entry.
    const bool exists = mapFile.GetEntry(entry) == rUri::EntryExists;
    std::unique_ptr<rStream> in(mapFile.OpenNamed(0));
    rXMLTree tree;
    const bool opened = in && in->Assert();
    if (!opened)
      messages->AddMessage(rMessage(rLocalText("Unable to read Moxel map in %1.", mapFile.GetShownText().c_str()),
                                    in ? in->GetErrorText() : rString(), rMessage::Highlight));
    // The order matters: the tree is read only from an opened stream, and its root is asked for
    // only after a successful read.
    if (!opened || !tree.Read(*in) || !tree.GetRoot()) {
      const rString why = opened ? tree.LastError() : rString(in ? in->GetErrorText() : rString());
      messages->AddMessage(rMessage(rLocalText("Error reading Moxel map in %1.", mapFile.GetShownText().c_str()), why,
                                    rMessage::Highlight));
      // A map file that is there but unreadable is never written over:
      // the entries it holds would be lost.
      if (exists) mayWrite = false;
    } else {
      try {
        map = rEnvironment::StoreMap(tree.GetRoot());
      } catch (const rException& e) {
        messages->AddMessage(rMessage(rLocalText("Error reading Moxel map in %1.", mapFile.GetShownText().c_str()),
                                      e.GetError(), rMessage::Highlight));
        mayWrite = false;
      }
    }
  }
  map.Insert(id, catalogue.GetString());
  // The key's present flags are passed back in, so storing the map does not alter them.
  rEnvironment::SetValue(env, kLocalMap, map, env->GetKeyFlags(kLocalMap));

  // The environment holds the entry by now, so the result is true whether or not the file can be
  // written.
  if (!mayWrite) return true;
  rString failure;
  if (!rWriteMoxelMapFile(mapFile, map, &failure))
    messages->AddMessage(rMessage(rLocalText("Unable to update Moxel map in %1.", mapFile.GetShownText().c_str()),
                                  failure, rMessage::Highlight));
  return true;
}

// --- the open layout's file -----------------------------------------------------------

bool rIsSameLocalFile(const rUri& a, const rUri& b) {
  // Takes its address by value, so changing the scheme does not touch the caller's. It fails for
  // an address without a local path and on any file system error, and the comparison then answers
  // false.
  auto canonical = [](rUri uri, std::filesystem::path& out) {
    if (uri.GetScheme().EqualsIC("nwid")) uri.ChangeScheme("moxel");
    const rString local = uri.GetLocalPath();
    if (local.IsEmpty()) return false;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(local.Str()), ec);
    if (ec) return false;
    // A file not written yet has no canonical path of its own: its folder's
    // is taken.
    p = std::filesystem::weakly_canonical(p, ec);
    if (ec) return false;
    out = p.lexically_normal();
    return true;
  };
  std::filesystem::path pa, pb;
  if (!canonical(a, pa) || !canonical(b, pb)) return false;
  // Equal paths settle it without touching the disk, which also covers two addresses of a file not
  // written yet.
  if (pa == pb) return true;
  // Another path to the same file: a hard link, or a folder reached through
  // a bind mount or a second mount, which no canonical path resolves.
  std::error_code ec;
  // If either file is missing, this gives false or sets the error code; both count as different
  // files.
  return std::filesystem::equivalent(pa, pb, ec) && !ec;
}

// --- simSaveUnregisteredComponent -------------------------------------------------

rSaveUnregisteredComponentCommand::rSaveUnregisteredComponentCommand()
    : rTCommand4<const rUri&, const rString&, const rString&, bool>(rCommand::SubStep) {
  SetName("SaveUnregisteredComponent");
  SetDoesNotChangeWorld(true);
  AddState(&rSaveUnregisteredComponentCommand::StartSave);
}

void rSaveUnregisteredComponentCommand::StartSave() {
  Param* param = GetParam();
  rCommandManager* manager = GetCommandManager();
  if (!param || !rASSERT(manager)) return;
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection)) return;
  // Takes the first selected node that is a component; nodes of other types before it are skipped.
  rSimResource* component = nullptr;
  for (int i = 0; i < selection->Count() && !component; ++i)
    component = dynamic_cast<rSimResource*>(selection->GetNode(i));
  rSimResourceClass* cls = component ? component->GetResourceClass() : nullptr;
  if (!cls) {
    rMessageContext::Get()->AddMessage(rLocalText("No component selected."));
    return;
  }
  const rUri target(param->Get1());
  // Refused before the record takes the name (the save would refuse it).
  if (IsOpenLayoutFile(*this, target)) throw rMessage(OpenLayoutRefusal(target));
  // The name belongs to the new identity alone.
  if (param->Get4()) {
    TakeOwnRecords(component);
    // The class may have been replaced, and the name has to go into the record of the new one.
    cls = component->GetResourceClass();
  }
  if (!cls->GetComponentData()) cls->SetComponentData(new rComponentData);
  rComponentData* data = cls->GetComponentData();
  if (data->GetItemCount() == 0) data->AddItem();
  // Written before the save is fired, because the save puts this record into the package.
  data->GetItem(0)->name = param->Get2();
  data->GetItem(0)->description = param->Get3();
  // With the flag the component gets a new id and a map entry; without it the save runs with the
  // new-id flag false and an existing id stays.
  if (param->Get4())
    manager->Execute("simSaveComponentAs", rCommand::SubStep,
                     new rTEventParam2<const rUri&, rSimResource*>(target, component));
  else
    manager->Execute("simSaveComponent", rCommand::SubStep,
                     new rTEventParam3<const rUri&, rSimResource*, bool>(target, component, false));
}

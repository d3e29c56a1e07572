#include "simulation/commands/rsavelayoutcommand.h"

#include <memory>

#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "scene/rsaveable.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"

namespace {

const char* const kLayoutEntry = "layout.rsc";
const char* const kRecordEntry = "component.dat";

rUri EntryOf(const rUri& target, const char* entry) {
  rUri u(target);
  u.SetFragment(entry);
  return u;
}

// A memory stream that answers the entry's address, so references written
// into it are relative to the entry; the save context rides along.
struct EntryText {
  EntryText(const rUri& address, rSaveContext& context) {
    stream.SetUriText(address.GetString());
    context.AddToStream(&stream);
  }
  ~EntryText() { rSaveContext::RemoveFromStream(&stream); }
  rMemoryStream stream;
};

// The content of one file the save context packs: what its saveable writes,
// or for a file it can only copy, the bytes at the address it came from
// (read now, while the file being replaced is still there).
std::string PackedContent(const rSaveContext::SaveEntry& e, rSaveContext& context) {
  if (e.saveable->CanSave()) {
    EntryText text(e.uri, context);
    if (!e.saveable->SaveToStream(&text.stream) || !text.stream.Assert())
      throw rMessage(rLocalText("Could not write file %1", e.uri.GetString().c_str()), text.stream.GetErrorText(),
                     rMessage::Error);
    return text.stream.GetText();
  }
  std::unique_ptr<rStream> in(e.source.Open(rUri::Binary));
  if (!in || !in->Assert())
    throw rMessage(rLocalText("Could not copy file %1", e.source.GetString().c_str()),
                   in ? in->GetErrorText() : rString(), rMessage::Error);
  rString bytes = in->ReadAll();
  if (in->GetError() != rStream::NoError)
    throw rMessage(rLocalText("Could not copy file %1", e.source.GetString().c_str()), in->GetErrorText(),
                   rMessage::Error);
  return bytes.Str();
}

}  // namespace

rSaveLayoutCommand::rSaveLayoutCommand() : rTCommand2<const rUri&, bool>(rCommand::Interactive) {
  // The save clears the world-modified flag itself; the end of the run must
  // not set it again.
  SetDoesNotChangeWorld(true);
  AddState(&rSaveLayoutCommand::StartState);
}

rString rSaveLayoutCommand::BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken) {
  const std::string name(fileName.c_str());
  const std::string base = name.substr(0, name.find('.'));
  for (int n = 0;; ++n) {
    rString candidate((base + ".bk" + std::to_string(n)).c_str());
    if (!taken(candidate)) return candidate;
  }
}

void rSaveLayoutCommand::StartState() {
  Param* param = GetParam();
  if (!param) return;
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(world) || !rASSERT(world->GetWorldRootNode())) return;
  auto* application = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (Kinetra* simulation = application ? application->GetSimulation() : nullptr) simulation->Reset();

  const rUri target(param->Get1());
  rMessageLevel level(rLocalText("Saving layout to file %1", target.GetString().c_str()));
  rProgressContext::Instance progress(rString(), false, false);

  const rString path = target.GetLocalPath();
  if (path.IsEmpty() || target.HasFragment()) throw rMessage(rLocalText("Target not a file"), level);
  rFileSystem::Entry entry;
  const bool replacing = target.GetEntry(entry) == rUri::EntryExists;
  if (replacing) {
    if (entry.type != rFileSystem::File) throw rMessage(rLocalText("Target not a file"), level);
    if (!(entry.attributes & rFileSystem::Writable))
      throw rMessage(rLocalText("Write access to file denied"), level);
  }

  // The record as it will be: the world's own changes only once the file is
  // written, so a failed save leaves the revision as it was.
  rTSmartRefPtr<rComponentData>& data = world->GetComponentData();
  rComponentData record = data ? rComponentData(*data) : rComponentData();
  rInfoObject* info = world->GetInfoObject();
  record.SetNWID(rString());
  record.SetRevision(record.GetRevision() + 1);
  if (record.GetItemCount() == 0) record.AddItem();
  rComponentData::Item* item = record.GetItem(0);
  item->name = info->GetFieldValue("ProjectName");
  item->resource = EntryOf(target, kLayoutEntry);

  // Everything the archive will hold is gathered before anything on disk
  // changes: the files the components refer to may be entries of the file
  // being replaced, read only now.
  rArchiveWriter archive(path);
  {
    rArchiveModule::Instance holder;  // an archive read from stays open for the whole gathering
    rSaveContext context;
    context.PackInto(EntryOf(target, kLayoutEntry), {kLayoutEntry, kRecordEntry});
    {
      EntryText layout(EntryOf(target, kLayoutEntry), context);
      if (!rSimLayoutLoader::Write(&layout.stream, world->GetWorldRootNode(), info) || !layout.stream.Assert())
        throw rMessage(rLocalText("Error writing file"), layout.stream.GetErrorText(), rMessage::Error);
      archive.Add(kLayoutEntry, layout.stream.GetText());
    }
    // A packed file may refer to more files (a template's programs): the
    // list grows while it is written.
    for (int i = 0; i < context.GetSaveableCount(); ++i) {
      const rSaveContext::SaveEntry e = context.GetSaveable(i);
      if (!e.packed) continue;
      rString name;
      if (!rArchiveEntryName(e.uri.GetFragment(), name) || !archive.Add(name, PackedContent(e, context)))
        throw rMessage(rLocalText("Could not write file %1", e.uri.GetString().c_str()), level);
    }
    rMessageLevel writing(rLocalText("Writing component data file"));
    EntryText text(EntryOf(target, kRecordEntry), context);
    if (!record.Write(&text.stream))
      throw rMessage(rLocalText("Error writing file"), text.stream.GetErrorText(), rMessage::Error);
    archive.Add(kRecordEntry, text.stream.GetText());
  }

  // The file replaced is kept as the newest backup beside it: a whole copy,
  // made before the new file takes the name and removed again when that
  // fails.
  rDirectory folder = rUri(target, ".").GetDir();
  rString backup;
  if (replacing) {
    const rString name = entry.name;
    backup = BackupName(name, [&folder](const rString& n) {
      rFileSystem::Entry e;
      return folder.GetEntry(n.c_str(), e);
    });
    if (!folder.Copy(name.c_str(), backup.c_str()))
      throw rMessage(rLocalText("Error writing file"), folder.Explain(), rMessage::Error);
  }
  rString failure;
  if (!archive.Commit(&failure)) {
    if (!backup.IsEmpty()) folder.Kill(backup.c_str());
    throw rMessage(rLocalText("Error writing file"), failure, rMessage::Error);
  }

  if (!data) data = new rComponentData;
  data->SetNWID(rString());
  data->SetRevision(record.GetRevision());
  data->GetItems() = record.GetItems();
  world->GetLayoutUri().SetValue(target);
  if (rCommandManager* manager = GetCommandManager()) manager->ClearWorldModified();
}

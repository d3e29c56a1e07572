#include "simulation/commands/rsavelayoutcommand.h"

#include <memory>

#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"

namespace {

rString EntryOf(const rUri& target, const char* entry) {
  rUri u(target);
  u.SetFragment(entry);
  return u.GetString();
}

// Writes one entry of the archive with write; throws what went wrong.
template <class Write>
void WriteEntry(const rUri& target, const char* entry, Write write) {
  std::unique_ptr<rStream> stream(rUri(EntryOf(target, entry)).Open(14));
  if (!stream || !stream->Assert())
    throw rMessage(rLocalText("Error opening file"), stream ? stream->GetErrorText() : rString(), rMessage::Error);
  const bool ok = write(stream.get());
  stream->Close();
  if (!ok || stream->GetError() != rStream::NoError)
    throw rMessage(rLocalText("Error writing file"), stream->GetErrorText(), rMessage::Error);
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

  // The file replaced is kept as the newest backup beside it.
  rFileSystem::Entry entry;
  if (target.GetEntry(entry) == rUri::EntryExists) {
    if (entry.type != rFileSystem::File) throw rMessage(rLocalText("Target not a file"), level);
    if (!(entry.attributes & rFileSystem::Writable))
      throw rMessage(rLocalText("Write access to file denied"), level);
    rDirectory folder = rUri(target, ".").GetDir();
    const rString name = entry.name;
    const rString backup = BackupName(name, [&folder](const rString& n) {
      rFileSystem::Entry e;
      return folder.GetEntry(n.c_str(), e);
    });
    if (!folder.Copy(name.c_str(), backup.c_str()) || !folder.Kill(name.c_str()))
      throw rMessage(rLocalText("Error writing file"), folder.Explain(), rMessage::Error);
  }

  rTSmartRefPtr<rComponentData>& data = world->GetComponentData();
  if (!data) data = new rComponentData;
  world->GetLayoutUri().SetValue(target);

  rInfoObject* info = world->GetInfoObject();
  data->SetNWID(rString());
  data->SetRevision(data->GetRevision() + 1);
  if (data->GetItemCount() == 0) data->AddItem();
  rComponentData::Item* item = data->GetItem(0);
  item->name = info->GetFieldValue("ProjectName");
  item->resource = rUri(EntryOf(target, "layout.rsc"));

  {
    // One commit of the archive, with both entries.
    rArchiveModule::Instance holder;
    rSimNode* root = world->GetWorldRootNode();
    WriteEntry(target, "layout.rsc", [&](rStream* s) { return rSimLayoutLoader::Write(s, root, info); });
    rMessageLevel writing(rLocalText("Writing component data file"));
    WriteEntry(target, "component.dat", [&](rStream* s) { return data->Write(s); });
  }
  const rString commitError = rArchiveModule::TakeLastError();
  if (!commitError.IsEmpty()) throw rMessage(rLocalText("Error writing file"), commitError, rMessage::Error);

  if (rCommandManager* manager = GetCommandManager()) manager->ClearWorldModified();
}

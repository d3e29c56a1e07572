/*
 * Exports the layout's meshes in one pass: it proposes an address, lets the save dialog change
 * address and format, gathers the geometry by walking the world's nodes, encodes it in memory and
 * only then touches the target. Each stage returns on failure, so the later ones can rely on its
 * result. The folder is remembered last, after a successful write.
 */
#include "simulation/commands/rwritelayoutgeometrycommand.h"

#include <memory>

#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rgeoreader.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"

namespace {

constexpr const char* kFolderKey = "Moxel.MyDocuments";

// The address with ext in place of its own extension (or with ext added).
rUri WithExtension(const rUri& address, const rString& ext) {
  rString text = address.GetString();
  const int slash = text.LastPos('/');
  const int hash = text.LastPos('#');
  const int dot = text.LastPos('.');
  // The name starts after the last slash or hash, and a dot counts only behind its first
  // character. In "jobs.old/cell" the slash is at 8 and the dot at 4, so nothing is cut and "stl"
  // gives "jobs.old/cell.stl"; "cell.v2.nwm" loses only its last ending and becomes "cell.v2.stl".
  // A name such as ".cell" keeps its leading dot.
  const int nameStart = (slash > hash ? slash : hash) + 1;
  if (nameStart >= text.Length()) return address;  // a folder: no name to change
  if (dot > nameStart) text = text.Substring(0, dot);
  return rUri(text + "." + ext);
}

// Ignores case and includes the dot: "CELL.NWM" has the extension "nwm", "cellnwm" has not.
bool HasExtension(const rUri& address, const rString& ext) {
  return address.GetString().Lower().EndsWith(("." + ext).Lower().c_str());
}

}  // namespace

rWriteLayoutGeometryCommand::rWriteLayoutGeometryCommand() : rCommand(rCommand::Interactive) {
  AddState(&rWriteLayoutGeometryCommand::Execute);
}

bool rWriteLayoutGeometryCommand::CollectGeometries(rSimNode* node, void* data) {
  auto* container = static_cast<rGeoContainer*>(data);
  if (!node || !container) return true;
  rGeoContainer* sets = node->Visualization()->GetGeoContainer();
  if (!sets) return true;
  const rMatrix world = node->Transform()->GetWorldMatrix();
  for (int i = 0; i < sets->Count(); ++i) {
    const rGeoSet* set = sets->GetSet(i);
    if (!set || (set->GetFlags() & rGeoSet::Auxiliary)) continue;
    if (rPolyMesh* mesh = set->CreatePolyMesh()) {
      // The container keeps no link to the node, so the placement has to go into the vertices: a
      // point at x = 10 on a node standing at x = 500 is written at x = 510.
      mesh->Transform(world);
      container->AddSet(mesh, true);
    }
  }
  return true;
}

void rWriteLayoutGeometryCommand::Execute() {
  auto* worldSelection = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(worldSelection)) return;
  rSimNode* world = worldSelection->GetWorldRootNode();
  if (!rASSERT(world)) return;
  rCommandManager* manager = GetCommandManager();
  if (!rASSERT(manager)) return;

  // A local copy; changing it here or in the dialog leaves the layout's own address alone.
  rUri address = worldSelection->GetLayoutUri().GetValue();
  if (address.GetString().IsEmpty()) {
    // Without the key the dialog starts where it likes.
    const rString folder = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), kFolderKey);
    if (!folder.IsEmpty()) {
      address = rUri(folder);
      address.ChangeToDir();
    }
  } else if (rGeoReader* first = rGeoReader::GetWriter(0)) {
    // Offered as the layout's name in the first format, never as the
    // layout file itself.
    address = WithExtension(address, first->GetExtension());
  }

  // Passed by reference and used both ways: it goes in as the list of all writer filters and comes
  // back as the chosen one, by which the writer is found below.
  rString filter = rGeoReader::GetAllWriterFilters();
  // Stays false unless the dialog sets it, so a dialog that ends without an answer counts as
  // cancelled.
  bool accepted = false;
  rCommand* dialog = manager->ResolveCommand("dlgGenericFileSave");
  if (!rASSERT(dialog)) return;
  manager->Execute(dialog, 3,
                   new rTEventParam4<rUri&, bool&, rString&, const rString&>(
                       address, accepted, filter, rString(rxlt("Save layout as geometry"))));
  if (!accepted) return;

  rGeoReader* writer = rGeoReader::FindWriterForFilter(filter.c_str());
  if (!writer) {
    ErrorMessage(rxlt("Cannot find writer!"));
    return;
  }
  // The file goes where the dialog says. Only the layout's own ending is
  // replaced, so that an export never overwrites the layout file itself.
  if (HasExtension(address, "nwm")) address = WithExtension(address, writer->GetExtension());

  rGeometry geometry;
  world->UpdateGraph(false);  // world matrices of what moved since the last redraw
  world->Walk([](rSimNode* n, void* c) { CollectGeometries(n, c); }, geometry.AllocContainer());

  rMemoryStream encoded;
  encoded.SetBinary(true);
  // The target has not been opened yet, so an encoding error leaves an existing file untouched.
  if (!writer->Write(&encoded, &geometry)) {
    ErrorMessage(rxlt("Cannot write '%1': %2", address.GetShownText().c_str(), encoded.GetErrorText().c_str()));
    return;
  }
  // Refers to the text held by encoded, which must stay alive and unchanged until the bytes are
  // written.
  const std::string& bytes = encoded.GetText();

  rString failure;
  bool written = false;
  const rString local = address.GetLocalPath();
  // An address with a fragment takes the stream branch even if it has a local path, because
  // rReplaceFile gets the path alone and the fragment would be lost.
  if (!local.IsEmpty() && !address.HasFragment()) {
    written = rReplaceFile(
        local.c_str(), [&bytes](rStream& s) { s.WriteBytes(bytes.data(), bytes.size()); }, &failure);
  } else {
    std::unique_ptr<rStream> s(address.Open(rUri::Binary | rUri::Write | rUri::Create | rUri::Truncate));
    if (s->Assert()) {
      s->WriteBytes(bytes.data(), bytes.size());
      s->Close();
    }
    // Checked after Close, so that an error raised while closing counts as well; an error text
    // alone is enough to fail.
    written = s->GetError() == rStream::NoError && s->GetErrorText().IsEmpty();
    failure = s->GetErrorText();
  }
  if (!written) {
    rString text(rxlt("Stream '%1' cannot be opened for writing", address.GetShownText().c_str()));
    if (!failure.IsEmpty()) text += ": " + failure;
    ErrorMessage(text);
    return;
  }

  // Reached only after a successful write. The same key is read at the top of Execute when the
  // layout has no address.
  rUri folder(address, ".");
  folder.ChangeToDir();
  rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), kFolderKey, rStoreString(folder.GetString()), 1);
}

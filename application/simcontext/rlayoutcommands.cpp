#include "simcontext/rlayoutcommands.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/rdialog.h"
#include "foundation/rvector.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "local/rxlt.h"
#include "commands/rfiledialogsupport.h"
#include "commands/rfirecommand.h"
#include "rt/rtcmdevent.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rgeoreader.h"
#include "simulation/commands/rloadgeometryasresourcecommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/commands/rworldparking.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

void FindComponent(rSimNode* node, void* found) {
  if (dynamic_cast<rSimResource*>(node)) *static_cast<bool*>(found) = true;
}

rSimWorldSelection* WorldOf(rCommand& command) {
  return dynamic_cast<rSimWorldSelection*>(command.GetSelectionClass(rSimWorldSelection::ClassID));
}

bool WorldModified(rCommand& command) {
  rCommandManager* manager = command.GetCommandManager();
  return manager && manager->IsWorldModified();
}

// Where Open, Import and Save As start: the folder of the layout's own file
// when it is local and still there, else the folder last opened from or
// saved to ("Moxel.MyDocuments").
rUri LayoutStartFolder(rCommand& command) {
  rSimWorldSelection* world = WorldOf(command);
  const rUri layout = world ? world->GetLayoutUri().GetValue() : rUri();
  if (!layout.GetString().IsEmpty() && layout.IsLocal() && !layout.HasFragment()) {
    rUri folder(layout, ".");
    folder.ChangeToDir();
    rFileSystem::Entry entry;
    rUri probe(folder);
    probe.ChangeToFile();
    if (probe.GetEntry(entry) == rUri::EntryExists) return folder;
  }
  return rLayoutFile::FolderOfKey("Moxel.MyDocuments");
}

// "dlgFileOpen" / "dlgFileSave": true when the user chose a file (then in file).
bool AskOpenFile(rCommandManager& manager, rUri& file, const rString& filter, const rString& title) {
  bool accepted = false;
  FireCommand(manager, "dlgFileOpen", 3,
              new rTEventParam4<rUri&, bool&, const rString&, const rString&>(file, accepted, filter, title));
  return accepted;
}

bool AskSaveFile(rCommandManager& manager, rUri& file) {
  bool accepted = false;
  FireCommand(manager, "dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(file, accepted));
  return accepted;
}

// The user reviews the project information before a save; only a confirmed
// review saves. While no credits window is there to ask, the save goes on.
bool CreditsConfirmed(rCommandManager& manager) {
  if (!manager.ResolveCommand("credShowCredits")) return true;
  int result = 0;
  FireCommandWithInt(manager, "credShowCredits", result);
  return result == 1;
}

// How many saves the layout commands have handed to "simSaveLayout": a
// save that was handed on and left the world modified failed to write.
int savesTried = 0;

void SaveLayout(rCommandManager& manager, const rUri& target, bool pack) {
  ++savesTried;
  FireCommand(manager, "simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(target, pack));
}

rString LowerEnding(const rUri& uri) {
  std::string text(uri.GetString().c_str());
  text = text.size() > 4 ? text.substr(text.size() - 4) : text;
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return rString(text.c_str());
}

bool IsLayoutEnding(const rUri& file) {
  const rString ending = LowerEnding(file);
  return ending == ".nwm" || ending == ".rsc" || ending == ".nwp";
}

// The file as the user knows it: its path when it is local.
rString Shown(const rUri& file) {
  const rString path = file.GetLocalPath();
  return path.IsEmpty() ? file.GetString() : path;
}

}  // namespace

// --- the save question ------------------------------------------------------------

bool rLayoutFile::SaveQuestionDue(rCommand& command) {
  if (!WorldModified(command)) return false;
  rSimWorldSelection* world = WorldOf(command);
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  bool found = false;
  if (root) root->Walk(FindComponent, &found);
  return found;
}

int rLayoutFile::AskToSave(rCommand& command) {
  if (!SaveQuestionDue(command)) return 0;
  const rString text(rxlt("Do you want to save changes to the layout?"));
  const rString caption(rxlt("Confirm"));
  int answer = dIzuzDialog::GetGlobal()->Message(text.c_str(), caption.c_str(), dIzuzDialog::Confirmation,
                                                  dIzuzDialog::ButtonsYesNoCancel);
  if (answer != Yes && answer != No) return Cancel;
  if (answer == Yes) {
    const int tried = SavesTried();
    command.Execute("actCmdGenericSave");
    // A save whose file dialog or review the user cancelled goes on as Yes.
    // One that was written and failed keeps the world: going on would throw
    // away the layout the user has just asked to keep.
    if (SaveFailedSince(command.GetCommandManager(), tried)) return Cancel;
  }
  return answer;
}

int rLayoutFile::SavesTried() { return savesTried; }

bool rLayoutFile::SaveFailedSince(const rCommandManager* manager, int tried) {
  return savesTried != tried && manager && manager->IsWorldModified();
}

rString rLayoutFile::WhyNotOpenable(const rUri& file) {
  // A folder, a device or a FIFO is never read: the read would fail late,
  // block or never end.
  const rString local = file.GetLocalPath();
  if (!local.IsEmpty() && !file.HasFragment()) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(local.c_str(), error);
    if (!std::filesystem::exists(status)) return rLocalText("the file does not exist");
    if (!std::filesystem::is_regular_file(status)) return rLocalText("it is not a regular file");
  }
  std::unique_ptr<rStream> probe(file.Open(rUri::Binary));
  if (!probe->Assert()) return probe->GetErrorText();
  if (!IsLayoutEnding(file)) return rString();
  // A container or a record names the entry it holds; the read itself
  // decides on those.
  char head[2] = {0, 0};
  if (probe->ReadBytes(head, 2) == 2 && head[0] == 'P' && head[1] == 'K') return rString();
  if (file.GetString().Lower().Pos("component.dat") >= 0) return rString();
  std::unique_ptr<rStream> s(file.Open(rUri::Binary));
  rStream* sample = s.release();
  const bool known = rLayoutReader::FindReader(sample) != nullptr;
  s.reset(sample);
  return known ? rString() : rLocalText("Layout format not recognized or format not supported");
}

bool rLayoutFile::LoadLayout(rCommandManager& manager, const rUri& file, bool* layoutFile) {
  if (layoutFile) *layoutFile = true;
  rCommand* load = manager.ResolveCommand("simLoadLayout");
  if (!load || !manager.Execute(load, 0, new rTEventParam1<const rUri&>(file))) return false;
  auto* layout = dynamic_cast<rLoadLayoutCommand*>(load);
  if (layout && layoutFile) *layoutFile = layout->ReadLayoutFile();
  // A read the user declined (a cancelled package install) loaded nothing.
  return !layout || !layout->ReadDeclined();
}

void rLayoutFile::NoteOpened(rCommandManager& manager, rSimNode* world, bool layoutFile) {
  bool placed = false;
  if (world && !layoutFile) world->Walk(FindComponent, &placed);
  if (placed)
    manager.SetWorldModified();
  else
    manager.ClearWorldModified();
}

bool rLayoutFile::Load(rCommandManager& manager, const rUri& file, bool* layoutFile) {
  if (IsLayoutEnding(file)) return LoadLayout(manager, file, layoutFile);
  if (layoutFile) *layoutFile = true;
  rCommand* load = manager.ResolveCommand("simLoadGeometry");
  if (!load || !manager.Execute(load, 0, new rTEventParam2<const rUri&, const rVector&>(file, rVector(0.0))))
    return false;
  // A file that is no geometry ends the load with its warning.
  auto* geometry = dynamic_cast<rLoadGeometryAsResourceCommand*>(load);
  return !geometry || geometry->Loaded();
}

rUri rLayoutFile::FolderOfKey(const char* key) {
  const rString text = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), key);
  if (text.IsEmpty()) return rUri();
  rUri folder(text);
  folder.ChangeToDir();
  return folder;
}

void rLayoutFile::StoreFolderOf(const char* key, const rUri& file) {
  rUri folder(file, ".");
  folder.ChangeToDir();
  rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), key, rStoreString(folder.GetString()), 1);
}

// --- commands --------------------------------------------------------------------

// Each command only asks and fires other commands; whether the world changed
// is for those to say.
rNewCommand::rNewCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rNewCommand::Run);
}

void rNewCommand::Run() {
  if (rLayoutFile::AskToSave(*this) == rLayoutFile::Cancel) return;
  Execute("simClearWorld");
}

rNewModalCommand::rNewModalCommand() : rTCommand1<int&>(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rNewModalCommand::Run);
}

void rNewModalCommand::Run() {
  const int answer = rLayoutFile::AskToSave(*this);
  if (answer == 0) return;
  if (Param* p = GetParam()) p->Get1() = answer;
}

rGenericOpenCommand::rGenericOpenCommand(bool clearWorld) : rCommand(Interactive), clearWorld_(clearWorld) {
  SetDoesNotChangeWorld(true);
  AddState(&rGenericOpenCommand::Run);
}

rString rGenericOpenCommand::Filter() {
  rString filter = rLayoutReader::GetAllFilters();
  const rString geometry = rGeoReader::GetAllFilters();
  if (!geometry.IsEmpty()) filter += (filter.IsEmpty() ? "" : "|") + geometry;
  if (!filter.IsEmpty()) filter += "|";
  filter += "All Files|*.*";
  return filter;
}

void rGenericOpenCommand::Run() {
  rCommandManager* manager = GetCommandManager();
  if (!rASSERT(manager)) return;
  rUri file = LayoutStartFolder(*this);
  if (clearWorld_) {
    int answer = 0;
    FireCommandWithInt(*manager, "actCmdNewModal", answer);
    if (answer == rLayoutFile::Cancel) return;
  }
  if (!AskOpenFile(*manager, file, Filter(), rLocalText(clearWorld_ ? "Open" : "Import"))) return;
  rLayoutFile::StoreFolderOf("Moxel.MyDocuments", file);
  const rString refusal = rLayoutFile::WhyNotOpenable(file);
  if (!refusal.IsEmpty()) {
    manager->ErrorMessage(rLocalText(clearWorld_ ? "Cannot open the layout %1: %2" : "Cannot import %1: %2",
                                     Shown(file).c_str(), refusal.c_str()),
                          0);
    return;
  }
  // Opening parks the layout in the world rather than clearing it, so a
  // file that fails deep in its read gives the user back what was there.
  std::optional<rWorldParking> parked;
  if (clearWorld_) parked.emplace(*this);

  // A load that fails has said why and taken back what it added; the
  // layout is as it was, changed or not.
  const bool wasModified = manager->IsWorldModified();
  bool layoutFile = true;
  if (!rLayoutFile::Load(*manager, file, &layoutFile)) {
    if (wasModified)
      manager->SetWorldModified();
    else
      manager->ClearWorldModified();
    return;
  }
  // A world just read from its file holds nothing to save; an import
  // changed the layout. A file that acts only through its read never names
  // the world: what a wizard placed in it is new work, saved nowhere yet.
  if (clearWorld_) {
    parked->Discard();
    rSimWorldSelection* world = WorldOf(*this);
    rLayoutFile::NoteOpened(*manager, world ? world->GetWorldRootNode() : nullptr, layoutFile);
    opened_.Signal(layoutFile ? file : rUri());
  } else if (auto* load = dynamic_cast<rLoadLayoutCommand*>(manager->ResolveCommand("simLoadLayout"));
             !layoutFile && load && load->PlacedNothing()) {
    // A package or a cancelled wizard left the layout as it was.
    if (wasModified)
      manager->SetWorldModified();
    else
      manager->ClearWorldModified();
  } else {
    manager->SetWorldModified();
  }
}

rGenericSaveCommand::rGenericSaveCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rGenericSaveCommand::Run);
}

void rGenericSaveCommand::Run() {
  rCommandManager* manager = GetCommandManager();
  rSimWorldSelection* world = WorldOf(*this);
  if (!rASSERT(manager) || !rASSERT(world)) return;
  rUri target = world->GetLayoutUri().GetValue();
  const rString text = target.GetString();

  bool usable = !text.IsEmpty() && target.IsLocal();
  if (usable) {
    rUri folder(target, ".");
    folder.ChangeToFile();
    rFileSystem::Entry entry;
    usable = folder.GetEntry(entry) == rUri::EntryExists;
  }
  if (!usable) {
    rString proposed;
    if (!text.IsEmpty()) proposed = target.GetRelPathTo(rUri(target, "."));
    rUri start = rLayoutFile::FolderOfKey("Moxel.MyLayouts");
    target = proposed.IsEmpty() ? start : start + proposed.c_str();
    if (!AskSaveFile(*manager, target)) return;
  }
  if (!CreditsConfirmed(*manager)) return;
  SaveLayout(*manager, target, false);
}

rGenericSaveAsCommand::rGenericSaveAsCommand(bool pack) : rCommand(Interactive), pack_(pack) {
  SetDoesNotChangeWorld(true);
  AddState(&rGenericSaveAsCommand::Run);
}

void rGenericSaveAsCommand::Run() {
  rCommandManager* manager = GetCommandManager();
  rSimWorldSelection* world = WorldOf(*this);
  if (!rASSERT(manager) || !rASSERT(world)) return;
  rUri target = world->GetLayoutUri().GetValue();
  if (target.GetString().IsEmpty()) target = LayoutStartFolder(*this);
  if (!AskSaveFile(*manager, target)) return;
  if (!CreditsConfirmed(*manager)) return;
  SaveLayout(*manager, target, pack_);
  rLayoutFile::StoreFolderOf("Moxel.MyDocuments", target);
}

rGenericSaveScreenCommand::rGenericSaveScreenCommand() : rCommand(Interactive) {
  // A picture of the view changes nothing a save would keep.
  SetDoesNotChangeWorld(true);
  AddState(&rGenericSaveScreenCommand::Run);
}

void rGenericSaveScreenCommand::Run() {
  rCommandManager* manager = GetCommandManager();
  rSimWorldSelection* world = WorldOf(*this);
  if (!rASSERT(manager) || !rASSERT(world)) return;
  rUri target = world->GetLayoutUri().GetValue();
  rString filter = rBitmapReader::GetAllWriterFilters(nullptr);
  if (target.GetString().IsEmpty()) {
    target = rLayoutFile::FolderOfKey("Moxel.MyBitmaps");
    // Without a bitmaps folder, where the layout dialogs start.
    if (target.GetString().IsEmpty()) target = rLayoutFile::FolderOfKey("Moxel.MyLayouts");
  } else {
    // The screen save gives the file its writer's extension: proposed as
    // the layout's own address, the dialog would ask about replacing the
    // layout while an existing picture beside it is replaced unasked.
    rFileDialogSupport::ProposeImageBeside(target, filter);
  }
  bool accepted = false;
  FireCommand(*manager, "dlgGenericFileSave", 3,
              new rTEventParam4<rUri&, bool&, rString&, const rString&>(target, accepted, filter,
                                                                        rString(rxlt("Export Screen Image"))));
  if (!accepted) return;
  rBitmapReader* writer = rBitmapReader::FindWriterForFilter(filter.c_str());
  FireCommand(*manager, "simSaveScreen", 3, new rTEventParam2<const rUri&, rBitmapReader*>(target, writer));
}

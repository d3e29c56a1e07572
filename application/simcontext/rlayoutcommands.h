#pragma once
// The layout file commands behind File > New, Open, Import, Save, Save As
// and Pack and Go. None of them reads or writes a file: each asks the user
// through the dialog commands ("dlgFileOpen", "dlgFileSave") and then fires
// the simulation's working commands by name ("simClearWorld",
// "simLoadLayout", "simLoadGeometry", "simSaveLayout").
//
//   "actCmdNew"           rNewCommand           save question, then an empty world
//   "actCmdNewModal"      rNewModalCommand      save question only; the answer in its int&
//   "actCmdGenericOpen"   rGenericOpenCommand   (clears the world first)
//   "actCmdGenericImport" rGenericOpenCommand   (loads into the current world)
//   "actCmdGenericSave"   rGenericSaveCommand   to the layout's file, or asks for one
//   "actCmdGenericSaveAs" rGenericSaveAsCommand always asks for a file
//   "actCmdPackAndGo"     rPackAndGoCommand     Save As with the pack flag
//
// The save question ("Do you want to save changes to the layout?", Yes / No /
// Cancel) is due when the world is modified and holds a component. A Yes
// whose save was written and failed counts as Cancel, so the world is not
// thrown away after a write that lost it; a Yes whose file dialog or project
// information the user cancelled goes on as Yes.
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "service/rcommand.h"

class rCommandManager;
class rSimNode;

namespace rLayoutFile {

// Answers of the save question (those of the message-box service).
enum Answer { Cancel = 1, No = 3, Yes = 6 };

// Whether the manager's world is modified and holds a component.
bool SaveQuestionDue(rCommand& command);
// Asks the question when it is due and, on Yes, runs "actCmdGenericSave".
// Answers 0 when nothing was asked, Cancel when the user cancelled or the
// save was written and failed, else the answer (Yes also when the user then
// cancelled the save's file dialog or review).
int AskToSave(rCommand& command);
// The number of saves the layout commands have handed on to be written so
// far; with it, SaveFailedSince tells whether one handed on since `tried`
// left the world modified, that is failed to write.
int SavesTried();
bool SaveFailedSince(const rCommandManager* manager, int tried);

// Why file cannot be opened as the world, or empty when it can: a file that
// is missing, not a regular file or unreadable, and for a layout ending
// (".nwm", ".rsc", ".nwp") one that no layout reader takes. Asked before
// the world is cleared, so a file that could never load leaves the world
// as it was.
rString WhyNotOpenable(const rUri& file);
// Loads file into the world by its ending: a layout or component file
// through "simLoadLayout", anything else as geometry at the origin
// ("simLoadGeometry"). False when the load failed (the manager has
// reported why), the user declined the read (a package whose install window
// was cancelled) or there is no such command. layoutFile, when given, says
// whether the file can be the layout's own: false for a package or a
// wizard, which act only through their read.
bool Load(rCommandManager& manager, const rUri& file, bool* layoutFile = nullptr);
// Load's layout branch: file through "simLoadLayout", whatever its ending.
bool LoadLayout(rCommandManager& manager, const rUri& file, bool* layoutFile = nullptr);
// Marks the world after a file replaced it: a layout just read from its file
// holds nothing to save; a file that acts only through its read (layoutFile
// false) leaves what it placed in world as new work, saved nowhere yet.
void NoteOpened(rCommandManager& manager, rSimNode* world, bool layoutFile);

// The folder held by an environment key ("Moxel.MyDocuments", ...) as a
// folder address; empty when the key is not set.
rUri FolderOfKey(const char* key);
// Stores the folder of file under the key (a stored key).
void StoreFolderOf(const char* key, const rUri& file);

}  // namespace rLayoutFile

class rNewCommand : public rCommand {
public:
  rNewCommand();
  void Run();
};

class rNewModalCommand : public rTCommand1<int&> {
public:
  rNewModalCommand();
  void Run();
};

// Open checks the chosen file (WhyNotOpenable) before it clears the world;
// a file it refuses is reported as an error naming the file and the reason,
// and the world, its address and the modified flag stay. The dialog is
// titled "Open" or "Import".
class rGenericOpenCommand : public rCommand {
public:
  // clearWorld: open (true) or import into the current world (false).
  explicit rGenericOpenCommand(bool clearWorld);
  void Run();
  bool ClearsWorld() const { return clearWorld_; }
  // The dialog's filter: the layout readers', the geometry readers', then
  // "All Files".
  static rString Filter();
  // Signalled with the file after an open (not an import) loaded it; with
  // an empty address when the file cannot be the layout's own (a package,
  // a wizard).
  rTCmdEvent1<const rUri&>& GetOpenedEvent() { return opened_; }

private:
  bool clearWorld_;
  rTCmdEvent1<const rUri&> opened_;
};

class rGenericSaveCommand : public rCommand {
public:
  rGenericSaveCommand();
  void Run();
};

class rGenericSaveAsCommand : public rCommand {
public:
  // pack: handed to "simSaveLayout" (Pack and Go passes true).
  explicit rGenericSaveAsCommand(bool pack = false);
  void Run();

private:
  bool pack_;
};

class rPackAndGoCommand : public rGenericSaveAsCommand {
public:
  rPackAndGoCommand() : rGenericSaveAsCommand(true) {}
};

// "simGenericSaveScreen": File > Export > Screen Bitmap. Asks for an image
// file ("Export Screen Image", every bitmap writer's filter), starting at the
// layout's own address or, for a layout never saved, in "Moxel.MyBitmaps";
// then "simSaveScreen" writes the 3D view as it is shown with the writer of
// the filter chosen. A cancelled dialog writes nothing.
class rGenericSaveScreenCommand : public rCommand {
public:
  rGenericSaveScreenCommand();
  void Run();
};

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
// that does not end in a saved world (its file dialog cancelled, the project
// information not confirmed, the write failed) counts as Cancel: the world
// is never thrown away unsaved after the user asked to keep it.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "service/rcommand.h"

namespace rLayoutFile {

// Answers of the save question (those of the message-box service).
enum Answer { Cancel = 1, No = 3, Yes = 6 };

// Whether the manager's world is modified and holds a component.
bool SaveQuestionDue(rCommand& command);
// Asks the question when it is due and, on Yes, runs "actCmdGenericSave".
// Answers 0 when nothing was asked, Cancel when the user cancelled or the
// save did not happen, else the answer.
int AskToSave(rCommand& command);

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

class rGenericOpenCommand : public rCommand {
public:
  // clearWorld: open (true) or import into the current world (false).
  explicit rGenericOpenCommand(bool clearWorld);
  void Run();
  bool ClearsWorld() const { return clearWorld_; }
  // The dialog's filter: the layout readers', then "All Files".
  static rString Filter();

private:
  bool clearWorld_;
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

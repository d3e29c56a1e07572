#pragma once
// The parts of the main window that its own units share: the layout file
// commands it owns and registers, and the event links through which the
// window follows the command manager, the simulation and the layout's
// address. Private to unitmain*.cpp.
#include <QString>

#include "simcontext/rlayoutcommands.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "rt/rtcmdevent.h"

class Kinetra;
class TFormMain;
class rVariable;

// A component package (".nwp", any case): opening one installs components
// and leaves the world as it was, so it is never the file the world came
// from and shows no credits.
bool IsPackageFile(const rUri& file);

struct rMainShell {
  explicit rMainShell(TFormMain* window) : window(window) {}

  // Menu and tool-bar state following the manager and the simulation.
  void OnWorldModified(bool modified);
  void OnUndoValidity(bool valid);
  void OnRunState(Kinetra* simulation, bool running);
  // An editing command refused while the simulation runs: the status bar
  // says why, until the simulation stops or another text takes its place.
  void OnKeptOut(rCommand* command);
  void OnLooping(Kinetra* simulation, bool looping);
  void OnLayoutUriChanged(rVariable* variable);
  // A file opened as the world: the caption follows the layout's address.
  void OnOpened(const rUri& file);
  // The snap filters show while the object snap runs.
  void OnSnapStarted(rCommand* command);
  void OnSnapEnded(rCommand* command);
  // The hourglass shows while the catalogue map is made.
  void OnMapStarted(rCommand* command);
  void OnMapEnded(rCommand* command);

  TFormMain* window;
  // The refusal the status bar shows (empty: none).
  QString keptOutText;
  // Whether the map's hourglass is set (one set, one restore).
  bool mapCursor = false;
  rNewCommand newLayout;
  rNewModalCommand newModal;
  rGenericOpenCommand open{true};
  rGenericOpenCommand import{false};
  rGenericSaveCommand save;
  rGenericSaveAsCommand saveAs;
  rPackAndGoCommand packAndGo;
  rGenericSaveScreenCommand saveScreen;
  // The component pick the main window offers by its own name.
  rResourceSelectCommand selectResource;

  // Links to the command manager and the layout's address.
  rEventClient managerClient;
  // Links to the simulation.
  rEventClient simulationClient;
  // Links made by product setup, remade (not added to) on each setup.
  rEventClient productClient;
};

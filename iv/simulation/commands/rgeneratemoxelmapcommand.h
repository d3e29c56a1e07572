#pragma once
// The catalogue map: component identifier -> catalogue address of the
// component file (".nwm") that carries it, rebuilt from scratch.
//
// GenerateMoxelMap walks every folder below the catalogue root "moxel:."
// twice (a counting pass for the progress, then the working pass), reads the
// record ("component.dat") of every component file and keeps one file per
// identifier: the one with the highest revision, the one found first among
// equals. Every further file of an identifier already mapped is reported
// ("Multiple components with same nwid. ..."), whatever the revisions. The map
// (values "moxel:" + the file's address relative to the root, in key order)
// is written to the first file of "Moxel.ComponentMap" (set to the stored
// list "moxel:moxel.map" when unset or empty) and copied into
// "Moxel.LocalMap"; "Application.NoRebuildMoxel" becomes 1.
//
// The walk visits subfolders depth first in listing order and never enters
// a folder that is already on its way down (a symbolic link back to a parent
// would otherwise make it walk for ever). A file is a component file when the
// text after the first "." of its name is "nwm" in any case, so "a.b.nwm" is
// not one. A record that cannot be read, or that has no identifier, leaves
// the file out without a report.
//
// rGenerateMoxelMapCommand ("simGenerateMoxelMap"; no argument): one state
// that runs GenerateMoxelMap. Building it publishes GenerateMoxelMap under
// "Application.MoxelGenerateHook" (a function pointer, for this run only).
// It leaves the world and its undo history alone.
#include "foundation/rstring.h"
#include "scene/rprogresscontext.h"
#include "service/rcommand.h"

class rDirectory;

class rGenerateMoxelMapCommand : public rCommand {
public:
  rGenerateMoxelMapCommand();
  ~rGenerateMoxelMapCommand() override;
  bool UndoInvalidate() override { return false; }
  bool SupportsOverrideActivation() override { return false; }
  void StartState();
};

// The type of the value under "Application.MoxelGenerateHook".
using rMoxelGenerateHook = void (*)();

// The whole rebuild (see above). GUI thread only.
void GenerateMoxelMap();

// Visits every component file below dir: with a counter, counts them;
// without one, enters each into the map under construction and advances
// the progress (when given) by one. Always true.
bool WalkComponentFiles(rDirectory& dir, int* counter, rProgressContext::Instance* progress);

// Enters the component file at address into the map under construction;
// true when the map got or changed the file's entry.
bool AddComponentToMap(const rString& address);

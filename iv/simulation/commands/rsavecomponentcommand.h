#pragma once
// The component saves: a single component, with everything below it, as a
// package of its own (the layout's container with other entry names, see
// rPackageSave):
//   "component.rsc"        the component in the text token form
//                          (rSimLayoutLoader::WriteComponent);
//   the files it refers to (ComponentSel says which stay outside);
//   "component_icon.<ext>" the snapshot of the component alone;
//   "component.dat"        its class's record: first item's resource
//                          "<target>#component.rsc", icon the snapshot.
//
// rSaveComponentCommand ("simSaveComponent"; target, component, new-id
// flag): resets the simulation; the previous package is the file replaced,
// else "nwid:<old id>" when the component had one, else none. With the flag,
// the component and every component below it whose record carries the old
// id lose it; the component's record then takes revision + 1, an item when
// it has none, and a generated id (rUniqueID) when its id is empty. The
// class then names the target as its file. A save that fails puts every id,
// revision, item, record and file address back as it was and leaves the
// target whole; a failed snapshot is only posted. It neither clears the
// world-modified flag nor changes the world selection. A target that is the
// file of the open layout (the world selection's address) is refused
// before anything changes: a component written there would replace the
// layout, which the user still takes for saved.
//
// rSaveComponentAsCommand ("simSaveComponentAs"; target, component): fires
// "simSaveComponent" with the flag set; when that succeeds and the target
// lies in the catalogue ("moxel" form), enters new id -> catalogue address
// into the catalogue map: the environment's "Moxel.LocalMap" when set, else
// the XML file first listed in "Moxel.ComponentMap"; the map is stored under
// "Moxel.LocalMap" and written to that file (replaced as a whole). A map
// file that exists but cannot be read or parsed is reported ("Unable to read
// Moxel map in %1.", "Error reading Moxel map in %1.") and never written
// over: the entry goes only into the environment.
//
// rSaveUnregisteredComponentCommand ("simSaveUnregisteredComponent"; target,
// name, description, flag): the first selected component gets the name and
// description in its record's first item, then "simSaveComponentAs" (flag)
// or "simSaveComponent" (no flag) is fired; with no component selected it
// posts "No component selected." and fires nothing; the open layout's file
// is refused before the record changes. After a save without the
// flag into the catalogue, an identifier the map does not hold yet is entered
// as "simSaveComponentAs" enters it; a mapped one keeps its entry.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "scene/rsaveable.h"

class rSimResource;

class rSaveComponentCommand : public rTCommand3<const rUri&, rSimResource*, bool> {
public:
  // Which files stay outside a component package: a file inside an archive
  // (an address with a fragment) always travels; an identifier ("nwid")
  // stays as it is; a catalogue file that maps to an identifier stays as
  // that identifier; anything else travels.
  class ComponentSel : public rSaveContext::ISelection {
  public:
    bool IsExternal(rSaveable* object, rUri& uri) override;
  };

  rSaveComponentCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();

private:
  ComponentSel selection_;
};

class rSaveComponentAsCommand : public rTCommand2<const rUri&, rSimResource*> {
public:
  rSaveComponentAsCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();
};

// Enters id -> the file's catalogue address into the catalogue map, as
// "simSaveComponentAs" does after its save. False (nothing changed) when
// the id is empty or the file lies outside the catalogue.
bool rEnterComponentInMap(const rString& id, const rUri& file);

// Whether both addresses name the same local file: a catalogue or
// identifier address is taken as the file it maps to, an archive entry as
// its archive, and the paths are compared canonically (links and "..") and,
// when both files exist, by their identity (device and inode), so a hard
// link, a bind mount or a second mount of the same folder is the same file
// too. False when either is not local.
bool rIsSameLocalFile(const rUri& a, const rUri& b);

class rSaveUnregisteredComponentCommand : public rTCommand4<const rUri&, const rString&, const rString&, bool> {
public:
  rSaveUnregisteredComponentCommand();
  void StartSave();
};

#pragma once
// rSaveLayoutCommand ("simSaveLayout"): writes the whole world as one layout
// file. Arguments: the target address and a pack flag (callers pass it; the
// file written does not depend on it).
//
// The layout file is a zip archive, its entries in this order:
//   "layout.rsc"     the component tree in the text token form
//                    (rSimLayoutLoader::Write: signature, Info block, the
//                    "LAYOUT" group with the world's components);
//   the files the components refer to: every file offered to the save
//                    context with a saveable that writes it (robot programs,
//                    templates), and archive entries it can copy; each at the
//                    entry the context gives it (rSaveContext::PackInto), and
//                    the layout's reference names that entry, so the archive
//                    reads back whole wherever it is moved. A catalogue file
//                    stays outside as its identifier (LayoutSel);
//   "layout_icon.<ext>" the 128 x 128 snapshot (rSnapshotIcon); missing
//                    when no picture could be made;
//   "component.dat"  the layout's component record: empty id, revision one
//                    higher than before, first item named after the project
//                    information's "ProjectName" whose resource is
//                    "<target>#layout.rsc" (the entry the reader opens) and
//                    whose icon is the snapshot's entry; its version map
//                    lists the files with their revisions against the
//                    record of the file replaced (rPackageSave).
//
// Before writing, the simulation is reset, so components are written in
// their initial state. A target that exists must be a writable regular file.
// The save goes through rPackageSave, so it never leaves the target's name
// without a whole file: everything is gathered in memory, the file replaced
// is copied whole to "<base>.bk<n>", and the archive is renamed over the
// target. A failure at any step removes the temporary file and the backup it
// made, and changes neither the file, the world's layout address, its
// component record nor the world-modified flag; a failed snapshot is only
// posted. On success the world selection names the target, the record takes
// the new revision, items and version map, and the world-modified flag is
// cleared. Errors are thrown as rMessage under the level "Saving layout to
// file <target>".
#include <functional>

#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "scene/rsaveable.h"

class rSaveLayoutCommand : public rTCommand2<const rUri&, bool> {
public:
  // Which files stay outside a layout package: an address already in the
  // identifier form ("nwid", any case) as it is; a catalogue file that maps
  // to an identifier, as that identifier. Texture objects are never offered
  // to the save context (their images stay where they are).
  class LayoutSel : public rSaveContext::ISelection {
  public:
    bool IsExternal(rSaveable* object, rUri& uri) override;

  private:
    rUri scratch_;
  };

  rSaveLayoutCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();

  // The name the backup of file gets in its folder, given the names taken
  // there: "<base>.bk<n>".
  static rString BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken);

private:
  LayoutSel selection_;
};

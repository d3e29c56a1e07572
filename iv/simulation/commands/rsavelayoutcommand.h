#pragma once
// rSaveLayoutCommand ("simSaveLayout"): writes the whole world as one layout
// file. Arguments: the target address and a pack flag (callers pass it; the
// file written does not depend on it).
//
// The layout file is a zip archive:
//   "layout.rsc"     the component tree in the text token form
//                    (rSimLayoutLoader::Write: signature, Info block, the
//                    "LAYOUT" group with the world's components);
//   the files the components refer to: every file offered to the save
//                    context with a saveable that writes it (robot programs,
//                    templates), and archive entries it can copy; each at the
//                    entry the context gives it (rSaveContext::PackInto), and
//                    the layout's reference names that entry, so the archive
//                    reads back whole wherever it is moved;
//   "component.dat"  the layout's component record: empty id, revision one
//                    higher than before, first item named after the project
//                    information's "ProjectName" whose resource is
//                    "<target>#layout.rsc" (the entry the reader opens).
//
// Before writing, the simulation is reset, so components are written in
// their initial state. A target that exists must be a writable regular file.
// The save never leaves the target's name without a whole file:
//   1. every entry is gathered in memory (files read from the old archive
//      are read now, while it is still there);
//   2. the file replaced is copied whole to "<base>.bk<n>" in its folder
//      (base: the file name up to its first ".", n the smallest number not in
//      use), through a temporary name;
//   3. the archive is written to a temporary file in the same folder,
//      flushed to disk and renamed over the target (rArchiveWriter).
// A failure at any step removes the temporary file and the backup it made,
// and changes neither the file, the world's layout address, its component
// record nor the world-modified flag. On success the world selection names
// the target, the record takes the new revision and the world-modified flag
// is cleared. Errors are thrown as rMessage under the level "Saving layout to
// file <target>".
//
// Not built yet: the snapshot icon and the version map of the previous
// package.
#include "foundation/ruri.h"
#include <functional>

#include "rt/rtcommand.h"

class rSaveLayoutCommand : public rTCommand2<const rUri&, bool> {
public:
  rSaveLayoutCommand();
  bool UndoInvalidate() override { return true; }
  void StartState();

  // The name the backup of file gets in its folder, given the names taken
  // there: "<base>.bk<n>".
  static rString BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken);
};

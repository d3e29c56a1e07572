#pragma once
// rSaveLayoutCommand ("simSaveLayout"): writes the whole world as one layout
// file. Arguments: the target address and a pack flag (callers pass it; the
// file written does not depend on it).
//
// The layout file is a zip archive:
//   "layout.rsc"     the component tree in the text token form
//                    (rSimLayoutLoader::Write: signature, Info block, the
//                    "LAYOUT" group with the world's components);
//   "component.dat"  the layout's component record: empty id, revision one
//                    higher than before, first item named after the project
//                    information's "ProjectName" whose resource is
//                    "<target>#layout.rsc" (the entry the reader opens).
//
// Before writing, the simulation is reset, so components are written in
// their initial state. A target that exists must be a writable regular file;
// it is copied to "<base>.bk<n>" in its folder (base: the file name up to its
// first ".", n the smallest number not in use) and deleted, so the previous
// file is never lost. On success the world selection names the target and
// the world-modified flag is cleared. Errors are thrown as rMessage under the
// level "Saving layout to file <target>"; the flag then stays set.
//
// Not built yet: ancillary files travelling in the archive, the snapshot
// icon and the version map of the previous package.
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

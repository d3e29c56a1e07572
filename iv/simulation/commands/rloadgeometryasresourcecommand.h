#pragma once
// rLoadGeometryAsResourceCommand ("simLoadGeometry"): wraps a plain geometry
// file (STL, OBJ, glTF ... as the service library's geometry reader takes
// them) into a new component at a point the user chose, as a rule the floor
// point under a file dropped on the 3D view. Arguments: the file's address
// and the world point.
//
// The component is named after the file (with its extension; "untitled"
// when the address names no directory entry) and appended as the last child
// of the world. Its class's feature tree is one geometry feature holding the
// file's meshes, with a frame feature "MountFrame" (identity) under it; its
// one behaviour is the interface "PlugPlayInterface" (on) with one section
// framed by "MountFrame" and one hierarchy field (Mount off, the component,
// "MountFrame"), so plug-and-play can hang it under another component. The
// component is evaluated and finalized, placed at the point, selected, run
// through the name check and announced on the component-added event.
//
// A file that is no geometry gives the warning "File not recognized as a
// geometry"; the world, the selection and the names stay as they were.
// The simulation is reset first in either case.
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtcommand.h"

class rLoadGeometryAsResourceCommand : public rTCommand2<const rUri&, const rVector&> {
public:
  rLoadGeometryAsResourceCommand();
  void StartLoading();
  bool UndoInvalidate() override { return true; }
  // Whether the last run placed a component (false after the warning).
  bool Loaded() const { return loaded_; }

private:
  bool loaded_ = false;
};

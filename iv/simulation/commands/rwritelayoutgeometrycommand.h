#pragma once
// rWriteLayoutGeometryCommand ("simSaveLayoutGeometry"): writes every
// polygon mesh of the layout, placed in world coordinates, into one
// geometry file of a format the user picks among the service library's
// geometry writers (rGeoReader).
//
// The save dialog ("dlgGenericFileSave") starts at the layout's address
// with the first writer's extension in place of its own, or in the folder
// "Moxel.MyDocuments" for a layout without address. A chosen name without
// the chosen format's extension gets it (in place of the layout ending
// ".nwm", which the dialog adds to a bare name), so an export never lands
// on the layout file or under a name that says another format.
// Geometry sets flagged auxiliary (flag bit 4, the robot world frame marker
// and such) are left out, and so is everything without faces (lines,
// points, frames, texts): a layout of lines only writes the format's empty
// file.
//
// The file is written whole or not at all: the geometry is encoded in
// memory first, and a local file is replaced only once the new content is
// on disk, so a failed export leaves a file of that name as it was.
// Failures are reported as errors: "Cannot find writer!", "Stream '%1'
// cannot be opened for writing" (with the reason) and "Cannot write '%1':
// %2"; the dialog's cancel ends silently. After a successful export the
// file's folder is stored as "Moxel.MyDocuments".
#include "service/rcommand.h"

class rSimNode;

class rWriteLayoutGeometryCommand : public rCommand {
public:
  rWriteLayoutGeometryCommand();
  void Execute();
  // Adds the node's polygon meshes, in world coordinates, to container (an
  // rGeoContainer*); always true, so a walk never stops early. The node's
  // world matrix must be current.
  static bool CollectGeometries(rSimNode* node, void* container);
};

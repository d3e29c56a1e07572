#pragma once
// The snapshot icon of a saved layout or component: a 128 x 128 picture of
// the subject drawn offscreen through the first registered renderer, from a
// fixed oblique direction, fitted so that the subject's box fills it, and
// stored as an entry of the package being saved ("layout_icon.<ext>" or
// "component_icon.<ext>", the extension of the image writer named by
// "Writers.Bitmap.Icons", default "rtargareader").
//
// Fixed values: view angles 30 (turn) and -30 (tilt, looking down); first
// distance 2 |E| (E the box's half-diagonal); font "Courier" 12 bold;
// default material "#DEFAULT"; background grey 0.753.
//
// The box: for a layout, the world's own geometry (the floor) is moved out
// and the world's display graph rebuilt; that box is used when the world has
// a component and the box is valid, else the box from before. For a
// component, its own box: the centre taken to the world by its world matrix,
// the half-diagonal turned by that matrix's orientation; only its own scene
// element is drawn.
//
// While drawing, selection highlights are taken off and the command handles
// hidden; both come back, and the world's geometry returns, on every path.
// Without a renderer or an offscreen target there is no icon and no
// message. Any other failure (no writer of the configured name, no
// picture, a failed encoder) is posted to the message context under
// "Writing layout snapshot" / "Writing component snapshot" and the save goes
// on without an icon.
#include <string>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"

class rArchiveWriter;
class rCommandManager;
class rDsgGraph;
class rMatrix;
class rSimNode;

// The half-size (world units at the look-at distance) that MoveToFill is
// given so that the box of centre c and half-diagonal e fills the picture:
// each corner c + (±e.x, ±e.y, ±e.z) taken to the camera by worldToCamera
// (the camera looks along -z) and scaled by focal / depth; the half-width is
// the larger of the rightmost x and the negated leftmost x, likewise the
// half-height, each turned back into world size (/ focal · distance). The
// larger of the two; 0 when both are 0 (no fill). Corners at or behind the
// eye do not count.
double rSnapshotFillSize(const rMatrix& worldToCamera, double focalLength, double distance, const rVector& c,
                         const rVector& e);

class rSnapshotIcon {
public:
  enum Subject { Layout, Component };

  // The image writer's name from "Writers.Bitmap.Icons" ("rtargareader"
  // when unset).
  static rString WriterName();
  // The entry the icon of that subject is stored under: the base name with
  // the configured writer's extension; the bare base name when no writer
  // has the configured name.
  static rString EntryName(Subject subject);

  // Draws the subject (the world node for a layout, the component) and adds
  // the picture to archive; on success sets icon to target#<entry> and
  // answers true. manager (may be null) gives the handles and selections;
  // graph (may be null: no icon) is the display graph drawn.
  static bool Write(Subject subject, rSimNode* node, rDsgGraph* graph, rCommandManager* manager, const rUri& target,
                    rArchiveWriter& archive, rUri& icon);
};

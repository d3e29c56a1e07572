#pragma once
// Screen geometry shared by the pick commands and the drag utilities of the
// service library: where a world point shows in a 3D view, how large a pixel
// is at a point, and a walk over the shown elements of a display graph with
// their world matrices (the same placement the ray picker uses), and the
// texts under a window point.
#include <functional>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"

class r3dWindowData;
class rApplicationData;
class rDsgElement;
class rDsgGraph;
class rDsgNode;
class rGeoSet;
class rTextSet;

namespace rsvcpick {

// The window point (client pixels, y down) where the world point p shows.
// False when the view has no mapping or p lies behind the eye.
bool ProjectToWindow(const r3dWindowData& view, const rVector& p, double& x, double& y);

// World units per pixel at the depth of p (at least a tiny positive value).
double WorldPerPixel(const r3dWindowData& view, const rVector& p);

// The graph a view shows, else the application data's display root.
rDsgGraph* GraphOf(const r3dWindowData* view, const rApplicationData* app);

// Visits every shown element below root (hidden elements and groups and
// their subtrees are skipped) with its world matrix.
void ForEachShownElement(rDsgNode* root, const std::function<void(rDsgElement*, const rMatrix&)>& visit);

// Whether a set is drawn (shown flag and enable byte).
bool IsSetShown(const rGeoSet* set);

// The distance in pixels of (px, py) from the segment (ax, ay)-(bx, by) and
// the parameter 0..1 of the nearest point on it.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by, double& t);

// The text set drawn under the window point (x, y) (client pixels, y down),
// within radius pixels: the view's traverser draws the texts of graph as
// its last frame showed them into its pick buffer (a text has no faces for
// the ray to meet). Null when the traverser cannot pick in a buffer or has
// drawn no frame, or when no text is there. The traverser's pick settings
// and matrices are as before afterwards.
rTextSet* PickText(const r3dWindowData& view, rDsgGraph* graph, int x, int y, int radius);

}  // namespace rsvcpick

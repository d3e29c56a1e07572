#pragma once
// What the 3D view takes from a drop and how it loads it.
//
// A dropped text is the address to load (an absolute path is taken as a
// local file, its "#" and backslashes part of its names): a text ending in
// ".nwm" or ".rsc" (any case) is a layout or component, anything else
// geometry. Whatever it names is handed to the load commands, which report
// what does not load (a missing file, a folder, a scheme no reader has);
// web addresses load through the program's web reader. Refused, with a
// reason the drop reports, is only what would hold the program: a device, a
// pipe or another special file.
//
// A dropped file (its local path) is handed to the load commands too,
// unless it is a device, a pipe or another special file; ".nwm", ".nwp" or
// ".rsc" make it a layout or component.
#include "foundation/rstring.h"
#include "foundation/ruri.h"

struct rDropItem {
  enum Kind { Refused, Layout, Geometry };
  Kind kind = Refused;
  rUri address;
  // Why a refused drop loads nothing, as the message panel says it (it names
  // the text or file, cut to a length a line can show); empty when taken.
  rString reason;
};

rDropItem ClassifyDroppedText(const rString& text);
// A local path of a dropped file.
rDropItem ClassifyDroppedFile(const rString& path);
// Says a refused drop's reason in the message panel (a warning).
void ReportRefusedDrop(const rDropItem& item);
// The ending rule of dropped files: true for a layout, component or package.
bool IsLayoutName(const rString& name);
// The ending rule of dropped texts: true for a layout or component.
bool IsLayoutText(const rString& text);

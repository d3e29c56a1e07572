#pragma once
// What the 3D view accepts from a drop and how it loads it. Only two kinds
// of address are loaded, whatever the drag came from:
//   - a local file (an absolute path or a "file:" address) that exists and
//     is a regular file;
//   - a catalogue address ("moxel:" or "nwid:") without ".." steps.
// Anything else (web addresses, other schemes, relative names, folders,
// several lines of text) is refused. A file ending in ".nwm", ".nwp" or
// ".rsc" (any case) is a layout or component, anything else geometry, as
// the layout open command decides.
#include "foundation/rstring.h"
#include "foundation/ruri.h"

struct rDropItem {
  enum Kind { Refused, Layout, Geometry };
  Kind kind = Refused;
  rUri address;
};

rDropItem ClassifyDroppedText(const rString& text);
// A local path of a dropped file.
rDropItem ClassifyDroppedFile(const rString& path);
// The ending rule alone: true for a layout or component name.
bool IsLayoutName(const rString& name);

#pragma once
// What the 3D view accepts from a drop and how it loads it. Only two kinds
// of address are loaded, whatever the drag came from:
//   - a local file (an absolute path or a "file:" address) that exists and
//     is a regular file;
//   - a catalogue address ("moxel:" or "nwid:") without ".." steps.
// Anything else (web addresses, other schemes, relative names, folders,
// several lines of text) is refused, with a reason the drop reports. A file ending in ".nwm", ".nwp" or
// ".rsc" (any case) is a layout or component, anything else geometry, as
// the layout open command decides.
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
// The ending rule alone: true for a layout or component name.
bool IsLayoutName(const rString& name);

#pragma once
// What a catalogue entry carries while it is dragged: the address of the
// component. The 3D view loads only drags of this class (at the floor point
// under the drop), so text or files dragged in from other programs never
// take this way; they come as the toolkit's own data, never as this class.
#include <QMimeData>

#include "foundation/ruri.h"

class rUriDragObject : public QMimeData {
public:
  explicit rUriDragObject(const rString& address) : uri_(address) {}
  const rUri& GetUri() const { return uri_; }

private:
  rUri uri_;
};

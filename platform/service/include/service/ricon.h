#pragma once
// rIcon: the picture of a component or a layout (a catalogue entry's icon,
// the layout credits' "Icon" field), read once from its address by the
// bitmap readers.
#include <memory>

#include "foundation/rstring.h"
#include "scene/rinfoobject.h"

class rBitmap;
class rUri;

// An icon may be the object of a project record's "Icon" field.
class rIcon : public rInfoFieldObject {
public:
  // Reads the picture (any format of rBitmapReader, by the address's
  // extension); throws an rMessage naming the address and the reason when
  // it cannot.
  explicit rIcon(const rUri& uri);
  ~rIcon() override;
  rIcon(const rIcon&) = delete;
  rIcon& operator=(const rIcon&) = delete;

  rBitmap* GetBitmap() { return bitmap_.get(); }
  const rBitmap* GetBitmap() const { return bitmap_.get(); }
  // The address the picture was read from.
  const rString& GetUri() const { return uri_; }

private:
  std::unique_ptr<rBitmap> bitmap_;
  rString uri_;
};

/*
 * Loads an icon's bitmap on construction and throws an rMessage with the reader's reason on
 * failure, so a constructed icon has a readable bitmap.
 */
#include "service/ricon.h"

#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"

rIcon::rIcon(const rUri& uri) : bitmap_(std::make_unique<rBitmap>()), uri_(uri.GetString()) {
  rString reason;
  if (rBitmapReader::ReadBitmap(uri, *bitmap_, &reason) != rBitmapReader::ReadOk)
    throw rMessage(rLocalText("Cannot read the icon %1", uri_.c_str()), reason, rMessage::Error);
}

rIcon::~rIcon() = default;

#pragma once
// Image formats by name: each rBitmapReader writes bitmaps in one format
// (stb's image writers inside).
//
//   name            extension
//   "rtargareader"  "tga"
//   "rbmp"          "bmp"
//   "rpngreader"    "png"
//   "rjpgreader"    "jpg"
//
// The writers are built once and live as long as the library.
#include <string>

#include "foundation/rstring.h"

class rBitmap;
class rUri;

class rBitmapReader {
public:
  virtual ~rBitmapReader();
  virtual const char* GetName() const = 0;
  // Without the dot, lower case.
  virtual const char* GetExtension() const = 0;
  // Encodes the bitmap (1, 3 or 4 bytes per pixel, rows top down) into
  // bytes of this format; false with a reason (an empty bitmap, a failed
  // encoder).
  virtual bool Encode(const rBitmap& bitmap, std::string& bytes, rString* error) const = 0;

  // The writer of that name; null when none has it (or name is null).
  static rBitmapReader* FindWriter(const char* name);
  // preferred when it is not null, else the writer of that name.
  static rBitmapReader* FindWriter(rBitmapReader* preferred, const char* name);
  // The writer whose extension the address's file (or archive entry, when
  // the address has a fragment) ends in, ignoring case; null when none.
  static rBitmapReader* FindWriterForUri(const rUri& uri);

  // Gives the address this writer's extension: replaces the extension of
  // its last name (of the fragment when the address names an archive
  // entry), or appends one when the name has none.
  void SetBitmapUriExtension(rUri& uri) const;

  // Writes the bitmap to the address (a file, or an entry of an archive;
  // opened with mode 14). A null writer is chosen by the address's
  // extension; with none: false and the reason "No image writer for
  // <address>". An existing target that is not a regular file (a folder, a
  // device) is refused. Every failure answers false with a reason.
  static bool WriteBitmap(const rUri& uri, const rBitmap& bitmap, const rBitmapReader* writer, rString* error);
};

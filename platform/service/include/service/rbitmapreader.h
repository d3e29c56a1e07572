#pragma once
// Image formats by name: each rBitmapReader reads and writes bitmaps in one
// format (stb's image readers and writers inside).
//
//   name            extension   filter entry
//   "rtargareader"  "tga"       "Targa Image (*.tga)|*.tga"
//   "rbmp"          "bmp"       "Windows Bitmap (*.bmp)|*.bmp"
//   "rpngreader"    "png"       "PNG Image (*.png)|*.png"
//   "rjpgreader"    "jpg"       "JPEG Image (*.jpg)|*.jpg;*.jpeg"
//
// The formats are built once and live as long as the library.
#include <memory>
#include <string>

#include "foundation/rstring.h"

class rBitmap;
class rMessageContext;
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
  // "Description|pattern": one entry of a file dialog's filter text.
  virtual const char* GetFilter() const = 0;
  // Whether the format keeps pictures of that many components (jpg has no
  // alpha).
  virtual bool KeepsComponents(int components) const = 0;

  // How ReadBitmap hands out the picture: every read makes a new bitmap
  // that the caller owns.
  enum ShareMode { NoShare = 0 };
  // What ReadBitmap answers.
  enum ReadResult { ReadOk = 0, NoReader = 1, CannotOpen = 2, CannotDecode = 3, TooLarge = 4 };
  // The largest picture read: a side of at most MaxSide pixels and at most
  // MaxPixels pixels in all; a file that names a larger one is refused
  // before any pixel memory is taken.
  static constexpr int MaxSide = 16384;
  static constexpr long long MaxPixels = 64LL * 1024 * 1024;

  // Reads the picture at the address (a file, or an archive entry) into a
  // new bitmap of 1 (grey), 3 (RGB) or 4 (RGBA) components, rows top down,
  // its source address set. The format follows the address's extension
  // (the file's, or the entry's when it has a fragment), ignoring case;
  // the file is opened as a file named by another file (regular files
  // within the archive entry size only). On failure *bitmap stays null and
  // the reason goes to the message context when one is given.
  static int ReadBitmap(const rUri& uri, rBitmap** bitmap, ShareMode share = NoShare,
                        rMessageContext* messages = nullptr);
  // The same into a bitmap of the caller's (left as it was on failure),
  // with the reason of a failure in *error.
  static int ReadBitmap(const rUri& uri, rBitmap& bitmap, rString* error);
  // The picture at the address as a texture, shared: every address that
  // names the same file (extra slashes, "." and "..", links, "file:" or a
  // plain path) gets the one bitmap while any holder keeps it (materials
  // hold their textures), and the file is decoded again only when it has
  // changed or no one holds it any more; the cache itself keeps nothing
  // alive. An archive entry is the archive's file and the entry's name.
  // Null, with the reason in *error, when the picture cannot be read. Any
  // thread.
  static std::shared_ptr<rBitmap> ReadTexture(const rUri& uri, rString* error = nullptr);
  // The bitmap library: the folder (an address or a local path; null or
  // empty: none) where a picture named relatively is also looked for when
  // it is not found beside the file that names it. Any thread.
  static void InitLibrary(const char* address);
  // The library folder's address, ending in "/"; empty when none is set.
  static rString GetLibrary();
  // The picture a file names relatively, in the library folder: null, with
  // the reason in *error, when no library is set, the library is no local
  // folder ("file:"), or the picture cannot be read there. Shared as
  // ReadTexture shares.
  static std::shared_ptr<rBitmap> ReadLibraryTexture(const rString& name, rString* error = nullptr);
  // The size the picture at the address names in its head (its first
  // HeadBytes bytes), without decoding it; false when the head does not
  // tell (no picture of a known format, a JPEG whose frame comes later, a
  // file that cannot be read).
  static constexpr int HeadBytes = 1 << 16;
  static bool ReadSize(const rUri& uri, int* width, int* height);
  // Decodes the bytes of a picture of any of the formats above (the bytes
  // decide which); false with a reason for bytes that are no picture, or a
  // picture beyond the bounds above.
  static bool Decode(const std::string& bytes, rBitmap& bitmap, rString* error);

  // The filter entries of all formats, joined with "|", for an open dialog.
  static rString GetAllFilters();
  // The filter entries of the formats that can write the bitmap (null:
  // all of them), joined with "|", for a save dialog.
  static rString GetAllWriterFilters(const rBitmap* bitmap = nullptr);
  // The format whose filter entry is the text, or whose description alone
  // is (a dialog hands back the chosen description); null for none.
  static rBitmapReader* FindWriterForFilter(const char* filter);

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

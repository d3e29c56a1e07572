#pragma once
// Applies a skin to one window or frame (its owner). A skin is one archive
// whose entries replace the owner's pictures:
//
//   picture                                             entry
//   image label I (a QLabel showing a pixmap) of O      "O_I.bmp"
//   picture j (from 0) of the image list L of O         "O_L_j.bmp"
//   a single picture asked for by name N                N, unchanged
//
// An image-list picture from the skin is masked: the colour of its top-left
// pixel is transparent wherever it shows. The single pictures the program
// asks for are the billboards "imgNoteBillboard.tga",
// "imgNoteActiveBillboard.tga", "imgWexProgramBillboard.tga",
// "imgWexProgramActiveBillboard.tga", "imgNexBillboard.tga",
// "imgNexActiveBillboard.tga" and "imgNexInActiveBillboard.tga".
//
// A list that holds its pictures at one size (TImageList::SetImageSize),
// and an image label, take a picture from the skin only when the size its
// file names (where the format puts it: a JPEG's frame header may follow
// any number of other segments) is at most kMaxListScale times the list's
// size, or the label's picture, on each side: the list keeps no more than
// its size of any picture, and a picture far beyond it (thousands of pixels
// a side for a tool-bar button or a logo) would be decoded and converted
// whole, for seconds and hundreds of megabytes each. One beyond, and one
// whose file names no size, is skipped like a missing entry.
//
// Entries are read by the bitmap readers (format by the entry's extension).
// The owner's current pictures can be written out as a template folder
// holding exactly the entry names Load looks for; packing that folder into
// an archive gives a skin that shows the same pictures.
//
// Made with the window or frame as owner, used once and deleted. A missing
// skin file, a missing entry or a picture that does not read changes nothing
// and reports nothing.
#include <QImage>
#include <QObject>

#include "foundation/rstring.h"

class rBitmap;
class rUri;

class rSkinLoader : public QObject {
  Q_OBJECT
public:
  explicit rSkinLoader(QObject* owner);
  ~rSkinLoader() override;

  // How many times its list's size, or its label's picture, a skin picture
  // may be on each side.
  static constexpr int kMaxListScale = 16;

  void SetSkinFile(const rString& file) { skinFile_ = file; }
  const rString& GetSkinFile() const { return skinFile_; }

  // Replaces the owner's pictures from the skin.
  void Load();
  // The entry of that name (extension included) as read, the caller owns
  // it; null when the skin or the entry is missing or does not read.
  rBitmap* LoadBitmapA(const rString& name) const;
  // The entry of that name as a 24-bit picture; null as above.
  QImage LoadImage(const rString& name) const;
  // The single picture of that name as LoadBitmapA reads it, unconverted:
  // its alpha (if any) kept (PictureOf); null as above. The billboards of
  // the 3D view come this way.
  QImage LoadPicture(const rString& name) const;
  // The archive entry (or file) at the address as a 24-bit picture; null
  // when it is missing or does not read.
  static QImage ReadBitmap(const rUri& uri);
  // A 24-bit picture of the bitmap's size: grey copied to red, green and
  // blue; red, green, blue kept; alpha dropped (a grey picture with alpha
  // is read as RGBA). Rows of any other component count stay black. Null
  // for null.
  static QImage ConvertBitmap(const rBitmap* bitmap);
  // The bitmap as it is, alpha included: grey, RGB or RGBA. Null for null.
  static QImage PictureOf(const rBitmap* bitmap);
  // Writes the owner's pictures into folder (an empty folder means
  // "SkinTemplate" in the current folder); answers how many files were
  // written. A file that cannot be created throws an rException naming it.
  int SaveTemplate(const rString& folder) const;

private:
  rString EntryUri(const rString& name) const;
  // Whether the entry's picture may replace one held at that size (see
  // above); any picture when the size is empty.
  bool Fits(const rString& name, const QSize& held) const;

  rString skinFile_;
};

// A picture of the scene library as a 24-bit picture to show
// (rSkinLoader::ConvertBitmap).
inline QImage rBitmapToTBitmap(const rBitmap* bitmap) { return rSkinLoader::ConvertBitmap(bitmap); }

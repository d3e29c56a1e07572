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
// A skin's pictures are bounded by one memory budget for all of them
// together (rBuildBudget): a Session is one skin's load (the main window
// opens one over its start, when every window takes the skin; Load and
// LoadBitmapA open their own otherwise), and before each picture is decoded
// the budget is asked with the size its file names (where the format puts
// it: a JPEG's frame header may follow any number of other segments), or
// the largest picture the readers take when it names none. A picture past
// the budget is left out like a missing entry, and the session's end says
// once, in the message panel, which pictures were left out and why.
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

#include "foundation/rbuildbudget.h"
#include "foundation/rstring.h"

class rBitmap;
class rUri;

class rSkinLoader : public QObject {
  Q_OBJECT
public:
  explicit rSkinLoader(QObject* owner);
  ~rSkinLoader() override;

  // One skin's load: its pictures share one memory budget, and the
  // pictures left out are said once, when the outermost session ends.
  class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

  private:
    friend class rSkinLoader;
    rBuildBudget::Scope scope_;
    Session* outer_;
    rString skin_;      // the skin whose pictures were left out
    rString first_;     // the first picture left out
    int leftOut_ = 0;
  };

  // Memory a picture takes per pixel while it is read and shown: the
  // decoded picture (up to 4 bytes) and its converted copy.
  static constexpr int kBytesPerPixel = 8;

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
  // Whether the entry's picture may be read within the skin's budget; one
  // that may not is noted in the current session.
  bool Admit(const rString& name) const;

  rString skinFile_;
};

// A picture of the scene library as a 24-bit picture to show
// (rSkinLoader::ConvertBitmap).
inline QImage rBitmapToTBitmap(const rBitmap* bitmap) { return rSkinLoader::ConvertBitmap(bitmap); }

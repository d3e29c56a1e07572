#pragma once
// Applies a skin to one window or frame (its owner): every image label the
// owner owns (a QLabel showing a pixmap), named I in the owner named O, takes
// the picture of the entry "O_I.bmp" of the skin archive when the archive has
// it. Single pictures are fetched by entry name (LoadImage), and the owner's
// current pictures can be written out as a template folder holding exactly
// the entry names Load looks for.
//
// Made with the window or frame as owner, used once and deleted. A missing
// skin file, a missing entry or a picture that does not read changes nothing
// and reports nothing.
#include <QImage>
#include <QObject>

#include "foundation/rstring.h"

class rSkinLoader : public QObject {
  Q_OBJECT
public:
  explicit rSkinLoader(QObject* owner);
  ~rSkinLoader() override;

  void SetSkinFile(const rString& file) { skinFile_ = file; }
  const rString& GetSkinFile() const { return skinFile_; }

  void Load();
  // The entry of that name (extension included) as a 24-bit picture; null
  // when the skin or the entry is missing or does not read.
  QImage LoadImage(const rString& name) const;
  // Writes the owner's pictures into folder (an empty folder means
  // "SkinTemplate" in the current folder, which must exist); answers how
  // many files were written.
  int SaveTemplate(const rString& folder) const;

private:
  rString skinFile_;
};

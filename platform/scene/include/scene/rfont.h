#pragma once
// Fonts of texts and frame names. The scene library only describes a font;
// the renderer makes the glyphs. rFont2D: raster glyphs of a height in
// points, drawn flat on the screen (the renderer turns the points into
// pixels with its screen's dots per inch: 12 points are 16 pixels at 96). rFont3D: outline glyphs one unit high,
// laid into the model by the text's placement.
//
// Counted. Each font has a serial number that no other font of the process
// shares, so a renderer that keeps glyphs per font never mistakes a new font
// at a dead font's address for the old one.
#include <atomic>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"

class rFont : public rReferenceObject {
public:
  enum Kind { Raster = 1, Outline = 2 };

  rFont(const rFont& other) : rReferenceObject(other), family_(other.family_), bold_(other.bold_), kind_(other.kind_) {}
  rFont& operator=(const rFont&) = delete;

  int GetKind() const { return kind_; }
  // An empty family is the system's default face.
  const rString& GetFamily() const { return family_; }
  bool IsBold() const { return bold_; }
  unsigned GetSerial() const { return serial_; }

protected:
  rFont(int kind, const rString& family, bool bold) : family_(family), bold_(bold), kind_(kind) {}

private:
  static unsigned NextSerial() {
    static std::atomic<unsigned> next{1};
    return next++;
  }

  rString family_;
  bool bold_;
  int kind_;
  unsigned serial_ = NextSerial();
};

class rFont2D : public rFont {
public:
  // The height in points; sizes below 1 point count as 1.
  explicit rFont2D(const rString& family = rString(), int pointSize = 12, bool bold = false)
      : rFont(Raster, family, bold), pointSize_(pointSize < 1 ? 1 : pointSize) {}
  int GetPointSize() const { return pointSize_; }

private:
  int pointSize_;
};

class rFont3D : public rFont {
public:
  explicit rFont3D(const rString& family = rString(), bool bold = false) : rFont(Outline, family, bold) {}
};

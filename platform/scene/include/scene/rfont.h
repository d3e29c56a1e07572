#pragma once
// Fonts of texts and frame names. The scene library only describes a font;
// the renderer makes the glyphs. rFont2D: raster glyphs of a height in
// points, drawn flat on the screen (the renderer turns the points into
// pixels with its screen's dots per inch: 12 points are 16 pixels at 96). rFont3D: outline glyphs one unit high,
// laid into the model by the text's placement: filled or as outlines, flat
// or extruded, their curves made of chords within the font's deviation.
//
// Counted. Each font has a serial number that no other font of the process
// shares, so a renderer that keeps glyphs per font never mistakes a new font
// at a dead font's address for the old one.
#include <atomic>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "scene/rrendererpart.h"

class rFont : public rReferenceObject, public rRendererSpec {
public:
  enum Kind { Raster = 1, Outline = 2 };

  enum Style { Italic = 1, Underline = 2, StrikeOut = 4 };
  enum Pitch { DefaultPitch = 0, FixedPitch = 1, VariablePitch = 2 };

  rFont(const rFont& other)
      : rReferenceObject(other), rRendererSpec(other), family_(other.family_), weight_(other.weight_),
        style_(other.style_), pitch_(other.pitch_), width_(other.width_), kind_(other.kind_) {}
  rFont& operator=(const rFont&) = delete;

  int GetKind() const { return kind_; }
  // An empty family is the system's default face.
  const rString& GetFamily() const { return family_; }
  // 1 to 8: extra light, light, normal, medium, semibold, bold, extra bold,
  // heavy; any other value leaves the weight to the face.
  int GetWeight() const { return weight_; }
  bool IsBold() const { return weight_ >= 6 && weight_ <= 8; }
  // Style bits (Style).
  int GetStyle() const { return style_; }
  int GetPitch() const { return pitch_; }
  // The characters' width in points; 0 leaves it to the face.
  int GetWidth() const { return width_; }
  // Each change makes the font new to the renderers (a new serial), which
  // make its glyphs again.
  void SetWeight(int weight) { weight_ = weight, serial_ = NextSerial(); }
  void SetStyle(int style) { style_ = style, serial_ = NextSerial(); }
  void SetPitch(int pitch) { pitch_ = pitch, serial_ = NextSerial(); }
  void SetWidth(int width) { width_ = width, serial_ = NextSerial(); }
  unsigned GetSerial() const { return serial_; }

protected:
  void Renew() { serial_ = NextSerial(); }

  rFont(int kind, const rString& family, bool bold) : family_(family), weight_(bold ? 6 : 3), kind_(kind) {}

private:
  static unsigned NextSerial() {
    static std::atomic<unsigned> next{1};
    return next++;
  }

  rString family_;
  int weight_;
  int style_ = 0;
  int pitch_ = DefaultPitch;
  int width_ = 0;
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
  enum Format { Lines = 0, Polygons = 1 };

  explicit rFont3D(const rString& family = rString(), bool bold = false) : rFont(Outline, family, bold) {}

  // The largest distance, in glyph units (one unit is the height of a
  // capital), between a curve of the outline and the chords that stand for
  // it; 0 takes the finest the renderer makes.
  double GetDeviation() const { return deviation_; }
  // How deep the glyphs reach behind their face (towards -z), in glyph
  // units; 0 makes flat glyphs.
  double GetExtrusion() const { return extrusion_; }
  // Polygons: filled glyphs; Lines: their outlines only.
  int GetFormat() const { return format_; }
  void SetDeviation(double deviation) { deviation_ = deviation, Renew(); }
  void SetExtrusion(double extrusion) { extrusion_ = extrusion, Renew(); }
  void SetFormat(int format) { format_ = format, Renew(); }

private:
  double deviation_ = 0.0;
  double extrusion_ = 0.0;
  int format_ = Polygons;
};

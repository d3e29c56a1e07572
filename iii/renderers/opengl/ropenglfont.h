#pragma once
// Glyphs of the scene library's fonts as GL display lists, made with Qt in
// the context that is current on first use: one list per Latin-1 code, so a
// text is drawn with glListBase(base) and glCallLists over its bytes. Raster
// fonts become glBitmap glyphs that advance the raster position; outline
// fonts become glyphs one unit (a capital's height) high with their face in
// the z = 0 plane (normal +z) that advance along x: filled, or their
// outlines as line loops; an extruded font adds the back face at z =
// -extrusion (normal -z) and the sides between (normals outward), or the
// back outlines. Curves become chords within the font's deviation. Raster fonts give their height in points: the
// glyphs are made at that height in pixels of the screen's dots per inch
// (logical, the one the desktop scales its own texts by).
#include <QFont>
#include <map>
#include <vector>

#include "scene/rrendererpart.h"

class rFont;
class rFont2D;
class rFont3D;
class rOpenGLRenderer;

// Where an outline glyph lies, in glyph units, y up from the baseline: its
// black box (the extent of its outline), the box's upper left corner from
// the glyph's origin, and how far the glyph moves the next one.
struct rOpenGLGlyphMetrics {
  float blackBoxX = 0.0f;
  float blackBoxY = 0.0f;
  float originX = 0.0f;
  float originY = 0.0f;
  float cellIncX = 0.0f;
  float cellIncY = 0.0f;
};

class rOpenGLFontCache {
public:
  rOpenGLFontCache() = default;
  rOpenGLFontCache(const rOpenGLFontCache&) = delete;
  rOpenGLFontCache& operator=(const rOpenGLFontCache&) = delete;
  // The lists die with the context (and the contexts sharing it); which
  // context is current when the cache goes is not known.
  ~rOpenGLFontCache() = default;

  // The list base of the font's glyphs; 0 for null or when no lists could
  // be made.
  unsigned Find(const rFont* font);
  // The kGlyphs metrics of an outline font whose lists were made (Find);
  // null for other fonts.
  const rOpenGLGlyphMetrics* GlyphMetrics(const rFont* font) const;
  // Deletes every list made so far (their context, or one sharing it, must
  // be current) and forgets them.
  void Release();

  static constexpr int kGlyphs = 256;
  static constexpr double kDefaultDpi = 96.0;
  // The finest chord deviation an outline font gets, in glyph units: finer
  // asks (and none, or no number) take this one, so the chords of a glyph
  // stay a bounded number.
  static constexpr double kFinestDeviation = 0.001;

  // The pixel height of a font of points at dpi dots per inch, rounded
  // (at least 1; dpi that is not a positive number counts as 96).
  static int PixelHeight(int points, double dpi);
  // The logical dots per inch of the screen of the current context (of the
  // primary screen when the context has none), across or (by default) down;
  // 96 without a screen.
  static double ScreenDpi(bool horizontal = false);
  // The face the glyphs of font are made from, pixelSize high: its weight
  // (1 to 8, extra light to heavy; any other value the face's own), its
  // style bits (italic, underline, strike-out), its pitch (fixed, variable)
  // and its width in points (at dpiX dots per inch), on Latin-1 codes.
  static QFont MakeFont(const rFont& font, int pixelSize, double dpiX);

private:
  struct Glyphs {
    unsigned base = 0;
    std::vector<rOpenGLGlyphMetrics> metrics;  // outline fonts
  };
  std::map<unsigned, Glyphs> lists_;
};

// The glyphs of one font made by the renderer (rOpenGLRenderer::CreatePart):
// rOpenGLFontCache::kGlyphs display lists made in the renderer's context
// (made current for them when it is not; the context current before is
// current again afterwards) and deleted there with the part, unless the
// renderer has no context then.
class rOpenGLFontPart : public rRendererPart {
public:
  ~rOpenGLFontPart() override;
  rOpenGLRenderer* GetRenderer() const { return renderer_; }
  // The first of the lists; -1 when none were made.
  int GetBase() const { return base_; }

protected:
  rOpenGLFontPart(rOpenGLRenderer* renderer, const rFont& font);

  rOpenGLRenderer* renderer_;
  rOpenGLFontCache cache_;
  int base_ = -1;
};

// Raster glyphs of an rFont2D.
class rOpenGLFont2DPart : public rOpenGLFontPart {
public:
  rOpenGLFont2DPart(rOpenGLRenderer* renderer, const rFont2D& font);
};

// Outline glyphs of an rFont3D, with where each glyph lies.
class rOpenGLFont3DPart : public rOpenGLFontPart {
public:
  rOpenGLFont3DPart(rOpenGLRenderer* renderer, const rFont3D& font);
  // The kGlyphs glyphs' metrics; null when no lists were made.
  const rOpenGLGlyphMetrics* GetMetrics() const { return metrics_.empty() ? nullptr : metrics_.data(); }

private:
  std::vector<rOpenGLGlyphMetrics> metrics_;
};

#pragma once
// Glyphs of the scene library's fonts as GL display lists, made with Qt in
// the context that is current on first use: one list per Latin-1 code, so a
// text is drawn with glListBase(base) and glCallLists over its bytes. Raster
// fonts become glBitmap glyphs that advance the raster position; outline
// fonts become filled glyphs one unit high in the z = 0 plane (normal +z)
// that advance along x.
#include <map>

class rFont;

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
  // Deletes every list made so far (their context, or one sharing it, must
  // be current) and forgets them.
  void Release();

  static constexpr int kGlyphs = 256;

private:
  std::map<unsigned, unsigned> lists_;
};

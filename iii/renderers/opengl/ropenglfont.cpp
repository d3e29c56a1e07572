#include "ropenglfont.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "scene/rfont.h"

namespace {

// The weights 1 to 8 of a font, extra light to heavy.
constexpr QFont::Weight kWeights[] = {QFont::ExtraLight, QFont::Light,    QFont::Normal,    QFont::Medium,
                                      QFont::DemiBold,   QFont::Bold,     QFont::ExtraBold, QFont::Black};

}  // namespace

QFont rOpenGLFontCache::MakeFont(const rFont& f, int pixelSize, double dpiX) {
  QFont q;
  if (f.GetFamily().Length() > 0) q.setFamily(QString::fromUtf8(f.GetFamily().c_str()));
  q.setPixelSize(pixelSize);
  if (f.GetWeight() >= 1 && f.GetWeight() <= 8) q.setWeight(kWeights[f.GetWeight() - 1]);
  q.setItalic(f.GetStyle() & rFont::Italic);
  q.setUnderline(f.GetStyle() & rFont::Underline);
  q.setStrikeOut(f.GetStyle() & rFont::StrikeOut);
  if (f.GetPitch() == rFont::FixedPitch) {
    q.setFixedPitch(true);
    q.setStyleHint(QFont::TypeWriter);
  } else if (f.GetPitch() == rFont::VariablePitch) {
    q.setFixedPitch(false);
  }
  // A width in points: the face is stretched until its average character
  // is that wide.
  if (f.GetWidth() > 0) {
    const int wanted = PixelHeight(f.GetWidth(), dpiX);
    const int natural = QFontMetrics(q).averageCharWidth();
    if (natural > 0) q.setStretch(std::clamp(wanted * 100 / natural, 1, 4000));
  }
  // Bitmaps take one bit per pixel: smoothing would only add stray pixels.
  q.setStyleStrategy(QFont::NoAntialias);
  return q;
}

namespace {

QString Glyph(int code) { return QString(QChar(char16_t(code))); }

// One glBitmap per code: the glyph rendered by Qt, thresholded, rows from the
// bottom, with the baseline at its place and the advance of the font.
void MakeRasterGlyphs(unsigned base, const rFont2D& font) {
  const QFont q = rOpenGLFontCache::MakeFont(
      font, rOpenGLFontCache::PixelHeight(font.GetPointSize(), rOpenGLFontCache::ScreenDpi()),
      rOpenGLFontCache::ScreenDpi(true));
  const QFontMetrics fm(q);
  const int pad = fm.height() / 2 + 1;
  const int h = fm.ascent() + fm.descent() + 2;
  GLint oldAlign = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int code = 0; code < rOpenGLFontCache::kGlyphs; ++code) {
    glNewList(base + unsigned(code), GL_COMPILE);
    if (code >= 32 && code != 127) {
      const QString s = Glyph(code);
      const int advance = fm.horizontalAdvance(s);
      const int w = advance + 2 * pad;
      QImage img(w, h, QImage::Format_Grayscale8);
      img.fill(0);
      {
        QPainter p(&img);
        p.setFont(q);
        p.setPen(Qt::white);
        p.drawText(pad, fm.ascent() + 1, s);
      }
      const int rowBytes = (w + 7) / 8;
      std::vector<GLubyte> bits(std::size_t(rowBytes) * h, 0);
      for (int y = 0; y < h; ++y) {
        const uchar* line = img.constScanLine(h - 1 - y);
        for (int x = 0; x < w; ++x)
          if (line[x] > 127) bits[std::size_t(y * rowBytes + x / 8)] |= GLubyte(0x80 >> (x % 8));
      }
      glBitmap(w, h, float(pad), float(fm.descent() + 1), float(advance), 0.0f, bits.data());
    }
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
}

// Tessellator callbacks: compiled into the list being made.
void GLAPIENTRY TessBegin(GLenum type) { glBegin(type); }
void GLAPIENTRY TessEnd() { glEnd(); }
void GLAPIENTRY TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
  auto* store = static_cast<std::vector<std::unique_ptr<GLdouble[]>>*>(user);
  store->emplace_back(new GLdouble[3]{coords[0], coords[1], coords[2]});
  *out = store->back().get();
}

// Filled outlines of one unit cap height: Qt's path of the glyph at a large
// size, scaled down, y up, tessellated with the non-zero rule of text.
void MakeOutlineGlyphs(unsigned base, const rFont3D& font) {
  constexpr int kSize = 256;
  const QFont q = rOpenGLFontCache::MakeFont(font, kSize, rOpenGLFontCache::ScreenDpi(true));
  const QFontMetricsF fm(q);
  const double scale = fm.capHeight() > 0.0 ? 1.0 / fm.capHeight() : 1.0 / kSize;
  GLUtesselator* tess = gluNewTess();
  std::vector<std::unique_ptr<GLdouble[]>> combined;
  if (tess) {
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
  }
  for (int code = 0; code < rOpenGLFontCache::kGlyphs; ++code) {
    glNewList(base + unsigned(code), GL_COMPILE);
    if (code >= 32 && code != 127) {
      const QString s = Glyph(code);
      QPainterPath path;
      path.addText(0.0, 0.0, q, s);
      const QList<QPolygonF> contours = path.toSubpathPolygons();
      std::vector<std::vector<GLdouble>> points;
      for (const QPolygonF& c : contours) {
        points.emplace_back();
        for (const QPointF& pt : c) points.back().insert(points.back().end(), {pt.x() * scale, -pt.y() * scale, 0.0});
      }
      glNormal3f(0.0f, 0.0f, 1.0f);
      if (tess && !points.empty()) {
        gluTessBeginPolygon(tess, &combined);
        for (auto& c : points) {
          gluTessBeginContour(tess);
          for (std::size_t i = 0; i + 2 < c.size(); i += 3) gluTessVertex(tess, &c[i], &c[i]);
          gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
      }
      glTranslated(fm.horizontalAdvance(s) * scale, 0.0, 0.0);
    }
    glEndList();
  }
  if (tess) gluDeleteTess(tess);
}

}  // namespace

int rOpenGLFontCache::PixelHeight(int points, double dpi) {
  if (!(dpi > 0.0) || !std::isfinite(dpi)) dpi = kDefaultDpi;
  const double pixels = std::round(double(points) * dpi / 72.0);
  return pixels < 1.0 ? 1 : pixels > 4096.0 ? 4096 : int(pixels);
}

double rOpenGLFontCache::ScreenDpi(bool horizontal) {
  // The screen of the context's surface; offscreen surfaces (image export,
  // snapshot icons) have the primary screen.
  QScreen* screen = nullptr;
  if (QOpenGLContext* c = QOpenGLContext::currentContext()) screen = c->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const double dpi = !screen ? 0.0 : horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return dpi > 0.0 && std::isfinite(dpi) ? dpi : kDefaultDpi;
}

unsigned rOpenGLFontCache::Find(const rFont* font) {
  if (!font || !QOpenGLContext::currentContext()) return 0;
  const auto it = lists_.find(font->GetSerial());
  if (it != lists_.end()) return it->second;
  unsigned base = glGenLists(kGlyphs);
  if (base) {
    if (font->GetKind() == rFont::Raster)
      MakeRasterGlyphs(base, static_cast<const rFont2D&>(*font));
    else
      MakeOutlineGlyphs(base, static_cast<const rFont3D&>(*font));
  }
  lists_[font->GetSerial()] = base;
  return base;
}

void rOpenGLFontCache::Release() {
  for (const auto& [serial, base] : lists_)
    if (base) glDeleteLists(base, kGlyphs);
  lists_.clear();
}

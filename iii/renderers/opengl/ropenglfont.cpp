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
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ropenglrenderer.h"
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

using Contour = std::vector<GLdouble>;  // x, y, z per point

// Twice the area a contour encloses (y up), positive when it runs counter-
// clockwise.
double TwiceArea(const Contour& c) {
  double a = 0.0;
  const std::size_t n = c.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    a += c[3 * i] * c[3 * j + 1] - c[3 * j] * c[3 * i + 1];
  }
  return a;
}

// One face of the glyph at depth z, its normal along +z (front) or -z.
void FillFace(GLUtesselator* tess, std::vector<Contour> contours, double z, double normal,
              std::vector<std::unique_ptr<GLdouble[]>>& combined) {
  if (!tess || contours.empty()) return;
  for (Contour& c : contours)
    for (std::size_t i = 2; i < c.size(); i += 3) c[i] = z;
  gluTessNormal(tess, 0.0, 0.0, normal);
  glNormal3d(0.0, 0.0, normal);
  gluTessBeginPolygon(tess, &combined);
  for (Contour& c : contours) {
    gluTessBeginContour(tess);
    for (std::size_t i = 0; i + 2 < c.size(); i += 3) gluTessVertex(tess, &c[i], &c[i]);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
}

// The sides of an extruded glyph: a quad per outline edge from the face to
// depth, its normal pointing out of the glyph. Outer contours and holes run
// opposite ways (the non-zero rule of text), so one turn of every edge
// points out of the solid; which one follows from the way the glyph's
// outer contours run.
void Sides(const std::vector<Contour>& contours, double depth) {
  double area = 0.0;
  for (const Contour& c : contours) area += TwiceArea(c);
  const double turn = area >= 0.0 ? 1.0 : -1.0;
  glBegin(GL_QUADS);
  for (const Contour& c : contours) {
    const std::size_t n = c.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const double x0 = c[3 * i], y0 = c[3 * i + 1], x1 = c[3 * j], y1 = c[3 * j + 1];
      const double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
      if (!(length > 0.0)) continue;
      glNormal3d(turn * dy / length, -turn * dx / length, 0.0);
      // Counter-clockwise seen from outside.
      if (turn > 0.0) {
        glVertex3d(x0, y0, 0.0), glVertex3d(x0, y0, -depth), glVertex3d(x1, y1, -depth), glVertex3d(x1, y1, 0.0);
      } else {
        glVertex3d(x1, y1, 0.0), glVertex3d(x1, y1, -depth), glVertex3d(x0, y0, -depth), glVertex3d(x0, y0, 0.0);
      }
    }
  }
  glEnd();
}

void Outlines(const std::vector<Contour>& contours, double z, double normal) {
  glNormal3d(0.0, 0.0, normal);
  for (const Contour& c : contours) {
    glBegin(GL_LINE_LOOP);
    for (std::size_t i = 0; i + 2 < c.size(); i += 3) glVertex3d(c[i], c[i + 1], z);
    glEnd();
  }
}

// Outline glyphs of one unit cap height: Qt's path of the glyph at a large
// size, scaled down, y up; filled faces are tessellated with the non-zero
// rule of text. Qt flattens curves to within half a unit of the space it
// flattens in, so the path is flattened in a space where half a unit is the
// font's deviation.
void MakeOutlineGlyphs(unsigned base, const rFont3D& font, std::vector<rOpenGLGlyphMetrics>& metrics) {
  constexpr int kSize = 256;
  const QFont q = rOpenGLFontCache::MakeFont(font, kSize, rOpenGLFontCache::ScreenDpi(true));
  const QFontMetricsF fm(q);
  const double scale = fm.capHeight() > 0.0 ? 1.0 / fm.capHeight() : 1.0 / kSize;
  double deviation = font.GetDeviation();
  if (!(deviation >= rOpenGLFontCache::kFinestDeviation) || !std::isfinite(deviation))
    deviation = rOpenGLFontCache::kFinestDeviation;
  const double flatten = 0.5 * scale / deviation;  // path units to flattening units
  const double unit = scale / flatten;             // flattening units to glyph units
  double depth = font.GetExtrusion();
  if (!(depth > 0.0) || !std::isfinite(depth)) depth = 0.0;
  const bool filled = font.GetFormat() != rFont3D::Lines;
  GLUtesselator* tess = filled ? gluNewTess() : nullptr;
  std::vector<std::unique_ptr<GLdouble[]>> combined;
  if (tess) {
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  }
  metrics.assign(rOpenGLFontCache::kGlyphs, rOpenGLGlyphMetrics{});
  for (int code = 0; code < rOpenGLFontCache::kGlyphs; ++code) {
    glNewList(base + unsigned(code), GL_COMPILE);
    if (code >= 32 && code != 127) {
      const QString s = Glyph(code);
      QPainterPath path;
      path.addText(0.0, 0.0, q, s);
      std::vector<Contour> contours;
      for (const QPolygonF& polygon : path.toSubpathPolygons(QTransform::fromScale(flatten, flatten))) {
        Contour c;
        for (const QPointF& pt : polygon) c.insert(c.end(), {pt.x() * unit, -pt.y() * unit, 0.0});
        // A closed contour ends on its first point: the loop closes it.
        if (c.size() >= 6 && c[0] == c[c.size() - 3] && c[1] == c[c.size() - 2]) c.resize(c.size() - 3);
        if (c.size() >= 9) contours.push_back(std::move(c));
      }
      if (filled) {
        FillFace(tess, contours, 0.0, 1.0, combined);
        if (depth > 0.0) {
          FillFace(tess, contours, -depth, -1.0, combined);
          Sides(contours, depth);
        }
      } else {
        Outlines(contours, 0.0, 1.0);
        if (depth > 0.0) Outlines(contours, -depth, -1.0);
      }
      const double advance = fm.horizontalAdvance(s) * scale;
      glTranslated(advance, 0.0, 0.0);
      rOpenGLGlyphMetrics& m = metrics[std::size_t(code)];
      const QRectF box = path.boundingRect();
      if (!path.isEmpty()) {
        m.blackBoxX = float(box.width() * scale);
        m.blackBoxY = float(box.height() * scale);
        m.originX = float(box.left() * scale);
        m.originY = float(-box.top() * scale);
      }
      m.cellIncX = float(advance);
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
  if (it != lists_.end()) return it->second.base;
  Glyphs& glyphs = lists_[font->GetSerial()];
  glyphs.base = glGenLists(kGlyphs);
  if (glyphs.base) {
    if (font->GetKind() == rFont::Raster)
      MakeRasterGlyphs(glyphs.base, static_cast<const rFont2D&>(*font));
    else
      MakeOutlineGlyphs(glyphs.base, static_cast<const rFont3D&>(*font), glyphs.metrics);
  }
  return glyphs.base;
}

const rOpenGLGlyphMetrics* rOpenGLFontCache::GlyphMetrics(const rFont* font) const {
  if (!font) return nullptr;
  const auto it = lists_.find(font->GetSerial());
  return it == lists_.end() || it->second.metrics.empty() ? nullptr : it->second.metrics.data();
}

void rOpenGLFontCache::Release() {
  for (const auto& [serial, glyphs] : lists_)
    if (glyphs.base) glDeleteLists(glyphs.base, kGlyphs);
  lists_.clear();
}

rOpenGLFontPart::rOpenGLFontPart(rOpenGLRenderer* renderer, const rFont& font) : renderer_(renderer) {
  rOpenGLRenderer::ContextScope scope(renderer);
  if (!scope.IsCurrent()) return;
  if (const unsigned base = cache_.Find(&font)) base_ = int(base);
}

rOpenGLFontPart::~rOpenGLFontPart() {
  if (base_ < 0 || !renderer_ || !renderer_->GetContext()) return;
  rOpenGLRenderer::ContextScope scope(renderer_);
  if (scope.IsCurrent()) cache_.Release();
}

rOpenGLFont2DPart::rOpenGLFont2DPart(rOpenGLRenderer* renderer, const rFont2D& font)
    : rOpenGLFontPart(renderer, font) {}

rOpenGLFont3DPart::rOpenGLFont3DPart(rOpenGLRenderer* renderer, const rFont3D& font)
    : rOpenGLFontPart(renderer, font) {
  if (const rOpenGLGlyphMetrics* m = cache_.GlyphMetrics(&font)) metrics_.assign(m, m + rOpenGLFontCache::kGlyphs);
}

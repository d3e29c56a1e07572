#include "modelling/rfeaturetreepictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cmath>
#include <cstring>

#include "modelling/rfeaturetreeframe.h"

namespace {

struct FeaturePictureRow {
  const char* className;
  int image;
};
const FeaturePictureRow kFeatureImages[] = {
    {"rPrimitiveBoxFeature", 0},       {"rPrimitiveSphereFeature", 1}, {"rPrimitiveConeFeature", 2},
    {"rPrimitiveCylinderFeature", 3},  {"rGeoFeature", 4},             {"rTransformFeature", 5},
    {"rBooleanFeature", 7},            {"rExtrudeFeature", 11},        {"rSwitchFeature", 12},
    {"rLinearCloneFeature", 23},       {"rAngularCloneFeature", 24},   {"rFrameFeature", 25},
    {"rPlaneFeature", 29},             {"rRevolveFeature", 32},        {"rMirrorFeature", 33},
};

// An arrow from a to b with a small head.
void PictureArrow(QPainter& p, QPointF a, QPointF b) {
  p.drawLine(a, b);
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  if (length <= 0.0) return;
  const QPointF u = d / length, n(-u.y(), u.x());
  const QPointF head[] = {b, b - u * 3.5 + n * 2.2, b - u * 3.5 - n * 2.2};
  p.save();
  p.setBrush(p.pen().color());
  p.drawPolygon(head, 3);
  p.restore();
}

// A face: a filled quadrilateral leaning back.
void PictureFace(QPainter& p, double dx, double dy) {
  const QPointF quad[] = {{2 + dx, 12 + dy}, {9 + dx, 12 + dy}, {11 + dx, 7 + dy}, {4 + dx, 7 + dy}};
  p.drawPolygon(quad, 4);
}

// The pictures of the features and of the geometry tools that have no
// primitive of their own: a glyph of what each does.
void PictureToolGlyph(QPainter& p, int index, const QColor& colour) {
  const QPen outline(colour.darker(150), 1);
  const QPen stroke(colour.darker(130), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (index) {
    case 4: {  // geometry: a triangulated sheet
      const QPointF tri[] = {{2, 13}, {8, 3}, {14, 13}};
      p.drawPolygon(tri, 3);
      p.drawLine(QPointF(5, 8), QPointF(11, 8));
      p.drawLine(QPointF(5, 8), QPointF(8, 13));
      p.drawLine(QPointF(11, 8), QPointF(8, 13));
      break;
    }
    case 5:  // transform: a cross of arrows
      p.setPen(stroke);
      PictureArrow(p, QPointF(8, 8), QPointF(14, 8));
      PictureArrow(p, QPointF(8, 8), QPointF(8, 2));
      PictureArrow(p, QPointF(8, 8), QPointF(3, 13));
      break;
    case 6:  // slice: a block cut through
      p.drawRect(QRectF(2.5, 4.5, 11, 9));
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(1, 15), QPointF(15, 2));
      break;
    case 7:  // boolean: two bodies made one
      p.drawEllipse(QRectF(1.5, 3.5, 8, 8));
      p.drawEllipse(QRectF(6.5, 4.5, 8, 8));
      break;
    case 11:  // extrude: a profile pulled up
      p.drawRect(QRectF(3.5, 10.5, 9, 4));
      p.setPen(stroke);
      PictureArrow(p, QPointF(8, 10), QPointF(8, 1.5));
      break;
    case 12:  // switch: one of two ways
      p.setPen(stroke);
      p.drawLine(QPointF(2, 8), QPointF(7, 8));
      PictureArrow(p, QPointF(7, 8), QPointF(14, 3));
      p.setPen(QPen(colour.lighter(130), 1.6, Qt::DotLine));
      p.drawLine(QPointF(7, 8), QPointF(14, 13));
      break;
    case 13: {  // properties: a sheet of lines
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      p.setPen(outline);
      for (double y : {4.5, 7.5, 10.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
      break;
    }
    case 14:  // create face: a face and a plus
      PictureFace(p, 0, 1);
      p.setPen(QPen(Qt::darkGreen, 1.8));
      p.drawLine(QPointF(12, 1.5), QPointF(12, 7.5));
      p.drawLine(QPointF(9, 4.5), QPointF(15, 4.5));
      break;
    case 16:  // extrude faces: a face pushed out
      PictureFace(p, 0, 2);
      p.setPen(stroke);
      PictureArrow(p, QPointF(7, 10), QPointF(7, 1.5));
      break;
    case 17:  // faces to a set: a face going into a box
      PictureFace(p, -1, 2);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      p.setPen(stroke);
      PictureArrow(p, QPointF(6, 8), QPointF(11, 4));
      break;
    case 20:  // merge sets: two boxes into one
      p.drawRect(QRectF(1.5, 1.5, 5, 5));
      p.drawRect(QRectF(1.5, 9.5, 5, 5));
      p.drawRect(QRectF(10.5, 5.5, 4.5, 5));
      p.setPen(stroke);
      p.drawLine(QPointF(7, 4), QPointF(9.5, 8));
      p.drawLine(QPointF(7, 12), QPointF(9.5, 8));
      break;
    case 21:  // merge points: points drawn into one
      for (const QPointF& c : {QPointF(2.5, 3), QPointF(13.5, 3), QPointF(2.5, 13), QPointF(13.5, 13)})
        p.drawEllipse(c, 1.5, 1.5);
      p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
      p.setPen(outline);
      for (const QPointF& c : {QPointF(4, 4.5), QPointF(12, 4.5), QPointF(4, 11.5), QPointF(12, 11.5)})
        p.drawLine(c, QPointF(8, 8));
      break;
    case 22:  // reverse face: a face and a turning arrow
      PictureFace(p, 0, 2);
      p.setPen(stroke);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 1, 9, 8), 200 * 16, 250 * 16);
      PictureArrow(p, QPointF(12.5, 7.5), QPointF(13.5, 6));
      break;
    case 23:  // linear clone: copies in a row
      for (double x : {1.5, 6.0, 10.5}) p.drawRect(QRectF(x, 5.5, 4, 5));
      break;
    case 24:  // angular clone: copies round a centre
      for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3.0;
        p.drawEllipse(QPointF(8 + 5 * std::cos(a), 8 + 5 * std::sin(a)), 1.8, 1.8);
      }
      break;
    case 25:  // frame: three axes
      p.setPen(QPen(QColor(200, 40, 40), 1.6));
      PictureArrow(p, QPointF(4, 12), QPointF(14, 12));
      p.setPen(QPen(QColor(40, 150, 40), 1.6));
      PictureArrow(p, QPointF(4, 12), QPointF(9, 6.5));
      p.setPen(QPen(QColor(40, 70, 200), 1.6));
      PictureArrow(p, QPointF(4, 12), QPointF(4, 1.5));
      break;
    case 26:  // sets to a new feature: a box going up into a new tree item
      p.drawRect(QRectF(1.5, 8.5, 6, 6));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      p.setPen(stroke);
      PictureArrow(p, QPointF(6, 8), QPointF(10.5, 4.5));
      break;
    case 27: {  // line: a polyline through its points
      const QPointF line[] = {{2, 13}, {6, 5}, {10, 11}, {14, 3}};
      p.setPen(stroke);
      p.drawPolyline(line, 4);
      p.setPen(outline);
      for (const QPointF& c : line) p.drawEllipse(c, 1.3, 1.3);
      break;
    }
    case 28:  // reverse set faces: arrows both ways
      p.drawRect(QRectF(3.5, 6.5, 9, 3));
      p.setPen(stroke);
      PictureArrow(p, QPointF(6, 6), QPointF(6, 1.5));
      PictureArrow(p, QPointF(10, 10), QPointF(10, 14.5));
      break;
    case 29: {  // plane
      const QPointF quad[] = {{1, 12}, {10, 12}, {15, 4}, {6, 4}};
      p.drawPolygon(quad, 4);
      break;
    }
    case 30:  // texture coordinates: a checkered face
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          p.setBrush((x + y) % 2 ? QColor(Qt::white) : colour);
          p.drawRect(QRectF(2 + 3 * x, 2 + 3 * y, 3, 3));
        }
      break;
    case 31:  // merge features: two items into one
      p.drawRect(QRectF(1.5, 2.5, 5, 4));
      p.drawRect(QRectF(1.5, 9.5, 5, 4));
      p.drawRect(QRectF(9.5, 5.5, 5, 5));
      p.setPen(stroke);
      p.drawLine(QPointF(7, 4.5), QPointF(9, 7));
      p.drawLine(QPointF(7, 11.5), QPointF(9, 9));
      break;
    case 32:  // revolve: a profile turned round an axis
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(8, 1), QPointF(8, 15));
      p.setPen(stroke);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2, 4, 12, 8), 200 * 16, 290 * 16);
      PictureArrow(p, QPointF(3, 9.5), QPointF(2.2, 7.5));
      break;
    case 33: {  // mirror: a shape and its reflection
      const QPointF left[] = {{7, 3}, {7, 13}, {2, 13}};
      p.drawPolygon(left, 3);
      p.setBrush(colour.lighter(150));
      const QPointF right[] = {{9, 3}, {9, 13}, {14, 13}};
      p.drawPolygon(right, 3);
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      p.drawLine(QPointF(8, 1), QPointF(8, 15));
      break;
    }
    case 34:  // decompose a set: a box falling apart
      p.drawRect(QRectF(1.5, 1.5, 6, 6));
      p.drawRect(QRectF(8.5, 8.5, 6, 6));
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      break;
    case 35:  // adjacent faces into a set: two faces sharing an edge
      PictureFace(p, -1, 2);
      p.setBrush(colour.lighter(140));
      PictureFace(p, 5, 2);
      break;
    default:  // an index no tool uses: a plain tile
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
      break;
  }
}

// One picture of the list: a small glyph for each index, drawn so that the
// pictures the tool bars and the tree show can be told apart.
QImage PictureOf(int index, bool selected) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 120));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  }
  static const QColor colours[] = {QColor(70, 110, 200), QColor(200, 90, 60), QColor(60, 150, 80),
                                   QColor(150, 90, 170), QColor(200, 150, 40), QColor(60, 140, 160)};
  const QColor colour = colours[index % 6];
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  switch (index) {
    case 0:  // block
      p.drawRect(QRectF(3, 5, 10, 8));
      p.drawLine(QPointF(3, 5), QPointF(6, 2));
      p.drawLine(QPointF(13, 5), QPointF(16, 2));
      break;
    case 1:  // sphere
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case 2: {  // cone
      QPainterPath path;
      path.moveTo(8, 2);
      path.lineTo(13.5, 13);
      path.lineTo(2.5, 13);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case 3:  // cylinder
      p.drawRect(QRectF(3.5, 4, 9, 9));
      p.drawEllipse(QRectF(3.5, 2, 9, 4));
      break;
    case 10:  // root
      p.drawEllipse(QRectF(5, 1.5, 6, 6));
      p.drawLine(QPointF(8, 7.5), QPointF(8, 11));
      p.drawLine(QPointF(3, 11), QPointF(13, 11));
      p.drawRect(QRectF(1.5, 11, 3, 3));
      p.drawRect(QRectF(11.5, 11, 3, 3));
      break;
    default:
      PictureToolGlyph(p, index, colour);
      break;
  }
  return image;
}

QImage GreyOf(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = out.pixel(x, y);
      const int g = 128 + qGray(c) / 3;
      out.setPixel(x, y, qRgba(g, g, g, qAlpha(c) / 2));
    }
  return out;
}

}  // namespace

QImage rFeatureTreePicture(int index, bool selected) { return PictureOf(index, selected); }
QImage rFeatureTreeGreyPicture(const QImage& image) { return GreyOf(image); }

int TFrameFeature::ImageIndex(const char* className) {
  if (!className) return -1;
  for (const FeaturePictureRow& f : kFeatureImages)
    if (std::strcmp(f.className, className) == 0) return f.image;
  return -1;
}

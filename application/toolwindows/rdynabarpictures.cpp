/*
 * Draws the bar's small icons with QPainter on transparent 18 x 18 pixmaps and hands them out as
 * one shared list. The list is built on the first call by walking the enum from 0 up to Count: the
 * letter values go to one drawing helper, every other value to the other. One icon is appended per
 * value, so an icon's position in the list is its enum value.
 */
#include "toolwindows/rdynabarpictures.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QRectF>

namespace {

QPixmap LetterPicture(QChar letter, const QColor& ink) {
  QPixmap p(18, 18);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, 1.2));
  // The same ink at alpha 40 of 255 tints the box lightly, so the letter drawn in full ink stays
  // readable on it.
  painter.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 40));
  painter.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 3, 3);
  QFont f = painter.font();
  f.setBold(true);
  // A size in pixels, not points, keeps the letter fitting the fixed 18-pixel picture whatever the
  // screen's resolution.
  f.setPixelSize(11);
  painter.setFont(f);
  painter.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, QString(letter));
  return p;
}

QPixmap GlyphPicture(int index) {
  QPixmap p(18, 18);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor ink(30, 60, 120);
  g.setPen(QPen(ink, 1.5));
  // Only the cases that set a brush get filled shapes; a new painter has none, so the other
  // rectangles and ellipses are outlines.
  const QColor fill(ink.red(), ink.green(), ink.blue(), 70);
  switch (index) {
    case rDynaBarPictures::Rotate:
    case rDynaBarPictures::OrientSnap:
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: this
      // runs from 30 to 310 degrees, and the two lines below put an arrowhead near its start.
      g.drawArc(QRectF(3, 3, 12, 12), 30 * 16, 280 * 16);
      g.drawLine(QPointF(14, 3), QPointF(14.5, 7.5));
      g.drawLine(QPointF(14.5, 7.5), QPointF(10, 7));
      break;
    case rDynaBarPictures::Move:
    case rDynaBarPictures::PositionSnap:
      g.drawLine(9, 2, 9, 16);
      g.drawLine(2, 9, 16, 9);
      g.drawLine(9, 2, 6, 5);
      g.drawLine(9, 2, 12, 5);
      g.drawLine(16, 9, 13, 6);
      g.drawLine(16, 9, 13, 12);
      break;
    case rDynaBarPictures::PlugPlay:
    case rDynaBarPictures::PnP:
    case rDynaBarPictures::Abstract:
      g.setBrush(fill);
      g.drawRect(QRectF(2, 6, 7, 6));
      g.drawLine(9, 7, 14, 7);
      g.drawLine(9, 11, 14, 11);
      if (index == rDynaBarPictures::Abstract) g.drawEllipse(QPointF(15, 9), 2, 2);
      break;
    case rDynaBarPictures::Light:
      g.setBrush(QColor(250, 210, 60));
      g.drawEllipse(QPointF(9, 8), 5, 5);
      g.drawLine(7, 14, 11, 14);
      g.drawLine(7, 16, 11, 16);
      break;
    case rDynaBarPictures::VectorLength:
    case rDynaBarPictures::Vector:
      g.drawLine(3, 15, 15, 3);
      g.drawLine(15, 3, 10, 4);
      g.drawLine(15, 3, 14, 8);
      break;
    case rDynaBarPictures::DoubleValue:
      g.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, "1.5");
      break;
    case rDynaBarPictures::BoolValue:
      g.drawRect(QRectF(3, 3, 12, 12));
      g.drawPolyline(QPolygonF({{5, 9}, {8, 12}, {13, 5}}));
      break;
    case rDynaBarPictures::Osnap:
    case rDynaBarPictures::ResourceSnap:
      g.drawEllipse(QPointF(9, 9), 5, 5);
      g.drawLine(9, 1, 9, 17);
      g.drawLine(1, 9, 17, 9);
      break;
    case rDynaBarPictures::Texture:
      // k takes 3, 7, 11 and 15: four lines each way, a grid of 3 x 3 cells.
      for (int k = 3; k <= 15; k += 4) {
        g.drawLine(3, k, 15, k);
        g.drawLine(k, 3, k, 15);
      }
      break;
    case rDynaBarPictures::Reparent:
      g.drawRect(QRectF(2, 2, 6, 5));
      g.drawRect(QRectF(10, 11, 6, 5));
      g.drawPolyline(QPolygonF({{5, 7}, {5, 13.5}, {10, 13.5}}));
      break;
    // A value without a case yields a blank picture, which still takes its place in the list, so
    // later indices do not shift.
    default:
      break;
  }
  return p;
}

}  // namespace

const rImageList& rDynaBarPictures::Images() {
  // Built inside the function because a QPixmap needs the running QGuiApplication; a static at
  // file scope would be made before it.
  static const rImageList images = [] {
    rImageList list;
    const QColor ink(30, 60, 120);
    for (int i = 0; i < Count; ++i) {
      switch (i) {
        case U: list.append(QIcon(LetterPicture('U', ink))); break;
        case V: list.append(QIcon(LetterPicture('V', ink))); break;
        case C: list.append(QIcon(LetterPicture('C', ink))); break;
        case B: list.append(QIcon(LetterPicture('B', ink))); break;
        case A: list.append(QIcon(LetterPicture('A', ink))); break;
        case X: list.append(QIcon(LetterPicture('X', ink))); break;
        case Y: list.append(QIcon(LetterPicture('Y', ink))); break;
        case Z: list.append(QIcon(LetterPicture('Z', ink))); break;
        default: list.append(QIcon(GlyphPicture(i))); break;
      }
    }
    return list;
  }();
  return images;
}

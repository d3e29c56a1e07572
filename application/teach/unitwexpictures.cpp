// The pictures the teach window draws for its image lists.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QVector>
#include <cmath>

#include "teach/unitwex_p.h"

namespace wexwindow {

// The routine pictures (ImageListRoutine) by image index: 0 a sequence,
// 1 cut, 2 copy, 3 paste, 4 new, 5 delete, 6 the current sequence.
QImage WexRoutinePicture(int index) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet with lines of text; the current sequence's sheet is yellow with
  // a green arrow pointing at it.
  auto sheet = [&p](const QRectF& r, const QColor& paper) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(paper);
    p.drawRect(r);
    p.setPen(QPen(QColor(70, 120, 200), 1));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
      p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  };
  switch (index) {
    case 1:  // scissors
      p.setPen(QPen(QColor(60, 60, 60), 1.5));
      p.drawLine(QPointF(4, 1), QPointF(10, 11));
      p.drawLine(QPointF(12, 1), QPointF(6, 11));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
      p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
      break;
    case 2:
      sheet(QRectF(1.5, 1.5, 8, 10), Qt::white);
      sheet(QRectF(6.5, 4.5, 8, 10), Qt::white);
      break;
    case 3:
      p.setPen(QPen(QColor(90, 60, 20), 1));
      p.setBrush(QColor(190, 140, 70));
      p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
      sheet(QRectF(6.5, 6.5, 8, 8.5), Qt::white);
      break;
    case 4:
      sheet(QRectF(2.5, 3.5, 9, 11), Qt::white);
      p.setPen(QPen(QColor(230, 170, 0), 2));
      p.drawLine(QPointF(12, 1), QPointF(12, 7));
      p.drawLine(QPointF(9, 4), QPointF(15, 4));
      break;
    case 5:
      p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    case 6:
      sheet(QRectF(5.5, 1.5, 9, 13), QColor(255, 236, 120));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 150, 50));
      p.drawPolygon(QPolygonF({QPointF(0.5, 4.5), QPointF(5.5, 8), QPointF(0.5, 11.5)}));
      break;
    default:
      sheet(QRectF(3.5, 1.5, 9, 13), Qt::white);
      break;
  }
  return image;
}

// The pictures of the program actions by their image index in the window's
// action images: 22 load (an open folder), 23 save (a disk), 25 export to
// Nexcode (a sheet with an arrow to the controller). The sequence actions
// take the routine pictures (cut, copy, paste, new, delete).
QImage WexProgramPicture(int index) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 22:  // load: an open folder
      p.setPen(QPen(QColor(120, 90, 20), 1));
      p.setBrush(QColor(240, 200, 90));
      p.drawRect(QRectF(1.5, 4.5, 12, 9));
      p.setBrush(QColor(255, 225, 130));
      p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
      break;
    case 23:  // save: a disk
      p.setPen(QPen(QColor(30, 50, 110), 1));
      p.setBrush(QColor(70, 110, 200));
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(4.5, 9.5, 7, 5));
      break;
    default:  // export: a sheet and an arrow
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 1.5, 8, 12));
      p.setPen(QPen(QColor(70, 120, 200), 1));
      for (double y = 4.5; y < 12; y += 2.5) p.drawLine(QPointF(3, y), QPointF(8, y));
      p.setPen(QPen(QColor(200, 90, 20), 2));
      p.drawLine(QPointF(8, 10), QPointF(14, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 90, 20));
      p.drawPolygon(QPolygonF({QPointF(12, 6.5), QPointF(15.5, 10), QPointF(12, 13.5)}));
      break;
  }
  return image;
}

// The large pictures of the jog buttons (32 by 32): 0 jog joints (an arm
// with a curved arrow at its joint), 1 translate the tool (four arrows),
// 2 rotate the tool (a circular arrow).
QImage WexJogPicture(int index) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor arm(230, 120, 20), mark(40, 80, 170);
  auto arrowHead = [&p](QPointF tip, QPointF from, const QColor& c) {
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0) return;
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip, tip - u * 6 + n * 4, tip - u * 6 - n * 4}));
  };
  switch (index) {
    case 0: {
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(QColor(90, 90, 90));
      p.drawRect(QRectF(4.5, 25.5, 12, 5));
      p.setPen(QPen(arm, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 25), QPointF(10, 14));
      p.drawLine(QPointF(10, 14), QPointF(24, 8));
      p.setPen(QPen(mark, 2));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2, 6, 16, 16), 30 * 16, 120 * 16);
      arrowHead(QPointF(3.5, 11), QPointF(5, 8), mark);
      break;
    }
    case 1: {
      p.setPen(QPen(mark, 2.5));
      p.drawLine(QPointF(16, 5), QPointF(16, 27));
      p.drawLine(QPointF(5, 16), QPointF(27, 16));
      arrowHead(QPointF(16, 2), QPointF(16, 10), mark);
      arrowHead(QPointF(16, 30), QPointF(16, 22), mark);
      arrowHead(QPointF(2, 16), QPointF(10, 16), mark);
      arrowHead(QPointF(30, 16), QPointF(22, 16), mark);
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(arm);
      p.drawEllipse(QRectF(12, 12, 8, 8));
      break;
    }
    default: {
      p.setPen(QPen(mark, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 5, 22, 22), 60 * 16, 280 * 16);
      arrowHead(QPointF(24, 5.5), QPointF(18, 4.5), mark);
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(arm);
      p.drawEllipse(QRectF(12, 12, 8, 8));
      break;
    }
  }
  return image;
}

// The statement pictures by image index (the grid's and the statement
// actions'), drawn here: a tinted 16-pixel tile with a short mark. A skin
// may replace them.
QVector<QPixmap> WexStatementPictures() {
  struct Mark {
    const char* text;
    QColor colour;
  };
  const QColor motion(70, 120, 200), signal(60, 150, 90), flow(180, 120, 40), grip(170, 70, 150), other(110, 110, 110);
  const Mark marks[] = {{"C", flow},   {"#", other},  {"G", grip},   {"I", signal}, {"", other},   {"P", motion},
                        {"L", motion}, {"O", signal}, {"R", grip},   {"D", flow},   {"H", QColor(200, 50, 50)},
                        {"X", other},  {"S", flow},   {"W", flow},   {"M", motion}, {"B", motion}, {"T", motion}};
  QVector<QPixmap> out;
  for (const Mark& m : marks) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m.colour);
    painter.setPen(m.colour.darker(140));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = painter.font();
    f.setPixelSize(10);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, m.text);
    out << p;
  }
  return out;
}

}  // namespace wexwindow

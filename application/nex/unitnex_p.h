#pragma once
// What the controller window's units share.
#include <QIcon>
#include <QListWidgetItem>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include "foundation/rstring.h"

namespace nexwindow {

inline QString NexText(const rString& text) { return QString::fromUtf8(text.c_str()); }
inline rString NexText(const QString& text) { return rString(text.toUtf8().constData()); }

// Pauses a timer for a scope and puts it back as it was.
struct NexTimerPause {
  QTimer* timer;
  bool was;
  explicit NexTimerPause(QTimer* t) : timer(t), was(t && t->isActive()) {
    if (timer) timer->stop();
  }
  ~NexTimerPause() {
    if (timer && was) timer->start();
  }
};

// The programs list's pictures: 0 the current program (a sheet with a
// green mark), 1 any other.
inline QIcon NexProgramIcon(int image) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setPen(QColor(70, 70, 70));
  painter.setBrush(QColor(250, 250, 245));
  painter.drawRect(QRectF(2.5, 1.5, 10, 13));
  for (int y = 4; y <= 11; y += 3) painter.drawLine(5, y, 10, y);
  if (image == 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 160, 70));
    painter.drawEllipse(QRectF(8, 8, 7.5, 7.5));
  }
  return QIcon(p);
}

// Gives a programs row its picture (the image index is kept as its data).
inline void NexSetProgramImage(QListWidgetItem* item, int image) {
  if (!item) return;
  item->setData(Qt::UserRole, image);
  item->setIcon(NexProgramIcon(image));
}

}  // namespace nexwindow

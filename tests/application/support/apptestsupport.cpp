#include "apptestsupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "view3d/rglformat.h"

namespace zsapptest {

void SetDefaultSurfaceFormat() { SetDefaultGLFormat(); }

QString Screenshot(QWidget* widget, const QString& name) {
  QString dir = QString::fromUtf8(std::getenv("ZS_SCREENSHOT_DIR") ? std::getenv("ZS_SCREENSHOT_DIR")
                                                                    : ZS_SCREENSHOT_DIR_DEFAULT);
  if (!QDir().mkpath(dir)) return {};
  QString path = dir + "/" + name + ".png";
  return widget->grab().save(path) ? path : QString();
}

void Hover(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

}  // namespace zsapptest

#include "apptestsupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "rglformat.h"

namespace zsapptest {

void SetDefaultSurfaceFormat() { SetDefaultGLFormat(); }

QString Screenshot(QWidget* widget, const QString& name) {
  QString dir = QString::fromUtf8(std::getenv("ZS_SCREENSHOT_DIR") ? std::getenv("ZS_SCREENSHOT_DIR")
                                                                    : ZS_SCREENSHOT_DIR_DEFAULT);
  if (!QDir().mkpath(dir)) return {};
  QString path = dir + "/" + name + ".png";
  return widget->grab().save(path) ? path : QString();
}

}  // namespace zsapptest

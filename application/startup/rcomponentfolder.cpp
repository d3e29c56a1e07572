#include "startup/rcomponentfolder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

rString rComponentPath(const rString& version) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", QString::fromUtf8(version.c_str()));
  const QString path = settings.value("ComponentPath").toString();
  if (!path.isEmpty()) return rString(path.toUtf8().constData());
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return rString((home + "/Modulons " + QString::fromUtf8(version.c_str())).toUtf8().constData());
}

rUri rComponentFolder(const rString& version) {
  rUri folder(rString("file:///") + rComponentPath(version));
  folder.ChangeToDir();
  return folder;
}

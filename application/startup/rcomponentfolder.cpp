#include "startup/rcomponentfolder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "foundation/rtexthook.h"

namespace {

rString DefaultPath(const rString& version) {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return rString((home + "/Modulons " + QString::fromUtf8(version.c_str())).toUtf8().constData());
}

bool HasControlCharacter(const rString& text) {
  for (const char c : text.View())
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

rString rComponentPath(const rString& version) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", QString::fromUtf8(version.c_str()));
  const QString path = settings.value("ComponentPath").toString();
  if (!path.isEmpty()) return rString(path.toUtf8().constData());
  return DefaultPath(version);
}

rUri rComponentFolder(const rString& version, rString* refusal) {
  rString path = rComponentPath(version);
  rString why;
  if (!path.StartsWith("/"))
    why = rLocalText("The catalogue folder \"%1\" (ComponentPath) is not an absolute path; \"%2\" is used",
                     path.c_str(), DefaultPath(version).c_str());
  else if (HasControlCharacter(path))
    why = rLocalText("The catalogue folder \"%1\" (ComponentPath) holds a control character; \"%2\" is used",
                     path.c_str(), DefaultPath(version).c_str());
  if (!why.IsEmpty()) path = DefaultPath(version);
  if (refusal) *refusal = why;
  // Encoded from the local path, so that "#", "%" and "\" stay part of the
  // folder's names (not a fragment, an escape or a folder step).
  rUri folder = rUri::FromLocalPath(path);
  folder.ChangeToDir();
  return folder;
}

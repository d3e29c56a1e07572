#include "startup/rcomponentfolder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include "foundation/rtexthook.h"

namespace {

rString DefaultPath(const rString& version) {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return rString((home + "/Modulons " + QString::fromUtf8(version.c_str())).toUtf8().constData());
}

constexpr const char* kNul = "The catalogue folder \"%1\" (ComponentPath) holds a NUL; \"%2\" is used";

// The value as the settings file gives it, or why it is no folder's name:
// the settings reader makes a value with a comma outside quotes a list and
// "@Invalid()" no value at all; a NUL (a byte, or the escape "\0") would cut
// the name short wherever the program passes it on as a C string.
QString ComponentPathText(const rString& version, const char** why) {
  *why = nullptr;
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", QString::fromUtf8(version.c_str()));
  if (!settings.contains("ComponentPath")) return QString();
  const QVariant value = settings.value("ComponentPath");
  const int type = value.typeId();
  if (type == QMetaType::QStringList) {
    *why = "The catalogue folder \"%1\" (ComponentPath) is a list (a comma outside quotes); \"%2\" is used";
    return value.toStringList().join(", ");
  }
  if (type != QMetaType::QString && type != QMetaType::QByteArray) {
    *why = "The catalogue folder \"%1\" (ComponentPath) is not a folder's name; \"%2\" is used";
    return value.isValid() ? value.toString() : QStringLiteral("@Invalid()");
  }
  QString text = value.toString();
  if (text.contains(QChar(0))) {
    *why = kNul;
    text.replace(QChar(0), QStringLiteral("\\0"));
  } else if (!text.isEmpty() && !text.startsWith('/')) {
    // Taken as it stands, "zs/dir" or "--target-directory=/x" would name a
    // folder at the file system's root, never one the user meant.
    *why = "The catalogue folder \"%1\" (ComponentPath) is not an absolute path; \"%2\" is used";
  }
  return text;
}

}  // namespace

rString rComponentPath(const rString& version) {
  const char* why = nullptr;
  const QString path = ComponentPathText(version, &why);
  if (!why && !path.isEmpty()) return rString(path.toUtf8().constData());
  return DefaultPath(version);
}

rUri rComponentFolder(const rString& version, rString* refusal) {
  const char* kind = nullptr;
  const QString text = ComponentPathText(version, &kind);
  rString path = text.isEmpty() && !kind ? DefaultPath(version) : rString(text.toUtf8().constData());
  rString why;
  if (kind) why = rLocalText(kind, path.c_str(), DefaultPath(version).c_str());
  if (!why.IsEmpty()) path = DefaultPath(version);
  if (refusal) *refusal = why;
  // Encoded from the local path, so that "#", "%", "\" and control
  // characters stay part of the folder's names (not a fragment, an escape,
  // a folder step or no address at all).
  rUri folder = rUri::FromLocalPath(path);
  folder.ChangeToDir();
  return folder;
}

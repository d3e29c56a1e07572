#include "mainwindow/rskinloader.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <exception>
#include <memory>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "mainwindow/rformcomponents.h"

namespace {

QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }

// The image labels of the owner with their names.
QList<QLabel*> ImageLabels(QObject* owner) {
  QList<QLabel*> out;
  for (QObject* o : OwnedComponents(owner)) {
    auto* label = qobject_cast<QLabel*>(o);
    if (label && !label->objectName().isEmpty() && !label->pixmap().isNull()) out.append(label);
  }
  return out;
}

}  // namespace

rSkinLoader::rSkinLoader(QObject* owner) : QObject(owner) {}

rSkinLoader::~rSkinLoader() = default;

QImage rSkinLoader::LoadImage(const rString& name) const {
  try {
    rUri uri(rString("file:///") + skinFile_ + "#" + name);
    rFileSystem::Entry entry;
    if (skinFile_.IsEmpty() || uri.GetEntry(entry) != rUri::EntryExists) return {};
    std::unique_ptr<rStream> stream(uri.Open(rUri::Binary));
    if (!stream) return {};
    rString bytes = stream->ReadAll();
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.c_str()), bytes.Length())) return {};
    return image.convertToFormat(QImage::Format_RGB888);
  } catch (const std::exception&) {
    return {};
  }
}

void rSkinLoader::Load() {
  QObject* owner = parent();
  if (!owner || skinFile_.IsEmpty() || !QFileInfo(Q(skinFile_)).isFile()) return;
  rString prefix = rString(owner->objectName().toUtf8().toStdString()) + "_";
  for (QLabel* label : ImageLabels(owner)) {
    QImage image = LoadImage(prefix + label->objectName().toUtf8().toStdString() + ".bmp");
    if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
  }
}

int rSkinLoader::SaveTemplate(const rString& folder) const {
  QObject* owner = parent();
  if (!owner) return 0;
  QString dir = folder.IsEmpty() ? QDir::current().absoluteFilePath("SkinTemplate") : Q(folder);
  QString prefix = owner->objectName() + "_";
  int written = 0;
  for (QLabel* label : ImageLabels(owner)) {
    if (label->pixmap().save(dir + "/" + prefix + label->objectName() + ".bmp", "BMP")) ++written;
  }
  return written;
}

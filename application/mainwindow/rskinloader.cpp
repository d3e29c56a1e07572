#include "mainwindow/rskinloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <algorithm>
#include <exception>
#include <memory>

#include "foundation/rexception.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rformcomponents.h"
#include "mainwindow/timagelist.h"
#include "scene/rbitmap.h"
#include "service/rbitmapreader.h"

namespace {

QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString R(const QString& s) { return rString(s.toUtf8().toStdString()); }

// An image label: a named label that shows a picture.
QLabel* AsImageLabel(QObject* o) {
  auto* label = qobject_cast<QLabel*>(o);
  return label && !label->objectName().isEmpty() && !label->pixmap().isNull() ? label : nullptr;
}

TImageList* AsImageList(QObject* o) {
  auto* list = qobject_cast<TImageList*>(o);
  return list && !list->objectName().isEmpty() ? list : nullptr;
}

}  // namespace

rSkinLoader::rSkinLoader(QObject* owner) : QObject(owner) {}

rSkinLoader::~rSkinLoader() = default;

rString rSkinLoader::EntryUri(const rString& name) const {
  rUri entry = rUri::FromLocalPath(skinFile_);
  entry.SetFragment(name.c_str());
  return entry.GetString();
}

QImage rSkinLoader::ConvertBitmap(const rBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return {};
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight(), c = bitmap->GetComponents();
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(Qt::black);
  for (int y = 0; y < h; ++y) {
    const unsigned char* from = bitmap->GetRow(y);
    unsigned char* to = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = from + std::size_t(x) * std::size_t(c);
      unsigned char* q = to + 3 * std::size_t(x);
      if (c == 1) {
        q[0] = q[1] = q[2] = p[0];
      } else if (c == 3 || c == 4) {
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
      } else {
        break;  // no known layout: the row stays as created
      }
    }
  }
  return image;
}

QImage rSkinLoader::PictureOf(const rBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return {};
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight(), c = bitmap->GetComponents();
  if (c != 1 && c != 3 && c != 4) return {};
  QImage image(w, h, c == 1 ? QImage::Format_Grayscale8 : c == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
  for (int y = 0; y < h; ++y)
    std::copy(bitmap->GetRow(y), bitmap->GetRow(y) + bitmap->GetRowSize(), image.scanLine(y));
  return image;
}

QImage rSkinLoader::ReadBitmap(const rUri& uri) {
  try {
    rFileSystem::Entry entry;
    if (uri.GetEntry(entry) != rUri::EntryExists) return {};
    rBitmap bitmap;
    if (rBitmapReader::ReadBitmap(uri, bitmap, nullptr) != rBitmapReader::ReadOk) return {};
    return ConvertBitmap(&bitmap);
  } catch (const std::exception&) {
    return {};
  }
}

rBitmap* rSkinLoader::LoadBitmapA(const rString& name) const {
  try {
    const rUri uri(EntryUri(name));
    rFileSystem::Entry entry;
    if (skinFile_.IsEmpty() || uri.GetEntry(entry) != rUri::EntryExists) return nullptr;
    rBitmap* bitmap = nullptr;
    rBitmapReader::ReadBitmap(uri, &bitmap);
    return bitmap;
  } catch (const std::exception&) {
    return nullptr;
  }
}

QImage rSkinLoader::LoadImage(const rString& name) const {
  if (skinFile_.IsEmpty()) return {};
  try {
    return ReadBitmap(rUri(EntryUri(name)));
  } catch (const std::exception&) {
    return {};
  }
}

QImage rSkinLoader::LoadPicture(const rString& name) const {
  std::unique_ptr<rBitmap> bitmap(LoadBitmapA(name));
  return PictureOf(bitmap.get());
}

bool rSkinLoader::Fits(const rString& name, const QSize& held) const {
  if (held.isEmpty()) return true;
  int w = 0, h = 0;
  try {
    if (!rBitmapReader::ReadSize(rUri(EntryUri(name)), &w, &h)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return qint64(w) <= qint64(kMaxListScale) * held.width() && qint64(h) <= qint64(kMaxListScale) * held.height();
}

void rSkinLoader::Load() {
  QObject* owner = parent();
  if (!owner || skinFile_.IsEmpty() || !QFileInfo(Q(skinFile_)).isFile()) return;
  const rString prefix = R(owner->objectName()) + "_";
  for (QObject* o : OwnedComponents(owner)) {
    if (QLabel* label = AsImageLabel(o)) {
      const rString name = prefix + R(label->objectName()) + ".bmp";
      if (!Fits(name, label->pixmap().size())) continue;
      const QImage image = LoadImage(name);
      if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
    } else if (TImageList* list = AsImageList(o)) {
      // The whole list is announced once: what shows it converts it once,
      // not once for every picture replaced.
      list->BeginUpdate();
      const QSize held = list->GetImageSize();
      for (int j = 0; j < list->Count(); ++j) {
        const rString name = prefix + R(list->objectName()) + "_" + rString(std::to_string(j)) + ".bmp";
        if (!Fits(name, held)) continue;
        const QImage image = LoadImage(name);
        if (!image.isNull()) list->Replace(j, image, image.pixel(0, 0));
      }
      list->EndUpdate();
    }
  }
}

int rSkinLoader::SaveTemplate(const rString& folder) const {
  QObject* owner = parent();
  if (!owner) return 0;
  const QString dir = folder.IsEmpty() ? QDir::current().absoluteFilePath("SkinTemplate") : Q(folder);
  const QString prefix = dir + "/" + owner->objectName() + "_";
  int written = 0;
  // A file that cannot be made (its folder missing, say) ends the writing
  // with an error for the caller.
  auto save = [&written](const QImage& image, const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw rException(rxlt("Cannot create file \"%1\". %2", file.toUtf8().constData(),
                            out.errorString().toUtf8().constData()));
    if (image.save(&out, "BMP")) ++written;
  };
  for (QObject* o : OwnedComponents(owner)) {
    if (QLabel* label = AsImageLabel(o)) {
      save(label->pixmap().toImage(), prefix + label->objectName() + ".bmp");
    } else if (TImageList* list = AsImageList(o)) {
      for (int j = 0; j < list->Count(); ++j)
        save(list->GetImage(j), prefix + list->objectName() + "_" + QString::number(j) + ".bmp");
    }
  }
  return written;
}

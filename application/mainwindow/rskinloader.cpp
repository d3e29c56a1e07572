/*
 * Replaces the pictures of a window's or frame's labels and image lists with those of a skin file,
 * and writes the present ones out as a template. Load and SaveTemplate walk the same owned
 * components and build the same names, so a template's file names are the entry names that Load
 * looks up. Before decoding, Load and LoadBitmapA ask Admit whether the picture still fits the
 * build budget. Refusals are counted on the outermost open Session, which gives one warning for
 * all of them when it ends.
 */
#include "mainwindow/rskinloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/rbuildbudget.h"
#include "foundation/rexception.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rformcomponents.h"
#include "mainwindow/timagelist.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"

namespace {

QString Q(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString R(const QString& s) { return rString(s.toUtf8().toStdString()); }

// An image label: a named label that shows a picture.
QLabel* AsImageLabel(QObject* o) {
  auto* label = qobject_cast<QLabel*>(o);
  // A label without a picture is passed over, so a skin can replace a picture but not add one. The
  // name is needed to form the entry's name.
  return label && !label->objectName().isEmpty() && !label->pixmap().isNull() ? label : nullptr;
}

// Whether the skin has the entry (a missing one is no picture left out).
bool ExistsIn(const rUri& uri) {
  try {
    rFileSystem::Entry entry;
    return uri.GetEntry(entry) == rUri::EntryExists;
  } catch (const std::exception&) {
    return false;
  }
}

// A label's picture as it shows: over the background the label is drawn
// on (its own, or that of the first widget under it that fills its
// background), since a bitmap keeps no transparency and its clear parts
// would come back black.
QImage OverItsBackground(const QLabel* label) {
  const QWidget* ground = label;
  while (ground->parentWidget() && !ground->autoFillBackground() && !ground->isWindow())
    ground = ground->parentWidget();
  const QImage picture = label->pixmap().toImage();
  QImage shown(picture.size(), QImage::Format_RGB32);
  shown.fill(ground->palette().color(ground->backgroundRole()));
  QPainter painter(&shown);
  painter.drawImage(0, 0, picture);
  return shown;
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

// Always gives three bytes a pixel: a single component is repeated as grey, and the fourth of four
// is dropped. With any other count the image stays black, where PictureOf returns a null image.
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

// Unlike ConvertBitmap this keeps the bitmap's layout, and with it the fourth component as alpha.
QImage rSkinLoader::PictureOf(const rBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return {};
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight(), c = bitmap->GetComponents();
  if (c != 1 && c != 3 && c != 4) return {};
  QImage image(w, h, c == 1 ? QImage::Format_Grayscale8 : c == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
  // Copied row by row because QImage pads its lines to four bytes: 5 RGB pixels are 15 bytes in a
  // line of 16.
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
    if (skinFile_.IsEmpty() || !ExistsIn(uri)) return nullptr;
    // Must be open before Admit runs, which notes a refusal on the current session. Within Load
    // this one is nested and adds to Load's count; on its own it gives the warning when this
    // method returns.
    const Session session;
    if (!Admit(name)) return nullptr;
    rBitmap* bitmap = nullptr;
    rBitmapReader::ReadBitmap(uri, &bitmap);
    return bitmap;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Does not ask the budget itself; Load calls Admit first.
QImage rSkinLoader::LoadImage(const rString& name) const {
  if (skinFile_.IsEmpty()) return {};
  try {
    return ReadBitmap(rUri(EntryUri(name)));
  } catch (const std::exception&) {
    return {};
  }
}

QImage rSkinLoader::LoadPicture(const rString& name) const {
  // The bitmap from LoadBitmapA is the caller's to delete; a null one gives a null image.
  std::unique_ptr<rBitmap> bitmap(LoadBitmapA(name));
  return PictureOf(bitmap.get());
}

namespace {

// The open session of the GUI thread, the outermost one.
rSkinLoader::Session*& CurrentSkinSession() {
  static rSkinLoader::Session* current = nullptr;
  return current;
}

}  // namespace

rSkinLoader::Session::Session() : outer_(CurrentSkinSession()) {
  if (!outer_) CurrentSkinSession() = this;
}

rSkinLoader::Session::~Session() {
  // A nested session was never made the current one, so it has no count to report and must not
  // clear the outer one.
  if (outer_) return;
  CurrentSkinSession() = nullptr;
  if (leftOut_ == 0) return;
  if (rMessageContext* messages = rMessageContext::Get())
    messages->AddWarning(rxlt("The skin %1 was not loaded whole: %2 of its pictures were left out, the first "
                              "\"%3\": %4",
                              skin_.c_str(), std::to_string(leftOut_).c_str(), first_.c_str(),
                              rBuildBudget::Reason().c_str()));
}

bool rSkinLoader::Admit(const rString& name) const {
  int w = 0, h = 0;
  // A picture whose size cannot be read is weighed as the largest allowed. The product is taken in
  // 64 bits, since 50000 by 50000 is 2500000000 and overflows an int.
  std::int64_t pixels = rBitmapReader::MaxPixels;
  try {
    if (rBitmapReader::ReadSize(rUri(EntryUri(name)), &w, &h)) pixels = std::int64_t(w) * std::int64_t(h);
  } catch (const std::exception&) {
    // Left to the reader, which says nothing either.
  }
  if (!rBuildBudget::Exceeded(pixels * kBytesPerPixel)) return true;
  if (Session* session = CurrentSkinSession()) {
    // Just the first refusal stores the names; later ones raise the count alone.
    if (session->leftOut_++ == 0) {
      session->skin_ = skinFile_;
      session->first_ = name;
    }
  }
  return false;
}

void rSkinLoader::Load() {
  QObject* owner = parent();
  if (!owner || skinFile_.IsEmpty() || !QFileInfo(Q(skinFile_)).isFile()) return;
  const Session session;
  const rString prefix = R(owner->objectName()) + "_";
  for (QObject* o : OwnedComponents(owner)) {
    if (QLabel* label = AsImageLabel(o)) {
      const rString name = prefix + R(label->objectName()) + ".bmp";
      // Existence is tested first, so that an entry the skin does not have is never counted as
      // left out.
      if (!ExistsIn(rUri(EntryUri(name))) || !Admit(name)) continue;
      const QImage image = LoadImage(name);
      if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
    } else if (TImageList* list = AsImageList(o)) {
      // The whole list is announced once: what shows it converts it once,
      // not once for every picture replaced.
      list->BeginUpdate();
      for (int j = 0; j < list->Count(); ++j) {
        // Picture 0 of a list "Images" in an owner "Main" is looked up as "Main_Images_0.bmp".
        const rString name = prefix + R(list->objectName()) + "_" + rString(std::to_string(j)) + ".bmp";
        if (!ExistsIn(rUri(EntryUri(name))) || !Admit(name)) continue;
        const QImage image = LoadImage(name);
        if (!image.isNull()) list->Replace(j, image, image.pixel(0, 0));
      }
      list->EndUpdate();
    }
  }
}

// Returns how many pictures were written. The folder is not made here and must exist, also the
// default "SkinTemplate" under the current directory. When a file cannot be opened the exception
// ends the walk, and the files written before it remain.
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
      save(OverItsBackground(label), prefix + label->objectName() + ".bmp");
    } else if (TImageList* list = AsImageList(o)) {
      for (int j = 0; j < list->Count(); ++j)
        save(list->GetImage(j), prefix + list->objectName() + "_" + QString::number(j) + ".bmp");
    }
  }
  return written;
}

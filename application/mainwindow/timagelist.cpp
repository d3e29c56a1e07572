#include "mainwindow/timagelist.h"

#include <QPixmap>

TImageList::TImageList(QObject* owner) : QObject(owner) {}

TImageList::~TImageList() = default;

namespace {

// The picture as shown: 32-bit with alpha, the mask colour transparent.
QImage Masked(const QImage& image, std::optional<QRgb> mask) {
  QImage shown = image.convertToFormat(QImage::Format_ARGB32);
  if (mask) {
    const QRgb key = *mask | 0xff000000u;
    for (int y = 0; y < shown.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((row[x] | 0xff000000u) == key) row[x] = 0;
    }
  }
  return shown;
}

}  // namespace

TImageList::Entry TImageList::Make(const QImage& image, std::optional<QRgb> mask) const {
  if (!size_.isValid() || image.isNull() || image.size() == size_) return {image, mask, Masked(image, mask)};
  // The plain picture keeps its exact colours (its mask colour among them),
  // so a template written from it masks the same; the shown one is made
  // from the whole picture, its transparent parts blended at the edges.
  return {image.scaled(size_, Qt::IgnoreAspectRatio, Qt::FastTransformation), mask,
          Masked(image, mask).scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
}

void TImageList::Announce() {
  if (updating_ > 0) {
    changed_ = true;
    return;
  }
  changed_ = false;
  emit Changed();
}

void TImageList::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0 && changed_) Announce();
}

void TImageList::Add(const QImage& image, std::optional<QRgb> mask) {
  entries_.append(Make(image, mask));
  Announce();
}

void TImageList::Replace(int j, const QImage& image, std::optional<QRgb> mask) {
  if (j < 0 || j >= Count()) return;
  entries_[j] = Make(image, mask);
  Announce();
}

QImage TImageList::GetImage(int j) const { return j >= 0 && j < Count() ? entries_[j].image : QImage(); }

std::optional<QRgb> TImageList::GetMask(int j) const {
  return j >= 0 && j < Count() ? entries_[j].mask : std::nullopt;
}

QImage TImageList::GetShownImage(int j) const { return j >= 0 && j < Count() ? entries_[j].shown : QImage(); }

QList<QIcon> TImageList::GetIcons() const {
  QList<QIcon> icons;
  for (int j = 0; j < Count(); ++j) icons.append(QIcon(QPixmap::fromImage(GetShownImage(j))));
  return icons;
}

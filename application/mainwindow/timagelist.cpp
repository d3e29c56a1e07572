#include "mainwindow/timagelist.h"

#include <QPixmap>

TImageList::TImageList(QObject* owner) : QObject(owner) {}

TImageList::~TImageList() = default;

void TImageList::Add(const QImage& image, std::optional<QRgb> mask) {
  entries_.append({image, mask});
  emit Changed();
}

void TImageList::Replace(int j, const QImage& image, std::optional<QRgb> mask) {
  if (j < 0 || j >= Count()) return;
  entries_[j] = {image, mask};
  emit Changed();
}

QImage TImageList::GetImage(int j) const { return j >= 0 && j < Count() ? entries_[j].image : QImage(); }

std::optional<QRgb> TImageList::GetMask(int j) const {
  return j >= 0 && j < Count() ? entries_[j].mask : std::nullopt;
}

QImage TImageList::GetShownImage(int j) const {
  if (j < 0 || j >= Count()) return {};
  QImage shown = entries_[j].image.convertToFormat(QImage::Format_ARGB32);
  if (const std::optional<QRgb> mask = entries_[j].mask) {
    const QRgb key = *mask | 0xff000000u;
    for (int y = 0; y < shown.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((row[x] | 0xff000000u) == key) row[x] = 0;
    }
  }
  return shown;
}

QList<QIcon> TImageList::GetIcons() const {
  QList<QIcon> icons;
  for (int j = 0; j < Count(); ++j) icons.append(QIcon(QPixmap::fromImage(GetShownImage(j))));
  return icons;
}

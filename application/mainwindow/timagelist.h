#pragma once
// TImageList: a named list of pictures that a window or frame owns, for its
// buttons and lists to show by index. A picture may carry a mask colour:
// its pixels of that colour are transparent where the picture is shown
// (GetShownImage, GetIcons), while GetImage gives it as it was put in, so a
// skin template holds the plain pictures and a skin can mask them again.
// The skin loader replaces its pictures by index ("<owner>_<name>_<j>.bmp").
// A list given an image size holds every picture at that size: a larger or
// smaller one put in is scaled once, when it is put in (the shown picture
// from the whole one, masked first), so the buttons that show the list
// never hold more than they show. Between BeginUpdate and EndUpdate the
// changes are announced once, at the end.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <optional>

class TImageList : public QObject {
  Q_OBJECT
public:
  explicit TImageList(QObject* owner = nullptr);
  ~TImageList() override;

  int Count() const { return int(entries_.size()); }
  // The size every picture is held at (invalid: as put in).
  void SetImageSize(const QSize& size) { size_ = size; }
  QSize GetImageSize() const { return size_; }
  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  void Add(const QImage& image, std::optional<QRgb> mask = std::nullopt);
  // Replaces picture j (nothing for an index outside the list).
  void Replace(int j, const QImage& image, std::optional<QRgb> mask = std::nullopt);
  // Picture j as put in; null outside the list.
  QImage GetImage(int j) const;
  std::optional<QRgb> GetMask(int j) const;
  // Picture j as shown: 32-bit with alpha, its mask colour transparent.
  QImage GetShownImage(int j) const;
  QList<QIcon> GetIcons() const;

signals:
  void Changed();

private:
  struct Entry {
    QImage image;  // as put in (at the list's size)
    std::optional<QRgb> mask;
    QImage shown;  // 32-bit, the mask colour transparent
  };
  Entry Make(const QImage& image, std::optional<QRgb> mask) const;
  void Announce();

  QList<Entry> entries_;
  QSize size_;
  int updating_ = 0;
  bool changed_ = false;
};

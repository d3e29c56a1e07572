/*
 * Sets the cursor by whether an entry lies under the mouse, and drags the view's current entry
 * with the model's data and a picture scaled before its hot spot is worked out.
 */
#include "catalogue/rcataloguedragviews.h"

#include <QCursor>
#include <QDrag>
#include <QIcon>
#include <QImage>
#include <QMetaType>
#include <QMimeData>
#include <QModelIndex>
#include <QPixmap>
#include <QVariant>

// Counted from the picture's top left corner, and lying outside the picture: a width of 32 with
// the gap of 12 gives (44, -12).
QPoint rCatalogueDragHotSpot(const QSize& picture) { return QPoint(picture.width() + kDragPictureGap, -kDragPictureGap); }

void rTrackCatalogueCursor(QAbstractItemView* view, QPoint at) {
  if (!view) return;
  QWidget* viewport = view->viewport();
  if (view->indexAt(at).isValid()) {
    if (viewport->cursor().shape() != Qt::PointingHandCursor) viewport->setCursor(Qt::PointingHandCursor);
  } else if (viewport->testAttribute(Qt::WA_SetCursor)) {
    viewport->unsetCursor();
  }
}

void rStartCatalogueDrag(QAbstractItemView* view, Qt::DropActions actions) {
  if (!view || !view->model()) return;
  const QModelIndex current = view->currentIndex();
  if (!current.isValid()) return;
  // The current cell may lie in another column of a tree; data and picture both come from the
  // row's first.
  const QModelIndex entry = current.siblingAtColumn(0);
  QMimeData* data = view->model()->mimeData({entry});
  if (!data) return;
  auto* drag = new QDrag(view);
  drag->setMimeData(data);
  QSize size = view->iconSize();
  if (!size.isValid() || size.isEmpty()) size = QSize(32, 32);
  // The entry's picture as the view holds it (an icon, a pixmap or an image).
  const QVariant decoration = entry.data(Qt::DecorationRole);
  QPixmap picture;
  if (decoration.canConvert<QIcon>() && decoration.typeId() == QMetaType::QIcon)
    picture = qvariant_cast<QIcon>(decoration).pixmap(size);
  else if (decoration.typeId() == QMetaType::QPixmap)
    picture = qvariant_cast<QPixmap>(decoration);
  else if (decoration.typeId() == QMetaType::QImage)
    picture = QPixmap::fromImage(qvariant_cast<QImage>(decoration));
  // Keeps the proportions: at pixel ratio 1, a 64x32 picture becomes 32x16 for a 32x32 icon size,
  // so the hot spot below is taken from the picture's own size.
  if (!picture.isNull() && picture.deviceIndependentSize().toSize() != size)
    picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!picture.isNull()) {
    drag->setPixmap(picture);
    drag->setHotSpot(rCatalogueDragHotSpot(picture.deviceIndependentSize().toSize()));
  }
  drag->exec(actions, Qt::CopyAction);
}

#include "catalogue/rcataloguedragviews.h"

#include <QDrag>
#include <QIcon>
#include <QMimeData>
#include <QModelIndex>
#include <QPixmap>
#include <QVariant>

QPoint rCatalogueDragHotSpot(const QSize& picture) { return QPoint(picture.width() + kDragPictureGap, -kDragPictureGap); }

void rStartCatalogueDrag(QAbstractItemView* view, Qt::DropActions actions) {
  if (!view || !view->model()) return;
  const QModelIndex current = view->currentIndex();
  if (!current.isValid()) return;
  const QModelIndex entry = current.siblingAtColumn(0);
  QMimeData* data = view->model()->mimeData({entry});
  if (!data) return;
  auto* drag = new QDrag(view);
  drag->setMimeData(data);
  QSize size = view->iconSize();
  if (!size.isValid() || size.isEmpty()) size = QSize(32, 32);
  const QIcon icon = qvariant_cast<QIcon>(entry.data(Qt::DecorationRole));
  const QPixmap picture = icon.isNull() ? QPixmap() : icon.pixmap(size);
  if (!picture.isNull()) {
    drag->setPixmap(picture);
    drag->setHotSpot(rCatalogueDragHotSpot(picture.deviceIndependentSize().toSize()));
  }
  drag->exec(actions, Qt::CopyAction);
}

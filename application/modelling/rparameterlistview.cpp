/*
 * Sets up a two-column list and redirects Qt's own editing, dragging and Delete handling to the
 * owning frame. A click on the selected row reaches edit, which merely starts a timer; the timer's
 * slot opens the editor, and each mouse press stops the timer first. Qt runs the drag, but
 * dropEvent passes the target row to the frame, which does the reordering. A separate helper
 * paints the 16 by 16 row pictures.
 */
#include "modelling/rparameterlistview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include "local/rxlt.h"
#include "modelling/rparameterframe.h"

rParameterListView::rParameterListView(TFrameVariable* frame, QWidget* parent) : QTreeWidget(parent), frame_(frame) {
  setObjectName("VarList");
  setColumnCount(2);
  setHeaderLabels({QString::fromUtf8(rxlt("Name")), QString::fromUtf8(rxlt("Type"))});
  setRootIsDecorated(false);
  setMinimumHeight(100);
  setIconSize(QSize(32, 16));
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setStretchLastSection(false);
  header()->resizeSection(1, 81);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setEnabled(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Window));
  setPalette(colours);
  rename_.setSingleShot(true);
  // The index is checked again when the time is up, because by then the row may be gone or another
  // row may be current. This call reaches edit with a trigger other than SelectedClicked, so it is
  // not delayed a second time.
  connect(&rename_, &QTimer::timeout, this, [this] {
    if (renameIndex_.isValid() && renameIndex_ == currentIndex()) QTreeWidget::edit(renameIndex_);
  });
}

bool rParameterListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger != SelectedClicked) return QTreeWidget::edit(index, trigger, event);
  if (!(editTriggers() & SelectedClicked)) return false;
  renameIndex_ = index;
  rename_.start(QApplication::doubleClickInterval());
  return false;
}

void rParameterListView::mousePressEvent(QMouseEvent* e) {
  // Any press ends a waiting rename.
  rename_.stop();
  QTreeWidget::mousePressEvent(e);
}

void rParameterListView::mouseDoubleClickEvent(QMouseEvent* e) {
  rename_.stop();
  QTreeWidget::mouseDoubleClickEvent(e);
}

// The frame moves the selected row, so a drag counts only if it began here and the current row is
// still selected.
bool rParameterListView::Acceptable(QDropEvent* e) const {
  return e->source() == this && currentItem() && currentItem()->isSelected();
}

void rParameterListView::dragEnterEvent(QDragEnterEvent* e) {
  if (Acceptable(e))
    e->acceptProposedAction();
  else
    e->ignore();
}

void rParameterListView::dragMoveEvent(QDragMoveEvent* e) {
  if (Acceptable(e))
    e->acceptProposedAction();
  else
    e->ignore();
}

void rParameterListView::dropEvent(QDropEvent* e) {
  if (!Acceptable(e)) return e->ignore();
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  // With MoveAction Qt would remove the dragged row once the drag ends. Reporting IgnoreAction
  // leaves the rows to the frame.
  e->setDropAction(Qt::IgnoreAction);
  e->accept();
  frame_->VarListDragDrop(target ? indexOfTopLevelItem(target) : -1);
}

void rParameterListView::keyPressEvent(QKeyEvent* e) {
  // While a name is being edited, Delete must not remove the parameter.
  if (e->key() == Qt::Key_Delete && state() != EditingState) return frame_->VarListKeyDown(46);
  QTreeWidget::keyPressEvent(e);
}

QImage rParameterPicture(QColor colour, const char* letter) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(letter));
  return image;
}

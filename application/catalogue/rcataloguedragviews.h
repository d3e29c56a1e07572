#pragma once
// The catalogue's item views (its list in the icon and list styles, its
// details tree): the pointer over an entry is the hand, and a drag of an entry shows the entry's picture beside the
// pointer, below and to the left of it, never under it. Dropped over the 3D
// view, the component connects to the interface under the pointer, and the
// view draws that interface's label to the right of and above its point:
// the picture must leave the label to be read.
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPoint>
#include <QSize>
#include <functional>

// Where the pointer holds a drag picture of the size (QDrag::hotSpot): the
// picture's top right corner lies kDragPictureGap pixels left of and below
// the pointer.
constexpr int kDragPictureGap = 12;
QPoint rCatalogueDragHotSpot(const QSize& picture);

// Starts the drag of view's current entry: its data from the model, its
// picture the entry's icon at the view's icon size.
void rStartCatalogueDrag(QAbstractItemView* view, Qt::DropActions actions);

// The hand cursor over an entry of the view at the point (of its viewport),
// the view's own cursor elsewhere.
void rTrackCatalogueCursor(QAbstractItemView* view, QPoint at);

template <class View>
class rCatalogueDragView : public View {
public:
  using View::View;
  // Asked before a drag begins: no drag begins while it answers false.
  std::function<bool()> mayDrag;

protected:
  void startDrag(Qt::DropActions actions) override {
    if (mayDrag && !mayDrag()) return;
    rStartCatalogueDrag(this, actions);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    View::mouseMoveEvent(event);
    rTrackCatalogueCursor(this, event->position().toPoint());
  }
};

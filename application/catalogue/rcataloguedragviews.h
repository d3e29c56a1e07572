#pragma once
// The catalogue's item views (its list in the icon and list styles, its
// details tree): a drag of an entry shows the entry's picture beside the
// pointer, below and to the left of it, never under it. Dropped over the 3D
// view, the component connects to the interface under the pointer, and the
// view draws that interface's label to the right of and above its point:
// the picture must leave the label to be read.
#include <QAbstractItemView>
#include <QPoint>
#include <QSize>

// Where the pointer holds a drag picture of the size (QDrag::hotSpot): the
// picture's top right corner lies kDragPictureGap pixels left of and below
// the pointer.
constexpr int kDragPictureGap = 12;
QPoint rCatalogueDragHotSpot(const QSize& picture);

// Starts the drag of view's current entry: its data from the model, its
// picture the entry's icon at the view's icon size.
void rStartCatalogueDrag(QAbstractItemView* view, Qt::DropActions actions);

template <class View>
class rCatalogueDragView : public View {
public:
  using View::View;

protected:
  void startDrag(Qt::DropActions actions) override { rStartCatalogueDrag(this, actions); }
};

/*
 * Watches a control with an event filter and turns its Qt drag events into handler calls. The base
 * class picks out the four drag events and, while active, passes them to the virtual operations;
 * their result is the filter's answer, so true stops the event and false lets the control see it.
 * The text target accepts an enter or move before it calls the handler, but on a drop it calls the
 * handler first and lets the answer decide.
 */
#include "view3d/rtextdroptarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

TShiftState ShiftStateOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (keys & Qt::ControlModifier) s |= ssCtrl;
  if (keys & Qt::AltModifier) s |= ssAlt;
  if (keys & Qt::ShiftModifier) s |= ssShift;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  if (buttons & Qt::RightButton) s |= ssRight;
  return s;
}

TGenericVCLDropTarget::TGenericVCLDropTarget(QObject* owner) : QObject(owner) {}

TGenericVCLDropTarget::~TGenericVCLDropTarget() {
  // target_ is a QPointer, so it is null here when the control was destroyed first.
  if (target_) target_->removeEventFilter(this);
}

void TGenericVCLDropTarget::SetDropTarget(QWidget* control) {
  if (target_) target_->removeEventFilter(this);
  target_ = control;
  registered_ = false;
  if (!control) return;
  control->setAcceptDrops(true);
  control->installEventFilter(this);
  registered_ = true;
}

bool TGenericVCLDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::DragLeave:
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  if (!active_) {
    // Inactive: refuse, and let nobody else take the drag either.
    if (event->type() != QEvent::DragLeave) static_cast<QDropEvent*>(event)->ignore();
    // A leave event has nothing to refuse and goes on to the control; for the other three, true
    // keeps the ignored event from reaching it.
    return event->type() != QEvent::DragLeave;
  }
  switch (event->type()) {
    case QEvent::DragEnter: return DragEnter(static_cast<QDragEnterEvent*>(event));
    case QEvent::DragMove: return DragOver(static_cast<QDragMoveEvent*>(event));
    case QEvent::Drop: return Drop(static_cast<QDropEvent*>(event));
    default: return DragLeave();
  }
}

TTextDropTarget::TTextDropTarget(QObject* owner) : TGenericVCLDropTarget(owner) {}

bool TTextDropTarget::OffersText(const QMimeData* data) {
  // QMimeData can report text for a drag of addresses too, so hasText alone would not tell the two
  // apart.
  return data && data->hasText() && !data->hasUrls();
}

namespace {
QPoint ScreenPoint(QWidget* target, const QPointF& local) {
  return target ? target->mapToGlobal(local.toPoint()) : local.toPoint();
}
}  // namespace

bool TTextDropTarget::DragEnter(QDragEnterEvent* e) {
  if (!OffersText(e->mimeData())) return false;  // not ours: the control decides
  e->acceptProposedAction();
  if (OnDragEnter) {
    const QPoint p = ScreenPoint(GetTargetControl(), e->position());
    OnDragEnter(GetTargetControl(), p.x(), p.y(), ShiftStateOf(e->modifiers(), e->buttons()));
  }
  return true;
}

bool TTextDropTarget::DragOver(QDragMoveEvent* e) {
  if (!OffersText(e->mimeData())) return false;
  e->acceptProposedAction();
  if (OnDragOver) {
    const QPoint p = ScreenPoint(GetTargetControl(), e->position());
    OnDragOver(GetTargetControl(), p.x(), p.y(), ShiftStateOf(e->modifiers(), e->buttons()));
  }
  return true;
}

bool TTextDropTarget::DragLeave() {
  if (OnDragLeave) OnDragLeave(GetTargetControl());
  // False even after the handler ran, so the control can also end whatever its own drag handling
  // began.
  return false;
}

bool TTextDropTarget::Drop(QDropEvent* e) {
  if (!OffersText(e->mimeData())) return false;
  if (!OnDrop) {
    e->acceptProposedAction();
    return true;
  }
  // The source learns whether the text was taken only once the handler
  // has decided.
  const QPoint p = ScreenPoint(GetTargetControl(), e->position());
  // The handler gets the text as UTF-8, in screen coordinates like the drag handlers.
  if (OnDrop(GetTargetControl(), p.x(), p.y(), ShiftStateOf(e->modifiers(), e->buttons()),
             rString(e->mimeData()->text().toUtf8().toStdString())))
    e->acceptProposedAction();
  else
    e->ignore();
  return true;
}

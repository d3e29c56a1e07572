#pragma once
// Drop targets without a window of their own: TGenericVCLDropTarget makes a
// control accept drags (it watches the control's drag events) and hands them
// to virtual operations while it is active; TTextDropTarget takes plain text
// and turns it into events with screen coordinates and the shift state of
// keys and buttons. The main window's TextDropTarget1 serves the 3D view.
//
// A drag that carries file addresses is left to the control itself (the 3D
// view loads files on its own); while the target is inactive (during a long
// operation) every drag is refused and no event runs.
#include <QObject>
#include <QPointer>
#include <functional>

#include "foundation/rstring.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
#include <QWidget>

// The shift state of the toolkit: keys and mouse buttons held.
enum rShiftFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = int;
TShiftState ShiftStateOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);

class TGenericVCLDropTarget : public QObject {
  Q_OBJECT
public:
  explicit TGenericVCLDropTarget(QObject* owner = nullptr);
  ~TGenericVCLDropTarget() override;

  // Moves the registration to control (null: none); the old control no
  // longer accepts drags through this target.
  void SetDropTarget(QWidget* control);
  QWidget* GetTargetControl() const { return target_; }
  bool GetRegistered() const { return registered_; }
  bool IsActive() const { return active_; }
  void SetActive(bool on) { active_ = on; }

protected:
  // Each answers whether it took the event (it then accepts or refuses it).
  virtual bool DragEnter(QDragEnterEvent* e) = 0;
  virtual bool DragOver(QDragMoveEvent* e) = 0;
  virtual bool DragLeave() = 0;
  virtual bool Drop(QDropEvent* e) = 0;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> target_;
  bool registered_ = false;
  bool active_ = true;
};

class TTextDropTarget : public TGenericVCLDropTarget {
  Q_OBJECT
public:
  using DragHandler = std::function<void(QObject* sender, int x, int y, TShiftState shift)>;
  using LeaveHandler = std::function<void(QObject* sender)>;
  // Answers whether the text was taken: a refused drop tells its source so
  // (the drop is ignored), whatever the handler reported.
  using DropHandler = std::function<bool(QObject* sender, int x, int y, TShiftState shift, const rString& text)>;

  explicit TTextDropTarget(QObject* owner = nullptr);

  DragHandler OnDragEnter;
  DragHandler OnDragOver;
  LeaveHandler OnDragLeave;
  DropHandler OnDrop;

  // Whether the data carries text this target takes (text, and no file
  // addresses).
  static bool OffersText(const QMimeData* data);

protected:
  bool DragEnter(QDragEnterEvent* e) override;
  bool DragOver(QDragMoveEvent* e) override;
  bool DragLeave() override;
  bool Drop(QDropEvent* e) override;
};

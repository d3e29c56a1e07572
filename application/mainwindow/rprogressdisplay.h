#pragma once
// The status bar's display of long operations. Long work reports through the
// current progress context (fraction < 0: started, 0..1: share done, > 1:
// done); while it runs the bar replaces the selection labels, the command
// manager is switched off and nothing can be dropped on the 3D view, and the
// window keeps repainting and handling its queued events, the user's input
// among them, with the manager's event processing off. One second after
// "Done." the selection labels come back.
//
// The command manager is given back at "Done." (every operation of the
// progress context says it when it ends, however it ends) and when a Busy
// guard of the caller ends; between two reports, however far apart, the
// operation still holds it.
#include <QObject>
#include <functional>

#include "foundation/rstring.h"
#include "scene/rcmdevent.h"

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;
class rCommandManager;
class rProgressContext;

class rProgressDisplay : public QObject {
  Q_OBJECT
public:
  struct Widgets {
    QProgressBar* bar = nullptr;
    QWidget* selectionPanel = nullptr;
    QLabel* status = nullptr;
    QTimer* resetTimer = nullptr;
  };
  rProgressDisplay(QObject* owner, const Widgets& widgets, rCommandManager* manager);
  ~rProgressDisplay() override;

  // Listens to that context's reports (null: none).
  void Listen(rProgressContext* context);
  // One report; from another thread it is shown later on the GUI thread.
  void OnProgress(double fraction, const rString& text);
  // Called with false when an operation starts and true when it ended: the
  // drop targets of the window follow it.
  void SetDropSwitch(std::function<void(bool)> on) { dropSwitch_ = std::move(on); }
  // Whether an operation holds the command manager.
  bool IsBusy() const { return busy_; }
  // Whether the events handled now are handled from inside a report of work
  // that runs on the GUI thread (a load), in the middle of that work; a
  // report a job posted (an installation's) is no such work.
  bool IsInsideWork() const { return inlineReports_ > 0; }
  // Ends the busy state (command manager and drops back, OperationEnded);
  // does nothing when not busy.
  void Release();
  // Leaves the command manager alone from now on: the window that owns both
  // is being destroyed, and the manager goes before this display does.
  void Detach() {
    manager_ = nullptr;
    dropSwitch_ = nullptr;
  }

  // Gives the command manager back when the work it guards ends, whatever
  // way it ends.
  class Busy {
  public:
    explicit Busy(rProgressDisplay* display) : display_(display) {}
    ~Busy() {
      if (display_) display_->Release();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    rProgressDisplay* display_;
  };

signals:
  // The busy state has ended: what waited for the operation may run.
  void OperationEnded();

private:
  void OnReport(double fraction, const rString& text);
  void Show(double fraction, const rString& text);
  void Reset();
  void Pump();
  void ProcessQueued();

  Widgets w_;
  rCommandManager* manager_;
  rProgressContext* context_ = nullptr;
  rEventClient client_;
  std::function<void(bool)> dropSwitch_;
  bool busy_ = false;
  bool dying_ = false;
  int inlineReports_ = 0;
};

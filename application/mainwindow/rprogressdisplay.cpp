#include "mainwindow/rprogressdisplay.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include "foundation/rmainthread.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"

rProgressDisplay::rProgressDisplay(QObject* owner, const Widgets& widgets, rCommandManager* manager)
    : QObject(owner), w_(widgets), manager_(manager) {
  if (w_.resetTimer) {
    w_.resetTimer->setSingleShot(false);
    connect(w_.resetTimer, &QTimer::timeout, this, &rProgressDisplay::Reset);
  }
}

rProgressDisplay::~rProgressDisplay() {
  dying_ = true;
  client_.DisconnectAll();
  if (busy_) {
    busy_ = false;
    if (manager_) manager_->SetEnabled(true);
    QApplication::restoreOverrideCursor();
  }
}

void rProgressDisplay::Listen(rProgressContext* context) {
  client_.DisconnectAll();
  context_ = context;
  if (context_) Connect(context_->GetProgressEvent(), this, &rProgressDisplay::OnReport, &client_);
}

void rProgressDisplay::OnReport(double fraction, const rString& text) { OnProgress(fraction, text); }

void rProgressDisplay::OnProgress(double fraction, const rString& text) {
  if (QThread::currentThread() != thread()) {
    // A job's report: shown once the GUI thread gets to it.
    const rString copy = text;
    QMetaObject::invokeMethod(this, [this, fraction, copy] { Show(fraction, copy); }, Qt::QueuedConnection);
    return;
  }
  // A report that a job posted (an installation's) runs from the event loop
  // with no work of this thread under it: the events it handles are not in
  // the middle of any.
  if (rMainThread::InPostedWork()) {
    Show(fraction, text);
    return;
  }
  // A report of work that runs on this thread: the event processing of the
  // report runs in the middle of that work.
  QPointer<rProgressDisplay> self(this);
  ++inlineReports_;
  Show(fraction, text);
  if (self) --inlineReports_;
}

void rProgressDisplay::Show(double fraction, const rString& text) {
  if (dying_) return;
  if (w_.bar) w_.bar->show();
  if (w_.selectionPanel) w_.selectionPanel->hide();
  if (!busy_) {
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (manager_ && manager_->IsEnabled()) manager_->SetEnabled(false);
    if (dropSwitch_) dropSwitch_(false);
  }
  QString status = " ";
  if (fraction > 1.0) {
    if (w_.bar) w_.bar->setValue(100);
    if (w_.resetTimer) w_.resetTimer->start();
    status += QString::fromUtf8(rxlt("Done."));
    if (w_.status) w_.status->setText(status);
    // "Done." shows at once, and what queued up meanwhile is handled while
    // the commands are still held.
    if (w_.bar && w_.bar->window()) w_.bar->window()->repaint();
    if (manager_ && !manager_->IsEnabled()) {
      QPointer<rProgressDisplay> self(this);
      ProcessQueued();
      if (!self) return;
    }
    Release();
    return;
  }
  status += QString::fromUtf8(text.c_str());
  if (fraction < 0.0) {
    if (w_.bar) w_.bar->setValue(0);
  } else {
    if (w_.resetTimer) w_.resetTimer->stop();
    if (w_.bar) {
      w_.bar->setMaximum(100);
      w_.bar->setValue(int(fraction * 100.0));
    }
  }
  if (w_.status) w_.status->setText(status);
  Pump();
}

void rProgressDisplay::Pump() {
  // The window repaints while the work goes on and handles what queued up.
  if (w_.bar && w_.bar->window()) w_.bar->window()->repaint();
  ProcessQueued();
}

void rProgressDisplay::ProcessQueued() {
  // The user's input too, so the window stays responsive: no command runs
  // meanwhile (the manager is switched off) and the views hand their input
  // to none.
  rCommandManager* manager = manager_;
  const bool processing = manager ? manager->IsEventProcessing() : true;
  if (manager) manager->SetEventProcessing(false);
  QPointer<rProgressDisplay> self(this);
  QCoreApplication::processEvents();
  // The window that owns both may have let go of the manager meanwhile.
  if (self && manager_ == manager && manager) manager->SetEventProcessing(processing);
}

void rProgressDisplay::Release() {
  if (!busy_) return;
  busy_ = false;
  QApplication::restoreOverrideCursor();
  if (manager_) manager_->SetEnabled(true);
  if (dropSwitch_) dropSwitch_(true);
  emit OperationEnded();
}

void rProgressDisplay::Reset() {
  if (dying_) return;
  if (w_.resetTimer) w_.resetTimer->stop();
  if (w_.bar) {
    w_.bar->setValue(0);
    w_.bar->hide();
  }
  if (w_.selectionPanel) w_.selectionPanel->show();
  if (w_.status) w_.status->clear();
}

/*
 * Shows the libraries' messages as Qt boxes and queues their posted functions on the GUI thread.
 * Each request first checks for an application object and then for the calling thread: on the GUI
 * thread a box opens directly, from another thread the call is handed over through the event loop.
 * A question makes the asking thread wait for its answer, a notice does not. The dialog object
 * holds no state of its own, so threads can share it.
 */
#include "startup/rqthooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <utility>

#include "foundation/rdialog.h"
#include "foundation/rmainthread.h"

namespace {

QString FromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QMessageBox::Icon IconOf(int type) {
  switch (type) {
    case dIzuzDialog::Confirmation: return QMessageBox::Question;
    case dIzuzDialog::Warning: return QMessageBox::Warning;
    case dIzuzDialog::Error: return QMessageBox::Critical;
    default: return QMessageBox::Information;
  }
}

// An unknown set gets a lone OK; ClosedAnswer has the same default, and the two must change
// together.
QMessageBox::StandardButtons ButtonsOf(int buttons) {
  switch (buttons) {
    case dIzuzDialog::ButtonsOKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case dIzuzDialog::ButtonsYesNo: return QMessageBox::Yes | QMessageBox::No;
    case dIzuzDialog::ButtonsYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

// The answer of a box closed without a button: the set's "no" answer.
int ClosedAnswer(int buttons) {
  switch (buttons) {
    case dIzuzDialog::ButtonsYesNo: return dIzuzDialog::AnswerNo;
    case dIzuzDialog::ButtonsOKCancel:
    case dIzuzDialog::ButtonsYesNoCancel: return dIzuzDialog::AnswerCancel;
    default: return dIzuzDialog::AnswerOK;
  }
}

// False also when there is no application object, so callers that need one test for it first.
bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Runs on the GUI thread.
int ShowBox(const QString& text, const QString& caption, int type, int buttons) {
  QMessageBox box(IconOf(type), caption, text, ButtonsOf(buttons), QApplication::activeWindow());
  box.setObjectName(rQtHooks::MessageBoxName);
  // Runs a nested event loop: queued notices and posted functions can run on this thread while the
  // box is open.
  box.exec();
  // Without a clicked button standardButton gives NoButton, which ends in the default branch.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return dIzuzDialog::AnswerOK;
    case QMessageBox::Cancel: return dIzuzDialog::AnswerCancel;
    case QMessageBox::Yes: return dIzuzDialog::AnswerYes;
    case QMessageBox::No: return dIzuzDialog::AnswerNo;
    default: return ClosedAnswer(buttons);
  }
}

void ShowNotice(const QString& text, const QString& caption) {
  // Made on the heap because it outlives this call; WA_DeleteOnClose frees it when the user closes
  // it.
  auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box->setObjectName(rQtHooks::NoticeBoxName);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

class dQtDialog : public dIzuzDialog {
public:
  using dIzuzDialog::Message;

  int Message(const char* text, const char* caption, int type, int buttons) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return dLogDialog::Default().Message(text, caption, type, buttons);
    QString t = FromUtf8(text), c = FromUtf8(caption);
    if (OnGuiThread()) return ShowBox(t, c, type, buttons);
    // Stays the answer if the call below cannot be delivered.
    int answer = ClosedAnswer(buttons);
    // Capturing by reference works only because this thread waits here, keeping its frame alive
    // until the box has answered. On the GUI thread the same connection would deadlock, hence the
    // direct call above.
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(t, c, type, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
  }

  void Notice(const char* text, const char* caption) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return dLogDialog::Default().Notice(text, caption);
    QString t = FromUtf8(text), c = FromUtf8(caption);
    // The queued call runs after this one has returned, so it captures the texts by value.
    if (OnGuiThread())
      ShowNotice(t, c);
    else
      QMetaObject::invokeMethod(app, [t, c] { ShowNotice(t, c); }, Qt::QueuedConnection);
  }
};

dQtDialog& QtDialog() {
  // Never destroyed: a library thread may still ask for a box at exit.
  static dQtDialog* d = new dQtDialog;
  return *d;
}

// Queues fn on the GUI thread's event loop. Without an application object
// there is no GUI thread to run it on, and it is dropped.
void PostToGui(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Queued even when called on the GUI thread, so fn does not run before PostToGui returns.
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

void InstallQtHooks() {
  dIzuzDialog::SetGlobal(&QtDialog());
  rMainThread::SetPoster(&PostToGui);
}

void RemoveQtHooks() {
  // A dialog that someone else has set since InstallQtHooks is left in place.
  if (dIzuzDialog::GetGlobal() == &QtDialog()) dIzuzDialog::SetGlobal(nullptr);
  rMainThread::SetPoster(rMainThread::Poster());
}

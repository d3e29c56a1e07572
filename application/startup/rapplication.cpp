/*
 * Wraps event delivery in a guard that turns an escaping exception into an error box and a false
 * result.
 */
#include "startup/rapplication.h"

#include <exception>

#include "foundation/rdialog.h"
#include "local/rxlt.h"

rApplication::rApplication(int& argc, char** argv) : QApplication(argc, argv) {}

rApplication::~rApplication() = default;

bool rApplication::notify(QObject* receiver, QEvent* event) { return GuardedNotify(*this, receiver, event); }

bool rApplication::GuardedNotify(QApplication& app, QObject* receiver, QEvent* event) {
  try {
    // The qualified name skips virtual dispatch: a plain notify call on an rApplication would come
    // back through the override and recurse without end.
    return app.QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportException(e.what());
  } catch (...) {
    ReportException(rxlt("Unknown error"));
  }
  return false;
}

void rApplication::ReportException(const char* text) {
  dIzuzDialog::GetGlobal()->Message(text && *text ? text : rxlt("Unknown error"), rxlt("Error"),
                                    dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
}

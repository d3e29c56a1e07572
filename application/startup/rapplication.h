#pragma once
// The application object of the program. An exception that escapes an event
// handler is caught where the event is delivered, shown to the user in an
// error box (through the libraries' message box, dIzuzDialog) and the program
// goes on: the user keeps the open layout and can save the work. Nothing is
// caught outside event delivery.
#include <QApplication>

class rApplication : public QApplication {
  Q_OBJECT
public:
  rApplication(int& argc, char** argv);
  ~rApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Delivers the event through app's own QApplication::notify and reports an
  // exception that escapes it; answers false for a reported exception.
  static bool GuardedNotify(QApplication& app, QObject* receiver, QEvent* event);
  // The error box of an exception that escaped an event handler (or the
  // creation of the main window).
  static void ReportException(const char* text);
};

// The program entry: localisation module, data folder, environment and its
// defaults, plug-ins, the main window and the message loop; at the end, once
// the window is gone, the environment is written back. An exception that ends the start (the main
// window's creation included) is shown, and then no loop runs and the
// environment is not written.
#include <QCoreApplication>
#include <exception>

#include "foundation/rhttpreader.h"
#include "foundation/rstring.h"
#include "mainwindow/unitmain.h"
#include "startup/rapplication.h"
#include "startup/rdocuments.h"
#include "startup/rqthooks.h"
#include "startup/rshutdownguard.h"
#include "startup/rstartup.h"
#include "view3d/rglformat.h"

int main(int argc, char** argv) {
  rStartup::BeforeApplication();
  SetDefaultGLFormat();
  rApplication app(argc, argv);
  InstallQtHooks();
  InstallMailHandler();
  rHttpReader::Install();
  try {
    rStartup startup(
        rStartup::DefaultFolders(rString(QCoreApplication::applicationFilePath().toUtf8().toStdString())));
    startup.Prepare();
    rShutdownGuard::Arm();
    TFormMain::RunSession(startup, nullptr, [&app](TFormMain& window) {
      window.ShowMaximizedOnScreen();
      app.exec();
    });
  } catch (const std::exception& e) {
    rApplication::ReportException(e.what());
  }
  rHttpReader::Remove();
  RemoveMailHandler();
  RemoveQtHooks();
  return 0;
}

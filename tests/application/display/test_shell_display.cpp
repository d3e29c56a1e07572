// The main window's shell on a display without a window manager, as a new
// user meets it: the window fills the screen, and a file that does not open
// says why in a box while the world stays. Screenshots of the whole screen
// ("shell-<stage>") show where each window landed.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "commands/rcommander.h"
#include "startup/rparameterinfo.h"
#include "startup/rqthooks.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

namespace fs = std::filesystem;

// The whole screen, so a window's place shows.
void ScreenShot(const QString& name) {
  zsapptest::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

// Runs act on the first modal widget of type T once it is up (inside the
// modal loop that shows it).
template <class T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
    act(*modal);
  });
  timer->start(20);
}

// Completion lists on screen.
int VisiblePopups() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QAbstractItemView*>(w)) ++n;
  return n;
}

class ShellDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("Moxel.MyDocuments", nullptr, 0);
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    window->ShowMaximizedOnScreen();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  }
  void TearDown() override {
    window.reset();
    for (const char* key : {"Moxel.MyDocuments", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(ShellDisplay, TheWindowFillsTheScreen) {
  EXPECT_EQ(window->frameGeometry(), window->screen()->availableGeometry());
  ScreenShot("shell-1-window");
}

TEST_F(ShellDisplay, AFileTypedIntoTheOpenDialogThatIsNoLayoutSaysSoAndTheWorldStays) {
  InstallQtHooks();
  const std::string cell = tmp / "cell.nwm";
  fs::copy_file(zstest::SamplePath("cell.nwm"), cell);
  const std::string notes = tmp / "notes.nwm";
  zstest::WriteFile(notes, "These are my notes, not a layout.\n");
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  ASSERT_TRUE(manager.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + cell).c_str()))));
  // Opened as File > Open opens it: unmodified, so Open asks no save question.
  manager.ClearWorldModified();
  const int components = zsapptest::ComponentCount(*window);
  const QString caption = window->windowTitle();

  // The name is typed as a user types it: the completion list follows.
  QString title;
  WhenModal<QFileDialog>([&](QFileDialog& d) {
    title = d.windowTitle();
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
      ADD_FAILURE() << "the open dialog has no file name field";
      d.reject();
      return;
    }
    edit->setFocus();
    // Typed as a user types it; the completion list may follow or not,
    // which the Returns below allow for.
    QTest::keyClicks(edit, QString::fromStdString(notes));
    ScreenShot("shell-3-typed");
    QTest::keyClick(edit, Qt::Key_Return);
    // Beside other tests' windows on one display the first Return may only
    // take the completion; the dialog must close either way, or the test
    // would wait in it for ever.
    if (!QTest::qWaitFor([&] { return !d.isVisible(); }, 2000)) QTest::keyClick(edit, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return !d.isVisible(); }, 2000)) {
      d.selectFile(QString::fromStdString(notes));
      QMetaObject::invokeMethod(&d, "accept");
    }
  });
  window->findChild<QAction*>("miOpen")->trigger();
  EXPECT_EQ(title, "Open");

  // The box names the file and why; it comes after the dialog has gone.
  QString boxText;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    ScreenShot("shell-4-failed-open");
    boxText = box.text();
    box.accept();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
  EXPECT_TRUE(boxText.contains(QString::fromStdString(notes))) << boxText.toStdString();
  EXPECT_TRUE(boxText.contains("Layout format not recognized")) << boxText.toStdString();
  EXPECT_EQ(zsapptest::ComponentCount(*window), components);
  EXPECT_EQ(window->windowTitle(), caption);
  // No completion list is left over the window to take the next click.
  EXPECT_TRUE(QTest::qWaitFor([] { return VisiblePopups() == 0; }, 10000));
  EXPECT_EQ(VisiblePopups(), 0);
  ScreenShot("shell-5-after");
  RemoveQtHooks();
}

}  // namespace

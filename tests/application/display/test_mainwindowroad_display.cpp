// The main window as a user meets it across a session and across starts, on
// a real display: the caption names the layout's file by its path, the
// clock starts again at zero when a layout is opened or a new one made, the
// open and save dialogs start in the layouts folder (or the open layout's
// own), the statistics window first shows inside the client area, clear of
// the menu bar, and the left panel keeps its width across File > Exit and
// the next start through the environment file. Screenshots:
// "mainroad-<stage>".
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

namespace fs = std::filesystem;

const char* const kRoadKeys[] = {"Moxel.MyDocuments", "Moxel.MyLayouts", "Application.Docking", "L10n.Language"};

void ClearRoadKeys() {
  for (const char* key : kRoadKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

// Once a file dialog is up: the folder it shows is noted (and the file
// name it proposes, when asked for), then act.
void RoadWhenDialogShown(QString& folder, std::function<void(QFileDialog&)> act, QString* name = nullptr) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, &folder, act, name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    folder = QDir(dialog->directory()).canonicalPath();
    if (name) {
      auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
      *name = field ? field->text() : QString("<no name field>");
    }
    act(*dialog);
  });
  timer->start(20);
}

// The title the X server holds for the window (what the window manager
// shows), once it is there.
QString RoadServerTitle(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return QString("<not on X11>");
  xcb_connection_t* c = x11->connection();
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
  QString title;
  (void)QTest::qWaitFor(
      [&] {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window.winId()), netName, utf8, 0, 4096), nullptr);
        if (p) {
          title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)),
                                    xcb_get_property_value_length(p));
          std::free(p);
        }
        return title == window.windowTitle() || title.startsWith(window.windowTitle() + " ");
      },
      2000);
  return title;
}

QString Canonical(const std::string& path) { return QDir(QString::fromStdString(path)).canonicalPath(); }

class MainWindowRoad : public ::testing::Test {
protected:
  void SetUp() override { ClearRoadKeys(); }
  void TearDown() override {
    if (window) window->GetCommandManager()->GetManager().Abort(true);
    window.reset();
    ClearRoadKeys();
  }
  void Start(const char* ini, const QStringList& arguments = {}) {
    window = zsapptest::MakeMainWindow(tmp, ini, arguments);
    window->ShowMaximizedOnScreen();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, !arguments.isEmpty()));
  }
  QAction* Item(const char* name) {
    auto* action = window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // Runs the simulation from the tool bar until the clock has moved, then
  // stops it there (no reset).
  void RunAWhile() {
    rSimContext* sim = window->GetSimContext();
    auto* clock = window->findChild<QLabel*>("SimulationClock");
    ASSERT_NE(clock, nullptr);
    const QString before = clock->text();
    QWidget* play = window->findChild<QWidget*>("imgPlayUp");
    ASSERT_NE(play, nullptr);
    QTest::mousePress(play, Qt::LeftButton);
    QTest::mouseRelease(play, Qt::LeftButton);
    // The step timer moves the clock; on a loaded machine its first steps
    // may come late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->text() != before; }, 15000));
    QWidget* stop = window->findChild<QWidget*>("imgPlayDown");
    ASSERT_NE(stop, nullptr);
    QTest::mousePress(stop, Qt::LeftButton);
    QTest::mouseRelease(stop, Qt::LeftButton);
    ASSERT_FALSE(sim->GetRunning());
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

}  // namespace

TEST_F(MainWindowRoad, CaptionClockAndFileDialogsFollowTheLayout) {
  fs::create_directories(tmp.Path() / "My Layouts");
  fs::create_directories(tmp.Path() / "Documents");
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyLayouts", rStoreString(("file://" + tmp / "My Layouts/").c_str()), 1);
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyDocuments", rStoreString(("file://" + tmp / "Documents/").c_str()), 1);
  const std::string cell = zstest::SampleCopy(tmp, "cell.nwm");
  ASSERT_NO_FATAL_FAILURE(Start("ShowClock=1\n", {QString::fromStdString(cell)}));
  auto* clock = window->findChild<QLabel*>("SimulationClock");
  ASSERT_NE(clock, nullptr);
  const QString zero = clock->text();

  // 1. The caption names the layout by its path, and the window manager
  // shows it as it stands (the product is named once, at its start).
  EXPECT_TRUE(window->windowTitle().endsWith(": " + QString::fromStdString(cell))) << window->windowTitle().toStdString();
  EXPECT_FALSE(window->windowTitle().contains("file:")) << window->windowTitle().toStdString();
  EXPECT_EQ(RoadServerTitle(*window), window->windowTitle());
  zsapptest::Screenshot(window.get(), "mainroad-1-started");

  // Save As of the layout opened on the command line starts at its file.
  QString folder, name;
  RoadWhenDialogShown(folder, [&](QFileDialog& d) { d.reject(); }, &name);
  Item("miSaveAs")->trigger();
  EXPECT_EQ(folder, Canonical(fs::path(cell).parent_path().string())) << "File > Save As started elsewhere";
  EXPECT_EQ(name, "cell.nwm");

  // 2. A run moves the clock; File > New starts the new layout at zero.
  ASSERT_NO_FATAL_FAILURE(RunAWhile());
  EXPECT_NE(clock->text(), zero);
  window->GetCommandManager()->GetManager().ClearWorldModified();
  Item("miNew")->trigger();
  EXPECT_TRUE(window->windowTitle().endsWith(": <Untitled>")) << window->windowTitle().toStdString();
  EXPECT_EQ(clock->text(), zero) << "the clock after File > New";

  // 3. File > Open of an untitled world starts in the user's documents
  // folder; the opened layout's clock starts at zero although the last run
  // had moved it.
  RoadWhenDialogShown(folder, [&](QFileDialog& d) { d.reject(); });
  Item("miOpen")->trigger();
  EXPECT_EQ(folder, Canonical(tmp / "Documents")) << "File > Open started elsewhere";
  RoadWhenDialogShown(folder, [&](QFileDialog& d) { zsapptest::TypeIntoFileDialog(d, QString::fromStdString(cell)); });
  Item("miOpen")->trigger();
  ASSERT_GT(zsapptest::ComponentCount(*window), 0);
  ASSERT_NO_FATAL_FAILURE(RunAWhile());
  EXPECT_NE(clock->text(), zero);
  window->GetCommandManager()->GetManager().ClearWorldModified();
  // With a layout of its own, Open starts in that layout's folder.
  RoadWhenDialogShown(folder, [&](QFileDialog& d) { zsapptest::TypeIntoFileDialog(d, QString::fromStdString(cell)); });
  Item("miOpen")->trigger();
  EXPECT_EQ(folder, Canonical(fs::path(cell).parent_path().string()));
  EXPECT_EQ(clock->text(), zero) << "the clock after File > Open";
  EXPECT_TRUE(window->windowTitle().endsWith(": " + QString::fromStdString(cell))) << window->windowTitle().toStdString();
  zsapptest::Screenshot(window.get(), "mainroad-2-reopened");

  // 4. Save As of a new layout starts in the folder the last Open took its
  // file from, and keeps the name the dialog had.
  Item("miNew")->trigger();
  RoadWhenDialogShown(folder, [&](QFileDialog& d) { d.reject(); }, &name);
  Item("miSaveAs")->trigger();
  EXPECT_EQ(folder, Canonical(fs::path(cell).parent_path().string())) << "File > Save As started elsewhere";
  EXPECT_EQ(name, "cell.nwm");

  // Every window's title stands as the program sets it.
  QWidget* options = GetFormByName("FormOptions");
  ASSERT_NE(options, nullptr);
  QTimer::singleShot(0, options, [options] {
    EXPECT_EQ(RoadServerTitle(*options), "Options");
    options->close();
  });
  Item("miOptions")->trigger();
}

TEST_F(MainWindowRoad, TheStatisticsWindowFirstShowsInsideTheClientArea) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  // Shift+Ctrl+F10 on the view opens the developer test window; its
  // "Statistics" button shows the statistics window.
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  panel->setFocus();
  QTest::keyClick(panel, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
  QWidget* harness = GetFormByName("frmTstHarness");
  ASSERT_NE(harness, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return harness->isVisible(); }, 60000));
  auto* button = harness->findChild<QWidget*>("TabOld")->findChild<QPushButton*>("Button1");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  harness->hide();
  QWidget* statistics = GetFormByName("FormStatistics");
  ASSERT_NE(statistics, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(statistics));
  QWidget* client = window->centralWidget();
  ASSERT_NE(client, nullptr);
  const QRect area(client->mapToGlobal(QPoint(0, 0)), client->size());
  const QRect menu(window->menuBar()->mapToGlobal(QPoint(0, 0)), window->menuBar()->size());
  EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(statistics->frameGeometry()); }, 5000))
      << "the window at " << statistics->frameGeometry().x() << "," << statistics->frameGeometry().y() << " "
      << statistics->frameGeometry().width() << "x" << statistics->frameGeometry().height();
  EXPECT_FALSE(statistics->frameGeometry().intersects(menu)) << "the window covers the menu bar";
  zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "mainroad-3-statistics");
  statistics->hide();
}

// File > Exit keeps nothing of the arrangement of the tool windows: after
// an exit and a new start the left panel is as wide as creation makes it,
// whatever the user left, start after start.
TEST_F(MainWindowRoad, TheLeftPanelStartsAtItsCreationWidthAfterExitAndStart) {
  const char* ini = "TabPanel1=FormBrowser\nTabPanel2=FormWEX\n";
  const std::string envFile = tmp / "environment.env";
  // Within the side's limits: half the window as it was when the tool
  // windows docked, at its creation (800 pixels wide).
  const int wanted = 337;
  ASSERT_NO_FATAL_FAILURE(Start(ini));
  auto* dock = window->findChild<QDockWidget*>("DockFormBrowser");
  ASSERT_NE(dock, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isVisible(); }, 5000));
  const int created = dock->width();
  ASSERT_NE(created, wanted) << "creation gives the width the test sets: no test";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    window->resizeDocks({dock}, {wanted}, Qt::Horizontal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->width() == wanted; }, 5000)) << dock->width();
    Item("Exit")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    window.reset();
    rString problem;
    ASSERT_TRUE(rEnvironment::GetGlobal()->Write(envFile.c_str(), &problem)) << problem.c_str();
    ASSERT_TRUE(rEnvironment::GetGlobal()->Read(envFile.c_str(), &problem)) << problem.c_str();
    EXPECT_FALSE(rEnvironment::GetGlobal()->IsSet("Application.Docking"));

    ASSERT_NO_FATAL_FAILURE(Start(ini));
    dock = window->findChild<QDockWidget*>("DockFormBrowser");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock->isVisible() && dock->width() == created; }, 5000))
        << "the left panel is " << dock->width() << " wide, not " << created;
    zsapptest::Screenshot(window.get(), QString("mainroad-4-restarted-%1").arg(start));
  }
}

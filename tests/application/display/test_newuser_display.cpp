// A new user's first session, on a real display: the program starts on the
// sample cell, the caption names the layout, the simulation runs and resets
// from the tool bar, the layout is saved under a new name through the real
// save dialog, opened again through the open dialog and a new layout is
// made. Each stage leaves a screenshot ("newuser-<n>-<stage>").
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "commands/rcommander.h"
#include "startup/rqthooks.h"
#include "simcontext/rsimcontext.h"
#include "simulation/engine/rsimengine.h"
#include "service/rcommandmanager.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "view3d/rcgraphicsframe.h"

namespace {

namespace fs = std::filesystem;

// Once a file dialog is up: a screenshot of the window with it, then act.
void WhenDialogShown(const QString& shot, std::function<void(QFileDialog&)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, act, shot] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    zsapptest::Screenshot(dialog, shot);
    act(*dialog);
  });
  timer->start(20);
}

}  // namespace

TEST(NewUserDisplay, StartRunResetSaveAsOpenAgainAndNew) {
  zstest::TempDir tmp;
  InstallQtHooks();
  const char* ini =
      "MainToolButton1=New\nMainToolButton2=Open\nMainToolButton3=Save\nMainToolButton4=Splitter\n"
      "MainToolButton5=Orbit\nMainToolButton6=Pan\nMainToolButton7=Zoom\nMainToolButton8=Fill\n"
      "ShowClock=1\nShowLoop=1\n";
  rEnvironment::GetGlobal()->SetEntry("Moxel.MyDocuments", nullptr, 0);
  {
    std::unique_ptr<TFormMain> window =
        zsapptest::MakeMainWindow(tmp, ini, {QString::fromStdString(zstest::SampleCopy(tmp, "cell.nwm"))});
    TFormMain& w = *window;
    w.resize(1400, 900);
    w.showMaximized();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true)) << w.GetCommandManager()->Error().c_str();
    QOpenGLWidget* view = w.GetGraphicsFrame()->GetPanel();

    // 1. The sample cell is open and the caption names it.
    ASSERT_GT(zsapptest::ComponentCount(w), 0) << w.GetCommandManager()->Error().c_str();
    EXPECT_TRUE(w.windowTitle().startsWith("P 2.4: ")) << w.windowTitle().toStdString();
    EXPECT_TRUE(w.windowTitle().endsWith("samples/cell.nwm")) << w.windowTitle().toStdString();
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-1-started").isEmpty());

    // 2. Run from the tool bar: the clock moves on.
    rSimContext* sim = w.GetSimContext();
    QWidget* play = w.findChild<QWidget*>("imgPlayUp");
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isVisible());
    QTest::mousePress(play, Qt::LeftButton);
    QTest::mouseRelease(play, Qt::LeftButton);
    EXPECT_TRUE(sim->GetRunning());
    // The step timer moves the clock; on a loaded machine its first steps
    // may come late, so wait for them rather than a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 0.0; }, 15000));
    EXPECT_TRUE(w.findChild<QWidget*>("imgPlayDown")->isVisible());
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-2-running").isEmpty());

    // 3. Reset from the tool bar: stopped, back at the start.
    QWidget* reset = w.findChild<QWidget*>("imgResetUp");
    QTest::mousePress(reset, Qt::LeftButton);
    QTest::mouseRelease(reset, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() == 0.0; }, 10000));
    EXPECT_FALSE(sim->GetRunning());
    EXPECT_FALSE(sim->Simulation.IsRunning());
    EXPECT_EQ(sim->Simulation.GetEngine()->GetTime(), 0.0);
    EXPECT_TRUE(w.findChild<QWidget*>("imgPlayUp")->isVisible());
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-3-reset").isEmpty());

    // 4. File > Save As under a new name, typed into the save dialog.
    const QString saved = QString::fromStdString(tmp / "my cell.nwm");
    WhenDialogShown("newuser-4-save-dialog", [&](QFileDialog& d) { zsapptest::TypeIntoFileDialog(d, saved); });
    w.findChild<QAction*>("miSaveAs")->trigger();
    ASSERT_TRUE(fs::exists(saved.toStdString()));
    EXPECT_TRUE(w.windowTitle().endsWith(saved)) << w.windowTitle().toStdString();
    EXPECT_FALSE(w.GetCommandManager()->GetManager().IsWorldModified());
    EXPECT_TRUE(zsapptest::WaitForFrame(view));
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-5-saved").isEmpty());

    // 5. Open it again from the tool bar.
    const int components = zsapptest::ComponentCount(w);
    auto* open = w.findChild<QToolButton*>("ButtonOpen");
    ASSERT_NE(open, nullptr);
    WhenDialogShown("newuser-6-open-dialog", [&](QFileDialog& d) { zsapptest::TypeIntoFileDialog(d, saved); });
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(zsapptest::ComponentCount(w), components);
    EXPECT_TRUE(w.windowTitle().endsWith(saved)) << w.windowTitle().toStdString();
    EXPECT_TRUE(zsapptest::WaitForFrame(view));
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-7-reopened").isEmpty());

    // 6. A new layout from the tool bar: nothing was changed, so nothing is
    // asked, and the world is empty and untitled.
    auto* newButton = w.findChild<QToolButton*>("ButtonNew");
    ASSERT_NE(newButton, nullptr);
    QTest::mouseClick(newButton, Qt::LeftButton);
    EXPECT_EQ(zsapptest::ComponentCount(w), 0);
    EXPECT_TRUE(w.windowTitle().endsWith(": <Untitled>")) << w.windowTitle().toStdString();
    EXPECT_TRUE(zsapptest::WaitForFrame(view));
    EXPECT_FALSE(zsapptest::Screenshot(&w, "newuser-8-new").isEmpty());
  }
  RemoveQtHooks();
  for (const char* key : {"Moxel.MyDocuments", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

// The main window on a real display: shown maximised with its menus and dock
// sites, and a screenshot to look at. The program as shipped: with its own
// settings beside it (Zemostudio.ini) it docks the controller window as a
// tab beside the other tool windows, shows the selection and plug-and-play
// buttons on the main tool bar, and the statistics window is reached from
// the 3D view through the developer test window.
// Screenshots: "mainwindow", "shipped-1-started", "shipped-2-controller",
// "shipped-3-statistics".
#include <QBuffer>
#include <QDockWidget>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "mainwindow/rappcontext.h"
#include "ropenglpanel.h"
#include "service/rcommandmanager.h"
#include "testsupport.h"
#include "zipfixture.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"
#include "startup/rparameterinfo.h"
#include "mainwindow/unitmain.h"

TEST(MainWindowDisplay, ShownMaximisedWithMenusAndDockSites) {
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, "/nonexistent/Zemostudio"));
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, false));
  EXPECT_TRUE(w.isMaximized());
  auto* menu = w.findChild<QMenuBar*>("MainMenu");
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Simulation", "Tools", "Help"}));
  EXPECT_TRUE(w.GetGraphicsFrame()->isVisible());
  EXPECT_GT(w.GetGraphicsFrame()->width(), w.width() / 2);
  EXPECT_FALSE(zsapptest::Screenshot(&w, "mainwindow").isEmpty());
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

// A skin's button picture on the screen: the New button of the main tool
// bar shows the skin's red picture, Open keeps the designed one.
TEST(MainWindowDisplay, TheSkinsButtonPicturesShowOnTheMainToolBar) {
  zstest::TempDir tmp;
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(Qt::red);
  red.setPixelColor(0, 0, Qt::white);  // the corner's colour is see-through
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "BMP");
  zstest::WriteZip(tmp / "skin.zip", {{"FormMainToolBar_imlIcons32_0.bmp", bmp.toStdString()}});
  zstest::WriteFile(tmp / "p.ini", "[P]\nSkinFile=" + (tmp / "skin.zip") +
                                       "\nMainToolButton1=New\nMainToolButton2=Open\n");
  rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio", QString::fromStdString("/i=" + (tmp / "p.ini")), "/p=P"},
                                          rString(tmp / "Zemostudio")));
  w.resize(1400, 900);
  w.show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, false));
  auto* newButton = w.findChild<QToolButton*>("ButtonNew");
  auto* open = w.findChild<QToolButton*>("ButtonOpen");
  ASSERT_TRUE(newButton && open);
  auto redPixels = [](QWidget* button) {
    const QImage shot = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += (shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    return count;
  };
  EXPECT_GT(redPixels(newButton), 500);  // most of its 32 x 32 picture
  EXPECT_EQ(redPixels(open), 0);
  EXPECT_FALSE(zsapptest::Screenshot(w.findChild<QWidget*>("FormMainToolBar"), "maintoolbar-skinned").isEmpty());
  for (const char* key : {"L10n.Language", "Application.Docking"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

namespace {

TEST(ShippedDisplay, TheProgramsOwnSettingsReachEveryWindow) {
  zstest::TempDir tmp;
  const std::filesystem::path shipped = std::filesystem::path(zstest::DataPath("")) / ".." / ".." / "application" / "Zemostudio.ini";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::copy_file(shipped, tmp / "Zemostudio.ini");
  rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
  {
    TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio", QString::fromStdString(zstest::SamplePath("cell.nwm"))},
                                            rString(tmp / "Zemostudio")));
    w.resize(1400, 900);
    w.showMaximized();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));

    // Every tool window of the settings is a tab at the left, the
    // controller window among them.
    auto* first = w.findChild<QDockWidget*>("DockFormBrowser");
    ASSERT_NE(first, nullptr);
    for (const char* name : {"FormWEX", "FormProperties", "FormCreate", "FormNex"}) {
      SCOPED_TRACE(name);
      auto* dock = w.findChild<QDockWidget*>(QString("Dock") + name);
      ASSERT_NE(dock, nullptr);
      EXPECT_EQ(dock->widget(), GetFormByName(name));
      EXPECT_EQ(w.dockWidgetArea(dock), Qt::LeftDockWidgetArea);
      EXPECT_TRUE(w.tabifiedDockWidgets(first).contains(dock));
    }
    // The main tool bar's selection and plug-and-play buttons.
    for (const char* name : {"ButtonSelect", "ButtonTranslate", "ButtonRotate", "ButtonPnP"}) {
      SCOPED_TRACE(name);
      auto* button = w.findChild<QToolButton*>(name);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->isVisible());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->widget()->isVisible(); }, 5000));
    EXPECT_FALSE(zsapptest::Screenshot(&w, "shipped-1-started").isEmpty());

    rCommandManager& m = w.GetCommandManager()->GetManager();

    // The controller tab brought to the front shows the window and enters
    // its context.
    auto* nex = w.findChild<QDockWidget*>("DockFormNex");
    nex->raise();
    EXPECT_TRUE(QTest::qWaitFor([&] { return nex->widget()->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.GetCurrentAppContext() && w.GetCurrentAppContext()->GetRegName() == rString("Nex"); }, 5000));
    EXPECT_FALSE(zsapptest::Screenshot(&w, "shipped-2-controller").isEmpty());

    // Shift+Ctrl+F10 on the view opens the developer test window; its
    // "Statistics" button shows the statistics window.
    rOpenGLPanel* panel = w.GetGraphicsFrame()->GetPanel();
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    QWidget* harness = GetFormByName("frmTstHarness");
    ASSERT_NE(harness, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->isVisible(); }, 5000));
    auto* statisticsButton = harness->findChild<QWidget*>("TabOld")->findChild<QPushButton*>("Button1");
    ASSERT_NE(statisticsButton, nullptr);
    EXPECT_EQ(statisticsButton->text(), "Statistics");
    QTest::mouseClick(statisticsButton, Qt::LeftButton);
    QWidget* statistics = GetFormByName("FormStatistics");
    ASSERT_NE(statistics, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statistics->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(statistics));
    EXPECT_FALSE(zsapptest::Screenshot(statistics, "shipped-3-statistics").isEmpty());
    statistics->hide();
    harness->hide();
    m.Abort(true);
  }
  for (const char* key : {"L10n.Language", "Application.Docking"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

}  // namespace

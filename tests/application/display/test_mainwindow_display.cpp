// The main window on a real display: shown maximised with its menus and dock
// sites, and a screenshot to look at. The program as shipped: with its own
// settings beside it (Zemostudio.ini) it docks the controller window as a
// tab beside the other tool windows, shows the selection and plug-and-play
// buttons on the main tool bar, and the statistics window is reached from
// the 3D view through the developer test window. The application context
// at start, the disabled splitter beside the right side and the tabs the
// window draws.
// Screenshots: "mainwindow", "shipped-1-started", "shipped-2-controller",
// "shipped-3-statistics", "docks-right-side", "docks-tabs".
#include <QApplication>
#include <QBuffer>
#include <QDockWidget>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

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
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "teach/unitwex.h"
#include "mainwindow/rprogressdisplay.h"
#include "toolwindows/unitcredits.h"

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

namespace {

class DocksDisplay : public ::testing::Test {
protected:
  void SetUp() override { rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0); }
  void TearDown() override {
    w.reset();
    for (const char* key : {"L10n.Language", "Application.Docking"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void Make(const char* ini) { w = zsapptest::MakeMainWindow(tmp, ini); }
  void Show() {
    w->resize(1300, 850);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  }
  void Show(const char* ini) {
    Make(ini);
    Show();
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

class ContextsDisplay : public DocksDisplay {};

// The first switch of the application context comes with the 3D view's
// context: the default one becomes current without events, also with the
// teach window in front of its side; from then on a tab brought to the
// front switches.
TEST_F(ContextsDisplay, TheFirstSwitchWaitsForTheViewAndMakesTheDefaultContextCurrent) {
  Make("TabPanel1=FormWEX\nTabPanel2=FormNex\n");
  auto* teach = qobject_cast<TFormWEX*>(GetFormByName("FormWEX"));
  ASSERT_NE(teach, nullptr);
  int defaultOn = 0, teachOn = 0;
  QObject::connect(w->GetDefaultContext(), &rAppContext::OnActivated, [&](QObject*) { ++defaultOn; });
  QObject::connect(teach->AppContext(), &rAppContext::OnActivated, [&](QObject*) { ++teachOn; });
  EXPECT_EQ(w->GetCurrentAppContext(), nullptr);  // before the view is ready
  ASSERT_NO_FATAL_FAILURE(Show());
  ASSERT_TRUE(w->GetGraphicsFrame()->IsContextReady());
  auto* teachDock = w->findChild<QDockWidget*>("DockFormWEX");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !teachDock->visibleRegion().isEmpty(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->GetCurrentAppContext(), w->GetDefaultContext());
  EXPECT_EQ(defaultOn, 0);
  EXPECT_EQ(teachOn, 0);

  // The default context's form is the main window, on no tab: selecting
  // it switches without events; the teach window's brings its tab back.
  w->SelectAppContext(w->GetDefaultContext());
  EXPECT_EQ(w->GetCurrentAppContext(), w->GetDefaultContext());
  EXPECT_EQ(defaultOn, 0);
  w->findChild<QDockWidget*>("DockFormNex")->raise();
  ASSERT_TRUE(QTest::qWaitFor([&] { return teachDock->visibleRegion().isEmpty(); }, 5000));
  w->SelectAppContext(teach->AppContext());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !teachDock->visibleRegion().isEmpty(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->GetCurrentAppContext() == teach->AppContext(); }, 5000));
}

// A dock window at the right keeps the width its docking gave it: the
// splitter beside it is disabled, and a drag on the strip between the view
// and it changes nothing (while enabled, the same drag widens the side).
TEST_F(DocksDisplay, TheRightSplitterIsDisabledAndTheRightSideKeepsItsWidth) {
  ASSERT_NO_FATAL_FAILURE(Show("TabPanel1=FormWEX\n"));
  auto* splitter = w->findChild<QWidget*>("SplitterRight");
  ASSERT_NE(splitter, nullptr);
  EXPECT_FALSE(splitter->isEnabled());
  QDockWidget* dock = w->DockToolForm(w->OpenToolForm("FormNex"), Qt::RightDockWidgetArea);
  ASSERT_NE(dock, nullptr);
  QWidget* view = w->centralWidget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isVisible() && dock->x() > view->geometry().right(); }, 5000));
  QCoreApplication::processEvents();
  auto drag = [&] {
    const QPoint strip((view->geometry().right() + dock->x()) / 2 + 1, view->geometry().center().y());
    const QPoint to = strip - QPoint(80, 0);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(w.get(), &event);
    };
    // The window moves its separators from the event loop, between moves.
    send(QEvent::MouseButtonPress, strip, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    send(QEvent::MouseMove, (strip + to) / 2, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    return dock->width();
  };
  const int width = dock->width();
  EXPECT_EQ(drag(), width);
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "docks-right-side").isEmpty());
  splitter->setEnabled(true);
  EXPECT_GT(drag(), width);
}

// The tabs of docked windows draw their captions themselves: the caption
// of the tab in front stands higher than the others, and an "&" in a
// caption is shown, not taken as a mnemonic.
TEST_F(DocksDisplay, TabCaptionsAreDrawnWholeAndTheFrontOneStandsHigher) {
  ASSERT_NO_FATAL_FAILURE(Show("TabPanel1=FormWEX\nTabPanel2=FormNex\nTabPanel3=FormStatistics\n"));
  const char* titles[][2] = {{"DockFormWEX", "WW"}, {"DockFormNex", "WW"}, {"DockFormStatistics", "W&W"}};
  for (auto& [name, title] : titles) {
    auto* dock = w->findChild<QDockWidget*>(name);
    ASSERT_NE(dock, nullptr) << name;
    dock->setWindowTitle(title);
  }
  w->findChild<QDockWidget*>("DockFormWEX")->raise();
  QTabBar* bar = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QTabBar* b : w->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
          if (b->isVisible() && b->count() == 3 && b->tabText(b->currentIndex()) == "WW" &&
              b->tabText(0) + b->tabText(1) + b->tabText(2) == "WWWWW&W")
            bar = b;
        return bar != nullptr;
      },
      5000));
  const int front = bar->currentIndex();
  int other = -1, ampersand = -1;
  for (int i = 0; i < 3; ++i)
    if (i != front) (bar->tabText(i) == "WW" ? other : ampersand) = i;
  const QImage shot = bar->grab().toImage();
  // The caption's ink in a tab: its top row below the tab's top, its width.
  auto ink = [&](int index) {
    const QRect tab = bar->tabRect(index);
    int top = -1, left = tab.right(), right = tab.left();
    for (int y = tab.top(); y <= tab.bottom(); ++y)
      for (int x = tab.left(); x <= tab.right(); ++x)
        if (QColor(shot.pixel(x, y)).lightness() < 100) {
          if (top < 0) top = y - tab.top();
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::pair<int, int>{top, right - left + 1};
  };
  const auto [frontTop, frontWidth] = ink(front);
  const auto [otherTop, otherWidth] = ink(other);
  const int ampersandWidth = ink(ampersand).second;
  ASSERT_GE(frontTop, 0);
  ASSERT_GE(otherTop, 0);
  EXPECT_LT(frontTop, otherTop);
  EXPECT_EQ(frontWidth, otherWidth);
  EXPECT_GT(ampersandWidth, otherWidth + 3);  // the "&" stands between them
  zsapptest::SaveScreenshot(shot, "docks-tabs");
}

// The program's own start with a large layout on the command line, closed
// as the user closes it (Alt+F4) while the load reports its progress: the
// close waits for the load, and then the window closes and the program's
// loop ends, past the credits dialog of the first show.
TEST(MainWindowCloseDisplay, AWindowClosedDuringTheCommandLineLoadEndsTheProgramsLoop) {
  zstest::TempDir tmp;
  std::string text = "#!COMPONENT\nInfo\n{\nProjectName \"Big\"\n}\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n";
  for (int i = 1; i <= 3000; ++i) {
    text += "Node \"rSimResource\"\n{\nName \"Box" + std::to_string(i) + "\"\nId " + std::to_string(i) + "\n";
    text += i == 1 ? "NodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\nName \"Top\"\nId 1\nLength \"100\"\n"
                     "Width \"100\"\nHeight \"100\"\n}\n}\n"
                   : "SharedNodeClass 1\n";
    text += "Location 1 0 0 0 0 1 0 0 0 0 1 0 " + std::to_string(i * 200) + " 0 0 1\n}\n";
  }
  const std::string big = tmp / "big.nwm";
  zstest::WriteFile(big, text + "}\n");
  // The credits as the program shows them: a modal dialog.
  auto& runCredits = TFormCredits::DefaultRunModal();
  const auto kept = runCredits;
  runCredits = [](TFormCredits& form) {
    form.QDialog::exec();
    return form.Result();
  };
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr, {QString::fromStdString(big)});
  runCredits = kept;
  // Closed once the load holds the window, as an event it handles then.
  bool closed = false, loaded = false;
  QTimer closer;
  closer.setInterval(1);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!window->GetProgressDisplay()->IsBusy()) return;
    closer.stop();
    closed = true;
    window->close();
  });
  closer.start();
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    loaded = zsapptest::ComponentCount(*window) == 3000;
    QCoreApplication::exit(1);
  });
  watchdog.start(90000);
  window->resize(1000, 700);
  window->show();
  QCoreApplication::exec();
  watchdog.stop();
  closer.stop();
  EXPECT_TRUE(closed) << "the load reported no progress";
  EXPECT_FALSE(timedOut) << "the program's loop never ended (layout loaded: " << loaded << ")";
  EXPECT_FALSE(window->isVisible());
  window.reset();
  for (const char* key : {"L10n.Language", "Application.Docking"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

}  // namespace

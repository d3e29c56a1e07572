// The main tool bar: command buttons from the product's ini file, the
// simulation switches, the speed slider and the captions that fit the width.
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QEnterEvent>
#include <gtest/gtest.h>
#include <limits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "testsupport.h"
#include "zipfixture.h"
#include "mainwindow/unitmain.h"
#include "mainwindow/rskinloader.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmaintoolbar.h"

namespace {

constexpr const char* kExponentA = "CurrentProduct.Simulation.SimulationSpeed.ExponentA";
constexpr const char* kExponentB = "CurrentProduct.Simulation.SimulationSpeed.ExponentB";

class MainToolBar : public ::testing::Test {
protected:
  void TearDown() override {
    window.reset();
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : {kExponentA, kExponentB, "L10n.Language"}) env->SetEntry(key, nullptr, 0);
  }
  TFormMainToolBar& Make(const std::string& section, const QStringList& more = {}) {
    zstest::WriteFile(tmp / "p.ini", "[P]\n" + section);
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    args << more;
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    window->resize(1200, 700);
    window->show();
    auto* bar = qobject_cast<TFormMainToolBar*>(GetFormByName("FormMainToolBar"));
    EXPECT_NE(bar, nullptr);
    return *bar;
  }
  QWidget* Child(const char* name) { return window->findChild<QWidget*>(name); }
  void Press(const char* name) { QTest::mousePress(Child(name), Qt::LeftButton); }
  void Release(const char* name) { QTest::mouseRelease(Child(name), Qt::LeftButton); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST(MainToolBarSpeed, ThePowerLawAndItsEnvironmentExponents) {
  struct Case {
    int x;
    double step;
  };
  // Only the knob's very end keeps a floor: the law gives nothing there.
  const Case builtIn[] = {{0, TFormMainToolBar::MinimumStep}, {1, 3.0e-8}, {2, 8.18e-5}, {3, 2.891e-4}, {4, 6.449e-4},
                          {10, 0.00674}, {20, 0.0396}, {40, 0.403}, {60, 5.31}, {86, 691.6}};
  rEnvironment* env = rEnvironment::GetGlobal();
  for (int variant = 0; variant < 3; ++variant) {
    // 0: no exponents; 1: both set to the built-in law; 2: only A set.
    env->SetEntry(kExponentA, nullptr, 0);
    env->SetEntry(kExponentB, nullptr, 0);
    if (variant >= 1) rEnvironment::SetValue<rStoreDouble>(env, kExponentA, rStoreDouble(0.0003), 1);
    if (variant == 1) rEnvironment::SetValue<rStoreDouble>(env, kExponentB, rStoreDouble(1.975), 1);
    for (const Case& c : builtIn)
      EXPECT_NEAR(TFormMainToolBar::SpeedStep(c.x), c.step, std::max(1e-9, c.step * 0.005)) << c.x << " " << variant;
  }
  // Other exponents change the law.
  rEnvironment::SetValue<rStoreDouble>(env, kExponentA, rStoreDouble(0.001), 1);
  rEnvironment::SetValue<rStoreDouble>(env, kExponentB, rStoreDouble(2.0), 1);
  EXPECT_NEAR(TFormMainToolBar::SpeedStep(40), (std::pow(40.001, 0.001 * 1600) - 1) * 0.1, 1e-9);
  // Exponents whose law gives no number give none beyond the knob's end
  // (the simulation refuses such a step): the slowest speed in its place
  // would be a plainly wrong speed. An exponent that is no number (or
  // infinite) is still an exponent, not the built-in law.
  const double inf = std::numeric_limits<double>::infinity();
  const double exponents[][2] = {{1.0, 3.0}, {1e300, 1e300}, {inf, 1.0}, {std::nan(""), 1.0}};
  for (const auto& ab : exponents) {
    rEnvironment::SetValue<rStoreDouble>(env, kExponentA, rStoreDouble(ab[0]), 1);
    rEnvironment::SetValue<rStoreDouble>(env, kExponentB, rStoreDouble(ab[1]), 1);
    EXPECT_EQ(TFormMainToolBar::SpeedStep(0), TFormMainToolBar::MinimumStep) << ab[0] << " " << ab[1];
    for (int x : {40, 86})
      EXPECT_FALSE(std::isfinite(TFormMainToolBar::SpeedStep(x))) << x << " " << ab[0] << " " << ab[1];
  }
  rEnvironment::SetValue<rStoreDouble>(env, kExponentA, rStoreDouble(1.0), 1);
  rEnvironment::SetValue<rStoreDouble>(env, kExponentB, rStoreDouble(inf), 1);
  EXPECT_NEAR(TFormMainToolBar::SpeedStep(1), 0.0001, 1e-12);  // 1 to any power is 1
  env->SetEntry(kExponentA, nullptr, 0);
  env->SetEntry(kExponentB, nullptr, 0);
}

TEST_F(MainToolBar, ButtonsFollowTheIniListAndCaptionsFitTheWidth) {
  TFormMainToolBar& bar = Make("MainToolButton1=Open\nMainToolButton2=Splitter\nMainToolButton3=Orbit\n"
                               "MainToolButton4=Unknown\nMainToolButton6=Save\n");
  // Three entries made something (one a separator); the unknown value
  // stays in the caption list, and the gap at 5 ends the list.
  ASSERT_EQ(bar.GetToolBar()->actions().size(), 3);
  EXPECT_TRUE(bar.GetToolBar()->actions()[1]->isSeparator());
  EXPECT_EQ(bar.GetCaptions(), (QStringList{"Open", "Splitter", "Orbit", "Unknown"}));
  auto* open = qobject_cast<rCommandToolButton*>(bar.GetToolBar()->widgetForAction(bar.GetToolBar()->actions()[0]));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetCommandName(), rString("actCmdGenericOpen"));
  EXPECT_EQ(open->toolTip(), "Open Existing Layout / Component");
  const QFontMetrics metrics(bar.GetToolBar()->font());
  const int widest = std::max({32, metrics.horizontalAdvance("Open"), metrics.horizontalAdvance("Orbit"),
                               metrics.horizontalAdvance("Unknown")});
  EXPECT_EQ(bar.GetFullWidth(), (widest + 7) * 3 + 8);
  // A button shows its command's state: Save only while there is a change.
  auto* save = window->findChild<QToolButton*>("ButtonSave");
  EXPECT_EQ(save, nullptr);  // after the gap: not made

  // Narrow: captions shrink to four characters at least; wide: back in full.
  auto* orbit = qobject_cast<QToolButton*>(bar.GetToolBar()->widgetForAction(bar.GetToolBar()->actions()[2]));
  window->findChild<QWidget*>("PanelTools")->setFixedWidth(40);
  bar.FitCaptions();
  EXPECT_EQ(orbit->text(), "Orbi");
  EXPECT_EQ(open->text(), "Open");
  window->findChild<QWidget*>("PanelTools")->setFixedWidth(900);
  bar.FitCaptions();
  EXPECT_EQ(orbit->text(), "Orbit");
}

// A value that makes no button, ahead of one that does: each button keeps
// its own caption when the captions are fitted.
TEST_F(MainToolBar, AValueThatMakesNoButtonLeavesTheOthersTheirCaptions) {
  TFormMainToolBar& bar = Make("MainToolButton1=Unknown\nMainToolButton2=Open\nMainToolButton3=Splitter\n"
                               "MainToolButton4=Orbit\n");
  EXPECT_EQ(bar.GetCaptions(), (QStringList{"Open", "Splitter", "Orbit", "Orbit"}));
  auto* open = window->findChild<QToolButton*>("ButtonOpen");
  auto* orbit = window->findChild<QToolButton*>("ButtonOrbit");
  ASSERT_TRUE(open && orbit);
  QWidget* tools = window->findChild<QWidget*>("PanelTools");
  for (int width : {900, 40, 900}) {
    tools->setFixedWidth(width);
    bar.FitCaptions();
    EXPECT_EQ(open->text(), "Open") << width;
    EXPECT_EQ(orbit->text(), width < 100 ? "Orbi" : "Orbit") << width;
  }
}

TEST_F(MainToolBar, TheSaveButtonFollowsTheWorldModifiedState) {
  Make("MainToolButton1=New\nMainToolButton2=Save\n");
  auto* save = window->findChild<QToolButton*>("ButtonSave");
  ASSERT_NE(save, nullptr);
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  EXPECT_FALSE(save->isEnabled());
  manager.SetWorldModified();
  EXPECT_TRUE(save->isEnabled());
  manager.ClearWorldModified();
  EXPECT_FALSE(save->isEnabled());
}

TEST_F(MainToolBar, RunStopAndResetFromTheSwitches) {
  TFormMainToolBar& bar = Make("ShowLoop=1\nShowClock=1\n");
  rSimContext* sim = window->GetSimContext();
  EXPECT_EQ(bar.GetKnobPosition(), 40);
  Press("imgPlayUp");
  EXPECT_TRUE(sim->GetRunning());
  EXPECT_NEAR(sim->GetSimStep(), 0.403, 0.002);  // the knob untouched
  EXPECT_TRUE(Child("imgPlayUp")->isHidden());
  EXPECT_FALSE(Child("imgPlayDown")->isHidden());
  Release("imgPlayDown");
  EXPECT_FALSE(sim->GetRunning());
  EXPECT_FALSE(Child("imgPlayUp")->isHidden());

  // Reset while running: the run stops, the switch comes up, the world is
  // back at its start. The step timer ticks on over the emptied engine and
  // moves nothing: the clock stays at zero until the next run or stop.
  Press("imgPlayUp");
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 0.0; }, 15000));
  Press("imgResetUp");
  EXPECT_FALSE(Child("imgResetDown")->isHidden());
  Release("imgResetUp");
  EXPECT_FALSE(sim->GetRunning());
  EXPECT_TRUE(Child("imgResetDown")->isHidden());
  EXPECT_FALSE(Child("imgPlayUp")->isHidden());
  EXPECT_EQ(sim->Simulation.GetEngine()->GetTime(), 0.0);
  int ticks = 0;
  QObject::connect(sim->GetStepTimer(), &QTimer::timeout, window.get(), [&] { ++ticks; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 10000));
  EXPECT_TRUE(sim->GetStepTimer()->isActive());
  EXPECT_EQ(sim->Simulation.GetEngine()->GetTime(), 0.0);
  EXPECT_EQ(sim->Simulation.GetStopState(), Kinetra::StopBudget);
  EXPECT_EQ(static_cast<QLabel*>(Child("SimulationClock"))->text(), "00:00:00");
  EXPECT_FALSE(sim->Simulation.IsRunning());
  // Another run starts from the start.
  Press("imgPlayUp");
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 0.0; }, 15000));
  Release("imgPlayDown");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->GetStepTimer()->isActive(); }, 10000));

  // The switches follow the simulation, whoever changes it.
  sim->SetRunning(true);
  EXPECT_FALSE(Child("imgPlayDown")->isHidden());
  sim->SetRunning(false);
  EXPECT_TRUE(Child("imgPlayDown")->isHidden());
  Press("imgLoopUp");
  EXPECT_TRUE(sim->Simulation.GetLooping());
  sim->Simulation.SetLooping(false);
  EXPECT_FALSE(Child("imgLoopUp")->isHidden());
  EXPECT_FALSE(Child("SimulationClock")->isHidden());

  // While the manager is disabled the run switch does not react.
  window->GetCommandManager()->GetManager().SetEnabled(false);
  Press("imgPlayUp");
  EXPECT_FALSE(sim->GetRunning());
  window->GetCommandManager()->GetManager().SetEnabled(true);
}

// The switches take any mouse button; only the knob's drag needs the left.
TEST_F(MainToolBar, TheSwitchesTakeAnyButtonAndOnlyTheKnobsDragNeedsTheLeft) {
  TFormMainToolBar& bar = Make("ShowLoop=1\n");
  rSimContext* sim = window->GetSimContext();
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(int(button));
    QTest::mousePress(Child("imgPlayUp"), button);
    EXPECT_TRUE(sim->GetRunning());
    EXPECT_FALSE(Child("imgPlayDown")->isHidden());
    QTest::mouseRelease(Child("imgPlayDown"), button);
    EXPECT_FALSE(sim->GetRunning());
    EXPECT_FALSE(Child("imgPlayUp")->isHidden());
    QTest::mousePress(Child("imgLoopUp"), button);
    EXPECT_TRUE(sim->Simulation.GetLooping());
    QTest::mouseRelease(Child("imgLoopDown"), button);
    EXPECT_FALSE(sim->Simulation.GetLooping());
  }
  // A drag with the right button takes the grab but moves nothing.
  QWidget* knob = Child("imgSpeedAdjuster");
  ASSERT_NE(knob, nullptr);
  QTest::mousePress(knob, Qt::RightButton, {}, QPoint(6, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(16, 5), knob->mapToGlobal(QPointF(16, 5)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &move);
  EXPECT_EQ(bar.GetKnobPosition(), 40);
  QMouseEvent drag(QEvent::MouseMove, QPointF(16, 5), knob->mapToGlobal(QPointF(16, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &drag);
  EXPECT_EQ(bar.GetKnobPosition(), 50);
}

TEST_F(MainToolBar, ResetEndsATranslateAndARunLocksTheInteractiveMode) {
  Make("ShowClock=1\n");
  rCommandManager& m = window->GetCommandManager()->GetManager();
  rCommand* translate = m.ResolveCommand("simResourceTranslate");
  ASSERT_NE(translate, nullptr);

  // A Translate in progress (waiting for its component) ends on Reset.
  ASSERT_TRUE(m.Execute(translate));
  ASSERT_TRUE(translate->IsActive());
  Press("imgResetUp");
  Release("imgResetUp");
  EXPECT_FALSE(translate->IsActive());
  EXPECT_EQ(m.GetStackDepth(), 0);

  // Run sets and locks the interactive mode: the editing commands wait for
  // the stop, which clears both.
  EXPECT_FALSE(m.IsInteractiveMode());
  Press("imgPlayUp");
  EXPECT_TRUE(m.IsInteractiveMode());
  EXPECT_TRUE(m.IsInteractiveModeLocked());
  EXPECT_FALSE(m.Execute(translate));
  EXPECT_EQ(m.GetStackDepth(), 0);
  Release("imgPlayDown");
  EXPECT_FALSE(m.IsInteractiveMode());
  EXPECT_FALSE(m.IsInteractiveModeLocked());
  EXPECT_TRUE(m.Execute(translate));
  EXPECT_TRUE(translate->IsActive());
  m.Abort(false);
}

TEST_F(MainToolBar, TheKnobStopsAtBothEnds) {
  TFormMainToolBar& bar = Make("");
  QWidget* knob = Child("imgSpeedAdjuster");
  QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(6, 5));
  QMouseEvent far(QEvent::MouseMove, QPointF(6 + 500, 5), knob->mapToGlobal(QPointF(506, 5)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &far);
  EXPECT_EQ(bar.GetKnobPosition(), 86);
  EXPECT_NEAR(window->GetSimContext()->GetSimStep(), 691.6, 1.0);
  QMouseEvent back(QEvent::MouseMove, QPointF(6 - 500, 5), knob->mapToGlobal(QPointF(-494, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &back);
  EXPECT_EQ(bar.GetKnobPosition(), 0);
  EXPECT_EQ(window->GetSimContext()->GetSimStep(), TFormMainToolBar::MinimumStep);
  // Without the button held the knob stays.
  QMouseEvent hover(QEvent::MouseMove, QPointF(50, 5), knob->mapToGlobal(QPointF(50, 5)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(knob, &hover);
  EXPECT_EQ(bar.GetKnobPosition(), 0);
}

// At the slowest knob position a running simulation still moves on, and
// the clock on the bar shows its time.
TEST_F(MainToolBar, TheSlowestKnobStillRunsAndTheClockShowsTheTime) {
  TFormMainToolBar& bar = Make("ShowClock=1\n");
  bar.MoveKnob(0);
  rSimContext* sim = window->GetSimContext();
  Press("imgPlayUp");
  ASSERT_TRUE(sim->GetRunning());
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->Simulation.GetEngine()->GetTime() > 0.0; }, 15000));
  Release("imgPlayDown");
  auto* clock = window->findChild<QLabel*>("SimulationClock");
  ASSERT_NE(clock, nullptr);
  EXPECT_FALSE(clock->isHidden());
  EXPECT_EQ(clock->text(), sim->GetSimTimeString());
}

// A picture of one colour with a white corner (a skin masks the corner's
// colour), as a BMP file's bytes.
std::string CorneredBmp(QColor colour, QSize size = QSize(32, 32)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  image.setPixelColor(0, 0, Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

QImage Shown(const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32); }

QColor Centre(const QIcon& icon, QIcon::Mode mode) {
  return icon.pixmap(QSize(32, 32), mode).toImage().pixelColor(16, 16);
}

// The buttons' pictures are the bar's image lists: a skin replaces them
// (normal, hot and the panel's background), a button whose picture the
// skin leaves keeps the designed one, and "/st" writes them all.
// The mouse on the logo shows its hover picture; moved on to the panel
// round it (its margin, its top edge), the logo is back at once.
TEST_F(MainToolBar, TheLogoComesBackWhenTheMouseMovesOnToThePanelRoundIt) {
  Make("");
  QWidget* panel = Child("PanelLinks");
  QWidget* logo = Child("imgLogo");
  ASSERT_TRUE(panel && logo);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return logo->isVisible() && panel->width() > logo->width() && panel->height() > logo->height(); }, 5000))
      << "the panel is " << panel->width() << "x" << panel->height();
  const QRect onLogo = logo->geometry();
  for (const QPoint at : {QPoint(1, onLogo.center().y()), QPoint(onLogo.center().x(), 0),
                          QPoint(panel->width() - 2, panel->height() - 2)}) {
    SCOPED_TRACE(QString("%1,%2").arg(at.x()).arg(at.y()).toStdString());
    ASSERT_FALSE(onLogo.contains(at));
    QEnterEvent enterLogo(QPointF(4, 4), QPointF(logo->mapToGlobal(QPoint(4, 4))), QPointF(logo->mapToGlobal(QPoint(4, 4))));
    QApplication::sendEvent(logo, &enterLogo);
    EXPECT_FALSE(logo->isVisible()) << "the hover picture does not show";
    // Moves over the hover picture keep it.
    QWidget* hover = panel->childAt(onLogo.center());
    ASSERT_NE(hover, nullptr);
    QMouseEvent over(QEvent::MouseMove, QPointF(hover->mapFrom(panel, onLogo.center())),
                     QPointF(panel->mapToGlobal(onLogo.center())), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hover, &over);
    EXPECT_FALSE(logo->isVisible()) << "a move over the hover picture brought the logo back";
    // What the mouse enters and moves over there, as the window system
    // tells it.
    QWidget* under = panel->childAt(at) ? panel->childAt(at) : panel;
    const QPointF local = under->mapFrom(panel, at);
    QEnterEvent enter(local, QPointF(under->mapToGlobal(local)), QPointF(under->mapToGlobal(local)));
    QApplication::sendEvent(under, &enter);
    QMouseEvent move(QEvent::MouseMove, local, QPointF(under->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    EXPECT_TRUE(logo->isVisible()) << "the logo waits for its timer";
  }
}

TEST_F(MainToolBar, TheSkinReplacesTheButtonsPicturesAndTemplatesHoldThem) {
  zstest::WriteZip(tmp / "skin.zip", {{"FormMainToolBar_imlIcons32_0.bmp", CorneredBmp(Qt::red)},
                                      {"FormMainToolBar_imlIcons32Hot_0.bmp", CorneredBmp(Qt::blue)},
                                      {"FormMainToolBar_imlIcons32_2.bmp", CorneredBmp(Qt::green)},
                                      {"FormMainToolBar_imgMiddleBar.bmp", CorneredBmp(Qt::cyan, QSize(8, 8))}});
  std::filesystem::create_directories(tmp / "templates");
  Make("SkinFile=" + (tmp / "skin.zip") + "\nMainToolButton1=New\nMainToolButton2=Open\nMainToolButton3=Save\n",
       {QString::fromStdString("/st=" + (tmp / "templates"))});
  auto* newButton = window->findChild<QToolButton*>("ButtonNew");
  auto* open = window->findChild<QToolButton*>("ButtonOpen");
  auto* save = window->findChild<QToolButton*>("ButtonSave");
  ASSERT_TRUE(newButton && open && save);
  EXPECT_EQ(Centre(newButton->icon(), QIcon::Normal), QColor(Qt::red));
  EXPECT_EQ(Centre(newButton->icon(), QIcon::Active), QColor(Qt::blue));  // under the mouse
  // The skin's corner colour is see-through.
  EXPECT_EQ(newButton->icon().pixmap(QSize(32, 32)).toImage().pixelColor(0, 0).alpha(), 0);
  // Save, disabled while nothing changed, shows its picture unchanged.
  ASSERT_FALSE(save->isEnabled());
  EXPECT_EQ(Centre(save->icon(), QIcon::Disabled), QColor(Qt::green));
  // Open keeps the designed pictures: a folder on a see-through ground.
  auto* designed = window->findChild<TImageList*>("imlIcons32");
  ASSERT_NE(designed, nullptr);
  const QImage designedOpen = designed->GetShownImage(1);
  EXPECT_EQ(Shown(open->icon()), designedOpen);
  EXPECT_EQ(open->icon().pixmap(QSize(32, 32)).toImage().pixelColor(0, 0).alpha(), 0);
  EXPECT_NE(open->icon().pixmap(QSize(32, 32), QIcon::Normal).toImage(),
            open->icon().pixmap(QSize(32, 32), QIcon::Active).toImage());
  auto* middle = window->findChild<QLabel*>("imgMiddleBar");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->pixmap().toImage().pixelColor(4, 4), QColor(Qt::cyan));

  // The templates: every picture of both lists and the background, under
  // the names the skin is read by.
  for (const char* list : {"imlIcons32", "imlIcons32Hot"})
    for (int j = 0; j < 11; ++j) {
      const std::string entry = std::string("FormMainToolBar_") + list + "_" + std::to_string(j) + ".bmp";
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(tmp / "templates") / entry)) << entry;
    }
  for (const char* background : {"FormMainToolBar_imgMiddleBar.bmp", "FormMainToolBar_imgLinks.bmp"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(tmp / "templates") / background)) << background;
  // The designed Open picture written and read back as a skin shows the
  // same, its ground see-through again.
  const std::string openEntry =
      zstest::ReadFile((std::filesystem::path(tmp / "templates") / "FormMainToolBar_imlIcons32_1.bmp").string());
  window.reset();
  zstest::WriteZip(tmp / "again.zip", {{"FormMainToolBar_imlIcons32_1.bmp", openEntry}});
  Make("SkinFile=" + (tmp / "again.zip") + "\nMainToolButton1=Open\n");
  auto* reopened = window->findChild<QToolButton*>("ButtonOpen");
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Shown(reopened->icon()), designedOpen);
}

// The bar's pictures drawn with clear parts (the logo, the switches, the
// speed strip) show what lies beneath them; a bitmap keeps no clear parts,
// so their template holds what showed there, and the template packed
// unchanged as the skin shows the bar as it was.
TEST_F(MainToolBar, ItsTemplatePackedUnchangedShowsTheBarAsItWas) {
  std::filesystem::create_directories(tmp / "templates");
  Make("ShowLoop=1\n", {QString::fromStdString("/st=" + (tmp / "templates"))});
  const char* const labels[] = {"imgLinks", "imgLogo", "imgPlayUp", "imgResetUp", "imgLoopUp", "imgSpeedBar"};
  const auto shown = [&](const char* name) {
    QWidget* label = Child(name);
    return window->grab(QRect(label->mapTo(window.get(), QPoint()), label->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  std::vector<QImage> before;
  for (const char* name : labels) before.push_back(shown(name));
  std::vector<zstest::ZipEntry> entries;
  for (const auto& f : std::filesystem::directory_iterator(tmp / "templates"))
    entries.push_back({f.path().filename().string(), zstest::ReadFile(f.path().string())});
  window.reset();
  zstest::WriteZip(tmp / "skin.zip", entries);
  Make("ShowLoop=1\nSkinFile=" + (tmp / "skin.zip") + "\n");
  for (const char* name : labels) {
    SCOPED_TRACE(name);
    auto* label = qobject_cast<QLabel*>(Child(name));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->pixmap().hasAlphaChannel()) << "the skin's picture was not taken";
  }
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    SCOPED_TRACE(labels[i]);
    const QImage after = shown(labels[i]);
    ASSERT_EQ(after.size(), before[i].size());
    int differ = 0;
    QPoint first;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before[i].pixel(x, y) && differ++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y() << ": "
                         << QColor(before[i].pixel(first)).name().toStdString() << " became "
                         << QColor(after.pixel(first)).name().toStdString();
  }
}

// A skin whose tool-bar pictures are far larger than the buttons: read at
// start, each list is converted once, at the size the buttons show, and
// the buttons hold no more than that.
TEST_F(MainToolBar, LargeSkinPicturesAreHeldAtTheButtonsSizeAndAnnouncedOnce) {
  const QSize large(256, 256);
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::darkRed,
                            Qt::darkGreen, Qt::darkBlue, Qt::darkYellow, Qt::darkCyan, Qt::gray};
  std::vector<zstest::ZipEntry> entries;
  for (const char* list : {"imlIcons32", "imlIcons32Hot"})
    for (int j = 0; j < 11; ++j)
      entries.push_back({std::string("FormMainToolBar_") + list + "_" + std::to_string(j) + ".bmp",
                         CorneredBmp(colours[j], large)});
  zstest::WriteZip(tmp / "large.zip", entries);
  Make("SkinFile=" + (tmp / "large.zip") + "\nMainToolButton1=New\nMainToolButton2=Open\n");
  auto* bar = qobject_cast<TFormMainToolBar*>(GetFormByName("FormMainToolBar"));
  ASSERT_NE(bar, nullptr);
  auto* open = window->findChild<QToolButton*>("ButtonOpen");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(Centre(open->icon(), QIcon::Normal), colours[1]);
  for (const QSize& size : open->icon().availableSizes()) EXPECT_EQ(size, QSize(32, 32));
  for (const char* name : {"imlIcons32", "imlIcons32Hot"}) {
    auto* list = bar->findChild<TImageList*>(name);
    ASSERT_NE(list, nullptr) << name;
    for (int j = 0; j < list->Count(); ++j) {
      EXPECT_EQ(list->GetImage(j).size(), QSize(32, 32)) << name << " " << j;
      EXPECT_EQ(list->GetShownImage(j).size(), QSize(32, 32)) << name << " " << j;
    }
  }

  // Read again on the shown bar: each list tells what shows it once.
  auto* icons = bar->findChild<TImageList*>("imlIcons32");
  ASSERT_NE(icons, nullptr);
  int announced = 0;
  QObject::connect(icons, &TImageList::Changed, bar, [&announced] { ++announced; });
  rSkinLoader skin(bar);
  skin.SetSkinFile(rString(tmp / "large.zip"));
  skin.Load();
  EXPECT_EQ(announced, 1);
}

// The program's own settings, shipped beside it, show the clock when no
// product and no ini file are named.
TEST(MainToolBarShipped, TheProgramsOwnSettingsShowTheClock) {
  zstest::TempDir tmp;
  const std::string shipped = (std::filesystem::path(zstest::DataPath("")) / ".." / ".." / "application" /
                               "Zemostudio.ini").string();
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::copy_file(shipped, tmp / "Zemostudio.ini");
  for (bool withIni : {true, false}) {
    SCOPED_TRACE(withIni);
    if (!withIni) std::filesystem::remove(tmp / "Zemostudio.ini");
    TFormMain window(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    window.resize(1200, 700);
    window.show();
    auto* clock = window.findChild<QLabel*>("SimulationClock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(!clock->isHidden(), withIni);
  }
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

}  // namespace

// The parameter bar in the real main window over the sample cell: moving a
// component shows the translation strip with its position, and a value
// typed into X moves the component; the light command's slider sets the
// sunlight. Screenshots: "dynabar-<stage>" (the window) and
// "dynabar-<stage>-bar" (the bar alone).
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rvalueedit.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitdynabar.h"
#include "view3d/rcgraphicsframe.h"

namespace {

rSimNode* DynaBarShowChild(rSimNode* parent, const char* name) {
  for (rSimNode* n = parent ? parent->GetFirstChild() : nullptr; n; n = n->GetNextSibling())
    if (n->GetName() && std::string(n->GetName()) == name) return n;
  return nullptr;
}

class DynaBarDisplay : public zsapptest::SampleWindowTest {
protected:
  void OpenCell() {
    ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
    bar = qobject_cast<TFormDynaBar*>(GetFormByName("FormDynaBar"));
    ASSERT_NE(bar, nullptr);
    panel = window->GetGraphicsFrame()->GetPanel();
    manager = &window->GetCommandManager()->GetManager();
  }
  void Shoot(const char* stage) {
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    zsapptest::Screenshot(window.get(), QString("dynabar-%1").arg(stage));
    zsapptest::Screenshot(bar, QString("dynabar-%1-bar").arg(stage));
  }

  TFormDynaBar* bar = nullptr;
  rOpenGLPanel* panel = nullptr;
  rCommandManager* manager = nullptr;
};

TEST_F(DynaBarDisplay, MovingAComponentShowsItsPositionAndTypingXMovesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  rSimNode* table = DynaBarShowChild(window->GetSimContext()->Simulation.GetWorld(), "Table");
  ASSERT_NE(table, nullptr);
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      window->GetSimContext()->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(table);
  const rVector start = table->Transform()->GetWorldMatrix().GetP();
  QWidget* strip = bar->findChild<QWidget*>("PanelMove");
  auto* x = bar->findChild<rValueEdit*>("TransX");
  ASSERT_TRUE(strip && x);
  EXPECT_FALSE(strip->isVisible());

  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  ASSERT_TRUE(bar->GetFollowed(TFormDynaBar::Translate)->IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 5000));
  EXPECT_NEAR(x->text().toDouble(), start.x, 0.01) << x->text().toStdString();
  ASSERT_NO_FATAL_FAILURE(Shoot("1-translate"));

  QTest::mouseClick(x, Qt::LeftButton);
  x->selectAll();
  const double target = start.x + 750.0;
  QTest::keyClicks(x, QString::number(target, 'f', 2));
  QTest::keyClick(x, Qt::Key_Return);
  // World matrices follow the moved component at the next drawing.
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const rVector moved = table->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(moved.x, target, 1e-6) << "the component did not follow the typed X";
  EXPECT_NEAR(moved.y, start.y, 1e-6);
  EXPECT_NEAR(moved.z, start.z, 1e-6);
  ASSERT_NO_FATAL_FAILURE(Shoot("2-typed"));

  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
  EXPECT_FALSE(strip->isVisible());
}

TEST_F(DynaBarDisplay, TheLightSliderSetsTheSunlight) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  rSimContext* sim = window->GetSimContext();
  QWidget* strip = bar->findChild<QWidget*>("PanelLightControl");
  auto* slider = bar->findChild<QSlider*>("TrackBarIntensity");
  ASSERT_TRUE(strip && slider);
  ASSERT_TRUE(manager->Execute("simRotateLight"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 5000));
  EXPECT_EQ(slider->value(), int(sim->SunLight.GetIntensity() * 100.0));
  // The user drags the slider to the middle mark with the keyboard's page
  // steps from the left end, as its ticks go.
  QTest::keyClick(slider, Qt::Key_Home);
  for (int i = 0; i < 5; ++i) QTest::keyClick(slider, Qt::Key_PageUp);
  ASSERT_EQ(slider->value(), 50);
  EXPECT_DOUBLE_EQ(sim->SunLight.GetIntensity(), 0.5);
  EXPECT_DOUBLE_EQ(sim->AmbientLight.GetIntensity(), 0.2);
  ASSERT_NO_FATAL_FAILURE(Shoot("3-light"));

  QTest::mouseClick(bar->findChild<QPushButton*>("ButtonLightDone"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
  EXPECT_FALSE(strip->isVisible());
  EXPECT_DOUBLE_EQ(sim->SunLight.GetIntensity(), 0.5) << "ending the command put the light back";
}

}  // namespace

// The parameter bar in the real main window over the sample cell: moving a
// component shows the translation strip with its position, and a value
// typed into X moves the component; the snap buttons of the translation
// and rotation strips work inside their command; the light command's
// slider sets the sunlight. Screenshots: "dynabar-<stage>" (the window) and
// "dynabar-<stage>-bar" (the bar alone).
#include <QAction>
#include <QApplication>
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
#include "foundation/rvector.h"
#include "scene/rtransforms.h"
#include "service/rcommand.h"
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

  // A value typed into a field of the bar as the user does: click, select
  // all, type, Enter.
  void TypeInto(const char* field, double value) {
    auto* edit = bar->findChild<rValueEdit*>(field);
    ASSERT_NE(edit, nullptr) << field;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value, 'f', 2));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // The snap strip's point typed and confirmed with Done.
  void TypeSnapPoint(const rVector& p) {
    ASSERT_NO_FATAL_FAILURE(TypeInto("rSnapX", p.x));
    ASSERT_NO_FATAL_FAILURE(TypeInto("rSnapY", p.y));
    ASSERT_NO_FATAL_FAILURE(TypeInto("rSnapZ", p.z));
    auto* done = bar->findChild<QWidget*>("OsnapDone");
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
  }
  rSimResourceSelection* Resources() {
    return dynamic_cast<rSimResourceSelection*>(window->GetSimContext()->FindSelection(rSimResourceSelection::ClassID));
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

// The Translate strip's Position Snap and Vector buttons and the Rotate
// strip's Orient Snap work inside the command whose strip holds them: a
// point typed for the snap moves the component, which stays selected, and
// the translation (or rotation) goes on.
TEST_F(DynaBarDisplay, TheSnapButtonsWorkInsideTheTranslationAndTheRotation) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  rSimNode* table = DynaBarShowChild(window->GetSimContext()->Simulation.GetWorld(), "Table");
  ASSERT_NE(table, nullptr);
  rSimResourceSelection* resources = Resources();
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(table);
  ASSERT_EQ(resources->Count(), 1);
  const rVector start = table->Transform()->GetWorldMatrix().GetP();
  auto* snapStrip = bar->findChild<QWidget*>("PanelOsnap");
  auto* moveStrip = bar->findChild<QWidget*>("PanelMove");
  ASSERT_TRUE(snapStrip && moveStrip);
  auto stillSelected = [&] { return resources->Count() == 1 && resources->GetNode(0) == table; };

  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  rCommand* translate = bar->GetFollowed(TFormDynaBar::Translate);
  ASSERT_NE(translate, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return moveStrip->isVisible(); }, 5000));

  // Position Snap: the typed point is where the component goes.
  QTest::mouseClick(bar->findChild<QWidget*>("PositionSnap"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return snapStrip->isVisible(); }, 5000)) << "the snap did not start";
  EXPECT_TRUE(translate->IsActive()) << "pressing the snap ended the translation";
  ASSERT_NO_FATAL_FAILURE(Shoot("4-position-snap"));
  const rVector snapped = start + rVector(400.0, -250.0, 0.0);
  ASSERT_NO_FATAL_FAILURE(TypeSnapPoint(snapped));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !snapStrip->isVisible(); }, 5000));
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  rVector moved = table->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(moved.x, snapped.x, 1e-6) << "the snap moved nothing";
  EXPECT_NEAR(moved.y, snapped.y, 1e-6);
  EXPECT_NEAR(moved.z, snapped.z, 1e-6);
  EXPECT_TRUE(translate->IsActive());
  EXPECT_TRUE(moveStrip->isVisible());
  EXPECT_TRUE(stillSelected()) << "the snap emptied the selection";
  ASSERT_NO_FATAL_FAILURE(Shoot("5-position-snapped"));

  // Vector: two typed points move the component by their difference.
  QTest::mouseClick(bar->findChild<QWidget*>("ToolVector"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return snapStrip->isVisible(); }, 5000)) << "the vector did not start";
  EXPECT_TRUE(translate->IsActive()) << "pressing Vector ended the translation";
  ASSERT_NO_FATAL_FAILURE(TypeSnapPoint(rVector(10.0, 10.0, 0.0)));
  // The first point taken, the snap waits for the second.
  rCommand* vector = manager->ResolveCommand("simVector");
  ASSERT_NE(vector, nullptr);
  EXPECT_TRUE(vector->IsActive());
  EXPECT_TRUE(snapStrip->isVisible());
  ASSERT_NO_FATAL_FAILURE(TypeSnapPoint(rVector(110.0, 60.0, 0.0)));
  EXPECT_FALSE(vector->IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !snapStrip->isVisible(); }, 5000));
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  moved = table->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(moved.x, snapped.x + 100.0, 1e-6) << "the vector moved nothing";
  EXPECT_NEAR(moved.y, snapped.y + 50.0, 1e-6);
  EXPECT_TRUE(translate->IsActive());
  EXPECT_TRUE(stillSelected());

  QTest::keyClick(panel, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));

  // Orient Snap inside a rotation: a typed point carries no face normal, so
  // nothing turns, but the rotation goes on with its selection.
  ASSERT_TRUE(manager->Execute("simResourceRotate"));
  rCommand* rotate = bar->GetFollowed(TFormDynaBar::Rotate);
  ASSERT_NE(rotate, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotate->IsActive(); }, 5000));
  QTest::mouseClick(bar->findChild<QWidget*>("OrientSnap"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return snapStrip->isVisible(); }, 5000)) << "the orient snap did not start";
  EXPECT_TRUE(rotate->IsActive()) << "pressing Orient Snap ended the rotation";
  ASSERT_NO_FATAL_FAILURE(TypeSnapPoint(moved));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !snapStrip->isVisible(); }, 5000));
  EXPECT_TRUE(rotate->IsActive());
  EXPECT_TRUE(stillSelected());
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
}

// The window closed while a snap waits inside a translation: the commands
// end with it, and the handles they hide ask for no drawing from a context
// being taken apart (the sanitizers catch a call into it).
TEST_F(DynaBarDisplay, ClosingTheWindowWhileASnapRunsInsideATranslationEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  rSimNode* table = DynaBarShowChild(window->GetSimContext()->Simulation.GetWorld(), "Table");
  ASSERT_NE(table, nullptr);
  Resources()->SetActiveNode(table);
  ASSERT_TRUE(manager->Execute("simResourceTranslate"));
  QTest::mouseClick(bar->findChild<QWidget*>("PositionSnap"), Qt::LeftButton);
  ASSERT_TRUE(bar->GetFollowed(TFormDynaBar::Translate)->IsActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->findChild<QWidget*>("PanelOsnap")->isVisible(); }, 5000));
  window.reset();
}

// Every bar's "Done" hands the keys back to the view's own widget (its GL
// panel), not to the frame around it nor to the next control once its strip
// goes (the tool bar's New): the space bar pressed next reaches the view and
// runs the navigation tool, with no click into the view.
TEST_F(DynaBarDisplay, EveryDoneGivesTheKeysToTheViewsPanel) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  ASSERT_TRUE(zsapptest::WaitWhileActive(*window, [] { return true; }));
  struct Case {
    const char* name;
    std::initializer_list<const char*> menu;  // how the user starts it, or empty
    const char* command;                      // else the command that asks
    const char* strip;
    const char* done;
    const char* field;  // typed into before Done, or null
  };
  const Case cases[] = {
      {"typed number", {}, "utilDoubleValue", "PanelDoubleValue", "ButtonDoubleValueDone", "rValueEditDoubleValue"},
      {"light", {"Tools", "Rotate Light"}, nullptr, "PanelLightControl", "ButtonLightDone", nullptr},
      {"snap point", {"Tools", "Measure"}, nullptr, "PanelOsnap", "OsnapDone", "rSnapX"},
  };
  rCommand* orbit = manager->ResolveCommand("simOrbit");
  ASSERT_NE(orbit, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* strip = bar->findChild<QWidget*>(c.strip);
    QWidget* done = bar->findChild<QWidget*>(c.done);
    ASSERT_TRUE(strip && done);
    if (c.command) {
      ASSERT_TRUE(manager->Execute(c.command));
    } else {
      QAction* item = zsapptest::MenuBarItem(*window, c.menu);
      ASSERT_NE(item, nullptr);
      item->trigger();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 5000));
    if (c.field) {
      ASSERT_NO_FATAL_FAILURE(TypeInto(c.field, 3.0));
      ASSERT_EQ(QApplication::focusWidget(), bar->findChild<QWidget*>(c.field));
    }
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), panel)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no widget");
    manager->Abort(true);
    ASSERT_EQ(manager->GetStackDepth(), 0);
    // The key goes where the keyboard is, as the user's would.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return orbit->IsActive(); }, 5000)) << "the space bar did not reach the view";
    manager->Abort(true);
  }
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

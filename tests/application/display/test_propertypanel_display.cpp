// A property panel on a real display over a space holding a variable of
// every kind an editor exists for (kinds without one get no row), grouped
// and name-spaced, with one row the owner disables: a screenshot to look at,
// then another after a faulty expression was typed into the length's field
// and committed with Enter (the value stays, and the field shows it again,
// selected for the next try).
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "editors/rpropertypanel.h"
#include "editors/rvariableedit.h"
#include "foundation/rmatrix.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "simulation/resource/rsimnode.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmemovariable.h"
#include "scene/rvariablespace.h"

namespace {

// Fills the space that the test below binds to a panel: the variables are made here with fixed
// values, the panel builds editors from them by name space, and the test finds the same variables
// again by their full names. A name or type changed here must be changed in the test's lookups
// too.
void PropPanelFillEveryKind(rVariableSpace& space) {
  auto* length = new rTLimitVariable<double>("Conveyor::Length", 0.0, 10000.0);
  // Three decimals on purpose: the field shows 2500.13 while the variable holds 2500.126, so the
  // test can tell the stored value from one read back out of the rounded text.
  length->SetValue(2500.126);
  length->SetGroup(1);
  space.Add(length);
  auto* speed = new rTVariable<double>("Conveyor::Speed");
  speed->SetValue(400.0);
  speed->SetGroup(1);
  space.Add(speed);
  auto* count = new rTLimitVariable<int>("Conveyor::Capacity", 1, 50);
  count->SetValue(12);
  space.Add(count);
  auto* parts = new rTVariable<int>("Conveyor::Parts");
  parts->SetValue(3);
  space.Add(parts);
  auto* on = new rTVariable<bool>("Conveyor::Accumulating");
  on->SetValue(true);
  space.Add(on);
  auto* label = new rTVariable<rString>("Conveyor::Label");
  label->SetValue("Infeed belt");
  space.Add(label);
  auto* memo = new rMemoVariable("Conveyor::Notes");
  memo->SetValue("Line one\nLine two");
  space.Add(memo);
  auto* mode = new rTEnumVariable<int>("Conveyor::Mode");
  mode->AddNamedStep(0, "Continuous");
  mode->AddNamedStep(1, "Indexed");
  // The value is the number of a named step, so 1 selects "Indexed".
  mode->SetValue(1);
  space.Add(mode);
  auto* gap = new rTStepVariable<double>("Conveyor::Gap");
  for (double g : {50.0, 100.0, 250.5}) gap->AddStep(g);
  gap->SetValue(100.0);
  space.Add(gap);
  auto* colour = new rTStepVariable<rString>("Conveyor::Colour");
  for (const char* c : {"Grey", "Blue", "Yellow"}) colour->AddStep(c);
  colour->SetValue("Blue");
  space.Add(colour);
  auto* reset = new rButtonVariable("Conveyor::Reset");
  space.Add(reset);
  auto* offset = new rTVariable<rVector>("Conveyor::Offset");
  offset->SetValue(rVector(10, 20, 30));
  space.Add(offset);
  auto* frame = new rTVariable<rMatrix>("Conveyor::Frame");
  space.Add(frame);
  auto* manual = new rTVariable<rUri>("Conveyor::Manual");
  space.Add(manual);
  // The operands are full names of variables added above; with their values the quotient is
  // 2500.126 / 400, about 6.25.
  space.Add(new rExpressionVariable("Conveyor::Cycle", "Conveyor::Length / Conveyor::Speed"));
  space.Add(new rTPointerVariable<rSimNode>("Conveyor::Drive", nullptr));
  space.Add(new rTPointerListVariable<rSimNode>("Conveyor::Sensors", nullptr));
  // Another name space: not shown.
  space.Add(new rTVariable<double>("Sensor::Range"));
}

}  // namespace

TEST(PropertyPanelDisplay, EveryKindBeforeAndAfterABadExpression) {
  // Declared before the window so that it is destroyed after it: the panel, a child of the window,
  // goes while the variables still exist.
  rVariableSpace space;
  PropPanelFillEveryKind(space);

  QWidget window;
  window.setWindowTitle("Property panel");
  auto* box = new QVBoxLayout(&window);
  auto* panel = new rPropertyPanel(&window);
  box->addWidget(panel);
  box->addStretch();
  // Set before Associate so that the handler is in place when the panel takes up the variables.
  // Rows other than Parts leave the action as it was passed in.
  panel->OnPropertyShow = [](QObject*, rVariable* v, rPropAction& action) {
    if (v && v->GetName() == "Conveyor::Parts") action = paDisable;
  };
  panel->Associate(&space, "Conveyor");
  // The height is read after Associate; read earlier, it could not reflect the rows.
  window.resize(700, panel->height() + 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_GT(panel->EditorCount(), 0) << "no editor is built yet";
  EXPECT_EQ(panel->FindEditor(space.Find("Sensor::Range")), nullptr);
  EXPECT_FALSE(panel->FindEditor(space.Find("Conveyor::Parts"))->isEnabled());
  EXPECT_FALSE(zsapptest::Screenshot(&window, "propertypanel_every_kind").isEmpty());

  // The cast is unchecked and relies on the length having been created as a limited double.
  auto* lengthVar = static_cast<rTLimitVariable<double>*>(space.Find("Conveyor::Length"));
  rVariableEdit* length = panel->FindEditor(lengthVar);
  ASSERT_NE(length, nullptr);
  auto* field = length->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  // With the old text selected, the typed keys replace it instead of being inserted into it.
  field->selectAll();
  // The open parenthesis and the missing operand after the plus make this impossible to evaluate.
  QTest::keyClicks(field, "2*(3+");
  QTest::keyClick(field, Qt::Key_Return);
  // Exact comparison is intended: committing the displayed text would leave 2500.13 and fail here.
  EXPECT_EQ(lengthVar->GetValue(), 2500.126);
  EXPECT_EQ(field->text(), "2500.13");
  EXPECT_EQ(field->selectedText(), "2500.13");
  // Lets pending repaints run before the second screenshot.
  QApplication::processEvents();
  EXPECT_FALSE(zsapptest::Screenshot(&window, "propertypanel_bad_expression").isEmpty());
}

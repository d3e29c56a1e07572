// The pattern editor: a container without a pattern is offered "Generic
// Pattern" and gets one with "Add", whose six variables then stand among the
// component's parameters; "Remove" takes the pattern and its variables away;
// the controls follow whether the container has a pattern.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "editors/unitpatternedit.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

const char* const kPatEdVariables[] = {"Offset", "Centering", "StepSize", "XSteps", "YSteps", "ZSteps"};

// A component "Pallet" with the pattern container "Slots".
struct PatEdFixture : ::testing::Test {
  PatEdFixture() : component(new rSimResource), container(new rSimPatternContainer) {
    component->SetName("Pallet");
    sim.GetWorld()->AddLastChild(component);
    container->SetName("Slots");
    component->AddFunctionality(container);
  }
  // How many of the pattern's variables the component's parameters hold.
  int PatternVariablesShown() const {
    int n = 0;
    for (const char* name : kPatEdVariables)
      if (component->GetVariableSpace()->Find((std::string("Slots::") + name).c_str())) ++n;
    return n;
  }
  // "list add remove" enabled states as 0/1.
  static std::string Controls(const TFormPatternEdit& e) {
    return std::to_string(e.GetKindBox()->isEnabled()) + std::to_string(e.GetAddButton()->isEnabled()) +
           std::to_string(e.GetRemoveButton()->isEnabled());
  }

  Kinetra sim;
  rSimResource* component;
  rSimPatternContainer* container;
};

TEST_F(PatEdFixture, AddAndRemoveAttachAndDetachAGenericPatternWithItsVariables) {
  TFormPatternEdit editor;
  editor.SetPatternContainer(container);
  ASSERT_EQ(editor.GetKindBox()->count(), 1);
  EXPECT_EQ(editor.GetKindBox()->currentText().toStdString(), "Generic Pattern");
  EXPECT_EQ(Controls(editor), "110");
  EXPECT_EQ(PatternVariablesShown(), 0);

  QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
  ASSERT_NE(dynamic_cast<rGenericPattern*>(container->GetPattern()), nullptr);
  EXPECT_EQ(PatternVariablesShown(), 6);
  EXPECT_EQ(Controls(editor), "001");
  // A second "Add" keeps the pattern the container has.
  rLocationPattern* first = container->GetPattern();
  editor.AddClicked();
  EXPECT_EQ(container->GetPattern(), first);

  QTest::mouseClick(editor.GetRemoveButton(), Qt::LeftButton);
  EXPECT_EQ(container->GetPattern(), nullptr);
  EXPECT_EQ(PatternVariablesShown(), 0);
  EXPECT_EQ(Controls(editor), "110");
  editor.RemoveClicked();
  EXPECT_EQ(container->GetPattern(), nullptr);
}

TEST_F(PatEdFixture, TheEntryPointShowsTheContainersStateModally) {
  container->SetPattern(new rGenericPattern);
  auto saved = TFormPatternEdit::Exec;
  std::string seen;
  TFormPatternEdit::Exec = [&](QDialog* d) {
    auto* e = static_cast<TFormPatternEdit*>(d);
    seen = e->windowTitle().toStdString() + " " + e->GetKindBox()->currentText().toStdString() + " " + Controls(*e);
    e->RemoveClicked();
    return int(QDialog::Accepted);
  };
  EXPECT_FALSE(EditPattern(nullptr, nullptr));
  EXPECT_EQ(seen, "");
  EXPECT_TRUE(EditPattern(nullptr, container));
  TFormPatternEdit::Exec = saved;
  EXPECT_EQ(seen, "Pattern Editor Generic Pattern 001");
  EXPECT_EQ(container->GetPattern(), nullptr);
  EXPECT_EQ(PatternVariablesShown(), 0);
}

}  // namespace

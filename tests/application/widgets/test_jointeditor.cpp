// The joint window: new joints take the first free "Joint_<n>" and are
// adopted by the controller, deleting one renumbers the rest; a name that
// clashes is put back; an invalid limit is posted and never stored; the six
// numbers read their leading number and refuse what makes no motion. The
// joints parameter's button fills the window with its controller.
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editors/rdialogbuttonedits.h"
#include "editors/rexpressionedit.h"
#include "editors/rjointeditor.h"
#include "editortestsupport.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

std::string JointTestS(const QString& s) { return s.toStdString(); }

void JointTestClear(zstest::MessageCollector& m) {
  m.texts.clear();
  m.posted.clear();
}

// A component "Robot" with the parameter "Reach" (500) and a controller
// "Ctrl" holding the named joints, each limited to -Reach .. Reach; the
// window is shown and filled with the controller.
struct JointEditFixture : zsapptest::EditorHost {
  void Build(const std::vector<const char*>& names) {
    component = new rSimResource;
    component->SetName("Robot");
    sim.GetWorld()->AddLastChild(component);
    auto* reach = new rTVariable<double>("Reach");
    reach->SetValue(500.0);
    component->GetVariableSpace()->Add(reach);
    controller = new rSimController;
    controller->SetName("Ctrl");
    for (const char* name : names) {
      auto* j = new rSimJointInfo;
      j->Name = name;
      j->MinValueExpression = "-Reach";
      j->MaxValueExpression = "Reach";
      controller->AddJoint(j);
    }
    component->AddFunctionality(controller);
    controller->Finalize();
    window = std::make_unique<TJointEdit>(&host);
    window->show();
    // Leaving a field needs the focus, which only an active window has.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->SetController(controller);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->JointList()->count(); ++i) out.push_back(JointTestS(window->JointList()->item(i)->text()));
    return out;
  }
  std::vector<std::string> JointNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < controller->JointCount(); ++i) out.push_back(controller->GetJoint(i)->Name.c_str());
    return out;
  }
  void SelectRow(int row) { window->JointList()->item(row)->setSelected(true); }
  bool HasVariable(const char* name) const { return component->GetVariableSpace()->Find(name) != nullptr; }
  // Types over a field and commits with Enter.
  static void TypeEnter(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    Type(edit, text);
    Enter(edit);
  }
  static void TypeEnter(rExpressionEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  bool FieldsEnabled() const {
    return window->NameEdit()->isEnabled() && window->TypeGrp()->isEnabled() && window->MinExpression()->isEnabled() &&
           window->Number(TJointEdit::SettleTimeField)->isEnabled();
  }

  Kinetra sim;
  rSimResource* component = nullptr;
  rSimController* controller = nullptr;
  std::unique_ptr<TJointEdit> window;
};

// A new joint's number skips the names the component's parameters hold.
TEST_F(JointEditFixture, ANewJointsNameSkipsTheParametersNames) {
  Build({});
  auto* taken = new rTVariable<int>("Joint_1");
  component->GetVariableSpace()->Add(taken);
  window->NewJointButton()->click();
  EXPECT_EQ(JointNames(), std::vector<std::string>{"Joint_2"});
}

TEST_F(JointEditFixture, NewJointsTakeTheFirstFreeNumbersAndDeletingRenumbersTheRest) {
  Build({"Joint_1"});
  EXPECT_EQ(JointTestS(window->windowTitle()), "Ctrl: Joints");
  EXPECT_FALSE(FieldsEnabled());
  EXPECT_FALSE(window->DeleteJointButton()->isEnabled());
  ASSERT_TRUE(window->NewJointButton()->isEnabled());

  QTest::mouseClick(window->NewJointButton(), Qt::LeftButton);
  QTest::mouseClick(window->NewJointButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Joint_1", "Joint_2", "Joint_3"}));
  EXPECT_EQ(JointNames(), (std::vector<std::string>{"Joint_1", "Joint_2", "Joint_3"}));
  // The controller adopted them: their values are parameters of the robot.
  EXPECT_TRUE(HasVariable("Joint_2"));
  EXPECT_TRUE(HasVariable("Joint_3"));
  // The new row is selected and its defaults shown.
  ASSERT_EQ(window->GetCurrentJoint(), controller->GetJoint(2));
  EXPECT_TRUE(FieldsEnabled());
  EXPECT_TRUE(window->DeleteJointButton()->isEnabled());
  EXPECT_EQ(JointTestS(window->NameEdit()->text()), "Joint_3");
  EXPECT_EQ(window->TypeIndex(), 0);
  EXPECT_EQ(JointTestS(window->Number(TJointEdit::MaxSpeedField)->text()), "100.000000");
  EXPECT_EQ(JointTestS(window->Number(TJointEdit::MaxDecelField)->text()), "500.000000");

  // A gap is filled first.
  SelectRow(1);
  QTest::mouseClick(window->DeleteJointButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Joint_1", "Joint_3"}));
  EXPECT_EQ(JointNames(), (std::vector<std::string>{"Joint_1", "Joint_3"}));
  EXPECT_FALSE(HasVariable("Joint_2"));
  EXPECT_EQ(controller->GetJoint(1)->GetIndex(), 1);
  EXPECT_EQ(controller->GetJoint(1)->GetOriginalIndex(), 1);
  EXPECT_EQ(window->GetCurrentJoint(), nullptr);
  EXPECT_FALSE(FieldsEnabled());
  EXPECT_TRUE(window->NameEdit()->text().isEmpty());
  QTest::mouseClick(window->NewJointButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Joint_1", "Joint_3", "Joint_2"}));

  // Deleting everything leaves an empty, disabled window.
  for (int k = 0; k < 3; ++k) {
    SelectRow(0);
    QTest::mouseClick(window->DeleteJointButton(), Qt::LeftButton);
  }
  EXPECT_EQ(controller->JointCount(), 0);
  EXPECT_EQ(window->JointList()->count(), 0);
  EXPECT_FALSE(FieldsEnabled());
  EXPECT_TRUE(window->NewJointButton()->isEnabled());
}

TEST_F(JointEditFixture, ANameThatClashesIsPutBackAndAFreeOneRenamesTheJointAndItsParameter) {
  Build({"Joint_1", "Joint_2"});
  SelectRow(0);
  rSimJointInfo* first = controller->GetJoint(0);

  struct Case {
    const char* typed;
    const char* stored;
  };
  // A parameter's name clashes as well: the joint's value is a variable of
  // the component named like the joint.
  const Case cases[] = {{"Joint_2", "Joint_1"}, {"Reach", "Joint_1"}, {"Shoulder", "Shoulder"}, {"Joint_2", "Shoulder"},
                        {"Reach", "Shoulder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeEnter(window->NameEdit(), c.typed);
    EXPECT_EQ(std::string(first->Name.c_str()), c.stored);
    EXPECT_EQ(JointTestS(window->NameEdit()->text()), c.stored);
    EXPECT_EQ(JointTestS(window->JointList()->item(0)->text()), c.stored);
  }
  EXPECT_TRUE(HasVariable("Shoulder"));
  EXPECT_FALSE(HasVariable("Joint_1"));
  int reaches = 0;
  for (int i = 0; i < component->GetVariableSpace()->Count(); ++i)
    if ((*component->GetVariableSpace())[i]->GetName() == "Reach") ++reaches;
  EXPECT_EQ(reaches, 1);

  // The same in place in the list.
  for (const char* taken : {"Shoulder", "Reach"}) {
    window->JointList()->item(1)->setText(taken);
    EXPECT_EQ(JointTestS(window->JointList()->item(1)->text()), "Joint_2");
    EXPECT_EQ(std::string(controller->GetJoint(1)->Name.c_str()), "Joint_2");
  }
  window->JointList()->item(0)->setText("Base");
  EXPECT_EQ(std::string(first->Name.c_str()), "Base");
  EXPECT_EQ(JointTestS(window->NameEdit()->text()), "Base");
}

TEST_F(JointEditFixture, AnInvalidLimitIsPostedAndNeverStored) {
  Build({"Joint_1", "Joint_2"});
  rSimJointInfo* joint = controller->GetJoint(1);
  joint->MinValueExpression = "-Reach*";
  JointTestClear(messages);
  SelectRow(1);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("Robot: joint Joint_2"), std::string::npos) << messages.texts[0];
  EXPECT_EQ(JointTestS(window->MinExpression()->GetExpression()), "-Reach*");

  JointTestClear(messages);
  TypeEnter(window->MinExpression(), "-Reach/");
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(std::string(joint->MinValueExpression.c_str()), "-Reach*");

  // A valid text is stored and the limits follow it.
  JointTestClear(messages);
  TypeEnter(window->MinExpression(), "-Reach/2");
  TypeEnter(window->MaxExpression(), "Reach*2");
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(std::string(joint->MinValueExpression.c_str()), "-Reach/2");
  EXPECT_EQ(std::string(joint->MaxValueExpression.c_str()), "Reach*2");
  EXPECT_DOUBLE_EQ(joint->GetMinValue(), -250.0);
  EXPECT_DOUBLE_EQ(joint->GetMaxValue(), 1000.0);
}

// The leading number of the text is stored as typed, with no range check
// (zero and negative speeds and times, and numbers too large to be finite,
// too).
TEST_F(JointEditFixture, NumbersReadTheirLeadingNumberAsTyped) {
  Build({"Joint_1"});
  rSimJointInfo* joint = controller->GetJoint(0);
  SelectRow(0);
  using F = TJointEdit::NumberField;
  struct Case {
    F field;
    double rSimJointInfo::* value;
    const char* typed;
    double stored;  // afterwards
  };
  const Case cases[] = {
      {F::MaxSpeedField, &rSimJointInfo::MaxSpeed, "250mm/s", 250.0},
      // No leading number reads as 0.
      {F::MaxSpeedField, &rSimJointInfo::MaxSpeed, "abc", 0.0},
      {F::MaxSpeedField, &rSimJointInfo::MaxSpeed, "-5", -5.0},
      {F::MaxSpeedField, &rSimJointInfo::MaxSpeed, "1e999", std::numeric_limits<double>::infinity()},
      {F::MaxAccelField, &rSimJointInfo::MaxAcceleration, "0", 0.0},
      {F::MaxAccelField, &rSimJointInfo::MaxAcceleration, ".5e3x", 500.0},
      {F::MaxDecelField, &rSimJointInfo::MaxDeceleration, "-1", -1.0},
      {F::MaxDecelField, &rSimJointInfo::MaxDeceleration, "-1e999", -std::numeric_limits<double>::infinity()},
      {F::LagTimeField, &rSimJointInfo::LagTime, "-0.1", -0.1},
      {F::LagTimeField, &rSimJointInfo::LagTime, "0.25 s", 0.25},
      {F::LagTimeField, &rSimJointInfo::LagTime, "soon", 0.0},
      {F::SettleTimeField, &rSimJointInfo::SettleTime, "-2", -2.0},
      {F::SettleTimeField, &rSimJointInfo::SettleTime, "1.5", 1.5},
      {F::InitialValueField, &rSimJointInfo::InitialValue, "-30deg", -30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    JointTestClear(messages);
    QLineEdit* edit = window->Number(c.field);
    TypeEnter(edit, c.typed);
    EXPECT_DOUBLE_EQ(joint->*c.value, c.stored);
    EXPECT_TRUE(messages.texts.empty());
  }

  // Leaving a field stores it as Enter does; leaving an untouched one
  // stores nothing, so its rounded text never replaces the value.
  joint->MaxSpeed = 1e-7;
  SelectRow(0);
  window->Number(F::MaxSpeedField)->setFocus();
  window->Number(F::LagTimeField)->setFocus();
  EXPECT_DOUBLE_EQ(joint->MaxSpeed, 1e-7);
  Type(window->Number(F::LagTimeField), "3");
  window->Number(F::SettleTimeField)->setFocus();
  EXPECT_DOUBLE_EQ(joint->LagTime, 3.0);
}

TEST_F(JointEditFixture, TheTypeFollowsTheRadioGroupAndTheRowPicture) {
  Build({"Joint_1"});
  SelectRow(0);
  QTest::mouseClick(window->LinearButton(), Qt::LeftButton);
  EXPECT_EQ(controller->GetJoint(0)->Type, rSimJointInfo::Translational);
  window->JointList()->clearSelection();
  EXPECT_EQ(window->TypeIndex(), -1);
  SelectRow(0);
  EXPECT_EQ(window->TypeIndex(), 1);
  QTest::mouseClick(window->RotaryButton(), Qt::LeftButton);
  EXPECT_EQ(controller->GetJoint(0)->Type, rSimJointInfo::Rotational);
}

TEST_F(JointEditFixture, AConnectedJointListEditsJointsButNeitherAddsNorDeletesThem) {
  Build({"Joint_1"});
  rSimJointExportField field;
  controller->AddExporter(&field);
  window->SetController(controller);
  EXPECT_EQ(JointTestS(window->windowTitle()), "Ctrl: Joints [Connected]");
  EXPECT_FALSE(window->NewJointButton()->isEnabled());
  SelectRow(0);
  EXPECT_TRUE(FieldsEnabled());
  EXPECT_FALSE(window->DeleteJointButton()->isEnabled());
  TypeEnter(window->NameEdit(), "Axis");
  EXPECT_EQ(std::string(controller->GetJoint(0)->Name.c_str()), "Axis");
  window->Button2Click();
  window->Button3Click();
  EXPECT_EQ(JointNames(), std::vector<std::string>{"Axis"});
  controller->RemoveExporter(&field);
}

TEST_F(JointEditFixture, TheJointsButtonFillsTheWindowWithTheBoundController) {
  Build({"Joint_1", "Joint_2"});
  rTReferenceVariable<rSimController> joints("Joints", controller);
  auto* editor = Make<rJointVarEdit>(&joints, "Joints");
  int shown = 0;
  editor->ExecDialog = [&](QDialog* dialog) {
    ++shown;
    auto* form = qobject_cast<TJointEdit*>(dialog);
    EXPECT_EQ(form, editor->GetDialog());
    EXPECT_EQ(form->GetController(), controller);
    EXPECT_EQ(form->JointList()->count(), 2);
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(editor->GetButton(), Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  // Between showings the window holds no controller.
  EXPECT_EQ(editor->GetDialog()->GetController(), nullptr);

  rTVariable<double> other("Other");
  editor->Associate(&other);
  QTest::mouseClick(editor->GetButton(), Qt::LeftButton);
  EXPECT_EQ(shown, 1);
}

}  // namespace

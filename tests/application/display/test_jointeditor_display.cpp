// The joint window of the sample robot, opened from the controller's joints
// parameter over the main window: the robot's six joints listed, the second
// selected with its limits and motion values; a name another joint has,
// typed for the second joint, is refused and the message panel says why.
// Screenshots: "jointeditor-1", "jointeditor-3-takenname".
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

#include "apptestsupport.h"
#include "editors/rdialogbuttonedits.h"
#include "editors/rjointeditor.h"
#include "mainwindow/unitmain.h"
#include "rt/rtpointervariable.h"
#include "scene/rvariablespace.h"
#include "simcontext/rsimcontext.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "toolwindows/rformregistry.h"

namespace {

// The component's parameter that refers to its joint controller.
rTReferenceVariable<rSimController>* JointDisplayJointsParameter(rSimResource* component) {
  rVariableSpace* space = component->GetVariableSpace();
  for (int i = 0; i < space->Count(); ++i)
    if (auto* v = dynamic_cast<rTReferenceVariable<rSimController>*>((*space)[i])) return v;
  return nullptr;
}

// Whether the message panel shows a text that holds every one of parts.
bool JointDisplayPanelShows(std::initializer_list<const char*> parts) {
  QWidget* messages = GetFormByName("FormMessages");
  if (!messages) return false;
  for (QWidget* c : messages->findChildren<QWidget*>()) {
    // One message (a line of the panel) holds them all.
    for (const QString& line : c->property("plainText").toString().split('\n')) {
      bool all = !line.isEmpty();
      for (const char* p : parts) all = all && line.contains(QString::fromUtf8(p));
      if (all) return true;
    }
  }
  return false;
}

class JointEditorDisplay : public zsapptest::SampleWindowTest {
protected:
  // The sample cell opened; its robot's joints parameter and controller.
  void OpenRobot(rTReferenceVariable<rSimController>*& joints, rSimController*& controller) {
    ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", nullptr));
    auto* robot =
        dynamic_cast<rSimResource*>(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Robot1"));
    ASSERT_NE(robot, nullptr);
    joints = JointDisplayJointsParameter(robot);
    ASSERT_NE(joints, nullptr);
    controller = joints->Get();
    ASSERT_NE(controller, nullptr);
  }
};

TEST_F(JointEditorDisplay, TheSampleRobotsJointsOverTheMainWindow) {
  rTReferenceVariable<rSimController>* joints = nullptr;
  rSimController* controller = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenRobot(joints, controller));

  auto* editor = new rJointVarEdit(window.get());
  editor->Associate(joints);
  editor->SetEditLabel("Joints");
  int shown = 0;
  editor->ExecDialog = [&](QDialog* dialog) {
    ++shown;
    auto* form = qobject_cast<TJointEdit*>(dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return int(QDialog::Rejected);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_GE(form->JointList()->count(), 6);
    form->JointList()->item(1)->setSelected(true);
    EXPECT_EQ(form->GetCurrentJoint(), controller->GetJoint(1));
    EXPECT_EQ(form->NameEdit()->text().toStdString(), controller->GetJoint(1)->Name.c_str());
    EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "jointeditor-1").isEmpty());
    EXPECT_FALSE(zsapptest::Screenshot(form, "jointeditor-2-window").isEmpty());
    form->accept();
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(editor->GetButton(), Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  delete editor;
}

TEST_F(JointEditorDisplay, ANameAnotherJointHasIsRefusedAndTheMessagePanelSaysWhy) {
  rTReferenceVariable<rSimController>* joints = nullptr;
  rSimController* controller = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenRobot(joints, controller));
  ASSERT_GE(controller->JointCount(), 2);
  const std::string first = controller->GetJoint(0)->Name.c_str();
  const std::string second = controller->GetJoint(1)->Name.c_str();

  auto* editor = new rJointVarEdit(window.get());
  editor->Associate(joints);
  editor->SetEditLabel("Joints");
  editor->ExecDialog = [&](QDialog* dialog) {
    auto* form = qobject_cast<TJointEdit*>(dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return int(QDialog::Rejected);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    form->JointList()->item(1)->setSelected(true);
    QLineEdit* name = form->NameEdit();
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(first));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text().toStdString(), second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return JointDisplayPanelShows({first.c_str(), "taken"}); }, 5000))
        << "the message panel does not say why the name was refused";
    EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "jointeditor-3-takenname").isEmpty());
    form->accept();
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(editor->GetButton(), Qt::LeftButton);
  EXPECT_EQ(std::string(controller->GetJoint(1)->Name.c_str()), second);
  delete editor;
}

}  // namespace

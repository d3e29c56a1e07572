// The joint window of the sample robot, opened from the controller's joints
// parameter over the main window: the robot's six joints listed, the second
// selected with its limits and motion values. Screenshot: "jointeditor-1".
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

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

namespace {

// The component's parameter that refers to its joint controller.
rTReferenceVariable<rSimController>* JointDisplayJointsParameter(rSimResource* component) {
  rVariableSpace* space = component->GetVariableSpace();
  for (int i = 0; i < space->Count(); ++i)
    if (auto* v = dynamic_cast<rTReferenceVariable<rSimController>*>((*space)[i])) return v;
  return nullptr;
}

using JointEditorDisplay = zsapptest::SampleWindowTest;

TEST_F(JointEditorDisplay, TheSampleRobotsJointsOverTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", nullptr));
  auto* robot = dynamic_cast<rSimResource*>(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Robot1"));
  ASSERT_NE(robot, nullptr);
  rTReferenceVariable<rSimController>* joints = JointDisplayJointsParameter(robot);
  ASSERT_NE(joints, nullptr);
  rSimController* controller = joints->Get();
  ASSERT_NE(controller, nullptr);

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

}  // namespace

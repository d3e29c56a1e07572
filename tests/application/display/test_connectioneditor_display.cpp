// The connection editor of the routed line's switch, opened from the
// switch's ports parameter over the main window: its three ports listed,
// the second selected and shown linked to the middle container's input.
// Screenshots: "connectioneditor-1" (the screen), "connectioneditor-2-window".
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "editors/rconnectioneditor.h"
#include "editors/rinterfacevaredits.h"
#include "editors/robjectpickers.h"
#include "editors/rvariableedit.h"
#include "mainwindow/unitmain.h"
#include "rt/rtpointervariable.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The behaviour's parameter that refers to the behaviour's own ports.
rTReferenceVariable<rFunctionality>* ConnEdDisplayPortsParameter(rFunctionality* f) {
  // Goes by type and not by name: the cast gives null for other kinds of variable, and the first
  // match wins. Without a match the caller gets nullptr and must check for it.
  for (int i = 0; i < f->VariableCount(); ++i)
    if (auto* v = dynamic_cast<rTReferenceVariable<rFunctionality>*>(f->GetVariable(i))) return v;
  return nullptr;
}

using ConnectionEditorDisplay = zsapptest::SampleWindowTest;

TEST_F(ConnectionEditorDisplay, TheRoutedLinesSwitchOverTheMainWindow) {
  // A failed ASSERT inside Open only leaves Open itself. The macro around it ends the test as
  // well, before the window is used.
  ASSERT_NO_FATAL_FAILURE(Open("routedline.rsc", nullptr));
  auto* router =
      dynamic_cast<rSimResource*>(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Router"));
  ASSERT_NE(router, nullptr);
  rFunctionality* sw = router->FindFunctionality("Switch");
  ASSERT_NE(sw, nullptr);
  rTReferenceVariable<rFunctionality>* ports = ConnEdDisplayPortsParameter(sw);
  ASSERT_NE(ports, nullptr);

  // The factory chooses the editor from the variable, so the cast below checks that a ports
  // parameter gets the connection editor. made keeps the ownership and editor only borrows it.
  std::unique_ptr<rVariableEdit> made(rVariableEdit::CreateVarEdit(ports, window.get()));
  auto* editor = dynamic_cast<rConnectionVarEdit*>(made.get());
  ASSERT_NE(editor, nullptr);
  editor->Associate(ports);
  editor->SetEditLabel("Connections");
  int shown = 0;
  // Stands in for running the dialog modally, which would block the test: the handler shows the
  // form, checks it, closes it and returns the result code itself.
  editor->ExecDialog = [&](QDialog* dialog) {
    ++shown;
    auto* form = qobject_cast<TFormConnectionEdit*>(dialog);
    EXPECT_NE(form, nullptr);
    // ASSERT macros return without a value and cannot be used in a lambda that returns int, so an
    // EXPECT is followed by an explicit return.
    if (!form) return int(QDialog::Rejected);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    QTreeWidget* list = form->ListViewConnections();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    if (list->topLevelItemCount() < 2) return int(QDialog::Rejected);
    list->setCurrentItem(list->topLevelItem(1));
    // Rows and connections share their zero-based index: row 1 is GetConnection(1), the port named
    // "Port2".
    EXPECT_EQ(form->GetCurrentConnection(), sw->GetConnection(1));
    EXPECT_EQ(form->EditName()->text().toStdString(), "Port2");
    EXPECT_EQ(form->FunctionalityCombobox()->currentText().toStdString(), "Middle");
    EXPECT_EQ(form->PortComboBox()->currentText().toStdString(), "Input");
    EXPECT_FALSE(zsapptest::SaveScreenshot(zsapptest::GrabScreen(), "connectioneditor-1").isEmpty());
    EXPECT_FALSE(zsapptest::Screenshot(form, "connectioneditor-2-window").isEmpty());
    form->accept();
    return int(QDialog::Accepted);
  };
  QTest::mouseClick(editor->GetButton(), Qt::LeftButton);
  // Counting the calls also guards the expectations inside the handler, which would pass unnoticed
  // if the click never opened the dialog.
  EXPECT_EQ(shown, 1);
}

}  // namespace

#pragma once
// The teach window inside a real main window (offscreen) on the sample robot
// cell, as the teach window's widget tests start from it.
#include <QList>
#include <QListWidget>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "startup/rparameterinfo.h"
#include "teach/unitwex.h"
#include "testsupport.h"

namespace zsapptest {

// The main window (program path in a fresh folder, product "P" with an empty
// section) on samples/robotcell.nwm, the load not counted as a change, with
// the teach window opened, docked and the window shown. TearDown stops the
// simulation and any pending command before the window goes.
class TeachWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    dLogDialog::Default().ClearLog();
    zstest::WriteFile(tmp / "p.ini", "[P]\n");
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    const rUri uri(("file://" + zstest::SamplePath("robotcell.nwm")).c_str());
    ASSERT_TRUE(Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)));
    Manager().ClearWorldModified();
    teach = qobject_cast<TFormWEX*>(window->OpenToolForm("FormWEX"));
    ASSERT_NE(teach, nullptr);
    PrepareTeachWindow();
    window->DockToolForm(teach);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Called once the teach window exists, before it is docked and shown
  // (where a test replaces the window's questions).
  virtual void PrepareTeachWindow() {}
  void TearDown() override {
    if (window) {
      window->GetSimContext()->SetRunning(false);
      Manager().Abort(true);
    }
    window.reset();
    dLogDialog::Default().ClearLog();
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  // The node of that name at or below node, depth first.
  static rSimNode* Find(rSimNode* node, const char* name) { return FindNode(node, name); }
  // The program of the component of that name, null when there is none.
  rWexExecutor* Executor(const char* component) {
    rSimNode* node = Find(window->GetSimContext()->Simulation.GetWorld(), component);
    return node ? dynamic_cast<rWexExecutor*>(node->FindFunctionality("Program")) : nullptr;
  }
  // Binds the teach window to the component's program.
  void Bind(const char* component) {
    rWexExecutor* executor = Executor(component);
    ASSERT_NE(executor, nullptr) << component;
    teach->BindExecutor(executor, false);
    ASSERT_EQ(teach->GetExecutor(), executor);
  }
  // Makes the sequence of the caption current, as a click in the list does.
  void Pick(const char* caption) {
    const QList<QListWidgetItem*> found = teach->Sequences()->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption;
    teach->ListViewSequencesSelectItem(found.front());
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormWEX* teach = nullptr;
};

}  // namespace zsapptest

#pragma once
// The main window shown with the create window in front, as the display
// tests of the modelling frames start: drawn once, and with no node
// selected, so the next feature makes a component as a user's first does.
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "modelling/unitcreate.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "toolwindows/rformregistry.h"

namespace zsapptest {

// Shows window (made with "TabPanel1=FormCreate") and answers its create
// window in form. Call with ASSERT_NO_FATAL_FAILURE.
inline void ShowCreateWindow(TFormMain& window, TFormCreate*& form) {
  window.resize(1400, 900);
  window.show();
  ASSERT_TRUE(WaitUntilDrawn(window, false));
  form = qobject_cast<TFormCreate*>(GetFormByName("FormCreate"));
  ASSERT_NE(form, nullptr);
  rCommandManager& manager = window.GetCommandManager()->GetManager();
  auto* nodes =
      dynamic_cast<rSimNodeSelection*>(manager.GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  ASSERT_NE(nodes, nullptr);
  nodes->SetCurrentNode(nullptr);
}

}  // namespace zsapptest

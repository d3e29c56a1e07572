// The teach window as one of the tabs at the left of the main window, on a
// real display with the sample robot cell: the program billboards show in
// the 3D view only while the teach tab is in front, not while the catalogue
// tab is, and the picks they set leave with them. Screenshots:
// "teachtab-<n>-<stage>".
#include <QDockWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rlayer.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "teach/rwexbillboards.h"
#include "teach/unitwex.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// What a first start of the catalogue and the tab arrangement a user kept
// would bring: cleared, so the tabs start in the order of the ini file.
const char* const kTeachTabKeys[] = {"Moxel.List", "Moxel.RootList", "Moxel.RootNames", "Moxel.ComponentMap",
                                     "Application.Docking"};

class TeachTabDisplay : public zsapptest::SampleWindowTest {
protected:
  void SetUp() override {
    for (const char* key : kTeachTabKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void TearDown() override {
    if (window) window->GetCommandManager()->GetManager().Abort(true);
    SampleWindowTest::TearDown();
    for (const char* form : {"FormBrowser", "FormWEX"}) ClearFormSlot(form);
    for (const char* key : kTeachTabKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  // The dock window's tab is the one in front at the left.
  static bool InFront(QDockWidget* dock) { return dock->isVisible() && !dock->visibleRegion().isEmpty(); }
};

}  // namespace

TEST_F(TeachTabDisplay, ProgramBillboardsShowOnlyWhileTheTeachTabIsInFront) {
  ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", "TabPanel1=FormBrowser\nTabPanel2=FormWEX\n"));
  auto* teach = qobject_cast<TFormWEX*>(GetFormByName("FormWEX"));
  ASSERT_NE(teach, nullptr);
  auto* catalogueDock = window->findChild<QDockWidget*>("DockFormBrowser");
  auto* teachDock = window->findChild<QDockWidget*>("DockFormWEX");
  ASSERT_TRUE(catalogueDock && teachDock);
  rWexBillboards* billboards = teach->Billboards();
  ASSERT_NE(billboards, nullptr);
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  rSelectionPool* pool = window->GetCommandManager()->GetManager().GetSelectionPool();
  auto shown = [&] { return billboards->IsShown() && billboards->GetLayer()->GetVisibility(); };
  auto picksComponents = [&] {
    return pool->GetCurrent() && rString(pool->GetCurrent()->GetClass()) == rSimResourceSelection::ClassID;
  };
  auto shot = [&](const char* name) {
    window->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    zsapptest::Screenshot(window.get(), name);
  };

  // 1. The catalogue, the first tab, is in front at the start: no
  // billboards over the cell.
  ASSERT_TRUE(QTest::qWaitFor([&] { return InFront(catalogueDock) && !InFront(teachDock); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 5000)) << "billboards behind the catalogue tab";
  EXPECT_TRUE(picksComponents());
  shot("teachtab-1-catalogue");

  // 2. The teach tab brought to the front shows them, and picks programs.
  teachDock->raise();
  ASSERT_TRUE(QTest::qWaitFor([&] { return InFront(teachDock); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(); }, 5000)) << "no billboards with the teach tab in front";
  EXPECT_GT(billboards->GetCount(), 0);
  shot("teachtab-2-teach");

  // 3. Back to the catalogue: they go, and so does the pick of programs.
  catalogueDock->raise();
  ASSERT_TRUE(QTest::qWaitFor([&] { return InFront(catalogueDock) && !InFront(teachDock); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 5000)) << "billboards stayed behind the catalogue tab";
  EXPECT_TRUE(picksComponents());
  shot("teachtab-3-catalogue-again");
}

// The developer test window over the real main window: Shift+Ctrl+F10 on the
// 3D view opens it centred over the window, the Render page shows the view's
// pixel planes, and its Wireframe and Shadows boxes change how the view
// draws. Screenshots "testharness-<page>".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "apptestsupport.h"
#include "developer/dlgctestharness.h"
#include "developer/frmtestharness.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// A click on the box itself (a click beside a short caption is no click).
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2)); }

// Gives each test its own main window on a copied sample cell, with the test window looked up by
// its form name. A fatal failure in SetUp skips the test body, so a body can rely on a drawn
// window and a non-null harness.
struct TestHarnessDisplay : ::testing::Test {
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, nullptr, {QString::fromStdString(zstest::SampleCopy(tmp, "cell.nwm"))});
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, true));
    harness = qobject_cast<TfrmTstHarness*>(GetFormByName("frmTstHarness"));
    ASSERT_NE(harness, nullptr);
  }
  void TearDown() override {
    // Dropped before the window goes, so no pointer to a form that may go with it is left behind.
    harness = nullptr;
    window.reset();
  }
  // Brings a page of the window (and of its frame) to the front.
  void ShowPage(const char* name) {
    QWidget* page = harness->findChild<QWidget*>(name);
    ASSERT_NE(page, nullptr) << name;
    // Climbs from the page to the top and selects each tab on the way, because a page can sit in a
    // tab widget that is itself on a page. QTabWidget keeps its pages in an inner stack, so a
    // page's tab widget is its grandparent.
    for (QWidget* w = page; w; w = w->parentWidget())
      if (auto* pages = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        if (pages->indexOf(w) >= 0) pages->setCurrentWidget(w);
    // A widget is visible only if all its ancestors are, so this proves the outer pages too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }));
  }

  // Must stay ahead of the window: members are destroyed in reverse order, so the folder goes
  // last.
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TfrmTstHarness* harness = nullptr;
};

}  // namespace

TEST_F(TestHarnessDisplay, OpensFromTheViewAndSwitchesItsRendering) {
  TCGraphicsFrame* view = window->GetGraphicsFrame();
  rOpenGLPanel* panel = view->GetPanel();
  ASSERT_NE(panel, nullptr);
  rOpenGLTraverser* traverser = view->GetTraverser();
  ASSERT_NE(traverser, nullptr);
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(panel, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return harness->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness));
  EXPECT_EQ(harness->GetTestFrame()->GetGraphicsFrame(), view);
  // The distance is |dx| + |dy|, so being off by 2 pixels each way still passes.
  EXPECT_LE((harness->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 4);
  zsapptest::ScreenshotWith(window.get(), harness, "testharness-old");

  ShowPage("TabRender");
  // The expected numbers come from the panel itself, so the test holds whatever pixel format the
  // driver grants.
  const rOpenGLPanel::Settings& s = panel->GetSettings();
  TdlgCTestHarness* frame = harness->GetTestFrame();
  EXPECT_EQ(frame->findChild<QLineEdit*>("EditColor")->text(), QString::number(s.colorBits));
  EXPECT_EQ(frame->findChild<QLineEdit*>("EditDepth")->text(), QString::number(s.depthBits));
  EXPECT_EQ(frame->findChild<QLineEdit*>("EditStencil")->text(), QString::number(s.stencilBits));
  EXPECT_EQ(frame->findChild<QLineEdit*>("EditAccu")->text(), QString::number(s.accumBits));

  auto* wireframe = frame->findChild<QCheckBox*>("CheckWireframe");
  ClickBox(wireframe);
  // The mode is checked together with the main window's action, as the box must keep both in step:
  // 1 with ShadingWireframe, then 64 with Smooth1 after the second click.
  EXPECT_EQ(traverser->GetShadingMode(), 1);
  EXPECT_TRUE(window->findChild<QAction*>("ShadingWireframe")->isChecked());
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::ScreenshotWith(window.get(), harness, "testharness-render-wireframe");
  ClickBox(wireframe);
  EXPECT_EQ(traverser->GetShadingMode(), 64);
  EXPECT_TRUE(window->findChild<QAction*>("Smooth1")->isChecked());

  auto* shadows = frame->findChild<QCheckBox*>("CheckShadows");
  EXPECT_EQ(shadows->isChecked(), traverser->shadows != 0);
  // Kept as the raw byte, not as a bool, so the last check proves that two clicks restore the
  // exact value.
  const unsigned char before = traverser->shadows;
  ClickBox(shadows);
  EXPECT_NE(traverser->shadows, before);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::ScreenshotWith(window.get(), harness, "testharness-render-shadows");
  ClickBox(shadows);
  EXPECT_EQ(traverser->shadows, before);

  for (const char* page : {"TabMemory", "TabCommands", "TabModules"}) {
    ShowPage(page);
    if (QString(page) == "TabModules") harness->RefreshLists();
    // mid(3) cuts off "Tab", so "TabMemory" is saved as "testharness-memory".
    zsapptest::ScreenshotWith(window.get(), harness, QString("testharness-") + QString(page).mid(3).toLower());
  }
  harness->hide();
}

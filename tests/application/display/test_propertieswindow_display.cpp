// The parameter window docked in the main window beside the 3D view of the
// sample cell: selecting the infeed conveyor shows its name, material and
// parameters, and typing a new length that rebuilds it lifts its belt in
// the view.
// A rebuilt geometry shows at once too.
// Screenshots: "properties-1-selected", "properties-2-rebuilt".
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rmaterialpicker.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rvariableedit.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "rt/rtvariable.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rqthooks.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitproperties.h"
#include "view3d/rcgraphicsframe.h"

namespace {

rSimResource* PropDisplayFind(rSimNode* node, const char* name) {
  const char* own = node->GetName(nullptr);
  if (own && std::string(own) == name) return dynamic_cast<rSimResource*>(node);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimResource* hit = PropDisplayFind(c, name)) return hit;
  return nullptr;
}

// How many pixels of two pictures of the same size differ.
int PropDisplayChangedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int changed = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) ++changed;
  return changed;
}

TEST(PropertiesDisplay, DockedBesideTheViewAnEditThatRebuildsTheConveyorChangesItsShape) {
  zstest::TempDir tmp;
  // Real boxes for this test only: a later test of the process must not meet
  // a modal box nobody answers.
  struct QtHooksScope {
    QtHooksScope() { InstallQtHooks(); }
    ~QtHooksScope() { RemoveQtHooks(); }
  } hooks;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
      tmp, "TabPanel1=FormProperties\n", {QString::fromStdString(zstest::SampleCopy(tmp, "cell.nwm"))});
  TFormMain& w = *window;
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  auto* form = qobject_cast<TFormProperties*>(GetFormByName("FormProperties"));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(w.findChild<QDockWidget*>("DockFormProperties"), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && form->width() >= 200; }, 10000));

  rSimResource* infeed = PropDisplayFind(w.GetSimContext()->Simulation.GetWorld(), "Infeed");
  ASSERT_NE(infeed, nullptr);
  // The belt stands at a height that follows the conveyor's length (350 at
  // the sample's 2000), and a change of the length rebuilds the conveyor.
  rFeatureNode* belt = infeed->FindNamedFeature("Belt");
  ASSERT_NE(belt, nullptr);
  ASSERT_TRUE(belt->SetParameter("Transform", "Tz(Length * 0.175)"));
  rVariable* length = infeed->GetVariableSpace()->Find("Length");
  ASSERT_NE(length, nullptr);
  length->SetFlags(rVariable::DefaultFlags | rVariable::Rebuild | rVariable::Update);

  auto* resources = dynamic_cast<rSimResourceSelection*>(
      w.GetCommandManager()->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(infeed);
  rPropertyTabControl* tabs = form->PropertyTabControl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->isVisible(); }, 5000));
  EXPECT_EQ(tabs->GetTabBar()->tabText(0), "General");
  EXPECT_EQ(tabs->GetNameEdit()->GetEdit()->text(), "Infeed");
  EXPECT_TRUE(tabs->GetMaterialPicker()->isVisible());
  rVariableEdit* editor = tabs->FindEditor(length);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_GT(editor->width(), 150);

  rOpenGLPanel* panel = w.GetGraphicsFrame()->GetPanel();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "properties-1-selected").isEmpty());
  const QImage before = panel->grabFramebuffer();

  auto* field = editor->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, "6000");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 6000.0);
  EXPECT_TRUE(infeed->IsUnique());

  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage after = panel->grabFramebuffer();
  EXPECT_FALSE(zsapptest::Screenshot(&w, "properties-2-rebuilt").isEmpty());
  // The belt rose by 700: a good part of the view changed.
  EXPECT_GT(PropDisplayChangedPixels(before, after), 2000);
  w.GetCommandManager()->GetManager().Abort(true);
  window.reset();
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

// The belt's box is as long as the conveyor's length parameter: typing a
// longer length rebuilds the box, and the view draws the new box at once.
// Screenshots: "properties-3-box-before", "properties-4-box-longer".
TEST(PropertiesDisplay, AnEditThatRebuildsAGeometryShowsTheNewGeometryAtOnce) {
  zstest::TempDir tmp;
  struct QtHooksScope {
    QtHooksScope() { InstallQtHooks(); }
    ~QtHooksScope() { RemoveQtHooks(); }
  } hooks;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
      tmp, "TabPanel1=FormProperties\n", {QString::fromStdString(zstest::SamplePath("cell.nwm"))});
  TFormMain& w = *window;
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  auto* form = qobject_cast<TFormProperties*>(GetFormByName("FormProperties"));
  ASSERT_NE(form, nullptr);

  rSimResource* infeed = PropDisplayFind(w.GetSimContext()->Simulation.GetWorld(), "Infeed");
  ASSERT_NE(infeed, nullptr);
  auto* length = new rTVariable<double>("BeltLength");
  length->SetValue(1960.0);
  length->SetFlags(rVariable::DefaultFlags | rVariable::Rebuild);
  infeed->GetVariableSpace()->Add(length);
  rFeatureNode* surface = infeed->FindNamedFeature("BeltSurface");
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->SetParameter("Length", "BeltLength"));
  infeed->EvaluateNodeTree(true);
  w.RequestRender(false);

  auto* resources = dynamic_cast<rSimResourceSelection*>(
      w.GetCommandManager()->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(infeed);
  rPropertyTabControl* tabs = form->PropertyTabControl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->isVisible(); }, 5000));
  rVariableEdit* editor = tabs->FindEditor(length);
  ASSERT_NE(editor, nullptr);
  auto* field = editor->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);

  rOpenGLPanel* panel = w.GetGraphicsFrame()->GetPanel();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "properties-3-box-before").isEmpty());
  const QImage before = panel->grabFramebuffer();

  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, "3000");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(length->GetValue(), 3000.0);

  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage after = panel->grabFramebuffer();
  EXPECT_FALSE(zsapptest::Screenshot(&w, "properties-4-box-longer").isEmpty());
  // A metre more of dark belt along the conveyor.
  EXPECT_GT(PropDisplayChangedPixels(before, after), 2000);
  w.GetCommandManager()->GetManager().Abort(true);
  window.reset();
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

}  // namespace

// A component modelled in the create window docked in the real main window,
// as a user builds it: with nothing selected "Block" asks and makes the
// component "Name"; a link is added from the node tree, a cylinder is made
// under it, collapsed into plain geometry and one of its faces extruded, and
// a polyline drawn over three of its corners clicked in the view, and the
// cylinder sliced in two by a plane turned in the parameter bar after
// "Slice Feature" from the feature tree's menu; a
// container behaviour and a Real parameter with a range are added, the
// behaviour is dragged onto the component and the component's block from
// the feature tree onto the link, and the component is saved, the
// world cleared and the file loaded back with the same tree.
// Screenshots: "create-1-extruded", "create-1-geometry", "create-1-polyline",
// "create-1-sliceplane", "create-1-sliced",
// "create-2-nodedialog", "create-3-behavior", "create-3-featuredropped",
// "create-4-parameter",
// "create-5-loaded".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rvalueedit.h"
#include "editortestsupport.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodepropertiesdialog.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/rparameterframe.h"
#include "modelling/unitcreate.h"
#include "ropenglpanel.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitdynabar.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The node tree as text: "name(children)".
std::string CreateDisplayShape(QTreeWidgetItem* item) {
  std::string out = item->text(0).toStdString();
  if (!item->childCount()) return out;
  out += "(";
  for (int i = 0; i < item->childCount(); ++i) out += (i ? " " : "") + CreateDisplayShape(item->child(i));
  return out + ")";
}

// Runs the fly-out's entry of that caption, as a pick from its menu does.
void CreateDisplayRun(TFormCreate* form, const char* button, const char* caption) {
  auto* flyOut = form->findChild<rCmdFlyOutButton*>(button);
  ASSERT_NE(flyOut, nullptr) << button;
  ASSERT_TRUE(flyOut->isEnabled()) << button;
  for (QAction* entry : flyOut->GetMenu()->actions())
    if (entry->text() == caption) {
      ASSERT_TRUE(entry->isEnabled()) << caption;
      flyOut->MenuClick(entry);
      return;
    }
  FAIL() << "no entry " << caption;
}

// The root feature of the node's class holds the feature (or one above it).
bool CreateDisplayHolds(rSimNode* node, rFeatureNode* feature) {
  return node && feature && node->Class() && feature->GetRootFeature() == node->Class()->GetRootFeature();
}

// The feature of that name anywhere below the node's root feature.
rFeatureNode* CreateDisplayFind(rSimNode* node, const char* name) {
  if (!node || !node->Class()) return nullptr;
  std::vector<rFeatureNode*> open{node->Class()->GetRootFeature()};
  while (!open.empty()) {
    rFeatureNode* f = open.back();
    open.pop_back();
    if (!f) continue;
    if (f->GetName() == name) return f;
    for (rFeatureNode* c = f->GetFirstChild(); c; c = c->GetNextSibling()) open.push_back(c);
  }
  return nullptr;
}

// Clicks three corners of the geometry feature's first mesh with
// "Create Line/Polyline" and ends with Enter: the feature then holds a line
// set whose polyline runs through those corners.
void CreateDisplayPolyline(TFormMain* window, TFormCreate* form, rGeoFeature* feature, rSimNode* node) {
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  r3dWindowData& view = frame->GetWindowData();
  auto* mesh = dynamic_cast<rPolyMesh*>(feature->GetGeometry().GetSet(0));
  ASSERT_NE(mesh, nullptr);
  auto* button = form->findChild<rCommandToolButton*>("rCommandToolButtonLineCreate");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->Click();
  auto* create = dynamic_cast<rLineCreateCommand*>(manager.ResolveCommand("geoLineCreate"));
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(create->IsActive());
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));

  // The shown copy of the mesh, and for each corner that can be clicked a
  // window point near its image that picks it.
  rGeoContainer* shown = feature->GetRootFeature()->GetGeometry();
  rPolyMesh* copy = nullptr;
  for (int i = 0; shown && i < shown->Count(); ++i)
    if (shown->GetSet(i)->GetLinkedSet() == mesh) copy = dynamic_cast<rPolyMesh*>(shown->GetSet(i));
  ASSERT_NE(copy, nullptr);
  const rMatrix nodeWorld = node->Transform()->GetWorldMatrix();
  std::vector<int> clickable;
  std::vector<QPoint> at;
  for (int i = 0; i < copy->PointCount(); ++i) {
    double x = -1, y = -1;
    if (!view.WorldToWindow(nodeWorld.Transform(copy->GetPoint(i)->position), x, y)) continue;
    const QPoint image(int(std::lround(x)), int(std::lround(y)));
    if (!panel->rect().adjusted(10, 10, -10, -10).contains(image)) continue;
    bool found = false;
    for (int r = 0; r < 6 && !found; r += 2)
      for (QPoint d : {QPoint(r, 0), QPoint(-r, 0), QPoint(0, r), QPoint(0, -r), QPoint(r, r), QPoint(-r, -r),
                       QPoint(r, -r), QPoint(-r, r)}) {
        rHitInfo hit;
        if (create->StartPick(&view, image.x() + d.x(), image.y() + d.y(), hit) && hit.GetGeoSet() == copy &&
            hit.GetPrimitive() == i) {
          clickable.push_back(i);
          at.push_back(image + d);
          found = true;
          break;
        }
      }
  }
  // The three the farthest apart on the screen, so that the polyline shows.
  std::vector<int> corners;
  std::vector<QPoint> spots;
  int best = -1;
  const int n = int(clickable.size());
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c) {
        const int around = (at[a] - at[b]).manhattanLength() + (at[b] - at[c]).manhattanLength() +
                           (at[c] - at[a]).manhattanLength();
        if (around <= best) continue;
        best = around;
        corners = {clickable[a], clickable[b], clickable[c]};
        spots = {at[a], at[b], at[c]};
      }
  ASSERT_EQ(corners.size(), 3u) << "no three corners of the mesh can be clicked";
  for (const QPoint& at : spots) {
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
  }
  EXPECT_EQ(create->GetPoints().size(), 3u);
  QTest::keyClick(panel, Qt::Key_Return);
  EXPECT_FALSE(create->IsActive());
  rLineSet* lines = nullptr;
  for (int i = 0; i < feature->GetGeometry().Count() && !lines; ++i)
    lines = dynamic_cast<rLineSet*>(feature->GetGeometry().GetSet(i));
  ASSERT_NE(lines, nullptr) << "no line set was made";
  ASSERT_EQ(lines->LineCount(), 1);
  const rLine* line = lines->GetLine(0);
  ASSERT_EQ(line->PointCount(), 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(line->GetPoint(k)->position, mesh->GetPoint(corners[std::size_t(k)])->position) << k;
}

// "Slice Feature" from the feature tree's menu on the feature: the plane's
// frame stands at the feature's centre with the translate and rotate
// handles, the parameter bar's Translate and Rotate strips show it, a turn
// typed into the Rotate strip tilts the plane, and Enter in the view cuts
// the feature in two. Answers the new feature in made.
void CreateDisplaySlice(TFormMain* window, TFormCreate* form, rGeoFeature* feature, rGeoFeature** made) {
  TFrameFeature* features = form->FrameFeature();
  QTreeWidgetItem* item = features->ItemOf(feature);
  ASSERT_NE(item, nullptr);
  features->FeatureView->scrollToItem(item);
  ASSERT_TRUE(features->FillContextMenu(features->FeatureView->visualItemRect(item).center()));
  QAction* slice = nullptr;
  for (QAction* a : features->CommandActions())
    if (a->text() == "Slice Feature") slice = a;
  ASSERT_NE(slice, nullptr);
  ASSERT_TRUE(slice->isEnabled());
  slice->trigger();
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  auto* command = dynamic_cast<rFeatureClipCommand*>(manager.ResolveCommand("geoClipDivideFeature"));
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->IsActive());
  auto* bar = qobject_cast<TFormDynaBar*>(GetFormByName("FormDynaBar"));
  ASSERT_NE(bar, nullptr);
  auto* move = bar->findChild<QWidget*>("PanelMove");
  auto* turn = bar->findChild<QWidget*>("PanelRotate");
  ASSERT_TRUE(move && turn);
  EXPECT_TRUE(QTest::qWaitFor([&] { return move->isVisible() && turn->isVisible(); }, 5000));
  // Under any family B turns about Y: the normal tilts from +Z towards +X.
  auto* b = bar->findChild<rValueEdit*>("RotB");
  ASSERT_NE(b, nullptr);
  b->selectAll();
  QTest::keyClicks(b, "30");
  QTest::keyClick(b, Qt::Key_Return);
  const rVector n = command->GetSliceNormal();
  EXPECT_NEAR(n.x, 0.5, 1e-9);
  EXPECT_NEAR(n.y, 0.0, 1e-9);
  EXPECT_NEAR(n.z, std::sqrt(3.0) / 2.0, 1e-9);
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  // Both strips show whole above the view.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const int top = panel->mapTo(window, QPoint(0, 0)).y();
        return move->mapTo(window, QPoint(0, move->height())).y() <= top &&
               turn->mapTo(window, QPoint(0, turn->height())).y() <= top;
      },
      5000));
  window->RequestRender(false);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window, "create-1-sliceplane");
  const int before = feature->GetParent()->GetChildCount();
  QTest::keyClick(panel, Qt::Key_Return);
  EXPECT_FALSE(command->IsActive());
  EXPECT_FALSE(move->isVisible());
  EXPECT_FALSE(turn->isVisible());
  EXPECT_EQ(feature->GetParent()->GetChildCount(), before + 1);
  *made = dynamic_cast<rGeoFeature*>(feature->GetNextSibling());
  ASSERT_NE(*made, nullptr);
  EXPECT_NE(features->ItemOf(*made), nullptr) << "the feature tree does not show the new feature";
}

TEST(CreateWindowDisplay, AComponentBuiltInTheWindowIsSavedAndLoadedBackTheSame) {
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  auto window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormCreate\n");
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  auto* form = qobject_cast<TFormCreate*>(GetFormByName("FormCreate"));
  ASSERT_NE(form, nullptr);
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  auto* nodes =
      dynamic_cast<rSimNodeSelection*>(manager.GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  ASSERT_NE(nodes, nullptr);
  TFrameHierarchy* tree = form->FrameHierarchy();
  // The dialogs the frames open after a creation are closed at once.
  form->FrameFeature()->RunDialog = [](QDialog&) { return 1; };
  form->FrameFunctionality()->RunDialog = [](QDialog&) { return 1; };
  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();

  // Nothing selected: "Block" asks, and OK makes the component "Name".
  nodes->SetCurrentNode(nullptr);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
  ASSERT_NO_FATAL_FAILURE(CreateDisplayRun(form, "rCmdFlyOutButtonFeatures", "Block"));
  ASSERT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(std::string(dLogDialog::Default().Log()[0].caption.c_str()), "Create New Component");
  auto* component = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Name"));
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(CreateDisplayHolds(component, component->FindNamedFeature("Block")));

  // A link from the node tree's menu; its dialog opens at once.
  ASSERT_EQ(tree->GetResource(), component);
  ASSERT_NE(tree->ItemOf(component), nullptr);
  tree->SetMenuItem(tree->ItemOf(component));
  tree->ExecNodeDialog = [&](QDialog* dialog) {
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    zsapptest::ScreenshotWith(window.get(), dialog, "create-2-nodedialog");
    return 1;
  };
  tree->NewLink1Click();
  auto* link = dynamic_cast<rSimLink*>(zsapptest::FindNode(component, "Link1"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(nodes->GetCurrentNode(), link);

  // A cylinder under the link, collapsed into plain geometry, and one of its
  // faces extruded.
  ASSERT_NO_FATAL_FAILURE(CreateDisplayRun(form, "rCmdFlyOutButtonFeatures", "Cylinder"));
  EXPECT_TRUE(CreateDisplayHolds(link, component->FindNamedFeature("Cylinder")));
  auto* collapse = form->findChild<rCommandToolButton*>("rCommandToolButtonEditable");
  ASSERT_NE(collapse, nullptr);
  collapse->Click();
  auto* cylinder = dynamic_cast<rGeoFeature*>(component->FindNamedFeature("Cylinder"));
  ASSERT_NE(cylinder, nullptr) << "the cylinder was not collapsed";
  EXPECT_TRUE(CreateDisplayHolds(link, cylinder));
  ASSERT_GT(cylinder->GetGeometry().Count(), 0);
  auto* mesh = dynamic_cast<rPolyMesh*>(cylinder->GetGeometry().GetSet(0));
  ASSERT_NE(mesh, nullptr);
  const int faces = mesh->PolygonCount();
  int extrudedFaces = 0;
  // One geometry feature selected: the face tool bar is on.
  auto* extrude = form->findChild<rCommandToolButton*>("rCommandToolButtonPolygonExtrude");
  ASSERT_NE(extrude, nullptr);
  EXPECT_TRUE(extrude->isEnabled());
  rSelectionPool* pool = manager.GetSelectionPool();
  auto* polygons = dynamic_cast<rPolygonSelection*>(pool->GetSelectionClass(rPolygonSelection::ClassID));
  ASSERT_NE(polygons, nullptr);
  ASSERT_TRUE(polygons->ClearAndAddItem(mesh, 0));
  pool->SetCurrent(polygons);
  extrude->Click();
  EXPECT_GT(mesh->PolygonCount(), faces) << "no face was extruded";
  extrudedFaces = mesh->PolygonCount();
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-1-extruded");
  polygons->Clear();
  pool->SetCurrent(pool->GetSelectionClass(rFeatureSelection::ClassID));
  form->PageControl()->setCurrentIndex(0);
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-1-geometry");

  // "Create Line/Polyline" draws a polyline over three corners of the
  // cylinder clicked in the view; Enter ends it.
  ASSERT_NO_FATAL_FAILURE(CreateDisplayPolyline(window.get(), form, cylinder, link));
  form->PageControl()->setCurrentIndex(0);
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-1-polyline");

  // The cylinder sliced in two by a tilted plane through its centre.
  rGeoFeature* sliced = nullptr;
  ASSERT_NO_FATAL_FAILURE(CreateDisplaySlice(window.get(), form, cylinder, &sliced));
  ASSERT_GT(cylinder->GetGeometry().Count(), 0);
  ASSERT_GT(sliced->GetGeometry().Count(), 0);
  auto* cylinderHalf = dynamic_cast<rPolyMesh*>(cylinder->GetGeometry().GetSet(0));
  auto* slicedHalf = dynamic_cast<rPolyMesh*>(sliced->GetGeometry().GetSet(0));
  ASSERT_TRUE(cylinderHalf && slicedHalf);
  const int cylinderFaces = cylinderHalf->PolygonCount();
  const int slicedFaces = slicedHalf->PolygonCount();
  EXPECT_GE(cylinderFaces + slicedFaces, extrudedFaces + 2) << "the halves have no caps";
  const std::string slicedName = sliced->GetName().c_str();
  // The new part alone selected and a face of it picked: the view shows
  // that part in its colour, the rest grey.
  auto* featureSelection = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  ASSERT_NE(featureSelection, nullptr);
  ASSERT_EQ(featureSelection->Count(), 2) << "the slice selects both parts";
  featureSelection->ClearAndAddFeature(sliced);
  ASSERT_TRUE(polygons->ClearAndAddItem(slicedHalf, 0));
  pool->SetCurrent(polygons);
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-1-sliced");
  polygons->Clear();
  pool->SetCurrent(pool->GetSelectionClass(rFeatureSelection::ClassID));

  // A container on the link.
  form->PageControl()->setCurrentIndex(1);
  ASSERT_NO_FATAL_FAILURE(CreateDisplayRun(form, "rCmdFlyOutButtonContainers", "Component Container"));
  ASSERT_NE(link->Functionalities().head, nullptr);
  rFunctionality* container = link->Functionalities().tail;
  EXPECT_EQ(std::string(container->GetTypeName()), "rSimContainer");
  zsapptest::Screenshot(window.get(), "create-3-behavior");

  // The container is dragged from the list onto the component.
  TFrameFunctionality* behaviours = form->FrameFunctionality();
  QTreeWidgetItem* row = behaviours->RowOf(container);
  ASSERT_NE(row, nullptr);
  behaviours->ListViewFunctionalities->setCurrentItem(row);
  behaviours->ListViewFunctionalitiesSelectItem(row, true);
  ASSERT_EQ(form->DraggedBehaviour(), container);
  ASSERT_TRUE(form->FrameHierarchy1NodeViewDragOver(behaviours->ListViewFunctionalities, tree->ItemOf(component)));
  form->FrameHierarchy1NodeViewDragDrop(behaviours->ListViewFunctionalities, tree->ItemOf(component));
  EXPECT_EQ(container->GetNode(), component);
  EXPECT_EQ(link->Functionalities().head, nullptr);

  // The component's "Block" is dragged from the feature tree onto the link:
  // it lands under the link's root feature and leaves the component's.
  nodes->SetCurrentNode(component);
  form->PageControl()->setCurrentIndex(0);
  TFrameFeature* features = form->FrameFeature();
  rFeatureNode* block = component->FindNamedFeature("Block");
  ASSERT_NE(block, nullptr);
  QTreeWidgetItem* blockItem = features->ItemOf(block);
  ASSERT_NE(blockItem, nullptr) << "the feature tree does not show the component's features";
  features->FeatureView->setCurrentItem(blockItem);
  features->FeatureViewClick();
  ASSERT_EQ(form->DraggedFeature(), block);
  ASSERT_TRUE(form->FrameHierarchy1NodeViewDragOver(features->FeatureView, tree->ItemOf(link)));
  form->FrameHierarchy1NodeViewDragDrop(features->FeatureView, tree->ItemOf(link));
  EXPECT_EQ(CreateDisplayFind(component, "Block"), nullptr) << "the dragged feature stayed";
  block = CreateDisplayFind(link, "Block");
  ASSERT_NE(block, nullptr) << "the dragged feature was lost";
  EXPECT_EQ(nodes->GetCurrentNode(), link);
  EXPECT_NE(features->ItemOf(block), nullptr) << "the feature tree does not show the link's features";
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-3-featuredropped");

  // A Real parameter with a range 0 .. 10.
  nodes->SetCurrentNode(component);
  form->PageControl()->setCurrentIndex(2);
  TFrameVariable* parameters = form->FrameVariable();
  ASSERT_EQ(parameters->GetResource(), component);
  parameters->RunDialog = [&](QDialog& dialog) {
    for (QAbstractButton* b : parameters->ConstraintButtons->buttons())
      if (b->text() == "Range") b->setChecked(true);
    parameters->ConstraintsClick();
    parameters->MinEdit->setText("0");
    parameters->MinEditExit();
    parameters->MaxEdit->setText("10");
    parameters->MaxEditExit();
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    zsapptest::ScreenshotWith(window.get(), &dialog, "create-4-parameter");
    return 1;
  };
  parameters->Real1Click();
  rVariable* real = component->GetVariableSpace()->Find("Real_1");
  ASSERT_NE(real, nullptr);
  const std::string realType = real->GetTypeName();

  // Saved, cleared and loaded back: the same tree, features, behaviour and
  // parameter.
  const std::string file = tmp / "made.nwm";
  ASSERT_TRUE(manager.Execute(
      "simSaveComponent", 0,
      new rTEventParam3<const rUri&, rSimResource*, bool>(rUri::FromLocalPath(file.c_str()), component, false)));
  ASSERT_TRUE(manager.Execute("simClearWorld", 0, nullptr));
  ASSERT_EQ(zsapptest::FindNode(world, "Name"), nullptr);
  const rUri uri = rUri::FromLocalPath(file.c_str());
  ASSERT_TRUE(manager.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)));
  auto* loaded = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Name"));
  ASSERT_NE(loaded, nullptr);
  nodes->SetCurrentNode(loaded);
  ASSERT_EQ(tree->GetResource(), loaded);
  ASSERT_EQ(tree->NodeView()->topLevelItemCount(), 1);
  EXPECT_EQ(CreateDisplayShape(tree->NodeView()->topLevelItem(0)), "Name(Link1)");
  rSimNode* loadedLink = zsapptest::FindNode(loaded, "Link1");
  EXPECT_NE(CreateDisplayFind(loadedLink, "Block"), nullptr);
  EXPECT_EQ(CreateDisplayFind(loaded, "Block"), nullptr);
  auto* loadedCylinder = dynamic_cast<rGeoFeature*>(loaded->FindNamedFeature("Cylinder"));
  EXPECT_TRUE(CreateDisplayHolds(loadedLink, loadedCylinder));
  if (loadedCylinder && loadedCylinder->GetGeometry().Count() > 0)
    if (auto* loadedMesh = dynamic_cast<rPolyMesh*>(loadedCylinder->GetGeometry().GetSet(0))) {
      EXPECT_EQ(loadedMesh->PolygonCount(), cylinderFaces);
    }
  // The part the slice made is saved beside it.
  auto* loadedSliced = dynamic_cast<rGeoFeature*>(loaded->FindNamedFeature(slicedName.c_str()));
  ASSERT_NE(loadedSliced, nullptr);
  EXPECT_EQ(loadedSliced->GetParent(), loadedCylinder ? loadedCylinder->GetParent() : nullptr);
  ASSERT_GT(loadedSliced->GetGeometry().Count(), 0);
  auto* loadedHalf = dynamic_cast<rPolyMesh*>(loadedSliced->GetGeometry().GetSet(0));
  ASSERT_NE(loadedHalf, nullptr);
  EXPECT_EQ(loadedHalf->PolygonCount(), slicedFaces);
  ASSERT_NE(loaded->Functionalities().tail, nullptr);
  EXPECT_EQ(std::string(loaded->Functionalities().tail->GetTypeName()), "rSimContainer");
  rVariable* loadedReal = loaded->GetVariableSpace()->Find("Real_1");
  ASSERT_NE(loadedReal, nullptr);
  EXPECT_EQ(std::string(loadedReal->GetTypeName()), realType);
  form->PageControl()->setCurrentIndex(0);
  window->RequestRender(false);
  zsapptest::Screenshot(window.get(), "create-5-loaded");
  window.reset();
}

}  // namespace

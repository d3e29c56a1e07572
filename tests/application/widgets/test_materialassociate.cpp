// The material assignment window in a real main window (offscreen): what it
// lists, the material note, the commands it starts and aborts, and what a
// pick changes for each selection class (face, set, feature), removal
// included; geometry of a feature not being edited and an assignment
// without a current material are refused.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QString>
#include <QListWidget>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "mainwindow/unitmain.h"
#include "materials/unitmaterialassociate.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmatreader.h"
#include "toolwindows/rformregistry.h"

namespace {

rPolyMesh* MatAssocTwoFaces(const char* name) {
  auto* m = new rPolyMesh();
  m->SetName(name);
  for (int k = 0; k < 2; ++k) {
    rPolygon* p = m->NewPolygon();
    p->AddVertex(m->AddPoint(0, 0, k));
    p->AddVertex(m->AddPoint(10, 0, k));
    p->AddVertex(m->AddPoint(0, 10, k));
  }
  m->Update(true);
  return m;
}

// Records the notes and messages posted on the main message context.
struct MatAssocMessages {
  MatAssocMessages() {
    context.MakeCurrent();
    Connect(context.GetMessageEvent(), this, &MatAssocMessages::Posted, &client);
  }
  void Posted(rMessageContext*, rMessage* m) { texts.push_back(m->GetText().c_str()); }
  std::string Last() const { return texts.empty() ? std::string() : texts.back(); }
  rMessageContext context{"materials"};
  rEventClient client;
  std::vector<std::string> texts;
};

struct MaterialAssociate : ::testing::Test {
  MaterialAssociate() {
    rMatReader::Clear();
    steel = rMatReader::NewMaterial("Steel");
    rMatReader::NewMaterial("#Internal");
    rMatReader::NewMaterial("Secret")->SetHidden(true);
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormMaterialAssociate*>(GetFormByName("FormMaterialAssociate"));
    form->AskMaterialNote = [this](bool& dontShow) {
      ++notes;
      dontShow = tickNote;
      return true;
    };
    BuildTree();
  }
  ~MaterialAssociate() override {
    form->hide();
    features()->Clear();
    rMatReader::Clear();
  }

  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSelectionPool* Pool() { return Manager().GetSelectionPool(); }
  rFeatureSelection* features() {
    return dynamic_cast<rFeatureSelection*>(Pool()->GetSelectionClass(rFeatureSelection::ClassID));
  }

  // Root: a geometry feature with two faces and a box; evaluated into the
  // root's container.
  void BuildTree() {
    geo = new rGeoFeature();
    geo->SetName("Shell");
    geo->AddMesh(MatAssocTwoFaces("faces"));
    root.AddLastChild(geo);
    box = new rPrimitiveBoxFeature();
    box->SetName("Box");
    box->SetParameter("Length", "10");
    box->SetParameter("Width", "10");
    box->SetParameter("Height", "10");
    root.AddLastChild(box);
    root.SetGeometry(&placed);
    root.TraverseSetVariableSpace(&space);
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  rGeoSet* PlacedOf(rFeatureNode* feature) {
    for (int i = 0; i < placed.Count(); ++i)
      if (placed.GetSet(i)->GetFeatureObject() == feature) return placed.GetSet(i);
    return nullptr;
  }

  zstest::TempDir tmp;
  rMaterial* steel = nullptr;
  std::unique_ptr<TFormMain> window;
  TFormMaterialAssociate* form = nullptr;
  int notes = 0;
  bool tickNote = false;
  rVariableSpace space;
  rGeoContainer placed;
  rRootFeature root;
  rGeoFeature* geo = nullptr;
  rPrimitiveBoxFeature* box = nullptr;
};

}  // namespace

TEST_F(MaterialAssociate, ListsTheLibraryAndStartsAssigningWhenShown) {
  rEnvironment* env = rEnvironment::GetGlobal();
  env->SetEntry("CurrentProduct.ShowMaterialNote", nullptr, 0);
  form->show();
  EXPECT_EQ(notes, 1);
  std::vector<std::string> captions;
  for (int i = 0; i < form->ListViewMaterials()->count(); ++i)
    captions.push_back(form->ListViewMaterials()->item(i)->text().toStdString());
  // "#" and hidden materials are left out; the plain colours are there;
  // each under its name in lower case.
  EXPECT_NE(std::find(captions.begin(), captions.end(), "steel"), captions.end());
  EXPECT_EQ(std::find(captions.begin(), captions.end(), "Steel"), captions.end());
  EXPECT_EQ(std::find(captions.begin(), captions.end(), "#internal"), captions.end());
  EXPECT_EQ(std::find(captions.begin(), captions.end(), "secret"), captions.end());
  // Sorted by the lower-cased names.
  EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).toLower() < QString::fromStdString(b).toLower();
  }));
  // The first item is selected and its material current.
  ASSERT_EQ(form->ListViewMaterials()->selectedItems().size(), 1);
  EXPECT_EQ(form->ListViewMaterials()->selectedItems().first(), form->ListViewMaterials()->item(0));
  ASSERT_NE(form->GetCurrentMaterial(), nullptr);
  EXPECT_EQ(form->GetCurrentMaterial()->GetName().Lower().c_str(), captions.front());
  // The row chosen: its material current, the preview captioned with the row.
  const int steelRow = int(std::find(captions.begin(), captions.end(), "steel") - captions.begin());
  form->ListViewMaterials()->setCurrentRow(steelRow);
  EXPECT_EQ(form->GetCurrentMaterial(), steel);
  EXPECT_EQ(form->PreviewGroup()->title().toStdString(), "Preview: steel");

  EXPECT_EQ(Manager().GetConcreteCommand(true), form->AssignCommand());
  EXPECT_FALSE(form->AssignCommand()->IsRemoving());
  Manager().Execute("matRemoveMat");
  EXPECT_EQ(Manager().GetConcreteCommand(true), form->AssignCommand());
  EXPECT_TRUE(form->AssignCommand()->IsRemoving());
  Manager().Execute("matPickMaterial");
  EXPECT_EQ(Manager().GetConcreteCommand(true), form->PickCommand());
  form->hide();
  EXPECT_NE(Manager().GetConcreteCommand(true), form->PickCommand());

  // Confirmed with the box ticked: never again; untick writes 1.
  tickNote = true;
  form->show();
  form->hide();
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "CurrentProduct.ShowMaterialNote"), 0);
  form->show();
  form->hide();
  EXPECT_EQ(notes, 2);
}

// The tool buttons pressed as the user presses them, each of them again and
// again: never "Command already running", the assignment runs in the mode of
// the last button, and the stack never grows.
TEST_F(MaterialAssociate, PressingAButtonAgainRestartsTheAssignmentInItsMode) {
  std::vector<std::string> errors;
  rEventClient client;
  struct Errors {
    std::vector<std::string>* out;
    void Add(int, const rString& text) { out->push_back(text.c_str()); }
  } sink{&errors};
  Connect(Manager().GetErrorEvent(), &sink, &Errors::Add, &client);
  form->show();
  auto press = [&](const char* name) {
    auto* button = form->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  };
  const struct {
    const char* button;
    bool removing;
  } presses[] = {{"rCommandToolButton1", false}, {"rCommandToolButton1", false}, {"rCommandToolButton3", true},
                 {"rCommandToolButton3", true},  {"rCommandToolButton1", false}, {"rCommandToolButton3", true}};
  const int depth = Manager().GetStackDepth();
  for (const auto& p : presses) {
    SCOPED_TRACE(p.button);
    press(p.button);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Manager().GetConcreteCommand(true), form->AssignCommand());
    EXPECT_EQ(form->AssignCommand()->IsRemoving(), p.removing);
    EXPECT_EQ(Manager().GetStackDepth(), depth);
  }
  // Picking, then assigning again.
  press("rCommandToolButton2");
  EXPECT_EQ(Manager().GetConcreteCommand(true), form->PickCommand());
  press("rCommandToolButton2");
  EXPECT_EQ(Manager().GetConcreteCommand(true), form->PickCommand());
  press("rCommandToolButton1");
  EXPECT_EQ(Manager().GetConcreteCommand(true), form->AssignCommand());
  EXPECT_FALSE(form->AssignCommand()->IsRemoving());
  EXPECT_TRUE(errors.empty()) << errors.front();
  client.DisconnectAll();
}

TEST_F(MaterialAssociate, WhatAPickChangesFollowsTheSelectionClass) {
  MatAssocMessages messages;
  AssignMatCommand& cmd = *form->AssignCommand();
  rGeoSet* faces = PlacedOf(geo);
  rGeoSet* own = geo->GetGeometry().GetSet(0);
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(faces->GetLinkedSet(), own);
  features()->ClearAndAddFeature(geo);
  form->SetCurrentMaterial(steel);

  auto* polygons = Pool()->GetSelectionClass(rPolygonSelection::ClassID);
  auto* sets = Pool()->GetSelectionClass(rGeoSetSelection::ClassID);
  ASSERT_TRUE(Pool()->SetCurrent(polygons));
  EXPECT_EQ(cmd.CurrentTarget(), AssignMatCommand::PolygonTarget);
  ASSERT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(faces, 1)));
  EXPECT_EQ(static_cast<rPolyMesh*>(faces)->GetPolygon(1)->GetMaterial(), steel);
  EXPECT_EQ(static_cast<rPolyMesh*>(own)->GetPolygon(1)->GetMaterial(), steel);
  EXPECT_EQ(static_cast<rPolyMesh*>(faces)->GetPolygon(0)->GetMaterial(), nullptr);
  EXPECT_EQ(faces->GetMaterial(), nullptr);
  EXPECT_EQ(messages.Last(), "Material 'Steel' assigned to polygon in geoset 'faces'");

  ASSERT_TRUE(Pool()->SetCurrent(sets));
  EXPECT_EQ(cmd.CurrentTarget(), AssignMatCommand::GeoSetTarget);
  const struct {
    bool remove;
    rMaterial* material;
    int inheritance;
    const char* note;
  } setCases[] = {{false, steel, 2, "Material 'Steel' assigned to geoset 'faces'"},
                  {true, nullptr, 1, "Material removed from geoset 'faces'"}};
  for (const auto& c : setCases) {
    SCOPED_TRACE(c.note);
    cmd.SetRemoving(c.remove);
    ASSERT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(faces, 0)));
    for (rGeoSet* s : {faces, own}) {
      EXPECT_EQ(s->GetMaterial(), c.material);
      EXPECT_EQ(s->GetInheritance(), c.inheritance);
    }
    EXPECT_EQ(messages.Last(), c.note);
  }

  // Any other selection: the picked set's feature.
  cmd.SetRemoving(false);
  ASSERT_TRUE(Pool()->SetCurrent(features()));
  EXPECT_EQ(cmd.CurrentTarget(), AssignMatCommand::FeatureTarget);
  ASSERT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(PlacedOf(box), 0)));
  EXPECT_EQ(box->GetMaterialVariable()->GetValue(), steel);
  EXPECT_EQ(messages.Last(), "Material 'Steel' assigned to primitive feature 'Box'");
  ASSERT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(faces, 0)));
  EXPECT_EQ(own->GetMaterial(), steel);
  EXPECT_EQ(own->GetInheritance(), 2);
}

TEST_F(MaterialAssociate, RefusesGeometryNotBeingEditedAndAssigningNothing) {
  MatAssocMessages messages;
  AssignMatCommand& cmd = *form->AssignCommand();
  rGeoSet* faces = PlacedOf(geo);
  form->SetCurrentMaterial(steel);
  features()->ClearAndAddFeature(box);  // another feature is edited
  const struct {
    AssignMatCommand::Target target;
    int primitive;
    const char* message;
  } cases[] = {{AssignMatCommand::GeoSetTarget, 0, "Selected geoset is not currently editable"},
               {AssignMatCommand::PolygonTarget, 0, "Selected geoset not currently editable"},
               {AssignMatCommand::PolygonTarget, 9, "No polygon selected"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(cmd.Apply(c.target, rHitInfo(faces, c.primitive)));
    EXPECT_EQ(messages.Last(), c.message);
  }
  EXPECT_FALSE(cmd.Apply(AssignMatCommand::GeoSetTarget, rHitInfo(PlacedOf(box), 0)));
  EXPECT_EQ(messages.Last(), "No geoset selected");
  EXPECT_EQ(faces->GetMaterial(), nullptr);
  EXPECT_EQ(static_cast<rPolyMesh*>(faces)->GetPolygon(0)->GetMaterial(), nullptr);

  features()->ClearAndAddFeature(geo);
  form->SetCurrentMaterial(nullptr);
  EXPECT_FALSE(cmd.Apply(AssignMatCommand::GeoSetTarget, rHitInfo(faces, 0)));
  EXPECT_EQ(messages.Last(), "Assign Materials: no material is selected in the list");
  EXPECT_EQ(faces->GetInheritance(), geo->GetGeometry().GetSet(0)->GetInheritance());
  // A pick of nothing changes nothing and says nothing.
  const size_t before = messages.texts.size();
  EXPECT_FALSE(cmd.Apply(AssignMatCommand::GeoSetTarget, rHitInfo()));
  EXPECT_EQ(messages.texts.size(), before);
}

TEST_F(MaterialAssociate, PickSelectsThePickedMaterial) {
  MatAssocMessages messages;
  form->show();
  rMaterial* red = rMatReader::FindMaterial("red");
  rLineSet lines;
  lines.SetMaterial(steel);
  lines.NewLine(lines.AddPoint(rVector(0, 0, 0)), lines.AddPoint(rVector(1, 0, 0)));
  PickMatCommand& pick = *form->PickCommand();
  // A line without a material of its own gives its set's.
  ASSERT_TRUE(pick.Apply(rHitInfo(&lines, 0)));
  ASSERT_EQ(form->ListViewMaterials()->selectedItems().size(), 1);
  EXPECT_EQ(form->ListViewMaterials()->selectedItems().first()->text().toStdString(), "steel");
  EXPECT_EQ(messages.Last(), "Material 'Steel' picked");
  static_cast<rPolyMesh*>(PlacedOf(geo))->GetPolygon(0)->SetMaterial(red);
  ASSERT_TRUE(pick.Apply(rHitInfo(PlacedOf(geo), 0)));
  EXPECT_EQ(form->ListViewMaterials()->selectedItems().first()->text().toStdString(), "red");
  // A material the list does not show clears the selection.
  lines.SetMaterial(rMatReader::FindMaterial("#Internal"));
  ASSERT_TRUE(pick.Apply(rHitInfo(&lines, 0)));
  EXPECT_TRUE(form->ListViewMaterials()->selectedItems().isEmpty());
  EXPECT_FALSE(pick.Apply(rHitInfo()));
}

// Two library materials whose names differ only in case are two rows of one
// caption: each row makes its own material current, the one an assignment
// paints. Looked up by the lower-cased caption, both rows would give the
// same material, and the second could never be assigned. The rows of one
// caption are ordered by the names themselves.
TEST_F(MaterialAssociate, EachOfTwoRowsOfOneCaptionMakesItsOwnMaterialCurrent) {
  rMaterial* shouted = rMatReader::NewMaterial("STEEL");
  ASSERT_NE(shouted, steel);
  form->show();
  QListWidget* list = form->ListViewMaterials();
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == "steel") rows.push_back(i);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<rMaterial*> current;
  for (int row : rows) {
    list->setCurrentRow(row);
    current.push_back(form->GetCurrentMaterial());
    EXPECT_EQ(form->PreviewGroup()->title().toStdString(), "Preview: steel");
  }
  EXPECT_EQ(current[0], shouted);
  EXPECT_EQ(current[1], steel);
}

// The behaviour panel and the feature panel: which parameters each shows,
// edits written through their rows, the heights a dialog sizes itself by,
// and an empty panel after associating none.
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editors/robjectpanels.h"
#include "editors/rexpressionedit.h"
#include "editors/rreferenceedits.h"
#include "editors/rvariableedit.h"
#include "rt/rtvariable.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The labels of the rows a user sees, top to bottom.
std::vector<std::string> ObjPanelShownLabels(const rPropertyPanel& panel) {
  std::vector<const rVariableEdit*> rows;
  for (int i = 0; i < panel.EditorCount(); ++i)
    if (!panel.EditorAt(i)->isHidden()) rows.push_back(panel.EditorAt(i));
  std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  std::vector<std::string> labels;
  for (const rVariableEdit* e : rows) labels.push_back(e->GetEditLabel().Str());
  return labels;
}

// A behaviour with no parameters of its own making.
class ObjPanelBehaviour : public rFunctionality {};

// The component "Robot" with Gripper::Force, Gripper::Open, Gripper::Secret
// (hidden in the behaviour's panel) and Speed, and the behaviour Gripper.
struct ObjPanelFixture : ::testing::Test {
  ObjPanelFixture() {
    component = new rSimResource;
    component->SetName("Robot");
    sim.GetWorld()->AddLastChild(component);
    rVariableSpace* space = component->GetVariableSpace();
    force = new rTVariable<double>("Gripper::Force");
    space->Add(force);
    open = new rTVariable<bool>("Gripper::Open");
    space->Add(open);
    auto* secret = new rTVariable<double>("Gripper::Secret");
    secret->SetFlag(rVariable::HiddenInBehaviour);
    space->Add(secret);
    space->Add(new rTVariable<double>("Speed"));
    gripper = new ObjPanelBehaviour;
    gripper->SetName("Gripper");
    component->AddFunctionality(gripper);
    host.resize(400, 300);
    host.show();
  }

  Kinetra sim;
  rSimResource* component = nullptr;
  rTVariable<double>* force = nullptr;
  rTVariable<bool>* open = nullptr;
  ObjPanelBehaviour* gripper = nullptr;
  QWidget host;
};

TEST_F(ObjPanelFixture, BehaviourPanelShowsItsOwnParametersAndWritesEdits) {
  auto* panel = new rFunctionalityPropertyPanel(&host);
  panel->resize(320, 10);
  int setups = 0;
  panel->OnSetupChange = [&](QObject* sender) {
    EXPECT_EQ(sender, panel);
    ++setups;
  };
  panel->Associate(gripper);
  panel->show();
  rPropertyPanel* inner = panel->GetPropertyPanel();
  EXPECT_EQ(ObjPanelShownLabels(*inner), (std::vector<std::string>{"Force", "Open"}));
  EXPECT_GE(setups, 1);
  // A dialog sizes itself by the panel: as high as its rows, rows as wide as
  // the panel.
  EXPECT_GT(panel->GetTotalHeight(), 0);
  EXPECT_EQ(panel->height(), panel->GetTotalHeight());
  EXPECT_EQ(inner->width(), panel->width());
  EXPECT_GE(panel->GetNameWidth(), rPropertyPanel::MinColumnWidth);
  panel->resize(500, panel->height());
  EXPECT_EQ(inner->width(), 500);
  EXPECT_EQ(inner->FindEditor(force)->width(), 500);

  QLineEdit* field = inner->FindEditor(force)->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "2 * 6.5");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(force->GetValue(), 13.0);

  // A behaviour with no parameters of its own, and none, give empty panels.
  auto* other = new ObjPanelBehaviour;
  other->SetName("Conveyor");
  component->AddFunctionality(other);
  for (rFunctionality* f : {static_cast<rFunctionality*>(other), static_cast<rFunctionality*>(nullptr)}) {
    SCOPED_TRACE(f ? "Conveyor" : "none");
    panel->Associate(gripper);
    panel->Associate(f);
    EXPECT_TRUE(ObjPanelShownLabels(*inner).empty());
    EXPECT_EQ(panel->height(), 0);
  }
}

TEST_F(ObjPanelFixture, FeaturePanelShowsTheFeaturesParametersAndReportsUserEdits) {
  rPrimitiveBoxFeature box;
  box.SetParameter("Length", "100");
  // Goes before the feature it shows.
  rFeaturePropertyPanel shown(&host);
  rFeaturePropertyPanel* panel = &shown;
  panel->resize(320, 10);
  std::vector<rVariable*> edited;
  panel->OnPropertyChange = [&](QObject* sender, rVariable* v) {
    EXPECT_EQ(sender, panel);
    edited.push_back(v);
  };
  panel->Associate(&box);
  panel->show();
  rPropertyPanel* inner = panel->GetPropertyPanel();
  const std::vector<std::string> labels = ObjPanelShownLabels(*inner);
  for (const char* name : {"Length", "Width", "Height"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
  EXPECT_EQ(panel->height(), inner->GetTotalHeight());
  EXPECT_EQ(inner->geometry(), panel->contentsRect());

  // A change from code is no edit.
  box.SetParameter("Width", "40");
  EXPECT_TRUE(edited.empty());

  rVariable* length = box.GetParameterVariable("Length");
  auto* row = dynamic_cast<rExpressionVarEdit*>(inner->FindEditor(length));
  ASSERT_NE(row, nullptr);
  rExpressionEdit* field = row->GetExpressionEdit();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "250");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(box.GetParameter("Length").Str(), "250");
  EXPECT_EQ(edited, (std::vector<rVariable*>{length}));

  panel->Associate(nullptr);
  EXPECT_EQ(inner->EditorCount(), 0);
}

}  // namespace

// The create window in a real main window (offscreen): its registration and
// context, "CheckOnFeatureCreate" with and without a node selected, the
// tool bars following the node and feature selections, drops of features
// and behaviours on the node tree, and every frame's change marking the
// world modified.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rexpressionedit.h"
#include "editors/robjectpanels.h"
#include "editors/rpropertypanel.h"
#include "editors/rreferenceedits.h"
#include "editors/rscalaredits.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rvector.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/rparameterframe.h"
#include "modelling/unitcreate.h"
#include "rt/rtcommand.h"
#include "rt/rtvariable.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rvariablespace.h"
#include "service/rfeature.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

struct CreateWindowProbe : rFunctionality {};

class CreateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    window = zsapptest::MakeMainWindow(tmp, "");
    form = qobject_cast<TFormCreate*>(window->OpenToolForm("FormCreate"));
    ASSERT_NE(form, nullptr);
    rSelectionPool* pool = Manager().GetSelectionPool();
    nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID));
    components = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
    features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
    ASSERT_TRUE(nodes && components && features);
    comp = new rSimResource;
    comp->SetName("Comp");
    World()->AddLastChild(comp);
    arm = new rSimLink;
    arm->SetName("Arm");
    arm->SetResource(comp);
    comp->AddLastChild(arm);
  }
  void TearDown() override {
    Manager().Abort(true);
    window.reset();
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimNode* World() { return window->GetSimContext()->Simulation.GetWorld(); }
  // The enabled state of every button of a bar as one text: "1" on, "0" off.
  std::string States(QWidget* bar) {
    std::string out;
    for (rCommandButton* b : form->ButtonsOf(bar)) out += b->isEnabled() ? '1' : '0';
    return out;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormCreate* form = nullptr;
  rSimNodeSelection* nodes = nullptr;
  rSimResourceSelection* components = nullptr;
  rFeatureSelection* features = nullptr;
  rSimResource* comp = nullptr;
  rSimLink* arm = nullptr;
  zsapptest::LoggedBoxes boxes;
};

TEST_F(CreateWindowTest, ItIsTheRegisteredWindowOfItsNameWithItsContextAndCommand) {
  EXPECT_TRUE(IsFormClassRegistered("FormCreate"));
  EXPECT_EQ(GetFormByName("FormCreate"), form);
  EXPECT_EQ(form->windowTitle(), "Create");
  EXPECT_TRUE(form->IsInitialized());
  rAppContext* context = form->AppContext();
  EXPECT_EQ(context->GetRegName(), "Geometry");
  EXPECT_EQ(context->GetCurrentGroup(), 2);
  std::vector<std::string> groups;
  for (int i = 0; i < context->GetSelGroupCount(); ++i) groups.push_back(context->GetSelGroup(i).c_str());
  EXPECT_EQ(groups, (std::vector<std::string>{"PrimitivesOrder", "GeoSetSelection", "FeatureSelection",
                                              "SimNodeSelection", "DefaultOrder"}));
  EXPECT_EQ(Manager().ResolveCommand("CheckOnFeatureCreate"), form->CheckCommand());
  // The behaviour frame brings the command the behaviour buttons run.
  EXPECT_NE(Manager().ResolveCommand("simCreateFunctionality"), nullptr);
  ASSERT_EQ(form->PageControl()->count(), 3);
  EXPECT_EQ(form->PageControl()->tabText(0), "Geometry");
  EXPECT_EQ(form->PageControl()->tabText(1), "Behavior");
  EXPECT_EQ(form->PageControl()->tabText(2), "Parameter");
}

TEST_F(CreateWindowTest, CheckOnFeatureCreateMakesAComponentOnlyWhenNoNodeIsSelectedAndTheUserAgrees) {
  struct Case {
    const char* what;
    bool nodeSelected;
    int answer;  // queued for the question; 0 for none asked
    bool before;
    bool after;
    bool made;
  };
  const std::vector<Case> cases = {
      {"a node is selected", true, 0, false, true, false},
      {"nothing selected, cancelled", false, dIzuzDialog::AnswerCancel, true, false, false},
      {"nothing selected, OK", false, dIzuzDialog::AnswerOK, false, true, true},
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    // The component selection keeps its items in the node selection.
    components->Clear();
    nodes->SetCurrentNode(c.nodeSelected ? arm : nullptr);
    if (c.answer) dLogDialog::Default().PushAnswer(c.answer);
    const int before = zsapptest::ComponentCount(*window);
    bool may = c.before;
    Manager().Execute("CheckOnFeatureCreate", 0, new rTEventParam1<bool&>(may));
    EXPECT_EQ(may, c.after) << c.what;
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), c.answer ? 1u : 0u) << c.what;
    if (c.answer) {
      EXPECT_EQ(std::string(log[0].caption.c_str()), "Create New Component");
      EXPECT_EQ(log[0].buttons, dIzuzDialog::ButtonsOKCancel);
    }
    EXPECT_EQ(zsapptest::ComponentCount(*window), before + (c.made ? 1 : 0)) << c.what;
    if (!c.made) continue;
    // The new component is the last top-level one, selected as component
    // and node, with its root feature selected.
    rSimNode* last = World()->GetFirstChild();
    while (last->GetNextSibling()) last = last->GetNextSibling();
    auto* made = dynamic_cast<rSimResource*>(last);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(nullptr), "Name");
    EXPECT_EQ(components->Count(), 1);
    EXPECT_EQ(components->GetNode(0), made);
    EXPECT_EQ(nodes->GetCurrentNode(), made);
    ASSERT_EQ(features->Count(), 1);
    EXPECT_EQ(features->GetFeature(0), made->Class()->GetRootFeature());
    // The node tree shows it.
    EXPECT_EQ(form->FrameHierarchy()->GetResource(), made);
  }
}

TEST_F(CreateWindowTest, TheFeatureButtonsFollowTheirCommandsWhateverIsSelected) {
  nodes->SetCurrentNode(nullptr);
  features->ClearAndAddFeature(nullptr);
  // "Block" without a node asks for a component first: it is never off.
  for (const char* name : {"rCmdFlyOutButtonFeatures", "rCmdFlyOutButtonOperations"}) {
    auto* button = form->findChild<rCmdFlyOutButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isEnabled()) << name;
  }
}

TEST_F(CreateWindowTest, TheBehaviourButtonsFollowTheNodeSelection) {
  QWidget* bar = form->ToolBarFunctionalities();
  ASSERT_EQ(form->ButtonsOf(bar).size(), 12);
  nodes->SetCurrentNode(nullptr);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(States(bar), "000000000000");
  nodes->SetCurrentNode(arm);
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(States(bar), "111111111111");
  nodes->SetCurrentNode(nullptr);
  EXPECT_EQ(States(bar), "000000000000");
}

// A behaviour made from the tool bar is named after its caption without
// spaces (the program has no language table here); a second of the same
// type gets the name check's suffix.
TEST_F(CreateWindowTest, ABehaviourFromTheToolBarIsNamedAfterItsCaptionWithoutSpaces) {
  form->FrameFunctionality()->RunDialog = [](QDialog&) { return 1; };
  nodes->SetCurrentNode(arm);
  const struct {
    const char* button;
    const char* caption;
    const char* name;
  } cases[] = {
      {"rCmdFlyOutButtonRules", "Routing Rule", "RoutingRule"},
      {"rCmdFlyOutButtonInteractive", "Document Link", "DocumentLink"},
      {"rCmdFlyOutButtonControllers", "Servo Controller", "ServoController"},
      {"rCmdFlyOutButtonRules", "Routing Rule", "RoutingRule_2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    auto* flyOut = form->findChild<rCmdFlyOutButton*>(c.button);
    ASSERT_NE(flyOut, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : flyOut->GetMenu()->actions())
      if (a->text() == c.caption) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_NE(arm->Functionalities().tail, nullptr);
    EXPECT_STREQ(arm->Functionalities().tail->GetName(), c.name);
  }
}

// A name renamed in place on the Parameter page (F2) that is no name is
// refused in the message panel, quoted as typed, letters beyond ASCII
// included, under the C locale as under a user's UTF-8 one.
TEST_F(CreateWindowTest, AParameterRenamedInPlaceIsRefusedQuotingTheNameAsTyped) {
  comp->GetVariableSpace()->Add(new rTVariable<int>("Speed"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  form->show();
  QTabBar* tabs = form->PageControl()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  nodes->SetCurrentNode(comp);
  QTreeWidget* list = form->FrameVariable()->VarList;
  QTextEdit* panel = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(panel, nullptr);
  // The process's locale comes back however the test ends.
  struct Restore {
    std::string locale = std::setlocale(LC_ALL, nullptr);
    ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
  } restore;
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
    SCOPED_TRACE(locale);
    panel->clear();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }, 5000))
        << "F2 opened no editor";
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    editor->selectAll();
    // Key by key with its text, as a keyboard with the letter sends it.
    for (const QChar c : QString::fromUtf8("L\u00e4nge"))
      QTest::sendKeyEvent(QTest::Click, editor, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    const QString said = QString::fromUtf8("'L\u00e4nge' is no name");
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->toPlainText().contains(said); }, 5000))
        << panel->toPlainText().toStdString();
    EXPECT_EQ(row->text(0), "Speed");
  }
}

// An expression typed into a feature's property may name a parameter the
// component does not have yet: it is kept, and the feature follows it once
// the user gives a parameter that name, in the dialog or in the list.
TEST_F(CreateWindowTest, AFeaturePropertyNamingAParameterStillToComeWorksOnceItIsMade) {
  // The block makes a component of its own, as a user's first block does.
  nodes->SetCurrentNode(nullptr);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
  std::vector<std::string> kept;
  form->FrameFeature()->RunDialog = [&](QDialog& d) {
    auto* panel = d.findChild<rFeaturePropertyPanel*>("FeaturePropertyPanel");
    EXPECT_NE(panel, nullptr);
    if (!panel || !panel->GetFeature()) return 1;
    for (const auto& [parameter, text] : {std::pair{"Length", "BaseLength*2"}, std::pair{"Width", "BaseWidth*2"}}) {
      rVariable* v = panel->GetFeature()->GetParameterVariable(parameter);
      auto* row = qobject_cast<rExpressionVarEdit*>(panel->GetPropertyPanel()->FindEditor(v));
      EXPECT_NE(row, nullptr) << parameter;
      if (!row) continue;
      rExpressionEdit* field = row->GetExpressionEdit();
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, text);
      QTest::keyClick(field, Qt::Key_Return);
      kept.push_back(panel->GetFeature()->GetParameter(parameter).Str());
    }
    return 1;
  };
  auto* features = form->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonFeatures");
  ASSERT_NE(features, nullptr);
  for (QAction* a : features->GetMenu()->actions())
    if (a->text() == "Block") a->trigger();
  auto* made = dynamic_cast<rSimResource*>(zsapptest::FindNode(World(), "Name"));
  ASSERT_NE(made, nullptr);
  rFeatureNode* block = made->FindNamedFeature("Block");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kept, (std::vector<std::string>{"BaseLength*2", "BaseWidth*2"}));

  // Each parameter made on the Parameter page as a Real with a default
  // value: BaseLength named in its dialog, BaseWidth renamed in the list
  // after the dialog closed under the generated name.
  TFrameVariable* parameters = form->FrameVariable();
  ASSERT_EQ(parameters->GetResource(), made);
  struct Case {
    const char* name;
    bool inList;
    const char* value;
    const char* feature;
    int axis;
    double size;
  } cases[] = {
      {"BaseLength", false, "150", "Length", 0, 300.0},
      {"BaseWidth", true, "40", "Width", 1, 80.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parameters->RunDialog = [&](QDialog& d) {
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      if (!c.inList) {
        zsapptest::EditorHost::Type(parameters->NameEdit, c.name);
        QTest::keyClick(parameters->NameEdit, Qt::Key_Return);
      }
      auto* value = parameters->DefBox->findChild<rDoubleVarEdit*>();
      EXPECT_NE(value, nullptr);
      if (value) {
        zsapptest::EditorHost::Type(value->GetEdit(), c.value);
        QTest::keyClick(value->GetEdit(), Qt::Key_Return);
      }
      d.hide();
      return 1;
    };
    parameters->Real1->trigger();
    if (c.inList) {
      QTreeWidgetItem* row = parameters->VarList->currentItem();
      ASSERT_NE(row, nullptr);
      row->setText(0, c.name);
    }
    ASSERT_NE(made->GetVariableSpace()->Find(c.name), nullptr);
    EXPECT_DOUBLE_EQ(block->GetDoubleParameter(c.feature), c.size);
    // The geometry follows: the component made the block again.
    rVector min, max;
    ASSERT_TRUE(made->GetGeometry() && made->GetGeometry()->GetContainer());
    ASSERT_TRUE(made->GetGeometry()->GetContainer()->GetBoundingBox(min, max));
    EXPECT_NEAR(c.axis == 0 ? max.x - min.x : max.y - min.y, c.size, 1e-6);
  }
}

// One geometry feature lets the geometry-set and face buttons on, each as
// far as its command allows: moving sets to a new feature needs a selected
// set and assigning texture coordinates selected faces, so those stay off.
TEST_F(CreateWindowTest, TheGeometryToolBarsNeedExactlyOneGeometryFeatureAndTheirCommands) {
  rGeoFeature geo, geo2;
  rTransformFeature transform;
  struct Case {
    const char* what;
    std::vector<rFeatureNode*> selected;
    bool enabled;
    std::string geometryBar, faceBar;
  };
  // Each case changes the selection (the window answers changes only).
  const std::vector<Case> cases = {
      {"a transform", {&transform}, false, "00000", "0000000"},
      {"one geometry feature", {&geo}, true, "11101", "1111110"},
      {"nothing", {}, false, "00000", "0000000"},
      {"two geometry features", {&geo, &geo2}, false, "00000", "0000000"},
  };
  rSelectionController* controller = Manager().GetSelectionController();
  // Made before any feature was selected, the window leaves the group box
  // and the two pick groups as they were.
  EXPECT_TRUE(form->GroupBoxGeometry()->isEnabled());
  for (const char* group : {"PrimitivesOrder", "GeoSetSelection"})
    if (rSelectionGroup* g = controller->GetGroup(group)) {
      EXPECT_TRUE(g->IsEnabled()) << group;
    }
  for (const Case& c : cases) {
    features->ClearAndAddFeature(nullptr);
    for (rFeatureNode* f : c.selected) features->AddFeature(f);
    EXPECT_EQ(States(form->ToolBarGeometry()), c.geometryBar) << c.what;
    EXPECT_EQ(States(form->ToolBarPolygonal()), c.faceBar) << c.what;
    EXPECT_EQ(form->GroupBoxGeometry()->isEnabled(), c.enabled) << c.what;
    // The face box itself stays; only its buttons follow.
    EXPECT_TRUE(form->GroupBoxPolygonal()->isEnabled()) << c.what;
    for (const char* group : {"PrimitivesOrder", "GeoSetSelection"})
      if (rSelectionGroup* g = controller->GetGroup(group)) {
        EXPECT_EQ(g->IsEnabled(), c.enabled) << c.what << group;
      }
  }
  // A command that turns itself off leaves its button off at the next
  // selection of one geometry feature.
  rCommand* merge = Manager().ResolveCommand("geoGeoSetMerge");
  ASSERT_NE(merge, nullptr);
  merge->SetEnabled(false);
  features->ClearAndAddFeature(nullptr);
  features->AddFeature(&geo);
  EXPECT_EQ(States(form->ToolBarGeometry()), "01101");
  merge->SetEnabled(true);
  features->ClearAndAddFeature(nullptr);
}

TEST_F(CreateWindowTest, ABehaviourDroppedOnANodeGoesToTheEndOfItsList) {
  auto* first = new CreateWindowProbe;
  auto* second = new CreateWindowProbe;
  arm->AddFunctionality(first);
  arm->AddFunctionality(second);
  Manager().ClearWorldModified();
  form->DropBehaviour(first, arm);
  EXPECT_EQ(arm->Functionalities().head, second);
  EXPECT_EQ(arm->Functionalities().tail, first);
  EXPECT_EQ(first->GetNode(), arm);
  EXPECT_EQ(nodes->GetCurrentNode(), arm);
  EXPECT_TRUE(Manager().IsWorldModified());
  form->DropBehaviour(second, comp);
  EXPECT_EQ(comp->Functionalities().tail, second);
  EXPECT_EQ(second->GetNode(), comp);
  EXPECT_EQ(arm->Functionalities().head, first);
  EXPECT_EQ(arm->Functionalities().tail, first);
  EXPECT_EQ(nodes->GetCurrentNode(), comp);
}

TEST_F(CreateWindowTest, AFeatureDroppedOnANodeIsCutAndPastedThereButNeverTheRoot) {
  std::vector<std::string> ran;
  std::vector<std::string> selectedAtRun;
  struct Recorder {
    std::vector<std::string>* ran;
    std::vector<std::string>* selected;
    rCommandManager* manager;
    rSimNodeSelection* nodes;
    void On(rCommand* c) {
      ran->push_back(manager->GetCommandName(c).c_str());
      rSimNode* n = nodes->GetCurrentNode();
      selected->push_back(n && n->GetName(nullptr) ? n->GetName(nullptr) : "");
    }
  } recorder{&ran, &selectedAtRun, &Manager(), nodes};
  rEventClient client;
  Connect(Manager().GetCommandEvent(), &recorder, &Recorder::On, &client);
  rFeatureNode* root = comp->Class()->GetRootFeature();
  ASSERT_NE(root, nullptr);
  auto* box = new rPrimitiveBoxFeature;
  root->AddChild(box);
  nodes->SetCurrentNode(comp);

  form->DropFeature(root, arm);
  EXPECT_TRUE(ran.empty());
  form->DropFeature(box, arm);
  EXPECT_EQ(ran, (std::vector<std::string>{"geoFeatureCut", "geoFeaturePaste"}));
  EXPECT_EQ(selectedAtRun, (std::vector<std::string>{"Comp", "Arm"}));
}

TEST_F(CreateWindowTest, DragsOverTheNodeTreeAreDecidedByTheirSource) {
  TFrameHierarchy* tree = form->FrameHierarchy();
  nodes->SetCurrentNode(comp);
  QTreeWidgetItem* armItem = tree->ItemOf(arm);
  ASSERT_NE(armItem, nullptr);
  QTreeWidget featureView, behaviourView, other;
  featureView.setObjectName("FeatureView");
  behaviourView.setObjectName("ListViewFunctionalities");
  other.setObjectName("Other");
  struct Case {
    const char* what;
    QObject* source;
    QTreeWidgetItem* target;
    bool accepted;
  };
  tree->NodeView()->setCurrentItem(armItem);
  const std::vector<Case> cases = {
      {"a feature over a node", &featureView, armItem, true},
      {"a feature over empty space", &featureView, nullptr, false},
      {"a behaviour over a node", &behaviourView, tree->ItemOf(comp), true},
      {"a behaviour over empty space", &behaviourView, nullptr, false},
      {"a link over its component", tree->NodeView(), tree->ItemOf(comp), true},
      {"a link over itself", tree->NodeView(), armItem, false},
      {"anything else", &other, armItem, false},
      {"another program's", nullptr, armItem, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(form->FrameHierarchy1NodeViewDragOver(c.source, c.target), c.accepted) << c.what;
}

TEST_F(CreateWindowTest, EveryFramesChangeMarksTheWorldModified) {
  struct Case {
    const char* what;
    std::function<void()> raise;
  };
  const std::vector<Case> cases = {
      {"node tree", [&] { form->FrameHierarchy()->RaiseModified(); }},
      {"feature tree", [&] { form->FrameFeature()->OnModified(form->FrameFeature()); }},
      {"behaviour list", [&] { form->FrameFunctionality()->OnModified(form->FrameFunctionality()); }},
      {"parameter frame", [&] { form->FrameVariable()->OnModified(form->FrameVariable()); }},
  };
  for (const Case& c : cases) {
    Manager().ClearWorldModified();
    c.raise();
    EXPECT_TRUE(Manager().IsWorldModified()) << c.what;
  }
}

TEST(CreateWindowTabs, AsATabPanelItDocksInTheProductsOrder) {
  zstest::TempDir tmp;
  // An arrangement an earlier window of the process saved would be restored
  // over the product's order.
  rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
  auto window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\nTabPanel2=FormCreate\n");
  QWidget* browser = GetFormByName("FormBrowser");
  QWidget* create = GetFormByName("FormCreate");
  ASSERT_TRUE(browser && create);
  QStringList tabs;
  for (QTabBar* bar : window->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
  EXPECT_EQ(tabs, QStringList({static_cast<QWidget*>(browser->parent())->windowTitle(), "Create"}));
}

}  // namespace

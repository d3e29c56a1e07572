// The node tree frame and its node dialog in a real main window (offscreen):
// the tree follows each synchronisation kind of the shown component, free
// "Link%1" names, refused re-parenting, renames with their conflicts, and a
// link's class following its expressions (plain, kinematic, pivot and back)
// with name, place, behaviours, children and offset kept; a clicked node
// becomes the pick of the node selection's pick command.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rexpressionedit.h"
#include "editortestsupport.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "layoutreload.h"
#include "messagecollector.h"
#include "modelling/rnodepropertiesdialog.h"
#include "modelling/rnodetreeframe.h"
#include "scene/rmathnode.h"
#include "scene/rrayhit.h"
#include "scene/rtypename.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "foundation/rmatrix.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/mechanism/rmechanism.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

namespace {

// A behaviour that only sits on its node.
struct NodeTreeProbe : rFunctionality {};

// The tree as text: "name[image]" with the children in parentheses.
std::string NodeTreeShape(QTreeWidgetItem* item) {
  std::string out = item->text(0).toStdString() + "[" + std::to_string(item->data(0, Qt::UserRole + 1).toInt()) + "]";
  if (item->childCount() == 0) return out;
  out += "(";
  for (int i = 0; i < item->childCount(); ++i) out += (i ? " " : "") + NodeTreeShape(item->child(i));
  return out + ")";
}

class NodeTreeFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    window = zsapptest::MakeMainWindow(tmp, "");
    frame = std::make_unique<TFrameHierarchy>();
    frame->SetCommandManager(window->GetCommandManager());
    frame->Init();
    frame->OnModified = [this](QObject*) { ++modified; };
    frame->ExecNodeDialog = [this](QDialog* d) {
      ++dialogs;
      if (script) script(static_cast<rNodePropertiesDialog*>(d));
      return 1;
    };
    nodes = frame->GetNodeSelection();
    ASSERT_NE(nodes, nullptr);
    // Comp(L1(L2) L3): links made and linked as a file read would.
    comp = new rSimResource;
    comp->SetName("Comp");
    World()->AddLastChild(comp);
    l1 = Link(comp, "L1");
    l2 = Link(l1, "L2");
    l3 = Link(comp, "L3");
    nodes->SetCurrentNode(comp);
    ASSERT_EQ(frame->GetResource(), comp);
  }
  void TearDown() override {
    frame.reset();
    window.reset();
  }
  rSimNode* World() { return window->GetSimContext()->Simulation.GetWorld(); }
  rSimLink* Link(rSimNode* parent, const char* name, rSimLink* link = nullptr) {
    if (!link) link = new rSimLink;
    link->SetName(name);
    link->SetResource(comp);
    parent->AddLastChild(link);
    return link;
  }
  // Every top-level item, in order.
  std::string Shape() {
    QTreeWidget* view = frame->NodeView();
    std::string out;
    for (int i = 0; i < view->topLevelItemCount(); ++i) out += (i ? " " : "") + NodeTreeShape(view->topLevelItem(i));
    return out;
  }
  // A click on the node's item, as the user makes it.
  void Click(rSimNode* node) {
    QTreeWidgetItem* item = frame->ItemOf(node);
    ASSERT_NE(item, nullptr);
    frame->NodeView()->setCurrentItem(item);
    frame->NodeViewClick();
  }
  static void Commit(rExpressionEdit* field, const char* text) {
    field->setPlainText(text);
    field->DoChange();
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  std::unique_ptr<TFrameHierarchy> frame;
  rSimNodeSelection* nodes = nullptr;
  rSimResource* comp = nullptr;
  rSimLink* l1 = nullptr;
  rSimLink* l2 = nullptr;
  rSimLink* l3 = nullptr;
  int modified = 0;
  int dialogs = 0;
  std::function<void(rNodePropertiesDialog*)> script;
  zsapptest::LoggedBoxes boxes;
};

TEST_F(NodeTreeFrameTest, ShowsTheComponentsOwnLinksWithTheImageOfTheirClass) {
  // A plain node hides what hangs below it; a component inside is its own.
  auto* plain = new rSimGroup;
  plain->SetName("Plain");
  l3->AddLastChild(plain);
  Link(plain, "Hidden");
  auto* inner = new rSimResource;
  inner->SetName("Inner");
  l1->AddLastChild(inner);
  auto* kin = Link(l3, "K", new rSimKinLink);
  Link(kin, "P", new rSimPivotLink);
  comp->BeginSyncronizationBatch();
  comp->EndSyncronizationBatch();
  EXPECT_EQ(Shape(), "Comp[0](L1[1](L2[1]) L3[1](K[2](P[3])))");
  EXPECT_EQ(frame->NodeView()->topLevelItem(0)->data(0, Qt::UserRole + 2).toInt(), 4);
}

TEST_F(NodeTreeFrameTest, FollowsEachSynchronisationKindOfTheShownComponent) {
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* shape;
  };
  rSimLink* added = nullptr;
  rSimLink* migrated = nullptr;
  rSimLink* hidden = nullptr;
  const std::vector<Step> steps = {
      {"1: a rename", [&] { l2->SetName("Renamed"); }, "Comp[0](L1[1](Renamed[1]) L3[1])"},
      {"2: added as first child",
       [&] {
         added = new rSimLink;
         added->SetName("First");
         added->SetResource(comp);
         comp->AddChild(added);
       },
       "Comp[0](First[1] L1[1](Renamed[1]) L3[1])"},
      {"2: a move under another link", [&] { added->AttachTo(l3); }, "Comp[0](L1[1](Renamed[1]) L3[1](First[1]))"},
      {"3: added as last child is ignored", [&] { Link(l1, "Last"); }, "Comp[0](L1[1](Renamed[1]) L3[1](First[1]))"},
      // Told added under its new parent first, then detached from the old.
      {"2 and 4: moved by the new parent", [&] { l3->AddChild(l2); }, "Comp[0](L1[1] L3[1](Renamed[1] First[1]))"},
      {"4: detached", [&] { l2->Detach(); }, "Comp[0](L1[1] L3[1](First[1]))"},
      {"9: migrated",
       [&] {
         migrated = new rSimKinLink;
         ASSERT_TRUE(migrated->MigrateFromNode(l3));
         l3 = nullptr;
       },
       "Comp[0](L1[1] L3[2](First[1]))"},
      // A parent the tree does not show (a link below a plain node) puts
      // the link at the top level, a new one and a moved one alike.
      {"2: added under a node without an item",
       [&] {
         auto* plain = new rSimGroup;
         plain->SetName("Plain");
         comp->AddLastChild(plain);
         hidden = Link(plain, "Hidden");
         auto* loose = new rSimLink;
         loose->SetName("Loose");
         loose->SetResource(comp);
         hidden->AddChild(loose);
       },
       "Loose[1] Comp[0](L1[1] L3[2](First[1]))"},
      {"2: moved under a node without an item",
       [&] {
         auto* moved = new rSimLink;
         moved->SetName("Moved");
         moved->SetResource(comp);
         comp->AddChild(moved);
         hidden->AddChild(moved);
       },
       "Moved[1] Loose[1] Comp[0](L1[1] L3[2](First[1]))"},
      {"0: rebuilt",
       [&] {
         comp->BeginSyncronizationBatch();
         comp->EndSyncronizationBatch();
       },
       "Comp[0](L1[1](Last[1]) L3[2](First[1]))"},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Shape(), step.shape) << step.what;
  }
  delete l2;
  // The migrated link stands in the tree where the old one stood.
  EXPECT_EQ(frame->NodeOf(frame->ItemOf(migrated)), migrated);
  EXPECT_EQ(frame->GetCurrentNode(), migrated);
}

TEST_F(NodeTreeFrameTest, AClickedNodeIsThePickOfTheNodeSelectionsPickCommand) {
  auto* pick = dynamic_cast<rAutoSelectCommand*>(nodes->GetCommand("Select"));
  ASSERT_NE(pick, nullptr);
  // Whatever the view picked last gives way to the clicked node, with no
  // set and no primitive; a click on the same node again keeps it.
  pick->SetPick(l3->Visualization(), 7);
  for (rSimNode* node : std::vector<rSimNode*>{l2, comp, comp, l1}) {
    ASSERT_NO_FATAL_FAILURE(Click(node));
    const rHitInfo* last = pick->GetLastPick();
    ASSERT_NE(last, nullptr) << node->GetName(nullptr);
    EXPECT_EQ(last->GetElement(), node->Visualization()) << node->GetName(nullptr);
    EXPECT_EQ(last->GetGeoSet(), nullptr);
    EXPECT_EQ(last->GetPrimitive(), -1);
    EXPECT_EQ(nodes->GetCurrentNode(), node);
  }
}

TEST_F(NodeTreeFrameTest, ANodeOfAnotherComponentChangesNothing) {
  auto* other = new rSimResource;
  other->SetName("Other");
  World()->AddLastChild(other);
  auto* link = new rSimLink;
  link->SetName("X");
  link->SetResource(other);
  other->AddChild(link);
  link->SetName("Y");
  EXPECT_EQ(Shape(), "Comp[0](L1[1](L2[1]) L3[1])");
}

TEST_F(NodeTreeFrameTest, ADyingComponentLeavesNoItems) {
  nodes->SetCurrentNode(nullptr);
  comp->Detach();
  delete comp;
  comp = nullptr;
  EXPECT_EQ(frame->NodeView()->topLevelItemCount(), 0);
  EXPECT_EQ(frame->GetResource(), nullptr);
}

TEST_F(NodeTreeFrameTest, NewLinkTakesTheFirstFreeNumberAndOpensTheDialog) {
  struct Case {
    std::vector<const char*> taken;
    const char* expected;
  };
  const std::vector<Case> cases = {{{}, "Link1"}, {{"Link1", "Link3"}, "Link2"}, {{"Link1", "Link2"}, "Link3"}};
  for (const Case& c : cases) {
    l1->SetName("L1");
    l2->SetName("L2");
    l3->SetName("L3");
    rSimLink* named[] = {l1, l2, l3};
    for (std::size_t i = 0; i < c.taken.size(); ++i) named[i]->SetName(c.taken[i]);
    EXPECT_EQ(std::string(TFrameHierarchy::FreeLinkName(comp).c_str()), c.expected);
  }
  // Link1 and Link3 are taken: the menu's new link under L3 is Link2.
  l1->SetName("Link1");
  l2->SetName("Link3");
  l3->SetName("L3");
  rSimNode* opened = nullptr;
  script = [&](rNodePropertiesDialog* d) {
    opened = d->Link();
    EXPECT_EQ(d->windowTitle(), "Node: Link2");
  };
  frame->SetMenuItem(frame->ItemOf(l3));
  frame->NewLink1Click();
  rSimNode* made = l3->GetFirstChild();
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetName(nullptr), "Link2");
  EXPECT_EQ(opened, made);
  EXPECT_EQ(nodes->GetCurrentNode(), made);
  EXPECT_EQ(Shape(), "Comp[0](Link1[1](Link3[1]) L3[1](Link2[1]))");
  EXPECT_GE(modified, 1);
}

TEST_F(NodeTreeFrameTest, TheContextMenuOffersDeleteOnlyForALink) {
  QTreeWidget* view = frame->NodeView();
  frame->resize(200, 200);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  const QPoint root = view->visualItemRect(frame->ItemOf(comp)).center();
  const QPoint link = view->visualItemRect(frame->ItemOf(l1)).center();
  ASSERT_TRUE(frame->NodeViewContextPopup(root));
  EXPECT_TRUE(frame->NewLinkAction()->isEnabled());
  EXPECT_FALSE(frame->DeleteLinkAction()->isEnabled());
  ASSERT_TRUE(frame->NodeViewContextPopup(link));
  EXPECT_TRUE(frame->DeleteLinkAction()->isEnabled());
  EXPECT_FALSE(frame->NodeViewContextPopup(QPoint(190, view->viewport()->height() - 2)));

  // Delete takes the link with its subtree; its parent becomes current.
  ASSERT_TRUE(frame->NodeViewContextPopup(link));
  frame->DeleteLink1Click();
  l1 = l2 = nullptr;
  EXPECT_EQ(Shape(), "Comp[0](L3[1])");
  EXPECT_EQ(nodes->GetCurrentNode(), comp);
  EXPECT_EQ(modified, 1);
}

TEST_F(NodeTreeFrameTest, ALinkIsNeverDraggedOntoItselfOrBelowItself) {
  auto* other = new rSimResource;
  other->SetName("Other");
  World()->AddLastChild(other);
  struct Case {
    const char* what;
    rSimNode* dragged;
    rSimNode* target;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"onto its child", l1, l2, false},      {"onto itself", l1, l1, false},
      {"the component", comp, l3, false},     {"into another component", l3, other, false},
      {"onto the component", l2, comp, true}, {"onto a sibling", l1, l3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TFrameHierarchy::CanReparent(c.dragged, c.target), c.accepted) << c.what;
    // Over the view the dragged item is the selected one.
    if (QTreeWidgetItem* target = frame->ItemOf(c.target)) {
      frame->NodeView()->setCurrentItem(frame->ItemOf(c.dragged));
      EXPECT_EQ(frame->NodeViewDragOver(frame->NodeView(), target), c.accepted) << c.what;
    }
  }
  // Only drags from the tree itself are the tree's.
  frame->NodeView()->setCurrentItem(frame->ItemOf(l2));
  EXPECT_FALSE(frame->NodeViewDragOver(nullptr, frame->ItemOf(comp)));
  // A drop repeats the checks: one onto the child changes nothing.
  frame->NodeView()->setCurrentItem(frame->ItemOf(l1));
  frame->NodeViewDragDrop(frame->NodeView(), frame->ItemOf(l2));
  EXPECT_EQ(l2->GetParent(), l1);
  EXPECT_EQ(modified, 0);
  frame->NodeViewDragDrop(frame->NodeView(), frame->ItemOf(l3));
  EXPECT_EQ(l1->GetParent(), l3);
  EXPECT_EQ(Shape(), "Comp[0](L3[1](L1[1](L2[1])))");
  EXPECT_EQ(modified, 1);
}

TEST_F(NodeTreeFrameTest, ARenameToATakenNameIsRefusedWithAMessage) {
  auto* other = new rSimResource;
  other->SetName("Other");
  World()->AddLastChild(other);
  struct Case {
    const char* what;
    rSimNode* node;
    const char* text;
    const char* name;  // afterwards
    const char* box;   // caption of the box shown, or ""
  };
  const std::vector<Case> cases = {
      {"a link to its own name", l1, "L1", "L1", ""},
      {"a link to another link's", l1, "L3", "L1", "Link Name Conflict"},
      {"a link to a free name", l1, "Arm", "Arm", ""},
      {"the component to another's", comp, "Other", "Comp", "Resource Name Conflict"},
      {"the component to a free name", comp, "Cell", "Cell", ""},
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    QTreeWidgetItem* item = frame->ItemOf(c.node);
    // The user's edit, as the view commits it.
    item->setText(0, c.text);
    EXPECT_STREQ(c.node->GetName(nullptr), c.name) << c.what;
    EXPECT_EQ(item->text(0).toStdString(), c.name) << c.what;
    const auto log = dLogDialog::Default().Log();
    EXPECT_EQ(log.empty() ? "" : std::string(log.back().caption.c_str()), c.box) << c.what;
  }
}

// A name of megabytes is shown as far as a row can show it: its row holds
// the name cut, with an ellipsis, so a click lays out no more than that; the
// node keeps its whole name, also when the row's edit commits the shown text
// unchanged, and a name typed over it is taken as typed.
TEST_F(NodeTreeFrameTest, AHugeNameIsShownCutAndKeptWhole) {
  const std::string huge(std::size_t(8) << 20, 'N');
  l2->SetName(huge.c_str());
  QTreeWidgetItem* item = frame->ItemOf(l2);
  ASSERT_NE(item, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "shown" : "after an unchanged edit");
    EXPECT_LT(item->text(0).size(), 100000);
    EXPECT_TRUE(item->text(0).endsWith(QChar(0x2026)));
    EXPECT_TRUE(item->text(0).startsWith("NNNN"));
    EXPECT_EQ(std::strlen(l2->GetName(nullptr)), huge.size());
    ASSERT_NO_FATAL_FAILURE(Click(l2));
    EXPECT_EQ(nodes->GetCurrentNode(), l2);
    item->setText(0, item->text(0));
    frame->NodeViewEdited(item, item->text(0));
  }
  EXPECT_EQ(modified, 0) << "nothing was renamed";
  item->setText(0, "Arm");
  EXPECT_STREQ(l2->GetName(nullptr), "Arm");
  EXPECT_EQ(item->text(0), "Arm");
}

TEST_F(NodeTreeFrameTest, TheComponentsRootItemOpensNoDialog) {
  Click(comp);
  frame->NodeViewDblClick();
  EXPECT_EQ(dialogs, 0);
  Click(l1);
  frame->NodeViewDblClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(frame->GetNodeDialog(), nullptr);
}

TEST_F(NodeTreeFrameTest, TheDialogsNameFieldRefusesATakenNameSilently) {
  Click(l1);
  script = [&](rNodePropertiesDialog* d) {
    d->NameField()->setText("L3");
    d->ApplyName();
    EXPECT_EQ(d->NameField()->text(), "L1");
    EXPECT_STREQ(l1->GetName(nullptr), "L1");
    d->NameField()->setText("Arm");
    d->ApplyName();
    EXPECT_STREQ(l1->GetName(nullptr), "Arm");
    EXPECT_EQ(frame->ItemOf(l1)->text(0), "Arm");
    EXPECT_EQ(d->windowTitle(), "Node: Arm");
    // The client area is never narrower than the label column and 150.
    EXPECT_GE(d->width(), 200);
  };
  frame->NodeViewDblClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

// A node may take a parameter's name: an expression naming the parameter
// still reads the parameter, before and after a save and a load. An empty
// name is refused with a box, in place and in the dialog: a node without a
// name is given a made-up "#0" that every such node shares, and a reference
// to one of them reads back another after a save.
TEST_F(NodeTreeFrameTest, ANodeTakesAParametersNameButNoEmptyName) {
  auto* stroke = new rTVariable<double>("Stroke");
  stroke->SetValue(40.0);
  comp->GetVariableSpace()->Add(stroke);
  // K moves by the parameter; a mechanism of the component names L3.
  auto* kin = new rSimKinLink;
  Link(l1, "K", kin);
  kin->GetJoint()->SetExpression("Tz(Stroke)");
  auto* mechanism = dynamic_cast<rMechanism*>(rFunctionalityFactory().NewInstance(rString("rMechanism")));
  ASSERT_NE(mechanism, nullptr);
  mechanism->SetName("Mechanism");
  comp->AddFunctionality(mechanism);
  mechanism->Resolve();
  mechanism->FlangeNode().SetValue(l3);
  comp->BeginSyncronizationBatch();
  comp->EndSyncronizationBatch();

  Click(l1);
  std::vector<std::string> boxesInDialog;
  script = [&](rNodePropertiesDialog* d) {
    d->NameField()->setText("Stroke");
    d->ApplyName();
    EXPECT_EQ(d->NameField()->text(), "Stroke");
    EXPECT_EQ(d->windowTitle(), "Node: Stroke");
    d->NameField()->setText("");
    d->ApplyName();
    EXPECT_EQ(d->NameField()->text(), "Stroke");
    for (const auto& r : dLogDialog::Default().Log())
      boxesInDialog.push_back(std::string(r.caption.c_str()) + ": " + r.text.c_str());
    dLogDialog::Default().ClearLog();
  };
  frame->NodeViewDblClick();
  EXPECT_STREQ(l1->GetName(nullptr), "Stroke");
  EXPECT_EQ(frame->ItemOf(l1)->text(0), "Stroke");
  EXPECT_EQ(boxesInDialog, (std::vector<std::string>{"Link Name Conflict: Link name can not be empty."}));

  struct Case {
    rSimNode* node;
    const char* name;
    const char* box;
  } cases[] = {
      {l3, "L3", "Link Name Conflict: Link name can not be empty."},
      {comp, "Comp", "Resource Name Conflict: Resource name can not be empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dLogDialog::Default().ClearLog();
    const int before = modified;
    frame->ItemOf(c.node)->setText(0, "");
    EXPECT_STREQ(c.node->GetName(nullptr), c.name);
    EXPECT_EQ(frame->ItemOf(c.node)->text(0).toStdString(), c.name);
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(std::string(log[0].caption.c_str()) + ": " + log[0].text.c_str(), c.box);
    EXPECT_EQ(modified, before + 1);
  }
  kin->Recalculate();
  ASSERT_NE(kin->GetJoint()->Evaluate(), nullptr);
  EXPECT_DOUBLE_EQ(kin->GetJoint()->Evaluate()->GetPosition().z, 40.0);

  zsapptest::OpenedLayout opened;
  ASSERT_TRUE(opened.OpenText(zsapptest::SavedLayoutText(*window->GetSimContext())));
  rSimResource* read = nullptr;
  for (rSimNode* n = opened.context.Simulation.GetWorld()->GetFirstChild(); n; n = n->GetNextSibling())
    if (auto* r = dynamic_cast<rSimResource*>(n); r && rString(r->GetName(nullptr)) == "Comp") read = r;
  ASSERT_NE(read, nullptr);
  auto* readL1 = dynamic_cast<rSimLink*>(read->GetFirstChild());
  ASSERT_NE(readL1, nullptr);
  EXPECT_STREQ(readL1->GetName(nullptr), "Stroke");
  rSimKinLink* readKin = nullptr;
  for (rSimNode* c = readL1->GetFirstChild(); c; c = c->GetNextSibling())
    if (auto* k = dynamic_cast<rSimKinLink*>(c)) readKin = k;
  ASSERT_NE(readKin, nullptr);
  readKin->Recalculate();
  ASSERT_NE(readKin->GetJoint()->Evaluate(), nullptr);
  EXPECT_DOUBLE_EQ(readKin->GetJoint()->Evaluate()->GetPosition().z, 40.0);
  auto* readMechanism = dynamic_cast<rMechanism*>(read->Functionalities().head);
  ASSERT_NE(readMechanism, nullptr);
  ASSERT_NE(readMechanism->GetFlangeNode(), nullptr);
  EXPECT_STREQ(readMechanism->GetFlangeNode()->GetName(nullptr), "L3");
}

// A joint expression typed before the parameter it names exists is posted
// and kept by the link (made kinematic for it), so that it moves the link
// once the parameter is made; a syntax error is not kept.
TEST_F(NodeTreeFrameTest, AJointExpressionNamingAParameterStillToComeIsKept) {
  zstest::MessageCollector messages{{.current = true}};
  Click(l1);
  script = [&](rNodePropertiesDialog* d) {
    Commit(d->JointField(), "Tz(Stroke)");
    EXPECT_FALSE(d->JointField()->Valid);
  };
  frame->NodeViewDblClick();
  bool posted = false;
  for (const zstest::Posted& p : messages.posted)
    posted = posted || p.all.find("Node: L1: Joint expression\n") != std::string::npos;
  EXPECT_TRUE(posted) << messages.All();
  auto* kin = dynamic_cast<rSimKinLink*>(frame->GetCurrentNode());
  ASSERT_NE(kin, nullptr);
  EXPECT_EQ(std::string(kin->GetJoint()->GetExpression().c_str()), "Tz(Stroke)");

  // Once made, the parameter moves the link.
  auto* stroke = new rTVariable<double>("Stroke");
  stroke->SetValue(40.0);
  comp->GetVariableSpace()->Add(stroke);
  kin->Recalculate();
  const rMatrix* joint = kin->GetJoint()->Evaluate();
  ASSERT_NE(joint, nullptr);
  EXPECT_DOUBLE_EQ(joint->GetPosition().z, 40.0);

  // A text that cannot compile whatever the space holds is not kept.
  script = [&](rNodePropertiesDialog* d) { Commit(d->JointField(), "Tz("); };
  frame->NodeViewDblClick();
  kin = dynamic_cast<rSimKinLink*>(frame->GetCurrentNode());
  ASSERT_NE(kin, nullptr);
  EXPECT_EQ(std::string(kin->GetJoint()->GetExpression().c_str()), "Tz(Stroke)");
}

// What is typed is the link's expression, blanks and all.
TEST_F(NodeTreeFrameTest, AnExpressionIsKeptAsTyped) {
  Click(l1);
  script = [&](rNodePropertiesDialog* d) { Commit(d->OffsetField(), " Tz(5) "); };
  frame->NodeViewDblClick();
  EXPECT_EQ(std::string(l1->GetOffset()->GetExpression().c_str()), " Tz(5) ");
  const rMatrix* offset = l1->GetOffset()->Evaluate();
  ASSERT_NE(offset, nullptr);
  EXPECT_DOUBLE_EQ(offset->GetPosition().z, 5.0);
}

namespace {
class NodeTreeWaitingCommand : public rCommand {
public:
  explicit NodeTreeWaitingCommand(bool givesWay) : rCommand(Interactive), givesWay_(givesWay) {
    AddState(&NodeTreeWaitingCommand::wait_state);
  }
  bool SupportsOverrideActivation() override { return givesWay_; }
  void wait_state() { ProcessEventMethod(&NodeTreeWaitingCommand::input); }
  void input(rCommandEvent*, rWindowData*) {}

private:
  bool givesWay_;
};
}  // namespace

// A click on a node resets the command manager when the running command
// gives way to others (a cancelled click is forgotten with the gesture);
// any other running command is aborted and the gesture state stays.
TEST_F(NodeTreeFrameTest, AClickResetsTheManagerForACommandThatGivesWay) {
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  for (bool givesWay : {true, false}) {
    SCOPED_TRACE(givesWay ? "gives way" : "does not give way");
    NodeTreeWaitingCommand waiting(givesWay);
    ASSERT_TRUE(manager.Execute(&waiting, rCommand::Interactive));
    ASSERT_EQ(manager.GetConcreteCommand(false), &waiting);
    manager.CancelNextClick();
    ASSERT_TRUE(manager.IsClickCancelled());
    Click(l1);
    EXPECT_NE(manager.GetConcreteCommand(false), &waiting) << "the command ended";
    EXPECT_EQ(manager.IsClickCancelled(), !givesWay);
    manager.Reset();
  }
}

TEST_F(NodeTreeFrameTest, AnInvalidOffsetIsPostedWithTheNodesName) {
  zstest::MessageCollector messages{{.current = true}};
  Click(l1);
  script = [&](rNodePropertiesDialog* d) { Commit(d->OffsetField(), "Tz("); };
  frame->NodeViewDblClick();
  // The reason is announced, under the title naming the node and the field.
  bool titled = false;
  for (const zstest::Posted& p : messages.posted)
    titled = titled || (p.all.find("Node: L1: Offset expression\n") != std::string::npos &&
                        p.text.find("Unmatched") != std::string::npos);
  EXPECT_TRUE(titled) << messages.All();
  EXPECT_EQ(std::string(l1->GetOffset()->GetExpression().c_str()), "");
}

// A text that compiles but yields no placement is refused in each of the
// three fields as a syntax error is: posted under the node's name and the
// field's, never given to the link, so the link evaluates as before and no
// box comes up. The keys go where the user's go (the focused field) and
// Enter leaves the dialog open.
TEST_F(NodeTreeFrameTest, AnExpressionOfTheWrongTypeIsPostedAndNeverReachesTheLink) {
  zstest::MessageCollector messages{{.current = true}};
  auto* pivot = new rSimPivotLink;
  pivot->SetName("P");
  pivot->SetResource(comp);
  comp->AddChild(pivot);
  comp->GetVariableSpace()->Add(new rTVariable<double>("Stroke"));
  pivot->GetOffset()->SetExpression("Tz(10)");
  pivot->GetJoint()->SetExpression("Rz(5)");
  pivot->GetPivot()->SetExpression("Tx(1)");
  ASSERT_NE(frame->ItemOf(pivot), nullptr);
  rExpressionVariable* expressions[3] = {pivot->GetOffset(), pivot->GetJoint(), pivot->GetPivot()};
  const char* kinds[3] = {"Offset", "Joint", "Pivot"};
  struct Case {
    int tag;
    const char* typed;
    const char* kept;  // the link's text afterwards
    bool refused;
  } cases[] = {
      {1, "5", "Rz(5)", true},         {0, "2.5*Stroke", "Tz(10)", true}, {2, "1 < 2", "Tx(1)", true},
      {1, "Stroke", "Rz(5)", true},    {0, "Stroke > 1", "Tz(10)", true},
      // A vector converts to a translation, and a placement is taken as is.
      {2, "Vec(0, 0, Stroke)", "Vec(0, 0, Stroke)", false}, {0, "Tz(20)", "Tz(20)", false},
  };
  Click(pivot);
  script = [&](rNodePropertiesDialog* d) {
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    rExpressionEdit* fields[3] = {d->OffsetField(), d->JointField(), d->PivotField()};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kinds[c.tag]) + " " + c.typed);
      messages.posted.clear();
      QTest::mouseClick(fields[c.tag]->viewport(), Qt::LeftButton);
      ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_A, Qt::ControlModifier));
      ASSERT_NO_FATAL_FAILURE(zsapptest::TypeAtFocus(QString::fromUtf8(c.typed)));
      ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_Return));
      EXPECT_TRUE(d->isVisible()) << "Enter closed the dialog";
      EXPECT_EQ(std::string(expressions[c.tag]->GetExpression().c_str()), c.kept);
      bool posted = false;
      const std::string title = std::string("Node: P: ") + kinds[c.tag] + " expression\n";
      for (const zstest::Posted& p : messages.posted)
        posted = posted || ((p.all + p.error).find(title) != std::string::npos &&
                            (p.all + p.error).find("must be of type") != std::string::npos);
      EXPECT_EQ(posted, c.refused) << messages.All();
      pivot->Recalculate();
      EXPECT_TRUE(dLogDialog::Default().Log().empty());
    }
    d->hide();
  };
  frame->NodeViewDblClick();
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(frame->GetCurrentNode(), pivot);
  pivot->EvaluateNodeTree(true);
  const rMatrix* joint = pivot->GetJoint()->Evaluate();
  ASSERT_NE(joint, nullptr);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());

  // What the refusal keeps from the link: given a bare number, the link's
  // own evaluation, which a run repeats at every step, throws.
  try {
    pivot->GetJoint()->SetExpression("5");
  } catch (const rException&) {
  }
  EXPECT_THROW(pivot->Recalculate(), rTypeMismatchException);
}

TEST_F(NodeTreeFrameTest, ALinksClassFollowsItsExpressionsAndKeepsWhatItHad) {
  auto* probe = new NodeTreeProbe;
  l1->AddFunctionality(probe);
  l1->GetOffset()->SetExpression("Tz(100)");
  Click(l1);
  int selectedEvents = 0;
  frame->OnNodeSelected = [&](QObject*) { ++selectedEvents; };

  struct Step {
    const char* what;
    int tag;
    const char* text;
    const char* kind;  // expected class afterwards
    int image;
  };
  const std::vector<Step> steps = {
      {"a joint makes it kinematic", 1, "Rz(30)", "rSimKinLink", 2},
      {"a pivot makes it a pivot link", 2, "Tx(5)", "rSimPivotLink", 3},
      {"no pivot with a joint: kinematic", 2, "", "rSimKinLink", 2},
      {"no joint: plain", 1, "", "rSimLink", 1},
  };
  script = [&](rNodePropertiesDialog* d) {
    for (const Step& s : steps) {
      rExpressionEdit* field = s.tag == 1 ? d->JointField() : d->PivotField();
      Commit(field, s.text);
      rSimNode* node = frame->GetCurrentNode();
      ASSERT_NE(node, nullptr) << s.what;
      EXPECT_EQ(rString(rRuntimeClassName(typeid(*node))), rString(s.kind)) << s.what;
      auto* link = dynamic_cast<rSimLink*>(node);
      ASSERT_NE(link, nullptr) << s.what;
      EXPECT_STREQ(link->GetName(nullptr), "L1") << s.what;
      EXPECT_EQ(link->GetParent(), comp) << s.what;
      EXPECT_EQ(comp->GetFirstChild(), link) << s.what;
      EXPECT_EQ(link->GetFirstChild(), l2) << s.what;
      EXPECT_EQ(link->Functionalities().head, probe) << s.what;
      EXPECT_EQ(probe->GetNode(), link) << s.what;
      EXPECT_EQ(std::string(link->GetOffset()->GetExpression().c_str()), "Tz(100)") << s.what;
      EXPECT_EQ(nodes->GetCurrentNode(), link) << s.what;
      QTreeWidgetItem* item = frame->ItemOf(link);
      ASSERT_NE(item, nullptr) << s.what;
      EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), s.image) << s.what;
      EXPECT_TRUE(d->isEnabled()) << s.what;
      if (auto* kin = dynamic_cast<rSimKinLink*>(link)) {
        EXPECT_EQ(std::string(kin->GetJoint()->GetExpression().c_str()), "Rz(30)") << s.what;
      }
    }
  };
  frame->NodeViewDblClick();
  EXPECT_EQ(selectedEvents >= 4, true);
  EXPECT_EQ(Shape(), "Comp[0](L1[1](L2[1]) L3[1])");
  EXPECT_FALSE(frame->IsBusy());
}

}  // namespace

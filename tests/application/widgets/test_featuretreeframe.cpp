// The feature tree frame on a small component: it shows the feature tree of
// the selected node and follows every synchronisation kind; renames are
// checked against the component's other features; the feature selection's
// entries are enabled by what is selected; the context menu runs the
// command its action holds, and only while the selection still offers it;
// drags never put a feature under its own descendant.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "editors/robjectpanels.h"
#include "editors/rexpressionedit.h"
#include "editors/rreferenceedits.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/timagelist.h"
#include "modelling/rfeaturetreeframe.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A command that counts its runs, standing for a geometry command of the
// command table.
class FeatTreeCountingCommand : public rCommand {
public:
  FeatTreeCountingCommand() : rCommand(RunOnce) { AddState(&FeatTreeCountingCommand::start_state); }
  void start_state() { ++runs; }
  int runs = 0;
};

rFeatureNode* FeatTreeMake(const char* cls, const char* name) {
  rFeatureNode* f = rFeatureLoader::Create(cls);
  f->SetName(name);
  return f;
}

// The tree as text: "Root(Base(Box,Geo),Cyl)".
std::string FeatTreeText(QTreeWidgetItem* item) {
  std::string out = item->text(0).toStdString();
  if (item->childCount() == 0) return out;
  out += "(";
  for (int i = 0; i < item->childCount(); ++i) out += (i ? "," : "") + FeatTreeText(item->child(i));
  return out + ")";
}

// The model as the same text.
std::string FeatModelText(rFeatureNode* f, bool root = true) {
  std::string out = root ? "Root" : f->GetName().c_str();
  if (!f->GetFirstChild()) return out;
  out += "(";
  for (rFeatureNode* c = f->GetFirstChild(); c; c = c->GetNextSibling())
    out += (c == f->GetFirstChild() ? "" : ",") + FeatModelText(c, false);
  return out + ")";
}

// A component "Part" (Base: a transform holding Box and Geo; Cyl) and a
// second one "Other" (Plate), the frame initialised on the command manager
// that the simulation context fills; the geometry commands the frame enters
// stand in as counting commands under their names.
class FeatTreeDesk : public ::testing::Test {
protected:
  FeatTreeDesk() {
    context.SetCommandManager(&commander);
    for (const char* name : {"geoClipDivideFeature", "geoFreezeFeature", "geoFeatureMerge", "geoGeoSetPaste"}) {
      commands.push_back(std::make_unique<FeatTreeCountingCommand>());
      commander.RegisterCommand(name, commands.back().get());
    }
    rSimNode* world = context.Simulation.GetWorld();
    part = MakeComponent(world, "Part");
    root = part->Class()->GetRootFeature();
    base = FeatTreeMake("rTransformFeature", "Base");
    box = FeatTreeMake("rPrimitiveBoxFeature", "Box");
    geo = FeatTreeMake("rGeoFeature", "Geo");
    cyl = FeatTreeMake("rPrimitiveCylinderFeature", "Cyl");
    root->AddLastChild(base);
    base->AddLastChild(box);
    base->AddLastChild(geo);
    root->AddLastChild(cyl);
    other = MakeComponent(world, "Other");
    plate = FeatTreeMake("rPlaneFeature", "Plate");
    other->Class()->GetRootFeature()->AddLastChild(plate);

    frame.SetCommandManager(&commander);
    frame.RunDialog = [this](QDialog& dialog) {
      shownDialogs.push_back(dialog.windowTitle().toStdString());
      if (onDialog) onDialog(dialog);
      return int(QDialog::Accepted);
    };
    frame.Init();
  }
  ~FeatTreeDesk() override {
    // The frame lets go of the selections before the context goes.
    Nodes()->SetCurrentNode(nullptr);
  }

  static rSimResource* MakeComponent(rSimNode* world, const char* name) {
    auto* r = new rSimResource;
    r->SetName(name);
    world->AddLastChild(r);
    return r;
  }
  rCommandManager& Manager() { return commander.GetManager(); }
  rSimNodeSelection* Nodes() {
    return dynamic_cast<rSimNodeSelection*>(Manager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  }
  rFeatureSelection* Features() {
    return dynamic_cast<rFeatureSelection*>(Manager().GetSelectionPool()->GetSelectionClass(rFeatureSelection::ClassID));
  }
  FeatTreeCountingCommand* Command(const char* name) {
    return dynamic_cast<FeatTreeCountingCommand*>(commander.GetCommand(name));
  }
  std::string Shown() {
    QTreeWidgetItem* top = frame.FeatureView->topLevelItem(0);
    return top ? FeatTreeText(top) : "";
  }
  // Clicks the feature's item as the user does.
  void Click(rFeatureNode* f) {
    QTreeWidgetItem* item = frame.ItemOf(f);
    ASSERT_NE(item, nullptr);
    frame.FeatureView->setCurrentItem(item);
    frame.FeatureViewClick();
  }
  QPoint PosOf(rFeatureNode* f) { return frame.FeatureView->visualItemRect(frame.ItemOf(f)).center(); }
  QAction* MenuAction(const char* text) {
    for (QAction* a : frame.CommandActions())
      if (a->text() == text) return a;
    return nullptr;
  }

  rCommander commander;
  std::vector<std::unique_ptr<FeatTreeCountingCommand>> commands;
  rSimContext context;
  rSimResource* part = nullptr;
  rSimResource* other = nullptr;
  rRootFeature* root = nullptr;
  rFeatureNode *base = nullptr, *box = nullptr, *geo = nullptr, *cyl = nullptr, *plate = nullptr;
  TFrameFeature frame;
  std::vector<std::string> shownDialogs;
  std::function<void(QDialog&)> onDialog;
  zsapptest::LoggedBoxes boxes;
};

TEST_F(FeatTreeDesk, ShowsTheSelectedNodesFeaturesWithTheirPictures) {
  EXPECT_EQ(frame.FeatureView->topLevelItemCount(), 0);
  Nodes()->SetCurrentNode(part);
  EXPECT_EQ(Shown(), "Root(Base(Box,Geo),Cyl)");
  EXPECT_EQ(frame.GetShownRoot(), root);
  EXPECT_EQ(frame.GetShownNode(), part);
  QTreeWidgetItem* top = frame.FeatureView->topLevelItem(0);
  EXPECT_EQ(top->data(0, TFrameFeature::ImageRole).toInt(), 10);
  EXPECT_EQ(top->data(0, TFrameFeature::SelectedImageRole).toInt(), 46);
  struct Picture {
    rFeatureNode* feature;
    int image;
  };
  for (const Picture& p : {Picture{base, 5}, Picture{box, 0}, Picture{geo, 4}, Picture{cyl, 3}}) {
    QTreeWidgetItem* item = frame.ItemOf(p.feature);
    ASSERT_NE(item, nullptr) << p.feature->GetName().c_str();
    EXPECT_EQ(item->data(0, TFrameFeature::ImageRole).toInt(), p.image) << p.feature->GetName().c_str();
    EXPECT_EQ(item->data(0, TFrameFeature::SelectedImageRole).toInt(), p.image + 36);
    EXPECT_TRUE(item->parent()->isExpanded());
  }
  EXPECT_EQ(TFrameFeature::ImageIndex("rSomethingElse"), -1);
  EXPECT_FALSE(frame.ImageList1->GetImage(46).isNull());
  EXPECT_FALSE(frame.ImageList1->GetImage(11 + 36).isNull()) << "every class has a selected look";

  // Features selected elsewhere (picked in the 3D view) show selected; an
  // empty selection leaves no item selected.
  Features()->ClearAndAddFeature(box);
  Features()->AddFeature(cyl);
  EXPECT_EQ(frame.GetShownRoot(), root);
  EXPECT_TRUE(frame.ItemOf(box)->isSelected());
  EXPECT_TRUE(frame.ItemOf(cyl)->isSelected());
  EXPECT_FALSE(frame.ItemOf(geo)->isSelected());
  Features()->Clear();
  EXPECT_TRUE(frame.FeatureView->selectedItems().isEmpty());
  EXPECT_TRUE(top->flags() & Qt::ItemIsEditable) << "the root is renamed in place too";
  EXPECT_FALSE(top->flags() & Qt::ItemIsDragEnabled);

  // Another node's tree replaces it; no node empties the tree.
  Nodes()->SetCurrentNode(other);
  EXPECT_EQ(Shown(), "Root(Plate)");
  EXPECT_EQ(frame.ItemOf(box), nullptr) << "the features of the old tree forget their items";
  Nodes()->SetCurrentNode(nullptr);
  EXPECT_EQ(frame.FeatureView->topLevelItemCount(), 0);
}

TEST_F(FeatTreeDesk, FollowsEverySynchronisationKindOfTheShownTree) {
  Nodes()->SetCurrentNode(part);
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* shown;
  };
  const Case cases[] = {
      {"changed: a renamed feature",
       [&] {
         box->SetName("Block");
         box->SignalSyncronization(rFeatureNode::Changed, box, nullptr);
       },
       "Root(Base(Block,Geo),Cyl)"},
      {"moved: last under another feature", [&] { cyl->AddLastChild(box); }, "Root(Base(Geo),Cyl(Block))"},
      {"moved: first under the root", [&] { root->AddFirstChild(geo); }, "Root(Geo,Base,Cyl(Block))"},
      {"moved: a subtree", [&] { geo->AddLastChild(cyl); }, "Root(Geo(Cyl(Block)),Base)"},
      {"added: a new feature", [&] { base->AddLastChild(FeatTreeMake("rSwitchFeature", "Sw")); },
       "Root(Geo(Cyl(Block)),Base(Sw))"},
      {"deleted: a feature with its subtree", [&] { delete cyl; }, "Root(Geo,Base(Sw))"},
      {"kind 3 is ignored",
       [&] {
         geo->SetName("Quiet");
         root->GetEvent().Signal(rFeatureNode::NodeSyncronization(3), geo, nullptr);
       },
       "Root(Geo,Base(Sw))"},
      {"rebuild", [&] { root->GetEvent().Signal(rFeatureNode::Rebuild, nullptr, nullptr); }, "Root(Quiet,Base(Sw))"},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(Shown(), c.shown) << c.what;
    if (std::string(c.what) != "kind 3 is ignored") {
      EXPECT_EQ(FeatModelText(root), c.shown) << c.what;
    }
  }
  // Every item still names its own feature, so a click after all that works.
  for (QTreeWidgetItemIterator it(frame.FeatureView); *it; ++it)
    EXPECT_EQ(frame.ItemOf(TFrameFeature::FeatureOf(*it)), *it) << (*it)->text(0).toStdString();
}

TEST_F(FeatTreeDesk, RenamesInPlaceRefuseANameAnotherFeatureHas) {
  Nodes()->SetCurrentNode(part);
  int modified = 0;
  frame.OnModified = [&](QObject*) { ++modified; };
  struct Case {
    const char* typed;
    const char* kept;
    bool warned;
  };
  const Case cases[] = {
      {"Cyl", "Box", true},     // another feature's name
      {"Box", "Box", false},    // its own name: nothing happens
      {"Plate", "Plate", false},  // only the other component has it
      {"Base", "Plate", true},  // the parent's name
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    frame.FeatureView->setCurrentItem(frame.ItemOf(box));
    frame.ItemOf(box)->setText(0, c.typed);  // the editor's commit
    EXPECT_EQ(std::string(box->GetName().c_str()), c.kept) << c.typed;
    EXPECT_EQ(frame.ItemOf(box)->text(0).toStdString(), c.kept) << c.typed;
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), c.warned ? 1u : 0u) << c.typed;
    if (c.warned) {
      EXPECT_EQ(std::string(log[0].text.c_str()), std::string("Feature name '") + c.typed + "' exists already");
      EXPECT_EQ(std::string(log[0].caption.c_str()), "Feature Name Conflict");
      EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
    }
  }
  EXPECT_EQ(modified, 1) << "only the rename that took";

  // The root item renames the root feature, under the same check.
  QTreeWidgetItem* top = frame.FeatureView->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  const rString rootName = root->GetName();
  dLogDialog::Default().ClearLog();
  top->setText(0, "Cyl");  // another feature's name
  EXPECT_EQ(root->GetName(), rootName);
  EXPECT_EQ(top->text(0).toStdString(), rootName.c_str());
  ASSERT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(std::string(dLogDialog::Default().Log()[0].text.c_str()), "Feature name 'Cyl' exists already");
  dLogDialog::Default().ClearLog();
  top->setText(0, "Body");
  EXPECT_EQ(std::string(root->GetName().c_str()), "Body");
  EXPECT_EQ(top->text(0).toStdString(), "Body");
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_EQ(modified, 2);

  // The properties dialog's name field: the same check when it is left.
  onDialog = [&](QDialog&) {
    QLineEdit* name = frame.DialogNameEdit();
    ASSERT_NE(name, nullptr);
    name->setText("Geo");
    emit name->editingFinished();
    EXPECT_EQ(name->text().toStdString(), "Plate");
    name->setText("Slab");
    emit name->editingFinished();
  };
  dLogDialog::Default().ClearLog();
  Click(box);
  frame.FeatureViewDblClick();
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(shownDialogs[0], "Properties of Plate: rPrimitiveBoxFeature");
  EXPECT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(std::string(box->GetName().c_str()), "Slab");
  EXPECT_EQ(frame.ItemOf(box)->text(0).toStdString(), "Slab");
}

// Enter in the properties dialog's name field, pressed where the user's key
// goes, applies the name and leaves the dialog open, also after the
// name-conflict box; only Close closes it.
TEST_F(FeatTreeDesk, EnterInThePropertiesNameFieldAppliesItAndLeavesTheDialogOpen) {
  Nodes()->SetCurrentNode(part);
  std::vector<std::string> afterEnter;
  onDialog = [&](QDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* name = frame.DialogNameEdit();
    ASSERT_NE(name, nullptr);
    for (const char* typed : {"Cyl", "Slab"}) {
      QTest::mouseClick(name, Qt::LeftButton);
      ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_A, Qt::ControlModifier));
      ASSERT_NO_FATAL_FAILURE(zsapptest::TypeAtFocus(typed));
      ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_Return));
      afterEnter.push_back(std::string(typed) + (dialog.isVisible() ? " open " : " closed ") + box->GetName().c_str());
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
  };
  Click(box);
  frame.FeatureViewDblClick();
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(afterEnter, (std::vector<std::string>{"Cyl open Box", "Slab open Slab"}));
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].text.c_str()), "Feature name 'Cyl' exists already");
  EXPECT_EQ(frame.ItemOf(box)->text(0).toStdString(), "Slab");
}

TEST_F(FeatTreeDesk, EntriesAreEnabledByWhatIsSelected) {
  Nodes()->SetCurrentNode(part);
  struct Case {
    const char* what;
    std::vector<rFeatureNode*> selected;
    bool slice, collapse, merge, properties;
  };
  const Case cases[] = {
      {"one geometry feature", {geo}, true, true, false, true},
      {"a transform", {base}, false, true, false, true},
      {"two features", {geo, box}, false, false, true, false},
      {"the root", {root}, false, false, false, true},
      {"nothing", {}, false, false, false, false},
  };
  for (const Case& c : cases) {
    Features()->Clear();
    for (rFeatureNode* f : c.selected) Features()->AddFeature(f);
    Features()->UpdateCommands();
    EXPECT_EQ(Command("geoClipDivideFeature")->IsEnabled(), c.slice) << c.what;
    EXPECT_EQ(Command("geoFreezeFeature")->IsEnabled(), c.collapse) << c.what;
    EXPECT_EQ(Command("geoFeatureMerge")->IsEnabled(), c.merge) << c.what;
    rCommand* properties = Features()->GetCommand("Properties");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->IsEnabled(), c.properties) << c.what;
  }
}

TEST_F(FeatTreeDesk, TheMenuRunsTheCommandItsActionHolds) {
  Nodes()->SetCurrentNode(part);
  frame.resize(200, 300);
  frame.show();
  // The root offers no commands.
  EXPECT_FALSE(frame.FillContextMenu(PosOf(root)));
  EXPECT_TRUE(frame.CommandActions().isEmpty());
  EXPECT_FALSE(frame.FillContextMenu(QPoint(150, 290))) << "no item under the mouse";

  // A right click selects the geometry feature and lists the entries.
  ASSERT_TRUE(frame.FillContextMenu(PosOf(geo)));
  ASSERT_EQ(Features()->Count(), 1);
  EXPECT_EQ(Features()->GetFeature(0), geo);
  for (const char* text : {"Paste GeoSet", "Slice Feature", "Collapse Feature", "Merge Features", "Properties"})
    EXPECT_NE(MenuAction(text), nullptr) << text;
  EXPECT_TRUE(MenuAction("Slice Feature")->isEnabled());
  EXPECT_FALSE(MenuAction("Merge Features")->isEnabled());
  EXPECT_EQ(frame.CommandActions().size(), Features()->GetCommandCount()) << "one action per entry, built afresh";

  MenuAction("Slice Feature")->trigger();
  EXPECT_EQ(Command("geoClipDivideFeature")->runs, 1);
  EXPECT_EQ(Command("geoFreezeFeature")->runs, 0);

  // "Properties" opens the dialog for the clicked feature.
  MenuAction("Properties")->trigger();
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(shownDialogs[0], "Properties of Geo: rGeoFeature");

  // An action whose command left the selection runs nothing.
  QAction* collapse = MenuAction("Collapse Feature");
  Features()->RemoveCommand(Command("geoFreezeFeature"));
  EXPECT_EQ(frame.CommandOf(collapse), nullptr);
  collapse->trigger();
  EXPECT_EQ(Command("geoFreezeFeature")->runs, 0);
}

TEST_F(FeatTreeDesk, CreatingAFeatureOpensItsProperties) {
  Nodes()->SetCurrentNode(part);
  Features()->ClearAndAddFeature(cyl);
  auto create = [&](const char* cls) {
    return Manager().Execute("geoCreateFeature", 0, new rTEventParam1<const char*>(cls));
  };
  ASSERT_TRUE(create("rPrimitiveSphereFeature"));
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(shownDialogs[0], "Properties of Sphere: rPrimitiveSphereFeature");
  EXPECT_EQ(Shown(), "Root(Base(Box,Geo),Cyl(Sphere))");
  // A run that makes nothing opens the dialog of the current feature.
  create("rNoSuchFeature");
  ASSERT_EQ(shownDialogs.size(), 2u);
  EXPECT_EQ(shownDialogs[1], "Properties of Sphere: rPrimitiveSphereFeature");
}

TEST_F(FeatTreeDesk, DragsNeverPutAFeatureUnderItsOwnSubtree) {
  Nodes()->SetCurrentNode(part);
  struct Case {
    rFeatureNode* dragged;
    rFeatureNode* target;
    bool accepted;
  };
  const Case cases[] = {
      {base, box, false},  // onto a child
      {base, base, false},  // onto itself
      {root, cyl, false},  // the root under anything
      {box, cyl, true},    // onto another branch
      {box, geo, true},    // onto a sibling
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame.CanDrop(frame.ItemOf(c.dragged), frame.ItemOf(c.target)), c.accepted)
        << c.dragged->GetName().c_str() << " onto " << c.target->GetName().c_str();

  frame.FeatureView->setCurrentItem(frame.ItemOf(base));
  EXPECT_FALSE(frame.DropOn(frame.ItemOf(geo)));
  EXPECT_EQ(FeatModelText(root), "Root(Base(Box,Geo),Cyl)");

  frame.FeatureView->setCurrentItem(frame.ItemOf(box));
  EXPECT_TRUE(frame.DropOn(frame.ItemOf(cyl)));
  EXPECT_EQ(FeatModelText(root), "Root(Base(Geo),Cyl(Box))");
  EXPECT_EQ(Shown(), "Root(Base(Geo),Cyl(Box))");
  EXPECT_TRUE(Manager().IsWorldModified());
}

}  // namespace

// The properties dialog of a block lists the block's parameters below its
// name, each row on view; a length typed into its row sets the parameter and
// the block's geometry follows.
TEST_F(FeatTreeDesk, ThePropertiesDialogEditsTheFeaturesParameters) {
  Nodes()->SetCurrentNode(part);
  Click(box);
  box->SetParameter("Length", "10");
  box->SetParameter("Width", "20");
  box->SetParameter("Height", "30");
  ASSERT_NE(root->GetGeometry(), nullptr);
  box->LocalUpdate(nullptr);
  auto extent = [&](int axis) {
    rGeoContainer* placed = root->GetGeometry();
    for (int i = 0; i < placed->Count(); ++i)
      if (rGeoSet* set = placed->GetSet(i); set->GetFeatureObject() == box) {
        rVector min, max;
        set->GetBoundingBox(min, max);
        return axis == 0 ? max.x - min.x : max.y - min.y;
      }
    return -1.0;
  };
  ASSERT_DOUBLE_EQ(extent(0), 10.0);

  std::vector<std::string> rows;
  onDialog = [&](QDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
    auto* panel = dialog.findChild<rFeaturePropertyPanel*>("FeaturePropertyPanel");
    ASSERT_NE(panel, nullptr);
    rExpressionVarEdit* length = nullptr;
    for (auto* row : panel->findChildren<rExpressionVarEdit*>()) {
      const std::string label = row->GetLabel()->text().toStdString();
      rows.push_back(label);
      EXPECT_TRUE(row->isVisible()) << label;
      EXPECT_FALSE(row->visibleRegion().isEmpty()) << label << " is not on view";
      EXPECT_TRUE(dialog.rect().contains(QRect(row->mapTo(&dialog, QPoint(0, 0)), row->size()))) << label;
      if (label == "Length") length = row;
    }
    ASSERT_NE(length, nullptr);
    rExpressionEdit* edit = length->GetExpressionEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "250");
    QTest::keyClick(edit, Qt::Key_Return);
    dialog.hide();
  };
  frame.FeatureViewDblClick();
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(shownDialogs[0], "Properties of Box: rPrimitiveBoxFeature");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Height", "Length", "Width"}));
  EXPECT_EQ(box->GetParameter("Length").Str(), "250");
  EXPECT_DOUBLE_EQ(extent(0), 250.0);
  EXPECT_DOUBLE_EQ(extent(1), 20.0);
}

namespace {

// A command that waits for input in the view once started; it gives way to
// another command (supports override activation) or not.
class FeatTreeWaitingCommand : public rCommand {
public:
  explicit FeatTreeWaitingCommand(bool givesWay) : rCommand(Interactive), givesWay_(givesWay) {
    AddState(&FeatTreeWaitingCommand::wait_state);
  }
  bool SupportsOverrideActivation() override { return givesWay_; }
  void wait_state() { ProcessEventMethod(&FeatTreeWaitingCommand::input); }
  void input(rCommandEvent*, rWindowData*) {}

private:
  bool givesWay_;
};

}  // namespace

// A click on a feature resets the command manager when the running command
// gives way to others (the gesture in progress goes with it: a cancelled
// click is forgotten); any other running command is aborted and the
// manager's gesture state stays.
TEST_F(FeatTreeDesk, AClickResetsTheManagerForACommandThatGivesWay) {
  Nodes()->SetCurrentNode(part);
  for (bool givesWay : {true, false}) {
    SCOPED_TRACE(givesWay ? "gives way" : "does not give way");
    FeatTreeWaitingCommand waiting(givesWay);
    ASSERT_TRUE(Manager().Execute(&waiting, rCommand::Interactive));
    ASSERT_EQ(Manager().GetConcreteCommand(false), &waiting);
    Manager().CancelNextClick();
    ASSERT_TRUE(Manager().IsClickCancelled());
    ASSERT_NO_FATAL_FAILURE(Click(box));
    EXPECT_EQ(Manager().GetConcreteCommand(false), nullptr) << "the command ended";
    EXPECT_EQ(Manager().IsClickCancelled(), !givesWay);
    Manager().Reset();
  }
}

// The properties dialog is 200 wide, or as wide as its panel's names and the
// wider of the name field's text and the panel's values when that is more,
// whatever its caption ("Properties of Box: rPrimitiveBoxFeature").
TEST_F(FeatTreeDesk, ThePropertiesDialogIsAsWideAsItsNamesAndValues) {
  Nodes()->SetCurrentNode(part);
  Click(box);
  int width = -1, expected = -2;
  onDialog = [&](QDialog& dialog) {
    dialog.show();
    auto* panel = dialog.findChild<rFeaturePropertyPanel*>();
    auto* name = dialog.findChild<QLineEdit*>("EditName");
    if (panel && name) {
      const int sum = panel->GetNameWidth() +
                      std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
      expected = sum > 199 ? sum : 200;
    }
    width = dialog.width();
  };
  frame.FeatureViewDblClick();
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_EQ(width, expected);
}

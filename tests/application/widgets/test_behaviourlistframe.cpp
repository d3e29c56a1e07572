// The behaviour list of the modelling window: category pictures, listing by
// the node selection, renames in the list and in the properties dialog,
// deleting, and the dialog after the create command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/robjectpanels.h"
#include "editors/rvaluerulechooser.h"
#include "editors/rvariableedit.h"
#include "editortestsupport.h"
#include "layoutreload.h"
#include "modelling/rbehaviourlistframe.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimprocessvalue.h"

namespace {

// A behaviour of a type no category names, as a plug-in brings.
class BehListPluginBehaviour : public rFunctionality {};

// The component "Robot" (with the link "Arm") in a simulation context with
// its command manager, and the frame connected to both.
struct BehListDesk : ::testing::Test {
  BehListDesk() {
    context.SetCommandManager(&commander);
    robot = new rSimResource;
    robot->SetName("Robot");
    context.Simulation.GetWorld()->AddLastChild(robot);
    arm = new rSimLink;
    arm->SetName("Arm");
    robot->AddLastChild(arm);
    frame = new TFrameFunctionality(&host);
    frame->SetCommandManager(&commander);
    frame->Init();
    frame->OnModified = [this](QObject*) { ++modified; };
    host.resize(300, 300);
    host.show();
  }
  rSimNodeSelection* Nodes() {
    return dynamic_cast<rSimNodeSelection*>(
        commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  }
  static rFunctionality* Add(rSimNode* node, const char* type, const char* name) {
    rFunctionality* f = rFunctionalityFactory().NewInstance(rString(type));
    if (!f) return nullptr;
    f->SetName(name);
    node->AddFunctionality(f);
    return f;
  }
  QTreeWidget* List() { return frame->ListViewFunctionalities; }
  std::vector<std::string> Column(int c) {
    std::vector<std::string> out;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) out.push_back(List()->topLevelItem(i)->text(c).toStdString());
    return out;
  }
  void Select(int row) {
    List()->setCurrentItem(List()->topLevelItem(row));
    List()->topLevelItem(row)->setSelected(true);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& r : dLogDialog::Default().Log())
      out.push_back(std::string(r.caption.c_str()) + ": " + r.text.c_str());
    dLogDialog::Default().ClearLog();
    return out;
  }

  zsapptest::LoggedBoxes boxes;
  rCommander commander;
  rSimContext context;
  QWidget host;
  rSimResource* robot = nullptr;
  rSimLink* arm = nullptr;
  TFrameFunctionality* frame = nullptr;
  int modified = 0;
};

}  // namespace

TEST_F(BehListDesk, EveryBehaviourShowsThePictureOfItsCategory) {
  struct Case {
    const char* type;
    int image;
  } cases[] = {
      {"rMovementPath", 0},
      {"rSimBufferResourcePtrSignal", 1},
      {"rProcessPoint", 2},
      {"rSimRobotController", 3},
      {"dIzuzContainer", 4},
      {"rVariableKeyframer", 5},
      {"rKinParallellogram", 6},
      {"rWexPublisher", 7},
      {"rSimStringSignalMap", 8},
      {"rResourceFeeder", 9},
      {"rParticleSystem", 10},
      {"rSimDoubleProcessValue", 11},
      {"rNote", 12},
      {"rSimFlowProxy", 13},
      {"rSimStringVariableCreator", 13},
      {"rSignalAdapter", 13},
      {"rNoSuchBehaviour", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(frame->CategoryImage(frame->CategoryOf(c.type)), c.image);
  }
  EXPECT_EQ(frame->GetCategoryImages().Count(), 16);
  EXPECT_EQ(frame->GetCategoryOfType().Count(), 75);
  EXPECT_EQ(frame->GetTypeImage(nullptr), -1);

  // Listed: a container and a behaviour of a type outside the table, which
  // shows no picture rather than one that was never set.
  ASSERT_TRUE(Add(robot, "rSimContainer", "Box"));
  auto* plugin = new BehListPluginBehaviour;
  plugin->SetName("Plugin");
  robot->AddFunctionality(plugin);
  Nodes()->SetCurrentNode(robot);
  ASSERT_EQ(Column(0), (std::vector<std::string>{"Box", "Plugin"}));
  EXPECT_EQ(List()->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), 4);
  EXPECT_EQ(List()->topLevelItem(1)->data(0, Qt::UserRole + 1).toInt(), -1);
  EXPECT_TRUE(List()->topLevelItem(1)->icon(0).isNull());
  EXPECT_EQ(frame->GetTypeImage(plugin), -1);
}

TEST_F(BehListDesk, TheListFollowsTheOneSelectedNodeAndNamesUnnamedBehaviours) {
  Add(robot, "rSimContainer", "");
  Add(robot, "rSimContainer", "");
  Add(arm, "rSimGrabber", "Grip");
  commander.GetManager().ClearWorldModified();
  Nodes()->SetCurrentNode(robot);
  // Named by the language table's name for the class, made unique; the
  // names are what a save writes next.
  const std::string friendly = "Component Container";
  EXPECT_EQ(Column(0), (std::vector<std::string>{friendly, friendly + "_2"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{friendly, friendly}));
  EXPECT_TRUE(commander.GetManager().IsWorldModified());

  commander.GetManager().ClearWorldModified();
  Nodes()->SetCurrentNode(arm);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Grip"}));
  EXPECT_FALSE(commander.GetManager().IsWorldModified()) << "listing named behaviours changes nothing";
  Nodes()->AddNode(robot);
  EXPECT_TRUE(Column(0).empty()) << "two nodes selected";
  EXPECT_EQ(frame->GetNode(), nullptr);
  // Nothing to act on: neither the dialog nor Delete does anything.
  int dialogs = 0;
  frame->RunDialog = [&](QDialog&) { return ++dialogs; };
  frame->ListViewFunctionalitiesDblClick();
  frame->Delete1->trigger();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(robot->Functionalities().count, 2);
}

// Init connects the list to the node selection: a node selected before
// shows from the selection's next change on, not at once.
TEST_F(BehListDesk, InitLeavesTheListEmptyUntilTheSelectionNextChanges) {
  Add(robot, "rSimContainer", "Box");
  Nodes()->SetCurrentNode(robot);
  QWidget other;
  auto* fresh = new TFrameFunctionality(&other);
  fresh->SetCommandManager(&commander);
  fresh->Init();
  EXPECT_EQ(fresh->ListViewFunctionalities->topLevelItemCount(), 0);
  Nodes()->SetCurrentNode(arm);
  Nodes()->SetCurrentNode(robot);
  EXPECT_EQ(fresh->ListViewFunctionalities->topLevelItemCount(), 1);
}

// The Type column and the hidden New menu show the names the language table
// shipped with the program gives the classes (the build's Languages/en.nwd,
// which the test main reads as the program does); a class the table leaves
// out shows as its class name.
TEST_F(BehListDesk, TypesShowTheNamesOfTheShippedLanguageTable) {
  struct Case {
    const char* type;
    const char* shown;
  } cases[] = {
      {"rSimContainer", "Component Container"},
      {"rSimInterface", "One to One Interface"},
      {"rSimFunctionalityPtrSignal", "Behavior Pointer Signal"},
      {"rKinParallellogram", "Parallellogram Kinematics"},
      {"rSimBufferIntSignal", "rSimBufferIntSignal"},  // not in the table
  };
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(rFunctionality::GetFriendlyName(c.type), c.shown);
    ASSERT_TRUE(Add(robot, c.type, (std::string("B") + std::to_string(shown.size())).c_str()));
    shown.push_back(c.shown);
  }
  Nodes()->SetCurrentNode(robot);
  EXPECT_EQ(Column(1), shown);

  // The hidden New menu: the "Container" category lists its types by the
  // same names.
  QStringList containers;
  for (QAction* category : frame->New1->menu()->actions())
    if (category->text() == "Container")
      for (QAction* entry : category->menu()->actions()) containers << entry->text();
  EXPECT_TRUE(containers.contains("Component Container")) << containers.join(", ").toStdString();
}

// After the create command the frame lists and opens the newest behaviour
// under the name it has: naming it is the command's, the frame renames
// nothing (here a behaviour named by its class stays so).
TEST_F(BehListDesk, AfterTheCreateCommandTheNewestBehaviourKeepsItsName) {
  rFunctionality* made = Add(robot, "rSimContainer", "rSimContainer");
  ASSERT_NE(made, nullptr);
  Nodes()->SetCurrentNode(robot);
  std::vector<std::string> titles;
  frame->RunDialog = [&](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    return int(QDialog::Accepted);
  };
  frame->CreateCommandExecuted(nullptr);
  EXPECT_STREQ(made->GetName(), "rSimContainer");
  EXPECT_EQ(frame->GetSelected(), made);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"rSimContainer"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Properties of rSimContainer"}));
}

TEST_F(BehListDesk, ARenameInTheListKeepsTheOldNameWhenTakenOrEmpty) {
  struct Case {
    const char* typed;
    const char* name;  // the behaviour's name afterwards
    std::vector<std::string> boxes;
  } cases[] = {
      {"Conveyor", "Conveyor", {}},
      {"Box", "Box", {}},  // its own name: nothing happens
      {"Other", "Box", {"Functionality Name Conflict: Functionality name 'Other' already exists."}},
      {"Grip", "Box", {"Functionality Name Conflict: Functionality name 'Grip' already exists."}},  // on the link
      {"", "Box", {"Functionality Name Conflict: Functionality name can not be empty."}},
  };
  rFunctionality* box = Add(robot, "rSimContainer", "Box");
  Add(robot, "rSimContainer", "Other");
  Add(arm, "rSimGrabber", "Grip");
  Nodes()->SetCurrentNode(robot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    box->SetName("Box");
    frame->FillList();
    Select(0);
    ASSERT_EQ(frame->GetSelected(), box);
    List()->topLevelItem(0)->setText(0, c.typed);
    EXPECT_STREQ(box->GetName(), c.name);
    EXPECT_EQ(List()->topLevelItem(0)->text(0).toStdString(), c.name);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(BehListDesk, ANameTypedInTheDialogIsCheckedOnTheComponentAndAppliedWhenItCloses) {
  rFunctionality* box = Add(robot, "rSimContainer", "Box");
  Add(arm, "rSimGrabber", "Grip");
  Nodes()->SetCurrentNode(robot);
  Select(0);
  std::string title, nameDuringDialog;
  std::vector<std::string> shown;
  frame->RunDialog = [&](QDialog& d) {
    title = d.windowTitle().toStdString();
    QLineEdit* edit = frame->DialogNameEdit();
    edit->setText("Grip");  // taken on another node of the component
    frame->DialogNameExit();
    shown = Boxes();
    EXPECT_EQ(edit->text(), "Box");
    edit->setText("Store");
    frame->DialogNameExit();
    nameDuringDialog = box->GetName();
    return int(QDialog::Accepted);
  };
  frame->ListViewFunctionalitiesDblClick();
  EXPECT_EQ(title, "Properties of Box");
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Functionality Name Conflict: Functionality name 'Grip' already exists."}));
  EXPECT_EQ(nameDuringDialog, "Box") << "the rename waits for the dialog to close";
  EXPECT_STREQ(box->GetName(), "Store");
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "Store");
  EXPECT_EQ(modified, 1);

  // An empty name is refused the same way.
  frame->RunDialog = [&](QDialog&) {
    frame->DialogNameEdit()->setText("");
    return int(QDialog::Accepted);
  };
  frame->ListViewFunctionalitiesDblClick();
  EXPECT_STREQ(box->GetName(), "Store");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Functionality Name Conflict: Functionality name can not be empty."}));
}

// A behaviour selected on one node is let go when the list shows another:
// Delete then never reaches it through this list.
TEST_F(BehListDesk, ABehaviourOfAnotherNodeIsNeverDeletedThroughThisList) {
  Add(robot, "rSimContainer", "Box");
  Add(arm, "rSimGrabber", "Grip");
  Nodes()->SetCurrentNode(robot);
  Select(0);
  ASSERT_NE(frame->GetSelected(), nullptr);
  Nodes()->SetCurrentNode(arm);
  EXPECT_EQ(frame->GetSelected(), nullptr);
  frame->Delete1->trigger();
  EXPECT_EQ(robot->Functionalities().count, 1);
  EXPECT_EQ(arm->Functionalities().count, 1);
}

TEST_F(BehListDesk, DeletingABehaviourMarksTheWorldModified) {
  Add(robot, "rSimContainer", "Box");
  Add(robot, "rSimGrabber", "Grip");
  Nodes()->SetCurrentNode(robot);
  commander.GetManager().ClearWorldModified();
  Select(0);
  frame->Delete1->trigger();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Grip"}));
  ASSERT_EQ(robot->Functionalities().count, 1);
  EXPECT_STREQ(robot->Functionalities().head->GetName(), "Grip");
  EXPECT_EQ(frame->GetSelected(), nullptr);
  EXPECT_TRUE(commander.GetManager().IsWorldModified());
}

TEST_F(BehListDesk, TheCreateCommandListsTheNewBehaviourAndOpensItsDialog) {
  Nodes()->SetCurrentNode(arm);
  std::vector<std::string> titles;
  frame->RunDialog = [&](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(
      commander.GetManager().Execute("simCreateFunctionality", 3, new rTEventParam1<const char*>("rSimContainer")));
  ASSERT_EQ(arm->Functionalities().count, 1);
  rFunctionality* made = arm->Functionalities().head;
  // The command's name: the table's name for the class without its blanks.
  EXPECT_STREQ(made->GetName(), "ComponentContainer");
  EXPECT_EQ(frame->GetSelected(), made);
  EXPECT_EQ(Column(0), (std::vector<std::string>{made->GetName()}));
  // The refilled list selects no row: the dialog's behaviour is the
  // frame's, not the list's.
  EXPECT_TRUE(frame->ListViewFunctionalities->selectedItems().isEmpty());
  Nodes()->SetCurrentNode(arm);
  EXPECT_TRUE(frame->ListViewFunctionalities->selectedItems().isEmpty());
  EXPECT_EQ(titles, (std::vector<std::string>{std::string("Properties of ") + made->GetName()}));
  EXPECT_EQ(modified, 1);

  // Two nodes selected: the command adds to the first one, the frame shows
  // nothing and opens no dialog.
  Nodes()->AddNode(robot);
  ASSERT_TRUE(
      commander.GetManager().Execute("simCreateFunctionality", 3, new rTEventParam1<const char*>("rSimContainer")));
  EXPECT_EQ(titles.size(), 1u);
}

TEST_F(BehListDesk, ThePageAndTheDialogAsShown) {
  Add(robot, "rSimContainer", "Box");
  Add(robot, "rKinParallellogram", "Kinematics");
  Add(robot, "rSimIntVariableCreator", "Counter");
  Nodes()->SetCurrentNode(robot);
  zsapptest::Screenshot(&host, "behaviourlist_page");
  Select(0);
  int width = 0;
  frame->RunDialog = [&](QDialog& d) {
    d.show();
    width = d.width();
    zsapptest::Screenshot(&d, "behaviourlist_dialog");
    return int(QDialog::Accepted);
  };
  frame->ListViewFunctionalitiesDblClick();
  EXPECT_GT(width, 0);
}

// The properties dialog is as wide as its panel's names and the wider of
// the name field's text and the panel's values, whatever its caption.
TEST_F(BehListDesk, TheDialogIsAsWideAsItsNamesAndValues) {
  Add(robot, "rSimInterface", "One to One Interface");
  Nodes()->SetCurrentNode(robot);
  Select(0);
  int width = -1, expected = -2;
  frame->RunDialog = [&](QDialog& d) {
    d.show();
    auto* panel = d.findChild<rFunctionalityPropertyPanel*>();
    auto* name = d.findChild<QLineEdit*>("NameEdit");
    if (panel && name)
      expected = panel->GetNameWidth() +
                 std::max(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 8, panel->GetValueWidth());
    width = d.width();
    return int(QDialog::Accepted);
  };
  frame->ListViewFunctionalitiesDblClick();
  EXPECT_EQ(width, expected);
}

// Enter in any field of the properties dialog applies that field, as the
// user's key arrives (at the focused widget), and the dialog stays open: in
// the name field (also after the name-conflict box), in a process value's
// chooser, in the fields of a controller connection. Only Close closes it.
TEST_F(BehListDesk, EnterInThePropertiesDialogAppliesTheFieldAndLeavesItOpen) {
  Add(robot, "rSimContainer", "Box");
  auto* time = dynamic_cast<rSimDoubleProcessValue*>(Add(robot, "rSimDoubleProcessValue", "Time"));
  ASSERT_NE(time, nullptr);
  auto* link = new rNex1Connection;
  link->SetName("Link");
  robot->AddFunctionality(link);
  Nodes()->SetCurrentNode(robot);

  // Opens the row's dialog by a double click and runs drive inside it; the
  // dialog is closed by its Close button afterwards.
  auto open = [&](int row, const std::function<void(QDialog&)>& drive) {
    bool ran = false;
    frame->RunDialog = [&](QDialog& d) {
      ran = true;
      d.show();
      d.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
      drive(d);
      if (d.isVisible()) QTest::mouseClick(d.findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
      EXPECT_FALSE(d.isVisible()) << "Close left the dialog open";
      return d.result();
    };
    QTreeWidget* list = List();
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(ran) << "the double click opened no dialog";
  };
  // Clicks into the field, types over its text and presses Enter; the
  // dialog must still be open.
  auto typeAndEnter = [](QDialog& d, QWidget* field, const char* text) {
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_A, Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(zsapptest::TypeAtFocus(QString::fromUtf8(text)));
    ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_Return));
    EXPECT_TRUE(d.isVisible()) << "Enter after \"" << text << "\" closed the dialog";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Enter after \"" << text << "\" opened a window";
  };

  // A container's dialog holds "..." buttons, none of which Enter presses.
  open(0, [&](QDialog& d) {
    ASSERT_FALSE(d.findChildren<QPushButton*>().size() < 2) << "no button in the panel";
    typeAndEnter(d, d.findChild<QLineEdit*>("NameEdit"), "Store");
  });
  EXPECT_STREQ(robot->Functionalities().head->GetName(), "Store");

  std::vector<std::string> conflicts;
  open(1, [&](QDialog& d) {
    auto* name = d.findChild<QLineEdit*>("NameEdit");
    typeAndEnter(d, name, "Store");
    conflicts = Boxes();
    EXPECT_EQ(name->text(), "Time");
    typeAndEnter(d, name, "Cycle");
    auto* chooser = d.findChild<rValueRuleResultEdit*>();
    ASSERT_NE(chooser, nullptr);
    typeAndEnter(d, chooser->GetList()->lineEdit(), "7");
    EXPECT_EQ(time->GetValueVariable().GetResult().GetValue(), 7.0);
  });
  EXPECT_EQ(conflicts,
            (std::vector<std::string>{"Functionality Name Conflict: Functionality name 'Store' already exists."}));
  EXPECT_STREQ(time->GetName(), "Cycle");
  // The layout as saved, and opened again.
  const std::string text = zsapptest::SavedLayoutText(context);
  const size_t at = text.find("Name \"Cycle\"");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("Result 7\n", at), std::string::npos) << text;
  zsapptest::OpenedLayout reloaded;
  ASSERT_TRUE(reloaded.OpenText(text));
  auto* loadedRobot = dynamic_cast<rSimResource*>(reloaded.context.Simulation.GetWorld()->GetFirstChild());
  ASSERT_NE(loadedRobot, nullptr);
  auto* loadedTime = dynamic_cast<rSimDoubleProcessValue*>(loadedRobot->FindFunctionality("Cycle"));
  ASSERT_NE(loadedTime, nullptr);
  EXPECT_EQ(loadedTime->GetValueVariable().GetResult().GetValue(), 7.0);

  open(2, [&](QDialog& d) {
    for (rTVariable<rString>* v : {&link->LocalIpVar(), &link->TavIpVar()}) {
      QLineEdit* field = nullptr;
      for (auto* row : d.findChildren<rVariableEdit*>())
        if (row->GetVariable() == v) field = row->findChild<QLineEdit*>();
      typeAndEnter(d, field, "10.0.0.5");
      EXPECT_EQ(v->GetValue(), rString("10.0.0.5")) << v->GetName();
    }
  });
  EXPECT_TRUE(Boxes().empty());
}

// A rename typed in the list (F2, the name, Enter) changes what a save
// writes: it marks the world modified. A taken name is refused with its box
// and the old name stays.
TEST_F(BehListDesk, ARenameTypedInTheListMarksTheWorldModified) {
  rFunctionality* box = Add(robot, "rSimContainer", "Box");
  Add(robot, "rSimContainer", "Other");
  Nodes()->SetCurrentNode(robot);
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  struct Case {
    const char* typed;
    const char* name;  // the behaviour's name afterwards
    bool modified;
  } cases[] = {
      {"Store", "Store", true},
      {"Other", "Store", false},  // taken: refused with its box
  };
  QTreeWidget* list = List();
  auto editor = [&]() -> QLineEdit* {
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    commander.GetManager().ClearWorldModified();
    // On the name, in the first column.
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.center().y()));
    ASSERT_EQ(frame->GetSelected(), box);
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = editor()) != nullptr; }, 5000)) << "F2 opened no editor";
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() == nullptr; }, 5000)) << "Enter left the editor open";
    EXPECT_STREQ(box->GetName(), c.name);
    if (c.modified) {
      EXPECT_TRUE(commander.GetManager().IsWorldModified());
    }
    EXPECT_EQ(Boxes().size(), c.modified ? 0u : 1u);
  }
}

// The parameter list of the modelling window: names, generated names, order
// by dragging, flags, deleting, and the constraints of the parameter dialog.
#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "editors/rvariableedit.h"
#include "modelling/rparameterconstraints.h"
#include "modelling/rparameterframe.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The component "Robot" in a simulation context with its command manager,
// selected, and the parameter frame connected to them. Dialogs run through
// a hook that counts them.
struct ParamFrameDesk : ::testing::Test {
  // The frame gets its command manager before Init, and the component is created but not yet
  // selected, so each test starts with the list disabled. The frame is given host as its parent
  // and is never deleted here.
  ParamFrameDesk() {
    context.SetCommandManager(&commander);
    robot = AddComponent("Robot");
    frame = new TFrameVariable(&host);
    frame->SetCommandManager(&commander);
    frame->Init();
    frame->OnModified = [this](QObject*) { ++modified; };
    // Stands in for the modal run of the dialog. The title is taken before inDialog runs, so it is
    // the one the dialog opened with; inDialog then acts as the user while the dialog counts as
    // open, and returning Accepted closes it. Nothing appears on screen unless inDialog shows the
    // dialog itself.
    frame->RunDialog = [this](QDialog& d) {
      ++dialogs;
      title = d.windowTitle().toStdString();
      if (inDialog) inDialog();
      return int(QDialog::Accepted);
    };
    // Host and frame have a fixed size and are on screen because the popup test turns row
    // rectangles and the viewport height into mouse positions.
    host.resize(300, 400);
    frame->resize(300, 400);
    host.show();
  }
  // Appends the component to the world without selecting it; a test selects through Show or Nodes.
  rSimResource* AddComponent(const char* name) {
    auto* r = new rSimResource;
    r->SetName(name);
    context.Simulation.GetWorld()->AddLastChild(r);
    return r;
  }
  rSimNodeSelection* Nodes() {
    return dynamic_cast<rSimNodeSelection*>(
        commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
  }
  // Returns the concrete type so that a test can call SetMax, SetValue or AddStep on it at once.
  // The tests call Show afterwards to get the new parameter into the list. Without a group the
  // parameter lands in group 0, where names decide the order.
  template <class V = rTVariable<int>>
  V* Add(const char* name, int group = 0) {
    auto* v = new V(name);
    v->SetGroup(group);
    robot->GetVariableSpace()->Add(v);
    return v;
  }
  // Drops the selection first, so that selecting the robot is a change even when it was selected
  // already, and the list is filled afresh from the variable space.
  void Show() {
    Nodes()->SetCurrentNode(nullptr);
    Nodes()->SetCurrentNode(robot);
  }
  QTreeWidget* List() { return frame->VarList; }
  // Names from top to bottom, read from column 0; column 1 holds the description of the type, such
  // as "Integer Range".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) out.push_back(List()->topLevelItem(i)->text(0).toStdString());
    return out;
  }
  QTreeWidgetItem* Row(const char* name) {
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      if (List()->topLevelItem(i)->text(0) == name) return List()->topLevelItem(i);
    return nullptr;
  }
  // A failed ASSERT_TRUE leaves this helper only, and the calling test goes on. Current item and
  // selection are separate things in Qt, so both are set, and the old selection is cleared to
  // leave exactly one row selected.
  void Select(const char* name) {
    QTreeWidgetItem* row = Row(name);
    ASSERT_TRUE(row) << name;
    List()->clearSelection();
    List()->setCurrentItem(row);
    row->setSelected(true);
  }
  // Gives the message boxes logged since the last call as "caption: text" and empties the log, so
  // a second call reports only what came after the first.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& r : dLogDialog::Default().Log())
      out.push_back(std::string(r.caption.c_str()) + ": " + r.text.c_str());
    dLogDialog::Default().ClearLog();
    return out;
  }
  // Looks the parameter up afresh each time. Choosing a constraint puts an object of another class
  // under the same name, so a pointer taken before the choice is not the parameter any more.
  rVariable* Find(const char* name) { return robot->GetVariableSpace()->Find(name); }
  // The texts of the constraint choices, the checked one in brackets.
  std::vector<std::string> Choices() {
    std::vector<std::string> out;
    // isHidden asks for the panel's own state. isVisible would be false for every panel here,
    // since most tests never show the dialog around it.
    if (frame->Constraints->isHidden()) return out;
    for (QAbstractButton* b : frame->ConstraintButtons->buttons())
      out.push_back(b->isChecked() ? "[" + b->text().toStdString() + "]" : b->text().toStdString());
    return out;
  }
  // click() raises the button's signals without a mouse event and so moves no keyboard focus. The
  // test that needs the focus to leave the name field sends real mouse clicks instead.
  void Choose(const char* choice) {
    for (QAbstractButton* b : frame->ConstraintButtons->buttons())
      if (b->text() == choice) return b->click();
    ADD_FAILURE() << "no choice " << choice;
  }
  static void Enter(QLineEdit* edit, const char* text) {
    edit->setText(text);
    // setText does not emit editingFinished, the signal that marks the end of an entry, so it is
    // raised by hand.
    emit edit->editingFinished();
  }
  // From inDialog: the dialog shown, as its run shows it, with the keyboard
  // focus in the name field. Call with ASSERT_NO_FATAL_FAILURE.
  void ShowDialogAtTheName() {
    // Key events need a window that is exposed and active, and both come asynchronously from the
    // window system. Hence the two waits: first for the window, then up to 5 seconds for the focus
    // to arrive in the field.
    frame->FDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->FDialog));
    frame->FDialog->activateWindow();
    frame->NameEdit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->NameEdit->hasFocus(); }, 5000));
  }

  // The order of the members matters: they are destroyed from the bottom up, so host, and the
  // frame with it, goes before the context and the command manager that the frame is connected to.
  zsapptest::LoggedBoxes boxes;
  rCommander commander;
  rSimContext context;
  QWidget host;
  rSimResource* robot = nullptr;
  TFrameVariable* frame = nullptr;
  int modified = 0;
  int dialogs = 0;
  std::string title;
  std::function<void()> inDialog;
};

}  // namespace

// Goes through no selection, one component and two components; only the middle state enables the
// list and the buttons that create parameters.
TEST_F(ParamFrameDesk, TheListNeedsExactlyOneSelectedComponent) {
  Add("Speed");
  rSimResource* other = AddComponent("Other");
  EXPECT_FALSE(List()->isEnabled());
  EXPECT_FALSE(frame->IntegerToolButton->isEnabled());
  Show();
  EXPECT_TRUE(List()->isEnabled());
  EXPECT_TRUE(frame->IntegerToolButton->isEnabled());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Speed"}));
  Nodes()->AddNode(other);
  EXPECT_FALSE(List()->isEnabled());
  EXPECT_FALSE(frame->ExpressionToolButton->isEnabled());
  EXPECT_TRUE(Rows().empty());
  // Calls the handler directly, past the disabled button. No dialog may open, so the handler has
  // to check the selection itself.
  frame->Integer1Click();
  EXPECT_EQ(dialogs, 0);
}

// "Gain" is refused because another parameter has it, while "speed" is free beside "Gain" since
// names differ by case. "Speed" typed over itself is no clash with itself.
TEST_F(ParamFrameDesk, ANameIsAFreeIdentifier) {
  struct Case {
    const char* typed;
    bool taken;
  } cases[] = {
      {"2a", false}, {"a b", false},   {"a-b", false},  {"", false},     {"Gain", false},
      {"_x1", true}, {"Speed2", true}, {"Speed", true}, {"speed", true},  // its own name; case counts
  };
  rVariable* speed = Add("Speed");
  Add("Gain");
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The case before may have renamed the parameter. The name is put back and the list refilled,
    // or Select would find no row called "Speed".
    speed->SetName("Speed");
    frame->FillList();
    Select("Speed");
    ASSERT_EQ(frame->GetCurrent(), speed);
    // Changing the item's text is what an edit in place does. The frame either takes the name or
    // writes the old one back into the row, so afterwards the row and the parameter must agree in
    // both outcomes.
    List()->currentItem()->setText(0, c.typed);
    EXPECT_EQ(speed->GetName().Str(), c.taken ? c.typed : "Speed");
    EXPECT_EQ(List()->currentItem()->text(0).toStdString(), speed->GetName().Str());
  }
  EXPECT_TRUE(Boxes().empty()) << "refused silently";
}

// With Integer_1 and Integer_3 present the first gap is 2. The number is looked for per type, so
// the first Boolean still gets 1.
TEST_F(ParamFrameDesk, ANewParameterTakesTheFirstFreeNumberAndOpensTheDialog) {
  Add("Integer_1");
  Add("Integer_3");
  Show();
  frame->IntegerToolButton->click();
  rVariable* made = Find("Integer_2");
  ASSERT_TRUE(made);
  EXPECT_NE(dynamic_cast<rTVariable<int>*>(made), nullptr);
  // 124 and the 60 of the memo below differ by 64 alone, the bit for rebuilding on a change.
  EXPECT_EQ(made->GetFlags(), 124u);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(title, "Integer Parameter: Integer_2");
  EXPECT_EQ(modified, 1) << "closing the dialog counts as a change";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Integer_1", "Integer_3", "Integer_2"})) << "appended";

  frame->BoolToolButton->click();
  rVariable* flag = Find("Boolean_1");
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->GetFlags(), 124u);
  EXPECT_EQ(modified, 2);
  // A memo is made without a dialog, so the count of dialogs stays at the 2 of the integer and the
  // Boolean.
  frame->Memo1Click();
  ASSERT_TRUE(Find("Memo_1"));
  EXPECT_EQ(Find("Memo_1")->GetFlags(), 60u) << "a memo is not rebuilt on change";
  EXPECT_EQ(dialogs, 2) << "and opens no dialog";
}

// The dragged row takes the index of the row it is dropped on, counted after it has left its old
// place: A dropped on C, index 2, gives B C A D, and D dropped on B, index 1, gives A D B C. A
// drop below the last row arrives as -1 and moves the row to the top.
TEST_F(ParamFrameDesk, RowsKeepTheirDraggedOrderInTheirGroups) {
  struct Case {
    const char* drag;
    const char* onto;  // null: below the last row
    std::vector<std::string> order;
  } cases[] = {
      {"A", "C", {"B", "C", "A", "D"}},
      {"D", "B", {"A", "D", "B", "C"}},
      {"C", nullptr, {"C", "A", "B", "D"}},
      {"B", "B", {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    // Each case starts without the parameters of the one before; in the first case Find returns
    // null and nothing is removed.
    for (const char* n : {"A", "B", "C", "D"})
      if (rVariable* v = Find(n)) robot->GetVariableSpace()->Remove(v);
    // Entered out of order: the list sorts by group, then by name.
    Add("D", 7);
    Add("B", 3);
    Add("C", 3);
    Add("A", 1);
    Show();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"A", "B", "C", "D"}));
    Select(c.drag);
    // Cleared right before the drop, so that the flag read below can only come from the drop and
    // not from adding or showing the parameters.
    commander.GetManager().ClearWorldModified();
    frame->VarListDragDrop(c.onto ? List()->indexOfTopLevelItem(Row(c.onto)) : -1);
    EXPECT_EQ(Rows(), c.order);
    // A new order is what a save writes next; a drop in place changes nothing.
    EXPECT_EQ(commander.GetManager().IsWorldModified(), c.order != (std::vector<std::string>{"A", "B", "C", "D"}));
    // The groups entered as 1, 3, 3 and 7 have become consecutive numbers from FirstGroup on, one
    // for each row, so the group alone now fixes the order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Find(c.order[i].c_str())->GetGroup(), TFrameVariable::FirstGroup + i);
    // Fills the list again from the groups, which proves that the order is held by the parameters
    // and not only by the rows.
    Show();
    EXPECT_EQ(Rows(), c.order) << "shown again in the stored order";
  }
}

// Group 1 would put Hidden at the top of the list. It gets no row and keeps its number, and B
// becomes second, FirstGroup + 1, because only listed parameters are counted. No row is dragged
// here: showing the list is enough to renumber it.
TEST_F(ParamFrameDesk, ProtectedParametersAreNeverListedNorRenumbered) {
  Add("A", 2);
  rVariable* hidden = Add("Hidden", 1);
  hidden->SetFlag(rVariable::Protected);
  Add("B", 3);
  Show();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(hidden->GetGroup(), 1);
  EXPECT_EQ(Find("B")->GetGroup(), TFrameVariable::FirstGroup + 1);
}

TEST_F(ParamFrameDesk, DeletingARowRenumbersTheRestAndMarksTheWorldModified) {
  for (const char* n : {"A", "B", "C", "D"}) Add(n);
  Show();
  commander.GetManager().ClearWorldModified();
  Select("B");
  // 46 is the key code on which the frame deletes the current row.
  frame->VarListKeyDown(46);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(Find("B"), nullptr);
  EXPECT_EQ(frame->GetCurrent(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Find(Rows()[i].c_str())->GetGroup(), TFrameVariable::FirstGroup + i);
  EXPECT_TRUE(commander.GetManager().IsWorldModified());
  // Deleting marks the world as modified but does not raise OnModified.
  EXPECT_EQ(modified, 0);
}

TEST_F(ParamFrameDesk, FlagBoxesSetAndClearTheirBits) {
  rVariable* v = Add("Speed");
  v->SetFlags(4);
  Show();
  // Loads the parameter into the widgets of the dialog without running it, so the dialog counter
  // stays as it is. With a single parameter no Select is needed, because Show leaves its row
  // current.
  frame->ShowParameter(frame->GetCurrent());
  EXPECT_TRUE(frame->cbVisible->isChecked());
  EXPECT_FALSE(frame->cbRebuild->isChecked());
  frame->cbUpdate->click();
  frame->cbReconfig->click();
  frame->cbVisible->click();
  // Starting from 4, the first two clicks add 256 and 128, and the click on the checked box for
  // visibility takes the 4 away.
  EXPECT_EQ(v->GetFlags(), 256u + 128u);
  EXPECT_EQ(List()->currentItem()->data(0, Qt::UserRole + 2).toInt(), 1) << "the state picture of a hidden parameter";
}

// The constraint decides the class of the parameter, so each choice swaps the object in the
// variable space. Value, name and row have to survive the swap, and the limits have to survive a
// detour over None.
TEST_F(ParamFrameDesk, ARangeComesBackAfterNone) {
  auto* v = Add("Count");
  v->SetValue(7);
  Show();
  frame->ShowParameter(frame->GetCurrent());
  EXPECT_EQ(Choices(), (std::vector<std::string>{"[None]", "Range", "Set"}));
  Choose("Range");
  // The plain variable v has been replaced here, so the test reads only the new object from now
  // on. The value 7 was carried over, and the limits start at 0 and 100.
  auto* range = dynamic_cast<rTLimitVariable<int>*>(Find("Count"));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->GetValue(), 7);
  EXPECT_EQ(range->GetFlags(), 60u);
  EXPECT_EQ(frame->MinEdit->text(), "0");
  EXPECT_EQ(frame->MaxEdit->text(), "100");
  EXPECT_EQ(List()->currentItem()->text(0), "Count");
  EXPECT_EQ(List()->currentItem()->text(1), "Integer Range");

  Enter(frame->MinEdit, "10");
  Enter(frame->MaxEdit, "20");
  Choose("None");
  rVariable* plain = Find("Count");
  EXPECT_EQ(rDescribeParameter(plain).text.Str(), "Integer");
  // The plain parameter took the place of the range; it was not added beside it.
  EXPECT_EQ(robot->GetVariableSpace()->Count(), 1);
  Choose("Range");
  // Compares pointers: the range object taken out on None was kept and is put back, which is how
  // the limits 10 and 20 return.
  ASSERT_EQ(Find("Count"), range) << "the range entered before";
  EXPECT_EQ(range->GetMin(), 10);
  EXPECT_EQ(range->GetMax(), 20);
  EXPECT_EQ(frame->MinEdit->text(), "10");
  EXPECT_EQ(ParamFrameDesk::Rows(), (std::vector<std::string>{"Count"}));

  // Another parameter never gets it.
  Add("Other");
  Show();
  Select("Other");
  frame->ShowParameter(frame->GetCurrent());
  Choose("Range");
  auto* other = dynamic_cast<rTLimitVariable<int>*>(Find("Other"));
  ASSERT_TRUE(other);
  // Had the range kept for Count been used here, the maximum would be 20; a new range starts at
  // 100.
  EXPECT_EQ(other->GetMax(), 100);
}

// A limit out of order is refused, and an integer limit the int cannot
// hold; an infinite real limit is no limit on that side.
TEST_F(ParamFrameDesk, RangeLimitsOutOfOrderAreRefused) {
  // The ranges start as 0 to 100 for the integer and 0 to 1 for the real. A minimum of 150 lies
  // above 100 and is refused, and the edit shows "0" again, but 100 is taken because the two
  // limits may be equal. 1e12 does not fit an int. "abc" raises no box, since it reads as 0, which
  // is in order.
  struct Case {
    bool real;
    bool minimum;
    const char* typed;
    const char* shown;  // in the edit afterwards
    double stored;      // the limit afterwards
    bool refused;
  } cases[] = {
      {false, true, "150", "0", 0, true},          {false, true, "100", "100", 100, false},
      {false, false, "-1", "100", 100, true},      {false, true, "abc", "0", 0, false},  // reads as 0
      {false, true, "nan", "0", 0, true},          {false, false, "1e12", "100", 100, true},
      {true, true, "0.5", "0.500000", 0.5, false}, {true, false, "-0.5", "1.000000", 1, true},
      {true, false, "inf", "inf", HUGE_VAL, false}, {true, true, "-inf", "-inf", -HUGE_VAL, false},
      {false, false, "inf", "100", 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Every case starts from a fresh range, or a limit accepted earlier, such as the minimum 100,
    // would decide the next case.
    if (rVariable* old = Find("P")) robot->GetVariableSpace()->Remove(old);
    if (c.real)
      Add<rTLimitVariable<double>>("P")->SetMax(1.0);
    else
      Add<rTLimitVariable<int>>("P")->SetMax(100);
    Show();
    frame->ShowParameter(frame->GetCurrent());
    QLineEdit* edit = c.minimum ? frame->MinEdit : frame->MaxEdit;
    Enter(edit, c.typed);
    EXPECT_EQ(edit->text().toStdString(), c.shown);
    rVariable* p = Find("P");
    // A double holds each int exactly, so one variable serves both types. Just one of the two
    // casts succeeds and sets it.
    double limit = 0;
    if (auto* i = dynamic_cast<rTLimitVariable<int>*>(p)) limit = c.minimum ? i->GetMin() : i->GetMax();
    if (auto* d = dynamic_cast<rTLimitVariable<double>*>(p)) limit = c.minimum ? d->GetMin() : d->GetMax();
    EXPECT_EQ(limit, c.stored);
    // Reading the boxes also empties the log, so each case answers only for its own.
    EXPECT_EQ(Boxes(),
              c.refused ? std::vector<std::string>{"Information: Invalid range value"} : std::vector<std::string>{});
  }
}

// "Add" asks with the program's own input box: an integer set gets the
// value typed there, and a cancelled box adds nothing.
TEST_F(ParamFrameDesk, AddAsksForTheValueInAnInputBox) {
  Add<rTVariable<int>>("Count");
  Show();
  frame->ShowParameter(frame->GetCurrent());
  Choose("Set");
  // The input box runs its own event loop inside the click, so the test cannot act on it in
  // sequence. A timer set up beforehand fires in that loop and answers the box. The string passed
  // as seen is held by reference and has to outlive the answer.
  auto answer = [](std::string& seen, const char* typed) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, typed] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // The box may not be up yet; the timer keeps running and looks again 20 ms later.
      if (!box || !box->isVisible()) return;
      // Stopped before the box is answered, so that it cannot fire twice. It is deleted later
      // because this code still runs inside its own signal.
      timer->stop();
      timer->deleteLater();
      // Recorded before the text is replaced, so it shows what the box offered when it opened.
      seen = box->windowTitle().toStdString() + " / " + box->labelText().toStdString() + " / " +
             box->textValue().toStdString();
      if (typed) {
        box->setTextValue(typed);
        box->accept();
      } else {
        box->reject();
      }
    });
    timer->start(20);
  };
  std::string seen;
  // Has to come before the click, which returns only once the box is closed.
  answer(seen, "42");
  frame->bAdd->click();
  // Nothing follows the last separator because the box opens with an empty text.
  EXPECT_EQ(seen, "Add value / Enter an integer value / ");
  auto* set = dynamic_cast<rTStepVariable<int>*>(Find("Count"));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->GetStepCount(), 1);
  EXPECT_EQ(set->GetStep(0), 42);
  ASSERT_EQ(frame->ValList->count(), 1);
  EXPECT_EQ(frame->ValList->item(0)->text(), "42");

  seen.clear();
  answer(seen, nullptr);
  frame->bAdd->click();
  // Proves that the box did open, so the unchanged counts below come from cancelling it.
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(set->GetStepCount(), 1);
  EXPECT_EQ(frame->ValList->count(), 1);
}

// Choosing Set and adding or removing allowed values changes the list of
// values only: the parameter keeps the value it holds, allowed or not.
TEST_F(ParamFrameDesk, AllowedValuesLeaveTheValueAsItIs) {
  // seed runs while the parameter is still a plain variable, value after Set has turned it into a
  // step variable; that is why the two cast to different classes and why the test looks the
  // parameter up again before each reading.
  struct Case {
    const char* name;
    std::function<void(rVariable*)> seed;
    std::vector<QString> typed;
    std::function<std::string(rVariable*)> value;
    std::string expected;
  };
  // None of the held values is among the allowed ones: 7 against 3 and 40, 0.5 against 2.5 and
  // inf, red against blue and green. A parameter snapped to an allowed value would show at once.
  const std::vector<Case> cases = {
      {"Count", [](rVariable* v) { static_cast<rTVariable<int>*>(v)->SetValue(7); }, {"3", "40"},
       [](rVariable* v) { return std::to_string(dynamic_cast<rTStepVariable<int>*>(v)->GetValue()); }, "7"},
      {"Gain", [](rVariable* v) { static_cast<rTVariable<double>*>(v)->SetValue(0.5); }, {"2.5", "inf"},
       [](rVariable* v) { return std::to_string(dynamic_cast<rTStepVariable<double>*>(v)->GetValue()); },
       std::to_string(0.5)},
      {"Colour", [](rVariable* v) { static_cast<rTVariable<rString>*>(v)->SetValue("red"); }, {"blue", "green"},
       [](rVariable* v) { return dynamic_cast<rTStepVariable<rString>*>(v)->GetValue().Str(); }, "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rVariable* v = nullptr;
    if (std::string(c.name) == "Count") v = Add<rTVariable<int>>(c.name);
    if (std::string(c.name) == "Gain") v = Add<rTVariable<double>>(c.name);
    if (std::string(c.name) == "Colour") v = Add<rTVariable<rString>>(c.name);
    ASSERT_TRUE(v);
    c.seed(v);
    Show();
    // The parameters of earlier cases stay in the list, so the row has to be chosen by name.
    Select(c.name);
    frame->ShowParameter(frame->GetCurrent());
    // A copy, because the hook below uses its answers up while c.typed is still needed for the
    // counts.
    std::vector<QString> answers = c.typed;
    // Takes the place of the input box: true with a value stands for OK, false for Cancel. It
    // refers to answers in this round of the loop, so every case installs its own before the first
    // click.
    frame->AskText = [&](const QString&, const QString&, QString& value) {
      if (answers.empty()) return false;
      value = answers.front();
      answers.erase(answers.begin());
      return true;
    };
    Choose("Set");
    EXPECT_EQ(c.value(Find(c.name)), c.expected) << "on choosing Set";
    for (std::size_t i = 0; i < c.typed.size(); ++i) frame->bAdd->click();
    ASSERT_EQ(frame->ValList->count(), int(c.typed.size()));
    EXPECT_EQ(c.value(Find(c.name)), c.expected) << "after adding allowed values";
    frame->ValList->setCurrentRow(0);
    frame->bRem->click();
    EXPECT_EQ(frame->ValList->count(), int(c.typed.size()) - 1);
    EXPECT_EQ(c.value(Find(c.name)), c.expected) << "after removing one";
  }
}

// A real allowed value that is no number never equals itself: its line
// goes from the list, the value stays in the set. Typed, it is refused.
TEST_F(ParamFrameDesk, AnAllowedValueThatIsNoNumberCannotBeRemovedSoItIsRefused) {
  auto* set = Add<rTStepVariable<double>>("Gain");
  // Put into the set directly, past the check that the dialog makes on typed values.
  set->AddStep(std::nan(""));
  Show();
  frame->ShowParameter(frame->GetCurrent());
  ASSERT_EQ(frame->ValList->count(), 1);
  frame->ValList->setCurrentRow(0);
  frame->bRem->click();
  EXPECT_EQ(dynamic_cast<rTStepVariable<double>*>(Find("Gain"))->GetStepCount(), 1) << "the value stayed";

  frame->AskText = [](const QString&, const QString&, QString& value) {
    value = "nan";
    return true;
  };
  frame->bAdd->click();
  EXPECT_EQ(dynamic_cast<rTStepVariable<double>*>(Find("Gain"))->GetStepCount(), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Information: 'nan' is not a real value"}));
}

TEST_F(ParamFrameDesk, AnIntegerMinimumIsComparedBeforeItIsTruncated) {
  Add<rTLimitVariable<int>>("P")->SetMax(5);
  Show();
  frame->ShowParameter(frame->GetCurrent());
  // 5.5 lies above the maximum 5 and is refused. Truncated first it would be 5, equal to the
  // maximum, and would pass.
  Enter(frame->MinEdit, "5.5");
  EXPECT_EQ(Boxes().size(), 1u);
  // 4.9 lies below 5, so it is accepted and only then cut to 4, which is also what the edit shows.
  Enter(frame->MinEdit, "4.9");
  EXPECT_EQ(dynamic_cast<rTLimitVariable<int>*>(Find("P"))->GetMin(), 4);
  EXPECT_EQ(frame->MinEdit->text(), "4");
}

// A real range starts at 1 for its maximum where an integer range starts at 100, and its limits
// are shown with six decimals.
TEST_F(ParamFrameDesk, ARealRangeStartsAtZeroToOne) {
  Add<rTVariable<double>>("Gain");
  Show();
  frame->ShowParameter(frame->GetCurrent());
  Choose("Range");
  EXPECT_EQ(frame->MinEdit->text(), "0.000000");
  EXPECT_EQ(frame->MaxEdit->text(), "1.000000");
  EXPECT_EQ(List()->currentItem()->text(1), "Real Range");
}

// Strings have no Range, so Set moves up to second place among the choices. The quotes belong to
// the lines of the list only; the set stores the bare text.
TEST_F(ParamFrameDesk, AStringTakesASetOfQuotedValues) {
  auto* v = Add<rTVariable<rString>>("Colour");
  v->SetValue("red");
  Show();
  frame->ShowParameter(frame->GetCurrent());
  EXPECT_EQ(Choices(), (std::vector<std::string>{"[None]", "Set"}));
  std::vector<QString> answers{"red", "blue"};
  frame->AskText = [&](const QString& caption, const QString& prompt, QString& value) {
    EXPECT_EQ(caption, "Add value");
    EXPECT_EQ(prompt, "Enter a string value");
    // Once both answers are used up the hook cancels, so the third click on Add must leave two
    // values.
    if (answers.empty()) return false;
    value = answers.front();
    answers.erase(answers.begin());
    return true;
  };
  Choose("Set");
  frame->bAdd->click();
  frame->bAdd->click();
  frame->bAdd->click();  // cancelled
  auto* set = dynamic_cast<rTStepVariable<rString>*>(Find("Colour"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->GetValue().Str(), "red");
  ASSERT_EQ(frame->ValList->count(), 2);
  EXPECT_EQ(frame->ValList->item(0)->text(), "\"red\"");
  EXPECT_EQ(frame->ValList->item(1)->text(), "\"blue\"");
  EXPECT_EQ(List()->currentItem()->text(1), "String Set");

  // Loads the parameter again, now a set, to see that the choice is read back from its class and
  // not left over from the click.
  frame->ShowParameter(frame->GetCurrent());
  EXPECT_EQ(Choices(), (std::vector<std::string>{"None", "[Set]"})) << "Set is the second choice";
  frame->ValList->setCurrentRow(0);
  EXPECT_TRUE(frame->bRem->isEnabled());
  frame->bRem->click();
  EXPECT_EQ(set->GetStepCount(), 1);
  EXPECT_EQ(set->GetStep(0).Str(), "blue");
  // One value is left, but no line is chosen after the removal, so there is nothing the button
  // could remove.
  EXPECT_FALSE(frame->bRem->isEnabled());
}

TEST_F(ParamFrameDesk, TypesWithoutConstraintsShowNoChoices) {
  Add<rTVariable<bool>>("B");
  Add<rTVariable<rVector>>("V");
  Add<rTVariable<rMatrix>>("M");
  Add<rTVariable<rUri>>("U");
  Show();
  for (const char* n : {"B", "V", "M", "U"}) {
    SCOPED_TRACE(n);
    Select(n);
    frame->ShowParameter(frame->GetCurrent());
    EXPECT_TRUE(Choices().empty());
    EXPECT_TRUE(frame->RangePanel->isHidden());
    EXPECT_TRUE(frame->SetPanel->isHidden());
  }
}

TEST_F(ParamFrameDesk, ARenameInTheDialogTakesEffectWhenItCloses) {
  Add("Speed");
  Add("Gain");
  Show();
  Select("Speed");
  std::string during;
  // Runs while the dialog counts as open. The name taken by another parameter is put back to
  // "Speed" in the edit. "Velocity" is accepted there, yet the parameter keeps its old name until
  // the dialog has closed.
  inDialog = [&] {
    Enter(frame->NameEdit, "Gain");  // taken
    EXPECT_EQ(frame->NameEdit->text(), "Speed");
    Enter(frame->NameEdit, "Velocity");
    during = frame->GetCurrent()->GetName().Str();
  };
  frame->VarListDblClick();
  EXPECT_EQ(during, "Speed");
  EXPECT_TRUE(Find("Velocity"));
  EXPECT_EQ(Row("Velocity"), List()->currentItem());
  // One change for the whole dialog; the rename adds none of its own.
  EXPECT_EQ(modified, 1);
}

// The component hears of a rename as of a change of the parameter (an
// expression that names the new name reads it then); a dialog closed or a
// row edited with the name left as it was tells it nothing.
TEST_F(ParamFrameDesk, OnlyARenameTellsTheComponentOfAChange) {
  rVariable* speed = Add("Speed");
  Show();
  Select("Speed");
  int notices = 0;
  rEventClient client;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&notices};
  // Counts the notices of the parameter's change event, the one the component listens to.
  Connect(speed->changeEvent, &counter, &Counter::On, &client);
  // The cases build on each other with one parameter: the first two give the name it has already,
  // the third renames Speed to Velocity in the dialog, the fourth Velocity to Pace in the list.
  // Their order must stay.
  struct Case {
    bool inList;
    const char* name;
    int notices;
  } cases[] = {{false, "Speed", 0}, {true, "Speed", 0}, {false, "Velocity", 1}, {true, "Pace", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inList ? "list " : "dialog ") + c.name);
    notices = 0;
    if (c.inList) {
      QTreeWidgetItem* row = List()->currentItem();
      ASSERT_NE(row, nullptr);
      // Hands the edited text to the frame's handler directly, without opening an editor in the
      // row.
      frame->VarListEdited(row, QString::fromUtf8(c.name));
    } else {
      inDialog = [&] { Enter(frame->NameEdit, c.name); };
      frame->VarListDblClick();
    }
    EXPECT_EQ(speed->GetName().Str(), c.name);
    EXPECT_EQ(notices, c.notices);
  }
}

// While the dialog is open its title keeps the name it opened with, a name
// typed and taken included; the title follows the rename when the dialog
// closes. A refused name is quoted as typed, letters beyond ASCII included.
TEST_F(ParamFrameDesk, TheTitleFollowsARenameWhenTheDialogClosesAndARefusalQuotesTheNameAsTyped) {
  Add("Speed");
  Show();
  Select("Speed");
  std::vector<std::string> seen;
  inDialog = [&] {
    ASSERT_NO_FATAL_FAILURE(ShowDialogAtTheName());
    for (const char* typed : {"L\u00e4nge", "BaseLength"}) {
      frame->NameEdit->selectAll();
      // Key by key with its text, as a keyboard with the letter sends it
      // (QTest::keyClicks takes ASCII only).
      for (const QChar c : QString::fromUtf8(typed))
        QTest::sendKeyEvent(QTest::Click, frame->NameEdit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
      // Return ends the entry in a line edit, and with it the name is checked. The title and the
      // message are read right after it.
      QTest::keyClick(frame->NameEdit, Qt::Key_Return);
      seen.push_back(frame->FDialog->windowTitle().toStdString() + " | " +
                     (frame->NameProblem->isHidden() ? std::string() : frame->NameProblem->text().toStdString()));
    }
    // The hook returns as if the dialog had been run and closed, so the window shown by hand has
    // to be hidden by hand.
    frame->FDialog->hide();
  };
  frame->VarListDblClick();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Integer Parameter: Speed | 'L\u00e4nge' is no name: letters, digits and '_', not starting with a digit",
                      "Integer Parameter: Speed | "}));
  EXPECT_TRUE(Find("BaseLength"));
  EXPECT_EQ(title, "Integer Parameter: Speed");  // as the dialog opened
  // Read after the close: the window carries the new name, while title still has the one noted
  // when the dialog opened.
  EXPECT_EQ(frame->FDialog->windowTitle().toStdString(), "Integer Parameter: BaseLength");
}

// Closing the dialog is a change each time, also when nothing in it was
// touched.
TEST_F(ParamFrameDesk, EveryCloseOfTheDialogRaisesOnModified) {
  Add("Speed");
  Show();
  Select("Speed");
  frame->VarListDblClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(modified, 1) << "closed untouched";
  // Nothing differs from the first run, so a close counts without any comparison with the state
  // before.
  frame->VarListDblClick();
  EXPECT_EQ(modified, 2);
}

// A name typed into the dialog stays typed when the constraint is switched
// by a click, and is the parameter's name when the dialog closes.
TEST_F(ParamFrameDesk, ANameTypedBeforeTheConstraintIsSwitchedIsKept) {
  Add("Count");
  Show();
  Select("Count");
  std::vector<std::string> shown;
  inDialog = [&] {
    ASSERT_NO_FATAL_FAILURE(ShowDialogAtTheName());
    frame->NameEdit->selectAll();
    // Typed without Return, so the entry is still unfinished when the first choice is clicked.
    QTest::keyClicks(frame->NameEdit, "Items");
    for (const char* choice : {"Range", "Set", "None"}) {
      // A real mouse click, which can take the focus from the name field as a user's would. Each
      // choice also swaps the parameter object, and the typed name must not get lost with the old
      // one.
      for (QAbstractButton* b : frame->ConstraintButtons->buttons())
        if (b->text() == choice) QTest::mouseClick(b, Qt::LeftButton);
      shown.push_back(std::string(choice) + " " + frame->NameEdit->text().toStdString() + " " +
                      List()->currentItem()->text(0).toStdString());
    }
    frame->FDialog->hide();
  };
  frame->VarListDblClick();
  // In every step the edit shows "Items" and the row still "Count": switching the constraint does
  // not bring the rename forward.
  EXPECT_EQ(shown, (std::vector<std::string>{"Range Items Count", "Set Items Count", "None Items Count"}));
  EXPECT_FALSE(Find("Count"));
  ASSERT_TRUE(Find("Items"));
  EXPECT_EQ(Row("Items"), List()->currentItem());
}

TEST_F(ParamFrameDesk, TheDialogFitsThePanelsItShows) {
  auto* v = Add<rTVariable<double>>("Gain");
  v->SetValue(0.25);
  Add<rTVariable<bool>>("Enabled");
  Add<rTVariable<rString>>("Label")->SetFlags(0);
  Show();
  zsapptest::Screenshot(&host, "parameterframe_list");
  Select("Gain");
  int heights[2] = {};
  inDialog = [&] {
    frame->FDialog->show();
    // Measured in the same run before and after the choice, so that the difference is due to the
    // range panel alone.
    heights[0] = frame->FDialog->height();
    Choose("Range");
    heights[1] = frame->FDialog->height();
    EXPECT_FALSE(frame->DefBox->isHidden()) << "the default value";
    zsapptest::Screenshot(frame->FDialog, "parameterframe_dialog_range");
    frame->FDialog->hide();
  };
  frame->VarListDblClick();
  EXPECT_EQ(heights[1] - heights[0], frame->RangePanel->height());

  // The default value's editor is as narrow as it may be, for every type.
  for (const char* name : {"Gain", "Enabled", "Label"}) {
    SCOPED_TRACE(name);
    Select(name);
    // Stays empty if the hook ends early for want of an editor; the check for four widths then
    // stops the test before they are read.
    std::vector<int> widths;
    inDialog = [&] {
      auto* editor = frame->DefBox->findChild<rVariableEdit*>();
      ASSERT_NE(editor, nullptr);
      widths = {editor->GetNameWidth(), editor->GetMinNameWidth(), editor->GetValueWidth(), editor->GetMinValueWidth()};
    };
    frame->VarListDblClick();
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], widths[1]) << "name width";
    EXPECT_EQ(widths[2], widths[3]) << "value width";
  }
}

TEST_F(ParamFrameDesk, AParameterThatDiesElsewhereLeavesTheList) {
  // A behaviour's parameter is borrowed by the component's space and dies
  // with the behaviour, whoever deletes it.
  auto* force = new rTVariable<double>("Gripper::Force");
  // AddVar only borrows the parameter, which is why the test itself may delete it below.
  robot->GetVariableSpace()->AddVar(force);
  Add("Speed");
  Show();
  Select("Gripper::Force");
  frame->ShowParameter(frame->GetCurrent());
  ASSERT_EQ(frame->GetCurrent(), force);
  delete force;
  // The row is gone without another Show: the frame learns of the deletion itself and gives up its
  // current parameter, so no pointer to the dead one is used by the double click that follows.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Speed"}));
  EXPECT_EQ(frame->GetCurrent(), nullptr);
  frame->VarListDblClick();
  EXPECT_EQ(dialogs, 0);

  // The frame's own swaps and deletions keep their rows as they are.
  Select("Speed");
  frame->ShowParameter(frame->GetCurrent());
  Choose("Range");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Speed"}));
  EXPECT_EQ(frame->GetCurrentRow(), Row("Speed"));
}

// Delete works on the row found under the mouse when the popup opened, so each opening decides
// anew whether the entry is enabled.
TEST_F(ParamFrameDesk, ThePopupDeletesOnlyTheRowItWasOpenedOn) {
  for (const char* n : {"A", "B"}) Add(n);
  Show();
  const QPoint onA = List()->visualItemRect(Row("A")).center();
  // Two pixels above the lower edge of the viewport; two rows do not reach that far down, so no
  // row is hit.
  frame->VarListContextPopup(QPoint(5, List()->viewport()->height() - 2));  // below the rows
  EXPECT_FALSE(frame->Delete1->isEnabled());
  EXPECT_TRUE(frame->Integer1->isEnabled());
  frame->PopupMenu1->hide();
  frame->VarListContextPopup(onA);
  ASSERT_TRUE(frame->Delete1->isEnabled());
  // The row is remembered after the popup has closed, so the entry can be triggered afterwards and
  // still deletes A.
  frame->PopupMenu1->hide();
  frame->Delete1->trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"B"}));
}

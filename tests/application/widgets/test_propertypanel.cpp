// The property panel over a variable space: which variables get a row under
// a name space and how they are labelled, the order of the rows, the common
// column widths, rows the owner hides or disables, the panel's height as the
// space gains and loses variables, and edits that take the panel apart from
// inside its own events.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "editors/rpropertypanel.h"
#include "editors/rvariableedit.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinchain.h"

namespace {

// Editors the panel let go of are deleted from the event loop.
void PropPanelFlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct PropPanelVar {
  std::string name;
  int group = 0;
};

rVariable* PropPanelBool(rVariableSpace& space, const PropPanelVar& v) {
  auto* var = new rTVariable<bool>(v.name.c_str());
  var->SetGroup(v.group);
  space.Add(var);
  return var;
}

// The labels of the rows a user sees, top to bottom.
std::vector<std::string> PropPanelShownLabels(const rPropertyPanel& panel) {
  std::vector<const rVariableEdit*> rows;
  for (int i = 0; i < panel.EditorCount(); ++i)
    if (!panel.EditorAt(i)->isHidden()) rows.push_back(panel.EditorAt(i));
  std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  std::vector<std::string> labels;
  for (const rVariableEdit* e : rows) labels.push_back(e->GetEditLabel().Str());
  return labels;
}

// Rows lie edge to edge from the top, as wide as the panel.
void PropPanelExpectStacked(const rPropertyPanel& panel) {
  std::vector<const rVariableEdit*> rows;
  for (int i = 0; i < panel.EditorCount(); ++i)
    if (!panel.EditorAt(i)->isHidden()) rows.push_back(panel.EditorAt(i));
  int top = 0;
  for (const rVariableEdit* e : rows) {
    EXPECT_EQ(e->y(), top) << e->GetEditLabel().Str();
    EXPECT_EQ(e->x(), 0);
    EXPECT_EQ(e->width(), panel.width());
    top += e->height();
  }
  EXPECT_EQ(panel.height(), top);
}

struct PropPanelNameSpaceCase {
  const char* nameSpace;
  bool sameOnly;
  std::vector<std::string> labels;  // top to bottom
};

TEST(PropertyPanelTest, NameSpaceChoosesAndLabelsRows) {
  const PropPanelNameSpaceCase cases[] = {
      {"", true, {"Speed"}},
      {"", false, {"A::Gripper::B", "Conveyor::Length", "Gripper::Force", "Speed"}},
      {"Gripper", true, {"Force"}},
      {"Gripper", false, {"A::Gripper::B", "Conveyor::Length", "Force", "Speed"}},
      {"Conveyor", true, {"Length"}},
      {"Robot", true, {}},
  };
  for (const PropPanelNameSpaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.nameSpace) + (c.sameOnly ? " same only" : " all"));
    rVariableSpace space;
    for (const char* name : {"Speed", "Gripper::Force", "Conveyor::Length", "A::Gripper::B"})
      PropPanelBool(space, {name});
    rPropertyPanel panel;
    panel.resize(500, 10);
    int setups = 0;
    panel.OnSetupChange = [&](QObject* sender) {
      EXPECT_EQ(sender, &panel);
      ++setups;
    };
    // Associated with the other setting first: changing it rebuilds every row.
    panel.SetSameNamespaceOnly(!c.sameOnly);
    panel.Associate(&space, c.nameSpace);
    std::vector<QPointer<rVariableEdit>> before;
    for (int i = 0; i < panel.EditorCount(); ++i) before.emplace_back(panel.EditorAt(i));
    panel.SetSameNamespaceOnly(c.sameOnly);
    EXPECT_EQ(setups, 2);
    EXPECT_EQ(panel.GetNameSpace(), c.nameSpace);
    EXPECT_EQ(PropPanelShownLabels(panel), c.labels);
    EXPECT_EQ(panel.EditorCount(), int(c.labels.size()));
    PropPanelExpectStacked(panel);
    PropPanelFlushDeletes();
    for (const auto& old : before) EXPECT_TRUE(old.isNull());
  }
}

TEST(PropertyPanelTest, AssociatingWithNoSpaceEmptiesThePanelSilently) {
  rVariableSpace space;
  PropPanelBool(space, {"Speed"});
  rVariable* length = PropPanelBool(space, {"Length"});
  rPropertyPanel panel;
  panel.Associate(&space);
  ASSERT_EQ(panel.EditorCount(), 2);
  QPointer<rVariableEdit> editor = panel.EditorAt(0);
  int setups = 0;
  panel.OnSetupChange = [&](QObject*) { ++setups; };
  panel.Associate(nullptr);
  EXPECT_EQ(setups, 0);
  EXPECT_EQ(panel.EditorCount(), 0);
  EXPECT_EQ(panel.GetVarSpace(), nullptr);
  PropPanelFlushDeletes();
  EXPECT_TRUE(editor.isNull());
  EXPECT_TRUE(panel.findChildren<rVariableEdit*>().isEmpty());
  // The panel no longer follows the space.
  space.Remove(length);
  space.Add(new rTVariable<bool>("Width"));
  EXPECT_EQ(panel.EditorCount(), 0);
  EXPECT_EQ(setups, 0);
}

struct PropPanelOrderCase {
  const char* what;
  std::vector<PropPanelVar> space;  // in the space's order
  std::vector<std::string> rows;    // top to bottom
};

TEST(PropertyPanelTest, RowsComeByGroupThenNameAsTheMapInsertsThem) {
  // Group -1 is none. A key without a group orders against a grouped one by
  // name, so (Zeta 1) < (Alpha 2) < (Mid -1) < (Zeta 1): the order is the one
  // the map's insertion gives for the order of the space, each row going
  // before the first row, from the top, that is neither before it nor equal.
  const PropPanelOrderCase cases[] = {
      {"groups before names", {{"Alpha", 2}, {"Zeta", 1}}, {"Zeta", "Alpha"}},
      {"no groups: by name", {{"Beta", -1}, {"Alpha", -1}, {"Gamma", -1}}, {"Alpha", "Beta", "Gamma"}},
      {"equal groups: by name", {{"Beta", 3}, {"Alpha", 3}}, {"Alpha", "Beta"}},
      {"by group, then name", {{"B", 2}, {"D", 1}, {"A", 2}, {"C", 1}}, {"C", "D", "A", "B"}},
      {"mixed, ungrouped last", {{"Zeta", 1}, {"Alpha", 2}, {"Mid", -1}}, {"Mid", "Zeta", "Alpha"}},
      {"mixed, grouped in reverse", {{"Alpha", 2}, {"Zeta", 1}, {"Mid", -1}}, {"Mid", "Zeta", "Alpha"}},
      {"mixed, two ungrouped", {{"Zeta", 1}, {"Alpha", 2}, {"Mid", -1}, {"Beta", -1}}, {"Beta", "Mid", "Zeta", "Alpha"}},
      {"mixed, ungrouped first", {{"Mid", -1}, {"Zeta", 1}, {"Alpha", 2}}, {"Alpha", "Mid", "Zeta"}},
  };
  for (const PropPanelOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same order whether the rows are built at once or arrive one by one.
    for (bool oneByOne : {false, true}) {
      SCOPED_TRACE(oneByOne ? "added to an associated panel" : "associated");
      rVariableSpace space;
      rPropertyPanel panel;
      panel.resize(400, 10);
      if (oneByOne) panel.Associate(&space);
      for (const PropPanelVar& v : c.space) PropPanelBool(space, v);
      if (!oneByOne) panel.Associate(&space);
      EXPECT_EQ(PropPanelShownLabels(panel), c.rows);
      PropPanelExpectStacked(panel);
    }
  }
}

struct PropPanelWidthCase {
  const char* what;
  std::vector<std::string> names;  // bool variables
  std::string step;                // a text step variable "Choice" with this step, when not empty
  int nameWidth;
  int valueWidth;
};

TEST(PropertyPanelTest, ColumnWidthsAreClamped) {
  const std::string longName(90, 'W');
  const std::string longStep(160, 'M');
  const PropPanelWidthCase cases[] = {
      {"everything narrow: both at the floor", {"A", "B"}, "", 100, 100},
      {"a long name: held at 400", {"A", longName}, "", 400, 100},
      {"a wide value beside 400: the rest of 800", {longName}, longStep, 400, 400},
      {"a wide value beside 100: the rest of 800", {"A"}, longStep, 100, 700},
  };
  for (const PropPanelWidthCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool oneByOne : {false, true}) {
      SCOPED_TRACE(oneByOne ? "added to an associated panel" : "associated");
      rVariableSpace space;
      rPropertyPanel panel;
      panel.resize(900, 10);
      if (oneByOne) panel.Associate(&space);
      for (const std::string& n : c.names) PropPanelBool(space, {n});
      if (!c.step.empty()) {
        auto* choice = new rTStepVariable<rString>("Choice");
        choice->AddStep(c.step.c_str());
        choice->SetValue(c.step.c_str());
        space.Add(choice);
      }
      if (!oneByOne) panel.Associate(&space);
      ASSERT_EQ(panel.EditorCount(), int(c.names.size()) + (c.step.empty() ? 0 : 1));
      EXPECT_EQ(panel.GetNameWidth(), c.nameWidth);
      EXPECT_EQ(panel.GetValueWidth(), c.valueWidth);
      for (int i = 0; i < panel.EditorCount(); ++i) {
        const rVariableEdit* e = panel.EditorAt(i);
        SCOPED_TRACE(e->GetEditLabel().Str().substr(0, 10));
        // The inputs are far enough from the limits for any font.
        if (c.nameWidth == 100) {
          ASSERT_LT(e->GetMinNameWidth(), 100);
        }
        if (c.valueWidth == 100) {
          ASSERT_LT(e->GetMinValueWidth(), 100);
        }
        EXPECT_EQ(e->GetNameWidth(), c.nameWidth);
        EXPECT_EQ(e->GetValueWidth(), c.valueWidth);
      }
    }
  }
}

TEST(PropertyPanelTest, OwnerHidesAndDisablesRows) {
  rVariableSpace space;
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) PropPanelBool(space, {name});
  rPropertyPanel panel;
  panel.resize(400, 10);
  std::vector<std::string> asked;
  rPropAction answerBeta = paHide;
  panel.OnPropertyShow = [&](QObject* sender, rVariable* v, rPropAction& action) {
    EXPECT_EQ(sender, &panel);
    EXPECT_EQ(action, paShow);
    asked.push_back(v->GetName().Str());
    if (v->GetName() == "Beta") action = answerBeta;
    if (v->GetName() == "Gamma") action = paDisable;
    if (v->GetName() == "Delta") action = rPropAction(7);  // not an action: hidden, enabled
  };
  panel.Associate(&space);
  EXPECT_EQ(asked, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));

  rVariableEdit* beta = panel.FindEditor(space.Find("Beta"));
  rVariableEdit* gamma = panel.FindEditor(space.Find("Gamma"));
  rVariableEdit* delta = panel.FindEditor(space.Find("Delta"));
  ASSERT_TRUE(beta && gamma && delta);
  EXPECT_TRUE(beta->isHidden());
  EXPECT_FALSE(beta->isEnabledTo(&panel));
  EXPECT_FALSE(gamma->isHidden());
  EXPECT_FALSE(gamma->isEnabledTo(&panel));
  EXPECT_TRUE(delta->isHidden());
  EXPECT_TRUE(delta->isEnabledTo(&panel));
  // Hidden rows take no place.
  EXPECT_EQ(PropPanelShownLabels(panel), (std::vector<std::string>{"Alpha", "Gamma"}));
  PropPanelExpectStacked(panel);

  // Asked again, the owner shows everything: the disabled row comes back
  // enabled, the hidden ones stay hidden until the panel is associated anew.
  answerBeta = paShow;
  panel.OnPropertyShow = [&](QObject*, rVariable* v, rPropAction&) { asked.push_back(v->GetName().Str()); };
  asked.clear();
  int setups = 0;
  panel.OnSetupChange = [&](QObject*) { ++setups; };
  panel.Refresh();
  EXPECT_EQ(asked, (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_TRUE(gamma->isEnabledTo(&panel));
  EXPECT_TRUE(beta->isHidden());
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(PropPanelShownLabels(panel), (std::vector<std::string>{"Alpha", "Gamma"}));

  // Hiding a shown row in a refresh takes its place away.
  panel.OnPropertyShow = [&](QObject*, rVariable* v, rPropAction& action) {
    if (v->GetName() == "Alpha") action = paHide;
  };
  panel.Refresh();
  EXPECT_EQ(PropPanelShownLabels(panel), (std::vector<std::string>{"Gamma"}));
  PropPanelExpectStacked(panel);
}

struct PropPanelHeightStep {
  const char* what;
  bool add;
  const char* name;
  int rows;  // expected panel height in rows
  std::vector<std::string> shown;
};

TEST(PropertyPanelTest, HeightFollowsVariablesAddedAndRemoved) {
  // "Hidden" gets a row the owner hides. Adding it raises the height by its
  // row without a new layout; a removal sums every remaining editor, hidden
  // ones too, and lays out again only when a shown row went.
  const PropPanelHeightStep steps[] = {
      {"a shown row", true, "Gamma", 3, {"Alpha", "Beta", "Gamma"}},
      {"a hidden row", true, "Hidden", 4, {"Alpha", "Beta", "Gamma"}},
      {"the hidden row goes", false, "Hidden", 3, {"Alpha", "Beta", "Gamma"}},
      {"the hidden row again", true, "Hidden", 4, {"Alpha", "Beta", "Gamma"}},
      {"a shown row goes", false, "Beta", 2, {"Alpha", "Gamma"}},
      {"a variable out of the name space", true, "Other::Speed", 2, {"Alpha", "Gamma"}},
      {"a shown row goes", false, "Alpha", 1, {"Gamma"}},
      {"the last shown row goes", false, "Gamma", 0, {}},
  };
  rVariableSpace space;
  PropPanelBool(space, {"Alpha"});
  PropPanelBool(space, {"Beta"});
  rPropertyPanel panel;
  panel.resize(400, 10);
  panel.OnPropertyShow = [](QObject*, rVariable* v, rPropAction& action) {
    if (v->GetName() == "Hidden") action = paHide;
  };
  int setups = 0;
  panel.OnSetupChange = [&](QObject*) { ++setups; };
  panel.Associate(&space);
  ASSERT_EQ(panel.EditorCount(), 2);
  const int row = panel.EditorAt(0)->height();
  ASSERT_GT(row, 0);
  EXPECT_EQ(panel.height(), 2 * row);
  for (const PropPanelHeightStep& s : steps) {
    SCOPED_TRACE(std::string(s.what) + " " + s.name);
    const int before = setups;
    if (s.add) {
      PropPanelBool(space, {s.name});
    } else {
      space.Remove(space.Find(s.name));
    }
    const bool made = s.add ? panel.FindEditor(space.Find(s.name)) != nullptr : true;
    EXPECT_EQ(setups, before + (made ? 1 : 0));
    EXPECT_EQ(panel.height(), s.rows * row);
    EXPECT_EQ(panel.GetTotalHeight(), s.rows * row);
    EXPECT_EQ(PropPanelShownLabels(panel), s.shown);
  }
  // The editors let go of are gone with the next turn of the event loop;
  // the hidden row's stays.
  PropPanelFlushDeletes();
  rVariableEdit* hidden = panel.FindEditor(space.Find("Hidden"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(panel.findChildren<rVariableEdit*>(), QList<rVariableEdit*>{hidden});
}

TEST(PropertyPanelTest, ADyingVariableTakesItsRowAlong) {
  rVariableSpace space;
  PropPanelBool(space, {"Alpha"});
  rVariable* beta = PropPanelBool(space, {"Beta"});
  rPropertyPanel panel;
  panel.Associate(&space);
  QPointer<rVariableEdit> editor = panel.FindEditor(beta);
  ASSERT_TRUE(editor);
  delete beta;  // the space hears of it while the variable dies
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(editor->GetVariable(), nullptr);
  EXPECT_EQ(PropPanelShownLabels(panel), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(panel.height(), panel.EditorAt(0)->height());
  PropPanelFlushDeletes();
  EXPECT_TRUE(editor.isNull());
}

TEST(PropertyPanelTest, ProxyRowsEditTheVariableTheyStandFor) {
  rVariableSpace space;
  auto* target = new rTVariable<bool>("Gripper::Closed");
  rVariableSpace targets;
  targets.Add(target);
  auto* proxy = new rProxyVariable("Robot::Closed", target);
  space.Add(proxy);
  auto* dangling = new rProxyVariable("Robot::Gone", nullptr);
  space.Add(dangling);

  rPropertyPanel panel;
  std::vector<rVariable*> shownWith, changed;
  panel.OnPropertyShow = [&](QObject*, rVariable* v, rPropAction&) { shownWith.push_back(v); };
  panel.OnPropertyChange = [&](QObject* sender, rVariable* v) {
    EXPECT_EQ(sender, &panel);
    changed.push_back(v);
  };
  panel.Associate(&space, "Robot");
  // A proxy that stands for nothing gets no row.
  ASSERT_EQ(panel.EditorCount(), 1);
  rVariableEdit* editor = panel.EditorAt(0);
  EXPECT_EQ(editor->GetEditLabel(), "Closed");
  EXPECT_EQ(editor->GetVariable(), target);
  EXPECT_EQ(panel.GetTag(editor), proxy);
  EXPECT_EQ(shownWith, (std::vector<rVariable*>{target, nullptr}));

  target->SetValue(true);
  EXPECT_EQ(changed, std::vector<rVariable*>{target});
  // Taking the proxy out of the space takes its row away.
  space.Remove(proxy);
  EXPECT_EQ(panel.EditorCount(), 0);
  target->SetValue(false);
  EXPECT_EQ(changed.size(), 1u);
}

TEST(PropertyPanelTest, ApplyCancelReachesEveryEditorAndPendingEditsWait) {
  rVariableSpace space;
  auto* flag = new rTVariable<bool>("Flag");
  space.Add(flag);
  rPropertyPanel panel;
  panel.Associate(&space);
  panel.SetUseApplyCancel(true);
  rVariable* later = PropPanelBool(space, {"Later"});
  ASSERT_EQ(panel.EditorCount(), 2);
  for (int i = 0; i < panel.EditorCount(); ++i) EXPECT_TRUE(panel.EditorAt(i)->GetUseApplyCancel());

  int requests = 0;
  std::vector<rVariable*> edited;
  panel.OnChangeRequest = [&](QObject* sender) {
    EXPECT_EQ(sender, &panel);
    ++requests;
  };
  panel.OnPropertyEdit = [&](QObject*, rVariable* v) { edited.push_back(v); };
  rVariableEdit* editor = panel.FindEditor(flag);
  auto* box = editor->findChild<QAbstractButton*>();
  ASSERT_NE(box, nullptr);
  panel.show();
  box->click();
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(flag->GetValue());
  EXPECT_TRUE(edited.empty());
  // Switching it off writes what every row shows, the pending edit with it.
  panel.SetUseApplyCancel(false);
  EXPECT_TRUE(flag->GetValue());
  EXPECT_EQ(edited, (std::vector<rVariable*>{flag, later}));
}

TEST(PropertyPanelTest, AnEditMayTakeThePanelApartFromInsideItsEvents) {
  // The owner's answer to an edit rebuilds what the panel shows while the
  // editor's own click or key press is still being handled.
  enum class Answer { RemoveVariable, AssociateAnew, AssociateNone };
  for (bool byKey : {false, true}) {
    for (Answer answer : {Answer::RemoveVariable, Answer::AssociateAnew, Answer::AssociateNone}) {
      SCOPED_TRACE(std::string(byKey ? "Enter in a number field, answer " : "a check box click, answer ") +
                   std::to_string(int(answer)));
      rVariableSpace space;
      rVariable* edited = nullptr;
      auto* flag = new rTVariable<bool>("Flag");
      auto* number = new rTVariable<double>("Number");
      space.Add(flag);
      space.Add(number);
      rPropertyPanel panel;
      panel.resize(300, 10);
      panel.Associate(&space);
      int edits = 0;
      panel.OnPropertyEdit = [&](QObject*, rVariable* v) {
        ++edits;
        edited = v;
        if (answer == Answer::RemoveVariable) space.Remove(v, false);
        if (answer == Answer::AssociateAnew) panel.Associate(&space);
        if (answer == Answer::AssociateNone) panel.Associate(nullptr);
      };
      rVariable* target = byKey ? static_cast<rVariable*>(number) : flag;
      QPointer<rVariableEdit> editor = panel.FindEditor(target);
      ASSERT_TRUE(editor);
      panel.show();
      if (byKey) {
        auto* field = editor->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "5");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(number->GetValue(), 5.0);
      } else {
        auto* box = editor->findChild<QAbstractButton*>();
        ASSERT_NE(box, nullptr);
        box->click();
        EXPECT_TRUE(flag->GetValue());
      }
      EXPECT_EQ(edits, 1);
      EXPECT_EQ(edited, target);
      EXPECT_EQ(panel.FindEditor(target) == nullptr, answer != Answer::AssociateAnew);
      PropPanelFlushDeletes();
      EXPECT_TRUE(editor.isNull());
      if (answer == Answer::RemoveVariable) delete target;
    }
  }
}

}  // namespace

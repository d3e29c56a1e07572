// The property tab control over one component: which variables get a row on
// which tab and under which label, the layout of the selected tab, the
// enabling of every editor against the flags and the component's state
// (connected, running, contained), renames that move an editor to another
// tab, and the clamped column widths.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editors/rmaterialpicker.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rvariableedit.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The sum is 60, so 64 (locked while contained) and 512 (not listed) are absent: a variable added
// with the default gets a row and may be edited idle, connected or running.
constexpr unsigned kPropTabsShown = rVariable::DefaultFlags;  // 4 | 8 | 16 | 32

// A component whose containment the test decides.
struct PropTabsComponent : rSimResource {
  // A plain field that notifies nobody. A test has to set it before the call that makes the
  // control check its editors.
  bool contained = false;
  bool IsContained() override { return contained; }
};

// An interface whose connection the test decides.
struct PropTabsInterface : rSimInterface {
  // Writing this tells the control nothing, which is why the docking test calls OnDock or OnUnDock
  // after each change.
  bool connected = false;
  bool IsConnected() const override { return connected; }
};

// These tests run no event loop, so an editor released with a deferred delete would live on and a
// QPointer to it would not turn null until this is called.
void PropTabsFlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The flags go in before the variable joins the space, because a control already following the
// space reacts to Add and must find the final flags.
rVariable* PropTabsAdd(rSimResource& c, const char* name, unsigned flags = kPropTabsShown) {
  auto* v = new rTVariable<bool>(name);
  v->SetFlags(flags);
  c.GetVariableSpace()->Add(v);
  return v;
}

// The editors shown now, top to bottom.
std::vector<rVariableEdit*> PropTabsShownEditors(rPropertyTabControl& control) {
  // isHidden is asked rather than isVisible: several tests never show the control, and a child of
  // an unshown parent is not visible even when its tab is selected.
  std::vector<rVariableEdit*> shown;
  for (rVariableEdit* e : control.findChildren<rVariableEdit*>(Qt::FindDirectChildrenOnly))
    if (!e->isHidden()) shown.push_back(e);
  // Children come in the order they were parented, which need not be the order on screen, so the
  // rows are sorted by their y.
  std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  return shown;
}

// Every tab as the user sees it after selecting it: "Name: label label".
std::vector<std::string> PropTabsDescribe(rPropertyTabControl& control) {
  std::vector<std::string> tabs;
  QTabBar* bar = control.GetTabBar();
  // Only the selected tab has its rows shown, so each tab is selected in turn to read it. The
  // selection is remembered here and put back at the end, so a caller can still check the current
  // tab afterwards.
  const int selected = bar->currentIndex();
  for (int t = 0; t < bar->count(); ++t) {
    control.SelectTab(t);
    std::string line = bar->tabText(t).toStdString() + ":";
    for (rVariableEdit* e : PropTabsShownEditors(control)) line += " " + e->GetEditLabel().Str();
    tabs.push_back(line);
  }
  control.SelectTab(selected);
  return tabs;
}

// The categories, their tabs and the strip agree: category i is tab i.
void PropTabsExpectConsistent(rPropertyTabControl& control) {
  // In a helper, ASSERT leaves only the helper and the test goes on. It is needed here so that the
  // loop does not ask the strip for a tab it lacks.
  ASSERT_EQ(control.CategoryCount(), control.GetTabBar()->count());
  for (int c = 0; c < control.CategoryCount(); ++c) {
    // The index is stored in the category, so it has to be renumbered when a tab in front goes:
    // with A removed from General, A, B, C, category B changes from 2 to 1.
    EXPECT_EQ(control.Category(c).tabIndex, c);
    EXPECT_EQ(control.GetTabBar()->tabText(c).toStdString(), control.Category(c).name.Str());
  }
}

struct PropTabsVar {
  const char* name;
  unsigned flags = kPropTabsShown;
};

struct PropTabsCase {
  const char* what;
  std::vector<PropTabsVar> vars;  // in the space's order
  std::vector<std::string> tabs;
};

// In the second case A::X makes tab A, B::Y makes tab B, and A::Z joins A. W has no separator and
// lands in General, which stands first although its variable is met last.
TEST(PropertyTabsTest, CategoriesMakeTabsInTheOrderTheirFirstVariableIsMet) {
  // In the flag case A::NotListed carries 60 | 512, A::Invisible carries 8 and so lacks 4, and
  // B::Gone is visible but not listed. B has no other variable, so no B tab appears, while A keeps
  // its tab through A::Listed.
  const PropTabsCase cases[] = {
      {"no variables: General alone", {}, {"General:"}},
      {"owners become tabs, General first", {{"A::X"}, {"B::Y"}, {"A::Z"}, {"W"}}, {"General: W", "A: X Z", "B: Y"}},
      {"hidden inside a name space, shown outside one",
       {{"Motion::__HIDE__Speed"}, {"__HIDE__Speed"}, {"Motion::Top__HIDE__"}, {"Motion::Speed"}},
       {"General: __HIDE__Speed", "Motion: Speed"}},
      {"a category whose only variable is hidden has no tab", {{"Motion::__HIDE__Speed"}, {"W"}}, {"General: W"}},
      {"flag 512, or no flag 4: no row",
       {{"A::Listed"}, {"A::NotListed", kPropTabsShown | rVariable::NotListed}, {"A::Invisible", rVariable::WriteDisconnected},
        {"B::Gone", rVariable::Visible | rVariable::NotListed}},
       {"General:", "A: Listed"}},
      {"the name is cut at the first separator", {{"A::B::C"}}, {"General:", "A: B::C"}},
  };
  for (const PropTabsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the control and therefore destroyed after it, so the control does not
    // outlive the component it shows.
    PropTabsComponent component;
    for (const PropTabsVar& v : c.vars) PropTabsAdd(component, v.name, v.flags);
    rPropertyTabControl control;
    control.resize(300, 100);
    control.Associate(&component);
    EXPECT_EQ(PropTabsDescribe(control), c.tabs);
    PropTabsExpectConsistent(control);
    EXPECT_EQ(control.GetTabBar()->currentIndex(), 0);
  }
}

TEST(PropertyTabsTest, TheSelectedTabAloneIsLaidOutBelowTheStrip) {
  PropTabsComponent component;
  for (const char* name : {"W", "A::X", "B::Y", "B::Z", "B::Q"}) PropTabsAdd(component, name);
  rPropertyTabControl control;
  control.resize(300, 100);
  // Qt holds back the resize event of a hidden widget until it is shown. Showing the control first
  // lets the later resize to 420 reach it at once.
  control.show();
  int sizeChanges = 0;
  control.OnSizeChanged = [&](QObject* sender) {
    EXPECT_EQ(sender, &control);
    ++sizeChanges;
  };
  control.Associate(&component);
  // How often the size changes while the tabs are built is left open. The counter is then cleared
  // so that the selection can be held to exactly one report.
  EXPECT_GE(sizeChanges, 1);
  sizeChanges = 0;
  control.SelectTab(2);
  EXPECT_EQ(sizeChanges, 1);
  const std::vector<rVariableEdit*> rows = PropTabsShownEditors(control);
  ASSERT_EQ(rows.size(), 3u);
  // Rows begin at RowsTop with a margin of 4 on the left, right and bottom. At width 300 a row is
  // 292 wide, and after the resize to 420 it is 412.
  int top = rPropertyTabControl::RowsTop;
  for (rVariableEdit* e : rows) {
    EXPECT_EQ(e->x(), 4);
    EXPECT_EQ(e->y(), top);
    EXPECT_EQ(e->width(), control.width() - 8);
    top += e->height();
  }
  EXPECT_EQ(control.height(), top + 4);
  // A wider control widens the shown rows.
  control.resize(420, control.height());
  for (rVariableEdit* e : rows) EXPECT_EQ(e->width(), 412);
  // Leaving the tab hides its rows.
  control.SelectTab(1);
  // The pointers taken before the switch are still used here: leaving a tab hides its editors and
  // does not delete them.
  for (rVariableEdit* e : rows) EXPECT_TRUE(e->isHidden());
}

TEST(PropertyTabsTest, TabZeroCarriesTheNameAndMaterialRowsAboveItsParameters) {
  PropTabsComponent component;
  for (const char* name : {"W", "V", "A::X"}) PropTabsAdd(component, name);
  rPropertyTabControl control;
  control.resize(300, 100);
  control.show();
  control.Associate(&component);
  QWidget* name = control.GetNameEdit();
  QWidget* material = control.GetMaterialPicker();
  ASSERT_FALSE(name->isHidden());
  ASSERT_FALSE(material->isHidden());
  std::vector<QWidget*> rows{name, material};
  for (rVariableEdit* e : PropTabsShownEditors(control)) rows.push_back(e);
  // Two fixed rows, name and material, plus the parameters W and V. A::X belongs to the other tab
  // and is not counted.
  ASSERT_EQ(rows.size(), 4u);
  int top = rPropertyTabControl::RowsTop;
  for (QWidget* row : rows) {
    EXPECT_EQ(row->y(), top);
    EXPECT_EQ(row->x(), 4);
    EXPECT_EQ(row->width(), control.width() - 8);
    top += row->height();
  }
  EXPECT_EQ(control.height(), top + 4);
  // One name column for every row of the tab.
  rVariableEdit* w = control.FindEditor(component.GetVariableSpace()->Find("W"));
  // The two fixed rows are not variable editors, yet they must take the same name width as the
  // parameters or the values on this tab would not line up.
  EXPECT_EQ(control.GetMaterialPicker()->GetNameWidth(), w->GetNameWidth());
  EXPECT_EQ(control.GetNameEdit()->GetNameWidth(), w->GetNameWidth());

  control.SelectTab(1);
  EXPECT_TRUE(name->isHidden());
  EXPECT_TRUE(material->isHidden());
  control.Associate(nullptr);
  // With no component the strip is empty, so index 0 names no tab. Selecting it must not bring the
  // name and material rows back.
  control.SelectTab(0);
  EXPECT_TRUE(name->isHidden());
  EXPECT_TRUE(material->isHidden());
}

TEST(PropertyTabsTest, EditorsAreEnabledByTheirFlagsAgainstTheComponentsState) {
  // Variable flags (all shown): 8 editable disconnected, 16 connected, 32
  // while running, 64 locked while contained.
  struct Var {
    const char* name;
    unsigned flags;
  };
  // The table follows one rule: 8 is needed while free or 16 while connected, 32 as well while
  // running, and 64 must be absent while contained. P8_32 is thus enabled when running but not
  // when connected and running, where 16 is missing.
  const Var vars[] = {
      {"P8", 8}, {"P16", 16}, {"P8_32", 8 | 32}, {"P24", 8 | 16}, {"P60", 8 | 16 | 32}, {"P8_64", 8 | 64}, {"P60_64", 8 | 16 | 32 | 64},
  };
  struct State {
    const char* what;
    bool connected, running, contained;
    const char* enabled;  // one letter per variable above: y or n
  };
  // Each pair of literals joins into one string of seven letters, split only for reading. The
  // letters follow the order of vars, so a variable added there needs a letter in each state.
  const State states[] = {
      {"idle", false, false, false, "yny" "yyyy"},
      {"connected", true, false, false, "nyn" "yyny"},
      {"running", false, true, false, "nny" "nyny"},
      {"contained", false, false, true, "yny" "yynn"},
      {"connected and running", true, true, false, "nnn" "nyny"},
      {"contained and running", false, true, true, "nny" "nynn"},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    PropTabsComponent component;
    auto* link = new PropTabsInterface;
    link->connected = s.connected;
    component.AddFunctionality(link);
    component.contained = s.contained;
    for (const Var& v : vars) PropTabsAdd(component, v.name, rVariable::Visible | v.flags);
    rPropertyTabControl control;
    control.Associate(&component);
    // Needed for the states that do not run, too: after Associate alone the flags are not applied,
    // and P16 would still be enabled in the idle state.
    control.OnSimulationStartStop(nullptr, s.running);
    EXPECT_EQ(control.IsConnected(), s.connected);
    std::string enabled;
    for (const Var& v : vars) {
      rVariableEdit* e = control.FindEditor(component.GetVariableSpace()->Find(v.name));
      ASSERT_NE(e, nullptr) << v.name;
      enabled += e->isEnabledTo(&control) ? 'y' : 'n';
    }
    EXPECT_EQ(enabled, s.enabled);
    // The halt gives back what the run took.
    control.OnSimulationStartStop(nullptr, false);
    rVariableEdit* p8 = control.FindEditor(component.GetVariableSpace()->Find("P8"));
    // P8 lacks 32 and was disabled during the run. Once halted only the connection counts, since
    // without 64 containment does not lock it.
    EXPECT_EQ(p8->isEnabledTo(&control), !s.connected);
  }
}

// Without a simulation context the flags are not checked: the editors stay
// as they were made, also after the space changed.
TEST(PropertyTabsTest, WithoutASimulationContextTheEditorsAreLeftEnabled) {
  PropTabsComponent component;
  // Nothing is connected here, so a check of the flags would disable this editor. That it stays
  // enabled shows that no check took place.
  rVariable* connectedOnly = PropTabsAdd(component, "P16", rVariable::Visible | 16);
  rPropertyTabControl control;
  control.Associate(&component);
  rVariableEdit* editor = control.FindEditor(connectedOnly);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isEnabledTo(&control));
  PropTabsAdd(component, "P8", rVariable::Visible | 8);
  // Looked up again because a variable joining the space rebuilds the rows, so the earlier pointer
  // may no longer be the current editor.
  editor = control.FindEditor(connectedOnly);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isEnabledTo(&control));
}

TEST(PropertyTabsTest, DocksAndUndocksAskTheShownComponentWhetherItIsConnected) {
  PropTabsComponent component;
  auto* link = new PropTabsInterface;
  component.AddFunctionality(link);
  rVariable* p8 = PropTabsAdd(component, "P8", rVariable::Visible | rVariable::WriteDisconnected);
  rVariable* p16 = PropTabsAdd(component, "P16", rVariable::Visible | rVariable::WriteConnected);
  rPropertyTabControl control;
  control.Associate(&component);
  auto enabled = [&](rVariable* v) { return control.FindEditor(v)->isEnabledTo(&control); };
  ASSERT_TRUE(enabled(p8));

  // Another component docks elsewhere: the shown one is still free.
  control.OnDock(nullptr);
  EXPECT_FALSE(control.IsConnected());
  EXPECT_TRUE(enabled(p8));
  // After Associate alone this editor would still be enabled. The dock is what first applies the
  // flags, even though the shown component itself is not connected.
  EXPECT_FALSE(enabled(p16));

  link->connected = true;
  // The argument is null both times. The different outcome comes from asking the component's
  // interface again, not from who docked.
  control.OnDock(nullptr);
  EXPECT_TRUE(control.IsConnected());
  EXPECT_FALSE(enabled(p8));
  EXPECT_TRUE(enabled(p16));

  // Another component undocks: the shown one stays connected.
  control.OnUnDock(nullptr);
  EXPECT_TRUE(control.IsConnected());
  EXPECT_TRUE(enabled(p16));

  link->connected = false;
  control.OnUnDock(nullptr);
  EXPECT_FALSE(control.IsConnected());
  EXPECT_TRUE(enabled(p8));
}

TEST(PropertyTabsTest, ARenameMovesTheEditorAndAnEmptiedTabGoesButNeverGeneral) {
  PropTabsComponent component;
  rVariable* w = PropTabsAdd(component, "W");
  rVariable* x = PropTabsAdd(component, "A::X");
  PropTabsAdd(component, "B::Y");
  PropTabsAdd(component, "C::Z");
  rPropertyTabControl control;
  control.resize(300, 100);
  control.Associate(&component);
  ASSERT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General: W", "A: X", "B: Y", "C: Z"}));

  // A setup change that renames nothing keeps the row and shows its tab.
  QPointer<rVariableEdit> editor = control.FindEditor(x);
  x->NotifySetupChange();
  // The tab was 0 before the call: a setup change selects the tab of the variable concerned even
  // when its name is the same.
  EXPECT_EQ(control.SelectedCategory(), 1);
  EXPECT_EQ(control.FindEditor(x), editor.data());

  // A::X becomes B::X: the same editor moves to B, A goes and the tabs
  // behind it move down.
  x->SetName("B::X");
  x->NotifySetupChange();
  EXPECT_EQ(control.FindEditor(x), editor.data());
  // B stood at index 2 and moves to 1 because the emptied A in front of it is removed. The
  // selection has to follow the category, not the old index.
  EXPECT_EQ(control.GetTabBar()->currentIndex(), 1);
  EXPECT_EQ(control.Category(control.SelectedCategory()).name, "B");
  EXPECT_FALSE(editor->isHidden());
  PropTabsExpectConsistent(control);
  // X comes before Y, so a moved row is not simply put at the end of its new tab.
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General: W", "B: X Y", "C: Z"}));

  // Into a category not there yet: its tab is appended.
  x->SetName("D::X");
  x->NotifySetupChange();
  PropTabsExpectConsistent(control);
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General: W", "B: Y", "C: Z", "D: X"}));
  EXPECT_EQ(control.GetTabBar()->currentIndex(), 3);

  // The only variable of General leaves it: General stays.
  w->SetName("C::W");
  w->NotifySetupChange();
  PropTabsExpectConsistent(control);
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General:", "B: Y", "C: W Z", "D: X"}));

  // A name without a separator changes only the label.
  x->SetName("Plain");
  x->NotifySetupChange();
  // On a rename, a name without a separator leaves the row on its present tab, here D. This
  // differs from Associate, where such a variable goes to General.
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General:", "B: Y", "C: W Z", "D: Plain"}));
  PropTabsFlushDeletes();
  // The flush comes first so that a pending delete would show. The one editor has lasted through
  // each of the renames.
  EXPECT_FALSE(editor.isNull());
}

TEST(PropertyTabsTest, ColumnWidthsAreHeldBetween20And256PerTab) {
  PropTabsComponent component;
  PropTabsAdd(component, "Narrow::i");
  const std::string longName = "Wide::" + std::string(120, 'W');
  PropTabsAdd(component, longName.c_str());
  auto* choice = new rTStepVariable<rString>("Wide::Choice");
  choice->SetFlags(kPropTabsShown);
  const std::string longStep(160, 'M');
  choice->AddStep(longStep.c_str());
  choice->SetValue(longStep.c_str());
  component.GetVariableSpace()->Add(choice);
  rPropertyTabControl control;
  control.resize(900, 100);
  control.Associate(&component);

  rVariableEdit* narrow = control.FindEditor(component.GetVariableSpace()->Find("Narrow::i"));
  ASSERT_NE(narrow, nullptr);
  // Guards the input: in a font where the label needed 20 or more, the floor would not be tested.
  ASSERT_LT(narrow->GetMinNameWidth(), 20);
  EXPECT_EQ(narrow->GetNameWidth(), 20);
  EXPECT_EQ(narrow->GetValueWidth(), 20);

  // Each row is wide in one column only, the first by its name and Choice by its value. Both get
  // 256 in both columns, because the widest row of a tab sets the width for its neighbours, while
  // the Narrow tab stays at 20.
  for (const char* name : {longName.c_str(), "Wide::Choice"}) {
    rVariableEdit* wide = control.FindEditor(component.GetVariableSpace()->Find(name));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->GetNameWidth(), 256);
    EXPECT_EQ(wide->GetValueWidth(), 256);
  }
  ASSERT_GT(control.FindEditor(choice)->GetMinValueWidth(), 256);
}

// The material row's minimum columns are 8 until it is measured: neither a
// caption nor the control around it measures it.
TEST(PropertyTabsTest, TheMaterialPickerIsMeasuredOnlyWhenAsked) {
  rMaterialComboBox alone;
  EXPECT_EQ(alone.GetMinNameWidth(), 8);
  EXPECT_EQ(alone.GetMinValueWidth(), 8);
  alone.SetCaption("A much longer material caption");
  EXPECT_EQ(alone.GetMinNameWidth(), 8);
  alone.CalcWidths();
  // Measuring gives the label's size hint plus 16, so the expected number follows the font in use.
  EXPECT_EQ(alone.GetMinNameWidth(), alone.GetLabel()->sizeHint().width() + 16);

  PropTabsComponent component;
  PropTabsAdd(component, "i");
  rPropertyTabControl control;
  control.resize(300, 100);
  control.Associate(&component);
  rMaterialComboBox* picker = control.GetMaterialPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetMinNameWidth(), 8);
  rVariableEdit* short_ = control.FindEditor(component.GetVariableSpace()->Find("i"));
  ASSERT_NE(short_, nullptr);
  // Although unmeasured, the picker still receives the tab's common name width, so its minimum of
  // 8 and its actual width are separate values.
  EXPECT_EQ(short_->GetNameWidth(), picker->GetNameWidth());
}

TEST(PropertyTabsTest, TheSpaceGainingOrLosingAVariableRebuildsWithoutIt) {
  PropTabsComponent component;
  PropTabsAdd(component, "A::X");
  rPropertyTabControl control;
  control.resize(300, 100);
  control.Associate(&component);
  QPointer<rVariableEdit> old = control.FindEditor(component.GetVariableSpace()->Find("A::X"));

  rVariable* y = PropTabsAdd(component, "B::Y");
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General:", "A: X", "B: Y"}));
  // Removed, and deleted while it leaves: its row goes before it does.
  component.GetVariableSpace()->Remove(y);
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General:", "A: X"}));
  // This time the variable is deleted directly, without Remove. The control must drop the row
  // while the variable dies, and tab A goes with its last row.
  delete component.GetVariableSpace()->Find("A::X");
  EXPECT_EQ(PropTabsDescribe(control), (std::vector<std::string>{"General:"}));
  PropTabsFlushDeletes();
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(control.findChildren<rVariableEdit*>().isEmpty());

  // Without a component: no tabs at all.
  control.Associate(nullptr);
  EXPECT_EQ(control.GetTabBar()->count(), 0);
  EXPECT_EQ(control.CategoryCount(), 0);
}

TEST(PropertyTabsTest, TheComponentTabsShowTheParametersOfTheSelectedComponent) {
  PropTabsComponent first;
  PropTabsComponent second;
  first.SetName("First");
  second.SetName("Second");
  PropTabsAdd(first, "A::X");
  PropTabsAdd(second, "B::Y");
  rResourceTabControl control;
  control.resize(300, 200);
  // AddResource returns the tab index, -1 for null, and the existing index for a component already
  // present, so no component gets two tabs.
  EXPECT_EQ(control.AddResource(nullptr), -1);
  EXPECT_EQ(control.AddResource(&first), 0);
  EXPECT_EQ(control.AddResource(&second), 1);
  EXPECT_EQ(control.AddResource(&first), 0);  // present already
  EXPECT_EQ(control.GetTabBar()->count(), 2);
  EXPECT_EQ(control.GetTabBar()->tabText(1), "Second");

  // One inner control serves both components and is associated anew with each selection, so
  // editors found in it belong to the component selected at that time.
  rPropertyTabControl* inner = control.GetPropertyTabControl();
  control.SetIndex(1);
  EXPECT_EQ(inner->GetResource(), &second);
  EXPECT_EQ(control.GetTabBar()->currentIndex(), 1);
  control.SetIndex(2);  // outside: nothing
  EXPECT_EQ(inner->GetResource(), &second);
  // A pick of the tab shows its component.
  control.GetTabBar()->setCurrentIndex(0);
  // The strip reports the change of its current tab synchronously, so the inner control has
  // switched by the time of this check.
  EXPECT_EQ(inner->GetResource(), &first);

  // The inner control's edits are re-raised with the editor as sender.
  QObject* raised = nullptr;
  control.OnValueChanged = [&](QObject* sender) { raised = sender; };
  rVariableEdit* editor = inner->FindEditor(first.GetVariableSpace()->Find("A::X"));
  ASSERT_NE(editor, nullptr);
  // Nothing was edited, yet applying still raises the event, so a handler cannot take it as proof
  // of a different value.
  editor->ApplyChanges();
  EXPECT_EQ(raised, editor);

  // The result is the index the component had, and -1 once it is gone, so removing twice is
  // harmless.
  EXPECT_EQ(control.RemoveResource(&second), 1);
  EXPECT_EQ(control.RemoveResource(&second), -1);
  EXPECT_EQ(control.FindResourceIndex(&first), 0);
  control.Clear();
  EXPECT_EQ(control.ResourceCount(), 0);
  EXPECT_EQ(control.GetTabBar()->count(), 0);
  EXPECT_EQ(inner->GetResource(), nullptr);
}

}  // namespace

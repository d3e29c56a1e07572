// The variable editors: the factory's choice over the 24 rows, the binding
// and apply/cancel protocol of the base, the numeric field, and the scalar
// editors (expressions over sibling variables, limits, lists, flags, button).
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "editors/rdialogbuttonedits.h"
#include "editors/rinterfacevaredits.h"
#include "editors/rlistedits.h"
#include "editors/rmaterialvaredit.h"
#include "editors/rreferenceedits.h"
#include "editors/rrouterulechooser.h"
#include "editors/rscalaredits.h"
#include "editors/rvaluerulechooser.h"
#include "editors/rvectoredits.h"
#include "editors/rvalueedit.h"
#include "editors/rvariableedit.h"
#include "foundation/rdialog.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "editortestsupport.h"
#include "messagecollector.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmemovariable.h"
#include "scene/rvariablespace.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rbucketmoverpath.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rsimvariablecreator.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rsimrulevariables.h"

namespace {

// A behaviour's variable by name (the behaviour made it itself).
rVariable* VarEditTestFind(rFunctionality& f, const char* name) {
  // A linear search by exact name that gives null when nothing matches. The variable found still
  // belongs to the behaviour, which is why the table below clones it before a unique_ptr takes it.
  for (int i = 0; i < f.VariableCount(); ++i)
    if (f.GetVariable(i)->GetName() == name) return f.GetVariable(i);
  return nullptr;
}

// A shown window that holds the editor, so its field can take the focus.
using VarEditHost = zsapptest::EditorHost;

// ----------------------------------------------------------------- factory ---

struct VarEditFactoryRow {
  // Names the row in the trace of a failed check.
  const char* what;
  // Makes a new variable when the row is tested, so that no row sees a value or binding left by
  // another.
  std::function<std::unique_ptr<rVariable>()> make;
  // The row number expected from EditorRow; 0 means that no row matches.
  int row;
  const std::type_info* editor;  // null: no editor (none fits, or not built yet)
};

// Checks the choice twice for each variable: the row number from EditorRow, then the class of the
// editor CreateVarEdit really builds. Several kinds would fit more than one row, such as a memo
// that is also a text, so the order of the rows decides.
TEST(VarEditFactory, EachVariableKindTakesTheFirstRowItsClassMatches) {
  // The makers below capture these by reference and some variables point at them, so they have to
  // outlive the table.
  rMovementPath conveyor;
  rSimContainer container;
  rNote note;
  rDocumentLinks links;

  const VarEditFactoryRow rows[] = {
      {"enumeration of int (a conveyor's interpolation)",
       [&] { return std::unique_ptr<rVariable>(VarEditTestFind(conveyor, "Interpolation")->Clone()); }, 1,
       &typeid(rEnumVarComboBox)},
      {"enumeration of text", [] { return std::make_unique<rTEnumVariable<rString>>("E"); }, 1,
       &typeid(rEnumVarComboBox)},
      {"step of int", [] { return std::make_unique<rTStepVariable<int>>("S"); }, 2, &typeid(rStepVarComboBox)},
      {"step of double", [] { return std::make_unique<rTStepVariable<double>>("S"); }, 2, &typeid(rStepVarComboBox)},
      {"double", [] { return std::make_unique<rTVariable<double>>("D"); }, 3, &typeid(rDoubleVarEdit)},
      {"limit double", [] { return std::make_unique<rTLimitVariable<double>>("D", 0.0, 1.0); }, 3,
       &typeid(rDoubleVarEdit)},
      {"limit int (a container's capacity)",
       [&] { return std::unique_ptr<rVariable>(VarEditTestFind(container, "Capacity")->Clone()); }, 4,
       &typeid(rIntVarEdit)},
      {"bool", [] { return std::make_unique<rTVariable<bool>>("B"); }, 5, &typeid(rBoolVarCheckBox)},
      {"memo (a note), not a text line",
       [&] { return std::unique_ptr<rVariable>(VarEditTestFind(note, "Note")->Clone()); }, 6, &typeid(rMemoVarEdit)},
      {"text", [] { return std::make_unique<rTVariable<rString>>("T"); }, 7, &typeid(rStringVarEdit)},
      {"address", [] { return std::make_unique<rTVariable<rUri>>("U"); }, 8, &typeid(rUriVarEdit)},
      {"vector", [] { return std::make_unique<rTVariable<rVector>>("V"); }, 9, &typeid(rVectorVarEdit3)},
      {"step of vectors", [] { return std::make_unique<rTStepVariable<rVector>>("V"); }, 9, &typeid(rVectorVarEdit3)},
      {"matrix", [] { return std::make_unique<rTVariable<rMatrix>>("M"); }, 10, &typeid(rMatrixVarEdit6)},
      {"pointer", [] { return std::make_unique<rTPointerVariable<rSimNode>>("P", nullptr); }, 11, &typeid(rPointerVarEdit)},
      {"expression", [] { return std::make_unique<rExpressionVariable>("X", "1+1"); }, 12, &typeid(rExpressionVarEdit)},
      {"list of references (a conveyor's sensors)",
       [] { return std::make_unique<rTPointerListVariable<rSimNode>>("Sensors", nullptr); }, 13, &typeid(rMultiVarEdit)},
      {"reference to an interface", [] { return std::make_unique<rTReferenceVariable<rSimInterface>>("I", nullptr); },
       14, &typeid(rInterfaceVarEdit)},
      {"reference to document links",
       [&] { return std::make_unique<rTReferenceVariable<rDocumentLinks>>("L", &links); }, 15,
       &typeid(rDocumentLinksVarEdit)},
      {"reference to a controller", [] { return std::make_unique<rTReferenceVariable<rSimController>>("C", nullptr); },
       16, &typeid(rJointVarEdit)},
      {"reference to a conveyor path (its own connections)",
       [&] { return std::unique_ptr<rVariable>(VarEditTestFind(conveyor, "Connections")->Clone()); }, 17,
       &typeid(rConnectionVarEdit)},
      {"the same reference, empty",
       [] { return std::make_unique<rTReferenceVariable<rFunctionality>>("Connections", nullptr); }, 0, nullptr},
      {"reference to a behaviour without flow ports",
       [&] { return std::make_unique<rTReferenceVariable<rFunctionality>>("R", &links); }, 0, nullptr},
      {"material", [] { return std::make_unique<rMaterialVariable>("Material"); }, 18, &typeid(rMaterialVarEdit)},
      {"reference to an export list", [] { return std::make_unique<rTReferenceVariable<rSimExportList>>("X", nullptr); },
       19, &typeid(dIzuzFrameListEdit)},
      {"reference to a signal map", [] { return std::make_unique<rTReferenceVariable<rSimSignalMap>>("S", nullptr); },
       20, &typeid(rSignalMapEdit)},
      {"route decision", [] { return std::make_unique<rSimRouteVariable>("Route"); }, 21,
       &typeid(rRuleResultComboBox)},
      {"reference to a pattern container",
       [] { return std::make_unique<rTReferenceVariable<rSimPatternContainer>>("P", nullptr); }, 22,
       &typeid(rPatternVarEdit)},
      {"double process value", [] { return std::make_unique<rTSimValueVariable<double>>(); }, 23,
       &typeid(rValueRuleResultEdit)},
      {"button", [] { return std::make_unique<rTVariable<short>>("Press"); }, 24, &typeid(rButtonVarButton)},
      {"int process value (no row)", [] { return std::make_unique<rTSimValueVariable<int>>(); }, 0, nullptr},
  };
  // The table builds its list of references by hand; this checks that the conveyor's own Sensors
  // variable lands in the same row.
  rVariable* sensors = VarEditTestFind(conveyor, "Sensors");
  ASSERT_NE(sensors, nullptr);
  EXPECT_EQ(rVariableEdit::EditorRow(sensors), 13);
  // Declared outside the loop, so each editor is deleted by its unique_ptr before its parent goes.
  QWidget owner;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<rVariable> v = r.make();
    ASSERT_TRUE(v);
    EXPECT_EQ(rVariableEdit::EditorRow(v.get()), r.row);
    std::unique_ptr<rVariableEdit> e(rVariableEdit::CreateVarEdit(v.get(), &owner));
    // Rows without an editor stop here, since the checks below dereference it.
    if (!r.editor) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    // typeid on a reference to a polymorphic class gives the class of the object, not
    // rVariableEdit; this tells apart editors that share a base.
    const auto& editor = *e;
    EXPECT_EQ(typeid(editor), *r.editor);
    EXPECT_EQ(e->parent(), &owner);
    EXPECT_EQ(e->GetVariable(), nullptr);  // created unbound
  }
}

// The row depends on the behaviour pointed at, not on the variable's name: the table above has an
// empty reference that is also called Connections and gets row 0. A new behaviour with flow ports
// belongs in this list.
TEST(VarEditFactory, ReferencesToEveryBehaviourWithFlowPortsTakeTheConnectionRow) {
  rSimContainer container;
  rBiDirectionalPath bidirectional;
  rAccuMovementPath accumulating;
  rBucketMoverPath buckets;
  rMovementPath movement;
  rResourceCreator creator;
  rSimVariableCreator variableCreator;
  rContainerFiller filler;
  rSimRouting routing;
  rSimFlowProxy proxy;
  rSimPatternContainer pattern;  // derives from the container
  rFunctionality* flows[] = {&container, &bidirectional, &accumulating, &buckets, &movement,    &creator,
                             &variableCreator, &filler,     &routing, &proxy,       &pattern};
  for (rFunctionality* f : flows) {
    SCOPED_TRACE(typeid(*f).name());
    // The declared type is the plain rFunctionality in all cases, so the match has to look at the
    // object itself.
    rTReferenceVariable<rFunctionality> ref("Connections", f);
    EXPECT_EQ(rVariableEdit::EditorRow(&ref), 17);
  }
}

// ----------------------------------------------------- binding and protocol ---

using VarEditProtocol = VarEditHost;

// Follows one edit through the protocol: typed, held back, left alone by a change from outside,
// then written when apply/cancel is switched off. The counters tell a notification to the owner
// from a write to the variable.
TEST_F(VarEditProtocol, ApplyCancelHoldsTheEditUntilApplied) {
  rTVariable<double> v("Length");
  v.SetValue(1);
  auto* e = Make<rDoubleVarEdit>(&v);
  int edited = 0, requests = 0, changed = 0;
  e->OnEdited = [&](QObject* sender) {
    EXPECT_EQ(sender, e);
    ++edited;
  };
  e->OnChangeRequest = [&](QObject*) { ++requests; };
  e->OnValueChanged = [&](QObject*) { ++changed; };

  e->SetUseApplyCancel(true);
  e->SetUseApplyCancel(true);  // unchanged: nothing
  EXPECT_EQ(edited, 0);
  Type(e->GetEdit(), "2.5");
  Enter(e->GetEdit());  // the double field waits for apply: no request either
  EXPECT_EQ(requests, 0);
  // The typed 2.5 is still in the field alone; the variable keeps the 1 it was given at the start.
  EXPECT_EQ(v.GetValue(), 1);

  v.SetValue(7);  // a change from elsewhere does not overwrite the pending text
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(e->GetEdit()->text(), "2.5");

  e->SetUseApplyCancel(false);  // writes the pending edit
  EXPECT_EQ(v.GetValue(), 2.5);
  EXPECT_EQ(edited, 1);
  // One change came from setting 7 and the second from writing 2.5.
  EXPECT_EQ(changed, 2);
  // After the write the field shows the stored value in its own format, so the typed 2.5 becomes
  // 2.50.
  EXPECT_EQ(e->GetEdit()->text(), "2.50");

  // Off: a change shows at once.
  v.SetValue(3);
  EXPECT_EQ(e->GetEdit()->text(), "3.00");
}

// The int field differs from the double field here: Enter tells the owner that a change is wanted,
// but the variable stays at 0 until ApplyChanges writes the 4.
TEST_F(VarEditProtocol, EnterInAnIntFieldRequestsTheChangeUnderApplyCancel) {
  rTVariable<int> v("Count");
  auto* e = Make<rIntVarEdit>(&v);
  int requests = 0;
  e->OnChangeRequest = [&](QObject*) { ++requests; };
  e->SetUseApplyCancel(true);
  Type(e->GetEdit(), "4");
  Enter(e->GetEdit());
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(v.GetValue(), 0);
  e->ApplyChanges();
  EXPECT_EQ(v.GetValue(), 4);
}

TEST_F(VarEditProtocol, RebindingDropsTheFirstVariable) {
  rTVariable<double> first("A"), second("B");
  auto* e = Make<rDoubleVarEdit>(&first);
  int changed = 0;
  e->OnValueChanged = [&](QObject*) { ++changed; };
  // Binding to another variable has to end the link to the first, or the change to 5 below would
  // still be announced and shown.
  EXPECT_TRUE(e->Associate(&second));
  first.SetValue(5);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(e->GetEdit()->text(), "0.00");
  second.SetValue(6);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(e->GetEdit()->text(), "6.00");
  // Unbinding is reported as false, and the field shows "Error" in place of a value.
  EXPECT_FALSE(e->Associate(nullptr));
  EXPECT_EQ(e->GetEdit()->text(), "Error");
}

TEST_F(VarEditProtocol, ColumnsFollowTheLabelAndTheWidthsTheOwnerSets) {
  rTVariable<double> v("Length");
  auto* e = Make<rDoubleVarEdit>(&v, "A rather long label");
  // The minimum name width leaves 16 pixels beyond the text of the label.
  EXPECT_EQ(e->GetMinNameWidth(), e->GetLabel()->sizeHint().width() + 16);
  EXPECT_GT(e->GetMinValueWidth(), 8);
  EXPECT_EQ(e->height(), 21);
  e->resize(200, 21);
  e->SetNameWidth(120);
  e->SetValueWidth(80);
  // The label gets the name width less 8 pixels, 120 - 8 = 112, and the field starts right there.
  EXPECT_EQ(e->GetLabel()->width(), 112);
  EXPECT_EQ(e->GetEdit()->x(), 112);
  // The row is 200 wide and the label takes 112, so the field gets 88 and not the 80 set as value
  // width.
  EXPECT_EQ(e->GetEdit()->width(), 88);  // fills the rest of the row
  // The same width again lays nothing out.
  e->GetLabel()->resize(1, 21);
  e->SetNameWidth(120);
  // The label was shrunk by hand to reveal a new layout; had one run, it would be back at 112.
  EXPECT_EQ(e->GetLabel()->width(), 1);

  e->SetEnabled(false);
  EXPECT_FALSE(e->GetEnabled());
  EXPECT_FALSE(e->GetEdit()->isEnabled());
}

// ------------------------------------------------------------ numeric field ---

struct VarEditValueCase {
  const char* typed;
  // The value held after Enter; a refused text leaves the 3 set beforehand.
  double value;
  // The text in the field after Enter. Whole numbers from integers show no decimals, so 2*3 gives
  // "6", while 1.5+1.5 works on doubles and gives "3.00".
  const char* shown;
  const char* error;  // "" for none
  // Counts OnValueChange calls. The vector raises one although the number stays 3, since it does
  // evaluate, but to a type the field can't hold.
  int valueChanges;
  int errors;
};

TEST_F(VarEditProtocol, TheNumericFieldShowsWholeResultsWithoutDecimals) {
  const VarEditValueCase cases[] = {
      {"2*3", 6, "6", "", 1, 0},
      {" 0.25 ", 0.25, "0.25", "", 1, 0},
      {"1.5+1.5", 3, "3.00", "", 1, 0},
      {"", 3, "", "Bad type; must be numeric", 0, 1},
      {"Vec(1, 2, 3)", 3, "Vec(1, 2, 3)", "Bad type; must be numeric", 1, 1},  // a value of another type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    rValueEdit edit(&host);
    edit.show();
    // Set before the handlers are attached, so the counts cover what Enter does and nothing else.
    edit.SetValue(3);
    int changes = 0, errors = 0;
    edit.OnValueChange = [&](QObject*) { ++changes; };
    edit.OnError = [&](QObject*) { ++errors; };
    edit.setText(c.typed);
    Enter(&edit);
    EXPECT_EQ(edit.GetValue(), c.value);
    EXPECT_EQ(edit.text().toStdString(), c.shown);
    EXPECT_EQ(std::string(edit.LastError().c_str()), c.error);
    EXPECT_EQ(changes, c.valueChanges);
    EXPECT_EQ(errors, c.errors);
    // The faulty text is selected for retyping; an empty field has nothing to select and is left
    // out.
    if (*c.error && *c.typed) {
      EXPECT_EQ(edit.selectedText(), edit.text());
    }
  }
}

TEST_F(VarEditProtocol, TheNumericFieldSelectsTheFaultyPartAndIgnoresHiddenEdits) {
  rValueEdit edit(&host);
  edit.show();
  int errors = 0, changes = 0;
  edit.OnError = [&](QObject*) { ++errors; };
  edit.OnValueChange = [&](QObject*) { ++changes; };
  edit.setText("  1 + )");
  Enter(&edit);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit.GetValue(), 0);
  // The error position has to count the leading spaces of the text as typed, or the selection
  // would miss the bracket.
  EXPECT_EQ(edit.selectedText(), ")");
  EXPECT_NE(std::string(edit.LastError().c_str()).find(": "), std::string::npos) << edit.LastError().c_str();

  edit.SetValue(2.0);
  EXPECT_EQ(edit.text(), "2");
  edit.SetValue(2.5);
  EXPECT_EQ(edit.text(), "2.50");
  // The fraction is cut off: 2.5 gives 2.
  EXPECT_EQ(edit.GetWholeValue(), 2);
  // Values set by code raise no change; the notification is kept for what the user enters.
  EXPECT_EQ(changes, 0);

  edit.hide();
  edit.setText("9");
  // Calls the leave handler directly on a hidden field: the 9 is not evaluated and the value stays
  // 2.5.
  edit.VEExit(&edit);
  EXPECT_EQ(edit.GetValue(), 2.5);
  EXPECT_EQ(changes, 0);
}

TEST_F(VarEditProtocol, TheNumericFieldFormatsThroughAtMostOneConversionOfADouble) {
  rValueEdit edit(&host);
  // A format is used when it has no conversion or one that takes a plain double. Others, such as
  // %d, %s, %n, %Lf, two conversions, a width taken from an argument or a second argument place,
  // would read arguments that are not passed, and fall back to two decimals: 2.50.
  const struct {
    const char* format;
    const char* shown;
  } cases[] = {{"%.3f", "2.500"},   {"%g mm", "2.5 mm"}, {"%.3lf", "2.500"}, {"%8.1f", "     2.5"},
               {"value", "value"}, {"x=%.1f", "x=2.5"},   {"%d", "2.50"},     {"%s", "2.50"},
               {"%f %f", "2.50"},  {"%n", "2.50"},        {"%Lf", "2.50"},    {"%*f", "2.50"},
               // Flags and a place that take the one double as it is.
               {"%'.1f", "2.5"},   {"%I.1f", "2.5"},      {"%1$.1f", "2.5"},  {"%2$f", "2.50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    edit.SetFormatString(c.format);
    edit.SetValue(2.5);
    EXPECT_EQ(edit.text().toStdString(), c.shown);
  }
  // A wide precision prints what printf prints.
  edit.SetFormatString("%.100f");
  edit.SetValue(2.5);
  // 2.5 is exact in binary, so the hundred decimals are a 5 and 99 zeros. A result this long also
  // shows that the text is not cut at a short fixed length.
  EXPECT_EQ(edit.text().toStdString(), "2.5" + std::string(99, '0'));
}

// ----------------------------------------------------------- scalar editors ---

using VarEditScalars = VarEditHost;

// Goes through the limit, then past it, then moves the focus away. A refused value must reach the
// message list and the box once, and the field has to return to the stored value.
TEST_F(VarEditScalars, ALimitViolationIsPostedAndBoxedAndTheValueKept) {
  rTLimitVariable<double> v("Speed", 0.0, 10.0);
  v.SetValue(5);
  auto* e = Make<rDoubleVarEdit>(&v);
  Type(e->GetEdit(), "10");
  Enter(e->GetEdit());
  EXPECT_EQ(v.GetValue(), 10);  // a limit itself is accepted
  EXPECT_TRUE(dLogDialog::Default().Log().empty());

  Type(e->GetEdit(), "10.5");
  Enter(e->GetEdit());
  EXPECT_EQ(v.GetValue(), 10);
  EXPECT_TRUE(messages.Has("Value outside limits (0.00 - 10.00)")) << messages.All();
  const auto log = dLogDialog::Default().Log();
  // Asserted, because the checks below index the first entry.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].text.c_str()), "Value outside limits (0.00 - 10.00)");
  EXPECT_EQ(std::string(log[0].caption.c_str()), "Information");
  EXPECT_EQ(log[0].type, dIzuzDialog::Information);
  EXPECT_EQ(log[0].buttons, dIzuzDialog::ButtonsOK);
  // The field is back at the stored value, so leaving it refuses nothing
  // again: the box does not come back each time the focus goes.
  EXPECT_EQ(e->GetEdit()->text(), "10.00");
  // The restored text is selected as well, so that the next typing replaces it.
  EXPECT_EQ(e->GetEdit()->selectedText(), "10.00");
  QLineEdit other(&host);
  other.show();
  // Leaving the field runs its exit handling again; with 10.00 back in it there is nothing to
  // refuse.
  other.setFocus(Qt::TabFocusReason);
  // Focus changes may arrive later through the window system, so the test waits for it before it
  // counts the boxes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return other.hasFocus(); }, 5000));
  EXPECT_EQ(dLogDialog::Default().Log().size(), 1u);
  EXPECT_EQ(v.GetValue(), 10);
}

// A generic pattern's step counts are refused where they are typed when the
// layout could not read them back (below 0, above 10 000); 0 (a pattern of no
// places) is accepted, and what is accepted is read back as it was written.
// The controller link's host fields as the property sheet shows them: a
// typed text is kept as typed, also one that is no host name or address
// ("12 7.0.0.1", a slip in "127.0.0.1"); nothing is said where it is typed,
// the connect fails on it.
TEST_F(VarEditScalars, AControllerHostFieldKeepsWhatIsTyped) {
  rSimResource component;
  component.SetName("Robot");
  auto* link = new rNex1Connection;
  link->SetName("Link");
  component.AddFunctionality(link);
  link->Finalize();
  // The component lists a behaviour's variable under the behaviour's name, two colons and the
  // variable's name. The next check shows that this is the connection's own variable and not a
  // copy.
  rVariable* local = component.GetVariableSpace()->Find("Link::LocalIP");
  ASSERT_EQ(local, &link->LocalIpVar());
  auto* e = Make<rStringVarEdit>(local);
  for (const char* typed : {"127.0.0.1", "12 7.0.0.1", "controller-1.cell"}) {
    Type(e->GetEdit(), typed);
    Enter(e->GetEdit());
    EXPECT_EQ(link->LocalIpVar().GetValue(), rString(typed));
    EXPECT_EQ(e->GetEdit()->text(), typed);
  }
  // Checked after all three texts, so none of them, the one with the space included, may have
  // posted anything.
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
}

// A step count is a plain integer: whatever is typed is kept, written and
// read back; only the places a fill makes are bounded.
TEST_F(VarEditScalars, PatternStepCountsAreKeptAsTypedAndReadBack) {
  rSimResource component;
  component.SetName("Pallet");
  auto* container = new rSimPatternContainer;
  container->SetName("Slots");
  component.AddFunctionality(container);
  auto* pattern = new rGenericPattern;
  container->SetPattern(pattern);
  // The count as the component's parameters list it.
  rVariable* xSteps = component.GetVariableSpace()->Find("Slots::XSteps");
  // The same object must come back, or the editor would write into something the pattern does not
  // read.
  ASSERT_EQ(xSteps, &pattern->xSteps);
  auto* e = Make<rIntVarEdit>(xSteps);
  // Zero, a large count and a negative one: no limit in the editor may stop any of them.
  for (int typed : {0, 20000, -2}) {
    SCOPED_TRACE(typed);
    // The log is shared by the rounds, so it is emptied before the check below that typing raised
    // no box.
    dLogDialog::Default().ClearLog();
    Type(e->GetEdit(), std::to_string(typed).c_str());
    Enter(e->GetEdit());
    EXPECT_EQ(pattern->xSteps.GetValue(), typed);
    EXPECT_TRUE(dLogDialog::Default().Log().empty());

    // Written and read again, the count comes back as typed.
    rMemoryStream out;
    ASSERT_TRUE(container->Write(&out));
    rMemoryStream in(out.GetText());
    rString keyword;
    in >> keyword;
    // The first word has been taken off the stream just before; the loader gets the stream from
    // the position after it.
    std::unique_ptr<rFunctionality> read(rFunctionalityLoader::Load(&in, &component));
    auto* back = dynamic_cast<rSimPatternContainer*>(read.get());
    ASSERT_NE(back, nullptr);
    auto* steps = dynamic_cast<rGenericPattern*>(back->GetPattern());
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->xSteps.GetValue(), typed);
    // The capacity is the product of the counts, as typed.
    EXPECT_EQ(steps->GetCapacity(), typed);
  }
  EXPECT_FALSE(messages.Has("is refused")) << messages.All();
}

// One text typed into the int or the double editor, with what the field, the variable and the
// message list must hold afterwards. The message is a fragment to look for: ": " matches any text
// that contains it, and an empty one demands that nothing was posted.
struct VarEditTypedCase {
  const char* typed;
  bool integer;       // the int editor, else the double editor
  const char* shown;  // the field afterwards
  double value;       // the variable afterwards
  const char* message;
};

// The variables share one space, so a typed expression finds its siblings by name: with Width 4,
// Width*2+0.5 gives 8.5, and with Count 2, Count+1 gives 3.
TEST_F(VarEditScalars, NumbersAreExpressionsOverTheSiblingVariables) {
  const VarEditTypedCase cases[] = {
      {"Width*2+0.5", false, "8.50", 8.5, ""},
      {"3", false, "3.00", 3, ""},
      {"Count+1", true, "3", 3, ""},
      // Refused: the field shows the value kept, selected for the next try.
      {"2.5", true, "1", 1, "Bad type; must be integer"},
      {"", false, "1.00", 1, "Bad type; must be numerical"},
      {"Width*(", false, "1.00", 1, ": "},
      {"abc", false, "1.00", 1, ": "},
      {"abc", true, "1", 1, ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    rVariableSpace space;
    rTVariable<double> width("Width");
    rTVariable<int> count("Count");
    rTVariable<double> length("Length");
    rTVariable<int> number("Number");
    // The casts give the braced list a single element type; without them the loop's range could
    // not be deduced.
    for (rVariable* v : {static_cast<rVariable*>(&width), static_cast<rVariable*>(&count),
                         static_cast<rVariable*>(&length), static_cast<rVariable*>(&number)})
      space.AddVar(v);
    width.SetValue(4);
    count.SetValue(2);
    // This 1 and the one below are what a refused text must fall back to, shown as 1.00 or 1.
    length.SetValue(1);
    number.SetValue(1);
    // The collector belongs to the fixture and would carry messages over from the case before.
    messages.texts.clear();

    rLabelEditVarEdit* e =
        c.integer ? static_cast<rLabelEditVarEdit*>(Make<rIntVarEdit>(&number)) : Make<rDoubleVarEdit>(&length);
    Type(e->GetEdit(), c.typed);
    Enter(e->GetEdit());
    EXPECT_EQ(e->GetEdit()->text().toStdString(), c.shown);
    EXPECT_EQ(c.integer ? double(number.GetValue()) : length.GetValue(), c.value);
    if (*c.message) {
      EXPECT_TRUE(messages.Has(c.message)) << messages.All();
      EXPECT_EQ(e->GetEdit()->selectedText().toStdString(), c.shown);
    } else {
      EXPECT_TRUE(messages.texts.empty()) << messages.All();
    }
    // Deleted here because the editor is bound to variables that end with this round of the loop.
    delete e;
  }
}

// The field shows 0.126 as 0.13. Neither applying nor taking the focus in and out may parse that
// text back, or looking at a number would change it.
TEST_F(VarEditScalars, AnUntouchedNumberIsNotWrittenBackRounded) {
  rTVariable<double> v("Gap");
  v.SetValue(0.126);
  auto* e = Make<rDoubleVarEdit>(&v);
  EXPECT_EQ(e->GetEdit()->text(), "0.13");
  int notified = 0;
  rEventClient client;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&notified};
  Connect(v.changeEvent, &counter, &Counter::On, &client);
  e->ApplyChanges();
  e->GetEdit()->setFocus();
  e->GetEdit()->clearFocus();
  EXPECT_EQ(v.GetValue(), 0.126);
  // Not even a write of the same value is allowed; it would tell the listeners of a change nobody
  // made.
  EXPECT_EQ(notified, 0);
}

TEST_F(VarEditScalars, AStepListWritesTheChosenStepNotItsShownText) {
  rTStepVariable<double> v("Pitch");
  v.AddStep(0.126);
  v.AddStep(0.5);
  v.SetValue(0.5);
  auto* e = Make<rStepVarComboBox>(&v);
  ASSERT_EQ(e->GetComboBox()->count(), 2);
  EXPECT_EQ(e->GetComboBox()->itemText(0), "0.13");
  EXPECT_EQ(e->GetComboBox()->currentIndex(), 1);
  // Setting the index from code emits the same index change signal of the combo box as picking an
  // entry.
  e->GetComboBox()->setCurrentIndex(0);  // the user's choice
  // The shown text is 0.13, so the exact 0.126 must come from the step behind the index.
  EXPECT_EQ(v.GetValue(), 0.126);

  // A value that is no step shows no choice; applying leaves it alone.
  v.SetValue(0.3);
  EXPECT_EQ(e->GetComboBox()->currentIndex(), -1);
  // With index -1 there is no step to write, so the 0.3 stays.
  e->ApplyChanges();
  EXPECT_EQ(v.GetValue(), 0.3);

  // New steps rebuild the list.
  v.AddStep(0.3);
  EXPECT_EQ(e->GetComboBox()->count(), 3);
  // Steps keep the order in which they were added: 0.126, 0.5, 0.3. The value 0.3 has become a
  // step and is therefore selected at index 2.
  EXPECT_EQ(e->GetComboBox()->currentIndex(), 2);
}

TEST_F(VarEditScalars, EnumerationsShowTheirNamesAndSetTheStepByIndex) {
  rTEnumVariable<int> v("Mode");
  v.AddNamedStep(10, "Slow");
  v.AddNamedStep(20, "Fast");
  v.AddStep(30);  // no name
  v.SetValue(20);
  auto* e = Make<rEnumVarComboBox>(&v);
  QStringList items;
  for (int i = 0; i < e->GetComboBox()->count(); ++i) items << e->GetComboBox()->itemText(i);
  // The step without a name keeps its place as an empty entry; dropping it would shift the indexes
  // by which steps are set.
  EXPECT_EQ(items, QStringList({"Slow", "Fast", ""}));
  EXPECT_EQ(e->GetComboBox()->currentIndex(), 1);
  e->GetComboBox()->setCurrentIndex(2);
  // Index 2 is the third step, 30, which can be chosen although it shows no text.
  EXPECT_EQ(v.GetValue(), 30);
}

TEST_F(VarEditScalars, FlagsAndButtonsWriteOnlyOnTheUsersClick) {
  rTVariable<bool> flag("On");
  flag.SetValue(true);
  int flagNotes = 0;
  rEventClient client;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } flagCounter{&flagNotes};
  Connect(flag.changeEvent, &flagCounter, &Counter::On, &client);
  // The counter is connected before the box is made, so a write during binding would be counted.
  auto* box = Make<rBoolVarCheckBox>(&flag, "Switch");
  EXPECT_TRUE(box->GetCheckBox()->isChecked());
  EXPECT_EQ(flagNotes, 0);  // binding writes nothing back
  EXPECT_EQ(box->GetMinValueWidth(), 20);
  box->GetCheckBox()->click();
  EXPECT_FALSE(flag.GetValue());
  // One click gives one notification; an echo from the refreshed box would make it two.
  EXPECT_EQ(flagNotes, 1);
  // The caption sits left of the box and toggles it like the box's own text.
  box->resize(200, 21);
  box->SetNameWidth(80);
  // The caption is a widget of its own beside the box, so its click has to be passed on to the
  // flag.
  EXPECT_LT(box->GetCaption()->geometry().right(), box->GetCheckBox()->geometry().left());
  QTest::mouseClick(box->GetCaption(), Qt::LeftButton);
  EXPECT_TRUE(flag.GetValue());
  EXPECT_EQ(flagNotes, 2);

  rTVariable<short> press("Reset");
  int pressNotes = 0;
  Counter pressCounter{&pressNotes};
  Connect(press.changeEvent, &pressCounter, &Counter::On, &client);
  auto* button = Make<rButtonVarButton>(&press, "Reset");
  std::string order;
  button->OnClick = [&](QObject*) { order += "click "; };
  button->OnEdited = [&](QObject*) { order += "edited"; };
  button->GetButton()->click();
  button->GetButton()->click();
  // The press is an event and not a value: the variable stays 0 through both clicks.
  EXPECT_EQ(press.GetValue(), 0);
  EXPECT_EQ(pressNotes, 2);  // a press signals even when the value is 0 already
  // The owner hears the click before the edit. The second word has no trailing space, which is why
  // the two rounds run together.
  EXPECT_EQ(order, "click editedclick edited");
  EXPECT_EQ(button->GetButton()->text(), "Reset");
}

TEST_F(VarEditScalars, TextsAreWrittenAsTyped) {
  rTVariable<rString> v("Title");
  auto* e = Make<rStringVarEdit>(&v);
  Type(e->GetEdit(), " two words ");
  Enter(e->GetEdit());
  // The spaces at both ends belong to the text; unlike the numeric field, nothing is trimmed or
  // evaluated.
  EXPECT_EQ(std::string(v.GetValue().c_str()), " two words ");
  EXPECT_FALSE(e->Associate(nullptr));
  EXPECT_EQ(e->GetEdit()->text(), "Error");
}

}  // namespace

/*
 * Sorts component variables into parameter types by their run-time class, checks and invents their
 * names, and lets the parameter dialog turn an integer, real or string parameter into a plain,
 * range or set one. A constraint is part of the variable's class, so changing it means building
 * another variable and exchanging the two. The choice of a radio button runs through
 * ConstraintsClick and ShowConstraint to Swap, which puts the new object into the space and makes
 * it current_. A range or set that is swapped out stays cached for the same parameter, so its
 * limits or steps return when the user picks that constraint again. The edit handlers then work
 * directly on current_.
 */
#include "modelling/rparameterconstraints.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "modelling/rparameterframe.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmemovariable.h"
#include "scene/rpointervariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimresource.h"

// The first cast that succeeds decides. The range and set classes therefore have to be tried
// before the plain variable of the same value type, which would otherwise claim them and hide
// their constraint. Null and unlisted classes both end as "Other" with image -1.
rParameterType rDescribeParameter(const rVariable* v) {
  using VT = rParameterValueType;
  auto make = [](const char* word, int image, int kind, VT value) {
    rParameterType t;
    t.word = word;
    t.text = word;
    // The suffix follows the constraint bits alone: an rTLimitVariable<int> has the word "Integer"
    // and the text "Integer Range", while a string set, whose kind also carries ParamNoRange,
    // still reads "String Set".
    if ((kind & ParamConstraintMask) == ParamConstraintRange) t.text += " Range";
    if ((kind & ParamConstraintMask) == ParamConstraintSet) t.text += " Set";
    t.image = image;
    t.kind = kind;
    t.value = value;
    return t;
  };
  if (!v) return make("Other", -1, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rTLimitVariable<int>*>(v)) return make("Integer", 1, ParamConstraintRange, VT::Integer);
  if (dynamic_cast<const rTStepVariable<int>*>(v)) return make("Integer", 2, ParamConstraintSet, VT::Integer);
  if (dynamic_cast<const rTVariable<int>*>(v)) return make("Integer", 0, ParamConstraintNone, VT::Integer);
  if (dynamic_cast<const rTLimitVariable<double>*>(v)) return make("Real", 4, ParamConstraintRange, VT::Real);
  if (dynamic_cast<const rTStepVariable<double>*>(v)) return make("Real", 5, ParamConstraintSet, VT::Real);
  if (dynamic_cast<const rTVariable<double>*>(v)) return make("Real", 3, ParamConstraintNone, VT::Real);
  if (dynamic_cast<const rTVariable<bool>*>(v)) return make("Boolean", 6, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rMemoVariable*>(v)) return make("Memo", 7, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rTStepVariable<rString>*>(v))
    return make("String", 8, ParamNoRange | ParamConstraintSet, VT::String);
  if (dynamic_cast<const rTVariable<rString>*>(v)) return make("String", 7, ParamNoRange, VT::String);
  if (dynamic_cast<const rTVariable<rVector>*>(v)) return make("Vector", 9, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rTVariable<rMatrix>*>(v)) return make("Matrix", 11, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rTVariable<rUri>*>(v)) return make("Uri", 13, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rExpressionVariable*>(v)) return make("Expression", 14, ParamNoConstraint, VT::Other);
  if (dynamic_cast<const rPointerVariable*>(v)) return make("Reference", 15, ParamNoConstraint, VT::Other);
  return make("Other", -1, ParamNoConstraint, VT::Other);
}

// NotListed outranks every other flag, and StateImage counts only together with Protected. A
// protected, visible variable gives 2, or 4 with StateImage; without Protected the same variable
// gives 0 either way.
int rParameterStateImage(unsigned f) {
  if (f & rVariable::NotListed) return 6;
  const bool state = f & rVariable::StateImage, visible = f & rVariable::Visible;
  if (f & rVariable::Protected) return state ? (visible ? 4 : 5) : (visible ? 2 : 3);
  return visible ? 0 : 1;
}

// Accepts ASCII letters, digits and '_' only, so any byte of a multi-byte UTF-8 character is
// refused. A null space checks the spelling alone; except is the variable being renamed, which may
// keep its own name.
bool rIsValidParameterName(const rString& text, rVariableSpace* space, const rVariable* except) {
  const char* s = text.c_str();
  if (!*s) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(s[0])) return false;
  for (const char* c = s + 1; *c; ++c)
    if (!letter(*c) && !(*c >= '0' && *c <= '9')) return false;
  if (!space) return true;
  for (int i = 0; i < space->Count(); ++i) {
    const rVariable* v = (*space)[i];
    if (v && v != except && v->GetName() == text) return false;
  }
  return true;
}

// Answers an empty string when the name can be used. The spelling is tested first without the
// space, so a failure of the second test can only mean that the name is taken.
rString rParameterNameProblem(const rString& text, rVariableSpace* space, const rVariable* except) {
  if (text.IsEmpty()) return rString(rxlt("A parameter needs a name"));
  if (!rIsValidParameterName(text, nullptr, except))
    return rString(rxlt("'%1' is no name: letters, digits and '_', not starting with a digit", text.c_str()));
  if (!rIsValidParameterName(text, space, except))
    return rString(rxlt("'%1' is taken by another parameter", text.c_str()));
  return rString();
}

// With Real_1 and Real_2 in a space of two, last is 3 and "Real_3" is returned. The word must
// itself be a valid start of a name: if it is not, every number is refused and the loop runs out.
rString rNewParameterName(const char* word, rVariableSpace* space) {
  // A space holds finitely many names, so one of the first Count() + 1 is free.
  const int last = (space ? space->Count() : 0) + 1;
  for (int n = 1; n <= last; ++n) {
    rString name = Format("%s_%d", word, n);
    if (rIsValidParameterName(name, space, nullptr)) return name;
  }
  return Format("%s_%d", word, last + 1);
}

// Answers, for each new position, the old row that belongs there after row s has moved to t. A
// source outside the list or a target past its end leaves the order unchanged.
std::vector<int> rReorderedRows(int count, int s, int t) {
  std::vector<int> rows(std::max(count, 0));
  std::iota(rows.begin(), rows.end(), 0);
  if (s < 0 || s >= count || t == s || t >= count) return rows;
  // The key is the row's new position; rows between s and t shift by one to close the gap. For
  // count 5, s 1 and t 3, rows 0 to 4 get the keys 0, 3, 1, 2, 4, which sorts them to 0, 2, 3, 1,
  // 4.
  auto key = [&](int a) {
    if (a == s) return t;
    if (s < t && a > s && a <= t) return a - 1;
    if (s > t && a >= t && a < s) return a + 1;
    return a;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) < key(b); });
  return rows;
}

namespace {

template <class T>
const rTVariable<T>* ParamValueOf(const rVariable* v) {
  return dynamic_cast<const rTVariable<T>*>(v);
}

// T must be the value type of made, because GetPtr is cast to it unchecked. The value is taken
// over only when v holds the same type; nothing is converted. The new object belongs to the
// caller.
template <class T, class Made>
Made* ParamNamedCopy(const rVariable* v, Made* made) {
  made->SetName(v->GetName().c_str());
  made->SetFlags(v->GetFlags());
  if (const rTVariable<T>* from = ParamValueOf<T>(v)) *static_cast<T*>(made->GetPtr()) = from->GetValue();
  return made;
}

}  // namespace

// Null, and any type that takes no constraint, is described as Other and gives null here, so
// ParamNamedCopy never sees a null variable. The same holds for the range and set makers below.
rVariable* rMakePlainParameter(const rVariable* v) {
  switch (rDescribeParameter(v).value) {
    case rParameterValueType::Integer: return ParamNamedCopy<int>(v, new rTVariable<int>);
    case rParameterValueType::Real: return ParamNamedCopy<double>(v, new rTVariable<double>);
    case rParameterValueType::String: return ParamNamedCopy<rString>(v, new rTVariable<rString>);
    default: return nullptr;
  }
}

// A fresh range starts with the limits 0 to 100 for integers and 0 to 1 for reals. Strings have no
// order to limit and give null.
rVariable* rMakeRangeParameter(const rVariable* v) {
  switch (rDescribeParameter(v).value) {
    case rParameterValueType::Integer: return ParamNamedCopy<int>(v, new rTLimitVariable<int>(nullptr, 0, 100));
    case rParameterValueType::Real: return ParamNamedCopy<double>(v, new rTLimitVariable<double>(nullptr, 0.0, 1.0));
    default: return nullptr;
  }
}

rVariable* rMakeSetParameter(const rVariable* v) {
  switch (rDescribeParameter(v).value) {
    case rParameterValueType::Integer: return ParamNamedCopy<int>(v, new rTStepVariable<int>);
    case rParameterValueType::Real: return ParamNamedCopy<double>(v, new rTStepVariable<double>);
    case rParameterValueType::String: return ParamNamedCopy<rString>(v, new rTStepVariable<rString>);
    default: return nullptr;
  }
}

// The typed null pointers only select T. The chain stops at the first type that both variables
// share; when they share none, or one is null, to is left as it was.
void rCopyParameterValue(const rVariable* from, rVariable* to) {
  auto copy = [&]<class T>(T*) {
    const rTVariable<T>* f = ParamValueOf<T>(from);
    auto* t = dynamic_cast<rTVariable<T>*>(to);
    if (!f || !t) return false;
    t->SetValue(f->GetValue());
    return true;
  };
  copy((int*)nullptr) || copy((double*)nullptr) || copy((rString*)nullptr);
}

// "12abc" reads as 12 and "abc" as 0, while "3000000000" is refused. On refusal value is not
// touched.
bool rReadSetInteger(const rString& text, int& value) {
  // The leading number, as the C library's atol reads it; 0 when there is
  // none.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // One past the int would come back as another number.
  if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  value = int(n);
  return true;
}

bool rReadSetReal(const rString& text, double& value) {
  // The leading number, as the C library's atof reads it; 0 when there is
  // none.
  const double v = std::strtod(text.c_str(), nullptr);
  // "nan" never equals itself, so Remove could never take it out again.
  if (std::isnan(v)) return false;
  value = v;
  return true;
}

// --- the constraint controls of the parameter dialog ---

namespace {

QString ConstraintTr(const char* text) { return QString::fromUtf8(rxlt(text)); }

// The value of a range or set entry as the dialog shows it.
QString ConstraintNumber(rParameterValueType type, double v) {
  // Reals are shown with six decimals, so 0.1234567 appears as 0.123457.
  return type == rParameterValueType::Integer ? QString::asprintf("%d", int(v)) : QString::asprintf("%f", v);
}

}  // namespace

// The cached range and set are owned here and belong to one parameter. They are deleted as soon as
// a different variable is asked for, so that its constraint cannot bring back the limits or steps
// of another.
void TFrameVariable::DropCachedFor(const rVariable* v) {
  if (v == cachedOwner_) return;
  delete cachedRange_;
  delete cachedSet_;
  cachedRange_ = cachedSet_ = nullptr;
  cachedOwner_ = v;
}

// Rebuilds the radio buttons for v, since the choices depend on its type, and then selects the one
// that matches its present constraint. The selection goes through ShowConstraint, which fills the
// panels from current_.
void TFrameVariable::SetUpConstraints(rVariable* v) {
  constraintKind_ = rDescribeParameter(v).kind;
  const QList<QAbstractButton*> old = ConstraintButtons->buttons();
  for (QAbstractButton* b : old) {
    ConstraintButtons->removeButton(b);
    delete b;
  }
  // All bits of ParamNoConstraint are required, so a kind that has only some of them, such as a
  // string's ParamNoRange, is not taken for one without constraints.
  if ((constraintKind_ & ParamNoConstraint) == ParamNoConstraint) {
    Constraints->hide();
    RangePanel->hide();
    SetPanel->hide();
    return;
  }
  auto* layout = Constraints->layout();
  auto add = [&](const char* text) {
    auto* b = new QRadioButton(ConstraintTr(text), Constraints);
    layout->addWidget(b);
    // The number of buttons so far becomes the id, which makes ids equal positions: None 0, Range
    // 1, Set 2. For a string Range is left out and Set gets 1, which the choice below allows for.
    ConstraintButtons->addButton(b, int(ConstraintButtons->buttons().size()));
  };
  add("None");
  if (!(constraintKind_ & ParamNoRange)) add("Range");
  add("Set");
  Constraints->show();
  const int c = constraintKind_ & ParamConstraintMask;
  SelectConstraint(c == ParamConstraintNone           ? 0
                   : c == ParamConstraintRange        ? 1
                   : (constraintKind_ & ParamNoRange) ? 1
                                                      : 2);
}

void TFrameVariable::SelectConstraint(int item) {
  QAbstractButton* b = ConstraintButtons->button(item);
  if (!b) return;
  {
    // The group's signals are held back and the handler is called directly, so it runs once, and
    // also when the button was already checked and would not signal at all.
    const QSignalBlocker quiet(ConstraintButtons);
    b->setChecked(true);
  }
  ConstraintsClick();
}

void TFrameVariable::ConstraintsClick() {
  QAbstractButton* b = ConstraintButtons->checkedButton();
  if (!b || !current_) return;
  ShowConstraint(b->text());
}

// Choices are compared by their translated captions, so they must go through the same ConstraintTr
// call that labelled the buttons. Choosing the constraint the parameter already has only shows its
// panel again, without a swap.
void TFrameVariable::ShowConstraint(const QString& choice) {
  const rParameterType type = rDescribeParameter(current_);
  const int constraint = type.kind & ParamConstraintMask;
  if (choice == ConstraintTr("None")) {
    RangePanel->hide();
    SetPanel->hide();
    if (constraint == ParamConstraintRange || constraint == ParamConstraintSet)
      if (rVariable* plain = rMakePlainParameter(current_)) Swap(plain);
  } else if (choice == ConstraintTr("Range")) {
    SetPanel->hide();
    RangePanel->show();
    rVariable* range = nullptr;
    if (constraint == ParamConstraintRange) {
      range = current_;
    } else if (cachedRange_) {
      range = cachedRange_;
      // Ownership passes to the space with the swap. Left in the cache, the object would be
      // deleted by DropCachedFor while still in use.
      cachedRange_ = nullptr;
    } else {
      range = rMakeRangeParameter(current_);
    }
    if (range) {
      // A cached range may date from before a rename or a change of flags, so both are brought up
      // to date before it goes into the space.
      range->SetName(current_->GetName().c_str());
      range->SetFlags(current_->GetFlags());
      if (auto* i = dynamic_cast<rTLimitVariable<int>*>(range)) {
        MinEdit->setText(ConstraintNumber(rParameterValueType::Integer, i->GetMin()));
        MaxEdit->setText(ConstraintNumber(rParameterValueType::Integer, i->GetMax()));
      } else if (auto* d = dynamic_cast<rTLimitVariable<double>*>(range)) {
        MinEdit->setText(ConstraintNumber(rParameterValueType::Real, d->GetMin()));
        MaxEdit->setText(ConstraintNumber(rParameterValueType::Real, d->GetMax()));
      }
      if (range != current_) Swap(range);
    }
  } else if (choice == ConstraintTr("Set")) {
    RangePanel->hide();
    SetPanel->show();
    ValList->clear();
    if (constraint != ParamConstraintSet) {
      rVariable* set = nullptr;
      if (cachedSet_) {
        set = cachedSet_;
        cachedSet_ = nullptr;
      } else {
        set = rMakeSetParameter(current_);
      }
      if (set) {
        // A set from the cache still holds the value it had when it was put away, so the current
        // value is written over it.
        rCopyParameterValue(current_, set);
        set->SetName(current_->GetName().c_str());
        set->SetFlags(current_->GetFlags());
        Swap(set);
      }
    }
    // Has to follow the swap, because the list is read from current_.
    FillValList();
    bRem->setEnabled(false);
  }
  if (currentRow_) RefreshRow(currentRow_);
  // Swap may have replaced current_ by a variable of another class, so the kind is worked out
  // afresh.
  constraintKind_ = rDescribeParameter(current_).kind;
  FitDialog();
}

// Exchanges current_ for replacement, which passes to the variable space. The old object is cached
// if it is a range or set and deleted otherwise, so no pointer to it may be kept by a caller.
// Example: a range of 5 to 20 switched to None goes into cachedRange_; choosing Range again finds
// it there and shows 5 and 20 rather than the default 0 and 100.
void TFrameVariable::Swap(rVariable* replacement) {
  rVariable* old = current_;
  rVariableSpace* space = old->GetSpace();
  auto* resolver = resource_ ? resource_->GetVariableResolver() : nullptr;
  // The references of the component must not resolve to the object while it
  // is out of the space; they are resolved again once the new one is in.
  const bool wasValid = resolver && resolver->IsValid();
  if (resolver) resolver->SetValid(false);
  ownChange_ = true;
  // The false keeps the old object alive: its flags, group and kind are still read below, and it
  // may go into the cache. ownChange_ is set just for this removal.
  if (space) space->Remove(old, false);
  ownChange_ = false;
  replacement->SetFlags(old->GetFlags());
  replacement->SetGroup(old->GetGroup());
  old->Invalidate();
  const int kind = rDescribeParameter(old).kind & ParamConstraintMask;
  // The cache is handed on to the new object without DropCachedFor, which would compare pointers,
  // see a different variable and throw the cached range and set away.
  cachedOwner_ = replacement;
  if (kind == ParamConstraintRange) {
    // An earlier cached object is replaced, but never deleted when it is the very one being
    // stored.
    if (cachedRange_ != old) delete cachedRange_;
    cachedRange_ = old;
  } else if (kind == ParamConstraintSet) {
    if (cachedSet_ != old) delete cachedSet_;
    cachedSet_ = old;
  } else {
    delete old;
  }
  if (space) space->Add(replacement);
  // A resolver that was already invalid before the swap is left so.
  if (resolver && wasValid) resolver->SetValid(true);
  current_ = replacement;
  if (currentRow_) {
    // The row's new data is no rename: unannounced, the list would take its
    // caption as one and put the old name back over what the user typed.
    const QSignalBlocker quiet(VarList);
    // The row keeps the variable's address as a number, so it must be changed with the object; the
    // old one may already be deleted.
    currentRow_->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(replacement)));
  }
  BuildDefaultEditor();
}

// Row k shows step k, which bRemClick relies on. The quotes around strings are for display only
// and are not part of the step.
void TFrameVariable::FillValList() {
  ValList->clear();
  if (auto* i = dynamic_cast<rTStepVariable<int>*>(current_)) {
    for (int k = 0; k < i->GetStepCount(); ++k) ValList->addItem(QString::asprintf("%d", i->GetStep(k)));
  } else if (auto* d = dynamic_cast<rTStepVariable<double>*>(current_)) {
    for (int k = 0; k < d->GetStepCount(); ++k) ValList->addItem(QString::asprintf("%f", d->GetStep(k)));
  } else if (auto* s = dynamic_cast<rTStepVariable<rString>*>(current_)) {
    for (int k = 0; k < s->GetStepCount(); ++k)
      ValList->addItem(QString("\"%1\"").arg(QString::fromUtf8(s->GetStep(k).c_str())));
  }
}

// Takes over a limit when its field is left. Text without a number reads as 0. A minimum equal to
// the maximum is allowed; in a range of 0 to 100 a minimum of 150 is refused with a message and
// the field shows 0 again.
void TFrameVariable::RangeEditExit(QLineEdit* edit, bool minimum) {
  if (!current_ || edit->isReadOnly()) return;
  auto* i = dynamic_cast<rTLimitVariable<int>*>(current_);
  auto* d = dynamic_cast<rTLimitVariable<double>*>(current_);
  if (!i && !d) return;
  const double v = std::atof(edit->text().toUtf8().constData());
  const double min = i ? i->GetMin() : d->GetMin(), max = i ? i->GetMax() : d->GetMax();
  // An integer limit the int cannot hold (NaN and infinities included) is
  // refused as one out of order is: it would be stored as another number.
  bool ok = minimum ? !(v > max) : !(v < min);
  // The conversion to int cuts off the fraction, so the bounds lie one beyond the int's own and
  // are excluded: 2147483647.5 still becomes INT_MAX, while 2147483648 is refused.
  if (ok && i && !(v > double(INT_MIN) - 1.0 && v < double(INT_MAX) + 1.0)) ok = false;
  if (ok) {
    if (i) {
      minimum ? i->SetMin(int(v)) : i->SetMax(int(v));
      // Shows the limit read back from the variable rather than the typed text, so 3.7 typed for
      // an integer appears as 3.
      edit->setText(ConstraintNumber(rParameterValueType::Integer, minimum ? i->GetMin() : i->GetMax()));
    } else {
      minimum ? d->SetMin(v) : d->SetMax(v);
      edit->setText(ConstraintNumber(rParameterValueType::Real, minimum ? d->GetMin() : d->GetMax()));
    }
    return;
  }
  dIzuzDialog::GetGlobal()->Message(rxlt("Invalid range value"), rxlt("Information"), dIzuzDialog::Information,
                                    dIzuzDialog::ButtonsOK);
  edit->setText(ConstraintNumber(i ? rParameterValueType::Integer : rParameterValueType::Real, minimum ? min : max));
}

void TFrameVariable::MinEditExit() { RangeEditExit(MinEdit, true); }
void TFrameVariable::MaxEditExit() { RangeEditExit(MaxEdit, false); }

void TFrameVariable::ValListClick() {
  bRem->setEnabled(current_ && ValList->currentRow() >= 0 && !(current_->GetFlags() & rVariable::Protected));
}

// Asks for a value and adds it to the current set. A protected parameter, a variable that is no
// set, a missing AskText or a cancelled prompt leaves everything unchanged.
void TFrameVariable::bAddClick() {
  if (!current_ || (current_->GetFlags() & rVariable::Protected)) return;
  auto* i = dynamic_cast<rTStepVariable<int>*>(current_);
  auto* d = dynamic_cast<rTStepVariable<double>*>(current_);
  auto* s = dynamic_cast<rTStepVariable<rString>*>(current_);
  if (!i && !d && !s) return;
  const char* prompt = i ? "Enter an integer value" : d ? "Enter a real value" : "Enter a string value";
  QString text;
  if (!AskText || !AskText(ConstraintTr("Add value"), ConstraintTr(prompt), text)) return;
  const rString typed(text.toUtf8().constData());
  // A number the set's type cannot hold is refused, and named.
  int n = 0;
  double v = 0.0;
  // Only numbers can be refused; a string set is given the text as typed, without a check here.
  if ((i && !rReadSetInteger(typed, n)) || (d && !rReadSetReal(typed, v))) {
    dIzuzDialog::GetGlobal()->Message(
        rxlt(i ? "'%1' is not an integer value" : "'%1' is not a real value", typed.c_str()), rxlt("Information"),
        dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    return;
  }
  ValList->clear();
  if (i)
    i->AddStep(n);
  else if (d)
    d->AddStep(v);
  else
    s->AddStep(typed);
  // The list is rebuilt from the variable instead of getting one more row, so rows and step
  // indices agree wherever AddStep put the value.
  FillValList();
}

// The selected row serves as the step index, but RemoveStep takes a value, so the step is looked
// up first instead of being parsed from the shown text, which may be rounded or quoted.
void TFrameVariable::bRemClick() {
  const int row = ValList->currentRow();
  if (!current_ || row < 0 || (current_->GetFlags() & rVariable::Protected)) return;
  if (auto* i = dynamic_cast<rTStepVariable<int>*>(current_))
    i->RemoveStep(i->GetStep(row));
  else if (auto* d = dynamic_cast<rTStepVariable<double>*>(current_))
    d->RemoveStep(d->GetStep(row));
  else if (auto* s = dynamic_cast<rTStepVariable<rString>*>(current_))
    s->RemoveStep(s->GetStep(row));
  else
    return;
  // takeItem hands the item over to the caller, who has to delete it. The button then stays off
  // until ValListClick finds a selected row again.
  delete ValList->takeItem(row);
  bRem->setEnabled(false);
}

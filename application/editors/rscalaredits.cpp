/*
 * Puts one variable into a row widget and carries the user's edits back. In each editor Initialize
 * and OnChanged bring the variable's value to the widget, while Enter, a lost focus, a click or a
 * list choice ends in NotifyChange, and UpdateVariable reads the widget and sets the variable. The
 * numeric editors share WriteNumber, which evaluates the text and refuses bad input; the list
 * editors share Fill and select by index. Flags keep the two directions apart: edited_ tells
 * typing from display, inUpdate_ stops a nested write, and updating_ mutes signals raised while a
 * widget is being filled.
 */
#include "editors/rscalaredits.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>

#include "editors/rvalueedit.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "rt/rtvariable.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"

namespace {

constexpr int kRowHeight = 21;

QString rScalarText(const rString& s) { return QString::fromUtf8(s.c_str()); }

// Posts on the main message context.
void rScalarPost(const rString& text) {
  // Without a current message context the text is dropped silently, so callers may post at any
  // time.
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(text);
}

void rScalarPost(const rMessage& message) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(message);
}

}  // namespace

// ------------------------------------------------------------ label + edit ---

rLabelEditVarEdit::rLabelEditVarEdit(QWidget* owner)
    : rVariableEdit(owner), label_(new QLabel(this)), edit_(new QLineEdit(this)) {
  setFixedHeight(kRowHeight);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit_->installEventFilter(this);
  // Qt emits textEdited for typing but not for setText, so text placed by Show does not count as
  // an edit.
  connect(edit_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

void rLabelEditVarEdit::Enable(bool on) {
  label_->setEnabled(on);
  edit_->setEnabled(on);
}

// The label gives up 8 pixels of the name column and the field starts right there. With a name
// width of 100, a value width of 80 and a row of 250, the label gets 92 and the field max(80, 158)
// = 158. In a row of 120 the field keeps its 80 and runs past the right edge.
void rLabelEditVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  label_->setGeometry(0, 0, labelWidth, height());
  edit_->setGeometry(labelWidth, 0, std::max(GetValueWidth(), width() - labelWidth), height());
}

void rLabelEditVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

void rLabelEditVarEdit::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  CalcWidths();
}

// The 16 extra pixels cover the 8 that DimChange takes off again and leave 8 of air behind the
// text.
void rLabelEditVarEdit::CalcWidths() { SetMinNameWidth(label_->sizeHint().width() + 16); }

void rLabelEditVarEdit::ReadValueWidth() { SetMinValueWidth(edit_->sizeHint().width()); }

// The flag is cleared after the text is set, so the field counts as untouched until the user types
// again. Numeric fields rely on this to skip the write.
void rLabelEditVarEdit::Show(const QString& text) {
  edit_->setText(text);
  edited_ = false;
}

// Watches the field's keys and focus without consuming them: after EnterPressed or Left has run,
// the event still goes to the base filter. Enter followed by leaving the field calls both, but a
// numeric field writes once, because the first write cleared edited_.
bool rLabelEditVarEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) EnterPressed();
    } else if (event->type() == QEvent::FocusOut) {
      // Switching windows, a menu or a message box is no end of an edit.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Left();
    }
  }
  return rVariableEdit::eventFilter(watched, event);
}

// Runs in a fixed order: gate, evaluate, check the type, check the limits, then show and store.
// Each refusal leaves the variable untouched and puts its held value back into the field. For
// example, a variable of 3.14159 shown as 3.14 keeps all its digits when the field is merely left,
// since edited_ is still false.
template <class T, class Evaluate, class Format>
void rLabelEditVarEdit::WriteNumber(rTVariable<T>* v, const char* title, const char* badType, Evaluate evaluate,
                                    Format format) {
  // An untouched field holds the rounded display of the value: nothing to
  // write. A box opened below must not start a second round.
  if (!CanFocus() || !v || !edited_ || inUpdate_) return;
  inUpdate_ = true;
  // Clears inUpdate_ on each way out, the early returns and exceptions included; left standing,
  // the flag would block every later write of this field.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inUpdate_};

  // Names the variable in the message panel; it is created before the evaluation so that whatever
  // is posted below falls inside it.
  rMessageLevel level(rString(rxlt(title)) + ": " + v->GetName());
  // A refused text gives way to the value the variable keeps, selected for
  // the next try: left standing, the field would show a value the layout
  // does not hold, and each focus loss would refuse it again.
  auto showHeld = [this, v, &format] {
    Show(rScalarText(format(v->GetValue())));
    edit_->setFocus();
    edit_->selectAll();
  };
  auto refuse = [&showHeld](const auto& message) {
    rScalarPost(message);
    showHeld();
  };
  try {
    // The text is evaluated in the variable's own space, so an expression may name its neighbours.
    // The unique_ptr frees the tree when the evaluation throws, and a null tree is handled like a
    // result of the wrong type.
    std::unique_ptr<rMathNode> tree(
        rMathNode::MakeNode(edit_->text().trimmed().toUtf8().constData(), v->GetSpace(), nullptr));
    const std::optional<T> value = tree ? evaluate(*tree) : std::nullopt;
    if (!value) {
      refuse(rString(rxlt(badType)));
      return;
    }
    // A variable without limits fails this cast and skips the check. Both ends belong to the
    // range: with limits 0 and 10 a typed 10 is stored and 10.5 is refused.
    if (auto* limited = dynamic_cast<rTLimitVariable<T>*>(v)) {
      if (*value < limited->GetMin() || *value > limited->GetMax()) {
        const rString message(
            rxlt("Value outside limits (%1 - %2)", format(limited->GetMin()).c_str(), format(limited->GetMax()).c_str()));
        rScalarPost(message);
        // The box runs while inUpdate_ is still set, so the focus the field loses to it ends at
        // the gate above. The held value is put back after the box has closed, so that the focus
        // stays in the field.
        dIzuzDialog::GetGlobal()->Message(message.c_str(), rxlt("Information"), dIzuzDialog::Information,
                                          dIzuzDialog::ButtonsOK);
        showHeld();
        return;
      }
    }
    // Showing before storing clears edited_ ahead of SetValue, so anything SetValue triggers finds
    // a field with no pending edit. If SetValue throws one of the types caught below, the held
    // value replaces this text.
    Show(rScalarText(format(*value)));
    v->SetValue(*value);
  } catch (const rMathException& e) {
    refuse(e.GetTitle() + ": " + e.GetMessage());
  } catch (const rMessage& m) {
    refuse(m);
  }
}

// ------------------------------------------------------------------ double ---

rDoubleVarEdit::rDoubleVarEdit(QWidget* owner) : rLabelEditVarEdit(owner) {}

// A variable of another type shows an error word instead of a value; UpdateVariable then passes a
// null pointer to WriteNumber, which writes nothing.
void rDoubleVarEdit::Initialize(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<double>*>(variable))
    Show(rScalarText(rFormatDouble(format_, v->GetValue())));
  else
    Show(rxlt("Error"));
  ReadValueWidth();
}

// Replaces whatever stands in the field, a half-typed text included, and drops the pending edit
// with it.
void rDoubleVarEdit::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<double>*>(variable)) Show(rScalarText(rFormatDouble(format_, v->GetValue())));
}

void rDoubleVarEdit::UpdateVariable() {
  WriteNumber(
      dynamic_cast<rTVariable<double>*>(GetVariable()), "Real property", "Bad type; must be numerical",
      [](rMathNode& tree) -> std::optional<double> {
        // An int result is accepted and widened, so an expression that yields the int 5 stores
        // 5.0.
        if (const int* i = tree.EvaluateAs<int>()) return double(*i);
        if (const double* d = tree.EvaluateAs<double>()) return *d;
        return std::nullopt;
      },
      [this](double value) { return rFormatDouble(format_, value); });
}

// --------------------------------------------------------------------- int ---

rIntVarEdit::rIntVarEdit(QWidget* owner) : rLabelEditVarEdit(owner) {}

void rIntVarEdit::Initialize(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<int>*>(variable))
    Show(QString::number(v->GetValue()));
  else
    Show(rxlt("Error"));
  ReadValueWidth();
}

void rIntVarEdit::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<int>*>(variable)) Show(QString::number(v->GetValue()));
}

// Takes an int result and nothing else: there is no rounding of a real result, which comes out as
// nullopt and is refused with the type message.
void rIntVarEdit::UpdateVariable() {
  WriteNumber(
      dynamic_cast<rTVariable<int>*>(GetVariable()), "Integer property", "Bad type; must be integer",
      [](rMathNode& tree) -> std::optional<int> {
        if (const int* i = tree.EvaluateAs<int>()) return *i;
        return std::nullopt;
      },
      [](int value) { return Format("%d", value); });
}

// ------------------------------------------------------------------ string ---

rStringVarEdit::rStringVarEdit(QWidget* owner) : rLabelEditVarEdit(owner) {}

void rStringVarEdit::Initialize(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<rString>*>(variable))
    Show(rScalarText(v->GetValue()));
  else
    Show("Error");
  ReadValueWidth();
}

void rStringVarEdit::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<rString>*>(variable)) Show(rScalarText(v->GetValue()));
}

// The text is stored as it stands, neither trimmed nor evaluated. There is no test of edited_
// here, so an untouched text is handed to SetValue as well.
void rStringVarEdit::UpdateVariable() {
  if (auto* v = dynamic_cast<rTVariable<rString>*>(GetVariable())) {
    // Cleared before SetValue, so the text no longer counts as a pending edit while the variable
    // reacts to it.
    edited_ = false;
    const rString typed(edit_->text().toUtf8().constData());
    v->SetValue(typed);
    // A variable that refused the text (a host field) keeps what it held:
    // the field shows that, not what was typed.
    if (v->GetValue() != typed) Show(rScalarText(v->GetValue()));
  }
}

// -------------------------------------------------------------------- bool ---

rBoolVarCheckBox::rBoolVarCheckBox(QWidget* owner)
    : rVariableEdit(owner), caption_(new QLabel(this)), box_(new QCheckBox(this)) {
  setFixedHeight(kRowHeight);
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  caption_->installEventFilter(this);
  // Qt emits clicked for the mouse, the keyboard and click(), but not for setChecked, so a value
  // shown by OnChanged is not reported as the user's.
  connect(box_, &QCheckBox::clicked, this, [this] { HOnClick(); });
  SetMinValueWidth(20);
}

void rBoolVarCheckBox::HOnClick() {
  if (!updating_) NotifyChange();
}

bool rBoolVarCheckBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == caption_ && event->type() == QEvent::MouseButtonRelease && box_->isEnabled()) {
    // Goes through the box's own click, so the caption toggles it and reports the change by the
    // same path as a direct click. A disabled box lets the release pass to the base filter.
    box_->click();
    return true;
  }
  return rVariableEdit::eventFilter(watched, event);
}

void rBoolVarCheckBox::Initialize(rVariable* variable) { OnChanged(variable); }

void rBoolVarCheckBox::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<bool>*>(variable)) {
    updating_ = true;
    box_->setChecked(v->GetValue());
    updating_ = false;
  }
}

void rBoolVarCheckBox::Enable(bool on) {
  caption_->setEnabled(on);
  box_->setEnabled(on);
}

void rBoolVarCheckBox::SetLabelText(const char* text) {
  caption_->setText(QString::fromUtf8(text ? text : ""));
  // The box has no text of its own; the accessible name gives screen readers the caption.
  box_->setAccessibleName(caption_->text());
  SetMinValueWidth(20);
  SetMinNameWidth(QLabel(caption_->text()).sizeHint().width());
}

void rBoolVarCheckBox::UpdateVariable() {
  if (auto* v = dynamic_cast<rTVariable<bool>*>(GetVariable())) v->SetValue(box_->isChecked());
}

// With no column width and a caption hint of 60, nameWidth becomes 60 + 8 = 68: the caption gets
// its full 60 pixels and the box starts at 68.
void rBoolVarCheckBox::DimChange() {
  // Without a column width (a lone editor) the box follows its caption.
  const int nameWidth = GetNameWidth() > 0 ? GetNameWidth() : GetMinNameWidth() + 8;
  caption_->setGeometry(0, 0, std::max(0, nameWidth - 8), height());
  box_->setGeometry(nameWidth, 0, std::max(0, width() - nameWidth), height());
}

void rBoolVarCheckBox::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

// ------------------------------------------------------------------- lists ---

rListVarEdit::rListVarEdit(QWidget* owner) : rVariableEdit(owner), label_(new QLabel(this)), box_(new QComboBox(this)) {
  setFixedHeight(kRowHeight);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  box_->setEditable(false);
  connect(box_, &QComboBox::currentIndexChanged, this, [this] { ComboBoxChange(); });
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

void rListVarEdit::ComboBoxChange() {
  if (!updating_) NotifyChange();
}

// Rebuilds the list so that item i stands for step i; the UpdateVariable methods depend on that
// match. A step without a name still gets an empty item, as leaving it out would shift all later
// indices.
void rListVarEdit::Fill(rVariable* variable) {
  // Clearing the list and adding its first item change the current index; unmuted, those signals
  // would be reported as a choice by the user.
  updating_ = true;
  box_->clear();
  int selected = -1;
  auto fill = [&](auto* v, auto show) {
    for (int i = 0; i < v->GetStepCount(); ++i) {
      if (ShowsNames()) {
        auto* named = dynamic_cast<rTEnumVariable<std::remove_cvref_t<decltype(v->GetValue())>>*>(v);
        const char* name = named ? named->GetStepName(i) : nullptr;
        box_->addItem(QString::fromUtf8(name ? name : ""));
      } else {
        box_->addItem(show(v->GetStep(i)));
      }
      // Compares step values, not the shown texts, and the first match wins: steps 1, 2, 2, 5 with
      // the value 2 select index 1. A value that is no step leaves -1, which shows no choice at
      // all.
      if (selected < 0 && v->GetStep(i) == v->GetValue()) selected = i;
    }
  };
  if (auto* i = dynamic_cast<rTStepVariable<int>*>(variable))
    fill(i, [](int s) { return QString::number(s); });
  else if (auto* d = dynamic_cast<rTStepVariable<double>*>(variable))
    fill(d, [](double s) { return rScalarText(Format("%.2f", s)); });
  else if (auto* s = dynamic_cast<rTStepVariable<rString>*>(variable))
    fill(s, [](const rString& t) { return rScalarText(t); });
  box_->setCurrentIndex(selected);
  updating_ = false;
}

void rListVarEdit::Initialize(rVariable* variable) {
  Fill(variable);
  SetMinValueWidth(box_->sizeHint().width());
}

void rListVarEdit::OnSetup(rVariable*) { Fill(GetVariable()); }

// Moves the selection without refilling the list. If the variable now has more steps than the list
// has items, say step 3 against 3 items, the index does not fit and the selection is cleared until
// the next Fill.
void rListVarEdit::OnChanged(rVariable* variable) {
  int index = -1;
  if (auto* i = dynamic_cast<rTStepVariable<int>*>(variable))
    index = i->GetCurrentStep();
  else if (auto* d = dynamic_cast<rTStepVariable<double>*>(variable))
    index = d->GetCurrentStep();
  else if (auto* s = dynamic_cast<rTStepVariable<rString>*>(variable))
    index = s->GetCurrentStep();
  else
    return;
  updating_ = true;
  box_->setCurrentIndex(index < box_->count() ? index : -1);
  updating_ = false;
}

void rListVarEdit::Enable(bool on) {
  label_->setEnabled(on);
  box_->setEnabled(on);
}

void rListVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  label_->setGeometry(0, 0, labelWidth, height());
  box_->setGeometry(labelWidth, 0, std::max(GetValueWidth(), width() - labelWidth), height());
}

void rListVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

void rListVarEdit::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  SetMinNameWidth(label_->sizeHint().width() + 16);
}

namespace {

// The chosen step by its index: the shown text of a double step is rounded.
template <class T>
bool rScalarSelectStep(rVariable* variable, int index) {
  // The answer tells whether the type matched, not whether a step was selected. An index out of
  // range therefore still ends the chain of attempts in the callers, and nothing is written.
  auto* v = dynamic_cast<rTStepVariable<T>*>(variable);
  if (!v) return false;
  if (index >= 0 && index < v->GetStepCount()) v->SelectStep(index);
  return true;
}

}  // namespace

// Tries the value types in turn until one fits. Steps 0.101 and 0.104 both show as 0.10, and the
// index still tells them apart. No selection writes nothing.
void rStepVarComboBox::UpdateVariable() {
  const int index = box_->currentIndex();
  if (index < 0) return;
  rScalarSelectStep<double>(GetVariable(), index) || rScalarSelectStep<int>(GetVariable(), index) ||
      rScalarSelectStep<rString>(GetVariable(), index);
}

// Same chain as for the step list, starting with int; a variable that fits none of the three types
// is left alone.
void rEnumVarComboBox::UpdateVariable() {
  const int index = box_->currentIndex();
  if (index < 0) return;
  rScalarSelectStep<int>(GetVariable(), index) || rScalarSelectStep<double>(GetVariable(), index) ||
      rScalarSelectStep<rString>(GetVariable(), index);
}

// ------------------------------------------------------------------ button ---

rButtonVarButton::rButtonVarButton(QWidget* owner) : rVariableEdit(owner), button_(new QPushButton(this)) {
  setFixedHeight(kRowHeight);
  connect(button_, &QPushButton::clicked, this, [this] { HOnClick(); });
  SetMinValueWidth(20);
}

// OnClick runs to its end before NotifyChange, so its handler acts before the variable hears of
// the press.
void rButtonVarButton::HOnClick() {
  if (updating_) return;
  Raise(OnClick);
  NotifyChange();
}

void rButtonVarButton::SetLabelText(const char* text) {
  button_->setText(QString::fromUtf8(text ? text : ""));
  SetMinValueWidth(20);
  SetMinNameWidth(QLabel(button_->text()).sizeHint().width());
}

// A press is a signal, not a value: 0 is stored and the listeners are told
// every time.
void rButtonVarButton::UpdateVariable() {
  if (auto* v = dynamic_cast<rTVariable<short>*>(GetVariable())) v->SetValue(0);
}

// The button covers the whole row, name column included, so its place depends on the row's size
// alone and not on the column widths.
void rButtonVarButton::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  button_->setGeometry(0, 0, width(), height());
}

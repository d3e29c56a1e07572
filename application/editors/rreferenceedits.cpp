/*
 * Three row editors for a property panel: an address with a file button, a reference picked from a
 * list, and an expression checked in its field. Initialize and OnChanged copy the variable into
 * the widget; a user's choice or edit raises NotifyChange, and UpdateVariable alone writes the
 * widget back. Each of these steps casts the variable to the one type its editor handles, and a
 * variable of another type is never written. Flags keep changes made by the code itself apart from
 * those of the user: updating_ for the list, rebinding_ for the expression field.
 */
#include "editors/rreferenceedits.h"

#include <QFileDialog>
#include <memory>

#include "commands/rfiledialogsupport.h"
#include "editors/rexpressionedit.h"
#include "foundation/rdirectory.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "scene/rpointervariable.h"
#include "scene/rvariablespace.h"

namespace {

constexpr int kRefRowHeight = 21;
constexpr int kRefButtonWidth = 21;

// Text crosses between rString and QString as UTF-8 in both directions, so a name outside ASCII
// still matches when SelectCurrent searches the list for it or UpdateVariable looks it up by its
// item text.
QString RefEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString RefEditString(const QString& s) { return rString(s.toUtf8().constData()); }

// Without a message context the message is dropped silently.
void RefEditPost(const rMessage& message) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(message);
}

// "Expression property: <name>" with the error as its second text.
rMessage RefEditExpressionMessage(const rVariable& v, const rString& error) {
  return rMessage(rString(rxlt("Expression property")) + ": " + v.GetName(), error, 0);
}

// The list of the pointer editor; opening it first lets the editor size it.
class rPointerComboBox : public QComboBox {
public:
  rPointerComboBox(rPointerVarEdit* editor, QWidget* parent) : QComboBox(parent), editor_(editor) {}
  void showPopup() override {
    editor_->ComboBoxDropDown();
    QComboBox::showPopup();
  }

private:
  // Not owned: the editor is also the list's parent widget and deletes it.
  rPointerVarEdit* editor_;
};

}  // namespace

// --------------------------------------------------------------------- URI ---

rUriVarEdit::rUriVarEdit(QWidget* owner) : rLabelEditVarEdit(owner), button_(new QPushButton(this)) {
  button_->setText(QStringLiteral("..."));
  button_->setFixedWidth(kRefButtonWidth);
  connect(button_, &QPushButton::clicked, this, [this] { ButtonClick(); });
}

// The field shows an address in the "file" scheme while the variable is given one in "nwid".
// StoredForm is the counterpart for the way back, so a text taken from the field has to pass
// through it before it reaches the variable. Both go by way of "moxel".
rString rUriVarEdit::ShownForm(const rString& stored) {
  rUri uri(stored);
  uri.ChangeScheme("moxel");
  uri.ChangeScheme("file");
  return uri.GetString();
}

rString rUriVarEdit::StoredForm(const rString& shown) {
  rUri uri(shown);
  uri.ChangeScheme("moxel");
  uri.ChangeScheme("nwid");
  return uri.GetString();
}

void rUriVarEdit::Initialize(rVariable* variable) {
  // "Error" is display only: UpdateVariable makes the same cast and returns, so the word is never
  // written to a variable of another type.
  if (auto* v = dynamic_cast<rTVariable<rUri>*>(variable))
    Show(RefEditText(ShownForm(v->GetValue().GetString())));
  else
    Show(QStringLiteral("Error"));
  CalcWidths();
  CalcValueWidth();
}

// The button shares the value column with the field, so its width is added to what the text needs.
void rUriVarEdit::CalcValueWidth() { SetMinValueWidth(edit_->sizeHint().width() + kRefButtonWidth); }

void rUriVarEdit::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<rUri>*>(variable)) Show(RefEditText(ShownForm(v->GetValue().GetString())));
}

// Whatever is typed becomes an address; the listeners hear of it also when
// it did not change.
void rUriVarEdit::UpdateVariable() {
  auto* v = dynamic_cast<rTVariable<rUri>*>(GetVariable());
  if (!v) return;
  // Cleared before the write, so the flag is already down for whatever SetValue calls back.
  edited_ = false;
  v->SetValue(rUri(StoredForm(RefEditString(edit_->text()))));
}

void rUriVarEdit::ButtonClick() {
  auto* v = dynamic_cast<rTVariable<rUri>*>(GetVariable());
  if (!v) return;
  const rUri shown(ShownForm(v->GetValue().GetString()));
  // Destroyed when the question is over, also when a write below throws.
  auto dialog = std::make_unique<QFileDialog>(this);
  dialog->setObjectName(QStringLiteral("UriOpenDialog"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The dialog starts in the folder of the current address with its file selected. An address that
  // gives no local path skips the step concerned and leaves the dialog's own default.
  const rString folder = rUri(shown, ".").GetDir().GetUri(".").GetLocalPath();
  if (!folder.IsEmpty()) dialog->setDirectory(RefEditText(folder));
  const rString file = shown.GetLocalPath();
  if (!file.IsEmpty()) dialog->selectFile(RefEditText(file));

  QString chosen;
  rUri picked;
  // A name no address gives back exactly (one holding "#" would read as an
  // archive entry) is refused with a box rather than naming another file.
  if (!rFileDialogSupport::Run(dialog.get(), chosen) || !rFileDialogSupport::HandBack(chosen, picked)) return;
  // The dialog is a child of this editor and goes before the listeners are told. The variable is
  // not written here: the picked address waits in the field until UpdateVariable converts it with
  // StoredForm.
  dialog.reset();
  Show(RefEditText(picked.GetString()));
  edited_ = true;
  NotifyChange();
}

void rUriVarEdit::Enable(bool on) {
  rLabelEditVarEdit::Enable(on);
  button_->setEnabled(on);
}

// With a name width of 100 and a row 300 wide, the label takes 92 pixels, the button starts at 279
// and the field gets the 187 between. In a row too narrow for that, the button stops at the
// label's edge and the field shrinks to 0, so no width goes negative.
void rUriVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  label_->setGeometry(0, 0, labelWidth, height());
  const int buttonX = std::max(labelWidth, width() - kRefButtonWidth);
  button_->setGeometry(buttonX, 0, kRefButtonWidth, height());
  edit_->setGeometry(labelWidth, 0, std::max(0, buttonX - labelWidth), height());
}

// ----------------------------------------------------------------- pointer ---

rPointerVarEdit::rPointerVarEdit(QWidget* owner)
    : rVariableEdit(owner), label_(new QLabel(this)), box_(new rPointerComboBox(this, this)) {
  setFixedHeight(kRefRowHeight);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  box_->setEditable(false);
  connect(box_, &QComboBox::currentIndexChanged, this, [this] { ComboBoxChanged(); });
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

// ids_ runs parallel to the items of box_, and both must be filled together. An id of 0 means the
// item is looked up by its text. A target named "Wheel" and an unnamed one with ID 7 give the
// items "*NULL*", "Wheel", "#7" and the ids 0, 0, 7.
void rPointerVarEdit::Initialize(rVariable* variable) {
  // Filling a combo box changes its current index and so emits currentIndexChanged; with the flag
  // up, ComboBoxChanged does not take that for a choice of the user.
  updating_ = true;
  edited_ = false;
  box_->clear();
  ids_.Clear();
  if (auto* v = dynamic_cast<rPointerVariable*>(variable)) {
    box_->addItem(QStringLiteral("*NULL*"));
    ids_.Add(0u);
    if (rPointerResolver* resolver = v->GetResolver()) {
      for (rPointerResolver::Iterator it = resolver->Begin(), end = resolver->End(); it != end; ++it) {
        const rString name = it->GetName();
        if (name.IsEmpty()) {
          const unsigned id = unsigned(it->GetID());
          box_->addItem(RefEditText(Format("#%u", id)));
          ids_.Add(id);
        } else {
          box_->addItem(RefEditText(name));
          ids_.Add(0u);
        }
      }
    }
    SelectCurrent(v);
  }
  updating_ = false;
  SetMinValueWidth(box_->sizeHint().width());
}

void rPointerVarEdit::SelectCurrent(rVariable* variable) {
  auto* v = dynamic_cast<rPointerVariable*>(variable);
  if (!v) return;
  // Saved rather than simply cleared at the end, because Initialize and UpdateVariable may already
  // hold the flag up when this runs.
  const bool was = updating_;
  updating_ = true;
  edited_ = false;
  int index = 0;
  if (void* target = v->GetValue()) {
    rPointerResolver* resolver = v->GetResolver();
    rString text = resolver ? resolver->GetName(target) : rString();
    // Must build the same text as Initialize does for an unnamed target, since the item is found
    // by its text. A target that is not in the list gives -1, which leaves the box without a
    // selection; a null target selects item 0, "*NULL*".
    if (text.IsEmpty()) text = Format("#%u", resolver ? resolver->GetID(target) : 0u);
    index = box_->findText(RefEditText(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  box_->setCurrentIndex(index);
  updating_ = was;
}

void rPointerVarEdit::OnChanged(rVariable* variable) { SelectCurrent(variable); }

// Makes room for every item so the list opens without scrolling; the lower bound of 1 covers an
// empty list.
void rPointerVarEdit::ComboBoxDropDown() { box_->setMaxVisibleItems(std::max(1, box_->count())); }

void rPointerVarEdit::ComboBoxChanged() {
  if (updating_) return;
  // Set before the listeners hear of it, because UpdateVariable ignores a list that is not marked
  // as edited.
  edited_ = true;
  NotifyChange();
  setFocus();
}

// Only a choice of the user is written: an untouched list shows "*NULL*"
// also for a reference that waits for its resolver, and writing that would
// drop it.
void rPointerVarEdit::UpdateVariable() {
  auto* v = dynamic_cast<rPointerVariable*>(GetVariable());
  if (!v || !edited_) return;
  updating_ = true;
  // Lowers the flag on every way out, also when SetValue throws; left up, it would make
  // ComboBoxChanged ignore all later choices.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  edited_ = false;
  const int index = box_->currentIndex();
  void* target = nullptr;
  rPointerResolver* resolver = v->GetResolver();
  // Item 0 and a missing resolver both leave the target null. Otherwise "#7" with id 7 goes to
  // FindById(7), and "Wheel" with id 0 goes to FindByName.
  if (index > 0 && resolver) {
    const unsigned id = GetItemId(index);
    target = id != 0 ? resolver->FindById(id) : resolver->FindByName(RefEditString(box_->itemText(index)).c_str());
  }
  v->SetValue(target);
}

void rPointerVarEdit::Enable(bool on) {
  label_->setEnabled(on);
  box_->setEnabled(on);
}

// The box never gets narrower than the value column, even if it then reaches past the row: with a
// name width of 100, a value width of 80 and a row of 150, it starts at 92 and stays 80 wide
// instead of 58.
void rPointerVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  label_->setGeometry(0, 0, labelWidth, height());
  box_->setGeometry(labelWidth, 0, std::max(GetValueWidth(), width() - labelWidth), height());
}

void rPointerVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

void rPointerVarEdit::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  // DimChange takes 8 off the name column, so a column of exactly this minimum still leaves the
  // label 8 pixels more than its text needs.
  SetMinNameWidth(label_->sizeHint().width() + 16);
}

// -------------------------------------------------------------- expression ---

rExpressionVarEdit::rExpressionVarEdit(QWidget* owner)
    : rVariableEdit(owner), label_(new QLabel(this)), edit_(new rExpressionEdit(this)) {
  setFixedHeight(kRefRowHeight);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The one line within the row.
  edit_->document()->setDocumentMargin(1);
  edit_->setFixedHeight(kRefRowHeight);
  edit_->OnChanged = [this](QObject*) { ExpressionEditChanged(); };
  edit_->OnValidate = [this](QObject*) { ExpressionEditValidate(); };
  // An invalid text is passed on only when its fault is an unknown name and KeepUnknownNames is
  // set; UpdateVariable then leaves that text in the variable.
  edit_->OnCommitInvalid = [this](QObject*) {
    if (KeepUnknownNames && edit_->UnknownName) NotifyChange();
  };
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

void rExpressionVarEdit::Initialize(rVariable* variable) {
  if (auto* v = dynamic_cast<rExpressionVariable*>(variable)) {
    // While the space is exchanged, the field may still hold the text of the previous variable; a
    // failed check of that text must not be posted under the new variable's name.
    rebinding_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{rebinding_};
    // The field only reads names in the space.
    edit_->SetVarSpace(const_cast<rVariableSpace*>(v->GetValidationSpace()));
    // Lowered before the variable's own text goes in, so that an error in it is reported. The
    // branch below keeps the flag up over its text as well, since "Error" is no expression of the
    // user's.
    rebinding_ = false;
    edit_->SetExpression(RefEditText(v->GetExpression()));
  } else {
    rebinding_ = true;
    edit_->SetVarSpace(nullptr);
    edit_->SetExpression(QStringLiteral("Error"));
    rebinding_ = false;
  }
  CalcWidths();
}

void rExpressionVarEdit::CalcWidths() {
  SetMinNameWidth(label_->sizeHint().width() + 16);
  SetMinValueWidth(edit_->GetExpressionWidth());
}

void rExpressionVarEdit::OnChanged(rVariable* variable) {
  if (auto* v = dynamic_cast<rExpressionVariable*>(variable)) edit_->SetExpression(RefEditText(v->GetExpression()));
}

void rExpressionVarEdit::ExpressionEditChanged() { NotifyChange(); }

void rExpressionVarEdit::ExpressionEditValidate() {
  if (rebinding_ || edit_->Valid || !GetVariable()) return;
  RefEditPost(RefEditExpressionMessage(*GetVariable(), edit_->ErrorMessage));
}

void rExpressionVarEdit::UpdateVariable() {
  auto* v = dynamic_cast<rExpressionVariable*>(GetVariable());
  if (!v) return;
  // Copied before the write, because a failing text is already stored when the exception arrives.
  // If the variable holds "a+1" and the field "a+", the write throws, the error is posted, and
  // both variable and field go back to "a+1".
  const rString kept = v->GetExpression();
  try {
    v->SetExpression(RefEditString(edit_->GetExpression()).c_str());
  } catch (const rMathException& e) {
    // The variable keeps such a text (SetExpression stores it before it
    // throws); the field reported it when it checked the text.
    if (KeepUnknownNames && edit_->UnknownName) return;
    RefEditPost(RefEditExpressionMessage(*v, e.GetTitle() + ": " + e.GetMessage()));
    try {
      v->SetExpression(kept.c_str());
    } catch (const rMathException&) {
      // The text before did not compile either (its space changed): it is
      // back all the same, and the field reports it below.
    }
    edit_->SetExpression(RefEditText(kept));
    edit_->MarkRange(e.GetStart(), e.GetEnd(), rExpressionEdit::ErrorColor());
  }
}

void rExpressionVarEdit::Enable(bool on) {
  label_->setEnabled(on);
  edit_->setEnabled(on);
}

void rExpressionVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  label_->setGeometry(0, 0, labelWidth, height());
  edit_->setGeometry(labelWidth, 0, std::max(GetValueWidth(), width() - labelWidth), height());
}

void rExpressionVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

void rExpressionVarEdit::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  SetMinNameWidth(label_->sizeHint().width() + 16);
}

#include "editors/rlistedits.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "editors/rdomainedit.h"
#include "local/rxlt.h"
#include "scene/rdomain.h"
#include "scene/rmemovariable.h"
#include "scene/rmultivaluevariable.h"

namespace {

constexpr int kListRowHeight = 21;
constexpr int kDotsWidth = 21;

QString rListEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }

// A button of the dialogs: Enter in a field must not press it.
QPushButton* rListEditButton(const char* caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(rxlt(caption)), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

// A panel of the dialogs: no frame, fixed along one side.
QWidget* rListEditPanel(QWidget* parent) {
  auto* p = new QWidget(parent);
  p->setContentsMargins(0, 0, 0, 0);
  return p;
}

void rListEditCentre(QDialog* form) {
  if (QScreen* screen = form->screen()) {
    QRect r = form->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    form->move(r.topLeft());
  }
}

}  // namespace

// ------------------------------------------------------------- multi value ---

rMultiVarEdit::rMultiVarEdit(QWidget* owner)
    : rVariableEdit(owner),
      nameLabel_(new QLabel(this)),
      countLabel_(new QLabel(this)),
      button_(new QPushButton("...", this)) {
  setFixedHeight(kListRowHeight);
  nameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  countLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  button_->setObjectName("MultiVarButton");
  connect(button_, &QPushButton::clicked, this, [this] { ButtonClick(); });
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

QString rMultiVarEdit::CountText(int count) {
  return QString::fromUtf8(rxlt("(%1 item%2)", Format("%d", count).c_str(), count == 1 ? "" : "s"));
}

void rMultiVarEdit::ShowCount() {
  auto* mv = dynamic_cast<rMultiValueVariable*>(GetVariable());
  countLabel_->setText(mv ? CountText(mv->GetValueCount()) : QString());
}

void rMultiVarEdit::Initialize(rVariable* variable) {
  // The dialog edits the variable it opened with; a new binding ends it.
  if (dialog_ && variable != dialogVariable_) dialog_->reject();
  ShowCount();
  SetMinValueWidth(countLabel_->sizeHint().width() + kDotsWidth);
}

void rMultiVarEdit::OnChanged(rVariable*) { ShowCount(); }

void rMultiVarEdit::SetLabelText(const char* text) {
  nameLabel_->setText(QString::fromUtf8(text ? text : ""));
  SetMinNameWidth(nameLabel_->sizeHint().width() + 16);
}

void rMultiVarEdit::Enable(bool on) {
  nameLabel_->setEnabled(on);
  countLabel_->setEnabled(on);
  button_->setEnabled(on);
}

void rMultiVarEdit::DimChange() {
  const int nameWidth = std::max(0, GetNameWidth() + 8);
  const int buttonLeft = std::max(nameWidth, width() - kDotsWidth);
  nameLabel_->setGeometry(0, 0, nameWidth, height());
  countLabel_->setGeometry(nameWidth, 0, buttonLeft - nameWidth, height());
  button_->setGeometry(buttonLeft, 0, kDotsWidth, height());
}

void rMultiVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

rMultiValueVariable* rMultiVarEdit::Edited() const {
  if (!dialog_ || !list_ || dialogVariable_ != GetVariable()) return nullptr;
  return dialogVariable_;
}

int rMultiVarEdit::SelectedIndex() const {
  if (!list_) return -1;
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void rMultiVarEdit::ButtonClick() {
  auto* mv = dynamic_cast<rMultiValueVariable*>(GetVariable());
  if (!mv || dialog_) return;
  rDomain* domain = mv->GetDomain();

  // A child of the row: destroying the row while the dialog is open ends it.
  auto* form = new QDialog(this);
  form->setObjectName("MultiVarDialog");
  form->setWindowTitle(nameLabel_->text());
  auto* grid = new QGridLayout(form);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  auto* list = new QListWidget(form);
  list->setObjectName("ValueList");
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->resize(200, 150);
  for (int i = 0, n = mv->GetValueCount(); i < n; ++i) list->addItem(rListEditText(mv->SGetValueAt(i)));
  grid->addWidget(list, 0, 0);

  // The buttons beside the list.
  QWidget* side = rListEditPanel(form);
  side->setFixedWidth(80);
  auto* remove = rListEditButton("Remove", "Remove", side);
  remove->setGeometry(4, 4, 72, 25);
  remove->setEnabled(false);
  QPushButton* up = nullptr;
  QPushButton* down = nullptr;
  if (dynamic_cast<rValueOrderVariable*>(mv)) {
    up = rListEditButton("Move Up", "MoveUp", side);
    up->setGeometry(4, 29, 72, 25);
    up->setEnabled(false);
    down = rListEditButton("Move Down", "MoveDown", side);
    down->setGeometry(4, 54, 72, 25);
    down->setEnabled(false);
  }
  grid->addWidget(side, 0, 1);

  // The new value: a domain editor and "Add".
  QWidget* entry = rListEditPanel(form);
  entry->setFixedHeight(25);
  auto* entryRow = new QHBoxLayout(entry);
  entryRow->setContentsMargins(0, 0, 0, 0);
  entryRow->setSpacing(0);
  rDomainEdit* domainEdit = rDomainEdit::CreateEdit(domain, entry);
  domainEdit->setObjectName("DomainEdit");
  domainEdit->Associate(domain);
  domainEdit->OnChange = [this](QObject*) { EditChange(); };
  entryRow->addWidget(domainEdit, 1);
  auto* add = rListEditButton("Add", "Add", entry);
  add->setEnabled(domain && domain->SIsInside(domainEdit->GetValue()));
  entryRow->addWidget(add);
  grid->addWidget(entry, 1, 0, 1, 2);

  QWidget* bottom = rListEditPanel(form);
  bottom->setFixedHeight(30);
  auto* close = rListEditButton("Close", "Close", bottom);
  close->move(4, 4);
  grid->addWidget(bottom, 2, 0, 1, 2);

  connect(list, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(add, &QPushButton::clicked, this, [this] { AddClick(); });
  if (up) connect(up, &QPushButton::clicked, this, [this] { UpClick(); });
  if (down) connect(down, &QPushButton::clicked, this, [this] { DownClick(); });
  connect(close, &QPushButton::clicked, form, &QDialog::accept);

  dialog_ = form;
  dialogVariable_ = mv;
  list_ = list;
  domainEdit_ = domainEdit;
  removeButton_ = remove;
  addButton_ = add;
  upButton_ = up;
  downButton_ = down;

  form->resize(264, 205);
  rListEditCentre(form);
  QPointer<rMultiVarEdit> self(this);
  form->exec();
  if (!self) return;  // the row went, and the dialog with it
  dialogVariable_ = nullptr;
  list_ = nullptr;
  domainEdit_ = nullptr;
  removeButton_ = addButton_ = upButton_ = downButton_ = nullptr;
  delete dialog_.data();
}

void rMultiVarEdit::ListClick() {
  if (!list_) return;
  const int index = SelectedIndex();
  removeButton_->setEnabled(index >= 0);
  if (upButton_) upButton_->setEnabled(index > 0);
  if (downButton_) downButton_->setEnabled(index >= 0 && index < list_->count() - 1);
}

void rMultiVarEdit::EditChange() {
  if (!addButton_ || !domainEdit_) return;
  rDomain* domain = domainEdit_->GetDomain();
  addButton_->setEnabled(domain && domain->SIsInside(domainEdit_->GetValue()));
}

void rMultiVarEdit::AddClick() {
  rMultiValueVariable* mv = Edited();
  if (!mv || !domainEdit_) return;
  const rString text = domainEdit_->GetValue();
  rDomain* domain = mv->GetDomain();
  // The text may have changed since "Add" was enabled.
  if (!domain || !domain->SIsInside(text)) {
    EditChange();
    return;
  }
  // A value the variable refuses is not listed.
  if (!mv->SAddValue(text) || Edited() != mv) return;
  ShowCount();
  list_->addItem(rListEditText(text));
  ListClick();
}

void rMultiVarEdit::RemoveClick() {
  rMultiValueVariable* mv = Edited();
  const int index = SelectedIndex();
  if (!mv || index < 0) return;
  if (!mv->RemoveValueAt(index) || Edited() != mv) return;
  ShowCount();
  delete list_->takeItem(index);
  list_->setCurrentItem(nullptr);
  list_->clearSelection();
  ListClick();
}

void rMultiVarEdit::Exchange(int index, int select) {
  auto* ov = dynamic_cast<rValueOrderVariable*>(Edited());
  if (!ov || index < 0 || index + 1 >= list_->count()) return;
  if (!ov->SwapValues(index, index + 1) || Edited() != ov) return;
  QListWidgetItem* a = list_->item(index);
  QListWidgetItem* b = list_->item(index + 1);
  const QString text = a->text();
  a->setText(b->text());
  b->setText(text);
  list_->setCurrentRow(select, QItemSelectionModel::ClearAndSelect);
  ListClick();
}

void rMultiVarEdit::UpClick() {
  const int index = SelectedIndex();
  if (index > 0) Exchange(index - 1, index - 1);
}

void rMultiVarEdit::DownClick() {
  const int index = SelectedIndex();
  if (index >= 0) Exchange(index, index + 1);
}

// -------------------------------------------------------------------- memo ---

rMemoVarEdit::rMemoVarEdit(QWidget* owner) : rLabelEditVarEdit(owner), button_(new QPushButton("...", this)) {
  // The row holds the whole text, however long: a cut text would be
  // written back when the field is left.
  edit_->setMaxLength(std::numeric_limits<int>::max());
  button_->setObjectName("MemoButton");
  connect(button_, &QPushButton::clicked, this, [this] { OnButtonClick(); });
  SetMinNameWidth(8);
  SetMinValueWidth(29);
}

void rMemoVarEdit::Initialize(rVariable* variable) {
  // The dialog edits the variable it opened with; a new binding ends it.
  if (dialog_ && variable != dialogVariable_) dialog_->reject();
  if (auto* memo = dynamic_cast<rMemoVariable*>(variable))
    Show(rListEditText(memo->GetValue()));
  else
    Show(QString::fromUtf8(rxlt("Error")));
  CalcWidths();
  SetMinValueWidth(edit_->sizeHint().width() - kDotsWidth);
}

void rMemoVarEdit::OnChanged(rVariable* variable) {
  if (auto* memo = dynamic_cast<rMemoVariable*>(variable)) Show(rListEditText(memo->GetValue()));
}

void rMemoVarEdit::UpdateVariable() {
  if (auto* memo = dynamic_cast<rMemoVariable*>(GetVariable())) {
    edited_ = false;
    memo->SetValue(rString(edit_->text().toUtf8().constData()));
  }
}

void rMemoVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  const int editWidth = std::max(0, std::max(GetValueWidth(), width() - labelWidth) - kDotsWidth);
  label_->setGeometry(0, 0, labelWidth, height());
  edit_->setGeometry(labelWidth, 0, editWidth, height());
  button_->setGeometry(labelWidth + editWidth, 0, kDotsWidth, kDotsWidth);
}

void rMemoVarEdit::Enable(bool on) {
  rLabelEditVarEdit::Enable(on);
  button_->setEnabled(on);
}

void rMemoVarEdit::OnButtonClick() {
  rVariable* opened = GetVariable();
  if (!dynamic_cast<rMemoVariable*>(opened) || dialog_) return;

  // A child of the row: destroying the row while the dialog is open ends it.
  auto* form = new QDialog(this);
  form->setObjectName("MemoDialog");
  form->setWindowTitle(label_->text());
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* memo = new QPlainTextEdit(form);
  memo->setObjectName("MemoText");
  memo->setPlainText(edit_->text());
  column->addWidget(memo, 1);
  QWidget* bottom = rListEditPanel(form);
  bottom->setFixedHeight(30);
  auto* close = rListEditButton("Close", "Close", bottom);
  close->move(4, 4);
  column->addWidget(bottom);
  connect(close, &QPushButton::clicked, form, &QDialog::accept);

  dialog_ = form;
  dialogVariable_ = opened;
  rListEditCentre(form);
  QPointer<rMemoVarEdit> self(this);
  form->exec();
  if (!self) return;  // the row went, and the dialog with it
  dialogVariable_ = nullptr;
  // However the dialog was closed its text counts; an untouched memo keeps
  // the text exactly as it was (its line breaks may have been normalised).
  const bool typed = memo->document()->isModified();
  const QString text = memo->toPlainText();
  delete dialog_.data();
  if (GetVariable() != opened) return;  // rebound while open: nowhere to go
  if (typed) {
    edit_->setText(text);
    edited_ = true;
  }
  NotifyChange();
}

#include "editors/rdialogbuttonedits.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <optional>
#include <string>

#include "commands/rcommander.h"

#include "editors/rdocumentlinksedit.h"
#include "editors/rjointeditor.h"
#include "editors/unitbaseframeedit.h"
#include "editors/unitpatternedit.h"
#include "editors/unitsignalmapedit.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/resource/rsimresource.h"

namespace {

constexpr int kDialogButtonRowHeight = 21;
constexpr int kDialogButtonWidth = 21;

// The object a reference variable of class rTReferenceVariable<T> refers
// to; null for a variable of any other class.
template <class T>
T* DialogButtonTarget(rVariable* variable) {
  auto* reference = dynamic_cast<rTReferenceVariable<T>*>(variable);
  return reference ? reference->Get() : nullptr;
}

int DialogButtonExec(QDialog* dialog) { return dialog->exec(); }

// A window made at each click opens at the centre of its screen, not over
// the row that opened it.
void DialogButtonCentre(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

// The component that holds an object a window edits; its node when it
// belongs to none; null for none.
rSimNode* DialogButtonComponent(rFunctionality* edited) {
  if (!edited) return nullptr;
  if (rSimResource* component = edited->GetResource()) return component;
  return edited->GetNode();
}

}  // namespace

// -------------------------------------------------------------------- base ---

rDialogButtonVarEdit::rDialogButtonVarEdit(QWidget* owner)
    : rVariableEdit(owner), label_(new QLabel(this)), button_(new QPushButton(QStringLiteral("..."), this)) {
  setFixedHeight(kDialogButtonRowHeight);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  button_->setFixedSize(kDialogButtonWidth, kDialogButtonRowHeight);
  connect(button_, &QPushButton::clicked, this, [this] {
    QPointer<rDialogButtonVarEdit> self(this);
    // The window changes its object in place, in many ways: what a save
    // writes of the object's component tells whether it changed anything
    // (an object of no node is of no layout). The object is watched, not
    // this row (the modal loop may let the panel delete the row); one gone
    // with its component changed the layout too.
    QPointer<rCommander> commander = GetCommandManager();
    const bool watched = commander && DialogButtonComponent(Edited());
    const rTSmartPtr<rFunctionality> edited(watched ? Edited() : nullptr);
    const std::optional<std::string> before =
        watched ? ComponentImage(DialogButtonComponent(edited.Get())) : std::nullopt;
    OnButtonClick();
    if (watched && commander && (!before || ComponentImage(DialogButtonComponent(edited.Get())) != before))
      MarkLayoutChanged(commander);
    // The window wrote its changes straight into the component: whoever
    // shows the component hears of them as of any edit (the parameter
    // window rebuilds and redraws it). A row the modal loop deleted says
    // nothing.
    if (self && self->GetVariable()) self->Raise(self->OnEdited);
  });
  SetMinNameWidth(8);
  SetMinValueWidth(kDialogButtonWidth);
}

void rDialogButtonVarEdit::Enable(bool on) {
  if (labelEnables_) label_->setEnabled(on);
  button_->setEnabled(on);
}

void rDialogButtonVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() + labelOffset_);
  label_->setGeometry(0, 0, labelWidth, height());
  button_->move(std::max(0, width() - kDialogButtonWidth), 0);
}

void rDialogButtonVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

void rDialogButtonVarEdit::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  CalcWidths();
}

void rDialogButtonVarEdit::CalcWidths() {
  label_->resize(label_->sizeHint().width(), label_->height());
  SetMinNameWidth(label_->width() + nameMargin_);
  SetMinValueWidth(button_->width());
}

// ---------------------------------------------------------- document links ---

rDocumentLinksVarEdit::rDocumentLinksVarEdit(QWidget* owner) : rDialogButtonVarEdit(owner) {
  ExecDialog = DialogButtonExec;
}

void rDocumentLinksVarEdit::Initialize(rVariable* variable) {
  links_ = DialogButtonTarget<rDocumentLinks>(variable);
  CalcWidths();
}

rFunctionality* rDocumentLinksVarEdit::Edited() const { return links_; }

void rDocumentLinksVarEdit::OnButtonClick() {
  // The modal loop may let the panel delete this row, and the window with
  // it: both are watched, and the window is freed when it closes.
  const std::function<int(QDialog*)> exec = ExecDialog;
  QPointer<TFormDocumentLinksEdit> form = new TFormDocumentLinksEdit(this);
  form->SetDocumentLinks(links_);
  DialogButtonCentre(form.data());
  struct Free {
    QPointer<TFormDocumentLinksEdit>& form;
    ~Free() { delete form.data(); }
  } freeing{form};
  if (exec) exec(form.data());
}

// ------------------------------------------------------------------ joints ---

rJointVarEdit::rJointVarEdit(QWidget* owner) : rDialogButtonVarEdit(owner), dialog_(new TJointEdit(this)) {
  nameMargin_ = 8;
  labelEnables_ = false;
  ExecDialog = DialogButtonExec;
}

void rJointVarEdit::Initialize(rVariable* variable) {
  // The window keeps no controller between showings.
  dialog_->SetController(nullptr);
  if (DialogButtonTarget<rSimController>(variable)) SetMinValueWidth(kDialogButtonWidth);
}

rFunctionality* rJointVarEdit::Edited() const { return DialogButtonTarget<rSimController>(GetVariable()); }

void rJointVarEdit::OnButtonClick() {
  rSimController* controller = DialogButtonTarget<rSimController>(GetVariable());
  if (!controller) return;
  const std::function<int(QDialog*)> exec = ExecDialog;
  QPointer<TJointEdit> dialog = dialog_;
  dialog->SetController(controller);
  if (exec) exec(dialog);
  // Gone with this row when the panel let go of it meanwhile.
  if (dialog) dialog->SetController(nullptr);
}

// ------------------------------------------------------------- frame lists ---

dIzuzFrameListEdit::dIzuzFrameListEdit(QWidget* owner) : rDialogButtonVarEdit(owner) {
  nameMargin_ = 0;
  labelOffset_ = 8;
  OpenDialog = EditFrameList;
}

void dIzuzFrameListEdit::Initialize(rVariable* variable) { list_ = DialogButtonTarget<rSimExportList>(variable); }

rFunctionality* dIzuzFrameListEdit::Edited() const { return dynamic_cast<rFunctionality*>(list_); }

void dIzuzFrameListEdit::OnButtonClick() {
  if (list_ && OpenDialog) OpenDialog(this, list_);
}

// ------------------------------------------------------------- signal maps ---

rSignalMapEdit::rSignalMapEdit(QWidget* owner) : rDialogButtonVarEdit(owner) {
  nameMargin_ = 0;
  labelOffset_ = 8;
  OpenDialog = EditSignalMap;
}

rFunctionality* rSignalMapEdit::Edited() const { return DialogButtonTarget<rSimSignalMap>(GetVariable()); }

void rSignalMapEdit::OnButtonClick() {
  rSimSignalMap* map = DialogButtonTarget<rSimSignalMap>(GetVariable());
  if (map && OpenDialog) OpenDialog(this, map);
}

// ---------------------------------------------------------------- patterns ---

rPatternVarEdit::rPatternVarEdit(QWidget* owner) : rDialogButtonVarEdit(owner) { OpenDialog = EditPattern; }

void rPatternVarEdit::Initialize(rVariable* variable) {
  container_ = DialogButtonTarget<rSimPatternContainer>(variable);
  CalcWidths();
}

rFunctionality* rPatternVarEdit::Edited() const { return container_; }

void rPatternVarEdit::OnButtonClick() {
  if (container_ && OpenDialog) OpenDialog(this, container_);
}

#include "editors/rinterfacevaredits.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "editors/rconnectioneditor.h"
#include "editors/unitsectionedit.h"
#include "rt/rtpointervariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsiminterface.h"

namespace {

// Takes the object a reference variable of class rTReferenceVariable<T>
// refers to into target; a variable of any other class leaves target as it
// was.
template <class T>
void InterfaceVarEditTake(rVariable* variable, T*& target) {
  if (auto* reference = dynamic_cast<rTReferenceVariable<T>*>(variable)) target = reference->Get();
}

void InterfaceVarEditCentre(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace

// --------------------------------------------------------------- interface ---

rInterfaceVarEdit::rInterfaceVarEdit(QWidget* owner) : rDialogButtonVarEdit(owner) { OpenDialog = EditInterfaceSections; }

void rInterfaceVarEdit::Initialize(rVariable* variable) {
  InterfaceVarEditTake(variable, interface_);
  CalcWidths();
}

rFunctionality* rInterfaceVarEdit::Edited() const { return interface_; }

void rInterfaceVarEdit::OnButtonClick() {
  if (interface_ && OpenDialog) OpenDialog(this, interface_);
}

// ------------------------------------------------------------- connections ---

rConnectionVarEdit::rConnectionVarEdit(QWidget* owner) : rDialogButtonVarEdit(owner) {
  ExecDialog = [](QDialog* dialog) { return dialog->exec(); };
}

void rConnectionVarEdit::Initialize(rVariable* variable) {
  InterfaceVarEditTake(variable, functionality_);
  CalcWidths();
}

void rConnectionVarEdit::OnButtonClick() {
  if (!functionality_) return;
  // The modal loop may let the panel delete this row, and the window with
  // it: the window is watched and freed when it closes.
  const std::function<int(QDialog*)> exec = ExecDialog;
  QPointer<TFormConnectionEdit> form = new TFormConnectionEdit(this);
  form->SetFunctionality(functionality_);
  InterfaceVarEditCentre(form);
  struct Free {
    QPointer<TFormConnectionEdit>& form;
    ~Free() { delete form.data(); }
  } freeing{form};
  if (exec) exec(form.data());
}

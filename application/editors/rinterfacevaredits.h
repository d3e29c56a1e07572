#pragma once
// The property panel rows of an interface and of a material-flow
// behaviour's ports: the parameter's name on the left and a "..." button on
// the right that opens the window editing the object in place.
//
// rInterfaceVarEdit   rTReferenceVariable<rSimInterface>: the interface
//                     section editor.
// rConnectionVarEdit  rTReferenceVariable<rFunctionality> of a behaviour
//                     with material-flow ports: the connection editor.
//
// Neither writes through the variable. The object a row edits is read from
// the variable whenever the editor is bound: a variable of another class
// leaves the row without one (its button then opens nothing), never with
// the object of the variable bound before. Each click makes its own window
// and frees it when the window closes; the window is shown through a
// replaceable member, so tests look at it without a modal loop.
//
// GUI thread only.
#include <functional>

#include "editors/rdialogbuttonedits.h"

class rFunctionality;
class rSimInterface;

class rInterfaceVarEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rInterfaceVarEdit(QWidget* owner = nullptr);
  rSimInterface* GetInterface() const { return interface_; }
  void OnButtonClick() override;
  // Shows the section editor for an interface, modally; tests replace it.
  std::function<bool(QWidget* parent, rSimInterface* target)> OpenDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override;

private:
  rSimInterface* interface_ = nullptr;
};

class rConnectionVarEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rConnectionVarEdit(QWidget* owner = nullptr);
  rFunctionality* GetFunctionality() const { return functionality_; }
  void OnButtonClick() override;
  // Shows the connection editor, already bound, modally; tests replace it.
  std::function<int(QDialog* dialog)> ExecDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override { return functionality_; }

private:
  rFunctionality* functionality_ = nullptr;
};

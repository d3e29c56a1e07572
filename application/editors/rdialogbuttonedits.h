#pragma once
// The editors of parameters that are whole objects a reference variable
// points to: the document links of a component, the joints of a controller,
// a list of base or tool frames, a signal map, a pattern container. Each is
// one property panel row, 21 pixels high: the parameter's name on the left
// and a "..." button 21 pixels wide on the right that opens a modal dialog
// which edits the object in place. Nothing is written through the variable
// (UpdateVariable and OnChanged do nothing); every change the dialog makes
// goes straight into the object. When the dialog is done the row raises
// OnEdited, so its owner answers as it does to any edit.
//
// rDocumentLinksVarEdit  rTReferenceVariable<rDocumentLinks>: the window
//                        "Document Links Editor", made for each click.
// rJointVarEdit          rTReferenceVariable<rSimController>: the joint
//                        window, made once and filled before each showing.
// dIzuzFrameListEdit     rTReferenceVariable<rSimExportList>: the frame
//                        editor of a list of base or tool frames.
// rSignalMapEdit         rTReferenceVariable<rSimSignalMap>: the signal map
//                        editor.
// rPatternVarEdit        rTReferenceVariable<rSimPatternContainer>: the
//                        pattern editor.
//
// The object a row edits is read from the variable whenever the editor is
// bound: a variable of another class leaves the editor without an object
// (its button opens nothing, or, for the document links, an empty window
// whose commands do nothing), never with the object of the variable before.
// The owner rebinds or destroys the editor before the object dies.
//
// The layout changed: a window that changed anything marks the world
// modified through the row's command manager. Whatever a window changes
// lies in the component of the object it edits (the object itself, the
// component's parameters, its other behaviours the object links to), so
// that component's saved text before and after tells, not the whole
// layout's.
//
// The dialogs are shown through the replaceable members ExecDialog and
// OpenDialog, so tests can look at them without a modal loop.
//
// GUI thread only.
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "editors/rvariableedit.h"

class QDialog;
class TJointEdit;
class rDocumentLinks;
class rFunctionality;
class rSimController;
class rSimExportList;
class rSimPatternContainer;
class rSimSignalMap;

// The label and "..." button row the family shares.
class rDialogButtonVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rDialogButtonVarEdit(QWidget* owner = nullptr);
  QLabel* GetLabel() const { return label_; }
  QPushButton* GetButton() const { return button_; }

  // The "..." button.
  virtual void OnButtonClick() = 0;

protected:
  // The object the window edits; null when there is none.
  virtual rFunctionality* Edited() const = 0;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable*) override {}
  void SetLabelText(const char* text) override;
  void UpdateVariable() override {}
  void resizeEvent(QResizeEvent* event) override;

  // The label sized to its text; MinNameWidth becomes that width plus
  // nameMargin_, MinValueWidth the button's width.
  void CalcWidths();

  // What sets the members of the family apart.
  int nameMargin_ = 16;     // added to the label's width for MinNameWidth
  int labelOffset_ = -8;    // added to NameWidth for the label's width
  bool labelEnables_ = true;  // Enable also greys the label

private:
  QLabel* label_;
  QPushButton* button_;
};

class rDocumentLinksVarEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rDocumentLinksVarEdit(QWidget* owner = nullptr);
  // The links the window edits; null without a links reference.
  rDocumentLinks* GetLinks() const { return links_; }
  // Makes the window, gives it the links, shows it and frees it.
  void OnButtonClick() override;
  // Shows the window modally; tests replace it.
  std::function<int(QDialog* dialog)> ExecDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override;

private:
  rDocumentLinks* links_ = nullptr;
};

class rJointVarEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rJointVarEdit(QWidget* owner = nullptr);
  TJointEdit* GetDialog() const { return dialog_; }
  // The controller of the bound reference, filled into the window, which
  // is then shown; nothing without a controller reference.
  void OnButtonClick() override;
  std::function<int(QDialog* dialog)> ExecDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override;

private:
  TJointEdit* dialog_;
};

class dIzuzFrameListEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit dIzuzFrameListEdit(QWidget* owner = nullptr);
  rSimExportList* GetFrameList() const { return list_; }
  void OnButtonClick() override;
  // Shows the frame editor for a list; tests replace it.
  std::function<bool(QWidget* parent, rSimExportList* list)> OpenDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override;

private:
  rSimExportList* list_ = nullptr;
};

class rSignalMapEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rSignalMapEdit(QWidget* owner = nullptr);
  // The map of the bound reference, given to the editor; nothing without a
  // signal map reference.
  void OnButtonClick() override;
  std::function<bool(QWidget* parent, rSimSignalMap* map)> OpenDialog;

protected:
  void Initialize(rVariable*) override {}
  rFunctionality* Edited() const override;
};

class rPatternVarEdit : public rDialogButtonVarEdit {
  Q_OBJECT
public:
  explicit rPatternVarEdit(QWidget* owner = nullptr);
  rSimPatternContainer* GetContainer() const { return container_; }
  void OnButtonClick() override;
  std::function<bool(QWidget* parent, rSimPatternContainer* container)> OpenDialog;

protected:
  void Initialize(rVariable* variable) override;
  rFunctionality* Edited() const override;

private:
  rSimPatternContainer* container_ = nullptr;
};

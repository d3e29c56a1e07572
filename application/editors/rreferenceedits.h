#pragma once
// The editors of variables that refer to something rather than hold a plain
// number or text, one row of a property panel each, 21 pixels high:
//
// rUriVarEdit       an address (a file, an archive entry or a catalogue
//                   item) in a one-line field with a browse button. The
//                   field shows the address as a file where the catalogue
//                   knows one; it is stored as a catalogue item ("moxel"),
//                   or a component identifier ("nwid"), where one fits.
// rPointerVarEdit   the object a reference variable points to, chosen from
//                   "*NULL*" and the candidates of the variable's resolver;
//                   a candidate without a name is listed as "#<id>" and
//                   found again by its id.
// rExpressionVarEdit the formula of an expression variable in the
//                   expression field. A formula that does not compile is
//                   reported ("Expression property: <name>") and the
//                   variable and the field go back to the formula before,
//                   with the faulty range red.
//
// The pointer list writes only a choice the user made: applying an untouched
// list leaves the variable alone (it shows "*NULL*" also for a reference that
// waits for its resolver).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "rt/rtqtable.h"

class rExpressionEdit;

class rUriVarEdit : public rLabelEditVarEdit {
  Q_OBJECT
public:
  explicit rUriVarEdit(QWidget* owner = nullptr);
  QPushButton* GetButton() const { return button_; }

  // Enter; focus left the field.
  void OnKeyDown() { NotifyChange(); }
  void uVExit() { NotifyChange(); }
  // Browse: a file chosen in the open dialog is shown and written.
  void ButtonClick();

  // The address shown for a stored one, and the one stored for a shown one.
  static rString ShownForm(const rString& stored);
  static rString StoredForm(const rString& shown);

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void UpdateVariable() override;
  void Enable(bool on) override;
  void DimChange() override;
  void EnterPressed() override { OnKeyDown(); }
  void Left() override { uVExit(); }

private:
  void CalcValueWidth();

  QPushButton* button_;
};

class rPointerVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rPointerVarEdit(QWidget* owner = nullptr);
  QLabel* GetLabel() const { return label_; }
  QComboBox* GetComboBox() const { return box_; }
  // The identifier stored with each list item: the candidate's id for a
  // nameless one, else 0.
  unsigned GetItemId(int index) const { return index >= 0 && index < ids_.Count() ? ids_[index] : 0u; }

  // The list opens: every candidate visible at once.
  void ComboBoxDropDown();
  // The user chose an item.
  void ComboBoxChanged();

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Selects the item of the variable's current value.
  void SelectCurrent(rVariable* variable);

  QLabel* label_;
  QComboBox* box_;
  rTQTable<unsigned int> ids_;
  bool updating_ = false;
  bool edited_ = false;
};

class rExpressionVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rExpressionVarEdit(QWidget* owner = nullptr);
  QLabel* GetLabel() const { return label_; }
  rExpressionEdit* GetExpressionEdit() const { return edit_; }

  // When set, a committed text that fails only on a name the space lacks is
  // stored all the same (and reported, as any failing text is), so that it
  // works once that variable is made; other faults leave the variable's text
  // as it was. Off by default.
  bool KeepUnknownNames = false;

  // The field's OnChanged (a committed, valid text) and OnValidate.
  void ExpressionEditChanged();
  void ExpressionEditValidate();

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void CalcWidths();

  QLabel* label_;
  rExpressionEdit* edit_;
  // Set while the field is given a new space: the old text checked there
  // is no error of the new variable.
  bool rebinding_ = false;
};

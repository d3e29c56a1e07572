#pragma once
// Editors whose value does not fit in one row, each opening a small dialog
// built in code from its "..." button:
//
// - rMultiVarEdit: a variable that holds several values (a multi-value
//   variable; an ordered one also lets its values be moved). The row shows
//   the name and "(n items)"; the dialog lists the values and adds what a
//   domain editor over the variable's domain accepts. Every change in the
//   dialog is written to the variable at once, whatever UseApplyCancel is:
//   the list has no cancel.
// - rMemoVarEdit: a multi-line text. The row shows the text on one line
//   (line breaks and all); the dialog edits it in a memo, and closing the
//   dialog in any way takes its text, which is then written like an edit of
//   the row.
//
// A dialog edits the variable the row was bound to when it opened: rebinding
// or unbinding the row closes it, and what it holds then goes nowhere.
//
// GUI thread only.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"

class QDialog;
class QListWidget;
class rDomainEdit;
class rMultiValueVariable;
class rValueOrderVariable;

class rMultiVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rMultiVarEdit(QWidget* owner = nullptr);
  QLabel* GetNameLabel() const { return nameLabel_; }
  QLabel* GetCountLabel() const { return countLabel_; }
  QPushButton* GetButton() const { return button_; }

  // "..." : shows the list dialog modally (only for a multi-value variable).
  void ButtonClick();
  // Handlers of the dialog; they do nothing while it is closed.
  void AddClick();
  void RemoveClick();
  void ListClick();
  void EditChange();
  void UpClick();
  void DownClick();

  // "(%1 item%2)" for count values.
  static QString CountText(int count);

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  // Nothing: the dialog has already written every change.
  void UpdateVariable() override {}
  void resizeEvent(QResizeEvent* event) override;

private:
  void ShowCount();
  // The variable the open dialog edits, while the row is still bound to it.
  rMultiValueVariable* Edited() const;
  int SelectedIndex() const;
  // Exchanges the values at index and index + 1 and selects select.
  void Exchange(int index, int select);

  QLabel* nameLabel_;
  QLabel* countLabel_;
  QPushButton* button_;

  // Valid while the dialog is open.
  QPointer<QDialog> dialog_;
  rMultiValueVariable* dialogVariable_ = nullptr;
  QListWidget* list_ = nullptr;
  rDomainEdit* domainEdit_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* upButton_ = nullptr;
  QPushButton* downButton_ = nullptr;
};

class rMemoVarEdit : public rLabelEditVarEdit {
  Q_OBJECT
public:
  explicit rMemoVarEdit(QWidget* owner = nullptr);
  QPushButton* GetButton() const { return button_; }

  // "..." : edits the text in a memo dialog, then writes it.
  void OnButtonClick();
  void OnKeyDown() { NotifyChange(); }
  void mVExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void UpdateVariable() override;
  void DimChange() override;
  void Enable(bool on) override;
  void EnterPressed() override { OnKeyDown(); }
  void Left() override { mVExit(); }

private:
  QPushButton* button_;
  QPointer<QDialog> dialog_;
  rVariable* dialogVariable_ = nullptr;
};

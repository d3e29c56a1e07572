#pragma once
// The editors of one scalar variable, one row of a property panel each, 21
// pixels high: numbers (typed as expressions over the variables of the same
// space, with limits), integers, texts, flags, a value chosen from a list of
// steps or of named values, and a button that signals its variable.
//
// Numeric errors go to the message panel inside a level "Real property: <name>"
// or "Integer property: <name>"; only a violated limit also opens a box. The
// faulty text is selected and the variable keeps its value.
//
// A numeric field writes only what the user edited: applying an untouched
// field leaves the variable alone (its shown text may be rounded). A step
// list writes the chosen step by its index, never the shown text.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editors/rvariableedit.h"

template <class T>
class rTVariable;

// Label and one-line field: the common part of the text editors.
class rLabelEditVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rLabelEditVarEdit(QWidget* owner = nullptr);
  QLabel* GetLabel() const { return label_; }
  QLineEdit* GetEdit() const { return edit_; }
  // True while the user changed the text since it was last shown from the
  // variable.
  bool IsEdited() const { return edited_; }

protected:
  void Enable(bool on) override;
  void DimChange() override;
  void SetLabelText(const char* text) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CalcWidths();
  // Shows a text from the variable (not an edit).
  void Show(const QString& text);
  void ReadValueWidth();
  bool CanFocus() const { return edit_->isVisible() && edit_->isEnabled(); }
  // Enter in the field; focus left it.
  virtual void EnterPressed() { NotifyChange(); }
  virtual void Left() { NotifyChange(); }

  // The write-back both numeric fields share. Only a text the user edited
  // is written, and a box it opens never starts a second round. The text
  // is evaluated in the variable's space (evaluate answers the value, or
  // nothing for a wrong type, which posts badType); a value outside the
  // limits of a limit variable is posted and boxed; otherwise the field
  // shows format(value) and the variable takes it. Defined where the two
  // fields are.
  template <class T, class Evaluate, class Format>
  void WriteNumber(rTVariable<T>* v, const char* title, const char* badType, Evaluate evaluate, Format format);

  QLabel* label_;
  QLineEdit* edit_;
  bool edited_ = false;
  bool inUpdate_ = false;
};

class rDoubleVarEdit : public rLabelEditVarEdit {
  Q_OBJECT
public:
  explicit rDoubleVarEdit(QWidget* owner = nullptr);
  const rString& GetFormat() const { return format_; }
  // The printf format of the value shown ("%.2f" unless set); a bound value
  // is shown anew.
  void SetFormat(const rString& format) {
    format_ = format;
    if (GetVariable()) OnChanged(GetVariable());
  }

  void HOnKeyDown() {
    if (!GetUseApplyCancel()) NotifyChange();
  }
  void HOnExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void UpdateVariable() override;
  void EnterPressed() override { HOnKeyDown(); }
  void Left() override { HOnExit(); }

private:
  rString format_ = "%.2f";
};

class rIntVarEdit : public rLabelEditVarEdit {
  Q_OBJECT
public:
  explicit rIntVarEdit(QWidget* owner = nullptr);
  void OnKeyDown() { NotifyChange(); }
  void iVExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void UpdateVariable() override;
  void EnterPressed() override { OnKeyDown(); }
  void Left() override { iVExit(); }

private:
};

class rStringVarEdit : public rLabelEditVarEdit {
  Q_OBJECT
public:
  explicit rStringVarEdit(QWidget* owner = nullptr);
  void OnKeyDown() { NotifyChange(); }
  void sVExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void UpdateVariable() override;
};

class rBoolVarCheckBox : public rVariableEdit {
  Q_OBJECT
public:
  explicit rBoolVarCheckBox(QWidget* owner = nullptr);
  QCheckBox* GetCheckBox() const { return box_; }
  QLabel* GetCaption() const { return caption_; }
  void HOnClick();

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The caption stands in the name column like every other row's label and
  // toggles the box when clicked, as a check box's own text would.
  QLabel* caption_;
  QCheckBox* box_;
  bool updating_ = false;
};

// The two list editors share the label, the list and its filling.
class rListVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rListVarEdit(QWidget* owner = nullptr);
  QLabel* GetLabel() const { return label_; }
  QComboBox* GetComboBox() const { return box_; }
  void ComboBoxChange();

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  void OnSetup(rVariable* variable) override;
  void resizeEvent(QResizeEvent* event) override;
  // Refills the list from the variable's steps: "%d", "%.2f" and texts for
  // steps, the names for an enumeration.
  void Fill(rVariable* variable);
  virtual bool ShowsNames() const = 0;

  QLabel* label_;
  QComboBox* box_;
  bool updating_ = false;
};

class rStepVarComboBox : public rListVarEdit {
  Q_OBJECT
public:
  using rListVarEdit::rListVarEdit;

protected:
  void UpdateVariable() override;
  bool ShowsNames() const override { return false; }
};

class rEnumVarComboBox : public rListVarEdit {
  Q_OBJECT
public:
  using rListVarEdit::rListVarEdit;

protected:
  void UpdateVariable() override;
  bool ShowsNames() const override { return true; }
};

class rButtonVarButton : public rVariableEdit {
  Q_OBJECT
public:
  explicit rButtonVarButton(QWidget* owner = nullptr);
  QPushButton* GetButton() const { return button_; }
  void HOnClick();
  // The panel's own click event; fires before the variable is signalled.
  NotifyEvent OnClick;

protected:
  void Initialize(rVariable*) override {}
  void Enable(bool on) override { button_->setEnabled(on); }
  void DimChange() override {}
  void OnChanged(rVariable*) override {}
  void SetLabelText(const char* text) override;
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QPushButton* button_;
  bool updating_ = false;
};

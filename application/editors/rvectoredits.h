#pragma once
// The editors of a vector variable (three stacked fields X, Y, Z) and of a
// position variable (six stacked fields X, Y, Z, A, B, C: the position and
// the Euler angles of a 4x4 transform). Each field takes an arithmetic
// expression over the variables of the variable's own space and writes on
// Enter and when the focus leaves it.
//
// A write is all or nothing: every edited field is evaluated first, and a
// field that fails (syntax, unknown name, a result that is no number) is
// focused, its faulty part selected, the error posted to the message panel,
// and the variable keeps its whole value. Only the fields the user edited
// take their typed value; the others keep the variable's exact component
// (their shown text is rounded to two decimals), so applying an untouched
// editor writes nothing, and a position whose angles were not edited keeps
// its rotation exactly.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "editors/rvariableedit.h"

// Label column and stacked fields: the common part of the two editors.
class rStackedFieldsVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  // The fields' names ("EditX" ...) and the labels' suffixes (".X" ...) are
  // the letters, one per field.
  rStackedFieldsVarEdit(const char* letters, QWidget* owner);

  int FieldCount() const { return int(fields_.size()); }
  QLineEdit* GetField(int i) const { return fields_[size_t(i)]; }
  QLabel* GetFieldLabel(int i) const { return labels_[size_t(i)]; }
  QFrame* GetLabelPanel() const { return labelPanel_; }
  QFrame* GetFieldPanel() const { return fieldPanel_; }
  // True while the user changed the field's text since it last showed the
  // variable.
  bool IsEdited(int i) const { return edited_[size_t(i)]; }

  // The label texts: a blank, the text and the field's suffix.
  void SetLabels(const char* text);

  static constexpr int EditHeight = 21;

protected:
  void Enable(bool on) override;
  void DimChange() override;
  void SetLabelText(const char* text) override { SetLabels(text); }
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Computes MinNameWidth and places the labels.
  virtual void CalcWidths() = 0;
  // The variable's exact components, one per field; false when the variable
  // is not of the editor's class.
  virtual bool Read(rVariable* variable, std::vector<double>& values) const = 0;
  // Writes the components: edited[i] tells which the user typed; the others
  // are the variable's own.
  virtual void Write(rVariable* variable, const std::vector<double>& values, const std::vector<bool>& edited) = 0;
  // Enter in a field, the focus left a field.
  virtual void EnterPressed() { NotifyChange(); }
  virtual void Left() { NotifyChange(); }

  // Shows the components with "%.2f" (not an edit).
  void ShowValues(const std::vector<double>& values);
  // Shows the variable, or text in the first field and nothing in the others
  // when it is not of the editor's class.
  void ShowVariable(rVariable* variable, const QString& error);
  bool CanFocus() const;

  QFrame* labelPanel_;
  QFrame* fieldPanel_;
  std::vector<QLabel*> labels_;
  std::vector<QLineEdit*> fields_;
  std::vector<bool> edited_;
  QString letters_;
  bool inUpdate_ = false;
};

class rVectorVarEdit3 : public rStackedFieldsVarEdit {
  Q_OBJECT
public:
  explicit rVectorVarEdit3(QWidget* owner = nullptr);
  void OnKeyDown() { NotifyChange(); }
  void vVExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void CalcWidths() override;
  bool Read(rVariable* variable, std::vector<double>& values) const override;
  void Write(rVariable* variable, const std::vector<double>& values, const std::vector<bool>& edited) override;
  void EnterPressed() override { OnKeyDown(); }
  void Left() override { vVExit(); }
};

class rMatrixVarEdit6 : public rStackedFieldsVarEdit {
  Q_OBJECT
public:
  explicit rMatrixVarEdit6(QWidget* owner = nullptr);
  void OnKeyDown() { NotifyChange(); }
  void mVExit() { NotifyChange(); }

protected:
  void Initialize(rVariable* variable) override;
  void OnChanged(rVariable* variable) override;
  void CalcWidths() override;
  bool Read(rVariable* variable, std::vector<double>& values) const override;
  void Write(rVariable* variable, const std::vector<double>& values, const std::vector<bool>& edited) override;
  void EnterPressed() override { OnKeyDown(); }
  void Left() override { mVExit(); }
};

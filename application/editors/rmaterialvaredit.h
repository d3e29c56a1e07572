#pragma once
// rMaterialVarEdit: the property-panel row of a material parameter
// (rMaterialVariable). It is a thin adapter around the material picker
// (rmaterialpicker.h), which fills the row and shows the parameter's name
// and the material list; a variable that offers only system materials
// gets a list of those. A pick is written as any edit is (NotifyChange:
// at once, or on ApplyChanges with UseApplyCancel on); a change of the
// variable made elsewhere is shown without being written back.
//
// Bound to a variable of another type (or none) the picker stays empty and
// the editor writes nothing.
#include "editors/rvariableedit.h"

class rMaterialComboBox;

class rMaterialVarEdit : public rVariableEdit {
  Q_OBJECT
public:
  explicit rMaterialVarEdit(QWidget* owner = nullptr);
  rMaterialComboBox* GetPicker() const { return picker_; }

  // The picker's OnMaterialChanged: the user picked a material.
  void MatCBMaterialChanged();

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void DimChange() override;
  void OnChanged(rVariable* variable) override;
  void SetLabelText(const char* text) override;
  void UpdateVariable() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void TakeWidths();

  rMaterialComboBox* picker_;
  // Set while the editor itself selects the variable's material.
  bool updating_ = false;
};

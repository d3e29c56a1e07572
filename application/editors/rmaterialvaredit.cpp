/*
 * Ties a material variable to a picker row. The variable's material is selected in the picker on
 * binding and on outside changes, and a pick goes back through NotifyChange, with UpdateVariable
 * doing the write. Both directions share updating_, which keeps a selection made from code from
 * being reported as a pick.
 */
#include "editors/rmaterialvaredit.h"

#include "editors/rmaterialpicker.h"
#include "service/rmatreader.h"

rMaterialVarEdit::rMaterialVarEdit(QWidget* owner) : rVariableEdit(owner), picker_(new rMaterialComboBox(this)) {
  setFixedHeight(picker_->height());
  picker_->OnMaterialChanged = [this](QObject*) { MatCBMaterialChanged(); };
  SetMinNameWidth(picker_->GetMinNameWidth());
  SetMinValueWidth(picker_->GetMinValueWidth());
}

void rMaterialVarEdit::Initialize(rVariable* variable) {
  auto* v = dynamic_cast<rMaterialVariable*>(variable);
  updating_ = true;
  // Clears the flag on every way out, an exception during the reload included; left set, it would
  // make MatCBMaterialChanged ignore all later picks.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  if (v) {
    // Setting the choice reloads the list.
    picker_->SetShowSystemMaterials(v->GetShowSystemMaterialsOnly());
    // Must follow the reload, which leaves "*NULL*" selected whatever the variable holds.
    picker_->SetCurrentMaterial(v->GetValue());
  } else {
    // Nothing to pick for: an empty list that writes nothing.
    picker_->ClearMaterials();
  }
  TakeWidths();
}

void rMaterialVarEdit::TakeWidths() {
  picker_->CalcWidths();
  SetMinNameWidth(picker_->GetMinNameWidth());
  SetMinValueWidth(picker_->GetMinValueWidth());
}

void rMaterialVarEdit::Enable(bool on) { picker_->setEnabled(on); }

void rMaterialVarEdit::DimChange() {
  picker_->SetNameWidth(GetNameWidth());
  picker_->SetValueWidth(GetValueWidth());
}

void rMaterialVarEdit::OnChanged(rVariable*) {
  auto* v = dynamic_cast<rMaterialVariable*>(GetVariable());
  if (!v) return;
  updating_ = true;
  picker_->SetCurrentMaterial(v->GetValue());
  updating_ = false;
}

void rMaterialVarEdit::SetLabelText(const char* text) {
  picker_->SetCaption(QString::fromUtf8(text ? text : ""));
  TakeWidths();
}

void rMaterialVarEdit::UpdateVariable() {
  // For "*NULL*" the picker returns null, so the variable is set to no material.
  if (auto* v = dynamic_cast<rMaterialVariable*>(GetVariable())) v->SetValue(picker_->GetCurrentMaterial());
}

void rMaterialVarEdit::MatCBMaterialChanged() {
  if (!updating_) NotifyChange();
}

void rMaterialVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  picker_->setGeometry(rect());
}

#include "editors/rvariableedit.h"

#include "rt/rtcmdevent.h"
#include "scene/rvariable.h"

rVariableEdit::rVariableEdit(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
}

rVariableEdit::~rVariableEdit() { links_.DisconnectAll(); }

bool rVariableEdit::Associate(rVariable* variable) {
  links_.DisconnectAll();
  variable_ = variable;
  if (variable_) {
    Connect(variable_->changeEvent, this, &rVariableEdit::varcbOnChanged, &links_);
    Connect(variable_->setupChangeEvent, this, &rVariableEdit::varcbOnSetupChanged, &links_);
  }
  Initialize(variable_);
  return variable_ != nullptr;
}

void rVariableEdit::NotifyChange() {
  if (!useApplyCancel_) {
    ApplyChanges();
    return;
  }
  Raise(OnChangeRequest);
}

void rVariableEdit::ApplyChanges() {
  applying_ = true;
  try {
    UpdateVariable();
  } catch (...) {
    applying_ = false;
    throw;
  }
  applying_ = false;
  Raise(OnEdited);
}

void rVariableEdit::SetUseApplyCancel(bool on) {
  if (on == useApplyCancel_) return;
  if (!on) ApplyChanges();
  useApplyCancel_ = on;
}

void rVariableEdit::SetEditLabel(const rString& text) {
  if (text == editLabel_) return;
  editLabel_ = text;
  SetLabelText(editLabel_.c_str());
}

void rVariableEdit::SetNameWidth(int width) {
  if (width == nameWidth_) return;
  nameWidth_ = width;
  DimChange();
}

void rVariableEdit::SetValueWidth(int width) {
  if (width == valueWidth_) return;
  valueWidth_ = width;
  DimChange();
}

void rVariableEdit::SetEnabled(bool on) {
  setEnabled(on);
  Enable(on);
}

void rVariableEdit::varcbOnChanged(rVariable* variable) {
  if (!useApplyCancel_ && !applying_) OnChanged(variable);
  Raise(OnValueChanged);
}

void rVariableEdit::varcbOnSetupChanged(rVariable* variable) {
  if (!useApplyCancel_) OnSetup(variable);
  Raise(OnSetupChanged);
}

void rVariableEdit::OnSetup(rVariable*) {
  Initialize(variable_);
  DimChange();
}

rVariableEdit* rVariableEdit::CreateVarEdit(rVariable*, QWidget*) { return nullptr; }

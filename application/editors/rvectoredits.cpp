#include "editors/rvectoredits.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>
#include <memory>

#include "editors/rvalueedit.h"
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "local/rxlt.h"
#include "rt/rtvariable.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"

namespace {

QString rStackedShown(double value) { return QString::fromUtf8(Format("%.2f", value).c_str()); }

void rStackedPost(const rString& text) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(text);
}

void rStackedPost(const rMessage& message) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(message);
}

int rStackedLeading(const QString& raw) {
  int i = 0;
  while (i < raw.size() && raw.at(i).isSpace()) ++i;
  return i;
}

}  // namespace

// ---------------------------------------------------------- stacked fields ---

rStackedFieldsVarEdit::rStackedFieldsVarEdit(const char* letters, QWidget* owner)
    : rVariableEdit(owner), labelPanel_(new QFrame(this)), fieldPanel_(new QFrame(this)), letters_(letters) {
  for (QFrame* panel : {labelPanel_, fieldPanel_}) {
    panel->setFrameShape(QFrame::NoFrame);
    panel->setLineWidth(0);
    panel->setContentsMargins(0, 0, 0, 0);
  }
  for (int i = 0; i < letters_.size(); ++i) labels_.push_back(new QLabel(labelPanel_));
  for (int i = 0; i < letters_.size(); ++i) {
    auto* field = new QLineEdit(fieldPanel_);
    field->setObjectName(QStringLiteral("Edit") + letters_.at(i));
    field->installEventFilter(this);
    connect(field, &QLineEdit::textEdited, this, [this, i] { edited_[size_t(i)] = true; });
    fields_.push_back(field);
  }
  edited_.assign(fields_.size(), false);
  SetMinNameWidth(8);
  SetMinValueWidth(8);
}

void rStackedFieldsVarEdit::SetLabels(const char* text) {
  const QString base = QStringLiteral(" ") + QString::fromUtf8(text ? text : "") + QStringLiteral(".");
  for (int i = 0; i < FieldCount(); ++i) labels_[size_t(i)]->setText(base + letters_.at(i));
  CalcWidths();
}

void rStackedFieldsVarEdit::Enable(bool on) {
  for (QLabel* label : labels_) label->setEnabled(on);
  for (QLineEdit* field : fields_) field->setEnabled(on);
}

void rStackedFieldsVarEdit::DimChange() {
  const int labelWidth = std::max(0, GetNameWidth() - 8);
  labelPanel_->setGeometry(0, 0, labelWidth, height());
  const int fieldWidth = std::max(GetValueWidth(), width() - labelWidth);
  fieldPanel_->setGeometry(labelWidth, 0, fieldWidth, height());
  for (int i = 0; i < FieldCount(); ++i) fields_[size_t(i)]->setGeometry(0, i * EditHeight, fieldWidth, EditHeight);
  // The labels span the label column; their tops are the editor's own.
  for (QLabel* label : labels_) label->resize(labelWidth, label->height());
}

void rStackedFieldsVarEdit::resizeEvent(QResizeEvent* event) {
  rVariableEdit::resizeEvent(event);
  DimChange();
}

bool rStackedFieldsVarEdit::eventFilter(QObject* watched, QEvent* event) {
  if (std::find(fields_.begin(), fields_.end(), watched) != fields_.end()) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) EnterPressed();
    } else if (event->type() == QEvent::FocusOut && !inUpdate_) {
      // Switching windows or a menu is no end of an edit, nor is the focus
      // that a write moves to the faulty field.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Left();
    }
  }
  return rVariableEdit::eventFilter(watched, event);
}

bool rStackedFieldsVarEdit::CanFocus() const {
  for (QLineEdit* field : fields_)
    if (!field->isVisible() || !field->isEnabled()) return false;
  return true;
}

void rStackedFieldsVarEdit::ShowValues(const std::vector<double>& values) {
  for (int i = 0; i < FieldCount() && i < int(values.size()); ++i) {
    fields_[size_t(i)]->setText(rStackedShown(values[size_t(i)]));
    edited_[size_t(i)] = false;
  }
}

void rStackedFieldsVarEdit::ShowVariable(rVariable* variable, const QString& error) {
  std::vector<double> values;
  if (variable && Read(variable, values)) {
    ShowValues(values);
    return;
  }
  for (int i = 0; i < FieldCount(); ++i) {
    fields_[size_t(i)]->setText(i == 0 ? error : QString());
    edited_[size_t(i)] = false;
  }
}

void rStackedFieldsVarEdit::UpdateVariable() {
  rVariable* v = GetVariable();
  std::vector<double> values;
  // Untouched fields show rounded values: with no edit there is nothing to
  // write. A write in progress moves the focus; that starts no second one.
  if (inUpdate_ || !v || !Read(v, values) || !CanFocus()) return;
  if (std::none_of(edited_.begin(), edited_.end(), [](bool e) { return e; })) return;
  inUpdate_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inUpdate_};

  // Every edited field is evaluated before anything is shown or written, so
  // a fault in one leaves the variable and the other fields' typed texts.
  for (int i = 0; i < FieldCount(); ++i) {
    if (!edited_[size_t(i)]) continue;
    QLineEdit* field = fields_[size_t(i)];
    const QString raw = field->text();
    auto refuse = [field](const auto& message) {
      field->setFocus();
      field->selectAll();
      rStackedPost(message);
    };
    try {
      std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(raw.trimmed().toUtf8().constData(), v->GetSpace(), nullptr));
      const int* whole = tree ? tree->EvaluateAs<int>() : nullptr;
      const double* real = tree && !whole ? tree->EvaluateAs<double>() : nullptr;
      if (!whole && !real) {
        refuse(rString(rxlt("Bad type; must be numerical")));
        return;
      }
      values[size_t(i)] = whole ? double(*whole) : *real;
    } catch (const rMathException& e) {
      field->setFocus();
      rSelectExpressionRange(field, rStackedLeading(raw), e.GetStart(), e.GetEnd());
      rStackedPost(e.GetTitle() + ": " + e.GetMessage());
      return;
    } catch (const rMessage& m) {
      refuse(m);
      return;
    }
  }
  const std::vector<bool> edited = edited_;
  // Shown first: the variable's listeners may rebind this editor.
  ShowValues(values);
  Write(v, values, edited);
}

// ------------------------------------------------------------------ vector ---

rVectorVarEdit3::rVectorVarEdit3(QWidget* owner) : rStackedFieldsVarEdit("XYZ", owner) {
  setFixedHeight(3 * EditHeight);
  for (QLabel* label : labels_) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void rVectorVarEdit3::CalcWidths() {
  SetMinNameWidth(labels_.front()->sizeHint().width() + 16);
  for (int i = 0; i < FieldCount(); ++i)
    labels_[size_t(i)]->setGeometry(0, i * EditHeight, labelPanel_->width(), EditHeight);
}

bool rVectorVarEdit3::Read(rVariable* variable, std::vector<double>& values) const {
  auto* v = dynamic_cast<rTVariable<rVector>*>(variable);
  if (!v) return false;
  const rVector& p = v->GetValue();
  values = {p.x, p.y, p.z};
  return true;
}

void rVectorVarEdit3::Write(rVariable* variable, const std::vector<double>& values, const std::vector<bool>&) {
  auto* v = dynamic_cast<rTVariable<rVector>*>(variable);
  if (!v) return;
  // x, y and z as the fields hold them (the untouched ones the variable's
  // own); the other components those of a new vector.
  rVector p;
  p.x = values[0];
  p.y = values[1];
  p.z = values[2];
  v->SetValue(p);
}

void rVectorVarEdit3::Initialize(rVariable* variable) {
  ShowVariable(variable, rxlt("Error"));
  SetMinValueWidth(100);
}

void rVectorVarEdit3::OnChanged(rVariable* variable) {
  std::vector<double> values;
  if (Read(variable, values)) ShowValues(values);
}

// ---------------------------------------------------------------- position ---

rMatrixVarEdit6::rMatrixVarEdit6(QWidget* owner) : rStackedFieldsVarEdit("XYZABC", owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setFixedHeight(6 * EditHeight + 12);
  for (QLabel* label : labels_) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void rMatrixVarEdit6::CalcWidths() {
  SetMinNameWidth(labels_.front()->sizeHint().width() + 16);
  // Each label faces its field.
  for (int i = 0; i < FieldCount(); ++i) {
    QLabel* label = labels_[size_t(i)];
    label->setGeometry(0, i * EditHeight + 4, labelPanel_->width(), label->sizeHint().height());
  }
}

// Position, then the Euler angles A, B, C.
bool rMatrixVarEdit6::Read(rVariable* variable, std::vector<double>& values) const {
  auto* v = dynamic_cast<rTVariable<rMatrix>*>(variable);
  if (!v) return false;
  const rVector p = v->GetValue().GetP();
  double a = 0, b = 0, c = 0;
  v->GetValue().GetEuler(&a, &b, &c, 0);
  values = {p.x, p.y, p.z, a, b, c};
  return true;
}

void rMatrixVarEdit6::Write(rVariable* variable, const std::vector<double>& values, const std::vector<bool>& edited) {
  auto* v = dynamic_cast<rTVariable<rMatrix>*>(variable);
  if (!v) return;
  // Rebuilding the rotation from angles read back is not exact; a rotation
  // whose angles were not edited is kept as it is.
  rMatrix m = v->GetValue();
  // A placement's last row is the identity's, whatever the variable held.
  for (int c = 0; c < 4; ++c) m(3, c) = c == 3 ? 1.0 : 0.0;
  m.SetPosition(values[0], values[1], values[2]);
  if (edited[3] || edited[4] || edited[5]) m.SetEuler(values[3], values[4], values[5]);
  v->SetValue(m);
}

void rMatrixVarEdit6::Initialize(rVariable* variable) {
  if (auto* v = dynamic_cast<rTVariable<rMatrix>*>(variable)) {
    // The fixed-axis angles read in reverse are the Euler angles.
    const rVector p = v->GetValue().GetP();
    double w = 0, pitch = 0, r = 0;
    v->GetValue().GetWPR(&w, &pitch, &r, 0);
    ShowValues({p.x, p.y, p.z, r, pitch, w});
  } else {
    ShowVariable(nullptr, rxlt("Error"));
  }
  SetMinValueWidth(100);
}

void rMatrixVarEdit6::OnChanged(rVariable* variable) {
  std::vector<double> values;
  if (Read(variable, values)) ShowValues(values);
}

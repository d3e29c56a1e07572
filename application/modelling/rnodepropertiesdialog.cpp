#include "modelling/rnodepropertiesdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "commands/rcommander.h"
#include "editors/rexpressionedit.h"
#include "foundation/rdialog.h"
#include "foundation/rexception.h"
#include "local/rxlt.h"
#include "modelling/rnodetreeframe.h"
#include "scene/rfuncutil.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

constexpr int kLabelColumnWidth = 50;
constexpr int kMinFieldWidth = 150;
constexpr int kClientHeight = 118;
constexpr int kRowStep = 22;
constexpr int kFieldHeight = 21;

rTExpressionVariable<rMatrix>* NodeDialogExpression(rSimLink* link, int tag) {
  if (!link) return nullptr;
  switch (tag) {
    case 0: return link->GetOffset();
    case 1:
      if (auto* kin = dynamic_cast<rSimKinLink*>(link)) return kin->GetJoint();
      return nullptr;
    default:
      if (auto* pivot = dynamic_cast<rSimPivotLink*>(link)) return pivot->GetPivot();
      return nullptr;
  }
}

rVariableSpace* NodeDialogSpace(rExpressionVariable* v) {
  return v ? const_cast<rVariableSpace*>(v->GetValidationSpace()) : nullptr;
}

QString NodeDialogName(rSimNode* node) {
  const char* name = node ? node->GetName(nullptr) : nullptr;
  return QString::fromUtf8(name ? name : "");
}

}  // namespace

rNodePropertiesDialog::rNodePropertiesDialog(TFrameHierarchy* frame) : QDialog(frame), frame_(frame) {
  setObjectName("NodePropertiesDialog");
  setModal(true);

  auto* bottom = new QWidget(this);
  bottom->setObjectName("PanelBottom");
  auto* close = new QPushButton(rxlt("Close"), bottom);
  close->setObjectName("ButtonClose");
  close->move(4, 4);
  close->setDefault(false);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* labels = new QWidget(this);
  labels->setObjectName("PanelLabels");
  const char* captions[] = {"Name", "Offset", "Joint", "Pivot"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(rxlt(captions[i]), labels);
    label->setObjectName(QString("Label") + captions[i]);
    label->move(4, i * kRowStep + 3);
  }

  auto* fieldsPanel = new QWidget(this);
  fieldsPanel->setObjectName("PanelFields");
  name_ = new QLineEdit(fieldsPanel);
  name_->setObjectName("EditName");
  name_->setText(NodeDialogName(frame_->GetCurrentNode()));
  connect(name_, &QLineEdit::editingFinished, this, [this] { ApplyName(); });
  const char* fieldNames[] = {"ExpressionOffset", "ExpressionJoint", "ExpressionPivot"};
  for (int tag = 0; tag < 3; ++tag) {
    auto* field = new rExpressionEdit(fieldsPanel);
    field->setObjectName(fieldNames[tag]);
    field->setProperty("tag", tag);
    // The link's three expressions yield placements: a text of another
    // type (a bare number) is refused in the field, as a syntax error is,
    // and never reaches the link, whose evaluation would fail on it.
    field->ValueType = rTFuncUtil<rMatrix>::GetGlobal();
    fields_[tag] = field;
    field->OnChanged = [this, tag](QObject*) { ApplyExpression(tag); };
    // A text that names a variable still to come is kept by the link all
    // the same: it compiles once the variable is there. Other faults (a
    // syntax error) leave the link's text as it was.
    field->OnCommitInvalid = [this, tag](QObject*) {
      if (fields_[tag]->UnknownName) ApplyExpression(tag);
    };
    field->OnValidate = [this, tag](QObject*) { ReportInvalid(tag); };
    if (tag > 0) field->OnVarSpaceNeeded = [this, tag](QObject*) { Upgrade(tag); };
  }
  LoadFields(true);

  // The fields stretch with the dialog; the labels keep their column.
  auto place = [this, bottom, labels, fieldsPanel] {
    const int w = width(), h = height();
    bottom->setGeometry(0, h - 30, w, 30);
    labels->setGeometry(0, 0, kLabelColumnWidth, h - 30);
    fieldsPanel->setGeometry(kLabelColumnWidth, 0, std::max(0, w - kLabelColumnWidth), h - 30);
    const int fieldWidth = std::max(0, fieldsPanel->width() - 4);
    name_->setGeometry(4, 0, fieldWidth, kFieldHeight);
    for (int tag = 0; tag < 3; ++tag) fields_[tag]->setGeometry(4, (tag + 1) * kRowStep, fieldWidth, kFieldHeight);
  };
  resize(kLabelColumnWidth + 200, kClientHeight);
  place();
  resize(WantedClientWidth(), kClientHeight);
  place();
  placer_ = place;
  Recaption();
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

rNodePropertiesDialog::~rNodePropertiesDialog() {
  for (rExpressionEdit* field : fields_) {
    field->OnChanged = nullptr;
    field->OnCommitInvalid = nullptr;
    field->OnValidate = nullptr;
    field->OnVarSpaceNeeded = nullptr;
  }
}

void rNodePropertiesDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (placer_) placer_();
}

rSimLink* rNodePropertiesDialog::Link() const { return dynamic_cast<rSimLink*>(frame_->GetCurrentNode()); }

int rNodePropertiesDialog::WantedClientWidth() const {
  int widest = kMinFieldWidth;
  for (rExpressionEdit* field : fields_) widest = std::max(widest, field->GetExpressionWidth());
  return widest + kLabelColumnWidth;
}

void rNodePropertiesDialog::Recaption() {
  setWindowTitle(rxlt("Node: %1", NodeDialogName(frame_->GetCurrentNode()).toUtf8().constData()));
}

void rNodePropertiesDialog::LoadFields(bool texts) {
  rSimLink* link = Link();
  updating_ = true;
  for (int tag = 0; tag < 3; ++tag) {
    rTExpressionVariable<rMatrix>* v = NodeDialogExpression(link, tag);
    rExpressionEdit* field = fields_[tag];
    if (!v) {
      field->SetVarSpace(nullptr);
      field->SetExpression(QString());
      continue;
    }
    field->SetVarSpace(NodeDialogSpace(v));
    // The offset always shows the link's text; the joint and pivot fields
    // keep what the user is typing when the link was just replaced.
    if (texts || tag == 0) field->SetExpression(QString::fromUtf8(v->GetExpression().c_str()));
  }
  updating_ = false;
}

void rNodePropertiesDialog::ApplyName() {
  rSimNode* node = frame_->GetCurrentNode();
  if (!node) return;
  const QString text = name_->text();
  const QString current = NodeDialogName(node);
  if (text == current) return;
  const QByteArray utf8 = text.toUtf8();
  // An empty name is refused and said (a node without a name takes a
  // made-up one, the same for each); a name another node of the component
  // has is refused without a message.
  if (text.isEmpty()) {
    if (dIzuzDialog* boxes = dIzuzDialog::GetGlobal()) TFrameHierarchy::NodeNameEmpty(boxes, node);
    name_->setText(current);
    return;
  }
  if (TFrameHierarchy::NameTakenInComponent(node, utf8.constData())) {
    name_->setText(current);
    return;
  }
  if (QTreeWidgetItem* item = frame_->NodeView()->currentItem()) {
    const QSignalBlocker quiet(frame_->NodeView());
    item->setText(0, text);
  }
  node->SetName(utf8.constData());
  Recaption();
}

void rNodePropertiesDialog::ApplyExpression(int tag) {
  if (updating_) return;
  rSimLink* link = Link();
  if (!link) return;
  rTExpressionVariable<rMatrix>* v = NodeDialogExpression(link, tag);
  if (!v) return;
  const QByteArray text = fields_[tag]->GetExpression().toUtf8();
  try {
    v->SetExpression(text.constData());
  } catch (const rException&) {
    // The variable keeps the text (the field shows it). When the field said
    // the text compiles and the link's space thinks otherwise, the reason is
    // posted once the field validates again; a text the field found invalid
    // was posted already.
    if (fields_[tag]->Valid) fields_[tag]->Validate();
  }
  link->Recalculate();
  if (rCommander* commander = frame_->GetCommandManager()) commander->RenderScene();

  // An expression emptied takes the link down to the class that needs it no
  // more.
  if (auto* pivot = dynamic_cast<rSimPivotLink*>(link)) {
    if (pivot->GetPivot()->GetExpression().IsEmpty()) {
      if (!pivot->GetJoint()->GetExpression().IsEmpty())
        Replace(new rSimKinLink);
      else
        Replace(new rSimLink);
    }
  } else if (auto* kin = dynamic_cast<rSimKinLink*>(link)) {
    if (kin->GetJoint()->GetExpression().IsEmpty()) Replace(new rSimLink);
  }
}

void rNodePropertiesDialog::ReportInvalid(int tag) {
  rExpressionEdit* field = fields_[tag];
  if (field->Valid) return;
  rMessageContext* context = rMessageContext::Get();
  if (!context) return;
  const char* kinds[] = {"Offset expression", "Joint expression", "Pivot expression"};
  const QByteArray name = NodeDialogName(frame_->GetCurrentNode()).toUtf8();
  rString text = rxlt("Node");
  text += ": ";
  text += name.constData();
  text += ": ";
  text += rxlt(kinds[std::clamp(tag, 0, 2)]);
  context->AddMessage(rMessage(text, field->ErrorMessage, 0));
}

void rNodePropertiesDialog::Upgrade(int tag) {
  rSimLink* link = Link();
  if (!link) return;
  if (tag == 1 && !dynamic_cast<rSimKinLink*>(link)) Replace(new rSimKinLink);
  if (tag == 2 && !dynamic_cast<rSimPivotLink*>(link)) Replace(new rSimPivotLink);
}

bool rNodePropertiesDialog::Replace(rSimNode* node) {
  if (replacing_) {
    delete node;
    return false;
  }
  rSimLink* old = Link();
  replacing_ = true;
  setEnabled(false);
  frame_->SetBusy(true);
  // Ends the replacement however it goes.
  struct Done {
    rNodePropertiesDialog* dialog;
    ~Done() {
      dialog->frame_->SetBusy(false);
      dialog->replacing_ = false;
      dialog->setEnabled(true);
    }
  } done{this};
  if (!old || !node->MigrateFromNode(old)) {
    delete node;
    return false;
  }
  // old is gone: the tree's item passed to node (kind 9).
  node->EvaluateNodeTree(true);
  node->FinalizeFunctions();
  if (rSimNodeSelection* selection = frame_->GetNodeSelection()) selection->SetCurrentNode(node);
  frame_->SetBusy(false);
  frame_->SetCurrentNode(node);
  LoadFields(false);
  frame_->RaiseNodeSelected();
  return true;
}

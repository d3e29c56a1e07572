/*
 * Edits the joints of one controller in a modal window: a list on the left, the chosen joint's
 * name, kind, limits and numbers on the right. SetController fills the list, and choosing a row
 * leads to SelectJoint, which makes that joint current and loads its fields. A field writes into
 * the joint when it commits, so closing the window has nothing left to apply. While the code fills
 * controls itself it sets filling_, which the list, name, type and number handlers test first; the
 * limit handlers test currentJoint_ instead. Adding and deleting need a controller that was not
 * connected when it was bound.
 */
#include "editors/rjointeditor.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <string>

#include "editors/rexpressionedit.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Texts cross between rString and QString as UTF-8 in both directions, so a name with non-ASCII
// letters comes back equal to the stored one and is not taken for a rename.
QString JointEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString JointEditString(const QString& s) { return rString(s.toUtf8().constData()); }

// Without a message context the message is dropped; the edit that caused it goes on as usual.
void JointEditPost(const rMessage& message) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(message);
}

// The name of the component that holds the controller, for messages.
rString JointEditComponentName(rSimController* controller) {
  // A missing controller, component or name yields an empty string, so a message can be built in
  // any state.
  rSimResource* component = controller ? controller->GetResource() : nullptr;
  const char* name = component ? component->GetName() : nullptr;
  return rString(name ? name : "");
}

// The pictures of the two joint kinds: a turning arc (rotary) and a double
// arrow (linear).
QIcon JointEditIcon(bool linear) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  if (linear) {
    p.drawLine(2, 8, 14, 8);
    p.drawLine(2, 8, 5, 5);
    p.drawLine(2, 8, 5, 11);
    p.drawLine(14, 8, 11, 5);
    p.drawLine(14, 8, 11, 11);
  } else {
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: the arc
    // starts at 30 degrees and spans 300, leaving a 60 degree gap on the right where the arrow
    // head is drawn.
    p.drawArc(QRect(2, 2, 12, 12), 30 * 16, 300 * 16);
    p.drawLine(13, 4, 13, 8);
    p.drawLine(13, 4, 9, 4);
  }
  return QIcon(pixmap);
}

// What each number field edits and how it is shown in messages.
struct JointNumberRule {
  const char* label;
  // A member pointer lets ShowNumbers and NumberExit share one piece of code for the six numbers.
  double rSimJointInfo::* field;
};

// The position in this table is the NumberField value and also the index into numbers_ and kNames.
// An entry moved here alone would show and store a value under another field's object name.
const JointNumberRule kJointNumberRules[6] = {
    {"Initial Value", &rSimJointInfo::InitialValue}, {"Max Speed", &rSimJointInfo::MaxSpeed},
    {"Max Accel", &rSimJointInfo::MaxAcceleration},  {"Max Decel", &rSimJointInfo::MaxDeceleration},
    {"Lag Time", &rSimJointInfo::LagTime},           {"Settle Time", &rSimJointInfo::SettleTime},
};

// "%f" keeps six decimals, so 0.0000001 is shown as "0.000000". The text is therefore no faithful
// copy of the value, and NumberExit writes it back only after the user has changed it.
QString JointEditNumberText(double v) { return QString::asprintf("%f", v); }

}  // namespace

// ------------------------------------------------------------ number field ---

void rJointEditField::keyPressEvent(QKeyEvent* e) {
  // The line edit handles the key first, so OnCommit reads the finished text. Enter followed by
  // leaving the field commits twice; the handlers bear this, as the second call finds an unchanged
  // name or a cleared modified flag.
  QLineEdit::keyPressEvent(e);
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OnCommit) OnCommit();
}

// Qt also sends this event when another window or a popup takes the focus, so switching windows
// commits a half-typed value as well.
void rJointEditField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (OnCommit) OnCommit();
}

// ------------------------------------------------------------------ window ---

TJointEdit::TJointEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("JointEdit"));
  setModal(true);
  resize(357, 328);

  jointList_ = new QListWidget(this);
  jointList_->setObjectName(QStringLiteral("JointList"));
  jointList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click or the platform's edit key opens the name in the row itself; the result arrives
  // through itemChanged in JointListEdited, not through the name field.
  jointList_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  jointList_->setIconSize(QSize(16, 16));
  connect(jointList_, &QListWidget::itemSelectionChanged, this, [this] { JointListSelectItem(); });
  connect(jointList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { JointListEdited(item); });

  newButton_ = new QPushButton(QString::fromUtf8(rxlt("New Joint")), this);
  newButton_->setObjectName(QStringLiteral("Button2"));
  // In a dialog, Enter would otherwise press an auto-default button. With this off for all three
  // buttons, Enter in a field commits the field and neither adds a joint nor closes the window.
  newButton_->setAutoDefault(false);
  connect(newButton_, &QPushButton::clicked, this, [this] { Button2Click(); });
  deleteButton_ = new QPushButton(QString::fromUtf8(rxlt("Delete Joint")), this);
  deleteButton_->setObjectName(QStringLiteral("Button3"));
  deleteButton_->setAutoDefault(false);
  connect(deleteButton_, &QPushButton::clicked, this, [this] { Button3Click(); });

  nameEdit_ = new rJointEditField(this);
  nameEdit_->setObjectName(QStringLiteral("NameEdit"));
  nameEdit_->OnCommit = [this] { NameEditExit(); };

  typeGrp_ = new QGroupBox(QString::fromUtf8(rxlt("Type")), this);
  typeGrp_->setObjectName(QStringLiteral("TypeGrp"));
  typeButtons_ = new QButtonGroup(this);
  rotary_ = new QRadioButton(QString::fromUtf8(rxlt("Rotary")), typeGrp_);
  linear_ = new QRadioButton(QString::fromUtf8(rxlt("Linear")), typeGrp_);
  // These ids are the type index used by TypeGrpClick and TypeIndex: 0 is rotary, 1 is linear.
  typeButtons_->addButton(rotary_, 0);
  typeButtons_->addButton(linear_, 1);
  auto* typeLayout = new QHBoxLayout(typeGrp_);
  typeLayout->addWidget(rotary_);
  typeLayout->addWidget(linear_);
  // idClicked comes from clicks only, so checking a button in SelectJoint does not write a type
  // into the joint.
  connect(typeButtons_, &QButtonGroup::idClicked, this, [this](int id) { TypeGrpClick(id); });

  minExpression_ = new rExpressionEdit(this);
  minExpression_->setObjectName(QStringLiteral("MinExpression"));
  minExpression_->setFixedHeight(22);
  minExpression_->OnValidate = [this](QObject*) { MinExpressionValidate(); };
  minExpression_->OnChanged = [this](QObject*) { MinExpressionChanged(); };
  maxExpression_ = new rExpressionEdit(this);
  maxExpression_->setObjectName(QStringLiteral("MaxExpression"));
  maxExpression_->setFixedHeight(22);
  maxExpression_->MultiLine = true;
  maxExpression_->OnValidate = [this](QObject*) { MaxExpressionValidate(); };
  maxExpression_->OnChanged = [this](QObject*) { MaxExpressionChanged(); };

  static const char* const kNames[6] = {"InitVal", "MaxSpeed", "MaxAccel", "MaxDecel", "LagTime", "SettleTime"};
  for (int i = 0; i < 6; ++i) {
    numbers_[i] = new rJointEditField(this);
    numbers_[i]->setObjectName(QString::fromLatin1(kNames[i]));
    // The index is captured by value, as the loop variable is gone by the time the field commits.
    numbers_[i]->OnCommit = [this, i] { NumberExit(NumberField(i)); };
  }

  closeButton_ = new QPushButton(QString::fromUtf8(rxlt("Close")), this);
  closeButton_->setObjectName(QStringLiteral("Button1"));
  closeButton_->setAutoDefault(false);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* fields = new QGridLayout;
  int row = 0;
  auto addRow = [&](const char* label, QWidget* w) {
    fields->addWidget(new QLabel(QString::fromUtf8(rxlt(label)), this), row, 0);
    fields->addWidget(w, row, 1);
    ++row;
  };
  addRow("Name", nameEdit_);
  // The type group takes a whole row across both columns and advances row itself, since it
  // bypasses addRow.
  fields->addWidget(typeGrp_, row++, 0, 1, 2);
  addRow("Min Value", minExpression_);
  addRow("Max Value", maxExpression_);
  for (int i = 0; i < 6; ++i) addRow(kJointNumberRules[i].label, numbers_[i]);
  fields->setRowStretch(row, 1);

  auto* left = new QVBoxLayout;
  left->addWidget(jointList_, 1);
  left->addWidget(newButton_);
  left->addWidget(deleteButton_);

  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 2);
  middle->addLayout(fields, 3);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(closeButton_);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(middle, 1);
  outer->addLayout(bottom);

  // The window starts without a current joint: the fields are empty and disabled until
  // SetController and a selection supply one.
  ClearJointFields();
}

// Qt deletes the child widgets in the base class destructor, after the members of TJointEdit are
// gone. A callback raised by a field losing focus at that point would run on a half-destroyed
// window.
TJointEdit::~TJointEdit() {
  // The fields must not write into a joint while the window goes.
  for (rJointEditField* f : numbers_) f->OnCommit = nullptr;
  nameEdit_->OnCommit = nullptr;
  minExpression_->OnValidate = nullptr;
  minExpression_->OnChanged = nullptr;
  maxExpression_->OnValidate = nullptr;
  maxExpression_->OnChanged = nullptr;
}

// Gives 0 for rotary, 1 for linear and -1 when neither is checked, which is the state
// ClearJointFields leaves.
int TJointEdit::TypeIndex() const { return typeButtons_->checkedId(); }

QListWidgetItem* TJointEdit::AddRow(rSimJointInfo* joint) {
  auto* item = new QListWidgetItem(JointEditIcon(joint->Type == rSimJointInfo::Translational),
                                   JointEditText(joint->Name));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  // The row carries a bare pointer to the joint and does not own it. A joint that is deleted must
  // take its row with it, as Button3Click does.
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(joint)));
  // The old value is put back rather than false: SetController calls this in a loop with filling_
  // already set, and clearing the flag after the first row would let the handlers run during the
  // rest.
  const bool was = filling_;
  filling_ = true;
  jointList_->addItem(item);
  filling_ = was;
  return item;
}

void TJointEdit::SetController(rSimController* controller) {
  filling_ = true;
  controller_ = controller;
  // The current pair is dropped before the list is cleared, because clear() frees the item that
  // currentItem_ points to.
  currentJoint_ = nullptr;
  currentItem_ = nullptr;
  jointList_->clear();
  // The connection state is read once here and kept. If it changes while the window is open,
  // SetController has to be called again for the buttons to follow.
  connected_ = controller && controller->IsConnected();
  if (controller) {
    for (int i = 0; i < controller->JointCount(); ++i) {
      rSimJointInfo* joint = controller->GetJoint(i);
      // Joints that belong to another controller are left out of the list, though they still count
      // in JointCount and in the name check.
      if (joint && joint->GetOwner() == controller) AddRow(joint);
    }
    const char* name = controller->GetName();
    // An untranslated caption for a connected controller named Arm reads "Arm: Joints
    // [Connected]".
    rString caption = rString(name ? name : "") + ": " + rxlt("Joints");
    if (connected_) caption += rString(" [") + rxlt("Connected") + "]";
    setWindowTitle(JointEditText(caption));
  } else {
    setWindowTitle(QString::fromUtf8(rxlt("Joints")));
  }
  filling_ = false;
  newButton_->setEnabled(controller && !connected_);
  ClearJointFields();
}

// The delete button is not switched here, because it also depends on connected_; SelectJoint and
// ClearJointFields set it themselves.
void TJointEdit::EnableFields(bool on) {
  nameEdit_->setEnabled(on);
  typeGrp_->setEnabled(on);
  minExpression_->setEnabled(on);
  maxExpression_->setEnabled(on);
  for (rJointEditField* f : numbers_) f->setEnabled(on);
}

void TJointEdit::ClearJointFields() {
  // Called both from plain code and with filling_ already set, so the earlier value is restored at
  // the end.
  const bool was = filling_;
  filling_ = true;
  // Must come before the limit fields are emptied: their handlers look at currentJoint_ and not at
  // filling_, so with a joint still set an empty text could be stored as its limit.
  currentJoint_ = nullptr;
  currentItem_ = nullptr;
  nameEdit_->clear();
  // Without a space the empty texts check as valid and post nothing.
  minExpression_->SetVarSpace(nullptr);
  maxExpression_->SetVarSpace(nullptr);
  minExpression_->SetExpression(QString());
  maxExpression_->SetExpression(QString());
  for (rJointEditField* f : numbers_) f->clear();
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // while both are cleared.
  typeButtons_->setExclusive(false);
  rotary_->setChecked(false);
  linear_->setChecked(false);
  typeButtons_->setExclusive(true);
  EnableFields(false);
  deleteButton_->setEnabled(false);
  filling_ = was;
}

void TJointEdit::JointListSelectItem() {
  // Rows added or removed by the code change the selection too; the flag keeps such a change from
  // loading or clearing the fields.
  if (filling_) return;
  const QList<QListWidgetItem*> selected = jointList_->selectedItems();
  if (selected.isEmpty()) {
    // The current row lost its selection.
    if (currentItem_) ClearJointFields();
    return;
  }
  SelectJoint(selected.front());
}

void TJointEdit::SelectJoint(QListWidgetItem* item) {
  auto* joint = static_cast<rSimJointInfo*>(item->data(Qt::UserRole).value<void*>());
  if (!joint) return;
  filling_ = true;
  currentItem_ = item;
  currentJoint_ = joint;
  EnableFields(true);
  // A connected controller blocks deletion but leaves the joint's fields enabled.
  deleteButton_->setEnabled(!connected_);
  nameEdit_->setText(JointEditText(joint->Name));
  nameEdit_->setModified(false);
  (joint->Type == rSimJointInfo::Translational ? linear_ : rotary_)->setChecked(true);
  // The component's variable space lets a limit name variables of the component. A controller
  // without a component leaves the space null.
  rSimResource* component = controller_ ? controller_->GetResource() : nullptr;
  rVariableSpace* space = component ? component->GetVariableSpace() : nullptr;
  // The previous joint's limits are not checked again in the new space.
  minExpression_->SetExpression(QString());
  maxExpression_->SetExpression(QString());
  filling_ = false;
  // The stored limits are checked here: an invalid one is posted at once.
  minExpression_->SetVarSpace(space);
  maxExpression_->SetVarSpace(space);
  // The texts follow the space so that they are checked against this component's variables.
  minExpression_->SetExpression(JointEditText(joint->MinValueExpression));
  maxExpression_->SetExpression(JointEditText(joint->MaxValueExpression));
  ShowNumbers();
}

void TJointEdit::ShowNumbers() {
  if (!currentJoint_) return;
  for (int i = 0; i < 6; ++i) {
    // Reads the current joint through the rule's member pointer; the cleared modified flag marks
    // the text as the code's, not the user's.
    numbers_[i]->setText(JointEditNumberText(currentJoint_->*kJointNumberRules[i].field));
    numbers_[i]->setModified(false);
  }
}

// ------------------------------------------------------------------- names ---

namespace {

// Whether name is free for joint (null: a joint still to come): no other
// joint of the controller and no other variable of its component carries
// it. A joint's value is a variable of the component named like the joint,
// so a clash would leave expressions naming either one of the two.
bool JointEditNameIsFree(const rSimController& controller, const rSimJointInfo* joint, const rString& name) {
  // This runs over borrowed joints as well, so a name can be refused although no row of the list
  // shows it.
  for (int i = 0; i < controller.JointCount(); ++i) {
    const rSimJointInfo* other = controller.GetJoint(i);
    if (other && other != joint && other->Name == name) return false;
  }
  rSimResource* component = controller.GetResource();
  rVariableSpace* space = component ? component->GetVariableSpace() : nullptr;
  // The joint's own variable already carries its name and must not count as a clash. For a joint
  // still to come own is null, and each variable of the space counts.
  const rVariable* own = joint ? &const_cast<rSimJointInfo*>(joint)->GetJointVar() : nullptr;
  if (space)
    for (int i = 0; i < space->Count(); ++i) {
      const rVariable* v = (*space)[i];
      if (v && v != own && v->GetName() == name) return false;
    }
  return true;
}

}  // namespace

// Tries numbers from 1 upwards and takes the first free one: with Joint_1 and Joint_3 in use it
// returns Joint_2. A component variable called Joint_2 would push it on to Joint_4.
rString TJointEdit::UniqueJointName(const rSimController& controller) {
  for (int n = 1;; ++n) {
    const rString name = Format("Joint_%d", n);
    if (JointEditNameIsFree(controller, nullptr, name)) return name;
  }
}

// Without a controller no name is free, so a rename is refused.
bool TJointEdit::NameIsFree(const rSimJointInfo* joint, const rString& name) const {
  return controller_ && JointEditNameIsFree(*controller_, joint, name);
}

// Only posts the warning; the caller puts the old name back into its own control.
void TJointEdit::TakenNameRefused(const rSimJointInfo* joint, const rString& name) const {
  JointEditPost(rMessage(rString(rxlt("%1: joint %2: the name %3 is taken by another joint or a variable of the component",
                                      JointEditComponentName(controller_).c_str(), joint->Name.c_str(), name.c_str())),
                         rString(), rMessage::Warning));
}

// Joint and variable have to change together, since expressions reach the joint's value by the
// variable's name. No check happens here: callers ask NameIsFree first.
void TJointEdit::Rename(rSimJointInfo* joint, const rString& name) {
  joint->Name = name;
  joint->GetJointVar().SetName(name.c_str());
}

void TJointEdit::NameEditExit() {
  if (filling_ || !currentJoint_ || !currentItem_) return;
  const rString name = JointEditString(nameEdit_->text());
  if (name == currentJoint_->Name) return;
  if (!NameIsFree(currentJoint_, name)) {
    TakenNameRefused(currentJoint_, name);
    // Restoring the stored name also keeps the next commit quiet: it finds the names equal and
    // posts no second warning.
    nameEdit_->setText(JointEditText(currentJoint_->Name));
    return;
  }
  Rename(currentJoint_, name);
  // Changing the row's text raises itemChanged, which would enter JointListEdited as if the user
  // had typed there.
  filling_ = true;
  currentItem_->setText(JointEditText(name));
  filling_ = false;
}

void TJointEdit::JointListEdited(QListWidgetItem* item) {
  if (filling_ || !item) return;
  auto* joint = static_cast<rSimJointInfo*>(item->data(Qt::UserRole).value<void*>());
  if (!joint) return;
  const rString name = JointEditString(item->text());
  // itemChanged is raised for changes other than text too, such as the new icon set by
  // TypeGrpClick; those end here.
  if (name == joint->Name) return;
  filling_ = true;
  if (!NameIsFree(joint, name)) {
    item->setText(JointEditText(joint->Name));
    TakenNameRefused(joint, name);
  } else {
    Rename(joint, name);
    // The edited row need not be the current one, so the name field follows only when it shows
    // this joint.
    if (joint == currentJoint_) nameEdit_->setText(JointEditText(name));
  }
  filling_ = false;
}

// -------------------------------------------------------------------- type ---

void TJointEdit::TypeGrpClick(int index) {
  if (filling_ || !currentJoint_ || !currentItem_) return;
  currentJoint_->Type = index == 1 ? rSimJointInfo::Translational : rSimJointInfo::Rotational;
  currentItem_->setIcon(JointEditIcon(index == 1));
}

// ------------------------------------------------------------------ limits ---

void TJointEdit::ShowLimitError(rExpressionEdit* edit) {
  // Runs after each check of a limit field and posts only for an invalid text with a joint to name
  // in the message.
  if (edit->Valid || !currentJoint_) return;
  JointEditPost(rMessage(rString(rxlt("%1: joint %2: %3", JointEditComponentName(controller_).c_str(),
                                      currentJoint_->Name.c_str(), edit->ErrorMessage.c_str())),
                         rString(), rMessage::Error));
}

void TJointEdit::StoreLimit(rExpressionEdit* edit, rString rSimJointInfo::* field) {
  if (!currentJoint_) return;
  // Outer blanks are cut, so " 90 " is stored as "90". Validity is not tested here; reporting is
  // left to ShowLimitError.
  currentJoint_->*field = JointEditString(edit->GetExpression().trimmed());
  // Has to follow the assignment, so that the limits are worked out from the new text.
  currentJoint_->RecalculateLimits();
}

void TJointEdit::MinExpressionValidate() { ShowLimitError(minExpression_); }
void TJointEdit::MaxExpressionValidate() { ShowLimitError(maxExpression_); }
void TJointEdit::MinExpressionChanged() { StoreLimit(minExpression_, &rSimJointInfo::MinValueExpression); }
void TJointEdit::MaxExpressionChanged() { StoreLimit(maxExpression_, &rSimJointInfo::MaxValueExpression); }

// ----------------------------------------------------------------- numbers ---

double TJointEdit::LeadingNumber(const QString& text) {
  // Sign, digits, a fraction and an exponent, as far as they go; "nan",
  // "inf" and hexadecimal forms are no decimal numbers.
  const QByteArray bytes = text.trimmed().toLatin1();
  // The byte array ends in a zero byte, which is no digit, sign or point, so each scan below stops
  // at the end without a length check.
  const char* s = bytes.constData();
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p != digits;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    while (*p >= '0' && *p <= '9') ++p;
    any = any || p != fraction;
  }
  // Text without a digit, such as "", "-" or ".", counts as 0, so emptying a field and leaving it
  // stores 0. ".5" and "5." both pass.
  if (!any) return 0.0;
  // The exponent is taken only when a digit follows: "2e3" gives 2000, while "2e" and "2e+" give
  // 2.
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      p = e;
      while (*p >= '0' && *p <= '9') ++p;
    }
  }
  // Only the scanned part is converted. For "0x10" that is "0", giving 0, where strtod on the
  // whole text would read hexadecimal 16.
  return std::strtod(std::string(s, p).c_str(), nullptr);
}

void TJointEdit::NumberExit(NumberField f) {
  if (filling_ || !currentJoint_) return;
  rJointEditField* edit = numbers_[f];
  // An untouched field keeps the stored value: its "%f" text may have
  // rounded it.
  if (!edit->isModified()) return;
  // Cleared so that losing the focus after Enter does not store the same text again.
  edit->setModified(false);
  const JointNumberRule& rule = kJointNumberRules[f];
  const double value = LeadingNumber(edit->text());
  // Any number is stored as typed, with no range check: the stream writes
  // and reads "inf" and "nan" too.
  currentJoint_->*rule.field = value;
}

// -------------------------------------------------------- new and delete ---

void TJointEdit::Button2Click() {
  if (!controller_ || connected_) return;
  auto* joint = new rSimJointInfo();
  // The name is chosen before the joint is added, so the search cannot run into the new joint
  // itself.
  joint->Name = UniqueJointName(*controller_);
  // The count before adding is the new joint's zero-based position at the end: with three joints
  // present it becomes 3.
  joint->SetOriginalIndex(controller_->JointCount());
  joint->SetOwner(controller_, joint->GetIndex());
  controller_->AddItem(joint);
  QListWidgetItem* item = AddRow(joint);
  jointList_->setCurrentItem(item);
  item->setSelected(true);
  // Selecting the row normally loads the joint through JointListSelectItem. This covers the case
  // where no signal came, and avoids a second load, which would check the limits again.
  if (currentItem_ != item) SelectJoint(item);
}

void TJointEdit::Button3Click() {
  if (!controller_ || connected_ || !currentJoint_ || !currentItem_) return;
  // Copies are needed because ClearJointFields sets both members to null. Clearing first also
  // means no field handler can write into the joint while it is being removed.
  rSimJointInfo* joint = currentJoint_;
  QListWidgetItem* item = currentItem_;
  ClearJointFields();
  controller_->RemoveItem(joint);
  // Closes the gap in the numbering. The controller's own joints get their position as original
  // index, and also as index unless exported; borrowed joints get only the index. An own joint now
  // found at position 1 gets 1, whatever it had before.
  for (int i = 0; i < controller_->JointCount(); ++i) {
    rSimJointInfo* j = controller_->GetJoint(i);
    if (!j) continue;
    if (j->GetOwner() == controller_) {
      j->SetOriginalIndex(i);
      if (!j->IsExported()) j->SetIndex(i);
    } else {
      j->SetIndex(i);
    }
  }
  delete joint;
  // Deleting the item takes it out of the list and may move the selection; the flag keeps that
  // from loading another joint.
  filling_ = true;
  delete item;
  filling_ = false;
  ClearJointFields();
}

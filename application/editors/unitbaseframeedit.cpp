/*
 * A modal window edits the named frames of one export list: name, position, and the node a frame
 * hangs on. SetFrameList binds the list and fills the rows; selecting a row sets currentItem_ and
 * currentFrame_, and ShowCurrentFrame copies that frame into the fields. Edits go straight to the
 * frame through the handlers, so there is no apply or cancel step. A position is either a fixed
 * matrix, shown as text that FixedText builds, or an expression kept as typed and read among the
 * component's variables. The flag updating_ is raised while code fills the widgets, so that the
 * handlers ignore the signals this causes.
 */
#include "editors/unitbaseframeedit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QVBoxLayout>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editors/rexpressionedit.h"
#include "editors/rreferenceedits.h"
#include "local/rxlt.h"
#include "scene/rmathnode.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/resource/rsimresource.h"

namespace {

// A row carries its frame as a bare pointer under this role; FrameOf turns it back into a frame
// after checking it against the list.
constexpr int kFrameRowRole = Qt::UserRole;

QString FrameEditText(const char* key) { return QString::fromUtf8(rxlt(key)); }
QString FrameEditQ(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString FrameEditS(const QString& s) { return rString(s.toUtf8().constData()); }

// The shortest decimal text that reads back to v; "-0" is written "0".
std::string FrameEditShortest(double v) {
  // Minus zero compares equal to zero, so this assignment drops its sign. FixedText negates
  // angles, which turns a plain 0 into -0.
  if (v == 0.0) v = 0.0;
  char buffer[64];
  // The shortest form of a double needs at most 24 characters, so the buffer cannot run out. No
  // terminator is written; the length comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// The numbers are x, y, z and then the turns about x, y and z, multiplied in that order. FixedText
// must deliver its angles in the same order.
std::string FrameEditCompose(const std::array<std::string, 6>& n) {
  return "Tx(" + n[0] + ").Ty(" + n[1] + ").Tz(" + n[2] + ").Rx(" + n[3] + ").Ry(" + n[4] + ").Rz(" + n[5] + ")";
}

// The matrix a position text gives (nothing named), or false.
bool FrameEditEvaluate(const std::string& text, rMatrix& m) {
  try {
    std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(text.c_str(), nullptr));
    const rMatrix* value = tree ? tree->EvaluateAs<rMatrix>() : nullptr;
    // A text may evaluate and still give no matrix, as a plain number does; m is then left
    // untouched, as it is after an exception.
    if (!value) return false;
    m = *value;
    return true;
  } catch (const rMathException&) {
    return false;
  }
}

// The comparison is exact, without a tolerance: FixedText may shorten a number only if not a
// single bit of the placement's value moves. A matrix holding NaN equals nothing, not even itself.
bool FrameEditSame(const rMatrix& a, const rMatrix& b) {
  for (int i = 0; i < 16; ++i)
    if (a.Data()[i] != b.Data()[i]) return false;
  return true;
}

}  // namespace

// EditFrameList runs the window through this replaceable function; the default is the blocking
// loop of QDialog::exec.
std::function<int(QDialog*)> TFormBaseFrameEdit::Exec = [](QDialog* dialog) { return dialog->exec(); };

// Builds a text that reproduces the matrix: first the six numbers in their shortest exact form,
// then each one cut to fewer digits as long as the evaluated text still gives an identical matrix.
rString TFormBaseFrameEdit::FixedText(const rMatrix& m) {
  double x, y, z;
  m.GetPosition(&x, &y, &z);
  // Rx(a)·Ry(b)·Rz(c) = R exactly when Rz(-c)·Ry(-b)·Rx(-a) = Rᵀ, whose
  // Euler angles (Z-Y'-X'') the matrix gives.
  rMatrix t;
  // The transpose covers the rotation part alone; the position has already been read from m.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t(r, c) = m(c, r);
  double ez, ey, ex;
  t.GetEuler(&ez, &ey, &ex);
  // The angles come back negated and in reverse order. For a pure Rz(30) the transpose is Rz(-30),
  // so ez is -30 and the last value becomes 30.
  const double values[6] = {x, y, z, -ex, -ey, -ez};
  std::array<std::string, 6> numbers;
  for (int i = 0; i < 6; ++i) numbers[i] = FrameEditShortest(values[i]);
  const std::string full = FrameEditCompose(numbers);

  // A shorter number stays only where the whole text still gives the very
  // same matrix: an angle read back as 29.999999999999996 is written 30
  // when Rz(30) turns exactly as far.
  rMatrix target;
  // Without a matrix to compare with, no shortening can be verified, so the unshortened text is
  // returned.
  if (!FrameEditEvaluate(full, target)) return rString(full.c_str());
  // Numbers are shortened one after another, and a trial contains the cuts accepted before it. The
  // comparison therefore covers their combined effect, not that of one number alone.
  for (int i = 0; i < 6; ++i) {
    // Seventeen significant digits reproduce a double exactly, so trying more than sixteen could
    // gain nothing.
    for (int digits = 1; digits < 17; ++digits) {
      char buffer[64];
      // Rounded to so many digits, then written as that rounded value is.
      std::snprintf(buffer, sizeof buffer, "%.*g", digits, values[i]);
      // Passing through the rounded value gives a plain notation: 29.999999999999996 with one
      // digit prints as 3e+01, reads back as 30 and is written "30".
      const std::string candidate = FrameEditShortest(std::strtod(buffer, nullptr));
      // Stops once rounding saves no characters. For 12.5 the trials are 10 and 12, which change
      // the matrix; three digits give 12.5 again, and the loop ends.
      if (candidate.size() >= numbers[i].size()) break;
      std::array<std::string, 6> trial = numbers;
      trial[i] = candidate;
      rMatrix m2;
      if (FrameEditEvaluate(FrameEditCompose(trial), m2) && FrameEditSame(m2, target)) {
        numbers[i] = candidate;
        break;
      }
    }
  }
  return rString(FrameEditCompose(numbers).c_str());
}

TFormBaseFrameEdit::TFormBaseFrameEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("FormBaseFrameEdit");
  setWindowTitle(FrameEditText("Frame Editor"));
  resize(412, 220);
  setMinimumSize(400, 220);

  // The space for fixed positions refers to result_, a member of this window, so the destructor
  // takes it out again.
  result_.SetFlag(3);
  ownSpace_.AddVar(&result_);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  list_ = new QListWidget(splitter);
  list_->setObjectName("ListView1");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

  auto* fields = new QWidget(splitter);
  auto* grid = new QGridLayout(fields);
  grid->setContentsMargins(4, 4, 4, 4);
  nameEdit_ = new QLineEdit(fields);
  nameEdit_->setObjectName("NameEdit");
  // The filter reports Enter and the loss of focus, which lead to NameEditExit; typing alone
  // renames nothing.
  nameEdit_->installEventFilter(this);
  posEdit_ = new rExpressionEdit(fields);
  posEdit_->setObjectName("PosEdit");
  parametric_ = new QCheckBox(FrameEditText("Parametric"), fields);
  parametric_->setObjectName("CheckBox1");
  parametric_->setLayoutDirection(Qt::RightToLeft);  // text on the left
  nodeEdit_ = new rPointerVarEdit(fields);
  nodeEdit_->setObjectName("NodePtr");
  nodeEdit_->setMinimumHeight(21);
  newButton_ = new QPushButton(FrameEditText("New"), fields);
  newButton_->setObjectName("Button2");
  deleteButton_ = new QPushButton(FrameEditText("Delete"), fields);
  deleteButton_->setObjectName("Button3");
  grid->addWidget(new QLabel(FrameEditText("Name"), fields), 0, 0);
  grid->addWidget(nameEdit_, 0, 1);
  grid->addWidget(new QLabel(FrameEditText("Position"), fields), 1, 0);
  grid->addWidget(posEdit_, 1, 1);
  grid->addWidget(parametric_, 2, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(nodeEdit_, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(newButton_);
  buttons->addWidget(deleteButton_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);
  splitter->addWidget(list_);
  splitter->addWidget(fields);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({120, 292});

  closeButton_ = new QPushButton(FrameEditText("Close"), this);
  closeButton_->setObjectName("Button1");
  auto* strip = new QHBoxLayout;
  strip->addStretch(1);
  strip->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(strip);
  // Enter in a field commits the field; it never closes the window.
  for (QPushButton* b : {newButton_, deleteButton_, closeButton_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  // The editor is bound before it gets its label, the order that rVariableEdit prescribes.
  // nodeVar_ is the window's own variable, not the frame's; NodePtrEdited carries the choice over.
  nodeEdit_->Associate(&nodeVar_);
  nodeEdit_->SetEditLabel(FrameEditS(FrameEditText("Node")));
  nodeEdit_->SetNameWidth(56);
  nodeEdit_->SetValueWidth(121);

  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListSelectionChanged(); });
  // itemChanged also fires when code sets a row's text or data, which is why such places raise
  // updating_ first.
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ListItemEdited(item); });
  posEdit_->OnChanged = [this](QObject*) { PosEditChanged(); };
  posEdit_->OnVarSpaceNeeded = [this](QObject*) { PosEditVarSpaceNeeded(); };
  // A reason shown for an earlier text goes with the next check.
  posEdit_->OnValidate = [this](QObject*) { posEdit_->setToolTip(QString()); };
  // Unlike toggled, clicked is not emitted by setChecked, so ticking the box from code does not
  // convert the frame.
  connect(parametric_, &QCheckBox::clicked, this, [this] { ParametricClicked(); });
  nodeEdit_->OnEdited = [this](QObject*) { NodePtrEdited(); };
  connect(newButton_, &QPushButton::clicked, this, [this] { NewClicked(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { DeleteClicked(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { CloseClicked(); });

  ShowCurrentFrame();
}

// The child widgets outlive this body and the window's members, since the QWidget base deletes
// them last. Callbacks that capture this, the bound nodeVar_ and the field's variable space must
// therefore be detached here, or a child could reach destroyed members while it goes.
TFormBaseFrameEdit::~TFormBaseFrameEdit() {
  disconnect(list_, nullptr, this, nullptr);
  nameEdit_->removeEventFilter(this);
  posEdit_->OnChanged = nullptr;
  posEdit_->OnVarSpaceNeeded = nullptr;
  posEdit_->OnValidate = nullptr;
  // The field's space dies with the window.
  posEdit_->SetVarSpace(nullptr);
  nodeEdit_->OnEdited = nullptr;
  nodeEdit_->Associate(nullptr);
  ownSpace_.Remove(&result_, false);
}

// The stored pointer is looked up by address and not dereferenced, so a row whose frame has left
// the list yields null instead of a dangling frame.
rSimBaseFrame* TFormBaseFrameEdit::FrameOf(QListWidgetItem* item) const {
  if (!item || !exportList_) return nullptr;
  auto* frame = static_cast<rSimBaseFrame*>(item->data(kFrameRowRole).value<void*>());
  // The row's frame is trusted only while the list still holds it.
  return frame && exportList_->FindItem(frame) >= 0 ? frame : nullptr;
}

rVariableSpace* TFormBaseFrameEdit::ComponentSpace() const {
  rSimResource* component = holder_ ? holder_->GetResource() : nullptr;
  return component ? component->GetVariableSpace() : nullptr;
}

// Accepts a list only if the same object is also a functionality and a base frame list. Both casts
// are tested before anything changes, so a refused list leaves the window as it was.
bool TFormBaseFrameEdit::SetFrameList(rSimExportList* list) {
  auto* holder = dynamic_cast<rFunctionality*>(list);
  auto* frames = dynamic_cast<rSimBaseFrameList*>(list);
  if (!holder || !frames) return false;

  nodeVar_.Set(nullptr);
  nodeVar_.SetSourceResolver(frames->GetNodeResolver());
  nodeEdit_->Associate(&nodeVar_);
  nodeEdit_->SetEditLabel(FrameEditS(FrameEditText("Node")));
  nodeEdit_->SetNameWidth(56);
  nodeEdit_->SetValueWidth(121);

  updating_ = true;
  exportList_ = list;
  frameList_ = frames;
  holder_ = holder;
  // The current row is forgotten before clear() deletes the row objects, as currentItem_ is a
  // plain pointer into them.
  currentItem_ = nullptr;
  currentFrame_ = nullptr;
  list_->clear();
  connected_ = list->IsConnected();
  QString caption = FrameEditText("Frame Editor");
  if (connected_) caption += QStringLiteral(" [") + FrameEditText("Connected") + QStringLiteral("]");
  setWindowTitle(caption);
  // In a connected list the set of frames is fixed: New and Delete are off, while name, position
  // and node stay editable.
  newButton_->setEnabled(!connected_);
  for (int i = 0; i < list->Count(); ++i) {
    auto* frame = dynamic_cast<rSimBaseFrame*>(list->GetItem(i));
    // Frames that the list holds but does not own get no row. NameTaken still counts them, so a
    // name can be refused although no row shows it.
    if (!frame || frame->Owner() != list) continue;
    auto* row = new QListWidgetItem(FrameEditQ(frame->GetName()), list_);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setData(kFrameRowRole, QVariant::fromValue<void*>(frame));
  }
  updating_ = false;
  ShowCurrentFrame();
  return true;
}

// Without a current row and a living frame the fields are disabled but keep their last text.
// Otherwise they are refilled under updating_, so that showing a frame does not write back to it.
void TFormBaseFrameEdit::ShowCurrentFrame() {
  rSimBaseFrame* frame = currentItem_ ? currentFrame_.Get() : nullptr;
  if (!frame) {
    for (QWidget* w : {static_cast<QWidget*>(nameEdit_), static_cast<QWidget*>(posEdit_),
                       static_cast<QWidget*>(parametric_), static_cast<QWidget*>(deleteButton_)})
      w->setEnabled(false);
    nodeEdit_->SetEnabled(false);
    return;
  }
  nameEdit_->setEnabled(true);
  posEdit_->setEnabled(true);
  parametric_->setEnabled(true);
  nodeEdit_->SetEnabled(true);
  deleteButton_->setEnabled(!connected_);
  updating_ = true;
  nameEdit_->setText(FrameEditQ(frame->GetName()));
  if (frame->IsParametric()) {
    posEdit_->SetVarSpace(ComponentSpace());
    posEdit_->SetExpression(FrameEditQ(frame->GetExpression()));
    parametric_->setChecked(true);
  } else {
    posEdit_->SetVarSpace(&ownSpace_);
    // A fixed frame stores just its matrix, so the text is rebuilt from it: after Tx(10).Tx(5) is
    // typed and the row is selected again, the field shows Tx(15).Ty(0).Tz(0).Rx(0).Ry(0).Rz(0).
    posEdit_->SetExpression(FrameEditQ(FixedText(frame->GetPosition())));
    parametric_->setChecked(false);
  }
  nodeVar_.Set(frame->GetNode());
  updating_ = false;
}

void TFormBaseFrameEdit::ListSelectionChanged() {
  if (updating_) return;
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (!selected.isEmpty()) {
    currentItem_ = selected.first();
    currentFrame_ = FrameOf(currentItem_);
  } else {
    currentItem_ = nullptr;
    currentFrame_ = nullptr;
  }
  ShowCurrentFrame();
}

// The frame being renamed is passed as except, so it does not collide with itself; a new frame
// passes null.
bool TFormBaseFrameEdit::NameTaken(const rString& name, const rSimBaseFrame* except) const {
  if (!exportList_) return false;
  for (int i = 0; i < exportList_->Count(); ++i) {
    auto* frame = dynamic_cast<rSimBaseFrame*>(exportList_->GetItem(i));
    if (frame && frame != except && frame->GetName() == name) return true;
  }
  return false;
}

// Returns false only for a name another frame has, and the caller then restores the old text. An
// unchanged name succeeds without a notification, so Enter followed by the loss of focus renames
// once.
bool TFormBaseFrameEdit::Rename(rSimBaseFrame* frame, const QString& text) {
  const rString name = FrameEditS(text);
  if (name == frame->GetName()) return true;
  if (NameTaken(name, frame)) return false;
  frame->SetName(name);
  frame->Notify();
  return true;
}

void TFormBaseFrameEdit::NameEditExit() {
  rSimBaseFrame* frame = currentItem_ ? currentFrame_.Get() : nullptr;
  if (!frame || updating_) return;
  if (!Rename(frame, nameEdit_->text())) {
    nameEdit_->setText(FrameEditQ(frame->GetName()));
    return;
  }
  // Setting the row's text raises itemChanged, which would lead back into ListItemEdited.
  updating_ = true;
  currentItem_->setText(FrameEditQ(frame->GetName()));
  updating_ = false;
}

// Handles a name typed in the list itself. The edited row need not be the current one, so the name
// field follows only when it is.
void TFormBaseFrameEdit::ListItemEdited(QListWidgetItem* item) {
  if (updating_ || !item) return;
  rSimBaseFrame* frame = FrameOf(item);
  if (!frame) return;
  const bool renamed = Rename(frame, item->text());
  updating_ = true;
  if (!renamed) item->setText(FrameEditQ(frame->GetName()));
  if (renamed && item == currentItem_) nameEdit_->setText(FrameEditQ(frame->GetName()));
  updating_ = false;
}

// The matrix is stored before the two notifications, so listeners read the new place. An
// expression is not cleared here; ParametricClicked does that beforehand.
void TFormBaseFrameEdit::PlaceFixed(rSimBaseFrame* frame, const rMatrix& m) {
  frame->SetPosition(m);
  frame->Notify();
  frame->GetChangeEvent().Signal(frame, false);
}

void TFormBaseFrameEdit::ShowPositionError(const rString& reason) {
  posEdit_->Valid = false;
  posEdit_->ErrorMessage = reason;
  posEdit_->MarkRange(0, int(posEdit_->GetExpression().size()), rExpressionEdit::ErrorColor());
  // The cursor is put back without a selection, so that further typing does not replace the marked
  // text.
  QTextCursor c = posEdit_->textCursor();
  c.clearSelection();
  posEdit_->setTextCursor(c);
  posEdit_->setToolTip(FrameEditQ(reason));
}

namespace {
// The frame follows its position expression from now on.
void MakeFrameParametric(rSimBaseFrame* frame, const char* expression) {
  frame->SetPosition(rMatrix());
  frame->SetExpression(expression);
  frame->GetChangeEvent().Signal(frame, false);
}
}  // namespace

// Applies the text on each change the field reports. A parametric frame takes it unevaluated; for
// a fixed one it is evaluated in ownSpace_ and the resulting matrix is stored.
void TFormBaseFrameEdit::PosEditChanged() {
  rSimBaseFrame* frame = currentFrame_.Get();
  if (!frame || updating_) return;
  const QByteArray text = posEdit_->GetExpression().toUtf8();
  if (parametric_->isChecked()) {
    MakeFrameParametric(frame, text.constData());
    return;
  }
  // A fixed text that gives no matrix places the frame at the identity; the
  // field says why.
  rSimResource* component = holder_ ? holder_->GetResource() : nullptr;
  const char* owner = component && component->GetName() ? component->GetName() : "";
  rString reason;
  try {
    std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(text.constData(), &ownSpace_));
    const rMatrix* value = tree ? tree->EvaluateAs<rMatrix>() : nullptr;
    if (value) {
      PlaceFixed(frame, *value);
      return;
    }
    reason = rxlt("%1, frame %2: the position \"%3\" is not a matrix", owner, frame->GetName().c_str(),
                  text.constData());
  } catch (const rMathException& e) {
    reason = rString(rxlt("%1, frame %2: the position \"%3\" does not evaluate", owner, frame->GetName().c_str(),
                          text.constData())) +
             ": " + e.GetError();
  }
  PlaceFixed(frame, rMatrix());
  ShowPositionError(reason);
}

// Turns the field to the component's variables when the expression editor asks for a space. The
// frame itself is untouched here; PosEditChanged and ParametricClicked later go by the ticked box.
void TFormBaseFrameEdit::PosEditVarSpaceNeeded() {
  if (!currentItem_) return;
  // The earlier state is restored rather than false, because the request may arrive while
  // ShowCurrentFrame is still filling the fields.
  const bool was = updating_;
  updating_ = true;
  parametric_->setChecked(true);
  posEdit_->SetVarSpace(ComponentSpace());
  updating_ = was;
}

// Ticking the box keeps the current text as the frame's expression. Clearing it evaluates the text
// once among the component's variables and freezes the result: with L at 100, Tx(L) becomes a
// fixed x of 100 that no longer follows L.
void TFormBaseFrameEdit::ParametricClicked() {
  rSimBaseFrame* frame = currentFrame_.Get();
  if (!frame || updating_) return;
  const QByteArray text = posEdit_->GetExpression().toUtf8();
  if (parametric_->isChecked()) {
    MakeFrameParametric(frame, text.constData());
    posEdit_->SetVarSpace(ComponentSpace());
    return;
  }
  rMatrix position;
  try {
    std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(text.constData(), ComponentSpace()));
    if (const rMatrix* value = tree ? tree->EvaluateAs<rMatrix>() : nullptr) position = *value;
  } catch (const rMathException&) {
    // The expression does not evaluate among the component's parameters:
    // the frame stays parametric.
    updating_ = true;
    // The click has already cleared the box, so it is ticked again to match the unchanged frame.
    parametric_->setChecked(true);
    updating_ = false;
    return;
  }
  // The expression goes before PlaceFixed notifies, so listeners do not meet the new matrix beside
  // the old expression.
  frame->SetExpression("");
  PlaceFixed(frame, position);
  posEdit_->SetVarSpace(&ownSpace_);
}

void TFormBaseFrameEdit::NodePtrEdited() {
  rSimBaseFrame* frame = currentFrame_.Get();
  if (!frame || updating_) return;
  // The node is set and synchronised before the signal, so listeners see the finished change.
  frame->Node().Set(nodeVar_.Get());
  frame->SyncNode();
  frame->GetChangeEvent().Signal(frame, false);
}

void TFormBaseFrameEdit::NewClicked() {
  if (!frameList_ || connected_) return;
  rString name;
  // Takes the first free number: with New1 and New3 present the new frame is New2. The pattern is
  // translated, so the prefix depends on the language.
  for (int n = 1;; ++n) {
    name = rxlt("New%1", std::to_string(n).c_str());
    if (!NameTaken(name, nullptr)) break;
  }
  auto* frame = new rSimBaseFrame;
  frame->SetName(name);
  // The frame gets its holder, node resolver and default node before it enters the list, so the
  // list receives it already resolved.
  frame->Resolve(holder_, frameList_->GetNodeResolver(), exportList_, frameList_->GetDefaultNode());
  frame->SyncNode();
  exportList_->AddItem(frame);

  updating_ = true;
  auto* row = new QListWidgetItem(FrameEditQ(name), list_);
  row->setFlags(row->flags() | Qt::ItemIsEditable);
  row->setData(kFrameRowRole, QVariant::fromValue<void*>(frame));
  // The new row becomes current by hand, without being selected. updating_ keeps the cleared
  // selection from resetting the current frame.
  list_->clearSelection();
  updating_ = false;
  currentItem_ = row;
  currentFrame_ = frame;
  ShowCurrentFrame();
}

void TFormBaseFrameEdit::DeleteClicked() {
  rSimBaseFrame* frame = currentItem_ ? currentFrame_.Get() : nullptr;
  if (!frame || connected_) return;
  QListWidgetItem* row = currentItem_;
  // The current row and frame are let go first, so that nothing triggered by the removal works on
  // them. The frame leaves the list before it is deleted here.
  currentItem_ = nullptr;
  currentFrame_ = nullptr;
  exportList_->RemoveItem(frame);
  delete frame;
  // Deleting a selected row changes the selection, and ListSelectionChanged must not react halfway
  // through.
  updating_ = true;
  delete row;
  updating_ = false;
  ShowCurrentFrame();
}

void TFormBaseFrameEdit::CloseClicked() {
  // Clearing an existing selection runs ListSelectionChanged, which releases the current frame and
  // disables the fields. The result is Accepted because the edits are already in the frames.
  list_->clearSelection();
  done(QDialog::Accepted);
}

bool TFormBaseFrameEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nameEdit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        NameEditExit();
        // Enter is consumed here and does not travel on to the dialog.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Switching windows or opening a menu does not end the edit; the typed name stays in the
      // field uncommitted.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) NameEditExit();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// False means the list was of the wrong kind and no window appeared. True says that the window
// ran, not that something was changed.
bool EditFrameList(QWidget* parent, rSimExportList* list) {
  TFormBaseFrameEdit editor(parent);
  if (!editor.SetFrameList(list)) return false;
  TFormBaseFrameEdit::Exec(&editor);
  return true;
}

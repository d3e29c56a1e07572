/*
 * Builds the small dialog that gives a container a location pattern or takes it away.
 * SetPatternContainer binds the container and fills the kind list; adding turns the chosen row
 * into a pattern through MakePattern and hands it over, removing hands over null. Whether a
 * pattern exists is read from the container itself, so UpdateControls must run after each change
 * to bring the buttons in step. EditPattern binds the container before it starts the modal loop.
 */
#include "editors/unitpatternedit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "local/rxlt.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimpatterncontainer.h"

namespace {
QString PatternEditText(const char* key) { return QString::fromUtf8(rxlt(key)); }
}  // namespace

std::function<int(QDialog*)> TFormPatternEdit::Exec = [](QDialog* dialog) { return dialog->exec(); };

TFormPatternEdit::TFormPatternEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("FormPatternEdit");
  setWindowTitle(PatternEditText("Pattern Editor"));
  resize(335, 132);

  group_ = new QGroupBox(PatternEditText("Pattern"), this);
  group_->setObjectName("Pattern");
  kinds_ = new QComboBox(group_);
  kinds_->setObjectName("PatternComboBox");
  kinds_->setEditable(false);
  addButton_ = new QPushButton(PatternEditText("Add"), group_);
  addButton_->setObjectName("ButtonAdd");
  removeButton_ = new QPushButton(PatternEditText("Remove"), group_);
  removeButton_->setObjectName("ButtonRemove");
  auto* row = new QHBoxLayout(group_);
  row->addWidget(kinds_, 1);
  row->addWidget(addButton_);
  row->addWidget(removeButton_);

  closeButton_ = new QPushButton(PatternEditText("Close"), this);
  closeButton_->setObjectName("ButtonClose");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group_);
  layout->addStretch(1);
  layout->addLayout(bottom);

  // Push buttons in a dialog are auto-default, so Enter would press one of them. With both
  // properties off, Enter neither adds, removes nor closes.
  for (QPushButton* b : {addButton_, removeButton_, closeButton_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  connect(addButton_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveClicked(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  UpdateControls();
}

void TFormPatternEdit::SetPatternContainer(rSimPatternContainer* container) {
  container_ = container;
  kinds_->clear();
  // The row order must match the cases of MakePattern: row 0 here is what case 0 creates.
  kinds_->addItem(PatternEditText("Generic Pattern"));
  kinds_->setCurrentIndex(0);
  UpdateControls();
}

rLocationPattern* TFormPatternEdit::MakePattern(int index) {
  switch (index) {
    case 0:
      return new rGenericPattern;
    default:
      return nullptr;
  }
}

void TFormPatternEdit::AddClicked() {
  // An existing pattern is left alone rather than replaced; it has to be removed first.
  if (!container_ || container_->GetPattern()) return;
  rLocationPattern* pattern = MakePattern(kinds_->currentIndex());
  if (!pattern) return;
  container_->SetPattern(pattern);
  UpdateControls();
}

void TFormPatternEdit::RemoveClicked() {
  if (!container_ || !container_->GetPattern()) return;
  container_->SetPattern(nullptr);
  UpdateControls();
}

void TFormPatternEdit::UpdateControls() {
  const bool has = container_ && container_->GetPattern();
  // Without a container nothing can be added or removed.
  kinds_->setEnabled(container_ && !has);
  addButton_->setEnabled(container_ && !has);
  removeButton_->setEnabled(has);
}

bool EditPattern(QWidget* parent, rSimPatternContainer* container) {
  if (!container) return false;
  TFormPatternEdit editor(parent);
  editor.SetPatternContainer(container);
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Half the size is taken off the centre to get the corner: at 335 by 132 the window starts 167
    // left of and 66 above it.
    editor.move(area.center() - QPoint(editor.width() / 2, editor.height() / 2));
  }
  // The result is ignored because each change has already gone into the container.
  TFormPatternEdit::Exec(&editor);
  return true;
}

/*
 * Edits one value of a domain as text, through a free text field or, for a set domain, a drop-down
 * list. CreateEdit picks the class, Associate then hands the editor its domain, and SetValue and
 * GetValue carry the value. A finished user edit reaches the owner through NotifyChange and
 * OnChange, while SetValue stays silent.
 */
#include "editors/rdomainedit.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "scene/rdomain.h"

namespace {

QString rDomainEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }

rString rDomainEditString(const QString& s) { return rString(s.toUtf8().constData()); }

}  // namespace

// -------------------------------------------------------------------- base ---

rDomainEdit::rDomainEdit(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
}

rDomainEdit* rDomainEdit::CreateEdit(rDomain* domain, QWidget* owner) {
  // The domain only decides the class here; the caller still has to call Associate. Null fails the
  // cast too and gives the text field.
  if (dynamic_cast<rSetDomain*>(domain)) return new rSetDomainEdit(owner);
  return new rSimpleDomainEdit(owner);
}

void rDomainEdit::Associate(rDomain* domain) {
  domain_ = domain;
  Initialize(domain_);
}

void rDomainEdit::NotifyChange() {
  // By value: a handler may reassign the member it was called through.
  NotifyEvent event = OnChange;
  if (event) event(this);
}

// ------------------------------------------------------------------ simple ---

rSimpleDomainEdit::rSimpleDomainEdit(QWidget* owner) : rDomainEdit(owner), edit_(new QLineEdit(this)) {
  edit_->setObjectName("DomainText");
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  resize(edit_->sizeHint());
}

rString rSimpleDomainEdit::GetValue() const { return rDomainEditString(edit_->text()); }

bool rSimpleDomainEdit::SetValue(const rString& value) {
  // A value outside the domain is refused and the field keeps its former text.
  if (!GetDomain() || !GetDomain()->SIsInside(value)) return false;
  edit_->setText(rDomainEditText(value));
  return true;
}

// Text outside the domain stays in the field and notifies nobody.
void rSimpleDomainEdit::Finished() {
  if (GetDomain() && GetDomain()->SIsInside(GetValue())) NotifyChange();
}

// Enter and leaving the field each end an edit, so Enter followed by a focus change notifies twice
// for one value. The events are watched, not consumed.
bool rSimpleDomainEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) Finished();
    } else if (event->type() == QEvent::FocusOut) {
      // Switching windows, a menu or a message box is no end of an edit.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Finished();
    }
  }
  return rDomainEdit::eventFilter(watched, event);
}

void rSimpleDomainEdit::resizeEvent(QResizeEvent* event) {
  rDomainEdit::resizeEvent(event);
  edit_->setGeometry(0, 0, width(), height());
}

// --------------------------------------------------------------------- set ---

rSetDomainEdit::rSetDomainEdit(QWidget* owner) : rDomainEdit(owner), box_(new QComboBox(this)) {
  box_->setObjectName("DomainList");
  box_->setEditable(false);
  setFocusProxy(box_);
  connect(box_, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) NotifyChange();
  });
  resize(box_->sizeHint());
}

void rSetDomainEdit::Initialize(rDomain* domain) {
  // Clearing the box and adding its first entry both change the current index; filling_ keeps that
  // from being reported as a user's choice.
  filling_ = true;
  box_->clear();
  if (auto* set = dynamic_cast<rSetDomain*>(domain)) {
    const int count = set->GetCount();
    for (int i = 0; i < count; ++i) box_->addItem(rDomainEditText(set->SGetValueAtIndex(i)));
    box_->setCurrentIndex(count > 0 ? 0 : -1);
  }
  filling_ = false;
}

rString rSetDomainEdit::GetValue() const {
  return box_->currentIndex() < 0 ? rString() : rDomainEditString(box_->currentText());
}

bool rSetDomainEdit::SetValue(const rString& value) {
  // The match is exact, case included: "Red" does not find an entry "red", and the selection then
  // stays as it was.
  const int index = box_->findText(rDomainEditText(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return false;
  filling_ = true;
  box_->setCurrentIndex(index);
  filling_ = false;
  return true;
}

void rSetDomainEdit::resizeEvent(QResizeEvent* event) {
  rDomainEdit::resizeEvent(event);
  box_->setGeometry(0, 0, width(), height());
}

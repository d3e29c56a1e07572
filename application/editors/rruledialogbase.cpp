/*
 * Builds the shared row of label and drop-down list, and supplies the helpers with which rule
 * dialogs edit a tree widget's cells in place. A user's pick, or a call to Choose, ends in the
 * subclass's ComboBoxChange. For cell editing, CellAt turns a viewport x into a cell, ShowKeyField
 * lays the text field over it and KeyFieldKeyDown ends the edit. EditWatch brackets an edit by
 * comparing the variable's written text before and after.
 */
#include "editors/rruledialogbase.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <algorithm>

#include "commands/rcommander.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rvariable.h"

rRuleChooserBase::rRuleChooserBase(QWidget* owner) : rVariableEdit(owner) {
  setFixedHeight(21);
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_ = new QComboBox(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(label_);
  row->addWidget(list_, 1);
  // QComboBox emits activated for a user's pick only, not for setCurrentIndex, so filling or
  // restoring the list never runs the handler.
  connect(list_, &QComboBox::activated, this, [this](int) { ComboBoxChange(); });
}

// The two vectors run in parallel: index i is the same kind in both, so they must grow together.
void rRuleChooserBase::AddRuleKind(const char* display, const char* className) {
  displayNames_.emplace_back(rxlt(display));
  classNames_.emplace_back(className);
}

rString rRuleChooserBase::GetRuleNameByClass(const char* className) const {
  for (size_t i = 0; i < classNames_.size(); ++i)
    if (className && classNames_[i] == className) return displayNames_[i];
  return rString();
}

void rRuleChooserBase::ShowRuleDialog(QWidget* dialog) {
  // The modality of a shown window cannot change; one already open (its
  // rule chosen again) keeps the one it was shown with.
  if (!dialog->isVisible()) {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal dialog that is itself the active one does not count as a host window.
    dialog->setWindowModality(modal && modal != dialog ? Qt::ApplicationModal : Qt::NonModal);
  }
  dialog->show();
  dialog->raise();
}

// The blocker covers the list's own signals until the function returns, so listeners do not see
// the index change.
void rRuleChooserBase::SelectSilently(int index) {
  const QSignalBlocker block(list_);
  list_->setCurrentIndex(index);
}

void rRuleChooserBase::Choose(int index) {
  SelectSilently(index);
  ComboBoxChange();
}

void rRuleChooserBase::SetLevel(int level) {
  level_ = level;
  label_->setVisible(level <= 0);
  // Inside a dialog's cell the list starts at the cell's edge.
  if (layout()) layout()->setContentsMargins(level <= 0 ? 8 : 0, 0, 0, 0);
}

void rRuleChooserBase::SetLabelText(const char* text) {
  label_->setText(QString::fromUtf8(text ? text : ""));
  CalcWidths();
}

// The 16 covers the row's left margin of 8 and 8 of slack. A label hint of 50 asks for a name
// width of 66, from which DimChange gives the label 58.
void rRuleChooserBase::CalcWidths() {
  SetMinNameWidth(label_->sizeHint().width() + 16);
  SetMinValueWidth(list_->sizeHint().width());
}

void rRuleChooserBase::DimChange() {
  // The list takes what the label leaves (as wide as ValueWidth in a panel
  // row of NameWidth + ValueWidth).
  label_->setFixedWidth(std::max(0, GetNameWidth() - 8));
}

namespace rRuleDialogKit {

void StyleRuleList(QTreeWidget* list) {
  list->setObjectName("ListViewRules");
  list->setMinimumSize(200, 100);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->header()->setStretchLastSection(false);
  QPalette menu = list->palette();
  menu.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
  list->setPalette(menu);
}

QLineEdit* MakeKeyField(QWidget* viewport, QObject* filter) {
  auto* field = new QLineEdit(viewport);
  field->setObjectName("EditField");
  QPalette info = field->palette();
  info.setColor(QPalette::Base, QColor(255, 255, 225));
  field->setPalette(info);
  field->hide();
  field->installEventFilter(filter);
  return field;
}

// Items are matched by the row number stored in column 0, not by their position in the list; if
// two carry the same number, the later one wins.
QTreeWidgetItem* ItemOfRow(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == row) item = list->topLevelItem(i);
  return item;
}

void ClickCell(QTreeWidget* list, int row, int column) {
  QTreeWidgetItem* item = ItemOfRow(list, row);
  if (!item) return;
  list->setCurrentItem(item);
  QHeaderView* header = list->header();
  // The column is a logical index here. Past the last one, x lands 10 pixels right of the
  // sections: length 300 scrolled by 40 gives 270.
  const int x = column < header->count()
                    ? header->sectionViewportPosition(column) + header->sectionSize(column) / 2
                    : header->length() - header->offset() + 10;
  const QPointF at(x, list->visualItemRect(item).center().y());
  QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  QApplication::sendEvent(list->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &release);
}

// Walks the visible columns in visual order, summing right edges; an x on an edge belongs to the
// next column. With widths 100 and 80 scrolled by 20, the edges are 80 and 160, so x = 80 gives
// column 1, left 80. Right of all columns, column stays -1 but top is still set.
Cell CellAt(QTreeWidget* list, int row, int x) {
  Cell cell;
  QTreeWidgetItem* item = row >= 0 ? ItemOfRow(list, row) : nullptr;
  if (!item) return cell;
  QHeaderView* header = list->header();
  int sum = -header->offset();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (header->isSectionHidden(logical)) continue;
    sum += header->sectionSize(logical);
    if (sum > x) {
      cell.column = visual;
      cell.width = header->sectionSize(logical);
      cell.left = sum - cell.width;
      break;
    }
  }
  cell.top = list->visualItemRect(item).top();
  return cell;
}

void ShowKeyField(QLineEdit* field, const QString& text, const Cell& cell) {
  field->setText(text);
  // Insets the field by 2 pixels on both sides; the clamp keeps a very narrow column from giving a
  // negative width.
  field->setGeometry(cell.left + 2, cell.top + 2, std::max(0, cell.width - 4), field->sizeHint().height());
  field->show();
  field->raise();
  field->setFocus();
}

bool KeyFieldKeyDown(QLineEdit* field, int key, const std::function<void()>& store) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Hidden before store runs, so the field is already gone if store rebuilds the list; hiding
    // keeps its text readable.
    field->hide();
    store();
    return true;
  }
  if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
    field->hide();
    return true;
  }
  return false;
}

int PressedKey(QEvent* event) {
  // The type test must come first, as the cast is valid for key events only.
  return event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
}

}  // namespace rRuleDialogKit

namespace {

std::string RuleVariableImage(rVariable* variable) {
  rMemoryStream text;
  variable->WriteValue(&text);
  variable->WriteContent(&text);
  return text.GetText();
}

}  // namespace

// Without a commander the variable is dropped too, so the destructor need test only the variable.
// Create the watch before the edit; the variable must outlive it.
rRuleDialogKit::EditWatch::EditWatch(rCommander* commander, rVariable* variable)
    : commander_(commander), variable_(commander ? variable : nullptr) {
  if (variable_) before_ = RuleVariableImage(variable_);
}

rRuleDialogKit::EditWatch::~EditWatch() {
  // Only the end state counts: a value changed and put back within one watch marks nothing.
  if (variable_ && RuleVariableImage(variable_) != before_) commander_->GetManager().SetWorldModified();
}

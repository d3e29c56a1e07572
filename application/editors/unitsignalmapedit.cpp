/*
 * Shows a signal map's entries as rows of port and signal, and lets the user add, remove and
 * change them. Edits go straight into the bound map, and the cells are then rewritten from it, so
 * a refused edit simply shows the stored value again. Rows are sorted by port, so each carries the
 * index of its map entry instead of relying on its list position. SetSignalMap must bind a map
 * before the commands do anything. The filling_ flag mutes the list's handlers while code changes
 * rows, and a null currentItem_ mutes the port and signal fields.
 */
#include "editors/unitsignalmapedit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>

#include "editors/rdomainedit.h"
#include "local/rxlt.h"
#include "scene/rpointerresolver.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsimsignalmap.h"

namespace {

// Column 0 of a row holds its map entry index under this role. The index differs from the row
// position: with entry 0 on port 5 and entry 1 on port 2, entry 1 is listed first.
constexpr int kSignalMapEntryRole = Qt::UserRole;

QString SignalMapText(const char* key) { return QString::fromUtf8(rxlt(key)); }
QString SignalMapQ(const rString& s) { return QString::fromUtf8(s.c_str()); }
QString SignalMapPortText(int port) { return QString::number(port); }

// The resolver hands its objects out as behaviours (a signal is one first).
rSimSignal* SignalMapSignalOf(void* object) {
  // A void pointer may only be cast back to the type it was made from, so it goes through
  // rFunctionality first. The dynamic_cast then gives null for a behaviour that is not a signal.
  return object ? dynamic_cast<rSimSignal*>(static_cast<rFunctionality*>(object)) : nullptr;
}

// Rows ordered by the port of their entry, read from the map.
class SignalMapRow : public QTreeWidgetItem {
public:
  explicit SignalMapRow(TFormSignalMapEdit* editor) : editor_(editor) {}
  // The comparison reads ports from the map, not the cell text, so ports sort as numbers: 2 comes
  // before 10, where text order would reverse them.
  bool operator<(const QTreeWidgetItem& other) const override {
    rSimSignalMap* map = editor_->GetSignalMap();
    if (!map) return false;
    const int a = PortOf(map, this), b = PortOf(map, &other);
    return a < b;
  }

private:
  static int PortOf(rSimSignalMap* map, const QTreeWidgetItem* item) {
    const int entry = TFormSignalMapEdit::EntryOf(item);
    // An entry index outside the map gets INT_MAX and so sorts behind the real ports.
    return entry >= 0 && entry < map->GetFieldCount() ? map->GetFieldPort(entry) : INT_MAX;
  }
  TFormSignalMapEdit* editor_;
};

}  // namespace

// The modal loop sits behind a replaceable callable; EditSignalMap goes through it and ignores the
// result.
std::function<int(QDialog*)> TFormSignalMapEdit::Exec = [](QDialog* dialog) { return dialog->exec(); };

TFormSignalMapEdit::TFormSignalMapEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("FormSignalMapEdit");
  resize(440, 213);

  list_ = new QTreeWidget(this);
  list_->setObjectName("SignalList");
  list_->setColumnCount(2);
  list_->setHeaderLabels({SignalMapText("Port"), SignalMapText("Signal")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);

  auto* portLabel = new QLabel(SignalMapText("Port"), this);
  portEdit_ = new QLineEdit(this);
  portEdit_->setObjectName("edPort");
  // The filter sees Enter and focus loss before the line edit does; eventFilter turns both into a
  // port commit.
  portEdit_->installEventFilter(this);
  auto* signalLabel = new QLabel(SignalMapText("Signal"), this);
  signalEdit_ = new rSetDomainEdit(this);
  signalEdit_->setObjectName("SignalPtr");
  signalEdit_->setMinimumHeight(21);
  addButton_ = new QPushButton(SignalMapText("Add"), this);
  addButton_->setObjectName("btnAdd");
  removeButton_ = new QPushButton(SignalMapText("Remove"), this);
  removeButton_->setObjectName("btnRemove");
  closeButton_ = new QPushButton(SignalMapText("Close"), this);
  closeButton_->setObjectName("btnClose");

  auto* fields = new QVBoxLayout;
  fields->addWidget(portLabel);
  fields->addWidget(portEdit_);
  fields->addWidget(signalLabel);
  fields->addWidget(signalEdit_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  fields->addLayout(buttons);
  fields->addStretch(1);
  fields->addWidget(closeButton_, 0, Qt::AlignRight);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(fields);

  // Enter in a field commits the field; it never closes the window.
  for (QPushButton* b : {addButton_, removeButton_, closeButton_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    ItemEdited(item, column);
  });
  signalEdit_->OnChange = [this](QObject*) { SignalChanged(); };
  connect(addButton_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveClicked(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  setWindowTitle(SignalMapText("Signal map %1"));
  SetFieldsEnabled(false);
  addButton_->setEnabled(false);
}

TFormSignalMapEdit::~TFormSignalMapEdit() {
  // The list's signals must not reach handlers of a half-destroyed window.
  disconnect(list_, nullptr, this, nullptr);
  // The child widgets are deleted by the base class destructor, after this class's own members are
  // gone, so the filter and the callback are detached here first.
  portEdit_->removeEventFilter(this);
  signalEdit_->OnChange = nullptr;
}

// Gives -1 for a null item, which the callers' range checks reject.
int TFormSignalMapEdit::EntryOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kSignalMapEntryRole).toInt() : -1;
}

// Reads a leading whole number and ignores what follows it: " 12abc" gives 12 and "-3" gives -3,
// while text without a leading number gives 0. The result is not checked against the map; PortFree
// does that.
int TFormSignalMapEdit::ReadPort(const QString& text) {
  int i = 0;
  const int n = int(text.size());
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // isDigit also accepts digits of other scripts, which the arithmetic below cannot convert, hence
  // the ASCII limit.
  if (i >= n || !text[i].isDigit() || text[i].unicode() > 127) return 0;
  long long value = 0;
  for (; i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    // Holding the value at INT_MAX + 1 keeps long input from overflowing, however many digits
    // follow. "99999999999" ends as INT_MAX, and the same with a minus sign as exactly INT_MIN.
    if (value > INT_MAX) value = (long long)INT_MAX + 1;  // saturates: no port
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

// A port is free when it lies in 0..GetPortCount() - 1 and no entry other than the given one uses
// it. With ports 0 and 2 taken by entries 0 and 1, port 2 is free for entry 1 but not for entry 0.
// Pass -1 to test against all entries.
bool TFormSignalMapEdit::PortFree(int port, int entry) const {
  if (!map_ || port < 0 || port >= map_->GetPortCount()) return false;
  for (int i = 0; i < map_->GetFieldCount(); ++i)
    if (i != entry && map_->GetFieldPort(i) == port) return false;
  return true;
}

// Returns an empty string when the entry is out of range, has no signal, or the map has no
// resolver.
rString TFormSignalMapEdit::SignalName(int entry) const {
  if (!map_ || entry < 0 || entry >= map_->GetFieldCount()) return rString();
  rSimSignal* signal = map_->GetFieldSignal(entry)->Get();
  rPointerResolver* resolver = map_->GetSignalResolver();
  if (!signal || !resolver) return rString();
  // The upcast matches the rFunctionality pointer that SignalMapSignalOf expects when it casts
  // back.
  return resolver->MakeReference(static_cast<rFunctionality*>(signal));
}

// Takes the first non-null object in the resolver's order. It comes back untyped, so the caller
// must still check that it is a signal.
void* TFormSignalMapEdit::FirstSignal() const {
  rPointerResolver* resolver = map_ ? map_->GetSignalResolver() : nullptr;
  if (!resolver) return nullptr;
  for (auto it = resolver->Begin(), end = resolver->End(); it != end; ++it)
    if (void* p = it->GetPointer()) return p;
  return nullptr;
}

// Rewrites a row from the map, so call it after the map has changed. The map must be bound and the
// entry valid.
void TFormSignalMapEdit::SetEntry(QTreeWidgetItem* item, int entry) {
  // The old flag is restored rather than cleared because this also runs inside AddRow and
  // SetSignalMap; a plain false would wake the handlers halfway through their work.
  const bool was = filling_;
  filling_ = true;
  item->setData(0, kSignalMapEntryRole, entry);
  item->setText(0, SignalMapPortText(map_->GetFieldPort(entry)));
  item->setText(1, SignalMapQ(SignalName(entry)));
  filling_ = was;
}

QTreeWidgetItem* TFormSignalMapEdit::AddRow(int entry) {
  auto* item = new SignalMapRow(this);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  const bool was = filling_;
  filling_ = true;
  list_->addTopLevelItem(item);
  SetEntry(item, entry);
  filling_ = was;
  return item;
}

// Sorting moves rows but keeps the item objects, so currentItem_ and currentEntry_ stay valid
// across it.
void TFormSignalMapEdit::Resort() {
  const bool was = filling_;
  filling_ = true;
  list_->sortItems(0, Qt::AscendingOrder);
  filling_ = was;
}

void TFormSignalMapEdit::SetFieldsEnabled(bool on) {
  portEdit_->setEnabled(on);
  signalEdit_->setEnabled(on);
  removeButton_->setEnabled(on);
}

// Adding needs a port to spare: a map with 4 ports and 4 entries turns the button off. With
// needSignal, the resolver must also offer at least one object.
void TFormSignalMapEdit::UpdateAddButton(bool needSignal) {
  const bool room = map_ && map_->GetFieldCount() < map_->GetPortCount();
  addButton_->setEnabled(room && (!needSignal || FirstSignal()));
}

// Binds the window to a map, or empties it for null. The current row is forgotten before the list
// is cleared, since clearing deletes the items it points to.
void TFormSignalMapEdit::SetSignalMap(rSimSignalMap* map) {
  filling_ = true;
  const char* name = map ? map->GetName() : nullptr;
  setWindowTitle(QString::fromUtf8(rxlt("Signal map %1", name ? name : "")));
  currentItem_ = nullptr;
  currentEntry_ = -1;
  list_->clear();
  domain_.SetResolver(map ? map->GetSignalResolver() : nullptr);
  map_ = map;
  if (map_)
    for (int i = 0; i < map_->GetFieldCount(); ++i) AddRow(i);
  Resort();
  // With currentItem_ already null, a change reported by the signal field here is ignored by
  // SignalChanged.
  signalEdit_->Associate(nullptr);
  portEdit_->clear();
  filling_ = false;
  UpdateAddButton(true);
  SetFieldsEnabled(false);
}

void TFormSignalMapEdit::SelectionChanged() {
  if (filling_) return;
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
  if (item) {
    currentItem_ = item;
    currentEntry_ = EntryOf(item);
    signalEdit_->Associate(&domain_);
    portEdit_->setText(SignalMapPortText(map_->GetFieldPort(currentEntry_)));
    // Showing the entry's signal must not write it back.
    const rString name = SignalName(currentEntry_);
    if (!name.IsEmpty()) {
      // SignalChanged returns at once while currentItem_ is null, so setting the value cannot
      // reach the map; the row becomes current again right after.
      currentItem_ = nullptr;
      signalEdit_->SetValue(name);
      currentItem_ = item;
    }
    SetFieldsEnabled(true);
  } else if (currentItem_) {
    currentItem_ = nullptr;
    currentEntry_ = -1;
    SetFieldsEnabled(false);
  }
}

// Resolves the field's text to a signal and stores it in the current entry. Text that resolves to
// nothing, or to something other than a signal, leaves the map as it was.
void TFormSignalMapEdit::SignalChanged() {
  if (!currentItem_ || !map_ || currentEntry_ < 0 || currentEntry_ >= map_->GetFieldCount()) return;
  const rString value = signalEdit_->GetValue();
  rPointerResolver* resolver = map_->GetSignalResolver();
  rSimSignal* signal = resolver ? SignalMapSignalOf(resolver->ResolveReference(value.c_str())) : nullptr;
  // Only a signal the map may take is stored; the row says what the map holds.
  if (!signal) return;
  *map_->GetFieldSignal(currentEntry_) = signal;
  const bool was = filling_;
  filling_ = true;
  currentItem_->setText(1, SignalMapQ(SignalName(currentEntry_)));
  filling_ = was;
}

// Handles a port typed into the list itself. Changes made by code are skipped through filling_,
// and column 1 is never read back.
void TFormSignalMapEdit::ItemEdited(QTreeWidgetItem* item, int column) {
  if (filling_ || !item || column != 0 || !map_) return;
  const int entry = EntryOf(item);
  if (entry < 0 || entry >= map_->GetFieldCount()) return;
  const int port = ReadPort(item->text(0));
  if (PortFree(port, entry)) map_->SetFieldPort(entry, port);
  // Refused: the present port comes back; taken: written as a plain number.
  SetEntry(item, entry);
  // The port field shows the same entry when its row is current, so it has to follow the edit.
  if (item == currentItem_) portEdit_->setText(SignalMapPortText(map_->GetFieldPort(entry)));
  Resort();
}

// Commits the port field to the current entry, on Enter or when focus leaves. A taken or
// out-of-range port is dropped and the stored one is shown again.
void TFormSignalMapEdit::PortEditExit() {
  if (!currentItem_ || !map_ || currentEntry_ < 0 || currentEntry_ >= map_->GetFieldCount()) return;
  const int port = ReadPort(portEdit_->text());
  if (PortFree(port, currentEntry_)) map_->SetFieldPort(currentEntry_, port);
  portEdit_->setText(SignalMapPortText(map_->GetFieldPort(currentEntry_)));
  SetEntry(currentItem_, currentEntry_);
  Resort();
}

// Adds an entry on the lowest free port: with ports 0, 1 and 3 in use it takes 2. The search
// passes -1, as the new entry does not exist yet.
void TFormSignalMapEdit::AddClicked() {
  if (!map_ || map_->GetFieldCount() >= map_->GetPortCount()) return;
  int port = 0;
  while (port < map_->GetPortCount() && !PortFree(port, -1)) ++port;
  if (port >= map_->GetPortCount()) return;
  const int entry = map_->AddField(port);
  if (entry < 0) return;
  // The signal is stored before AddRow, which reads the row's text from the map.
  if (rSimSignal* signal = SignalMapSignalOf(FirstSignal())) *map_->GetFieldSignal(entry) = signal;
  QTreeWidgetItem* item = AddRow(entry);
  Resort();
  UpdateAddButton(true);
  // Selecting the new row runs SelectionChanged, which loads the fields and enables them.
  list_->setCurrentItem(item);
  item->setSelected(true);
}

void TFormSignalMapEdit::RemoveClicked() {
  if (!currentItem_ || !map_ || currentEntry_ < 0 || currentEntry_ >= map_->GetFieldCount()) return;
  const int removed = currentEntry_;
  QTreeWidgetItem* item = currentItem_;
  map_->RemoveField(removed);
  // Until the rows are renumbered and the item is deleted, indexes and map disagree, so selection
  // changes must not be acted on.
  filling_ = true;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    const int entry = EntryOf(row);
    // Entries behind the removed one move down by one: after removing entry 1 of 0 to 3, the rows
    // for 2 and 3 become 1 and 2.
    if (entry > removed) row->setData(0, kSignalMapEntryRole, entry - 1);
  }
  // Cleared before the delete, so that nothing can reach the row through a dangling pointer.
  currentItem_ = nullptr;
  currentEntry_ = -1;
  delete item;
  // Nothing is current after a removal: the row the list would move to
  // stays unselected, so a click on it selects it.
  list_->setCurrentItem(nullptr);
  list_->clearSelection();
  filling_ = false;
  SetFieldsEnabled(false);
  UpdateAddButton(false);
}

bool TFormSignalMapEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == portEdit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        PortEditExit();
        return true;  // Enter stores the port and does not close the window
      }
    } else if (event->type() == QEvent::FocusOut) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Switching to another window or opening a popup such as the context menu does not count as
      // leaving the field, so a half-typed port stays as it is.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) PortEditExit();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Returns false without showing anything for a null map, and otherwise true however the window was
// closed, since edits are already in the map by then.
bool EditSignalMap(QWidget* parent, rSimSignalMap* map) {
  if (!map) return false;
  TFormSignalMapEdit editor(parent);
  editor.SetSignalMap(map);
  TFormSignalMapEdit::Exec(&editor);
  return true;
}

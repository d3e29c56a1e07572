/*
 * Lets the user edit the ports of one simulation behaviour in a modal window: a port's name, its
 * type bits and the port of another behaviour it is linked to. SetFunctionality starts a session,
 * RefreshConnections rebuilds the port list, and ShowConnection copies the chosen port into the
 * controls. From there the handlers write each change straight into the port held in current_, so
 * there is nothing to apply or take back at closing. A link is stored at both of its ends, so
 * handlers that change one must keep both ends in step. Code that fills controls has to keep the
 * edit handlers quiet, by signal blockers or updating_.
 */
#include "editors/rconnectioneditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/robjectpickers.h"
#include "local/rxlt.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rsimvariablecreator.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Item data role under which a list row keeps the pointer to its port. The row does not own the
// port, so rows must be rebuilt once ports are removed.
constexpr int kConnectionRole = Qt::UserRole + 1;
// The three bits form one choice: the capacity handler clears them together before it sets one.
constexpr unsigned kCapacityBits = rSimConnection::LeadingEdge | rSimConnection::Origin | rSimConnection::TrailingEdge;

QString ConnEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }
QString ConnEditXlt(const char* key) { return QString::fromUtf8(rxlt(key)); }

// The entry of the capacity list that shows the bits: -1 unless exactly one
// of the three capacity bits is set.
int ConnEditCapacityEntry(unsigned type) {
  // Masking first drops Input, Output and Physical, so LeadingEdge with Input still gives 0.
  // LeadingEdge together with Origin matches no case and gives -1, as does a type without a
  // capacity bit.
  switch (type & kCapacityBits) {
    case rSimConnection::LeadingEdge:
      return 0;
    case rSimConnection::Origin:
      return 1;
    case rSimConnection::TrailingEdge:
      return 2;
    default:
      return -1;
  }
}

// The port of a behaviour that a link names by its Id: an external port,
// or, for a behaviour with internal ports (a flow proxy numbers them after
// the external ones), an internal one. None when there is no such port.
rSimConnection* ConnEditPortById(rFunctionality* f, std::uint16_t id) {
  // GetConnection on a behaviour looks up one of its ports, while GetConnection on a port answers
  // the behaviour at the other end. The external port is tried first, so it wins if both lookups
  // would answer.
  if (rSimConnection* c = f->GetConnection(id)) return c;
  return f->SupportsInternalConnections() ? f->GetInternalConnection(id) : nullptr;
}

// Clears the link a port holds at its far end: the peer's port at the
// stored index gets no peer and port -1. The peer may have no such port.
void ConnEditClearFarEnd(rSimConnection* c) {
  // A null port and a port without a peer are both accepted and leave everything as it is, so
  // callers need not test for a link first.
  if (!c) return;
  // Peer and port index are read from the near end, so this must run before that end is relinked
  // or unlinked; afterwards the old far end can no longer be found.
  rFunctionality* peer = c->GetConnection();
  if (!peer) return;
  if (rSimConnection* far = ConnEditPortById(peer, c->GetPort())) {
    far->SetConnection(nullptr, nullptr);
    // Port -1 is stored as 65535 in the 16-bit field; ShowConnection turns that value back into
    // "no selection".
    far->SetPortA(std::uint16_t(-1));
  }
}

// Clears the near end only. Call ConnEditClearFarEnd first, since it needs the peer and port that
// are erased here.
void ConnEditUnlink(rSimConnection* c) {
  c->SetConnection(nullptr, nullptr);
  c->SetPortA(std::uint16_t(-1));
}

}  // namespace

// ------------------------------------------------------------------ window ---

TFormConnectionEdit::TFormConnectionEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormConnectionEdit"));
  setWindowTitle(ConnEditXlt("Connection Editor"));
  setModal(true);
  resize(314, 407);

  // Connections
  auto* connections = new QGroupBox(ConnEditXlt("Connections"), this);
  connections->setObjectName(QStringLiteral("Connections"));
  list_ = new QTreeWidget(connections);
  list_->setObjectName(QStringLiteral("ListViewConnections"));
  list_->setRootIsDecorated(false);
  list_->setColumnCount(1);
  list_->setHeaderLabels({ConnEditXlt("Name")});
  list_->header()->setStretchLastSection(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The old row is handled before the new one: deselecting disables Delete and selecting enables
  // it again, so the reverse order would leave Delete disabled after each change of row.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (before && before != now) ListViewConnectionsSelectItem(before, false);
    if (now) ListViewConnectionsSelectItem(now, true);
  });
  auto* connectionsLayout = new QVBoxLayout(connections);
  connectionsLayout->addWidget(list_);

  // Connection Attributes
  attributes_ = new QGroupBox(ConnEditXlt("Connection Attributes"), this);
  attributes_->setObjectName(QStringLiteral("GroupBoxAttributes"));
  auto* nameLabel = new QLabel(ConnEditXlt("Name"), attributes_);
  nameLabel->setObjectName(QStringLiteral("Label1"));
  editName_ = new QLineEdit(attributes_);
  editName_->setObjectName(QStringLiteral("EditName"));
  // textChanged also fires when the program sets the text, unlike the clicked and activated
  // signals used for the other controls; EditNameChange therefore tests updating_.
  connect(editName_, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
  // Builds a check box wired to a member handler. It listens to clicked, which setChecked does not
  // emit, so ShowConnection can set the boxes without changing the port's type.
  auto makeCheck = [this](const char* name, const char* caption, void (TFormConnectionEdit::*handler)()) {
    auto* box = new QCheckBox(ConnEditXlt(caption), attributes_);
    box->setObjectName(QString::fromLatin1(name));
    box->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    connect(box, &QCheckBox::clicked, this, [this, handler] { (this->*handler)(); });
    return box;
  };
  checkInput_ = makeCheck("CheckBoxInput", "Input", &TFormConnectionEdit::CheckBoxInputClick);
  checkOutput_ = makeCheck("CheckBoxOutput", "Output", &TFormConnectionEdit::CheckBoxOutputClick);
  checkPhysical_ = makeCheck("CheckBoxPhysical", "Physical", &TFormConnectionEdit::CheckBoxPhysicalClick);
  auto* capacityLabel = new QLabel(ConnEditXlt("Capacity test at"), attributes_);
  capacityLabel->setObjectName(QStringLiteral("Label2"));
  capacity_ = new QComboBox(attributes_);
  capacity_->setObjectName(QStringLiteral("ComboBoxCapacityTest"));
  // activated comes from a user's choice and not from setCurrentIndex, so filling the list does
  // not write to the port.
  connect(capacity_, &QComboBox::activated, this, [this] { ComboBoxCapacityTestChange(); });
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(editName_, 1);
  auto* checkRow = new QHBoxLayout;
  checkRow->addWidget(checkInput_);
  checkRow->addWidget(checkOutput_);
  checkRow->addWidget(checkPhysical_);
  checkRow->addStretch(1);
  auto* capacityRow = new QHBoxLayout;
  capacityRow->addWidget(capacityLabel);
  capacityRow->addWidget(capacity_, 1);
  auto* attributesLayout = new QVBoxLayout(attributes_);
  attributesLayout->addLayout(nameRow);
  attributesLayout->addLayout(checkRow);
  attributesLayout->addLayout(capacityRow);

  // Connected To
  auto* connectedTo = new QGroupBox(ConnEditXlt("Connected To"), this);
  connectedTo->setObjectName(QStringLiteral("ConnectionAttributes"));
  auto* functionalityLabel = new QLabel(ConnEditXlt("Functionality"), connectedTo);
  functionalityLabel->setObjectName(QStringLiteral("Functionality"));
  picker_ = new rFunctionalityCombobox(connectedTo);
  picker_->setObjectName(QStringLiteral("FunctionalityCombobox"));
  // Choosing a behaviour only offers its ports; the link itself is made once a port is picked in
  // PortComboBoxChange.
  picker_->OnFunctionalityChanged = [this](QObject*) { FunctionalityComboboxFunctionalityChanged(); };
  auto* portLabel = new QLabel(ConnEditXlt("Port"), connectedTo);
  portLabel->setObjectName(QStringLiteral("Port"));
  portCombo_ = new QComboBox(connectedTo);
  portCombo_->setObjectName(QStringLiteral("PortComboBox"));
  connect(portCombo_, &QComboBox::activated, this, [this] { PortComboBoxChange(); });
  auto* connectedLayout = new QGridLayout(connectedTo);
  connectedLayout->addWidget(functionalityLabel, 0, 0);
  connectedLayout->addWidget(picker_, 0, 1);
  connectedLayout->addWidget(portLabel, 1, 0);
  connectedLayout->addWidget(portCombo_, 1, 1);
  connectedLayout->setColumnStretch(1, 1);

  closeButton_ = new QPushButton(ConnEditXlt("Close"), this);
  closeButton_->setObjectName(QStringLiteral("ButtonClose"));
  // A push button in a dialog is auto-default unless told otherwise, and Enter in the name field
  // would then press Close.
  closeButton_->setAutoDefault(false);
  connect(closeButton_, &QPushButton::clicked, this, [this] { done(1); });
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(closeButton_);

  // The list's popup menu.
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenuDynamic"));
  addAction_ = popup_->addAction(ConnEditXlt("Add"));
  addAction_->setObjectName(QStringLiteral("AddConnection"));
  connect(addAction_, &QAction::triggered, this, [this] { AddConnectionClick(); });
  deleteAction_ = popup_->addAction(ConnEditXlt("Delete"));
  deleteAction_->setObjectName(QStringLiteral("DeleteConnection"));
  connect(deleteAction_, &QAction::triggered, this, [this] { DeleteConnectionClick(); });
  popup_->addSeparator();
  displayMenu_ = popup_->addMenu(ConnEditXlt("Display "));
  displayMenu_->setObjectName(QStringLiteral("DisplayType"));
  displayMenu_->menuAction()->setObjectName(QStringLiteral("DisplayType"));
  externalAction_ = displayMenu_->addAction(ConnEditXlt("External"));
  externalAction_->setObjectName(QStringLiteral("External1"));
  internalAction_ = displayMenu_->addAction(ConnEditXlt("Internal"));
  internalAction_->setObjectName(QStringLiteral("Internal1"));
  // The two entries are independent check actions without a group, so their handlers set both
  // marks themselves.
  for (QAction* a : {externalAction_, internalAction_}) a->setCheckable(true);
  externalAction_->setChecked(true);
  connect(externalAction_, &QAction::triggered, this, [this] { External1Click(); });
  connect(internalAction_, &QAction::triggered, this, [this] { Internal1Click(); });
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
  // Nothing can be added, deleted or switched until SetFunctionality supplies a behaviour that
  // supports it.
  addAction_->setEnabled(false);
  deleteAction_->setEnabled(false);
  displayMenu_->setEnabled(false);

  // Each group sits on its own named panel, as skins and hidden-element
  // lists know the window.
  auto panel = [this](const char* name, QWidget* group, QLayout* inner = nullptr) {
    auto* p = new QWidget(this);
    p->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(p);
    layout->setContentsMargins(0, 0, 0, 0);
    if (group) layout->addWidget(group);
    if (inner) layout->addLayout(inner);
    return p;
  };
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(panel("TopPanel", connections), 1);
  outer->addWidget(panel("PanelAttributes", attributes_));
  outer->addWidget(panel("BottomPanel", connectedTo));
  outer->addWidget(panel("PanelClose", nullptr, closeRow));
  attributes_->setEnabled(false);
}

// Answers null for a null item, so callers may pass the list's current item without testing it.
// The cast must mirror AppendItem, which stores the pointer as void*.
rSimConnection* TFormConnectionEdit::ConnectionOf(const QTreeWidgetItem* item) {
  return item ? static_cast<rSimConnection*>(item->data(0, kConnectionRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* TFormConnectionEdit::AppendItem(rSimConnection* c) {
  auto* item = new QTreeWidgetItem(list_, {ConnEditText(c->GetName())});
  item->setData(0, kConnectionRole, QVariant::fromValue(static_cast<void*>(c)));
  return item;
}

void TFormConnectionEdit::ClearCombo(QComboBox* combo) {
  // Emptying a combo box changes its current index; the blocker keeps that from being announced as
  // a change.
  QSignalBlocker quiet(combo);
  combo->clear();
  combo->setCurrentIndex(-1);
}

// Add needs only a behaviour with dynamic ports, while Delete also needs a port to act on, which
// the caller states in deleteToo. Without a behaviour both are disabled.
void TFormConnectionEdit::SetDynamicEnabled(bool deleteToo) {
  const bool dynamic = functionality_ && functionality_->SupportsDynamicConnections();
  addAction_->setEnabled(dynamic);
  deleteAction_->setEnabled(dynamic && deleteToo);
}

void TFormConnectionEdit::SetFunctionality(rFunctionality* f) {
  {
    // Clearing the list can change the current item, which would run the select handler on rows of
    // the behaviour being left.
    QSignalBlocker quiet(list_);
    list_->clear();
  }
  functionality_ = f;
  current_ = nullptr;
  // Each new behaviour starts with its external ports, whichever kind was shown before, so the
  // flag and both check marks are reset together before the refresh reads the flag.
  external_ = true;
  externalAction_->setChecked(true);
  internalAction_->setChecked(false);
  displayMenu_->setEnabled(f && f->SupportsInternalConnections());
  RefreshConnections();
}

void TFormConnectionEdit::RefreshConnections() {
  {
    QSignalBlocker quiet(list_);
    list_->clear();
  }
  // Dropped before the rebuild, because the port may have been removed; the loop below sets it
  // again from the ports the behaviour has now.
  current_ = nullptr;
  if (!functionality_) {
    ShowConnection(nullptr);
    attributes_->setEnabled(false);
    SetDynamicEnabled(false);
    return;
  }
  // The picker gets the behaviour's resource before ShowConnection fills it with candidates.
  picker_->SetSimulationComponent(functionality_->GetResource());
  QTreeWidgetItem* last = nullptr;
  {
    QSignalBlocker quiet(list_);
    const int n = external_ ? functionality_->Connections() : functionality_->InternalConnections();
    for (int i = 0; i < n; ++i) {
      rSimConnection* c = external_ ? functionality_->GetConnection(std::uint16_t(i))
                                    : functionality_->GetInternalConnection(std::uint16_t(i));
      // An index without a port gets no row, so a row number can differ from a port index; rows
      // are identified by their stored pointer.
      if (!c) continue;
      last = AppendItem(c);
      // Overwritten on each pass, so the last port found ends up current. With ports A, B and C, C
      // is shown and its row selected.
      current_ = c;
    }
  }
  if (current_) {
    ShowConnection(current_);
    // With signals blocked the select handler does not run for this row, which is why the port is
    // shown above and the controls are enabled below by hand.
    QSignalBlocker quiet(list_);
    list_->setCurrentItem(last);
  } else {
    ShowConnection(nullptr);
  }
  attributes_->setEnabled(current_ != nullptr);
  SetDynamicEnabled(current_ != nullptr);
}

void TFormConnectionEdit::ListViewConnectionsSelectItem(QTreeWidgetItem* item, bool selected) {
  // Only Delete is switched off here; current_ and the shown attributes stay until another row is
  // selected.
  if (!selected) {
    deleteAction_->setEnabled(false);
    return;
  }
  rSimConnection* c = ConnectionOf(item);
  if (!c) return;
  current_ = c;
  ShowConnection(c);
  attributes_->setEnabled(true);
  SetDynamicEnabled(true);
}

void TFormConnectionEdit::FillPorts(rFunctionality* peer, int selected) {
  QSignalBlocker quiet(portCombo_);
  const int n = peer->Connections();
  for (int i = 0; i < n; ++i) {
    rSimConnection* c = peer->GetConnection(std::uint16_t(i));
    // A missing port still gets an entry, with empty text, so that the entry number stays equal to
    // the port index. PortComboBoxChange relies on this when it uses the current index as the
    // port.
    portCombo_->addItem(c ? ConnEditText(c->GetName()) : QString(), i);
  }
  // An index outside the list selects nothing. For a peer with 3 external ports, 2 selects the
  // last entry, while 3 or -1 leaves the box without a selection.
  portCombo_->setCurrentIndex(selected >= 0 && selected < n ? selected : -1);
}

void TFormConnectionEdit::ShowConnection(rSimConnection* c) {
  // The edited behaviour's own class first, without itself; then the rest.
  rFunctionality* f = functionality_;
  // The class tests also cope with a null behaviour: each cast then gives null and the last branch
  // runs. That branch takes any other class too, and when the behaviour is no flow proxy its cast
  // passes null, so there is nothing to leave out.
  if (dynamic_cast<rContainerFunctionality*>(f)) {
    picker_->AddFunctionalityOfType<rContainerFunctionality>(false, dynamic_cast<rContainerFunctionality*>(f));
    picker_->AddFunctionalityOfType<rContainerFiller>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimVariableCreator>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimFlowProxy>(true, nullptr);
  } else if (dynamic_cast<rContainerFiller*>(f)) {
    picker_->AddFunctionalityOfType<rContainerFiller>(false, dynamic_cast<rContainerFiller*>(f));
    picker_->AddFunctionalityOfType<rContainerFunctionality>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimVariableCreator>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimFlowProxy>(true, nullptr);
  } else if (dynamic_cast<rSimVariableCreator*>(f)) {
    picker_->AddFunctionalityOfType<rSimVariableCreator>(false, dynamic_cast<rSimVariableCreator*>(f));
    picker_->AddFunctionalityOfType<rContainerFunctionality>(true, nullptr);
    picker_->AddFunctionalityOfType<rContainerFiller>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimFlowProxy>(true, nullptr);
  } else {
    picker_->AddFunctionalityOfType<rSimFlowProxy>(false, dynamic_cast<rSimFlowProxy*>(f));
    picker_->AddFunctionalityOfType<rContainerFunctionality>(true, nullptr);
    picker_->AddFunctionalityOfType<rContainerFiller>(true, nullptr);
    picker_->AddFunctionalityOfType<rSimVariableCreator>(true, nullptr);
  }

  // From here to the end, setting the name text must not count as typing, or EditNameChange would
  // write it back to the port and the list.
  updating_ = true;
  ClearCombo(portCombo_);
  // Stays in force until the method returns, covering both the refill and the emptying of the
  // capacity list.
  QSignalBlocker quietCapacity(capacity_);
  if (c) {
    rFunctionality* peer = c->GetConnection();
    picker_->SetCurrentFunctionality(peer, true);
    // The stored 65535 means no port and becomes -1; converted directly to int it would be a large
    // index. Without a peer the port list stays empty.
    if (peer) FillPorts(peer, c->GetPort() == std::uint16_t(-1) ? -1 : int(c->GetPort()));
    editName_->setText(ConnEditText(c->GetName()));
    const unsigned type = c->GetType();
    checkInput_->setChecked(type & rSimConnection::Input);
    checkOutput_->setChecked(type & rSimConnection::Output);
    checkPhysical_->setChecked(type & rSimConnection::Physical);
    capacity_->clear();
    // The order must match ConnEditCapacityEntry and the table in ComboBoxCapacityTestChange,
    // since the three agree by position alone.
    capacity_->addItems({ConnEditXlt("Component Leading Edge"), ConnEditXlt("Component Origin"),
                         ConnEditXlt("Component Trailing Edge")});
    capacity_->setCurrentIndex(ConnEditCapacityEntry(type));
  } else {
    editName_->clear();
    checkInput_->setChecked(false);
    checkOutput_->setChecked(false);
    checkPhysical_->setChecked(false);
    capacity_->clear();
    capacity_->setCurrentIndex(-1);
  }
  updating_ = false;
}

void TFormConnectionEdit::FunctionalityComboboxFunctionalityChanged() {
  // The old ports belong to the former choice and go first, also when no behaviour is chosen now.
  ClearCombo(portCombo_);
  if (rFunctionality* chosen = picker_->GetCurrentFunctionality()) {
    // Starts with no port selected and leaves the existing link of current_ untouched until the
    // user picks one.
    FillPorts(chosen, -1);
    return;
  }
  // "*NULL*": the current port and its far end are unlinked.
  if (!current_ || !current_->GetConnection()) return;
  // Far end first: it is found through the peer and port that the next call erases.
  ConnEditClearFarEnd(current_);
  ConnEditUnlink(current_);
}

void TFormConnectionEdit::PortComboBoxChange() {
  rFunctionality* chosen = picker_->GetCurrentFunctionality();
  const int port = portCombo_->currentIndex();
  // Choosing from the port list does nothing unless a behaviour, a port and an edited port are all
  // present; the test of port also keeps -1 from being cast to a 16-bit index.
  if (!chosen || port < 0 || !current_ || !functionality_) return;
  // A port that no longer exists on the chosen behaviour is not linked.
  rSimConnection* far = chosen->GetConnection(std::uint16_t(port));
  if (!far) return;
  // Frees the port that current_ was linked to until now, while its peer and index are still
  // stored. If the user picks the same port again, this clears it and the lines below link it
  // anew.
  ConnEditClearFarEnd(current_);
  current_->SetConnection(chosen, nullptr);
  current_->SetPortA(std::uint16_t(port));
  // The newly chosen port may already be linked elsewhere, and that third port must not keep
  // pointing at it. When a port is linked to itself, far is current_ and already holds the new
  // link, which this call would wipe out.
  if (far != current_) ConnEditClearFarEnd(far);
  far->SetConnection(functionality_, nullptr);
  // The far end names this port by its Id, the key by which ConnEditPortById later finds it, and
  // not by its row in the list.
  far->SetPortA(current_->GetId());
}

void TFormConnectionEdit::EditNameChange() {
  // Runs on each change of the text, so the port is renamed while the user types. The updating_
  // test skips the changes made by ShowConnection.
  if (!current_ || updating_) return;
  current_->SetName(rString(editName_->text().toUtf8().constData()));
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    // The row is found by its port and not as the current row, because after an Add the edited
    // port can differ from the selected row.
    if (ConnectionOf(item) == current_) item->setText(0, editName_->text());
  }
}

void TFormConnectionEdit::SetTypeBit(unsigned bit, bool on) {
  if (!current_) return;
  const unsigned type = current_->GetType();
  // Changes one bit and keeps the rest: with Input and Output set, switching Output off leaves
  // Input. The result is narrowed to the 8 bits in which the type is stored.
  current_->SetType(std::uint8_t(on ? type | bit : type & ~bit));
}

void TFormConnectionEdit::CheckBoxInputClick() { SetTypeBit(rSimConnection::Input, checkInput_->isChecked()); }
void TFormConnectionEdit::CheckBoxOutputClick() { SetTypeBit(rSimConnection::Output, checkOutput_->isChecked()); }
void TFormConnectionEdit::CheckBoxPhysicalClick() {
  SetTypeBit(rSimConnection::Physical, checkPhysical_->isChecked());
}

void TFormConnectionEdit::ComboBoxCapacityTestChange() {
  if (!current_) return;
  static const unsigned bits[] = {rSimConnection::LeadingEdge, rSimConnection::Origin, rSimConnection::TrailingEdge};
  const int entry = capacity_->currentIndex();
  // Entry 1 gives Origin; an index outside 0 to 2, such as -1 for no selection, gives 0 and so
  // leaves the port without a capacity bit.
  const unsigned chosen = entry >= 0 && entry < 3 ? bits[entry] : 0;
  // Clearing all three bits before setting the chosen one keeps at most one of them set, while
  // Input, Output and Physical survive.
  current_->SetType(std::uint8_t((current_->GetType() & ~kCapacityBits) | chosen));
}

void TFormConnectionEdit::AddConnectionClick() {
  if (!functionality_ || !functionality_->SupportsDynamicConnections()) return;
  // The kind on display decides the kind created, so the new port belongs in the list being shown.
  rSimConnection* added = functionality_->AddConnection(external_);
  if (!added) return;
  current_ = added;
  // The new port is already current and is shown at the end; the select handler must not move
  // current_ back to another port while rows change.
  QSignalBlocker quiet(list_);
  if (external_) {
    const int n = functionality_->Connections();
    // The Id of a new external port is its index: with 3 ports before, n is 4 and the Id becomes
    // 3. PortComboBoxChange hands this Id to the far end when the port is linked.
    added->SetId(std::uint16_t(n - 1));
    AppendItem(added);
    for (int i = 0; i < n && i < list_->topLevelItemCount(); ++i) {
      rSimConnection* c = functionality_->GetConnection(std::uint16_t(i));
      if (!c) continue;
      // Pointer and name of each row are read again from the behaviour, so that the rows match
      // what it answers for each index after the addition.
      list_->topLevelItem(i)->setData(0, kConnectionRole, QVariant::fromValue(static_cast<void*>(c)));
      list_->topLevelItem(i)->setText(0, ConnEditText(c->GetName()));
    }
  } else {
    // The behaviour numbers its internal ports itself; the list shows them
    // again in index order, the new one unselected.
    QTreeWidgetItem* selected = list_->currentItem();
    // The port is taken from the row before the list is cleared, because clearing deletes the
    // items and leaves the row pointer unusable.
    const rSimConnection* selectedConnection = ConnectionOf(selected);
    list_->clear();
    for (int i = 0; i < functionality_->InternalConnections(); ++i) {
      rSimConnection* c = functionality_->GetInternalConnection(std::uint16_t(i));
      if (!c) continue;
      QTreeWidgetItem* item = AppendItem(c);
      if (c == selectedConnection) list_->setCurrentItem(item);
    }
  }
  ShowConnection(added);
}

void TFormConnectionEdit::DeleteConnectionClick() {
  if (current_ && functionality_) {
    functionality_->RemoveConnection(current_, external_);
    // The removed port must not be used again; RefreshConnections then makes the last remaining
    // port current, or none.
    current_ = nullptr;
  }
  RefreshConnections();
}

void TFormConnectionEdit::External1Click() {
  // A click on a checkable action toggles it, so clicking the entry already in use would uncheck
  // it; setting both marks puts them right. setChecked does not emit triggered, so this does not
  // call the handler again.
  externalAction_->setChecked(true);
  internalAction_->setChecked(false);
  external_ = true;
  current_ = nullptr;
  RefreshConnections();
}

void TFormConnectionEdit::Internal1Click() {
  externalAction_->setChecked(false);
  internalAction_->setChecked(true);
  // Must be set before the refresh, which reads it to choose between external and internal ports;
  // later Add and Delete calls pass it on as well.
  external_ = false;
  current_ = nullptr;
  RefreshConnections();
}

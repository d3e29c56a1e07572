#pragma once
// The window "Connection Editor": the material-flow ports of one behaviour,
// listed, added, removed, named and linked to ports of other behaviours of
// the same component. Every change goes into the behaviour at once; "Close"
// ends the window and undoes nothing.
//
// A link has two ends and the window writes both: linking port i of A to
// port j of B makes A's port i point at (B, j) and B's port j at (A, id of
// A's port i); whatever either port was linked to before is cleared at its
// far end first (no peer, port -1). Choosing "*NULL*" as the peer unlinks
// both ends; choosing another behaviour alone changes nothing until a port
// of it is chosen.
//
// The list shows the external ports or, for a behaviour with internal ports
// (a flow proxy), its internal ports ("Display " menu). Each list item holds
// its port; a renamed port's item is found by what it holds, never by
// arithmetic on the port's Id.
//
// "Add" and "Delete" are offered only for behaviours whose ports can be
// added and removed. The window holds the behaviour as a raw pointer: it
// lives only while it is shown modally.
//
// GUI thread only.
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class rFunctionality;
class rFunctionalityCombobox;
class rSimConnection;

class TFormConnectionEdit : public QDialog {
  Q_OBJECT
public:
  explicit TFormConnectionEdit(QWidget* parent = nullptr);

  // Binds the window to a behaviour (not none) and lists its external ports.
  void SetFunctionality(rFunctionality* f);
  rFunctionality* GetFunctionality() const { return functionality_; }
  rSimConnection* GetCurrentConnection() const { return current_; }
  bool IsExternal() const { return external_; }

  // Refills the list for the display mode; the last port becomes current.
  void RefreshConnections();
  // Fills the "Connected To" and "Connection Attributes" controls from a
  // port, or clears them for none.
  void ShowConnection(rSimConnection* c);

  // --- controls, for the tests ---
  QTreeWidget* ListViewConnections() const { return list_; }
  QGroupBox* GroupBoxAttributes() const { return attributes_; }
  QLineEdit* EditName() const { return editName_; }
  QCheckBox* CheckBoxInput() const { return checkInput_; }
  QCheckBox* CheckBoxOutput() const { return checkOutput_; }
  QCheckBox* CheckBoxPhysical() const { return checkPhysical_; }
  QComboBox* ComboBoxCapacityTest() const { return capacity_; }
  rFunctionalityCombobox* FunctionalityCombobox() const { return picker_; }
  QComboBox* PortComboBox() const { return portCombo_; }
  QPushButton* ButtonClose() const { return closeButton_; }
  QMenu* PopupMenuDynamic() const { return popup_; }
  QAction* AddConnectionAction() const { return addAction_; }
  QAction* DeleteConnectionAction() const { return deleteAction_; }
  QMenu* DisplayTypeMenu() const { return displayMenu_; }
  QAction* External1() const { return externalAction_; }
  QAction* Internal1() const { return internalAction_; }

  // --- handlers ---
  void ListViewConnectionsSelectItem(QTreeWidgetItem* item, bool selected);
  void EditNameChange();
  void CheckBoxInputClick();
  void CheckBoxOutputClick();
  void CheckBoxPhysicalClick();
  void ComboBoxCapacityTestChange();
  void FunctionalityComboboxFunctionalityChanged();
  void PortComboBoxChange();
  void AddConnectionClick();
  void DeleteConnectionClick();
  void External1Click();
  void Internal1Click();

  // The port an item of the list holds.
  static rSimConnection* ConnectionOf(const QTreeWidgetItem* item);

private:
  void SetTypeBit(unsigned bit, bool on);
  void FillPorts(rFunctionality* peer, int selected);
  void ClearCombo(QComboBox* combo);
  QTreeWidgetItem* AppendItem(rSimConnection* c);
  void SetDynamicEnabled(bool deleteToo);

  rFunctionality* functionality_ = nullptr;
  rSimConnection* current_ = nullptr;
  bool external_ = true;
  bool updating_ = false;

  QTreeWidget* list_;
  QGroupBox* attributes_;
  QLineEdit* editName_;
  QCheckBox* checkInput_;
  QCheckBox* checkOutput_;
  QCheckBox* checkPhysical_;
  QComboBox* capacity_;
  rFunctionalityCombobox* picker_;
  QComboBox* portCombo_;
  QPushButton* closeButton_;
  QMenu* popup_;
  QAction* addAction_;
  QAction* deleteAction_;
  QMenu* displayMenu_;
  QAction* externalAction_;
  QAction* internalAction_;
};

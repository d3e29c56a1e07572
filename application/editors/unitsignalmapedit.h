#pragma once
// The signal map editor: a modal window "Signal map <name>" that lists the
// entries of a signal map (a port number and the signal on it, one row each,
// sorted by port) and lets the user add and remove entries and give each a
// port and a signal. Every change goes straight into the map.
//
// Entry point for the signal map's "..." button:
//
//   EditSignalMap(parent, map)  shows the window modally for map and answers
//                               true; answers false and shows nothing for
//                               a null map.
//
// The modality runs through TFormSignalMapEdit::Exec, which tests replace to
// drive the open window and close it.
//
// No two entries share a port: the window keeps that rule, the map does not
// check it. A typed port is the leading decimal integer of the text (0 when
// it does not begin with one); a port outside 0 .. port count - 1, or one
// that another entry holds, puts the entry's present port back. A row's data
// is its entry's index in the map and follows the map when an entry before
// it is removed.
//
// GUI thread only.
#include <QDialog>
#include <functional>

#include "foundation/rstring.h"
#include "scene/rdomain.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class rSetDomainEdit;
class rSimSignalMap;

class TFormSignalMapEdit : public QDialog {
public:
  explicit TFormSignalMapEdit(QWidget* parent = nullptr);
  ~TFormSignalMapEdit() override;

  // Fills the window from map (null empties it).
  void SetSignalMap(rSimSignalMap* map);
  rSimSignalMap* GetSignalMap() const { return map_; }

  // The port of a typed text: its leading decimal integer, 0 when it does
  // not begin with one (a sign belongs to the number).
  static int ReadPort(const QString& text);
  // Whether entry may take port: within the map's ports and held by no
  // other entry.
  bool PortFree(int port, int entry) const;

  // --- handlers, public so that tests can drive them as the controls do ---
  void SelectionChanged();
  void ItemEdited(QTreeWidgetItem* item, int column);
  void PortEditExit();
  void SignalChanged();
  void AddClicked();
  void RemoveClicked();

  // --- the controls and state, for tests ---
  QTreeWidget* GetList() const { return list_; }
  QLineEdit* GetPortEdit() const { return portEdit_; }
  rSetDomainEdit* GetSignalEdit() const { return signalEdit_; }
  QPushButton* GetAddButton() const { return addButton_; }
  QPushButton* GetRemoveButton() const { return removeButton_; }
  QPushButton* GetCloseButton() const { return closeButton_; }
  QTreeWidgetItem* GetCurrentItem() const { return currentItem_; }
  int GetCurrentEntry() const { return currentEntry_; }
  // The entry index a row stands for.
  static int EntryOf(const QTreeWidgetItem* item);

  // Runs the window modally; by default QDialog::exec. Tests replace it.
  static std::function<int(QDialog*)> Exec;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // A row for entry (port caption, signal name), appended.
  QTreeWidgetItem* AddRow(int entry);
  void SetEntry(QTreeWidgetItem* item, int entry);
  // The name the resolver gives the entry's signal, empty for none.
  rString SignalName(int entry) const;
  // The first signal the resolver lists, null when none.
  void* FirstSignal() const;
  // Entries fewer than ports and a signal to give.
  void UpdateAddButton(bool needSignal);
  void SetFieldsEnabled(bool on);
  void Resort();

  rSimSignalMap* map_ = nullptr;
  QTreeWidgetItem* currentItem_ = nullptr;
  int currentEntry_ = -1;
  bool filling_ = false;
  rResolverDomain domain_;

  QTreeWidget* list_;
  QLineEdit* portEdit_;
  rSetDomainEdit* signalEdit_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QPushButton* closeButton_;
};

// Shows the signal map editor modally for map; false (nothing shown) for a
// null map.
bool EditSignalMap(QWidget* parent, rSimSignalMap* map);

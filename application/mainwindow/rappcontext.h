#pragma once
// An application context: the selection behaviour of one working area of the
// program (the 3D view, the component creation window, the robot program
// window ...): the names of the selection groups the area offers, in order,
// the group that gets the focus when the area is entered (CurrentGroup), and
// the saved focus states of that group's selection classes.
//
// The main window switches contexts as the active window changes: it emits
// the old context's OnDeactivated, SaveState on it, Restore on the new one and
// the new one's OnActivated (the sender is the main window). Restore makes the
// groups the controller's context (the selection tool bar rebuilds on that)
// and gives the focus back as it was saved.
//
// GUI thread only.
#include <QObject>
#include <vector>

#include "foundation/rstring.h"

class QWidget;
class rSelectionController;

class rAppContext : public QObject {
  Q_OBJECT
public:
  explicit rAppContext(QObject* owner = nullptr);
  ~rAppContext() override;

  const rString& GetRegName() const { return regName_; }
  void SetRegName(const rString& name) { regName_ = name; }
  int GetCurrentGroup() const { return currentGroup_; }
  void SetCurrentGroup(int index) { currentGroup_ = index; }

  int GetSelGroupCount() const { return int(groups_.size()); }
  const rString& GetSelGroup(int i) const { return groups_.at(std::size_t(i)); }
  // Appends for -1, else inserts at i (clamped to the list).
  void AddSelGroup(const rString& name, int i = -1);
  void RemoveSelGroup(int i);
  // The saved focus states: true for a class that was selected.
  const std::vector<bool>& GetFocusStates() const { return states_; }

  // The window holding the context: the first window up the parent chain of
  // its owner, when the owner is a widget; null otherwise.
  QWidget* GetFormA() const;
  void ClearState();
  void SaveState(rSelectionController* controller);
  void Restore(rSelectionController* controller);

signals:
  void OnActivated(QObject* sender);
  void OnDeactivated(QObject* sender);

private:
  rString regName_;
  std::vector<rString> groups_;
  int currentGroup_ = 0;
  std::vector<bool> states_;
};

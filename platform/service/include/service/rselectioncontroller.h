#pragma once
// The selection controller decides which selection classes view input selects
// into (its focus). A command that changes the focus for its run brackets the
// run with Push (in Open) and Pop (in Close), so the focus the user had comes
// back when the command ends, however it ends.
#include <vector>

class rCommandManager;

class rSelectionController {
public:
  rSelectionController() = default;
  // A manager that has this controller set goes back to its own.
  virtual ~rSelectionController();
  rSelectionController(const rSelectionController&) = delete;
  rSelectionController& operator=(const rSelectionController&) = delete;

  // The manager whose commands the controller serves; null unbinds. A manager
  // left behind that has this controller set goes back to its own.
  void SetCommandManager(rCommandManager* manager);
  rCommandManager* GetCommandManager() const { return manager_; }

  // Saves the focus on the controller's stack.
  void Push();
  // Restores the focus saved by the matching Push; false (and nothing changes)
  // when nothing is saved, so an unbalanced Pop is harmless.
  bool Pop();
  // The number of saved states.
  int GetStackDepth() const { return int(stack_.size()); }

private:
  // What Push saves: the focus the controller holds.
  struct State {};

  rCommandManager* manager_ = nullptr;
  std::vector<State> stack_;
};

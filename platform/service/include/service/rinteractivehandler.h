#pragma once
// The taker of view input while a command manager's interactive mode is on
// (rCommandManager::SetInteractiveMode): the manager offers it every mouse
// event (press, release, move) of a view before the shortcuts, the handles
// and the commands see it, and an event it takes goes no further. What it
// does with the event is its own business: the simulation library's router
// picks the display graph and hands the event to the interactive behaviours
// of the component under the pointer.
//
// Install it with rCommandManager::SetInteractiveHandler. It is not owned: a
// handler that dies while installed takes itself out of its manager.
class rCommandEvent;
class rCommandManager;
class rWindowData;

class rInteractiveHandler {
public:
  rInteractiveHandler() = default;
  rInteractiveHandler(const rInteractiveHandler&) = delete;
  rInteractiveHandler& operator=(const rInteractiveHandler&) = delete;
  virtual ~rInteractiveHandler();

  // One mouse event of a view; true when the handler took it.
  virtual bool ProcessInteractive(rCommandEvent* event, rWindowData* window) = 0;
  // The mode went off (or the handler was taken out): a gesture in progress
  // is forgotten.
  virtual void EndInteractive() {}

  // The manager that has this handler installed, or null.
  rCommandManager* GetCommandManager() const { return manager_; }

private:
  friend class rCommandManager;
  rCommandManager* manager_ = nullptr;
};

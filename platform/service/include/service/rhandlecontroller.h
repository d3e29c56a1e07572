#pragma once
// The handle controller keeps the handles of commands: scene elements, each
// with one geometry set, that start or steer a command when the user works
// on them in a 3D view (note billboards, program markers). It shows and
// hides all handles at once, and tells listeners which handle the pointer
// hovers (the hover event: command and geometry set, or null and null).
//
// Elements are watched weakly: a handle whose element dies is dropped
// silently. Geometry sets are only compared, never touched.
#include <functional>
#include <unordered_map>
#include <vector>

#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "scene/rdsgnode.h"

class rCommand;
class rCommandEvent;
class rCommandManager;
class r3dWindowData;
class rGeoSet;
class rWindowData;

class rHandleController {
public:
  rHandleController() = default;
  rHandleController(const rHandleController&) = delete;
  rHandleController& operator=(const rHandleController&) = delete;
  // A manager that has this controller set goes back to its own.
  ~rHandleController();

  // The manager whose commands the handles run; null unbinds. A manager
  // left behind that has this controller set goes back to its own.
  void SetCommandManager(rCommandManager* manager);
  rCommandManager* GetCommandManager() const { return manager_; }

  // Makes mesh on element a handle of cmd. flag and kind are kept with the
  // handle (callers pass 0 or false, and 3). Registering the same command,
  // element and mesh again updates flag and kind. A null command, element or
  // mesh is refused (false).
  bool RegisterHandle(rCommand* cmd, rDsgElement* element, rGeoSet* mesh, int flag, int kind);
  // Drops every handle of cmd; answers how many went.
  int UnRegisterHandle(rCommand* cmd);
  // Drops the handles of cmd on mesh; answers how many went.
  int UnRegisterHandleSet(rCommand* cmd, rGeoSet* mesh);
  // Drops the handles of cmd whose element is node or lies below it.
  int UnRegisterAllChildNodeHandles(rCommand* cmd, rDsgNode* node);

  // The number of live handles (of cmd, or of all commands for null).
  int GetHandleCount(rCommand* cmd = nullptr) const;
  // The command whose handle is mesh on element, or null.
  rCommand* FindHandleCommand(const rDsgElement* element, const rGeoSet* mesh) const;

  // Shows or hides every handle's element; handles registered while hidden
  // are hidden at once.
  void SetHandleVisibility(bool visible);
  bool GetHandleVisibility() const { return visible_; }

  // Whether hovering a handle is reported (a command that drives the view
  // itself turns it off while it runs). Turning it off reports the end of a
  // hover that was going on.
  void SetHandleFocusEventService(bool on);
  bool GetHandleFocusEventService() const { return focusService_; }
  rTCmdEvent2<rCommand*, rGeoSet*>& GetHoverEvent() { return hover_; }

  // Passes a view input event to the handles. In a 3D view the ray through
  // the event's point is cast at the shown handles and the nearest one
  // counts. A move or a press reports it as hovered (the hover event fires
  // only when the hovered handle changes). A press on it, unless handled is
  // already set, sets handled and runs the handle's command through the
  // manager with the handle's geometry set as its command data (a command
  // that is running already is not started again). The manager's
  // ProcessEvent calls this first and then hands the same event to the
  // command on top of its stack, so the press that started a handle command
  // reaches that command's input handler, and so do the events after it.
  // Handing one event here twice (a view that calls this itself before the
  // manager) starts nothing twice.
  // Other windows and other events leave everything as it was.
  void ProcessEvent(rCommandEvent* event, rWindowData* data, bool& handled);

  // Ends the run of a handle command: when a command that has handles is on
  // the manager's stack, the manager aborts. Answers whether it did.
  bool AbortHandleCommands();

private:
  struct Handle {
    rCommand* command = nullptr;
    rTSmartPtr<rDsgElement> element;
    rGeoSet* mesh = nullptr;
    int flag = 0;
    int kind = 0;
  };

  // Forgets the handles whose element died.
  void Prune();
  // Builds the index of registrations again (after handles were erased).
  void Reindex();

  // A registration's identity: command, element and set.
  struct Key {
    const rCommand* command;
    const rDsgElement* element;
    const rGeoSet* mesh;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      const std::hash<const void*> h;
      return h(k.command) ^ (h(k.element) * 31u) ^ (h(k.mesh) * 131u);
    }
  };
  void SetHover(rCommand* cmd, rGeoSet* mesh);
  // The nearest shown handle on the view's ray, or null.
  const Handle* Pick(const r3dWindowData& view) const;

  rCommandManager* manager_ = nullptr;
  std::vector<Handle> handles_;
  // Where each registration stands in handles_, so that registering many
  // handles stays linear; an entry whose element died is pruned in bulk
  // once the table has doubled since the last pruning.
  std::unordered_map<Key, std::size_t, KeyHash> index_;
  std::size_t pruneAt_ = 64;
  bool visible_ = true;
  bool focusService_ = true;
  rCommand* hoverCmd_ = nullptr;
  rGeoSet* hoverMesh_ = nullptr;
  rTCmdEvent2<rCommand*, rGeoSet*> hover_;
};

#pragma once
// What the commands share that drag something of the world through a drag
// utility of the service library ("simTranslate", "simRotate") run nested:
// finding the utility once by name and following its notifications.
#include "foundation/rassert.h"
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"

// The command registered under name as a T, through cmd's manager. A
// missing manager or a name that names no T is an internal fault: an
// assertion with the caller's source and line, and null.
template <class T>
T* rResolveDragUtility(const rCommand& cmd, const char* name, const char* file, int line) {
  rCommandManager* manager = cmd.GetCommandManager();
  if (!rGlobalAssert(manager != nullptr, file, line, "no command manager")) return nullptr;
  T* found = dynamic_cast<T*>(manager->ResolveCommand(name));
  if (!rGlobalAssert(found != nullptr, file, line, name)) return nullptr;
  return found;
}

// Connects owner's handler to the utility's notification event, owned by
// owner. An earlier connection of owner to that event goes first, so each
// notification reaches the handler once however the last run ended.
template <class O>
void rFollowDragUtility(O* owner, rCommand* utility, void (O::*handler)(rCommand*, rCommand::NotificationType)) {
  if (!utility) return;
  owner->DisconnectFrom(utility->GetNotificationEvent());
  Connect(utility->GetNotificationEvent(), owner, handler, owner);
}

// Ends following the utility (null: nothing).
inline void rStopFollowingDragUtility(rCommand* owner, rCommand* utility) {
  if (utility) owner->DisconnectFrom(utility->GetNotificationEvent());
}

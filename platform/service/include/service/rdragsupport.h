#pragma once
// What the commands share that drag or snap something through the drag
// utilities ("simTranslate", "simRotate", "simOrientSnap", "simOsnap") run
// nested:
//
// - rResolveDragUtility finds a utility once by its registered name; a
//   missing manager or a name that names no utility of the expected class
//   is an internal fault (an assertion naming the caller's place).
// - rFollowDragUtility connects the command's notification handler to the
//   utility through the command's own event client, once per drag however
//   the last drag ended; rStopFollowingDragUtility drops it (at Close): the
//   utilities serve every command, and another command's drag must never
//   reach this one. Behind the handler it connects
//   rCommand::FollowedUtilityChanged: every dragged or typed step the
//   handler writes into the world marks the world modified at once, since a
//   drag is mostly ended by Escape, which marks nothing.
// - rSavedFreeForm and rSavedNormalAxis keep the utility settings a
//   command changes while it runs and put them back when it ends.
#include "foundation/rassert.h"
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"

class rDragUtilityCommand;
class rOrientSnapCommand;

// The command registered under name as a T, through cmd's manager; null
// after an assertion when there is no manager or no such T. The caller's
// file and line come from the compiler's built-ins rather than
// std::source_location, which clang 14 does not offer with this standard
// library.
template <class T>
T* rResolveDragUtility(const rCommand& cmd, const char* name, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
  rCommandManager* manager = cmd.GetCommandManager();
  if (!rGlobalAssert(manager != nullptr, file, line, "no command manager")) return nullptr;
  T* found = dynamic_cast<T*>(manager->ResolveCommand(name));
  if (!rGlobalAssert(found != nullptr, file, line, name)) return nullptr;
  return found;
}

// Ends owner's following of the utility (null: nothing).
inline void rStopFollowingDragUtility(rCommand* owner, rCommand* utility) {
  if (!utility) return;
  while (owner->DisconnectFrom(utility->GetNotificationEvent())) {
  }
}

// Connects owner's handler to the utility's notification event, owned by
// owner's own event client; what owner followed of the utility before goes
// first, so each notification reaches the handler once.
template <class O>
void rFollowDragUtility(O* owner, rCommand* utility, void (O::*handler)(rCommand*, rCommand::NotificationType)) {
  if (!utility) return;
  rStopFollowingDragUtility(owner, utility);
  Connect(utility->GetNotificationEvent(), owner, handler, owner);
  Connect(utility->GetNotificationEvent(), static_cast<rCommand*>(owner), &rCommand::FollowedUtilityChanged, owner);
}

// A drag utility's free-form flag, saved when a command opens and put back
// when it closes.
class rSavedFreeForm {
public:
  // Saves the utility's flag (null: nothing saved); with off, free-form
  // dragging is off until Restore.
  void Save(rDragUtilityCommand* utility, bool off);
  // Puts the saved flag back, once.
  void Restore();

private:
  rDragUtilityCommand* utility_ = nullptr;
  bool saved_ = true;
};

// The orient snap's normal axis direction (rOrientSnapCommand::ComponentZ,
// RobotZ), turned while a command runs and put back when it closes.
class rSavedNormalAxis {
public:
  // Saves the snap's direction and sets direction (null snap: nothing).
  void Set(rOrientSnapCommand* snap, unsigned char direction);
  // Puts the saved direction back, once.
  void Restore();

private:
  rOrientSnapCommand* snap_ = nullptr;
  unsigned char saved_ = 0;
};

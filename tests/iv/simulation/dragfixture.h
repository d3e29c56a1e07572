#pragma once
// What the desks of the drag command tests share (the robot frame, TCP jog
// and robot position drags): the drag utilities their commands run nested,
// registered under the names the program gives them, and the warnings and
// errors the command manager reports.
#include <string>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"

namespace dragfx {

struct Utilities {
  // Registers the utilities with the manager and listens to its reports.
  void Install(rCommandManager& manager) {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    manager.RegisterCommand("simOrientSnap", &orient);
    Connect(manager.GetWarningEvent(), this, &Utilities::OnWarning, &reports);
    Connect(manager.GetErrorEvent(), this, &Utilities::OnError, &reports);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  void OnError(int, const rString& text) { errors.push_back(text.Str()); }

  rTranslateCommand translate;
  rRotateCommand rotate;
  rOrientSnapCommand orient;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  rEventClient reports;
};

}  // namespace dragfx

#pragma once
// rSetNotesVisibilityCommand ("simSetNotesVisibility"): the switch that
// shows or hides the notes of the components. Each run inverts the switch;
// SetVisibility sets it directly. Either way the visibility event fires
// with the new state and the command's checked state follows it (tool
// buttons show it pressed). Hidden at construction.
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"

class rSetNotesVisibilityCommand : public rCommand {
public:
  rSetNotesVisibilityCommand();
  ~rSetNotesVisibilityCommand() override;

  bool GetVisibility() const { return visible_; }
  void SetVisibility(bool visible);
  rTCmdEvent1<bool>& GetVisibilityEvent() { return visibilityEvent_; }

  void set_state();

private:
  bool visible_ = false;
  rTCmdEvent1<bool> visibilityEvent_;
};

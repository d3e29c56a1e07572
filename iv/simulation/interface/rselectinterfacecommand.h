#pragma once
// Picking for plug-and-play in the 3D view with one click.
//
// rSelectInterfaceCommand ("simSelectSimInterface"): the user clicks one of
// the interface markers the component selection draws for the selected
// components (display groups of level 0x10000 whose group data is the
// interface section); each press reports the marker's interface (null
// beside every marker) through the picked event. Without the repeat flag
// the command ends after the first press; with it, it keeps reporting.
//
// rSelectPlugPlayCommand ("simSelPlugPlay") starts plug-and-play
// ("simPlugPlay"): at once when components are selected, else after one
// click in the view that selects the clicked component (the outermost
// group around it), or nothing on empty space.
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"

class rApplicationData;
class rSimInterface;
class rSimNode;
class rSimResourceSelection;
class r3dWindowData;

class rSelectInterfaceCommand : public rCommand {
public:
  using PickedEvent = rTCmdEvent1<rSimInterface*>;

  rSelectInterfaceCommand();
  ~rSelectInterfaceCommand() override;

  void Open() override;
  void Close() override;

  void StateExecute();
  void ProcessEvent(rCommandEvent* event, rWindowData* window);

  // The interface whose marker lies under the window point, or null.
  static rSimInterface* PickInterface(r3dWindowData* window, int x, int y, rApplicationData* app);

  void SetRepeat(bool on) { repeat_ = on; }
  bool GetRepeat() const { return repeat_; }
  rSimInterface* GetPickedInterface() const { return picked_; }
  PickedEvent& GetPickedEvent() { return pickedEvent_; }

private:
  bool repeat_ = false;
  rSimInterface* picked_ = nullptr;
  rApplicationData* appData_ = nullptr;
  PickedEvent pickedEvent_;
};

#pragma once
// rPlugPlayCommand ("simPlugPlay", command name "PlugPlayComponent"): the
// user drags the selected components with the mouse and plugs them onto
// other components through matching interface sections.
//
// The command does no mouse handling of its own: it runs the translate
// utility ("simTranslate") nested with its handles hidden, follows the
// utility's view input and move notifications, and passes every pointer
// step through its rPlugPlayHelper, which decides how far the components
// follow the pointer and when they snap, dock and undock. Each left-button
// press takes an undo snapshot of every selected component: its placement,
// its parent and the interface connections of it and of everything below
// it, so that undo puts back the connections a drag made or broke along
// with the placement. A release that showed a snap and connected nothing is
// reported with a warning naming the component and the reason.
//
// It also draws an arrow from each selected component that hangs under
// another component to that component (DrawHandles, RecalculateHandles,
// ClearHandles); the reparent commands refresh them by name.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rnodelistmemento.h"
#include "simulation/interface/rplugplayhelper.h"

class r3dWindowData;
class rApplicationData;
class rDsgGroup;
class rMaterial;
class rSimInterfaceSection;
class rSimNode;
class rSimNodeMemento;
class rSimResourceSelection;
class rTranslateCommand;
class rWindowData;

class rPlugPlayCommand : public rCommand {
public:
  // One node memento per selected component, in selection order, each with
  // the interface connections of the component's subtree.
  class rPlugPlayMemento : public rSimNodeListMemento {
  protected:
    // Each node also keeps the interface connections of its subtree.
    void RecordMore(rSimNodeMemento& memento, rSimNode* node) override;
  };

  rPlugPlayCommand();
  ~rPlugPlayCommand() override;

  void Init();

  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return true; }

  void StartState();
  void Notify(rCommand* command, rCommand::NotificationType type);
  void NotifyEvents(rCommand* command, rCommandEvent* event, rWindowData* window);
  void OnDock(rSimResourceSelection* selection);
  void OnUnDock(rSimResourceSelection* selection);

  void SetScreenSpacePlugPlay(const bool on) { helper_.SetScreenSpacePlugPlay(on); }
  bool GetScreenSpacePlugPlay() const { return helper_.GetScreenSpacePlugPlay(); }

  void DrawHandles();
  void RecalculateHandles();
  void ClearHandles();
  int HandleCount() const { return handles_.Count(); }
  rDsgGroup* GetHandle(int i) const { return handles_[i]; }

  // Plugs the selected components where they lie, as a press and a release
  // without a move between them would: a component dropped where
  // plug-and-play shows a snap connects there. True when a pair connected.
  bool PlugInPlace(r3dWindowData* window);

  // The free interface section (unconnected, not abstract, with a frame) of
  // a component below world whose frame shows nearest to the window point
  // (x, y), no further than radius pixels; sections of skip's subtree are
  // left out. Null when there is none.
  static rSimInterfaceSection* FreeSectionNear(rSimNode* world, const r3dWindowData* window, int x, int y, int radius,
                                               const rSimNode* skip);
  // The label a drag shows over such a section: "<interface> of <component>".
  static rString SectionLabel(const rSimInterfaceSection* section);
  // A drop released at the window point (x, y): when a free section of
  // another component shows within DropRadius pixels of it and a free
  // section of the dropped component (the first selected) matches it, the
  // dropped component is moved so that the two frames meet, and then plugged
  // in place. A section shown there that the dropped component cannot take
  // is said in a warning, and the component stays where it landed. True
  // when a pair connected.
  bool PlugDropAt(r3dWindowData* window, int x, int y);
  static constexpr int DropRadius = 50;

  // The component (or its outermost group) under the view's cursor, or null.
  rSimNode* PickResource(r3dWindowData* window);

  rPlugPlayHelper& GetHelper() { return helper_; }
  rTCmdEvent1<rSimResourceSelection*>& GetDockedEvent() { return docked_; }
  rTCmdEvent1<rSimResourceSelection*>& GetUnDockedEvent() { return undocked_; }
  const rCommandEvent& GetLastViewEvent() const { return lastEvent_; }

private:
  // The release of a drag: docks what snapped, says why a snap it showed
  // did not connect, and redraws the arrows. True when a pair connected.
  bool EndDrag();

  rPlugPlayHelper helper_;
  rTCmdEvent1<rSimResourceSelection*> docked_;
  rTCmdEvent1<rSimResourceSelection*> undocked_;
  rCommandEvent lastEvent_;
  rSimResourceSelection* selection_ = nullptr;
  rTranslateCommand* translate_ = nullptr;
  rApplicationData* appData_ = nullptr;
  r3dWindowData* window_ = nullptr;
  rTQTable<rDsgGroup*> handles_;
  // The component each arrow was drawn for (a component that dies lets go
  // of its arrow, which the command still owns and deletes).
  std::vector<rTSmartPtr<rSimNode>> handleOwners_;
  rTSmartRefPtr<rMaterial> lineVisible_, faceVisible_, lineHidden_, faceHidden_;
  int savedRefCoord_ = 0;
  unsigned char savedMode_ = 0;
  bool open_ = false;
  rPlugPlayMemento* pendingRedo_ = nullptr;
};

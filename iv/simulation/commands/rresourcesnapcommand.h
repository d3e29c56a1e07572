#pragma once
// rResourceSnapCommand ("SimResourceSnap"): puts the first selected
// component on points the user picks with the object snap ("simOsnap"),
// one snap after another until the command is ended. Snapped to a whole
// frame the component takes the frame's placement; to a point it moves
// there keeping its orientation, and with a face normal its Z axis follows
// the normal. With nothing selected it first runs the component select
// command ("simComponentSelect").
//
// Each snap that changed the component's local matrix is an undo step.
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"

class rApplicationData;
class rOsnapCommand;
class rResourceSelectCommand;
#include "simulation/resource/rsimnode.h"
class rSimResourceSelection;

class rResourceSnapCommand : public rCommand {
public:
  // The snapped component (weakly held) and its local matrix before.
  class rResTransMemento : public rCommandMemento {
  public:
    rTSmartPtr<rSimNode> node;
    rMatrix matrix;
  };

  rResourceSnapCommand();
  ~rResourceSnapCommand() override;

  bool UndoSupported() override { return true; }
  // During a run: none when nothing was snapped or the snap left the local
  // matrix as it was; else the component and its matrix before the snap.
  // Outside a run (the manager's snapshot before an undo): a memento that
  // the undo fills with the node it puts back.
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  void Open() override;

  void State_Init();
  void State_AutoSelectResource();
  void State_SelectSnapTarget();
  void State_IsValidSnapPoint();
  void State_SnapResource();

  rSimNode* GetSnappedNode() const { return snapped_.Get(); }

private:
  rSimResourceSelection* selection_ = nullptr;
  rResourceSelectCommand* select_ = nullptr;
  rOsnapCommand* osnap_ = nullptr;
  rApplicationData* appData_ = nullptr;
  rTSmartPtr<rSimNode> snapped_;
  rMatrix before_;
  rResTransMemento* pendingRedo_ = nullptr;
};

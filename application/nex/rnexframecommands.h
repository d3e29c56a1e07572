#pragma once
// The commands on the controller frames:
//
// - rNexFrameSelectCommand picks frames of one kind in the 3D view into
//   the kind's selection.
// - rNexFrameTranslateCommand / rNexFrameRotateCommand move or turn the
//   picked frame with "simTranslate" / "simRotate". The edited matrix is a
//   base's editMatrix (kind 1) or the picked scene frame's matrix, taken in
//   the reference of the robot's controller (world base; the flange for
//   tools; world base × the position's node for positions). The first
//   change beyond 0.01 in a run signals frameChanged once, so the window
//   can mark the frame for writing back to the controller.
//
// All run on the GUI thread.
#include "foundation/rmatrix.h"
#include "nex/rnexframes.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"

class rApplicationData;
class rDragUtilityCommand;
class rOrientSnapCommand;
class rSimNode;

// The shared drag of the translate and rotate commands.
class rNexFrameDragCommand : public rCommand {
 public:
  ~rNexFrameDragCommand() override;

  // Sets kind, name and description; a kind above 3 changes only the kind.
  void SetFrameKind(int kind);
  int GetFrameKind() const { return kind_; }
  // How a component's controller is found (tests point it elsewhere).
  void SetControllerFinder(rNexControllerFinder finder) { controllerOf_ = std::move(finder); }

  bool UndoSupported() override { return false; }
  bool SupportsOverrideActivation() override { return true; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;

  // The frame and a copy of the matrix the command edits of it.
  class rNexFrameMemento : public rCommandMemento {
   public:
    rTSmartPtr<rNexFrame> frame;
    rMatrix matrix;
  };

  // Signalled with the edited frame on the first change of a run.
  rTCmdEvent1<rNexFrame*> frameChanged;

  // The reference the edited matrix is expressed in (for tests and the
  // window's display).
  const rMatrix& GetReference() const { return reference_; }
  rSimNode* GetReferenceNode() const { return referenceNode_; }

 protected:
  rNexFrameDragCommand(const char* utility, const char* multiselectWarning, const char* runMessage);
  void Open() override;
  void Close() override;
  void pick_state();
  void run_state();
  void Notify(rCommand* command, rCommand::NotificationType type);
  // The edited matrix after a step of the utility.
  virtual rMatrix Stepped(const rMatrix& edited) = 0;
  virtual const char* KindDescription(int kind) const = 0;

  rNexFrameSelection* Selection() const;
  rNexFrame* Current() const;
  // The matrix the command edits of frame: a base's editMatrix for kind
  // 1, else the scene frame's matrix. False without a frame (or a base).
  bool ReadEdited(rNexFrame* frame, rMatrix& m) const;
  void WriteEdited(rNexFrame* frame, const rMatrix& m) const;

  rDragUtilityCommand* utility_ = nullptr;
  rMatrix reference_;
  rMatrix saved_;
  rTSmartPtr<rNexFrame> editing_;
  rSimNode* referenceNode_ = nullptr;
  bool modified_ = false;
  int kind_ = 0;
  rApplicationData* appData_ = nullptr;
  rNexControllerFinder controllerOf_ = rNexControllerOf;

 private:
  const char* utilityName_;
  const char* multiselectWarning_;
  const char* runMessage_;
};

class rNexFrameTranslateCommand : public rNexFrameDragCommand {
 public:
  rNexFrameTranslateCommand();

 protected:
  rMatrix Stepped(const rMatrix& edited) override;
  const char* KindDescription(int kind) const override;
};

class rNexFrameRotateCommand : public rNexFrameDragCommand {
 public:
  rNexFrameRotateCommand();

 protected:
  void Open() override;
  void Close() override;
  rMatrix Stepped(const rMatrix& edited) override;
  const char* KindDescription(int kind) const override;

 private:
  rOrientSnapCommand* orientSnap_ = nullptr;
  rSavedNormalAxis normalAxis_;
};

class rNexFrameSelectCommand : public rAutoSelectCommand {
 public:
  rNexFrameSelectCommand();
  ~rNexFrameSelectCommand() override;
  void SetFrameKind(int kind);
  int GetFrameKind() const { return kind_; }

  rSelection* GetSelection() override;
  int GetPickFilter() override { return PickFrames; }
  int GetPickLevel() override { return 0; }
  // Frames that stand for controller frames of the kind.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;

 private:
  int kind_ = 0;
};

// Picks in the 3D view never select a connection: the window sets the
// connection selection itself.
class rNex1ConnectionSelectCommand : public rAutoSelectCommand {
 public:
  rNex1ConnectionSelectCommand();
  ~rNex1ConnectionSelectCommand() override;
  rSelection* GetSelection() override;
  int GetPickFilter() override { return 0; }
  int GetPickLevel() override { return 0; }
  bool Filter(rHitEntry&, rHitInfo&) override { return false; }
};

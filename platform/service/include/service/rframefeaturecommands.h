#pragma once
// The commands of frame features (named frames of a component's feature
// tree, drawn on the display layer "FrameFeatures" while that layer is
// shown):
//
// - rFrameSelectCommand ("simFrameSelect"): clicks pick frame features
//   into the feature selection (Shift or Ctrl add, Shift+Ctrl toggles, a
//   plain click on nothing clears).
// - rFrameTranslateCommand ("simFrameTranslate"), rFrameRotateCommand
//   ("simFrameRotate"): the first selected frame feature is dragged with
//   "simTranslate" / "simRotate"; each step writes the feature's
//   "Transform" as "Tx(..).Ty(..).Tz(..).Rz(..).Ry(..).Rx(..)"
//   (rTransformText) and re-evaluates it. One run is one undo step.
// - rFrameSnapCommand ("simFrameSnap"): the first selected frame feature
//   jumps to the points the user picks with "simOsnap" (a whole frame: its
//   placement; a face: the point, with Z along the face normal); each snap
//   is one undo step, until the command ends.
//
// Every undo record holds the feature weakly and its old "Transform"
// text: undo after the feature died does nothing.
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rvisualselection.h"

class rDragUtilityCommand;
class rDsgElement;
class rFeatureSelection;
class rFrameFeature;
class rOsnapCommand;

// The frame feature a pick record names (its frame's user data), or null.
rFrameFeature* rFrameFeatureOf(const rHitInfo& hit);

class rFrameSelectCommand : public rAutoSelectCommand {
public:
  rFrameSelectCommand();
  ~rFrameSelectCommand() override;

  rSelection* GetSelection() override;
  int GetPickFilter() override { return PickFrames; }
  int GetPickLevel() override { return 0; }
  // Frames on the layer "FrameFeatures" whose user data is their feature.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;

private:
  // The picks as the pick machinery keeps them; each change is passed on
  // to the feature selection.
  class Picks : public rHitInfoSelection {
  public:
    Picks();
    rFeatureSelection* features = nullptr;
    void Clear() override;
    void ItemAdded(rHitInfo* hit) override;
    void ItemRemoved(rHitInfo* hit) override;
  };
  Picks picks_;
};

// The frame drag shared by translate and rotate.
class rFrameDragCommand : public rCommand {
public:
  bool UndoSupported() override { return false; }
  bool SupportsOverrideActivation() override { return true; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;

  class rFrameMemento : public rCommandMemento {
  public:
    // The feature and its "Transform" now; null without a feature.
    static rFrameMemento* Of(rFrameFeature* feature);
    // Puts the text back and re-evaluates the feature; false when the
    // feature is gone.
    bool Restore();

    rTSmartPtr<rFrameFeature> feature;
    rString transform;
  };

protected:
  rFrameDragCommand(const char* name, const char* utility);
  void Open() override;
  // Stops following the utility.
  void Close() override;
  void init_state();
  void drag_state();
  void Notify(rCommand* command, rCommand::NotificationType type);
  // The dragged frame's new placement in world coordinates.
  virtual rMatrix DraggedWorld() = 0;

  rDragUtilityCommand* utility_ = nullptr;

private:
  rFrameFeature* CurrentFeature() const;
  const char* utilityName_;
  rTSmartPtr<rFrameFeature> feature_;
  rMatrix parent_;  // world matrix the feature's Transform is relative to
};

class rFrameTranslateCommand : public rFrameDragCommand {
public:
  rFrameTranslateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rFrameRotateCommand : public rFrameDragCommand {
public:
  rFrameRotateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rFrameSnapCommand : public rCommand {
public:
  rFrameSnapCommand();
  ~rFrameSnapCommand() override;
  // Each snap records its own undo step (CreateUndoStateNow) before it
  // moves the frame.
  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;

  void State_Init();
  void State_SelectSnapTarget();
  void State_Snap();

private:
  rOsnapCommand* osnap_ = nullptr;
  rTSmartPtr<rFrameFeature> snapped_;
};

// The placement of a frame feature shown in element (world coordinates;
// null: the feature tree is placed at the world origin), and the world
// matrix its "Transform" is relative to. False without a frame or with a
// singular Transform.
bool rFrameFeaturePlacement(rFrameFeature* feature, rDsgElement* element, rMatrix& world, rMatrix& parent);
// Writes world (world coordinates) into the feature's "Transform" relative
// to parent and re-evaluates the feature.
void rSetFrameFeatureWorld(rFrameFeature* feature, const rMatrix& parent, const rMatrix& world);

#pragma once
// Moving and turning the pivot of a link node with the mouse while a
// component is modelled: rNodePivotTranslateCommand ("TranslateNodePivot")
// and rNodePivotRotateCommand ("RotateNodePivot"). The component-modelling
// window owns one of each and attaches them to its node selection as
// "Translate Pivot" and "Rotate Pivot"; they are not registered by name.
//
// The pivot P of a pivot link (rSimPivotLink) is the frame in which the
// link's offset O and joint J act: the link's local matrix is
// P⁻¹ · O · J · P. The commands work on the first node of the node
// selection. A link node that is not yet a pivot link is first replaced in
// its tree by a pivot link that takes over its name, behaviours, children
// and expressions (ReplaceNode); it stays one. A node that is not a link
// cannot be replaced: "Internal error while converting node to pivot link"
// and nothing changes. With no node selected the command ends silently.
//
// The handles sit on the pivot frame: the parent matrix is W · A (W the
// link's world matrix, A = (P⁻¹ · O · J · P)⁻¹, so W · A is the frame the
// link's placement is relative to), the object matrix W · A · P⁻¹. Each
// change the utility reports (notification bits 8 or 16) becomes the new
// pivot N, written into the link's "Pivot" expression as
// "Tx(x).Ty(y).Tz(z).Rz(r).Ry(p).Rx(w)" ((x, y, z) N's position, (w, p, r)
// its WPR angles; rTransformText), each number the shortest text that reads
// back to the same double, so repeated drags lose nothing. A step whose
// pivot has no finite value, or whose text the link cannot evaluate, is
// refused and the pivot stays.
//
// Pivot changes are not undoable (a wrong pivot is dragged again or edited).
// The utility's free-form dragging is off from Open to Close and then put
// back.
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"

class rApplicationData;
class rDragUtilityCommand;
class rSimNode;
class rSimNodeSelection;
class rSimPivotLink;

class rNodePivotDragCommand : public rCommand {
public:
  ~rNodePivotDragCommand() override;

  bool UndoSupported() override { return false; }
  bool SupportsOverrideActivation() override { return true; }
  void Close() override;

  // Puts link in node's place (rSimNode::MigrateFromNode; node is deleted),
  // evaluates and finalizes it and makes it the node selection's only item.
  // False, with link deleted and node left in place, when node is no link.
  bool ReplaceNode(rSimNode* node, rSimPivotLink* link);
  // The pivot link being edited (null before a drag started).
  rSimPivotLink* GetLink() const;

  void init_state();
  void Notify(rCommand* command, rCommand::NotificationType type);

protected:
  explicit rNodePivotDragCommand(const char* name);
  // The set-up of the drag; ends with the utility's run.
  void StartDrag(const char* message);
  // The new pivot for the utility's change, given the current pivot and
  // the parent matrix made uniform and inverted.
  virtual rMatrix NewPivot(const rMatrix& pivot, const rMatrix& parentInverse) = 0;
  virtual void RunUtility() = 0;
  virtual void SetDragState() = 0;
  // The node selection, fetched in Open; asserted.
  void FetchSelection();

  rDragUtilityCommand* utility_ = nullptr;
  rSavedFreeForm freeForm_;  // off from Open to Close
  rSimNodeSelection* selection_ = nullptr;

private:
  rApplicationData* app_ = nullptr;
  rTSmartPtr<rSimPivotLink> link_;
};

class rNodePivotTranslateCommand : public rNodePivotDragCommand {
public:
  rNodePivotTranslateCommand();
  ~rNodePivotTranslateCommand() override;
  void Open() override;
  void translate_state();

protected:
  rMatrix NewPivot(const rMatrix& pivot, const rMatrix& parentInverse) override;
  void RunUtility() override;
  void SetDragState() override;
};

class rNodePivotRotateCommand : public rNodePivotDragCommand {
public:
  rNodePivotRotateCommand();
  ~rNodePivotRotateCommand() override;
  void Open() override;
  void rotate_state();

protected:
  rMatrix NewPivot(const rMatrix& pivot, const rMatrix& parentInverse) override;
  void RunUtility() override;
  void SetDragState() override;
};

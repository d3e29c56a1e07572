#pragma once
// Drive statements.
//
// rWexMotionStatement: one taught position: a joint set of the program's
// controller, shown as a position marker (the frame whose name is the
// position's name and whose user data is the statement). A position is bound
// (it owns a live joint set) or unbound (it keeps only its stored "Target"
// element): read or copied positions start unbound and bind on first use
// (Serialize, GetTarget, Hold), and the program unbinds them all when the
// controller drops its point. Without a controller a position stays unbound
// and writes its stored element unchanged.
//
//   <wxf2_PureMotionStatement>\n<Target ...>..</Target>\n<Frame ...>..</Frame>\n</..>
//
// Old files hold "wxf2_FlyByParameter", "wxf2_TargetParameter" and
// "wxf2_MotionTypeChoice" instead; they are converted to a Target element on
// reading (configuration integer n becomes a three-character text, bit 0
// first: 6 is "011").
//
// rWexHomeStatement: moves the robot to its joints' initial values; its
// element is an empty "MoveHome".
#include "foundation/rmatrix.h"
#include "scene/rcmdevent.h"
#include "scene/rframe.h"
#include "simulation/wex/language/rwexstatement.h"

class rKinChain;
class rSimBaseFrame;
class rSimController;
class rTransforms;
class rVariable;

class rWexMotionStatement : public rWexDriveStatement {
public:
  // Marker set flags: always 4; 1 while the routine's path is shown; 0x4000
  // while selected.
  enum MarkerFlags : std::uint32_t { MarkerAlways = 4, MarkerVisible = 1, MarkerSelected = 0x4000 };

  // A new position owning target (made by the controller's CreatePoint).
  rWexMotionStatement(rJointSet* target, rWexRoutine* routine);
  rWexMotionStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  ~rWexMotionStatement() override;

  rXMLTree::Element* Serialize() const override;
  // Null when routine's program has no controller.
  rWexStatement* Clone(rWexRoutine* routine) const override;
  // Binds, then the joint set (null without a controller).
  rJointSet* GetTarget() override;

  void Bind();
  void Unbind();
  bool IsBound() const { return joints_ != nullptr; }
  // The stored Target element while unbound, null while bound.
  const rXMLTree::Element* GetStoredTarget() const { return stored_; }
  bool IsIncomplete() const { return incomplete_; }

  void SetVisibility(bool on);
  bool GetVisibility() const;
  void SetSelected(bool on);
  bool GetSelected() const;

  void Hold();
  void Release() { held_ = false; }
  bool IsHeld() const { return held_; }
  // Bound: the chain's base by that name (robot controllers only). Unbound:
  // the stored Target's "Base" parameter becomes name.
  void SetBaseName(const char* name);
  // Moves the position by delta taken in frame (positions relative to a
  // robot base only; nothing for a plain joint set).
  void TransformPosition(const rMatrix& delta, const rMatrix& frame);
  int OnControllerPointReset(rSimController* controller, bool valid);
  // The chain's target was set: the marker follows and shows whether the
  // target can be reached within the joint limits.
  int OnTargetChanged(rKinChain* chain);
  // The chain's "Base" or "Tool" changed: the position follows the frame.
  void OnChainFrameChanged(rVariable* v);
  // The base or tool frame moved or changed (forced: a program statement
  // placed it, so even a held position follows it).
  int OnBaseMoved(rSimBaseFrame* frame, bool forced);
  // The base frame's reference node moved in the world: a held position
  // keeps its world place (an unheld one moves along, its target relative
  // to the base unchanged and its joints solved again for it).
  int OnNodeMoved(rTransforms* transforms);
  // "#WEXMOTIONSTATEMENT" or "#UNREACHABLE".
  bool IsReachable() const { return reachable_; }

  rFrame& GetMarker() { return marker_; }
  const rFrame& GetMarker() const { return marker_; }
  rFrameSet& GetMarkerSet() { return markers_; }

private:
  rWexMotionStatement(const rWexMotionStatement& other, rWexRoutine* routine, rJointSet* joints);
  void SetUpMarkers();
  // Robot chains: default frames, the frame connections and the marker.
  void AttachChain(rKinChain* chain);
  // The marker in the base's group and the connections to the chain's base
  // and tool frames; again whenever the chain's frames change.
  void AttachFrames(rKinChain* chain);
  void ShowReach(bool ok);
  void ReadOldFormat(const rXMLTree::Element* element);
  // The marker from a stored frame; a frame that is not finite is refused.
  void ReadMarker(const rXMLTree::Element* element);

  rJointSet* joints_ = nullptr;
  rXMLTree::Element* stored_ = nullptr;
  rFrameSet markers_;
  rFrame marker_;
  rMatrix world_;
  bool held_ = false;
  bool incomplete_ = false;
  bool reachable_ = true;
  int busy_ = 0;
  // Above 0 while the target is solved again as it stands (its base or tool
  // frame moved or was exchanged), not moved by the user.
  int solvingAgain_ = 0;
  rEventClient general_;
  rEventClient frames_;
  // The frames the connections of frames_ follow.
  const void* attachedBase_ = nullptr;
  const void* attachedTool_ = nullptr;
};

class rWexHomeStatement : public rWexDriveStatement {
public:
  explicit rWexHomeStatement(rWexRoutine* routine) : rWexDriveStatement(routine) {}
  ~rWexHomeStatement() override;

  rXMLTree::Element* Serialize() const override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexHomeStatement(routine); }
  // A joint set holding the joints' initial values, made on the first call;
  // null (an internal fault) when the program has no controller.
  rJointSet* GetTarget() override;
  int OnControllerPointReset(rSimController* controller, bool valid);

private:
  rJointSet* joints_ = nullptr;
  rEventClient client_;
};

// The configuration text of an old file's integer (0 .. 7, bit 0 first);
// empty outside that range.
rString rWexConfigurationText(int configuration);

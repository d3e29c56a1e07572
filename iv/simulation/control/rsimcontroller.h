#pragma once
// rSimController: the joint controller behaviour of a mechanism. It owns the
// joints of its component (rSimJointInfo) in its export list, publishes each
// joint's value variable among the component's parameters under the joint's
// name, resolves joint references by name or 1-based id, reads and writes
// its joints in the "Joints" block of the token format, and keeps the list
// consistent while a joint export field lends joints to or borrows joints
// from another controller.
//
// Motion: three joint sets (start, current and target point) and an
// interpolator of the target point's type ("Joint" by default). Move plans
// the motion from the current joint values to the target and answers its
// duration; every Update of the running simulation writes the joint values
// of that time. The controller schedules no events of its own: a caller that
// waits for the end of a move uses the returned time.
//
// Limit mode 1 (the default) stores values beyond the limits as given and
// paints the nodes of such a joint with the material "#UNREACHABLE"; mode 2
// clamps values to the limits; any other mode does neither. The nodes of a
// joint are those carrying a jog description (rJogInfo) whose variable is the
// joint's value variable.
//
// Lifecycle: read (or built), associated with its component (joints
// published, initial values applied, the list starts reporting additions),
// finalized (joint node tables, borrowed joints moved to their marked
// places), opened and closed with each run (initial values restored both
// times). Any change of the joint list discards the motion points and
// signals the point event with false, then with true when new points may be
// taken.
#include <memory>
#include <vector>

#include "rt/rtcmdevent.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rmaterial.h"
#include "scene/rpointerresolver.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimexportlist.h"

class rJointSet;
class rMotionInterpolator;
class rSimJointInfo;
class rSimNode;

class rSimController : public rFunctionality, public rSimExportList {
public:
  // Motion modes (a byte): 2 moves all joints synchronised, 3 is the linear
  // motion of robot controllers; any other value moves each joint on its own.
  enum MotionModes : unsigned char { JointMotion = 1, SynchronizedMotion = 2, LinearMotion = 3 };
  // Limit modes (a byte).
  enum LimitModes : unsigned char { LimitHighlight = 1, LimitClamp = 2 };

  // Resolves joint references: by name (the first joint of that name), by
  // 1-based id (the joint at position id - 1), and walks the joints in list
  // order. The id of a joint is its original index + 1 (its index + 1 while
  // it has no original index).
  class JointResolver : public rPointerResolver {
  public:
    explicit JointResolver(rSimController* controller) : rPointerResolver(false), controller_(controller) {}
    ~JointResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* joint) override;
    unsigned GetID(void* joint) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimController* controller_;
  };

  rSimController();
  // The functionality, the joints this controller owns (clones), timing,
  // motion mode, highlight material and limit mode; no points, no
  // interpolator, empty node tables. Every joint gets this controller as
  // owner and keeps the index its copy received (0 or a placement mark).
  rSimController(const rSimController& o);
  rSimController& operator=(const rSimController&) = delete;
  // Unconnects every export field, discards the points.
  ~rSimController() override;

  // --- rFunctionality ---
  const char* GetTypeName() const override { return "rSimController"; }
  void Resolve() override {}
  void Associate() override;
  void UnAssociate() override;
  void Finalize() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void SetInitialState() override;
  void RestoreInitialState() override;
  void Turn(bool) override {}
  void ProcessSignal(rSimSignal*) override {}
  double ProcessEvent(rSimEvent*, rSimEvent::Type*) override { return 0.0; }
  void Update(double t) override;
  rFunctionality* Clone() override { return new rSimController(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- own virtual operations, in slot order ---
  virtual void RefreshHilights(int i, bool within);
  void ItemAdded(rSimExportable* item) override;
  void ItemRemoved(rSimExportable* item) override;
  void AfterItemRemoved(rSimExportable* item) override;
  virtual void JointAdded(rSimJointInfo*) {}
  virtual void JointRemoved(rSimJointInfo*) {}
  virtual void AfterJointRemoved(rSimJointInfo*) {}
  // A new point of this controller read from the joints, of type "Joint".
  virtual rJointSet* CreatePoint();

  // --- joints ---
  // Entries of the list, borrowed joints included.
  int JointCount() const { return Count(); }
  // Entry i; null outside the list.
  rSimJointInfo* GetJoint(int i) const;
  // Numbers every joint by its position, unless a placement mark is present.
  void ReindexJoints();
  // Appends a joint as the reader does (original index = count, owner this
  // controller with the joint's index); reported once the list is valid.
  void AddJoint(rSimJointInfo* joint);
  JointResolver& GetJointResolver() { return resolver_; }
  rTCmdEvent2<rSimController*, bool>& GetPointEvent() { return pointEvent_; }

  // --- points and interpolator ---
  bool EnsurePoint();
  void ClearPoint();
  void SetPointValid();
  bool EnsureInterpolator();
  void ClearInterpolator();
  rJointSet* GetStartPoint() const { return start_.get(); }
  rJointSet* GetCurrentPoint() const { return current_.get(); }
  rJointSet* GetTargetPoint() const { return target_.get(); }
  rMotionInterpolator* GetInterpolator() const { return interpolator_.get(); }

  // --- targets and parameters ---
  // A taught joint value that is not a finite number is refused (an error
  // naming the controller and the value): false, the target unchanged.
  bool SetJointTarget(int i, double v);
  double GetJointTarget(int i);
  MotionModes GetMotionMode() const { return mode_; }
  void SetMotionMode(MotionModes m);
  // The target point's joint speed in percent (0 without a point).
  double GetSpeed();
  void SetSpeed(double percent);

  // --- timing and moves ---
  double CalcJointMotionTime();
  double CalcMotionTime();
  void SetMotionTime(double t);
  void EnsureCalculated();
  // The next move plans anew (the target point changed).
  void MarkForRecalculation() { calculated_ = false; }
  // Starts the move to the target point; answers its duration (-1 when
  // no move can be planned).
  double Move();
  void MoveImmediate();
  double MoveJoint(int i, double v);
  void FinalizeMotion();
  bool IsFinished() const { return finished_; }
  bool IsCalculated() const { return calculated_; }
  double GetStartTime() const { return startTime_; }
  double GetEndTime() const { return endTime_; }
  double GetMotionTime() const { return motionTime_; }
  double GetTimeScale() const { return timeScale_; }

  // --- joint values and limits ---
  bool SetJointValue(int i, double v);
  void UpdateJointValue(int i, double v);
  bool TestLimits();
  unsigned char GetLimitMode() const { return limitMode_; }
  void SetLimitMode(unsigned char mode) { limitMode_ = mode; }
  void SetDrivenFromOutside(bool on) { drivenFromOutside_ = on; }
  bool IsDrivenFromOutside() const { return drivenFromOutside_; }

  // --- joint nodes and highlighting ---
  void FindJointNodes();
  void FindJointNodesFor(int i);
  int HilightNodes(int i);
  int DeHilightNodes(int i);
  // The nodes joint i moves (empty outside the list).
  std::vector<rSimNode*> GetJointNodes(int i) const;
  rMaterial* GetHighlightMaterial() const { return highlight_.Get(); }

protected:
  // Ends a move in progress where it would have ended.
  void FinishMove();
  // Plans the move from the joints' values to the target point with the
  // given requested time; false without an interpolator.
  bool Plan(double requested);
  rSimEngine* GetEngine() const { return engine_; }

private:
  using NodeTable = std::vector<rTSmartPtr<rSimNode>>;
  // A missing node in joint i's table: look the nodes up again.
  void RefreshTableFor(int i);
  void PaintNodes(int i, rMaterial* material, int inheritance);
  void SetJointSetParameter(const char* name, double value);

  rTCmdEvent2<rSimController*, bool> pointEvent_;
  JointResolver resolver_{this};
  rSimEngine* engine_ = nullptr;
  bool busy_ = false;
  double endTime_ = 0.0;
  bool finished_ = true;
  double startTime_ = 0.0;
  bool calculated_ = false;
  double motionTime_ = 0.0;
  double timeScale_ = 1.0;
  std::unique_ptr<rMotionInterpolator> interpolator_;
  MotionModes mode_ = SynchronizedMotion;
  std::vector<NodeTable> jointNodes_;
  rTSmartRefPtr<rMaterial> highlight_;
  rTReferenceVariable<rSimController> jointsVar_;
  std::unique_ptr<rJointSet> start_;
  std::unique_ptr<rJointSet> current_;
  std::unique_ptr<rJointSet> target_;
  unsigned char limitMode_ = LimitHighlight;
  bool drivenFromOutside_ = false;
};

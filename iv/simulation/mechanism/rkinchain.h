#pragma once
// rKinChain: the motion point of a robot controller: a joint set that also
// carries a Cartesian target (the tool frame's pose in the base frame). It
// strings together the kinematics of every controller whose joints the
// robot moves: the robot's own node first, then the devices that carry it
// (a track), stand beside it (a positioner) or sit on its flange. One node,
// the master, is solved by inverse kinematics; all others are evaluated
// forward from their joints.
//
// Evaluations report by state bits, never by exceptions:
//   1 joint values valid, 2 target valid, 4 last evaluation failed.
//
// The master is the variable "Master", which names the solving node by the
// name of the component that owns the node's root (or by the node's id)
// among the chain's robot nodes. The variables of every node's kinematic
// object (a solver's configuration, free joints) appear among the point's
// parameters as proxies named "<component>::<variable>", so that a point
// keeps and stores the configuration it was solved in.
//
// The frames are the variables "Base" and "Tool" among the point's
// parameters (flags 132: shown, reconfiguring), which name the robot's base
// and tool frames through its lists; setting either finds the root (the
// flange) that evaluation starts (ends) at again.
//
// Its XML form is the joint set's with the chain's base and tool frames by
// name first among the parameters:
//   <VALUE name="Base">Pallet</VALUE>
//   <VALUE name="Tool">Gripper</VALUE>
// Each is written only when the chain has that frame and the frame has a
// name. Reading takes the robot controller's base (tool) of exactly that
// name; a missing value leaves the frame the chain has (the robot's first,
// as CreatePoint gives it), and a name the robot has no frame of leaves it
// too, with a warning. Such a name (a tool a gripper lends only once it is
// plugged in) stays with the point and is written in place of the frame's,
// so a save never loses it; reading the point again (a later bind) takes
// the frame once the robot has it. Choosing a frame forgets the name.
#include <set>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtconditerator.h"
#include "rt/rtlistiterator.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rpointerresolver.h"
#include "scene/rproxyvariable.h"
#include "scene/rvariable.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/mechanism/rjointset.h"
// The master is held weakly: the variable's holder needs the node's class.
#include "simulation/mechanism/rkinnode.h"

class rFunctionality;
class rKinContainer;
class rSimJointInfo;
class rSimKinController;
class rSimNode;

class rKinChain : public rJointSet {
public:
  enum State { JointsValid = 1, TargetValid = 2, Failed = 4 };

  // The chain's robot nodes (those that pass RobotTest), head to tail: a
  // node's name is the name of the component that owns its container's
  // root node ("" without one), its id the node's id. Names are matched
  // exactly; the first match from the head wins.
  class KinNodeResolver : public rPointerResolver {
  public:
    explicit KinNodeResolver(rKinChain* chain) : chain_(chain) {}
    ~KinNodeResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* node) override;
    unsigned GetID(void* node) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rKinChain* chain_;
  };
  // The walk of the nodes head to tail, and of the robot nodes among them.
  using NodeIterator = rTListIterator<rKinNode, rTStdListAdapter<rKinNode>>;
  using RobotIterator = rTCondIterator<NodeIterator, int>;
  using MasterVariable = rTPointerVariable<rKinNode, rKinNode, rTSmartPtr<rKinNode>>;
  using FrameVariable = rTPointerVariable<rSimBaseFrame, rSimBaseFrame, rTSmartPtr<rSimBaseFrame>>;

  // The frames a read has said it lacks: one per robot, kind and name.
  using FrameReports = std::set<std::string>;
  // While one lives on this thread, a frame the robot lacks is reported
  // once per robot and name into reports, however many points read name
  // it (a program's points, read one by one as they bind). Without one,
  // each read reports its own.
  class ReportOnce {
  public:
    explicit ReportOnce(FrameReports* reports);
    ~ReportOnce();
    ReportOnce(const ReportOnce&) = delete;
    ReportOnce& operator=(const ReportOnce&) = delete;

  private:
    FrameReports* outer_;
  };

  // The robot controller's point: its own node first (the master), then
  // the nodes of the other kinematic controllers that own its joints.
  explicit rKinChain(rSimKinController* robot);
  rKinChain();
  rKinChain(const rKinChain& o);
  ~rKinChain() override;

  // --- rJointSet ---
  rXMLTree::Element* Serialize() const override;
  bool Read(const rXMLTree::Element* element) override;
  void JointsUpdated() override { state_ = JointsValid; }
  rJointSet* Clone() const override;
  bool IsCompatible(const rJointSet* other) const override;
  bool Assign(rJointSet* other) override;
  bool MakeComplete() override;
  void WriteToController(bool notify) override;
  void InitCalcs() override;

  // --- frames and target ---
  rSimBaseFrame* GetBase() const { return base_.Get(); }
  rSimBaseFrame* GetTool() const { return tool_.Get(); }
  // Another frame sets the variable (whose change finds the root or flange
  // again) and leaves the target valid (nothing valid without a frame); the
  // target matrix stays.
  void SetBase(rSimBaseFrame* frame);
  void SetTool(rSimBaseFrame* frame);
  FrameVariable& GetBaseVariable() { return baseVar_; }
  FrameVariable& GetToolVariable() { return toolVar_; }
  const rMatrix& GetTarget() const { return target_; }
  void SetTarget(const rMatrix& m);
  void OnBaseChanged();
  void OnToolChanged();
  rSimNode* GetRoot() const { return baseRoot_; }
  rSimNode* GetFlange() const { return toolFlange_; }
  rSimNode* GetRootNode() const;
  rSimNode* GetFlangeNode() const;
  const rMatrix& GetBaseMatrix() const { return baseMatrix_; }
  const rMatrix& GetToolMatrix() const { return toolMatrix_; }
  rTCmdEvent1<rKinChain*>& GetTargetEvent() { return targetEvent_; }

  // --- nodes ---
  rKinNode* GetHead() const { return head_; }
  rKinNode* GetTail() const { return tail_; }
  rKinNode* GetMaster() const { return master_.Get(); }
  void SetMaster(rKinNode* n) { masterVar_.Set(n); }
  MasterVariable& GetMasterVariable() { return masterVar_; }
  KinNodeResolver& GetResolver() { return resolver_; }
  // Registers "Master" among the behaviour's variables, and takes it out.
  void AddVars(rFunctionality* owner);
  void RemVars(rFunctionality* owner);
  // The proxies of the node's kinematic object's variables, and their
  // change connections.
  void AddProps(rKinNode* n);
  void RemProps(rKinNode* n);
  void OnConfigVarChanged(rVariable* v);
  // Signalled with the chain when a variable of a node's kinematic object
  // changes.
  rTCmdEvent1<rKinChain*>& GetConfigEvent() { return configEvent_; }
  bool InsertNode(rKinNode* n);
  // Only the head or the tail; the node is not destroyed. A removed master
  // hands the part to the first remaining node that can solve.
  bool RemoveNode(rKinNode* n);
  // The nodes head to tail: Begin at the head, End the tail advanced once.
  NodeIterator Begin() const { return NodeIterator::Begin(head_); }
  NodeIterator End() const { return NodeIterator::End(tail_); }
  // The same walk over the nodes that pass RobotTest.
  RobotIterator RobotBegin() const { return RobotIterator(Begin(), &RobotTest, 0); }
  RobotIterator RobotEnd() const { return RobotIterator(End(), &RobotTest, 0); }
  // A node without kinematic object, or one whose kinematics solves (the
  // data is not used).
  static bool RobotTest(const rKinNode& n, const int& data = 0);
  void ResetKinematics(rKinContainer* container);
  double* GetJointDest(rSimJointInfo* joint);
  void MarkKinJoints();
  void UnmarkKinJoints();

  // --- evaluation ---
  bool Forward();
  bool Inverse();
  bool NearestConfig();
  bool ConstrainParams();
  bool RelaxParams();
  bool ResolveJoints();
  bool CalculateMasterTarget();
  rSimNode* FindBaseRoot(rSimBaseFrame* frame, rMatrix& m);
  rSimNode* FindToolFlange(rSimBaseFrame* frame, rMatrix& m);
  // The device at which an evaluation from above the chain starts: the
  // first one passed root first.
  rKinNode* StartDevice() const;

  int GetState() const { return state_; }
  void ForceState(int s) { state_ = s; }

private:
  rKinNode* StartNode() const;
  // Resolvers, flags, change connections and registration of "Base" and
  // "Tool".
  void InitFrames();
  void OnBaseVarChanged(rVariable* v);
  void OnToolVarChanged(rVariable* v);
  // The "Base" and "Tool" values of a "Parameters" element.
  void ReadFrames(const rXMLTree::Element& parameters);
  bool Fail();
  // Signals the target-changed event with notifying set.
  void SignalTarget();
  static rMatrix Contribution(const rKinNode& n);

  KinNodeResolver resolver_{this};
  rKinNode* head_ = nullptr;
  rKinNode* tail_ = nullptr;
  rTSmartPtr<rKinNode> master_;
  MasterVariable masterVar_{"Master", &master_, &resolver_};
  rTSmartPtr<rSimBaseFrame> base_;
  rTSmartPtr<rSimBaseFrame> tool_;
  FrameVariable baseVar_{"Base", &base_, nullptr};
  FrameVariable toolVar_{"Tool", &tool_, nullptr};
  rEventClient frameClient_;
  // A base (tool) name read that the robot had no frame of when the point
  // was read, often a frame another component lends only once it is
  // plugged in: written back in place of the frame's own name, so that the
  // point finds it when it is read again, until a frame is chosen.
  rString wantedBase_;
  rString wantedTool_;
  rSimNode* baseRoot_ = nullptr;
  rSimNode* toolFlange_ = nullptr;
  rMatrix target_;
  rMatrix baseMatrix_;
  rMatrix toolMatrix_;
  int nextId_ = 1;
  rTCmdEvent1<rKinChain*> targetEvent_;
  rTCmdEvent1<rKinChain*> configEvent_;
  rEventClient configClient_;
  int state_ = 0;
  bool notifying_ = false;
};

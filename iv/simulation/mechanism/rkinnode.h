#pragma once
// rKinNode: one device of a kinematic chain: the kinematics of one
// controller placed between its neighbours. It owns the kinematic object
// through which that kinematics is evaluated, knows where its root and
// flange lie in the world, carries the offset from the previous device's
// flange to its own root, and moves joint values between the chain's joint
// set and its kinematic object.
//
// A reversed node is passed from flange to root: its pose is the inverse of
// the kinematics' root-to-flange transform.
//
// A node is a smart target: the chain's "Master" holds it weakly, so a node
// that is removed and destroyed is never left as the master.
#include "foundation/rmatrix.h"
#include "foundation/rsmarttarget.h"
#include "rt/rtlistiterator.h"
#include "rt/rtqtable.h"

class rKinChain;
class rKinContainer;
class rKinObject;
class rSimNode;

class rKinNode : public rSmartTarget {
public:
  rKinNode(rKinContainer* container, rKinChain* chain);
  // A copy for another chain: container, pose, direction and a copy of the
  // kinematic object; offset, links and id start fresh.
  rKinNode(const rKinNode& o, rKinChain* chain);
  rKinNode& operator=(const rKinNode&) = delete;
  ~rKinNode() override;

  rKinContainer* GetContainer() const { return container_; }
  rKinObject* GetKinObject() const { return object_; }
  rKinChain* GetChain() const { return chain_; }
  rSimNode* GetRootNode() const;
  rSimNode* GetFlangeNode() const;
  // Where evaluation enters (flange when reversed) and leaves the device.
  rSimNode* GetStartNode() const { return reversed_ ? GetFlangeNode() : GetRootNode(); }
  rSimNode* GetEndNode() const { return reversed_ ? GetRootNode() : GetFlangeNode(); }
  void GetRootPos(rMatrix& m) const;
  void GetFlangePos(rMatrix& m) const;

  const rMatrix& GetOffset() const { return offset_; }
  const rMatrix& GetPose() const { return pose_; }
  void SetPose(const rMatrix& m) { pose_ = m; }
  bool IsReversed() const { return reversed_; }
  void SetReversed(bool on) { reversed_ = on; }
  rKinNode* GetNext() const { return next_; }
  rKinNode* GetPrevious() const { return previous_; }
  void SetNext(rKinNode* n) { next_ = n; }
  void SetPrevious(rKinNode* n) { previous_ = n; }
  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }
  int GetDestCount() const { return dests_.Count(); }
  double* GetDest(int i) const { return dests_[i]; }

  // offset = inverse(previous flange position) · root position.
  void Update();
  bool Forward();
  bool Inverse();
  bool NearestConfig();
  bool ConstrainParams();
  bool RelaxParams();
  bool ResolveJoints();
  void JointsToSet();
  void JointsToKinObject();
  void WriteSecJoints();
  void ResetKinematics(rKinContainer* container);

private:
  void MakeObject();
  rMatrix SolverTarget() const;

  rKinContainer* container_;
  rKinObject* object_ = nullptr;
  rMatrix offset_;
  rMatrix pose_;
  bool reversed_ = false;
  rKinChain* chain_;
  rKinNode* next_ = nullptr;
  rKinNode* previous_ = nullptr;
  int id_ = 0;
  rTQTable<double*> dests_;
};

// The chain's links as the standard list adapter reads them (a node keeps
// them private: only its chain relinks it).
template <>
struct rTStdListAdapter<rKinNode> {
  static rKinNode* Next(rKinNode* n) { return n->GetNext(); }
  static rKinNode* Prev(rKinNode* n) { return n->GetPrevious(); }
};

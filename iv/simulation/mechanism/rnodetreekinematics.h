#pragma once
// rNodeTreeKinematics: the forward kinematics of any mechanism, read from
// its node tree. The links from the root node (excluded) to the flange node
// become a chain of entries: each the link's fixed offset, then its joint
// expression evaluated over one variable per controller joint, with the
// component's own variables behind them. Each entry is composed as the
// scene composes the link's local matrix (pivot⁻¹ · offset · joint · pivot,
// the pivot being the identity for other links), so that the kinematics'
// flange agrees with what the scene draws. The target is the product of
// the chain, root side first:
//
//   target = P1⁻¹ O1 J1 P1 · P2⁻¹ O2 J2 P2 · ...
//
// Evaluate rebuilds the chain; between rebuilds offsets and pivots keep the
// values they had, and only the joint values are read anew by Forward.
//
// The chain's ends and joints come from the controller the kinematics
// works for, through the Source interface. The kinematics is not made by
// name and has no token keys.
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "scene/rexpression.h"
#include "simulation/mechanism/rkinematics.h"

class rFilterVarSpace;
class rSimNode;

class rNodeTreeKinematics : public rFwdKinematics {
public:
  // What the kinematics needs of its controller.
  class Source {
  public:
    virtual ~Source() = default;
    virtual rSimNode* GetRootNode() const = 0;
    virtual rSimNode* GetFlangeNode() const = 0;
    virtual int JointCount() const = 0;
    // The name of joint i (0-based).
    virtual const char* JointName(int i) const = 0;
  };

  // One link of the chain: its joint expression over the joint variables,
  // its offset and its pivot (the identity unless a pivot link).
  class Entry : public rExpression {
  public:
    explicit Entry(const rVariableSpace* space) : rExpression("", space) {}
    rMatrix offset;
    rMatrix pivot;
  };

  // The controller is not owned; the chain is empty until Evaluate.
  explicit rNodeTreeKinematics(Source* controller);
  ~rNodeTreeKinematics() override;

  // Rebuilds the joint variables and the chain from the node tree.
  void Evaluate() override;
  // The controller's joint count now (the chain may be older).
  int GetJointCount() const override;
  // As many joint values as the last rebuild made variables; always true.
  bool Forward(rKinObject* object) const override;

  int EntryCount() const { return int(entries_.size()); }
  const Entry* GetEntry(int i) const { return entries_[std::size_t(i)].get(); }
  int BuiltJointCount() const { return jointCount_; }

private:
  Source* controller_;
  std::unique_ptr<rFilterVarSpace> joints_;
  // The joint variables in joint order, for writing without a lookup.
  std::vector<double*> values_;
  // Evaluating an expression compiles and caches: not a change of the
  // kinematics' meaning.
  mutable std::vector<std::unique_ptr<Entry>> entries_;
  int jointCount_ = 0;
};

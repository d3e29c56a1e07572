#pragma once
// Kinematics behaviours: the mapping from the joint values of a mechanism to
// the pose of its flange (forward) and, for solvers, back (inverse).
//
// rFwdKinematics computes the forward pose only; rKinematics adds the
// inverse, the choice of the configuration nearest to the current joints and
// the kinematic-object parameters (a configuration name, the value of a joint
// that a singular pose leaves free). Every operation works on an rKinObject:
// the joint values, the secondary (passive) joint values, the target (the
// flange pose in the kinematics' own base frame), the solver's parameter
// variables and its cached per-object data. The kinematics itself keeps no
// per-object state, so one kinematics serves any number of objects.
//
// Joint values are doubles: rotary joints in degrees, linear joints in the
// model's length unit.
#include <memory>

#include "foundation/rmatrix.h"
#include "simulation/functionality/rfunctionality.h"

class rFwdKinematics;
class rVariableSpace;

class rKinObject {
public:
  // Solver data cached per object (for example all solutions of the last
  // target). A copied object gets a clone.
  class CustomData {
  public:
    virtual ~CustomData() = default;
    virtual CustomData* Clone() const = 0;
  };

  // No kinematics and no joints: only a target of assignment.
  rKinObject();
  // jointCount and secondaryCount values, all 0; takes ownership of data.
  rKinObject(rFwdKinematics* kinematics, int jointCount, int secondaryCount, CustomData* data);
  // Same kinematics; values, target, a clone of the data and a clone of
  // every parameter variable, in order.
  rKinObject(const rKinObject& o);
  // Keeps its own kinematics; takes values, target, parameter variables
  // (clones) and data (a clone) of o.
  rKinObject& operator=(const rKinObject& o);
  ~rKinObject();

  rFwdKinematics* GetKinematics() const { return kinematics_; }
  // The parameter variables; they belong to the object.
  rVariableSpace* GetVarSpace() const { return space_.get(); }

  int GetJointCount() const { return jointCount_; }
  double* GetJoints() { return joints_.get(); }
  const double* GetJoints() const { return joints_.get(); }
  int GetSecondaryJointCount() const { return secondaryCount_; }
  double* GetSecondaryJoints() { return secondary_.get(); }
  const double* GetSecondaryJoints() const { return secondary_.get(); }

  const rMatrix& GetTarget() const { return target_; }
  rMatrix& GetTarget() { return target_; }
  void SetTarget(const rMatrix& m) { target_ = m; }

  CustomData* GetCustomData() const { return data_.get(); }

  // The kinematics' operation of that name on this object. The forward pair
  // needs a kinematics; the others answer false for a forward-only one.
  bool Forward();
  bool UpdateSecondaryJoints();
  bool ConstrainParams();
  bool RelaxParams();
  bool Inverse();
  bool NearestConfig();
  bool ResolveJoints();

private:
  void CopyVariables(const rKinObject& o);

  rFwdKinematics* kinematics_ = nullptr;
  std::unique_ptr<rVariableSpace> space_;
  std::unique_ptr<double[]> joints_;
  int jointCount_ = 0;
  std::unique_ptr<double[]> secondary_;
  int secondaryCount_ = 0;
  rMatrix target_;
  std::unique_ptr<CustomData> data_;
};

class rFwdKinematics : public rFunctionality {
public:
  rFwdKinematics() = default;
  rFwdKinematics(const rFwdKinematics& o) = default;

  // --- virtual operations, in slot order after those of rFunctionality ---
  // A new object (owned by the caller) sized for this kinematics.
  virtual rKinObject* CreateKinObject();
  virtual int GetJointCount() const = 0;
  virtual int GetSecondaryJointCount() const { return 0; }
  // The name of secondary joint i, or null.
  virtual const char* GetSecondaryJointName(int i) const;
  // The object's target from its joint values.
  virtual bool Forward(rKinObject* object) const = 0;
  // The object's secondary joint values from its driven ones.
  virtual bool UpdateSecondaryJoints(rKinObject* object) const;
};

class rKinematics : public rFwdKinematics {
public:
  rKinematics() = default;
  rKinematics(const rKinematics& o) = default;

  // Also gives the object the solver's custom data and its parameter
  // variables (flag bits Rebuild and Reconfigure set on each).
  rKinObject* CreateKinObject() override;

  // --- virtual operations, in slot order after UpdateSecondaryJoints ---
  // Restricts the object's parameters to what its target allows.
  virtual bool ConstrainParams(rKinObject* object) const;
  virtual bool RelaxParams(rKinObject* object) const;
  // Joint values for the object's target in the chosen configuration.
  virtual bool Inverse(rKinObject* object) const = 0;
  // Joint values for the target in the configuration nearest to the
  // object's current joints. Here: Inverse.
  virtual bool NearestConfig(rKinObject* object) const;
  // Applies the object's parameters to its joints again.
  virtual bool ResolveJoints(rKinObject* object) const;
  virtual void FillKinObjectVarSpace(rVariableSpace* space) const;
  virtual rKinObject::CustomData* CreateCustomData() const;
};

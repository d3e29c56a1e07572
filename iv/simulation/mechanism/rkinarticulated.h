#pragma once
// rKinArticulated: six-axis articulated robots with a vertical first axis, a
// shoulder offset, two parallel arm axes with an elbow offset and a
// spherical wrist.
//
// Forward chain (relative moves, degrees):
//   Tz(LinkLength1) Rz(-J1) Tx(JointOffset1) Ry(J2) Tx(LinkLength2) Ry(J3)
//   Tz(JointOffset3) Tx(LinkLength3 + LinkLength4) Rx(-J4) Ry(J5)
//   Tx(LinkLength5) Rx(-J6) Ry(90)
//
// The inverse computes all eight configurations of a target at once and
// caches them in the kinematic object. Index = 4 * (reaches backwards over
// the first axis) + 2 * (elbow: J3 below the forearm angle) + (J5 < 0); the
// default names "000" .. "111" write the bits from bit 0 on the left.
//
// Singular poses leave joints free; they are kept rather than invented:
// - shoulder: the wrist centre on the first axis (within a distance scaled
//   to the robot): J1 is the object's "Joint1" (Inverse) or the current J1
//   (NearestConfig), and J2..J6 are solved for that J1, so the pose is
//   reproduced whatever the wrist orientation. Every configuration is
//   flagged; the backward ones then coincide with the forward ones.
// - wrist: J5 = 0 leaves only J4 + J6 fixed, J5 = 180 only J6 - J4: J4 is
//   "Joint4" (Inverse), or J4 and J6 share the change (NearestConfig).
// Close to these poses the solution stays regular and accurate: J5 comes
// from atan2, the full stretch and fold of the arm are accepted within the
// rounding of the pose and J4 + J6 (J6 - J4 near 180) is taken from the part
// of the orientation that keeps it well conditioned.
//
// The computation uses no heap and keeps no working values in the
// kinematics, so one kinematics may solve for several objects.
#include "foundation/rstring.h"
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinArticulated : public rKinematics {
public:
  enum Status { Regular = 0, Unreachable = 1, Singular = 2 };

  class ArticulatedData : public rKinObject::CustomData {
  public:
    CustomData* Clone() const override { return new ArticulatedData(*this); }

    int currentConfig = -1;
    double solutions[8][6] = {};
    int status[8] = {};
    unsigned char coupling[8] = {};
    unsigned char shoulder[8] = {};
    unsigned char wrist[8] = {};
    bool solved = false;
    rMatrix target;
    // The free joint values the singular solutions were made with, and
    // whether they were the current joints (NearestConfig) rather than the
    // "Joint1"/"Joint4" values.
    double freeJ1 = 0, freeJ4 = 0, freeJ6 = 0;
    bool nearest = false;
    bool AnySingular() const;
  };

  rKinArticulated();
  rKinArticulated(const rKinArticulated& o);

  const char* GetTypeName() const override { return "rKinArticulated"; }
  rFunctionality* Clone() override;
  // Computes the derived values (forearm reach and angle, size), then names.
  void Finalize() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 6; }
  bool Forward(rKinObject* object) const override;
  bool ConstrainParams(rKinObject* object) const override;
  bool RelaxParams(rKinObject* object) const override;
  bool Inverse(rKinObject* object) const override;
  bool NearestConfig(rKinObject* object) const override;
  bool ResolveJoints(rKinObject* object) const override;
  void FillKinObjectVarSpace(rVariableSpace* space) const override;
  rKinObject::CustomData* CreateCustomData() const override;

  // The eight solutions of the object's target into its data, singular
  // ones with the object's "Joint1" and "Joint4". Nothing without data.
  void Solve(rKinObject* object) const;
  // "ConfigName<i+1>" for 0 <= i <= 7, else "".
  rString GetConfigName(int i) const;
  // The first configuration with that name (exact), else -1.
  int GetConfigIndex(const char* name) const;

  // The flange pose of six joint values (degrees), from the lengths as they
  // are now, and the index of the configuration Solve finds them in; no
  // object needed.
  rMatrix ForwardPose(const double joints[6], int* config = nullptr) const;

  rTVariable<double> LinkLength1{"LinkLength1"};
  rTVariable<double> LinkLength2{"LinkLength2"};
  rTVariable<double> LinkLength3{"LinkLength3"};
  rTVariable<double> LinkLength4{"LinkLength4"};
  rTVariable<double> LinkLength5{"LinkLength5"};
  rTVariable<double> JointOffset1{"JointOffset1"};
  rTVariable<double> JointOffset3{"JointOffset3"};
  rTVariable<rString> ConfigName[8];

private:
  // What the free joints of singular solutions are taken from.
  struct FreeJoints {
    double j1, j4, j6;  // degrees
    bool nearest;       // share the wrist change between J4 and J6
  };
  // The lengths as read at the last Finalize.
  struct Geometry {
    double l1 = 0, a1 = 0, l2 = 0, c3 = 0, l34 = 0, l5 = 0;
    double reach = 0;  // forearm length D
    double phi = 0;    // forearm angle (radians)
    double cphi = 1, sphi = 0;
    double size = 0;   // sum of the lengths: scales the tolerances
  };

  void AddVariables();
  void SolveInto(ArticulatedData& data, const rMatrix& target, const FreeJoints& free) const;
  bool NeedsSolve(const ArticulatedData& data, const rKinObject* object, double j1, double j4) const;

  Geometry g_;
};

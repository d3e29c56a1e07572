#pragma once
// rJointSet: a motion point of a controller: one value and one mark per joint
// (in the controller's list order), the interpolator type that leads to the
// point ("Interpolator") and that type's parameters ("Interpolator::...").
// A marked joint is left alone by the joint interpolator; reading from the
// controller, writing to it and reading initial values clear all marks.
//
// A set is bound to one controller and its joint count for life; after the
// controller's list changes, old sets are no longer compatible with new ones.
//
// XML form (Serialize / Read):
//   <Target>
//   <Joints>
//   <DOUBLE>10</DOUBLE>
//   ...
//   </Joints>
//   <Parameters>
//   <VALUE name="Interpolator">Joint</VALUE>
//   <VALUE name="Interpolator::JointSpeed">100</VALUE>
//   ...
//   </Parameters>
//   </Target>
// Reading "Interpolator" gives the set that type's parameters (re-created
// when the type changes), so the values read after it land in them. Values beyond the set's count are ignored,
// missing ones keep their old value.
//
// rSimControllerState: a plain list of joint values for saving and restoring
// a controller's joints.
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstorable.h"
#include "rt/rtcmdevent.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rmotioninterpolator.h"

class rSimController;

class rJointSet : public rStorable, public rSmartTarget {
public:
  using InterpolatorVariable = rTPointerVariable<rMotionInterpolator::Creator, rMotionInterpolator::Creator,
                                                 rTSmartPtr<rMotionInterpolator::Creator>>;

  rJointSet();
  // All values 0, no marks, no interpolator chosen.
  explicit rJointSet(rSimController* controller);
  // Values and marks; the other's interpolator choice but none of its
  // parameters (Clone and Assign bring those).
  rJointSet(const rJointSet& o);
  rJointSet& operator=(const rJointSet&) = delete;
  ~rJointSet() override;

  // --- virtual operations, in slot order ---
  rXMLTree::Element* Serialize() const override;
  virtual void JointsUpdated() {}
  // A copy with the same parameters and values.
  virtual rJointSet* Clone() const;
  // Same joint count.
  virtual bool IsCompatible(const rJointSet* other) const;
  // Values, interpolator choice and parameters of other; false (nothing
  // changes) when not compatible.
  virtual bool Assign(rJointSet* other);
  virtual bool MakeComplete() { return true; }
  // notify: store and tell the joint variables' listeners; otherwise store
  // with the controller's limit handling.
  virtual void WriteToController(bool notify);
  // True when a "Joints" or "Parameters" child was read.
  virtual bool Read(const rXMLTree::Element* element);
  virtual void InitCalcs() {}

  bool AssignJointsOnly(rJointSet* other);
  void ReadFromController();
  // Every value within its joint's closed limits (no tolerance).
  bool TestLimits() const;
  void ReadInitValues();
  // Takes ownership of a parameter.
  void AddVar(rVariable* v);
  int OnInterpolatorChanged(rVariable* v);

  rSimController* GetController() const { return controller_; }
  int GetJointCount() const { return int(values_.size()); }
  // Values and marks outside the set read 0 and false and are not written.
  double GetValue(int i) const { return InSet(i) ? values_[std::size_t(i)] : 0.0; }
  void SetValue(int i, double v) {
    if (InSet(i)) values_[std::size_t(i)] = v;
  }
  // The value array (one double per joint); stable while the set lives.
  double* GetValues() { return values_.data(); }
  bool GetMark(int i) const { return InSet(i) && marks_[std::size_t(i)] != 0; }
  void SetMark(int i, bool on) {
    if (InSet(i)) marks_[std::size_t(i)] = on ? 1 : 0;
  }
  void ClearMarks();

  // --- interpolator and parameters ---
  rMotionInterpolator::Creator* GetInterpolatorType();
  // Choosing another type replaces all parameters by that type's defaults;
  // choosing the type the set already holds parameters of keeps them.
  void SetInterpolatorType(rMotionInterpolator::Creator* type);
  void SetInterpolatorType(const char* name);
  InterpolatorVariable& GetInterpolatorVariable() { return interpolator_; }
  rVariableSpace& GetVariables() { return variables_; }
  const rVariableSpace& GetVariables() const { return variables_; }
  // The parameter "Interpolator::<name>", or null.
  rVariable* FindParameter(const char* name) const;
  // A real or integer parameter's value; fallback when absent.
  double GetParameter(const char* name, double fallback) const;
  // Sets a real, integer or boolean parameter; false when absent.
  bool SetParameter(const char* name, double value);

private:
  bool InSet(int i) const { return i >= 0 && i < int(values_.size()); }
  void Init();
  bool HasParameters() const;

  rSimController* controller_ = nullptr;
  std::vector<double> values_;
  std::vector<unsigned char> marks_;
  rEventClient client_;
  rVariableSpace variables_;
  InterpolatorVariable interpolator_;
  // The type whose parameters the set holds (none after a plain copy).
  rTSmartPtr<rMotionInterpolator::Creator> parametersOf_;
};

class rSimControllerState {
public:
  virtual ~rSimControllerState() = default;
  int GetJointCount() const { return int(values_.size()); }
  double GetJointValue(int i) const { return values_[std::size_t(i)]; }
  // Appends zeros up to i first.
  void SetJointValue(int i, double v);
  void AddJoint(double v) { values_.push_back(v); }
  void RemoveJoint(int i);

private:
  std::vector<double> values_;
};

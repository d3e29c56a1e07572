#pragma once
// rVariableKeyframer: animates one numeric variable of a component along a
// list of keyframes in simulated time. A component signal names the
// component whose variable (by the name in Variable) is animated and starts
// the animation; a real signal sets its duration (Time). Each display update
// writes the interpolated value; when the time has passed the variable takes
// the last key's value. Switching the keyframer off pauses a running
// animation; switching it on again replays it from the first key over the
// time that was left.
//
// Only real and integer variables are animated; a variable of another type is
// reported on the message context and left alone.
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rinterpolator.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"

#include "simulation/resource/rsimresource.h"
class rVariable;

class rVariableKeyframer : public rFunctionality {
public:
  // Time 1.0, no keys, no target, switched on.
  rVariableKeyframer();
  // The variables' values, the name and every key; no target.
  rVariableKeyframer(const rVariableKeyframer& o);
  ~rVariableKeyframer() override;

  const char* GetTypeName() const override { return "rVariableKeyframer"; }
  void SetName(const char* name) override;
  void Associate() override;
  void UnAssociate() override;
  void Turn(bool on) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Reschedule(rSimResource*) override {}
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rVariableKeyframer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTVariable<rString>& GetVariableName() { return variable_; }
  rTVariable<double>& GetTimeVariable() { return time_; }
  rDoubleInterpolator& GetKeyframes() { return keyframes_; }
  const rDoubleInterpolator& GetKeyframes() const { return keyframes_; }
  rSimEvent& GetEvent() { return event_; }
  double GetStart() const { return start_; }
  double GetEnd() const { return end_; }
  double GetRate() const { return rate_; }
  rSimResource* GetTargetComponent() const { return target_.Get(); }
  rVariable* GetTargetVariable() const { return targetVariable_.Get(); }

private:
  // The value of the last key (0 without keys).
  double LastValue() const;
  // Writes value into the target variable (real or integer) and notifies
  // it; false for a variable of another type.
  bool WriteTarget(double value);
  // The variable of the target component named by Variable, or null; a
  // variable that is not numeric is reported and not taken.
  rVariable* FindTargetVariable(rSimResource* component);
  void ClearTarget();

  rSimEvent event_;
  rTVariable<rString> variable_;
  rTVariable<double> time_;
  rDoubleInterpolator keyframes_;
  double start_ = 0.0;
  double end_ = 0.0;
  double rate_ = 0.0;
  rTSmartPtr<rSimResource> target_;
  // Cleared when the variable dies, so a deleted variable is never written.
  rTSmartPtr<rVariable> targetVariable_;
};

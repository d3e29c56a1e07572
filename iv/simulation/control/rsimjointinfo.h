#pragma once
// rSimJointInfo: one joint of a mechanism that a joint controller
// (rSimController) drives: name, translational or rotational, lower and upper
// limit as expressions over the component's parameters, motion limits
// (maximum speed, acceleration, deceleration), lag and settle times and the
// initial value.
//
// The joint owns its value variable (JointVar). Its controller names it
// after the joint, points the joint's value storage at it and publishes it
// among the component's parameters; editing that parameter moves the joint
// through the controller (OnValueVariableChanged).
//
// Joints are the items of the controller's export list, so a joint export
// field can lend a joint to another controller. Index is the joint's
// position in the controller that drives it; original index its position in
// its own controller as loaded. A negative index -(k + 1) is a placement
// mark: the joint belongs at position k of the controller that borrows it
// (written for lent joints, made by copying a lent joint, resolved by the
// borrowing controller's Finalize).
//
// Limits: without an expression a side is open (the most negative or most
// positive double). CheckLimits allows 1e-6 beyond either limit;
// SetJointValue clamps (when the clamp flag is set) to the closed limits.
// SetJointValue and the turn and value reads need an associated joint (one
// whose value storage is set); without one they work on nothing and read 0.
#include <memory>

#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "simulation/interface/rsimexportlist.h"

class rMathNode;
class rSimController;
class rSimJointExportField;
class rStream;
class rVariableSpace;

class rSimJointInfo : public rSimExportable {
public:
  // The joint's value variable: a limit variable of double with a type of its
  // own, so that editors recognise joint parameters.
  class JointVar : public rTLimitVariable<double> {
  public:
    JointVar() = default;
    JointVar(const JointVar& o) : rTLimitVariable<double>(o) {}
    rVariable* Clone() const override { return new JointVar(*this); }
    const char* GetTypeName() const override { return "rSimJointInfo::JointVar"; }
  };

  enum JointType : unsigned char { Rotational = 0, Translational = 1 };

  rSimJointInfo();
  // Owner, type, texts, motion values and clamp flag; clones of the limit
  // nodes; a fresh value variable without storage; no exporter; original
  // index -1; index -(source index + 1) when the source is lent out, else 0.
  rSimJointInfo(const rSimJointInfo& o);
  // Name, the five motion values, both initial values and the expression
  // texts; clones of the source's limit nodes (a side the source has none
  // of keeps its own until RecalculateLimits). The value storage is
  // dropped. Type, owner, indices, exporter and clamp flag stay.
  rSimJointInfo& operator=(const rSimJointInfo& o);
  ~rSimJointInfo() override;

  rSimJointInfo* Clone() const override { return new rSimJointInfo(*this); }

  // --- limits ---
  // Stores the space the expressions are evaluated in, and recalculates.
  void SetVariableSpace(rVariableSpace* space);
  rVariableSpace* GetVariableSpace() const { return space_; }
  // Parses both expressions again in the variable space (nothing while
  // there is none) and copies the limits into the value variable. A text
  // that does not parse leaves that side open.
  void RecalculateLimits();
  double GetMinValue() const;
  double GetMaxValue() const;
  // min - 1e-6 < value < max + 1e-6.
  bool CheckLimits(double value) const;

  // --- value ---
  // Stores value, clamped to [min, max] while the clamp flag is set; the
  // variable's listeners are not told. True when value lay within the limits.
  bool SetJointValue(double value);
  // The current value (0 for a joint without storage).
  double GetJointValue() const;
  double* GetValueStorage() const { return storage_; }
  void SetValueStorage(double* storage) { storage_ = storage; }
  JointVar& GetJointVar() { return var_; }
  void SetClamp(bool clamp) { clamp_ = clamp; }
  bool GetClamp() const { return clamp_; }

  // --- turns of a rotational joint (counted from +-179.5 degrees) ---
  int GetPossibleNegativeTurns() const;
  int GetPossiblePositiveTurns() const;
  int GetCurrentTurn() const;

  // Editing the value variable moves the joint through the controller that
  // drives it.
  int OnValueVariableChanged(rVariable* v);

  // --- place in controllers ---
  // Stores owner and index and resolves the joint into the owner's list.
  void SetOwner(rSimController* owner, int index);
  rSimController* GetOwner() const { return owner_; }
  void SetOriginalIndex(int index) { originalIndex_ = index; }
  int GetOriginalIndex() const { return originalIndex_; }
  // index := original index; an internal fault when there is none (-1).
  void RestoreOriginalIndex();
  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }

  // --- lending ---
  void SetExporter(rSimJointExportField* field);
  rSimJointExportField* GetExporter() const;
  // True while an exporter is set whose Export flag is on.
  bool IsExported() const;

  // --- described values ---
  rString Name;
  rString MinValueExpression;
  rString MaxValueExpression;
  double MaxSpeed = 100.0;
  double MaxAcceleration = 500.0;
  double MaxDeceleration = 500.0;
  double LagTime = 0.0;
  double SettleTime = 0.0;
  double InitialValue = 0.0;
  // InitialValue as last read from a file (a saved initial state may
  // overwrite InitialValue, never this).
  double LoadedInitialValue = 0.0;
  JointType Type = Rotational;

private:
  void ConnectVariable();

  rTSmartPtr<rSimJointExportField> exporter_;
  rSimController* owner_ = nullptr;
  int originalIndex_ = -1;
  int index_ = 0;
  rVariableSpace* space_ = nullptr;
  std::unique_ptr<rMathNode> minNode_;
  std::unique_ptr<rMathNode> maxNode_;
  JointVar var_;
  rEventClient client_;
  double* storage_ = nullptr;
  bool clamp_ = true;
};

// The "JointInfo" block from its opening brace (the caller has read the
// keyword and class name), and the whole block with keyword and class name.
rStream& operator>>(rStream& s, rSimJointInfo& joint);
rStream& operator<<(rStream& s, rSimJointInfo& joint);

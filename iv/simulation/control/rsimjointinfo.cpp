/*
 * Holds a joint's limits, value, turn counts, place in its controllers and text form. Limit texts
 * become nodes in RecalculateLimits, and the nodes are evaluated on each GetMinValue or
 * GetMaxValue, while the copies in the value variable change only at a recalculation. The value
 * itself lies in storage that is set from outside, and SetJointValue writes it there. An edit of
 * the value variable arrives through OnValueVariableChanged, which goes through the owner when the
 * owner has this joint at its index.
 */
#include "simulation/control/rsimjointinfo.h"

#include <cfloat>
#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rmathnode.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointexportfield.h"

namespace {

// CheckLimits lets values this far beyond a limit pass, so that values that
// went through a text form or a unit conversion still count as inside.
constexpr double kLimitTolerance = 1e-6;

// The value of a limit node: int and double results count; a result of any
// other type gives 0. A node that cannot be evaluated (a variable it refers
// to has gone) leaves the side open until the limits are recalculated.
double NodeValue(rMathNode* node, double open) {
  if (!node) return open;
  try {
    if (node->GetType() == rTFuncUtil<double>::GetGlobal()) return *static_cast<const double*>(node->Evaluate());
    if (node->GetType() == rTFuncUtil<int>::GetGlobal()) return double(*static_cast<const int*>(node->Evaluate()));
    return 0.0;
  } catch (const rException&) {
    return open;
  }
}

// A text that cannot be parsed gives null, which NodeValue later turns into an open side.
std::unique_ptr<rMathNode> Parse(const rString& text, rVariableSpace* space) {
  try {
    return std::unique_ptr<rMathNode>(rMathNode::MakeNode(text.c_str(), space));
  } catch (const rException&) {
    return nullptr;
  }
}

std::unique_ptr<rMathNode> CloneNode(const std::unique_ptr<rMathNode>& node) {
  return node ? std::unique_ptr<rMathNode>(node->Clone()) : nullptr;
}

}  // namespace

rSimJointInfo::rSimJointInfo() { ConnectVariable(); }

// A source lent out at index 2 gives the copy index -(2 + 1) = -3, the mark for position 2. The
// variable space is not copied, so the cloned limit nodes serve until SetVariableSpace parses the
// texts again.
rSimJointInfo::rSimJointInfo(const rSimJointInfo& o)
    : rSimExportable(o),
      Name(o.Name),
      MinValueExpression(o.MinValueExpression),
      MaxValueExpression(o.MaxValueExpression),
      MaxSpeed(o.MaxSpeed),
      MaxAcceleration(o.MaxAcceleration),
      MaxDeceleration(o.MaxDeceleration),
      LagTime(o.LagTime),
      SettleTime(o.SettleTime),
      InitialValue(o.InitialValue),
      LoadedInitialValue(o.LoadedInitialValue),
      Type(o.Type),
      owner_(o.owner_),
      index_(o.IsExported() ? -(o.index_ + 1) : 0),
      minNode_(CloneNode(o.minNode_)),
      maxNode_(CloneNode(o.maxNode_)),
      clamp_(o.clamp_) {
  ConnectVariable();
}

rSimJointInfo& rSimJointInfo::operator=(const rSimJointInfo& o) {
  if (this == &o) return *this;
  Name = o.Name;
  MaxSpeed = o.MaxSpeed;
  MaxAcceleration = o.MaxAcceleration;
  MaxDeceleration = o.MaxDeceleration;
  LagTime = o.LagTime;
  SettleTime = o.SettleTime;
  InitialValue = o.InitialValue;
  LoadedInitialValue = o.LoadedInitialValue;
  MinValueExpression = o.MinValueExpression;
  MaxValueExpression = o.MaxValueExpression;
  // The nodes are cloned, but this joint keeps its own variable space, and the limits in the value
  // variable stay as they were until RecalculateLimits runs.
  if (o.minNode_) minNode_ = CloneNode(o.minNode_);
  if (o.maxNode_) maxNode_ = CloneNode(o.maxNode_);
  storage_ = nullptr;
  return *this;
}

rSimJointInfo::~rSimJointInfo() {
  // Cuts the handler off from the value variable before the members are destroyed.
  client_.DisconnectAll();
  storage_ = nullptr;
}

void rSimJointInfo::ConnectVariable() {
  Connect(var_.changeEvent, this, &rSimJointInfo::OnValueVariableChanged, &client_);
}

// --- limits ---

void rSimJointInfo::SetVariableSpace(rVariableSpace* space) {
  space_ = space;
  RecalculateLimits();
}

void rSimJointInfo::RecalculateLimits() {
  // Without a space the present nodes stay, which keeps the cloned limits of a fresh copy in
  // force.
  if (!space_) return;
  minNode_.reset();
  maxNode_.reset();
  minNode_ = Parse(MinValueExpression, space_);
  maxNode_ = Parse(MaxValueExpression, space_);
  var_.SetMin(GetMinValue());
  var_.SetMax(GetMaxValue());
}

double rSimJointInfo::GetMinValue() const { return NodeValue(minNode_.get(), -DBL_MAX); }

double rSimJointInfo::GetMaxValue() const { return NodeValue(maxNode_.get(), DBL_MAX); }

// With limits -180 and 180, a value of 180.0000005 passes and 180.000002 does not. NaN fails,
// since both comparisons are false.
bool rSimJointInfo::CheckLimits(double value) const {
  return GetMinValue() - kLimitTolerance < value && value < GetMaxValue() + kLimitTolerance;
}

// --- value ---

bool rSimJointInfo::SetJointValue(double value) {
  double min = GetMinValue();
  double max = GetMaxValue();
  // The lower limit is applied first and the upper one last, so max wins if the two are crossed.
  // With limits -90 and 90, a value of 120 is stored as 90 and the result is false; with the clamp
  // flag off 120 is stored, and the result is still false.
  double c = min >= value ? min : value;
  // The negated test also catches NaN, which ends up at max instead of passing through.
  if (!(max > c)) c = max;
  if (storage_) *storage_ = clamp_ ? c : value;
  return c == value;
}

double rSimJointInfo::GetJointValue() const { return storage_ ? *storage_ : 0.0; }

// --- turns ---

int rSimJointInfo::GetPossibleNegativeTurns() const {
  double min = GetMinValue();
  // Truncation towards zero counts only full turns: a minimum of -540 gives -360.5 / 360, so -1,
  // while -400 gives -220.5 / 360, so 0.
  return min < 0.0 ? int(std::trunc((min + 179.5) / 360.0)) : 0;
}

int rSimJointInfo::GetPossiblePositiveTurns() const {
  double max = GetMaxValue();
  // Mirrors the negative side: a maximum of 540 gives 360.5 / 360, so 1, and one of 400 gives 0.
  return max > 0.0 ? int(std::trunc((max - 179.5) / 360.0)) : 0;
}

int rSimJointInfo::GetCurrentTurn() const {
  double v = GetJointValue();
  // Truncation keeps small values in turn 0, where rounding down would give -1: 100 gives -79.5 /
  // 360, so 0. A value of 600 gives 420.5 / 360, so 1, and -600 gives -1.
  return v >= 0.0 ? int(std::trunc((v - 179.5) / 360.0)) : int(std::trunc((v + 179.5) / 360.0));
}

int rSimJointInfo::OnValueVariableChanged(rVariable* v) {
  auto* value = dynamic_cast<rTVariable<double>*>(v);
  if (!value || !owner_) return 0;
  // The owner drives the joint at its index. A lent joint's index is its
  // place in the borrowing controller, not in the owner: it then takes the
  // value itself rather than moving whatever joint stands at that place in
  // its owner.
  if (owner_->GetJoint(index_) == this)
    owner_->SetJointValue(index_, value->GetValue());
  else
    SetJointValue(value->GetValue());
  return 0;
}

// --- place in controllers ---

void rSimJointInfo::SetOwner(rSimController* owner, int index) {
  owner_ = owner;
  index_ = index;
  Resolve(owner ? static_cast<rSimExportList*>(owner) : nullptr);
}

void rSimJointInfo::RestoreOriginalIndex() {
  // With no original index the present index is left untouched.
  if (!rASSERT(originalIndex_ != -1)) return;
  index_ = originalIndex_;
}

void rSimJointInfo::SetExporter(rSimJointExportField* field) { exporter_ = field; }

rSimJointExportField* rSimJointInfo::GetExporter() const { return exporter_.Get(); }

bool rSimJointInfo::IsExported() const {
  rSimJointExportField* field = exporter_.Get();
  return field && field->GetExport();
}

// --- token block ---

rStream& operator>>(rStream& s, rSimJointInfo& joint) {
  rTokenBlock block(s);
  if (!block.Open()) return s;
  rStringToken token;
  // Entries may come in any order, and an entry that is absent leaves its field as it was. The
  // case numbers are the positions of the names in the key string, so a new name goes at its end
  // or the cases shift.
  while (block.Next(token)) {
    rString key = token;
    switch (
        key.KeyIndex("MinValueExpression:MaxValueExpression:MaxSpeed:MaxAcceleration:MaxDeceleration:LagTime:"
                     "SettleTime:Name:InitialValue:JointType:Index")) {
      case 1:
        s >> joint.MinValueExpression;
        break;
      case 2:
        s >> joint.MaxValueExpression;
        break;
      case 3:
        s >> joint.MaxSpeed;
        break;
      case 4:
        s >> joint.MaxAcceleration;
        break;
      case 5:
        s >> joint.MaxDeceleration;
        break;
      case 6:
        s >> joint.LagTime;
        break;
      case 7:
        s >> joint.SettleTime;
        break;
      case 8:
        s >> joint.Name;
        break;
      case 9: {
        double v = 0.0;
        s >> v;
        // The temporary keeps a failed read from touching either field.
        if (s.Assert()) joint.InitialValue = joint.LoadedInitialValue = v;
        break;
      }
      case 10: {
        rString type;
        s >> type;
        // Any text other than TRANSLATIONAL makes the joint rotational.
        if (s.Assert()) joint.Type = type == "TRANSLATIONAL" ? rSimJointInfo::Translational : rSimJointInfo::Rotational;
        break;
      }
      case 11: {
        int index = 0;
        s >> index;
        // A negative index is stored as read, since it is a placement mark and not an error.
        if (s.Assert()) joint.SetIndex(index);
        break;
      }
      default:
        if (key.Pos("/*") == 0) {
          rTokenBlock::SkipComment(s, key);
        } else {
          // An unknown entry costs the rest of its line, and reading goes on with the next one.
          rString rest;
          s.ReadLine(rest);
        }
        break;
    }
    if (!s.Assert()) break;
  }
  return s;
}

rStream& operator<<(rStream& s, rSimJointInfo& joint) {
  s << "JointInfo \"rSimJointInfo\"\n{\n";
  s << "Name ";
  joint.Name.Write(s);
  s << "\nMinValueExpression ";
  joint.MinValueExpression.Write(s);
  s << "\nMaxValueExpression ";
  joint.MaxValueExpression.Write(s);
  s << "\nInitialValue " << joint.InitialValue << "\n";
  s << "MaxSpeed " << joint.MaxSpeed << "\n";
  s << "MaxAcceleration " << joint.MaxAcceleration << "\n";
  s << "MaxDeceleration " << joint.MaxDeceleration << "\n";
  s << "LagTime " << joint.LagTime << "\n";
  s << "SettleTime " << joint.SettleTime << "\n";
  int index = joint.GetIndex();
  // A lent joint at index 2 is written as -3. Having an exporter is enough here, whatever its
  // Export flag says, whereas the copy constructor asks for the flag as well.
  s << "Index " << (joint.GetExporter() ? -(index + 1) : index) << "\n";
  s << "JointType " << (joint.Type == rSimJointInfo::Translational ? "\"TRANSLATIONAL\"" : "\"ROTATIONAL\"") << "\n";
  s << "}\n";
  return s;
}

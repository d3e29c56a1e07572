/*
 * Drives one numeric variable of a component along keys in simulated time. A component signal
 * picks the target and, unless the end event is already pending, sets start, end and rate; Update
 * uses these to turn display time into key time, and the event at the end writes the last key and
 * lets go of the target. While the keyframer is paused, start_ holds the moment of switching off
 * instead. Open has to hand the engine to the event before a signal can schedule an end.
 */
#include "simulation/animation/rvariablekeyframer.h"

#include <cmath>
#include <limits>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace {

// An owner "Lift" gives "Lift::Variable"; a null owner gives "::Variable".
rString ScopedName(const char* owner, const char* name) {
  return rString(owner ? owner : "") + "::" + name;
}

// A real or integer variable the keyframer can write a real value into.
bool IsNumeric(rVariable* v) {
  // These are the three types WriteTarget can write. A type accepted here but not there would
  // become a target that silently never changes.
  return dynamic_cast<rTVariable<double>*>(v) || dynamic_cast<rTVariable<float>*>(v) ||
         dynamic_cast<rTVariable<int>*>(v);
}

}  // namespace

rVariableKeyframer::rVariableKeyframer() {
  time_.SetValue(1.0);
  event_.SetHolder(this);
  SetFlag(FlagOn);
}

rVariableKeyframer::rVariableKeyframer(const rVariableKeyframer& o)
    : rFunctionality(o), event_(), variable_(o.variable_), time_(o.time_) {
  // The event is built new, not copied, so the copy has no pending end and needs itself as holder.
  event_.SetHolder(this);
  // The base copy took the name without naming the variables.
  if (const char* name = o.GetName()) SetName(name);
  for (int i = 0; i < o.keyframes_.GetKeyCount(); ++i)
    keyframes_.AddKey(o.keyframes_.GetKeyTime(i), o.keyframes_.GetKeyValue(i), o.keyframes_.GetKeyType(i));
}

rVariableKeyframer::~rVariableKeyframer() = default;

// Both variables carry the keyframer's name as a prefix, so they are renamed along with it. The
// base call comes first because GetName is read back for the prefix.
void rVariableKeyframer::SetName(const char* name) {
  rFunctionality::SetName(name);
  variable_.SetName(ScopedName(GetName(), "Variable").c_str());
  time_.SetName(ScopedName(GetName(), "Time").c_str());
}

void rVariableKeyframer::Associate() {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  variable_.SetFlag(3);
  time_.SetFlag(3);
  component->GetVariableSpace()->AddVar(&variable_);
  component->GetVariableSpace()->AddVar(&time_);
  ClearTarget();
}

void rVariableKeyframer::UnAssociate() {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  // The variables are members of this object, so the component's space must let go of them before
  // the object dies.
  component->GetVariableSpace()->Remove(&variable_, false);
  component->GetVariableSpace()->Remove(&time_, false);
}

void rVariableKeyframer::Open(rSimEngine* engine) {
  start_ = 0.0;
  end_ = 0.0;
  ClearTarget();
  // Without an engine, ProcessSignal takes 0 as the start and schedules no end.
  event_.SetEngine(engine);
  event_.SetHolder(this);
}

void rVariableKeyframer::Close(rSimEngine*) { ClearTarget(); }

void rVariableKeyframer::ClearTarget() {
  target_ = nullptr;
  targetVariable_ = nullptr;
}

double rVariableKeyframer::LastValue() const {
  int n = keyframes_.GetKeyCount();
  return n > 0 ? keyframes_.GetKeyValue(n - 1) : 0.0;
}

rVariable* rVariableKeyframer::FindTargetVariable(rSimResource* component) {
  rVariable* v = component->GetVariableSpace()->Find(variable_.GetValue().c_str());
  // A name that finds nothing gives null without a message; the warning below is for a variable
  // found with the wrong type.
  if (!v || IsNumeric(v)) return v;
  rMessageContext::Get()->AddWarning(rxlt("Keyframer '%1' cannot animate variable '%2': it is not numeric",
                                          GetName() ? GetName() : GetTypeName(), v->GetName().c_str()));
  return nullptr;
}

bool rVariableKeyframer::WriteTarget(double value) {
  rVariable* v = targetVariable_.Get();
  if (auto* d = dynamic_cast<rTVariable<double>*>(v)) {
    d->SetValue(value);
  } else if (auto* f = dynamic_cast<rTVariable<float>*>(v)) {
    f->SetValue(float(value));
  } else if (auto* n = dynamic_cast<rTVariable<int>*>(v)) {
    // Rounded, and held inside the integer range.
    double r = std::round(value);
    // The negated test also catches NaN, which becomes the smallest integer. Converting NaN or an
    // out-of-range double to int is undefined, so both bounds are applied before the cast: 2.5
    // gives 3, 1e12 gives the largest int.
    if (!(r >= double(std::numeric_limits<int>::min()))) r = double(std::numeric_limits<int>::min());
    if (r > double(std::numeric_limits<int>::max())) r = double(std::numeric_limits<int>::max());
    n->SetValue(int(r));
  } else {
    return false;
  }
  return true;
}

// A real signal changes the duration for the next start; a run in progress keeps the end_ and
// rate_ it has.
void rVariableKeyframer::ProcessSignal(rSimSignal* signal) {
  if (auto* real = dynamic_cast<rTSimSignal<double>*>(signal)) {
    time_.SetValue(real->GetValue());
    return;
  }
  auto* carrier = dynamic_cast<rTSimSignal<rSimResource*>*>(signal);
  if (!carrier) return;
  rSimResource* component = carrier->GetValue();
  if (!component) return;
  target_ = component;
  targetVariable_ = FindTargetVariable(component);
  // A running animation keeps its timing and writes to the new target.
  if (event_.IsScheduled()) return;
  double time = time_.GetValue();
  int n = keyframes_.GetKeyCount();
  double lastKey = n > 0 ? keyframes_.GetKeyTime(n - 1) : 0.0;
  // Key time per unit of simulated time: with the last key at 10 and Time 4 the rate is 2.5, so 2
  // after the start the key time is 5. A zero Time, no keys or a last key at 0 give rate 0, which
  // Update answers with the last value.
  rate_ = time != 0.0 ? lastKey / time : 0.0;
  event_.SetHolder(this);
  rSimEngine* engine = event_.GetEngine();
  start_ = engine ? engine->GetTime() : 0.0;
  end_ = start_ + time;
  if (engine) event_.Schedule(rSimEvent::Processing, end_);
}

// Does nothing until a signal has set a target, and again once the end event has cleared it or the
// variable has died.
void rVariableKeyframer::Update(double x) {
  if (!targetVariable_.Get() || !target_.Get()) return;
  double value;
  if (rate_ == 0.0 || x >= end_)
    value = LastValue();
  else
    value = keyframes_.GetValue((x - start_) * rate_);
  WriteTarget(value);
}

double rVariableKeyframer::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (event == &event_) {
    // Writing the last key here makes the final value independent of whether a display update
    // falls at or after end_.
    if (targetVariable_.Get() && target_.Get()) WriteTarget(LastValue());
    ClearTarget();
  }
  if (next) *next = rSimEvent::Idle;
  return 0.0;
}

void rVariableKeyframer::Turn(bool on) {
  // Repeating the current state must not pass: a second switching off would overwrite the pause
  // time in start_.
  if (on == TestFlag(FlagOn)) return;
  rSimEngine* engine = event_.GetEngine();
  double now = engine ? engine->GetTime() : 0.0;
  if (!on) {
    ClearFlag(FlagOn);
    if (event_.IsScheduled()) {
      event_.Disable();
      start_ = now;
    }
  } else {
    SetFlag(FlagOn);
    if (!event_.IsScheduled() && event_.Enable()) {
      // start_ holds the time of switching off: what was left then remains.
      double remaining = end_ - start_;
      start_ = now;
      // Started at 10 with Time 4, end_ is 14. Switched off at 11, start_ becomes 11 and 3 remain;
      // switched on at 20, the new end is 23.
      end_ = start_ + remaining;
      event_.SetTime(end_);
      if (engine) engine->AddEvent(&event_);
    }
  }
  rFunctionality::Turn(on);
}

bool rVariableKeyframer::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Variable ";
  variable_.GetValue().Write(*s);
  *s << "\n";
  *s << "Time " << time_.GetValue() << "\n";
  *s << "Keyframes\n{\n";
  for (int i = 0; i < keyframes_.GetKeyCount(); ++i)
    *s << keyframes_.GetKeyTime(i) << " " << keyframes_.GetKeyValue(i) << " " << int(keyframes_.GetKeyType(i))
       << "\n";
  *s << "}\n";
  return s->Assert();
}

bool rVariableKeyframer::ReadToken(rStream* s, rString& key) {
  // KeyIndex gives the key's place in the list counted from 1; a key outside the list goes to the
  // base class.
  switch (key.KeyIndex("Variable:Time:Keyframes")) {
    case 1: {
      rString name;
      *s >> name;
      if (s->Assert()) variable_.SetValue(name);
      return s->Assert();
    }
    case 2: {
      double t = 0.0;
      *s >> t;
      if (s->Assert()) time_.SetValue(t);
      return s->Assert();
    }
    case 3: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {
        double time = 0.0;
        // The block has already taken the time as a token while looking for its end, so it is
        // converted from text; value and type still come from the stream.
        if (!rTextToDouble(std::string_view(token.c_str()), time)) return false;
        double value = 0.0;
        int type = 0;
        *s >> value >> type;
        if (!s->Assert()) return false;
        // Keys are added as they are read, so those before a bad line stay even though the read
        // returns false.
        keyframes_.AddKey(time, value, rInterpolator::ToType(type & 0xff));
      }
      return block.IsClosed();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}

/*
 * Runs a timed processing on a single event. ProcessPathTrigger and ProcessSignal choose the
 * component, evaluate the processing time and arm event_ through Start; ProcessEvent ends the
 * processing. Both triggers share event_ and held_, so the latest start decides when the end comes
 * and which path it switches on. Open has to hand event_ its engine first, because Start does
 * nothing without one.
 */
#include "simulation/functionality/rprocesspoint.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimvaluerule.h"

namespace {
constexpr unsigned kFlags = 520;
constexpr unsigned kRuleComponentFlags = 536;
constexpr unsigned kTimeFlags = 24;
}  // namespace

rProcessPoint::rProcessPoint() : ruleComponent_("RuleComponent"), boolVar_("BoolSignal", &bool_, nullptr) {
  SetFlags(FlagOn);
  AddVariables();
  ruleComponent_.SetValue(RuleProcessed);
}

// Only the settings are copied. The event and the held path belong to a run, so the copy starts
// with none.
rProcessPoint::rProcessPoint(const rProcessPoint& o)
    : rPathProcessor(o), time_(o.time_), ruleComponent_("RuleComponent"), boolVar_("BoolSignal", &bool_, nullptr) {
  AddVariables();
  ruleComponent_.SetValue(o.ruleComponent_.GetValue());
  boolVar_.CopyFromPtrVar(&const_cast<rProcessPoint&>(o).boolVar_);
}

rProcessPoint::~rProcessPoint() = default;

void rProcessPoint::AddVariables() {
  event_.SetHolder(this);
  time_.SetName("ProcessingTime");
  // The flags are added to those the variable already has, while the other variables get theirs
  // replaced.
  time_.SetFlags(time_.GetFlags() | kTimeFlags);
  ruleComponent_.AddNamedStep(RuleOwner, rxlt("Owner"));
  ruleComponent_.AddNamedStep(RuleProcessed, rxlt("Processed"));
  ruleComponent_.SetFlags(kRuleComponentFlags);
  boolVar_.SetFlags(kFlags);
  boolVar_.SetSourceResolver(GetFunctionalityResolver());
  AddVariable(&boolVar_);
  AddVariable(&ruleComponent_);
  AddVariable(&time_);
}

void rProcessPoint::Resolve() {
  rPathProcessor::Resolve();
  boolVar_.SetSourceResolver(GetFunctionalityResolver());
  boolVar_.Validate();
}

void rProcessPoint::Evaluate() {
  rPathProcessor::Evaluate();
  event_.SetPart(GetResource());
}

void rProcessPoint::Open(rSimEngine* engine) {
  // A nested rule starts its run with its holder, as every rule cell does.
  time_.GetResult().Open(engine);
  held_ = nullptr;
  event_.SetEngine(engine);
  event_.SetHolder(this);
  if (auto* b = boolVar_.Get()) b->SetValue(false);
}

void rProcessPoint::Close(rSimEngine* engine) {
  time_.GetResult().Close(engine);
  // A reset empties the engine and opens every path again.
  if (event_.IsScheduled() && event_.GetEngine()) event_.GetEngine()->RemoveEvent(&event_);
  held_ = nullptr;
}

double rProcessPoint::ProcessingTimeFor(rSimResource* component, const rFunctionality* context) {
  return rSimResultValue(time_.GetResult(), -1, component, context);
}

void rProcessPoint::SetSignal(bool value) {
  if (auto* b = boolVar_.Get()) b->SetAndTrigger(value);
}

// The event takes an absolute time: a start at 12 with t = 5 ends at 17, and another at 14 moves
// that end to 19. A negative result from rCheckWait schedules nothing.
void rProcessPoint::Start(double t) {
  rSimEngine* engine = event_.GetEngine();
  if (!engine) return;
  const double wait = rCheckWait(this, "ProcessTime", t, engine, rWaitKind::Delay);
  if (wait < 0.0) return;
  // Schedule moves a pending end to its new time, so the queue stays in
  // time order.
  event_.Schedule(rSimEvent::Processing, engine->GetTime() + wait);
}

void rProcessPoint::ProcessPathTrigger(rFunctionality* path, rSimResource* part) {
  if (!TestFlag(FlagOn)) return;
  held_ = nullptr;
  rSimResource* component = ruleComponent_.GetValue() == RuleOwner ? GetResource() : part;
  const double t = ProcessingTimeFor(component, path);
  // Without an engine no end event could switch the path on again, so the path is left running.
  if (t > 0.0 && path && event_.GetEngine()) {
    path->Turn(false);
    held_ = path;
    Start(t);
  }
  SetSignal(true);
}

void rProcessPoint::ProcessSignal(rSimSignal* signal) {
  if (!TestFlag(FlagOn)) return;
  held_ = nullptr;
  rSimResource* component = GetResource();
  if (ruleComponent_.GetValue() != RuleOwner)
    if (auto* c = dynamic_cast<rTSimSignal<rSimResource*>*>(signal)) component = c->GetValue();
  const double t = ProcessingTimeFor(component, this);
  // No path is stopped here and held_ stays null, so the end event only clears the signal.
  if (t > 0.0) Start(t);
  SetSignal(true);
}

double rProcessPoint::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  // Idle, because one event covers the whole processing and nothing follows until the next start.
  if (next) *next = rSimEvent::Idle;
  // The smart pointer is cleared when its path dies, so a path deleted during the processing is
  // skipped.
  if (rFunctionality* path = held_.Get()) path->Turn(true);
  SetSignal(false);
  return 0.0;
}

bool rProcessPoint::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ProcessTime:Result:SimRule:RuleComponent:BoolSignal")) {
    // The result cell reads "Result" and "SimRule"; "ProcessTime" is a key
    // it passes over, so a value after it is read as the next key.
    case 1:
    case 2:
    case 3: return time_.GetResult().ReadToken(s, key);
    case 4: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      // Case does not matter, and a word other than "owner" selects RuleProcessed.
      ruleComponent_.SetValue(word.Lower().KeyIndex("owner:processed") == 1 ? RuleOwner : RuleProcessed);
      return true;
    }
    case 5: return boolVar_.ReadValue(s) && s->Assert();
    default: return rPathProcessor::ReadToken(s, key);
  }
}

bool rProcessPoint::WriteContent(rStream* s) {
  if (!rPathProcessor::WriteContent(s)) return false;
  // The result cell writes its own keys, which ReadToken passes back to it.
  if (!time_.GetResult().WriteContent(s)) return false;
  *s << "RuleComponent " << (ruleComponent_.GetValue() == RuleOwner ? "Owner" : "Processed") << "\n";
  // An unresolved signal reference is kept in the output as well.
  if (boolVar_.Get() || boolVar_.IsPending()) {
    *s << "BoolSignal ";
    boolVar_.WriteValue(s);
    *s << "\n";
  }
  return s->Assert();
}

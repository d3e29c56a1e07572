#pragma once
// rProcessPoint: a path processor that processes a part in place. When a
// part reaches its frame it stops the whole path for "ProcessingTime" (a
// value or a rule, evaluated for the part or for the process point's own
// component as "RuleComponent" says), holds "BoolSignal" true meanwhile and
// switches the path on again when the time is over. A signal starts a
// processing as well, without a path.
//
// Every start forgets the path held before: a start while a processing is
// under way moves the end to the new end time, and only the path of the
// latest start (none for a signal) is switched on again at that end.
// A processing time of 0 or less stops nothing and only sets BoolSignal.
//
// Token block: the path processor's Frame, the processing time's own lines
// (its "Result" value or its nested rule), "RuleComponent Owner|Processed"
// and "BoolSignal" when set.

#include "rt/rtvariable.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rpathprocessor.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/rules/rsimrulevariables.h"

class rProcessPoint : public rPathProcessor {
public:
  enum RuleComponentSetting { RuleOwner = 0, RuleProcessed = 1 };
  using BoolSignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;

  rProcessPoint();
  rProcessPoint(const rProcessPoint& o);
  ~rProcessPoint() override;

  const char* GetTypeName() const override { return "rProcessPoint"; }
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rProcessPoint(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void ProcessPathTrigger(rFunctionality* path, rSimResource* part) override;

  // The processing time for component, with context as the rule's owner.
  double ProcessingTimeFor(rSimResource* component, const rFunctionality* context);

  rSimDoubleValueRuleVariable& ProcessingTime() { return time_; }
  rTEnumVariable<int>& RuleComponent() { return ruleComponent_; }
  BoolSignalVariable& BoolSignal() { return boolVar_; }
  rSimEvent& GetProcessEvent() { return event_; }
  // The path the latest start stopped (kept after the end until the next
  // start), or null.
  rFunctionality* GetHeldPath() const { return held_.Get(); }

private:
  void AddVariables();
  // Schedules the end of the processing t from now (moving a pending end).
  void Start(double t);
  void SetSignal(bool value);

  rSimDoubleValueRuleVariable time_;
  rSimEvent event_;
  rTSmartPtr<rFunctionality> held_;
  rTEnumVariable<int> ruleComponent_;
  rTSmartPtr<rTSimSignal<bool>> bool_;
  BoolSignalVariable boolVar_;
};

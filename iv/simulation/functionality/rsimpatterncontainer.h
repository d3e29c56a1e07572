#pragma once
// rSimPatternContainer: a simple container with a location pattern. Filling
// it places copies of a component at every free place of the pattern, one
// after another, until the pattern is full ("Capacity" is not consulted) or
// what the run has built would pass the one memory budget (rBuildBudget).
// Parts entering by the input lie at the origin as in the simple container.
// A component signal fills it with the component it carries.
#include "rt/rtsmartrefptr.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimcontainer.h"

class rSimPatternContainer : public rSimContainer {
public:
  rSimPatternContainer();
  rSimPatternContainer(const rSimPatternContainer& o);
  ~rSimPatternContainer() override;

  const char* GetTypeName() const override { return "rSimPatternContainer"; }
  void SetName(const char* name) override;
  void Resolve() override;
  void RemapFeatures() override;
  void Evaluate() override;
  void Associate() override;
  void UnAssociate() override;
  void ProcessSignal(rSimSignal* signal) override;
  rFunctionality* Clone() override { return new rSimPatternContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void SetPattern(rLocationPattern* pattern);
  rLocationPattern* GetPattern() const { return pattern_.Get(); }
  // Copies of item at every free place; false without an item. The copies
  // stop once what the run (or the operation around the fill) has built
  // passes the one memory budget: the places beyond are left free, with a
  // warning (once per run).
  bool Fill(rSimResource* item);
  bool Empty() { return false; }
  bool GetFreePosition(rMatrix& at, rMatrix& above);
  rSimResource* GetAvailableItem(rMatrix& at, rMatrix& above);

private:
  rTSmartRefPtr<rLocationPattern> pattern_;
  rTReferenceVariable<rSimPatternContainer> patternVar_;
};
